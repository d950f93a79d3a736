// Selection and picking, the gizmo's centre, axes and hit tests for the
// editor, and the move sets that every move, turn and resize goes through.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "asset_pipeline/asset_library.h"
#include "core/gpu_assets/ray_pick.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// The returned function holds a reference to ctx, so it may be used only while that context lives;
// the callers here keep it in local variables.
core::GroundHeight HeightOf(const EditorContext& ctx) {
    return [&ctx](float x, float z) { return ctx.Height(x, z); };
}

std::string CountText(std::size_t n) {
    return n == 1 ? std::string("1 objeto selecionado.")
                  : std::to_string(n) + " objetos selecionados.";
}

}  // namespace

// Erasing first keeps the ids unique and moves an existing one to the end, where the active object
// is expected: adding 3 to 3, 5, 7 gives 5, 7, 3. An id of 0 is not added.
void Selection::Add(int id) {
    std::erase(ids, id);
    if (id != 0) ids.push_back(id);
}

GizmoView MapEditor::ViewNow() const {
    GizmoView view;
    view.camera = Camera();
    view.viewport = viewportPixels;
    return view;
}

// ObjectUnder applies the same two conditions with an index at hand; a change to one has to be
// made in both.
bool MapEditor::Pickable(const core::Scene& scene, const core::SceneObject& object) const {
    return !object.locked && core::ShownInWorld(scene, object);
}

// Picks by bounding box, not by the object's surface, and returns the id of the nearest box or 0
// when the ray meets none.
int MapEditor::ObjectUnder(const EditorContext& ctx, Ray ray) const {
    const core::Scene& scene = ctx.document.scene;
    // The boxes of an unchanged scene are measured once; a live edit not yet
    // synchronised (the refresh request still up) is measured afresh.
    std::uint64_t library = 0;
    std::size_t assets = 0;
    // Without a runtime the asset library is not asked for, and both library values stay 0 in the
    // cache key.
    if (ctx.world.runtime != nullptr) {
        const core::AssetLibrary& lib = ctx.Assets();
        // Packs the two counters into one key. Revision 1 and generation 3 give 1048579; the pair
        // stays distinct while the generation is below 2 to the power of 20.
        library = (lib.revision << 20) ^ lib.generation;
        assets = lib.entries.size();
    }
    PickCache& cache = pickCache;
    // Everything that can change a box takes part here: the document, its revision and resets, the
    // built scene, the library and both counts. A new input to ObjectBounds would need its own
    // entry, or stale boxes would be picked.
    const bool fresh = cache.filled && !syncRequested && cache.document == &ctx.document &&
                       cache.revision == ctx.document.revision &&
                       cache.reset == ctx.document.resetGeneration &&
                       cache.generation == sceneGeneration && cache.library == library &&
                       cache.objects == scene.objects.size() && cache.assets == assets;
    if (!fresh) {
        cache.ids.clear();
        cache.boxes.clear();
        const core::ObjectIndex index(scene);
        for (const core::SceneObject& object : scene.objects) {
            if (object.locked || !core::ShownInWorld(scene, object, &index)) continue;
            // ids and boxes are filled together, and the loop below finds the id by the box's
            // position.
            cache.ids.push_back(object.id);
            cache.boxes.push_back(ctx.world.ObjectBounds(object, &index));
        }
        cache.document = &ctx.document;
        cache.revision = ctx.document.revision;
        cache.reset = ctx.document.resetGeneration;
        cache.generation = sceneGeneration;
        cache.library = library;
        cache.objects = scene.objects.size();
        cache.assets = assets;
        // While a sync is still pending the boxes serve this call only. Marking them as filled
        // would let boxes from the middle of a live edit pass as current once the request is
        // cleared.
        cache.filled = !syncRequested;
    }
    float best = std::numeric_limits<float>::max();
    int result = 0;
    for (std::size_t i = 0; i < cache.boxes.size(); ++i) {
        const BoundingBox& box = cache.boxes[i];
        const core::RayHit hit = core::RayBoxHit(ray, box);
        if (!hit.hit) continue;
        // A box around the eye is hit from inside: it counts as behind the
        // camera, nearer than everything in front.
        const Vector3 o = ray.position;
        const bool inside = o.x >= box.min.x && o.x <= box.max.x && o.y >= box.min.y &&
                            o.y <= box.max.y && o.z >= box.min.z && o.z <= box.max.z;
        // Negative distances win against every box in front. Among several boxes around the eye,
        // distances 2 and 5 become -2 and -5, and the second is chosen.
        const float distance = inside ? -std::fabs(hit.distance) : hit.distance;
        // The strict comparison lets the object that comes first in the scene win a tie.
        if (distance < best) {
            best = distance;
            result = cache.ids[i];
        }
    }
    return result;
}

