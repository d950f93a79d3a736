#pragma once
// Editing a partitioned world through the editor's one edit document. The
// session composes a square window of cells around a focus into one scene,
// makes it the document's scene, watches the document for edits, divides
// every edit back into the cells it touched (or reverts it with a visible
// step when the world cannot hold it), keeps a window history that reaches
// across windows, and saves the touched cells through the world's journaled
// store, copies them into the recovery folder or drops them. Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "authoring/service/core/scene_delta.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/error.h"
#include "core/foundation/jobs.h"
#include "core/foundation/regular_file.h"
#include "core/partition/convert.h"
#include "core/partition/streamer.h"
#include "core/partition/window_split.h"
#include "core/partition/world_store.h"
#include "core/scene/scene_document.h"

namespace quorin::authoring {

class WorldSession {
public:
    using CellKey = core::partition::CellKey;
    using CellPtr = core::WorldStreamer::CellPtr;
    using KeyOrder = core::WorldStreamer::KeyOrder;

    // One step of the window history.
    struct Entry {
        SceneDelta delta;  // samples reduced to a window (ToSampleWindow)
        // South-west corner of the window the change was made in, world metres.
        std::int32_t origin_x = 0;
        std::int32_t origin_z = 0;
        core::HistoryMeta meta;
        std::uint64_t bytes = 0;  // the delta's estimate, set by Record
    };

    // One window change divided into cells.
    struct Division {
        std::string error;  // empty when the world accepts the change
        std::vector<core::partition::CellData> cells;
        std::vector<core::partition::CellTransfer> transfers;
        std::vector<core::partition::EdgePatch> edges;
        bool features_changed = false;
        core::partition::WorldFeatures features;
        std::int32_t next_id = 1;
        // Cells outside the window that transfers or edge patches changed.
        std::map<CellKey, core::partition::CellData, KeyOrder> neighbours;
    };

    static constexpr std::size_t MaxEntries = 256;
    static constexpr std::uint64_t MaxHistoryBytes = 268435456;  // 256 MiB
    static constexpr int CellObjectLimit = 600;
    static constexpr float FocusMargin = 32.0f;

    explicit WorldSession(core::jobs::Scheduler& scheduler);
    ~WorldSession();
    WorldSession(const WorldSession&) = delete;
    WorldSession& operator=(const WorldSession&) = delete;

    // Opening, creating and attaching.
    core::Error Open(const std::filesystem::path& folder, std::string& notes);
    core::Error Create(const std::filesystem::path& folder, const core::partition::NewWorld& spec);
    core::Error Convert(const core::Scene& map, const std::filesystem::path& folder,
                        const std::string& name, core::partition::ConvertReport& report);
    bool Attach(core::SceneDocument& document, float x, float z, std::string& error);
    void Detach(core::SceneDocument& document);
    void Publish(core::SceneDocument& document, core::WorldStreamer::Published window, bool reset);

    // Edits and the window history.
    std::string Observe(core::SceneDocument& document);
    Division Divide(const core::Scene& candidate);
    std::string Check(core::SceneDocument& document, const core::Scene& candidate);
    void Record(Entry entry);
    bool Step(core::SceneDocument& document, bool undo);
    bool Undo(core::SceneDocument& document) { return Step(document, true); }
    bool Redo(core::SceneDocument& document) { return Step(document, false); }
    const core::HistoryMeta* StepMeta(bool undo) const;
    std::vector<CellKey> DirtyCells() const;
    // The dirty test the document asks while attached.
    bool Unsaved() const;

    // Saving, recovery copies and per-frame work. A save over a manifest that another
    // editor or program wrote since this session read or wrote it is refused (and
    // `changed_on_disk` set): its manifest would drop the cells the other one saved. With
    // `replace_changed` the save starts from the manifest on disk instead, so only the cells
    // changed here replace theirs.
    core::Error Save(core::SceneDocument& document, bool replace_changed = false);
    bool ManifestChangedOnDisk() const;
    core::WriteResult Checkpoint(core::SceneDocument& document);
    void DiscardUnsaved();
    void RelieveMemory();
    bool Frame(core::SceneDocument& document, float x, float z, bool busy);
    bool FocusNow(core::SceneDocument& document, float x, float z);

    // Called with every window Attach or FocusNow composes, before it is published.
    std::function<void(const core::Scene&)> prepare_window;
    // Asked before a window composed in the background is taken; false waits.
    std::function<bool(const core::Scene&)> window_ready;
    std::int32_t dirty_budget = 48;
    core::WorldStreamer streamer;
    std::map<CellKey, CellPtr, KeyOrder> edited;
    std::set<CellKey, KeyOrder> in_recovery;
    bool features_dirty = false;
    bool attached = false;
    core::Scene base;
    core::partition::WindowSpec window;
    std::uint64_t observed_revision = 0;
    std::uint64_t reset_generation = 0;
    std::uint64_t stale_before = 0;
    std::deque<Entry> undo;
    std::deque<Entry> redo;
    std::uint64_t history_bytes = 0;
    std::int32_t pending_step = 0;  // 0 none, 1 an undo, 2 a redo not yet observed
    std::string message;
    bool changed_on_disk = false;  // the last Save was refused for it
    std::int32_t border_mismatches = 0;
    core::SceneDocument* document = nullptr;

private:
    void RememberManifest(const std::string& text);
    bool DiffersFromRemembered(const core::FileRead& read) const;
    void ScanRecovery();
    void RestoreFeatures(std::string& notes);
    void RemoveFeatureCopies() const;
    bool FindCell(CellKey key, core::partition::CellData& cell, std::int32_t next_id,
                  const std::string& prefix, const std::string& suffix, std::string& error);
    void Forget(std::uint64_t bytes);

    // The manifest's bytes as this session last read or wrote them.
    bool manifest_known_ = false;
    std::uint64_t manifest_size_ = 0;
    std::uint64_t manifest_hash_ = 0;
};

// The text of "recovery/world.base", which a checkpoint writes after the
// loose shell and features copies: the manifest revision they were made from
// and the pair itself, each with its digest and length.
std::string FeaturesStampText(std::uint64_t revision, const std::string& shell,
                              const std::string& features);

// The south-west corner of a window scene's terrain in whole world metres.
std::int32_t WindowOriginX(const core::Scene& scene);
std::int32_t WindowOriginZ(const core::Scene& scene);

}  // namespace quorin::authoring
