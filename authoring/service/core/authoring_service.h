#pragma once
// The one door through which AI clients read and change the world open in the
// editor. The editor's bridge hands every request to Execute as a dotted
// operation, a JSON argument object and the caller; reads are answered from
// the open world, and every change runs as one transaction on a draft copy of
// the scene that reaches the document as one undo step with the caller's
// authorship. Main thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "authoring/service/core/authoring_history.h"
#include "authoring/service/core/authoring_host.h"
#include "authoring/service/core/authoring_jobs.h"
#include "authoring/service/core/outcome.h"
#include "authoring/service/ingest/asset_ingest.h"
#include "authoring/tool_catalogue.h"
#include "core/foundation/json.h"
#include "core/partition/cell_window.h"

namespace quorin::core {
class World;
class SceneDocument;
}  // namespace quorin::core

namespace quorin::authoring {

class WorldSession;

struct CallContext {
    std::string client;      // "cliente MCP" when the request named none
    std::string request_id;  // empty when the request has none
};

class AuthoringService {
public:
    struct Remembered {
        std::string arguments;  // ArgumentsKey of the request
        Outcome outcome;
    };
    // Whether a changed window scene fits the partitioned world's cells: empty
    // when it does, else why not. Installed by the world session; unset on a
    // single map.
    using CellCheck =
        std::function<std::string(const core::SceneDocument& document, const core::Scene& changed)>;
    // The cells of the partitioned world open in the world session: the
    // manifest's extent (min x, min z, max x, max z, inclusive) and the
    // window composed into the document.
    struct CellLayout {
        std::array<std::int32_t, 4> extent{0, 0, 0, 0};
        core::partition::WindowSpec window;
    };

    static constexpr std::size_t MaxRemembered = 512;
    // Compiles the building kit `kit` into library/kit from sources written
    // to `sources`; appends each compiled asset id; false with `failure` at
    // the first piece that fails (earlier pieces stay).
    using KitInstaller = std::function<bool(
        const std::filesystem::path& library, const std::string& kit,
        const std::filesystem::path& sources, std::vector<std::string>& ids, std::string& failure)>;

    AuthoringService(core::World& world, AuthoringHost& host);
    AuthoringService(const AuthoringService&) = delete;
    AuthoringService& operator=(const AuthoringService&) = delete;

    Outcome Execute(const std::string& operation, const core::Json& arguments,
                    const CallContext& context);
    // Once per editor frame: the history looks at the document.
    void Frame();
    void Observe();
    std::uint64_t Revision() const;
    std::uint64_t ObjectRevision(std::int32_t id) const;
    // Empty when the changed scene fits the cells (always on a single map).
    std::string CellRefusal(const core::Scene& changed) const;
    // A partitioned world is open: the session is attached (without a session,
    // whether a cell test is installed).
    bool Partitioned() const;
    // The "partition" block of the world description; only while Partitioned.
    core::Json PartitionJson() const;
    // The cells of the area that lie in the world but outside the window, row
    // by row ({"cell", "center_x", "center_z"}); empty on a single map.
    core::Json CellsLeft(float min_x, float min_z, float max_x, float max_z) const;

    // Operations, as the dispatch routes them; public for the editor's panels.
    Outcome Mutate(const ToolSpec& tool, const core::Json& arguments, const CallContext& context);
    Outcome MutateDraft(const ToolSpec& tool, const core::Json& arguments,
                        const core::HistoryMeta& meta);
    Outcome ListHistory(const core::Json& arguments);
    Outcome UndoRedo(bool undo, const core::HistoryMeta& meta, const core::Json& arguments);
    Outcome Revert(std::uint64_t transaction, const core::HistoryMeta& meta);
    Outcome Checkpoint(const core::Json& arguments);
    Outcome Restore(const core::Json& arguments, const core::HistoryMeta& meta);
    Outcome QueryObjects(const core::Json& arguments);
    Outcome GetObjects(const core::Json& arguments);
    Outcome ListAssets(const core::Json& arguments);
    // Writes the relief of an area of the open terrain as a 16-bit PNG; the
    // world does not change.
    Outcome HeightmapExport(const core::Json& arguments);
    // The partitioned world: cells, streaming, the window, new worlds, quality.
    Outcome CellsList(const core::Json& arguments);
    Outcome CellsDiagnostics(const core::Json& arguments);
    Outcome WorldFocus(const core::Json& arguments);
    Outcome WorldCreate(const core::Json& arguments);
    Outcome WorldConvert(const core::Json& arguments);
    // Opens the world one of the two above wrote (`path` under maps/) through
    // Open unless "open" is false, and notes "opened" and "open_error".
    void OpenNew(const std::string& path, const core::Json& arguments, core::Json& result);
    Outcome QualityGet(const core::Json& arguments);
    Outcome QualitySet(const core::Json& arguments);

    // Generator operations as jobs on a snapshot, merged at the finish.
    Outcome StartDraftJob(const ToolSpec& tool, const core::Json& arguments,
                          const core::HistoryMeta& meta);
    // {"job_id", "operation", "state", "progress", "phase", "seconds",
    // "result" | "error"}; empty for an id the table does not hold.
    core::Json JobJson(std::uint64_t id) const;
    Outcome ListJobs(const core::Json& arguments);
    Outcome GetJob(const core::Json& arguments);
    Outcome CancelJob(const core::Json& arguments);
    // True with the final outcome once the job is finished.
    bool JobOutcome(std::uint64_t id, Outcome& out) const;