// Ids that no longer have an object are passed over and do not count as locked.
int MapEditor::LockedInSelection(const core::SceneDocument& document) const {
    int count = 0;
    for (int id : selection.ids) {
        if (const core::SceneObject* o = document.Find(id)) count += o->locked ? 1 : 0;
    }
    return count;
}

// Returns copies in selection order, last selected at the end, so they stay usable if the scene
// changes afterwards. Missing objects are left out.
std::vector<core::SceneObject> MapEditor::SelectedObjects(
    const core::SceneDocument& document) const {
    std::vector<core::SceneObject> out;
    for (int id : selection.ids) {
        if (const core::SceneObject* o = document.Find(id)) out.push_back(*o);
    }
    return out;
}

// Turns a press in the view into a selection change, an armed drag or a box. Ctrl is tested before
// Shift, so it wins when both are held.
void MapEditor::PressObjects(EditorContext& ctx, const UI& ui, Vector2 pointer, bool ctrl,
                             bool shift) {
    const int id = ObjectUnder(ctx, PointerRay(ui, pointer));
    // The selection is not touched yet. UpdateGesture decides between a click and a box once the
    // pointer moves or is released, using the modifier stored here as 0, 1 or 2.
    if (id == 0) {
        gesture.pressPoint = pointer;
        gesture.boxStart = gesture.boxEnd = pointer;
        gesture.boxDragged = false;
        gesture.boxMode = ctrl ? 2 : (shift ? 1 : 0);
        gesture.kind = Gesture::Box;
        return;
    }
    // Ctrl toggles the object and returns without starting a gesture, so a drag from this press
    // moves nothing.
    if (ctrl) {
        const bool was = Contains(selection.ids, id);
        if (was) {
            std::erase(selection.ids, id);
        } else {
            selection.ids.push_back(id);
        }
        if (selection.ids.empty()) {
            status = "Objeto tirado da seleção; nada selecionado.";
        } else if (was) {
            status = "Objeto tirado da seleção; " + CountText(selection.ids.size());
        } else {
            status = CountText(selection.ids.size()) + " Ctrl clique tira de novo.";
        }
        return;
    }
    int pressed = 0;
    if (shift) {
        selection.Add(id);
    } else {
        // Pressing a member of a group keeps the group. With 4 and 7 selected, a press on 7
        // followed by a drag moves both, while a plain release leaves only 7.
        if (!Contains(selection.ids, id)) selection.ids = {id};
        pressed = id;
    }
    gesture.pressPoint = pointer;
    // After a Shift press this is 0, so the release does not reduce the extended selection to one
    // object.
    gesture.pressedObject = pressed;
    gesture.kind = Gesture::Press;
    status = selection.ids.size() == 1
                 ? "Objeto selecionado. Arraste para mover; G pega, Q/E giram, F aproxima."
                 : CountText(selection.ids.size()) + " Arraste um deles para mover o grupo.";
}

