#pragma once
// The editor's side of the authoring service: the person's gesture and
// permission, the open map and project, saving and opening through the editor,
// following the service's document and library changes, the view, quality
// and captures. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/service/core/authoring_host.h"
#include "core/platform/project.h"

namespace quorin::authoring {
class WorldSession;
}

namespace quorin::core {
class Renderer;
class World;
class WorldRuntime;
class WorldStreamer;
}  // namespace quorin::core

namespace quorin::editor {

class MapEditor;
struct PassedOverFile;

// A quality profile pushed into the renderer's options, the world runtime and
// the cell streamer; a null target is skipped.
void ApplyQualityTo(const core::QualityProfile& profile, core::Renderer* renderer,
                    core::WorldRuntime* runtime, core::WorldStreamer* streamer);

// The editor's graphics quality as the authoring host reads and sets it.
struct QualityControl {
    core::QualityProfile& profile;
    std::filesystem::path& file;  // the path quality.get reports
    core::Renderer* renderer;
    core::World& world;
    authoring::WorldSession* session;
    const core::ProjectContext& project;
    // The settings files the start passed over, none of which is written.
    const std::vector<PassedOverFile>* passedOver = nullptr;

    authoring::AuthoringHost::QualityState Read() const;
    // A preset with the frame cap, vsync, exposure, tone and bloom kept; with
    // `save`, written to the project's "maps/editor.graphics.settings",
    // unless the start passed that file over: the preset then holds for this
    // run only, and `message` says so and why.
    bool Set(core::QualityLevel level, bool save, std::string& message);
};

// An empty path is "."; made absolute against the current folder when that
// works; in lexically normal form.
std::filesystem::path Absolute(const std::filesystem::path& path);

class EditorAuthoringHost : public authoring::AuthoringHost {
public:
    using QualityReader = std::function<QualityState()>;
    using QualitySetter = std::function<bool(core::QualityLevel, bool save, std::string& message)>;
    // Opens a map file or a partitioned world; false with the reason.
    using Opener = std::function<bool(const std::filesystem::path& path, std::string& error)>;
    // Detaches an attached partitioned world from the document.
    using Detacher = std::function<void()>;

    EditorAuthoringHost(MapEditor& editor, core::World& world, const core::ProjectContext& project,
                        QualityReader quality, QualitySetter setQuality, Opener open,
                        Detacher detach);

    bool GestureOpen() const override;
    std::filesystem::path MapPath() const override;
    std::filesystem::path ProjectRoot() const override;
    std::string ProjectName() const override;
    bool AiAllowed() const override;
    SaveResult Save() override;
    void DocumentChanged() override;
    void LibraryChanged() override;
    void Focus(float x, float z) override;
    QualityState Quality() override;
    bool SetQuality(core::QualityLevel level, bool save, std::string& message) override;
    OpenResult Open(const std::filesystem::path& path, bool save_first) override;

    CaptureResult Capture(const CaptureRequest& request) override;

    // Set by the shell just before its frame loop; captures need both.
    core::Renderer* renderer = nullptr;
    float* sceneClock = nullptr;
    std::uint32_t captures = 0;  // capture files this process wrote

private:
    MapEditor& editor_;
    core::World& world_;
    const core::ProjectContext& project_;
    QualityReader quality_;
    QualitySetter setQuality_;
    Opener open_;
    Detacher detach_;
};

}  // namespace quorin::editor
