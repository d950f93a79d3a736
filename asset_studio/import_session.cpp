/*
 * Runs import, preview and compile jobs away from the main thread and hands their results back
 * through one locked record. Open and Reprocess share the source generation, so starting either
 * one outdates the other's pending result; Compile has its own generation and may run beside them.
 * A job works on its own locals, then takes the mutex, checks that it is still current and leaves
 * one event with its data. Poll moves that into the session's own fields, which jobs never touch.
 * Close must come while the scheduler still exists, and it ends the session for good.
 */
#include "asset_studio/import_session.h"

#include <utility>

#include "asset_pipeline/import_model.h"

namespace quorin::editor {

namespace {

using Lock = std::lock_guard<std::mutex>;
using core::jobs::JobContext;
using core::jobs::Queue;

}  // namespace

core::ProcessOptions ImportSession::DefaultOptions() {
    core::ProcessOptions o;
    o.triangleBudget = 0;
    o.maxError = 0.012f;
    o.textureBudget = 0;
    o.keepColors = true;
    o.makeNormals = true;
    o.hullBudget = 64;
    return o;
}

ImportSession::ImportSession(core::jobs::Scheduler& s)
    : scheduler(s), shared(std::make_shared<Shared>()) {}

// Close reads the scheduler reference, so the scheduler must outlive the session unless Close was
// called earlier.
ImportSession::~ImportSession() { Close(); }

// Starts a new source generation and wipes the old one's unpolled event, model and preview in the
// same locked step. A job holding the previous number then finds a mismatch and drops its result.
// The returned number is what the new job must capture.
std::uint64_t ImportSession::AdvanceSource(Stage stage, const char* label) {
    sourceOwner.Advance();
    Lock lock(shared->mutex);
    ++shared->sourceGeneration;
    shared->sourceStage = stage;
    shared->sourceLabel = label;
    shared->sourceEvent = EventKind::None;
    shared->sourceMessage.clear();
    shared->model.reset();
    shared->preview = core::AssetBundle{};
    return shared->sourceGeneration;
}

bool ImportSession::Open(const std::vector<std::filesystem::path>& paths,
                         const core::ProcessOptions& opts) {
    if (closed) return false;
    // The main thread's copies go first, so the previous model is not shown or reprocessed while
    // the new source is being read.
    ReleaseSource();
    sources = paths;
    const std::uint64_t generation = AdvanceSource(Stage::Reading, "Lendo a fonte");
    // The job holds the shared record by shared_ptr and copies of the paths and options, so it
    // uses nothing of the session object itself.
    auto job = [state = shared, generation, files = paths, opts](const JobContext& context) {
        if (context.Stale()) return;
        auto read = std::make_shared<core::ImportedModel>();
        std::string readError;
        const bool readOk = core::ImportModel(files, *read, readError);
        const bool withMeshes = readOk && !read->meshes.empty();
        core::AssetBundle bundle;
        core::ProcessReport processed;
        std::string processError;
        bool processOk = false;
        if (withMeshes && !context.Stale()) {
            {
                Lock lock(state->mutex);
                // The stage changes only if this job is still current; otherwise it would
                // overwrite the label of a newer Open or Reprocess.
                if (generation == state->sourceGeneration) {
                    state->sourceStage = Stage::Optimizing;
                    state->sourceLabel = "Otimizando a prévia";
                }
            }
            if (!context.Stale()) {
                processOk = core::ProcessModel(*read, opts, bundle, processed, processError);
            }
        }
        Lock lock(state->mutex);
        // Checked under the same lock that publishes, so no newer generation can slip in between
        // the check and the writes.
        if (generation != state->sourceGeneration || context.Stale()) return;
        state->sourceStage = Stage::Idle;
        state->sourceLabel.clear();
        if (!readOk) {
            state->sourceEvent = EventKind::SourceFailed;
            state->sourceMessage = readError;
            return;
        }
        // Stored before the preview's outcome is looked at: after PreviewFailed the model still
        // reaches the main thread, and Reprocess can try other options on it.
        state->model = read;
        state->options = opts;
        if (!withMeshes) {
            state->sourceEvent = EventKind::SourceWithoutMeshes;
        } else if (processOk) {
            state->sourceEvent = EventKind::PreviewReady;
            state->preview = std::move(bundle);
            state->report = std::move(processed);
        } else {
            state->sourceEvent = EventKind::PreviewFailed;
            state->sourceMessage = processError;
        }
    };
    const bool accepted = scheduler.Submit(Queue::File, sourceOwner, 1, std::move(job));
    // No job will run to clear the stage, so it is reset here; otherwise Busy would report Reading
    // for ever.
    if (!accepted) Refused(false);
    return accepted;
}

// Needs a model already taken over by Poll, with at least one mesh. The job shares that model by
// pointer and only reads it, so no file is read again and the session may release its own pointer
// meanwhile.
bool ImportSession::Reprocess(const core::ProcessOptions& opts) {
    if (closed || !model || model->meshes.empty()) return false;
    const std::uint64_t generation = AdvanceSource(Stage::Optimizing, "Otimizando a prévia");
    auto job = [state = shared, generation, input = model, opts](const JobContext& context) {
        if (context.Stale()) return;
        core::AssetBundle bundle;
        core::ProcessReport processed;
        std::string error;
        const bool ok = core::ProcessModel(*input, opts, bundle, processed, error);
        Lock lock(state->mutex);
        if (generation != state->sourceGeneration || context.Stale()) return;
        state->sourceStage = Stage::Idle;
        state->sourceLabel.clear();
        state->options = opts;
        if (ok) {
            state->sourceEvent = EventKind::PreviewReady;
            state->preview = std::move(bundle);
            state->report = std::move(processed);
        } else {
            state->sourceEvent = EventKind::PreviewFailed;
            state->sourceMessage = error;
        }
    };
    const bool accepted = scheduler.Submit(Queue::Compute, sourceOwner, 1, std::move(job));
    if (!accepted) Refused(false);
    return accepted;
}

bool ImportSession::Compile(core::CompileRequest request) {
    if (closed) return false;
    std::uint64_t generation = 0;
    {
        Lock lock(shared->mutex);
        // One compile at a time: the flag is tested and set under one lock, and a second request
        // returns false without disturbing the first.
        if (shared->compiling) return false;
        shared->compiling = true;
        // The number is read, not advanced, since `compiling` already excludes a second job.
        // Cancel advances it, which cuts off this job's progress and result.
        generation = shared->compileGeneration;
        shared->compileLabel = "Importando";
        shared->compileFraction = 0.0f;
        shared->compileEvent = EventKind::None;
        shared->compileMessage.clear();
    }
    auto job = [state = shared, generation,
                req = std::make_shared<core::CompileRequest>(std::move(request))](
                   const JobContext& context) {
        if (context.Stale()) return;
        core::CompileResult result;
        std::string error;
        // The progress callback takes the mutex for each report, so the job must not hold it while
        // CompileAsset runs.
        const bool ok = core::CompileAsset(
            *req, result, error, [&state, generation](const std::string& label, float fraction) {
                Lock lock(state->mutex);
                if (generation != state->compileGeneration) return;
                state->compileLabel = label;
                state->compileFraction = fraction;
            });
        Lock lock(state->mutex);
        if (generation != state->compileGeneration || context.Stale()) return;
        state->compiling = false;
        state->compileLabel.clear();
        if (ok) {
            state->compileEvent = EventKind::Compiled;
            state->result = std::move(result);
        } else {
            state->compileEvent = EventKind::CompileFailed;
            state->compileMessage = error;
        }
    };
    const bool accepted = scheduler.Submit(Queue::Compute, compileOwner, 2, std::move(job));
    if (!accepted) Refused(true);
    return accepted;
}

// Hands over at most one event per call, so a compile and a source result that are both waiting
// take two calls. Without an event the kind is None and the session's fields stay as they were.
ImportSession::Event ImportSession::Poll() {
    Event event;
    Lock lock(shared->mutex);
    if (shared->compileEvent != EventKind::None) {
        event.kind = shared->compileEvent;
        event.message = std::move(shared->compileMessage);
        shared->compileMessage.clear();
        event.result = std::move(shared->result);
        shared->result = core::CompileResult{};
        shared->compileEvent = EventKind::None;
        return event;
    }
    if (shared->sourceEvent != EventKind::None) {
        event.kind = shared->sourceEvent;
        event.message = std::move(shared->sourceMessage);
        shared->sourceMessage.clear();
        shared->sourceEvent = EventKind::None;
        // Reprocess publishes no model, so an empty pointer here means "keep the one already
        // held".
        if (shared->model) model = std::move(shared->model);
        shared->model.reset();
        options = shared->options;
        if (event.kind == EventKind::PreviewReady) {
            preview = std::move(shared->preview);
            shared->preview = core::AssetBundle{};
            report = shared->report;
        }
    }
    return event;
}

ImportSession::Stage ImportSession::Busy() const {
    Lock lock(shared->mutex);
    // A running compile hides the source stage; SourceStage reports that one on its own.
    return shared->compiling ? Stage::Compiling : shared->sourceStage;
}

ImportSession::Stage ImportSession::SourceStage() const {
    Lock lock(shared->mutex);
    return shared->sourceStage;
}

float ImportSession::CompileFraction() const {
    Lock lock(shared->mutex);
    return shared->compiling ? shared->compileFraction : 0.0f;
}

std::string ImportSession::SourceLabel() const {
    Lock lock(shared->mutex);
    return shared->sourceLabel;
}

std::string ImportSession::Label() const {
    Lock lock(shared->mutex);
    return shared->compiling ? shared->compileLabel : shared->sourceLabel;
}

// Undoes the busy state set before a Submit that was turned down. It leaves no event, so the
// caller learns of the refusal from the false return.
void ImportSession::Refused(bool compile) {
    Lock lock(shared->mutex);
    if (compile) {
        shared->compiling = false;
        shared->compileLabel.clear();
    } else {
        shared->sourceStage = Stage::Idle;
        shared->sourceLabel.clear();
    }
}

void ImportSession::CancelSource() { AdvanceSource(Stage::Idle, ""); }

// Outdates both kinds of work and discards results not yet polled. The source, model and preview
// already taken over stay; ReleaseSource drops those.
void ImportSession::Cancel() {
    sourceOwner.Advance();
    compileOwner.Advance();
    Lock lock(shared->mutex);
    ++shared->sourceGeneration;
    ++shared->compileGeneration;
    shared->sourceStage = Stage::Idle;
    shared->compiling = false;
    shared->sourceLabel.clear();
    shared->compileLabel.clear();
    shared->sourceEvent = EventKind::None;
    shared->compileEvent = EventKind::None;
    shared->sourceMessage.clear();
    shared->compileMessage.clear();
    shared->model.reset();
    shared->preview = core::AssetBundle{};
    shared->result = core::CompileResult{};
}

void ImportSession::ReleaseSource() {
    sources.clear();
    model.reset();
    preview = core::AssetBundle{};
    report = core::ProcessReport{};
}

void ImportSession::Close() {
    if (closed) return;
    Cancel();
    // Cancel comes before the drains, so jobs that check their context or generation can give up
    // early. A stopped scheduler is not drained.
    if (!scheduler.Stopped()) {
        scheduler.Drain(sourceOwner);
        scheduler.Drain(compileOwner);
    }
    ReleaseSource();
    closed = true;
}

}  // namespace quorin::editor