// The mean of the selected objects' world positions, children included. Returns the origin when
// none of the ids is found.
Vector3 MapEditor::SelectionPivot(const EditorContext& ctx) const {
    const core::Scene& scene = ctx.document.scene;
    const core::GroundHeight height = HeightOf(ctx);
    Vector3 sum{0, 0, 0};
    int count = 0;
    for (int id : selection.ids) {
        const core::SceneObject* o = ctx.document.Find(id);
        if (o == nullptr) continue;
        const core::SceneObject p = WorldProxy(scene, *o, height);
        sum.x += p.x;
        // A proxy's y is a height above the ground, so the ground height at its place is added to
        // reach world space.
        sum.y += p.y + ctx.Height(p.x, p.z);
        sum.z += p.z;
        ++count;
    }
    if (count == 0) return {0, 0, 0};
    const float n = static_cast<float>(count);
    return {sum.x / n, sum.y / n, sum.z / n};
}

// Writes three entries, so the caller's array needs room for them. They start as the world axes,
// and the last selected object's directions replace them when its pose can be found.
void MapEditor::SelectionAxes(const EditorContext& ctx, Vector3* axes) const {
    axes[0] = {1, 0, 0};
    axes[1] = {0, 1, 0};
    axes[2] = {0, 0, 1};
    if (selection.ids.empty()) return;
    const core::SceneObject* active = ctx.document.Find(selection.ids.back());
    if (active == nullptr) return;
    core::ObjectPose pose;
    // An empty height function is passed because only the axes of the pose are read, not its
    // position.
    if (!core::WorldPose(ctx.document.scene, *active, core::GroundHeight{}, pose)) return;
    for (int i = 0; i < 3; ++i) {
        const Vector3 b = pose.axes[static_cast<std::size_t>(i)];
        const float length = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        // Scaled axes are brought to length 1; one that has almost collapsed keeps the world axis
        // instead of being divided by nearly zero.
        if (length > 1e-6f) axes[i] = {b.x / length, b.y / length, b.z / length};
    }
}

// The common gate for HitGizmo and TestGizmoHandle. The handles stay during the gestures they can
// start, and go away during the others, such as a grab, a box or a joint edit.
bool MapEditor::GizmoShown(const EditorContext& ctx) const {
    if (JointGizmoShown(ctx)) return false;
    if (LockedInSelection(ctx.document) > 0) return false;
    if (transformTool == 0 || selection.ids.empty()) return false;
    const Mode mode = CurrentMode();
    if (mode != Mode::Objects && mode != Mode::Physics && mode != Mode::Characters) return false;
    if (!gesture.placing.empty() || viewer.viewerIndex >= 0 || mapsDialog.mapsOpen) return false;
    switch (gesture.kind) {
        case Gesture::None:
        case Gesture::Press:
        case Gesture::Drag:
        case Gesture::AxisMove:
        case Gesture::Turn:
        case Gesture::Scale:
        case Gesture::Stretch:
            return true;
        default:
            return false;
    }
}

// Each tool has its own hit test, fed with the same pivot that PressGizmo measures from. Any tool
// number other than 1, 2 or 3 hits nothing.
GizmoHandle MapEditor::HitGizmo(const EditorContext& ctx, Vector2 pointer) const {
    if (!GizmoShown(ctx)) return GizmoHandle::None;
    const GizmoView view = ViewNow();
    const Vector3 c = SelectionPivot(ctx);
    switch (transformTool) {
        case 1:
            return HitMoveGizmo(view, c, pointer);
        case 2:
            return HitTurnGizmo(view, c, pointer);
        case 3: {
            Vector3 axes[3];
            SelectionAxes(ctx, axes);
            return HitScaleGizmo(view, c, axes, pointer);
        }
        default:
            return GizmoHandle::None;
    }
}