    // The world at a glance: the build's contract, what is open, a summary.
    Outcome Capabilities(const core::Json& arguments);
    Outcome Info(const core::Json& arguments);
    Outcome Summary(const core::Json& arguments);
    // "map:" or "world:" and the open map's path under maps/ (else its file name).
    std::string WorldId() const;
    Outcome SampleTerrain(const core::Json& arguments);
    Outcome ListWater(const core::Json& arguments);
    Outcome Capture(const core::Json& arguments);

    // Files: save what is open, open another map or world, install the kit.
    Outcome Save(const core::Json& arguments);
    Outcome Open(const core::Json& arguments);
    Outcome InstallKit(const core::Json& arguments);

    // Asset ingest (asset_tools.cpp, asset_jobs.cpp). Main thread unless said.
    struct IngestJob {
        std::uint64_t job = 0;                    // the job table's id
        std::uint64_t ingest = 0;                 // the ingest number, key in IngestIds
        std::filesystem::path folder;             // "job-<n>" in the staging folder
        std::shared_ptr<std::atomic<bool>> busy;  // the work function is in `folder`
    };
    // The package ids running ingests will publish; the one structure a worker
    // (the editor's import) also writes, hence its lock.
    struct IngestIds {
        std::mutex lock;
        std::map<std::uint64_t, std::vector<std::string>> ids;
    };
    Outcome AssetsInspect(const core::Json& arguments);
    Outcome AssetsImport(const core::Json& arguments, const core::HistoryMeta& meta);
    Outcome AssetsRestore(const core::Json& arguments, const core::HistoryMeta& meta);
    Outcome AssetsReprocess(const core::Json& arguments, const core::HistoryMeta& meta);
    Outcome StartIngest(const std::string& operation, ImportRequest request,
                        const core::HistoryMeta& meta, const IngestPaths& paths);
    // The editor's import: every importable model of `files` (from any
    // folder) becomes a package with the default options, inspected, planned
    // and compiled on the job, published over frames. The job id, or 0 with
    // the refusal in `out`.
    std::uint64_t ImportFromEditor(const std::vector<std::filesystem::path>& files, Outcome& out);
    // A placed group merged into one composite package on a job, published
    // and, unless told otherwise, swapped in for one object as one undo step
    // (composite_tools.cpp).
    Outcome AssetsCompose(const core::Json& arguments, const core::HistoryMeta& meta);
    // The editor's join of a selected group: always swaps, with the defaults.
    // The job id, or 0 with the refusal in `failure` (untouched on success).
    std::uint64_t ComposeFromEditor(int root, Outcome& failure);
    KnownPackages KnownForIngest() const;
    bool IngestWillPublish(const std::string& id, std::uint64_t& job) const;
    bool JobProgress(std::uint64_t job, float& progress, std::string& phase) const;
    // Retires ended ingest jobs, their work folders moved to the trash.
    void SweepIngests();
    // The finish step of an ingest job: publishes, registers and reports.
    // `committing`, when given, learns whether a package has gone in.
    AuthoringJobs::FinishFunction PublishCommit(
        std::shared_ptr<std::vector<StagedPackage>> packages,
        std::shared_ptr<std::vector<StagedPackage>> skipped, bool agent, double budget,
        std::function<bool()>* committing = nullptr);
    // The next ingest number whose "<prefix><n>" folder in `staging` did not
    // exist and is now made, so no run reuses another's leftovers.
    std::uint64_t NewIngestFolder(const std::filesystem::path& staging, const std::string& prefix,
                                  std::filesystem::path& folder);
    // What the start of the service did with swap folders a crash left in the
    // library (sentences, for the log).
    std::vector<std::string> recovered_swaps;

    WorldSession* world_session = nullptr;  // not owned; none on single maps
    core::World& world;
    AuthoringHost& host;
    AuthoringHistory history;
    std::map<std::string, Remembered> remembered;
    std::deque<std::string> remembered_order;
    CellCheck cell_check;
    // Installed by the world session beside cell_check; CellsLeft reads it.
    std::function<CellLayout()> cell_layout;
    // world.info's partition block when no world session is in use.
    std::function<core::Json()> partition_json;
    // buildings.kit_install's compiler of the kit: the generators' InstallBuildingKit
    // unless a suite puts a stand-in here; unset, the operation is not run here.
    KitInstaller kit_installer;
    std::vector<IngestJob> ingests;
    std::uint64_t ingestCounter = 0;
    std::shared_ptr<IngestIds> ingestIds = std::make_shared<IngestIds>();
    // Last, so that it is destroyed first: its destruction waits for every
    // work function, which may read the world and the history.
    AuthoringJobs jobs;
};

// The JSON of who made a step: {"author", "client", "label", "group", "transaction"}.
core::Json MetaJson(const core::HistoryMeta& meta);
// The conflicts with the other transaction's revision, number, author and label.
core::Json ConflictJson(const std::vector<AuthoringHistory::Conflict>& conflicts,
                        const AuthoringHistory& history);
// "A alteracao nao cabe nas celulas do mundo: ..." for a cell refusal.
Outcome CellFailure(const std::string& refusal);
// The answer of an operation the catalogue lists but this editor does not run.
Outcome NotRunHere(const std::string& operation);

}  // namespace quorin::authoring
