#pragma once
// All background work on the one source the asset studio has open: reading
// the source files into an imported model and a processed preview, processing
// that model again when the import options change, and compiling a library
// package. Jobs run on the shared scheduler and meet the main thread only in
// one record guarded by one mutex; the main thread takes finished results
// over with Poll, compile results before source results. A result is dropped
// when its job's context is stale or the generation it captured no longer
// matches. Every member is called on the main thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asset_pipeline/compile_asset.h"
#include "asset_pipeline/imported_model.h"
#include "asset_pipeline/process_model.h"
#include "core/foundation/asset_bundle.h"
#include "core/foundation/jobs.h"

namespace quorin::editor {

class ImportSession {
public:
    enum class Stage : std::uint32_t { Idle = 0, Reading = 1, Optimizing = 2, Compiling = 3 };
    enum class EventKind : std::uint32_t {
        None = 0,
        SourceWithoutMeshes = 1,
        SourceFailed = 2,
        PreviewReady = 3,
        PreviewFailed = 4,
        Compiled = 5,
        CompileFailed = 6,
    };

    struct Event {
        EventKind kind = EventKind::None;
        std::string message;         // failure text of kinds 2, 4 and 6
        core::CompileResult result;  // kind 5
    };

    // The record jobs share with the main thread; every field after `mutex`
    // is guarded by it.
    struct Shared {
        std::mutex mutex;
        std::uint64_t sourceGeneration = 0;
        std::uint64_t compileGeneration = 0;
        Stage sourceStage = Stage::Idle;
        bool compiling = false;
        std::string sourceLabel;
        std::string compileLabel;
        float compileFraction = 0.0f;
        EventKind sourceEvent = EventKind::None;
        EventKind compileEvent = EventKind::None;
        std::string sourceMessage;
        std::string compileMessage;
        std::shared_ptr<core::ImportedModel> model;
        core::AssetBundle preview;
        core::ProcessReport report;
        core::ProcessOptions options = DefaultOptions();
        core::CompileResult result;
    };

    explicit ImportSession(core::jobs::Scheduler& scheduler);
    ~ImportSession();
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;

    // No triangle target, error 0.012, no texture cap, both switches on, 64 hull vertices.
    static core::ProcessOptions DefaultOptions();

    bool Open(const std::vector<std::filesystem::path>& paths, const core::ProcessOptions& options);
    bool Reprocess(const core::ProcessOptions& options);
    bool Compile(core::CompileRequest request);
    Event Poll();
    Stage Busy() const;
    Stage SourceStage() const;
    float CompileFraction() const;
    std::string SourceLabel() const;
    std::string Label() const;
    void Refused(bool compile);
    std::uint64_t AdvanceSource(Stage stage, const char* label);
    void CancelSource();
    void Cancel();
    void ReleaseSource();
    void Close();

    core::jobs::Scheduler& scheduler;
    core::jobs::JobOwner sourceOwner;
    core::jobs::JobOwner compileOwner;
    std::shared_ptr<Shared> shared;
    std::vector<std::filesystem::path> sources;
    std::shared_ptr<core::ImportedModel> model;
    core::AssetBundle preview;
    core::ProcessReport report;
    core::ProcessOptions options = DefaultOptions();
    bool closed = false;
};

}  // namespace quorin::editor
