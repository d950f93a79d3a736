#pragma once
// What the authoring service asks of the editor that owns it: the person's
// gesture and permission, paths and names, saving, opening another map,
// following document and library changes, the view, graphics quality and
// captures. The operations from LibraryChanged on answer as a host without a
// renderer would. Every call comes from the main thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/foundation/json.h"
#include "core/foundation/math_types.h"
#include "core/render/quality_profile.h"

namespace quorin::authoring {

// Names of the capture shadings and of the shore channels, by index.
inline constexpr const char* CaptureShadings[7] = {"lit",        "unlit",   "wireframe", "normals",
                                                   "light_only", "ambient", "shore"};
inline constexpr const char* CaptureShoreChannels[9] = {
    "wet", "film", "lace", "reach", "phase", "slope", "exposure", "grid", "mesh_depth"};

class AuthoringHost {
public:
    struct CaptureRequest {
        Vector3 position{0.0f, 0.0f, 0.0f};
        Vector3 target{0.0f, 0.0f, 0.0f};
        float fov = 55.0f;
        std::int32_t width = 960;
        std::int32_t height = 540;
        std::int32_t wait_ms = 3000;
        std::int32_t shading = 0;        // into CaptureShadings
        std::int32_t shore_channel = 0;  // into CaptureShoreChannels; only for "shore"
        bool has_time = false;
        double time = 0.0;  // water clock held still at this instant, seconds
    };
    struct CaptureResult {
        bool ok = false;
        std::string message;
        std::string png;   // PNG file bytes
        std::string file;  // UTF-8 path the host wrote the image to
        bool complete = false;
        core::Json pending = core::Json::Object();
        core::Json profile = core::Json::Object();
        core::Json stats = core::Json::Object();
        std::uint64_t rendered_revision = 0;
        std::uint32_t draws = 0;
    };
    struct QualityState {
        bool available = false;  // the host has a renderer
        core::QualityProfile profile;
        double frame_ms = 0.0;
        std::int32_t fps = 0;
        std::string file;
    };
    struct SaveResult {
        bool ok = false;
        bool backup = false;  // the editor keeps a backup copy of the previous file
        std::string message;
        std::string file;
        // Nothing was written: another editor or program changed the file since
        // the editor read or wrote it, and only the person may replace it.
        bool changed_on_disk = false;
        bool world = false;  // the open document is a partitioned world
    };
    struct OpenResult {
        bool ok = false;
        bool saved_before = false;
        std::string message;
        std::string file;
    };

    virtual ~AuthoringHost() = default;

    // True while the person is mid-gesture (stroke, drag, rename, an open question).
    virtual bool GestureOpen() const = 0;
    virtual std::filesystem::path MapPath() const = 0;
    virtual std::filesystem::path ProjectRoot() const = 0;
    virtual std::string ProjectName() const = 0;
    // False while the person has stopped AI edits; reads still run.
    virtual bool AiAllowed() const = 0;
    virtual SaveResult Save() = 0;
    // Right after the service changed the document.
    virtual void DocumentChanged() = 0;

    virtual void LibraryChanged() {}
    virtual void Focus(float x, float z) {
        (void)x;
        (void)z;
    }
    virtual QualityState Quality() { return QualityState(); }
    virtual bool SetQuality(core::QualityLevel level, bool save, std::string& message) {
        (void)level;
        (void)save;
        message = "Sem editor com renderizador.";
        return false;
    }
    virtual OpenResult Open(const std::filesystem::path& path, bool save_first) {
        (void)path;
        (void)save_first;
        OpenResult result;
        result.message = "Este host nao abre mapas.";
        return result;
    }
    virtual CaptureResult Capture(const CaptureRequest& request) {
        (void)request;
        CaptureResult result;
        result.message =
            "Este editor nao desenha (sem GPU): inspect_capture nao esta disponivel aqui.";
        return result;
    }
};

}  // namespace quorin::authoring