// Finds a screen point lying on the given handle, or -1, -1 when there is no handle to grab.
Vector2 MapEditor::TestGizmoHandle(const EditorContext& ctx, GizmoHandle handle) const {
    const Vector2 none{-1.0f, -1.0f};
    if (handle == GizmoHandle::None || !GizmoShown(ctx)) return none;
    const GizmoView view = ViewNow();
    const Vector3 c = SelectionPivot(ctx);
    // A centre behind the camera would project mirrored; nothing there can be grabbed.
    if (!view.InFront(c)) return none;
    const int h = static_cast<int>(handle);
    Vector3 point = c;
    // The branches follow the numeric order of the handles: 4 the centre, 5 to 7 the rings, 8 the
    // frame, 9 to 11 the stretch axes, and the rest the move axes. Reordering the enum breaks this
    // chain.
    if (h == 4) {
        point = c;
    } else if (h == 5) {
        point = RingPoint(view, c, {1, 0, 0}, -0.7853982f);
    } else if (h == 6) {
        point = RingPoint(view, c, {0, 1, 0}, 0.7853982f);
    } else if (h == 7) {
        point = RingPoint(view, c, {0, 0, 1}, 0.7853982f);
    } else if (h == 8) {
        Vector3 corners[4];
        FrameCorners(view, c, corners);
        point = corners[2];
    } else if (h >= 9 && h <= 11) {
        Vector3 axes[3], from, to;
        SelectionAxes(ctx, axes);
        StretchSegment(view, c, axes[h - 9], from, to);
        // Takes a point 80% along the handle, away from both ends: a segment from 0 to 10 gives 8.
        point = {from.x + 0.8f * (to.x - from.x), from.y + 0.8f * (to.y - from.y),
                 from.z + 0.8f * (to.z - from.z)};
    } else {
        Vector3 from, to;
        AxisSegment(view, c, handle, from, to);
        point = {from.x + 0.7f * (to.x - from.x), from.y + 0.7f * (to.y - from.y),
                 from.z + 0.7f * (to.z - from.z)};
    }
    return view.Screen(point);
}

// Records all that ApplyMove needs for repeated previews from one starting state. The per-object
// lists grow together, one entry for each moved object, and share the same index.
MoveSet MapEditor::PrepareMove(const EditorContext& ctx) const {
    const core::Scene& scene = ctx.document.scene;
    const core::ObjectIndex index(scene);
    const core::GroundHeight height = HeightOf(ctx);
    MoveSet set;
    for (int id : selection.ids) {
        const core::SceneObject* object = index.Find(id);
        if (object == nullptr) continue;
        bool under = false;
        int up = object->parent;
        // Looks for a selected ancestor. Such an object already follows it and would move twice if
        // it were listed as well. The limit of eight levels also ends the walk if parents form a
        // loop.
        for (int tested = 0; up != 0 && tested < 8; ++tested) {
            if (Contains(selection.ids, up)) {
                under = true;
                break;
            }
            const core::SceneObject* ancestor = index.Find(up);
            if (ancestor == nullptr) break;
            up = ancestor->parent;
        }
        if (under) continue;
        set.ids.push_back(id);
        set.before.push_back(*object);
        set.saved.push_back(*object);
        // Turns the pointer into a position in the list, which needs Find to point into
        // scene.objects. It holds as long as objects are not added, removed or reordered during
        // the move.
        set.indexes.push_back(static_cast<std::uint64_t>(object - scene.objects.data()));
        set.proxies.push_back(WorldProxy(scene, *object, height, &index));
        // Stays at its default without a parent or when the parent's pose cannot be found. It is
        // stored either way, so the lists keep equal length.
        core::ObjectPose parentPose;
        if (object->parent != 0) {
            if (const core::SceneObject* parent = index.Find(object->parent)) {
                core::ObjectPose p;
                if (core::WorldPose(scene, *parent, height, p, &index)) parentPose = p;
            }
        }
        set.parentPoses.push_back(parentPose);
        set.parentInverses.push_back(core::Inverse(parentPose));
        // A child's own coordinates are relative to its parent, so its place on the map has to be
        // worked out separately in ApplyMove.
        set.checkWorld.push_back(object->parent != 0 ? 1 : 0);
    }
    std::unordered_map<int, std::uint64_t> moving;
    for (std::size_t k = 0; k < set.saved.size(); ++k) moving.emplace(set.saved[k].id, k);
    // Finds the objects that are not moved themselves but hang under one that is, so that a move
    // cannot carry them off the map unnoticed.
    for (const core::SceneObject& object : scene.objects) {
        int up = object.parent;
        std::uint64_t found = 0;
        bool hangs = false;
        for (int tested = 0; up != 0 && tested < 8; ++tested) {
            const auto it = moving.find(up);
            if (it != moving.end()) {
                found = it->second;
                hangs = true;
                break;
            }
            const core::SceneObject* ancestor = index.Find(up);
            if (ancestor == nullptr) break;
            up = ancestor->parent;
        }
        if (!hangs) continue;
        core::ObjectPose base, own;
        if (!core::WorldPose(scene, set.saved[found], height, base, &index) ||
            !core::WorldPose(scene, object, height, own, &index)) {
            continue;
        }
        // Stored in the moved object's own frame, so ApplyMove gets the new place with one
        // transform instead of walking the parents again.
        set.attached.push_back({found, core::Inverse(base).Point(own.position)});
        // Makes ApplyMove fill in poses for this object; the test of the attached points reads
        // that entry.
        set.checkWorld[found] = 1;
    }
    for (const core::SceneObject& p : set.proxies) {
        set.pivotX += p.x;
        set.pivotZ += p.z;
    }
    if (!set.proxies.empty()) {
        // The pivot is the mean over the moved objects only, so selected children do not shift it
        // as they do in SelectionPivot. The check avoids dividing by zero.
        set.pivotX /= static_cast<float>(set.proxies.size());
        set.pivotZ /= static_cast<float>(set.proxies.size());
    }
    return set;
}

