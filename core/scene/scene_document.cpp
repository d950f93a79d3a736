// Whole-scene undo and redo. Sameness is decided on the outline text first and
// on the samples only when outlines match, so comparing large terrains stays
// cheap; undo entries share their sample grids with each other.

#include "core/scene/scene_document.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

namespace quorin::core {

namespace {

std::string Outline(const Scene& scene) { return SceneOutlineText(scene); }
std::string Serialized(const Scene& scene) { return SceneText(scene); }

// Whether the two outline texts certainly differ, decided from what the text
// writes exactly: the ids line, the map name and every value of each object's
// line (its floats with nine significant digits, which tell every finite
// float apart, 0 from -0 included). False means "not known", never "equal",
// so the text is then compared as before; an edit of objects is thus told
// apart without writing either text.
bool OutlinesDiffer(const Scene& a, const Scene& b) {
    if (a.nextId != b.nextId || a.objects.size() != b.objects.size() || a.name != b.name) {
        return true;
    }
    auto floatDiffers = [](float x, float y) {
        return !std::isnan(x) && !std::isnan(y) &&
               std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(y);
    };
    for (std::size_t i = 0; i < a.objects.size(); ++i) {
        const SceneObject& p = a.objects[i];
        const SceneObject& q = b.objects[i];
        const float fp[] = {p.x,        p.y,           p.z,      p.pitch,          p.yaw,
                            p.roll,     p.scaleX,      p.scaleY, p.scaleZ,         p.mass,
                            p.friction, p.restitution, p.life,   p.animationSpeed, p.roamRadius,
                            p.walkSpeed};
        const float fq[] = {q.x,        q.y,           q.z,      q.pitch,          q.yaw,
                            q.roll,     q.scaleX,      q.scaleY, q.scaleZ,         q.mass,
                            q.friction, q.restitution, q.life,   q.animationSpeed, q.roamRadius,
                            q.walkSpeed};
        for (std::size_t k = 0; k < std::size(fp); ++k) {
            if (floatDiffers(fp[k], fq[k])) return true;
        }
        if (p.id != q.id || p.asset != q.asset || p.name != q.name || p.solid != q.solid ||
            p.visible != q.visible || p.locked != q.locked || p.parent != q.parent ||
            p.body != q.body || p.character != q.character || p.hasLife != q.hasLife ||
            p.initialAnimation != q.initialAnimation || p.animate != q.animate ||
            p.walkAnimation != q.walkAnimation) {
            return true;
        }
    }
    return false;
}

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

bool SameSampleGrids(const Terrain& a, const Terrain& b) {
    auto same = [](const auto& x, const auto& y) {
        return x.SharesStorageWith(y) || (x.empty() && y.empty());
    };
    if (!same(a.heights, b.heights) || !same(a.weights, b.weights) ||
        a.species.size() != b.species.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.species.size(); ++k) {
        if (!same(a.species[k].coverage, b.species[k].coverage)) return false;
    }
    return true;
}

void SceneDocument::Pin() const {
    if (pinnedRevision == revision) return;
    pinned = scene;
    pinnedRevision = revision;
}

const std::string& SceneDocument::PinnedOutline() const {
    Pin();
    if (outlineRevision != pinnedRevision) {
        pinnedOutline = Outline(pinned);
        outlineRevision = pinnedRevision;
    }
    return pinnedOutline;
}

bool SceneDocument::Apply(Scene next, HistoryMeta stepMeta) {
    return Apply(std::move(next), std::move(stepMeta), false);
}

bool SceneDocument::Apply(Scene next, HistoryMeta stepMeta, bool samplesDiffer) {
    if (!Valid(next)) return false;
    Pin();
    // Samples that differ from the current scene's differ from the committed
    // ones too when both hold the same grids; the comparison up to the first
    // change (a large terrain's rows before an edit's window) is then spared.
    const bool differs = samplesDiffer && SameSampleGrids(scene.terrain, pinned.terrain);
    if (!differs && !OutlinesDiffer(next, pinned) && Outline(next) == PinnedOutline() &&
        SameSamples(next, pinned)) {
        return false;
    }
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
    dirty = !(PinnedOutline() == savedOutline && SameSamples(pinned, saved));
    dirtyRevision = revision;
    return dirty;
}

void SceneDocument::MarkSaved() {
    savedOutline = PinnedOutline();
    saved = pinned;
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
