// Whole-scene undo and redo. Sameness is decided on the outline text first and
// on the samples only when outlines match, so comparing large terrains stays
// cheap; undo entries share their sample grids with each other.

#include "core/scene/scene_document.h"

#include <algorithm>

#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

namespace quorin::core {

namespace {

std::string Outline(const Scene& scene) { return SceneOutlineText(scene); }
std::string Serialized(const Scene& scene) { return SceneText(scene); }

template <class T>
void Trim(std::vector<T>& stack, std::uint64_t limit) {
    const std::size_t l = static_cast<std::size_t>(limit == 0 ? 1 : limit);
    if (!stack.empty() && stack.size() >= l) {
        stack.erase(stack.begin(),
                    stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - l + 1));
    }
}

void Push(std::vector<Scene>& stack, Scene scene, std::uint64_t limit) {
    Trim(stack, limit);
    stack.push_back(std::move(scene));
}

void PushMeta(std::vector<HistoryMeta>& stack, HistoryMeta meta, std::uint64_t limit) {
    Trim(stack, limit);
    stack.push_back(std::move(meta));
}

}  // namespace

void SceneDocument::Pin() const {
    if (pinnedRevision == revision) return;
    pinned = scene;
    pinnedOutline = Outline(scene);
    pinnedRevision = revision;
}

bool SceneDocument::Apply(Scene next, HistoryMeta stepMeta) {
    if (!Valid(next)) return false;
    Pin();
    if (Outline(next) == pinnedOutline && SameSamples(next, pinned)) return false;
    // The current scene is moved, not copied, into history: it is replaced
    // right after, and copying it would double the cost of every step.
    Push(undoScenes, std::move(scene), historyLimit);
    PushMeta(undoMetas, stepMeta, historyLimit);
    redoScenes.clear();
    redoMetas.clear();
    scene = std::move(next);
    meta = std::move(stepMeta);
    ++revision;
    lastChange = DocumentChange::Apply;
    return true;
}

bool SceneDocument::Apply(Scene next) { return Apply(std::move(next), HistoryMeta()); }

int SceneDocument::Add(SceneObject object) {
    Scene copy = scene;
    object.id = copy.nextId++;
    const int id = object.id;
    copy.objects.push_back(std::move(object));
    return Apply(std::move(copy)) ? id : 0;
}

bool SceneDocument::Set(SceneObject object) {
    Scene copy = scene;
    for (SceneObject& o : copy.objects) {
        if (o.id == object.id) {
            o = std::move(object);
            return Apply(std::move(copy));
        }
    }
    return false;
}

bool SceneDocument::Remove(int id) {
    Scene copy = scene;
    std::erase_if(copy.objects, [&](const SceneObject& o) { return o.id == id; });
    RemoveDanglingJoints(copy);
    RemoveDanglingFeatures(copy);
    return Apply(std::move(copy));
}

bool SceneDocument::Undo() {
    if (hooks && hooks->undoRedo) return hooks->undoRedo(true);
    if (undoScenes.empty()) return false;
    Push(redoScenes, std::move(scene), historyLimit);
    scene = std::move(undoScenes.back());
    undoScenes.pop_back();
    HistoryMeta step;
    if (!undoMetas.empty()) {
        step = std::move(undoMetas.back());
        undoMetas.pop_back();
    }
    PushMeta(redoMetas, step, historyLimit);
    meta = std::move(step);
    ++revision;
    lastChange = DocumentChange::Undo;
    return true;
}

bool SceneDocument::Redo() {
    if (hooks && hooks->undoRedo) return hooks->undoRedo(false);
    if (redoScenes.empty()) return false;
    Push(undoScenes, std::move(scene), historyLimit);
    scene = std::move(redoScenes.back());
    redoScenes.pop_back();
    HistoryMeta step;
    if (!redoMetas.empty()) {
        step = std::move(redoMetas.back());
        redoMetas.pop_back();
    }
    PushMeta(undoMetas, step, historyLimit);
    meta = std::move(step);
    ++revision;
    lastChange = DocumentChange::Redo;
    return true;
}

const Scene* SceneDocument::PreviousScene() const {
    if (lastChange == DocumentChange::Apply || lastChange == DocumentChange::Redo) {
        return undoScenes.empty() ? nullptr : &undoScenes.back();
    }
    if (lastChange == DocumentChange::Undo) {
        return redoScenes.empty() ? nullptr : &redoScenes.back();
    }
    return nullptr;
}

const SceneObject* SceneDocument::Find(int id) const {
    for (const SceneObject& o : scene.objects) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

const std::string& SceneDocument::Text() const {
    Pin();
    if (textRevision != revision) {
        text = Serialized(pinned);
        textRevision = revision;
    }
    return text;
}

bool SceneDocument::Dirty() const {
    if (hooks && hooks->unsaved && hooks->unsaved()) return true;
    if (dirtyRevision == revision) return dirty;
    Pin();
    dirty = !(pinnedOutline == savedOutline && SameSamples(pinned, saved));
    dirtyRevision = revision;
    return dirty;
}

void SceneDocument::MarkSaved() {
    Pin();
    saved = pinned;
    savedOutline = pinnedOutline;
    dirty = false;
    dirtyRevision = revision;
}

void SceneDocument::Replace(Scene next) {
    scene = std::move(next);
    undoScenes.clear();
    redoScenes.clear();
    undoMetas.clear();
    redoMetas.clear();
    meta = HistoryMeta();
    lastChange = DocumentChange::Replace;
    ++revision;
    MarkSaved();
}

void SceneDocument::Reset(Scene next) {
    Replace(std::move(next));
    lastChange = DocumentChange::Reset;
    ++resetGeneration;
}

}  // namespace quorin::core
