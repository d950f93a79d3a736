// The placement preview: copies, duplicates and library assets follow the
// pointer over the ground, turn and resize by steps, and land with new ids,
// their hierarchy and their joints as one undo step within the object limit.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"

namespace quorin::editor {

// The last root in the list becomes the anchor, because the search does not stop at the first.
// Roots are stored as offsets from it, while children keep coordinates relative to their parents.
// With roots at x 10 and x 14 the anchor is the second, and the stored offsets are -4 and 0. A
// list without a root leaves nothing to place.
void MapEditor::BeginPlacement(const std::vector<core::SceneObject>& objects,
                               std::vector<core::SceneJoint> joints) {
    gesture.placing.clear();
    gesture.placeHit = false;
    gesture.placeFits = false;
    gesture.placingJoints = std::move(joints);
    if (objects.empty()) return;
    const core::SceneObject* anchor = nullptr;
    for (const core::SceneObject& o : objects) {
        if (o.parent == 0) anchor = &o;
    }
    if (anchor == nullptr) return;
    const float ax = anchor->x, az = anchor->z;
    for (const core::SceneObject& o : objects) {
        core::SceneObject copy = o;
        // The copy lands unlocked, so it can be edited at once. Its id stays that of the source
        // until CommitPlacement, which needs it to match parents and joints.
        copy.locked = false;
        if (copy.parent == 0) {
            copy.x -= ax;
            copy.z -= az;
        }
        gesture.placing.push_back(std::move(copy));
    }
    // The preview starts where the anchor stood, so before the pointer moves PlacedObjects gives
    // back the source positions.
    gesture.placeX = ax;
    gesture.placeZ = az;
}

void MapEditor::NudgePlacement(float radians) {
    GroupTransform turn;
    turn.yaw = radians;
    NudgePlacement(turn);
}

// Only roots are transformed, about (0, 0), which is the anchor's place in the stored offsets;
// children follow through their parents. The limit is LimitedShape because these offsets are not
// map positions yet, so testing them against the map's bounds would mean nothing.
void MapEditor::NudgePlacement(const GroupTransform& transform) {
    std::vector<core::SceneObject> roots;
    for (const core::SceneObject& o : gesture.placing) {
        if (o.parent == 0) roots.push_back(o);
    }
    if (roots.empty()) return;
    const GroupTransform limited = LimitedShape(roots, 0.0f, 0.0f, transform);
    const std::vector<core::SceneObject> moved = Transformed(roots, 0.0f, 0.0f, limited);
    std::size_t i = 0;
    for (core::SceneObject& o : gesture.placing) {
        // Transformed keeps the order of its input, so the n-th root here takes the n-th result.
        if (o.parent == 0) o = moved[i++];
    }
}

std::vector<core::SceneObject> MapEditor::PlacedObjects() const {
    std::vector<core::SceneObject> out = gesture.placing;
    for (core::SceneObject& o : out) {
        if (o.parent != 0) continue;
        o.x += gesture.placeX;
        o.z += gesture.placeZ;
    }
    return out;
}

// For a child, the parents are looked up in a scene made of the copies alone. The copies still
// carry their source ids, so the document's scene would resolve them to the originals, which stand
// elsewhere. The result is false when the chain of parents gives no pose.
bool MapEditor::PlacedPose(const EditorContext& ctx, const std::vector<core::SceneObject>& placed,
                           const core::SceneObject& object, core::ObjectPose& out) const {
    if (object.parent == 0) {
        out = core::LocalPose(object, ctx.Height(object.x, object.z));
        return true;
    }
    core::Scene temporary;
    temporary.objects = placed;
    return core::WorldPose(
        temporary, object, [&ctx](float x, float z) { return ctx.Height(x, z); }, out);
}

bool MapEditor::PlacementFits(const EditorContext& ctx) const {
    const core::Scene& scene = ctx.document.scene;
    const std::size_t total = gesture.placing.size() + scene.objects.size();
    // A negative limit is raised to 0 before the cast, since as an unsigned number it would become
    // huge and let everything through. With a limit of 100 and 98 objects in the scene, 3 more
    // make 101 and are refused.
    if (static_cast<std::size_t>(std::max(scene.objectLimit, 0)) < total) return false;
    const std::vector<core::SceneObject> placed = PlacedObjects();
    for (const core::SceneObject& o : placed) {
        if (!core::ValidObject(o, scene.terrain)) return false;
        if (o.parent == 0) continue;
        core::ObjectPose pose;
        if (!PlacedPose(ctx, placed, o, pose)) return false;
        // A child's own x and z are relative to its parent, so the map test needs its world
        // position.
        if (!InsideMap(scene.terrain, pose.position.x, pose.position.z)) return false;
    }
    return true;
}

// Relies on placeFits having been set for the current position. Each refusal returns with the
// preview still in place, which PlaceNow uses to tell that nothing landed.
void MapEditor::CommitPlacement(EditorContext& ctx) {
    core::SceneDocument& doc = ctx.document;
    const std::size_t n = gesture.placing.size();
    const int limit = doc.scene.objectLimit;
    if (static_cast<long long>(limit) < static_cast<long long>(n + doc.scene.objects.size())) {
        status = "Limite de " + std::to_string(limit) + " objetos por mapa: não cabem mais " +
                 std::to_string(n) + ".";
        return;
    }
    if (!gesture.placeFits) {
        status = "Fora da área do mapa: aproxime do centro para colocar.";
        return;
    }
    // Ids are drawn from this copy's counter, so a refused placement uses none up in the document.
    core::Scene next = doc.scene;
    std::vector<core::SceneObject> placed = PlacedObjects();
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (core::SceneObject& o : placed) {
        const int id = next.nextId++;
        pairs.emplace_back(o.id, id);
        o.id = id;
    }
    std::vector<int> roots;
    // Parents are resolved in a second pass, once every copy has its new id, because a child may
    // stand before its parent in the list, as CopiedHierarchy arranges it. If sources 5 and 7
    // became 21 and 22, a copy whose parent was 5 now gets 21.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (gesture.placing[i].parent != 0) {
            int parent = 0;
            for (const auto& [source, fresh] : pairs) {
                if (source == gesture.placing[i].parent) {
                    parent = fresh;
                    break;
                }
            }
            placed[i].parent = parent;
        }
        if (placed[i].parent == 0) roots.push_back(placed[i].id);
    }
    next.objects.insert(next.objects.end(), placed.begin(), placed.end());
    const std::vector<core::SceneJoint> added =
        core::RemapJoints(next, gesture.placingJoints, pairs);
    if (!doc.Apply(std::move(next))) {
        status = "Posição inválida.";
        return;
    }
    gesture.placingJoints.clear();
    gesture.placing.clear();
    gesture.placeHit = false;
    gesture.placeFits = false;
    // Only the roots end up selected; their children move with them.
    selection.ids.clear();
    for (int id : roots) selection.Add(id);
    std::string text = n == 1 ? std::string(
                                    "Objeto colocado. Arraste para mover; Q/E giram, +/- "
                                    "ajustam o tamanho.")
                              : std::to_string(n) + " objetos colocados. Ctrl Z desfaz.";
    const std::size_t k = added.size();
    if (k == 1) text += " 1 junta veio junto.";
    if (k > 1) text += " " + std::to_string(k) + " juntas vieram junto.";
    status = text;
    syncRequested = true;
}

// Commits at the current position without waiting for a pointer hit. Objects left in the preview
// afterwards mean the commit was refused, so the placement is cancelled instead of staying open.
void MapEditor::PlaceNow(EditorContext& ctx) {
    gesture.placeHit = true;
    gesture.placeFits = PlacementFits(ctx);
    CommitPlacement(ctx);
    if (!gesture.placing.empty()) Cancel();
}

}  // namespace quorin::editor
