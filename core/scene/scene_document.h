#pragma once
// The edit document of the open map: the current scene, whole-scene undo and
// redo, who made each step, the saved state and the counters through which
// everything else notices changes. Main thread only; the const operations
// refresh caches, so not even two of them may run at once on different threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {

struct HistoryMeta {
    enum class Author : std::uint8_t { User = 0, Agent = 1 };

    Author author = Author::User;  // any value but Agent reads as a user
    std::string client;
    std::string label;
    std::string group;
    std::uint64_t transaction = 0;  // 0: none
};

enum class DocumentChange : std::uint8_t {
    None = 0,
    Apply = 1,
    Undo = 2,
    Redo = 3,
    Reset = 4,
    Replace = 5
};

// Installed by an attached partitioned-world session; each may be empty.
struct DocumentHooks {
    std::function<bool(bool undo)> undoRedo;
    std::function<const HistoryMeta*(bool undo)> stepMeta;
    std::function<bool()> unsaved;
};

// Whether the two terrains hold the very same sample grids: each height,
// weight and coverage grid shares its storage with the other's, or both are
// empty. Bits equal in separate storage do not count.
bool SameSampleGrids(const Terrain& a, const Terrain& b);

class SceneDocument {
public:
    static constexpr std::uint64_t None = ~std::uint64_t{0};

    std::vector<Scene> undoScenes;  // oldest first
    std::vector<Scene> redoScenes;
    std::vector<HistoryMeta> undoMetas;
    std::vector<HistoryMeta> redoMetas;
    HistoryMeta meta;
    DocumentChange lastChange = DocumentChange::None;
    mutable Scene pinned;               // committed snapshot as of pinnedRevision
    mutable std::string pinnedOutline;  // outline of `pinned` as of outlineRevision
    mutable std::uint64_t outlineRevision = None;
    mutable std::string text;
    mutable std::uint64_t pinnedRevision = None;
    mutable std::uint64_t textRevision = None;
    mutable std::uint64_t dirtyRevision = None;
    mutable bool dirty = false;
    Scene saved;
    std::string savedOutline;
    Scene scene;
    std::uint64_t revision = 0;
    std::uint64_t resetGeneration = 0;
    std::uint64_t historyLimit = 64;  // 0 counts as 1
    std::optional<DocumentHooks> hooks;

    // Makes a valid, different scene one undo step; false changes nothing.
    bool Apply(Scene next, HistoryMeta stepMeta);
    bool Apply(Scene next);
    // As Apply, for a caller that knows some sample of `next` writes another
    // text than the same sample of `scene` (a job whose merged window
    // changed): while the committed snapshot holds `scene`'s very grids the
    // samples are not compared again. The answer is Apply's.
    bool Apply(Scene next, HistoryMeta stepMeta, bool samplesDiffer);
    // The id given to the new object, 0 when the commit was refused.
    int Add(SceneObject object);
    bool Set(SceneObject object);
    bool Remove(int id);
    bool Undo();
    bool Redo();
    // The scene before the last step, or null.
    const Scene* PreviousScene() const;
    const SceneObject* Find(int id) const;
    // Full scene text of the committed state, computed once per revision.
    const std::string& Text() const;
    bool Dirty() const;
    void MarkSaved();
    // A new history: no undo, no redo, clean.
    void Replace(Scene next);
    // As Replace, and a new reset generation.
    void Reset(Scene next);
    // Takes the committed snapshot if it is stale.
    void Pin() const;
    // The outline text of the committed snapshot, written once per revision.
    const std::string& PinnedOutline() const;
};

}  // namespace quorin::core