// Writes the transform into the live scene as far as the limits allow and returns the part that
// was applied. Each call starts from the stored proxies, so repeated calls replace one another
// instead of adding up.
GroupTransform MapEditor::ApplyMove(EditorContext& ctx, const MoveSet& set,
                                    const GroupTransform& transform) {
    core::Scene& scene = ctx.document.scene;
    const core::GroundHeight height = HeightOf(ctx);
    const std::size_t n = std::min(
        {set.saved.size(), set.proxies.size(), set.indexes.size(), set.parentInverses.size()});
    std::vector<core::ObjectPose> poses(n);
    auto candidate = [&](const GroupTransform& t) {
        const std::vector<core::SceneObject> moved =
            Transformed(set.proxies, set.pivotX, set.pivotZ, t);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t at = set.indexes[i];
            if (at >= scene.objects.size()) continue;
            // The move is computed in world space on the proxies; the saved object and its
            // parent's inverse bring it back to the form the scene stores.
            scene.objects[at] = FromProxy(moved[i], set.saved[i], set.parentInverses[i], height);
        }
    };
    // Testing a transform writes it into the scene, because the checks read the objects from
    // there. After a call the scene holds the last attempt, accepted or not.
    auto fits = [&](const GroupTransform& t) {
        candidate(t);
        const core::Terrain& terrain = scene.terrain;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t at = set.indexes[i];
            if (at >= scene.objects.size()) return false;
            const core::SceneObject& o = scene.objects[at];
            if (!core::ValidObject(o, terrain)) return false;
            if (i < set.checkWorld.size() && set.checkWorld[i] != 0) {
                // Ground height 0 will do here, since only x and z of the composed position are
                // tested against the map.
                core::ObjectPose pose = core::LocalPose(o, 0.0f);
                // The parent's pose from the start still holds, because PrepareMove leaves out
                // objects with a selected ancestor.
                if (o.parent != 0) pose = core::Compose(set.parentPoses[i], pose);
                poses[i] = pose;
                if (o.parent != 0 && !InsideMap(terrain, pose.position.x, pose.position.z)) {
                    return false;
                }
            }
        }
        // One attached object outside the map rejects the transform for the whole group.
        for (const MoveSet::Attached& a : set.attached) {
            if (a.k >= n) continue;
            const Vector3 p = poses[a.k].Point(a.point);
            if (!InsideMap(terrain, p.x, p.z)) return false;
        }
        return true;
    };
    const GroupTransform result = LimitedBy(transform, fits);
    // Needed because the last transform tried need not be the one chosen; without it the scene
    // could keep a rejected attempt.
    candidate(result);
    return result;
}

}  // namespace quorin::editor
