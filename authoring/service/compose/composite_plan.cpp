// Planning a composite from a placed group and swapping the group for the
// composite's object once the package exists.

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/compose/composite.h"
#include "core/foundation/path_text.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/rhi/frame_state.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {
namespace {

// "12 ('Porta')", or "12 (mesa_velha)" for an unnamed object.
std::string Label(const core::SceneObject& object) {
    // Refusals and labels name an object by id first, because the name may be empty; the asset id
    // then stands in for it in plain brackets.
    return std::to_string(object.id) +
           (object.name.empty() ? " (" + object.asset + ")" : " ('" + object.name + "')");
}

// The 16 floats are read as columns: 0-2, 4-6 and 8-10 are the axes and 12-14 the translation, the
// layout in which this file also reads the result of core::MatrixColumns. The point counts as
// having w = 1, so the translation applies.
core::Float3 Transform(const std::array<float, 16>& m, float x, float y, float z) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Empty when the manifest has no such key; KeepReason's suffix test turns that case away before
// PlanComposite builds a path from it.
std::string ModelFile(const core::SceneAsset& entry) { return entry.manifest.Text("modelo", ""); }

// An empty string means the object can be baked; any other text is the reason shown to the user.
// Checks on the object itself come first, so a door whose asset is missing is still reported as a
// door.
std::string KeepReason(const core::SceneObject& object, const core::SceneAsset* entry,
                       const std::set<int>& joints, const std::set<int>& scattered,
                       const std::set<int>& roads) {
    if (object.door.has_value()) return "porta: o sistema de portas move a folha";
    if (object.body != core::SceneObject::BodyNone) return "corpo fisico";
    if (object.character) return "personagem";
    if (joints.count(object.id)) return "preso por junta";
    if (scattered.count(object.id)) return "instancia de uma regra de distribuicao";
    if (roads.count(object.id)) return "peca de estrada";
    // Every test below dereferences entry, so this one has to stay ahead of them. It also gives
    // PlanComposite its guarantee that an object without a reason has a loaded catalogue entry.
    if (!entry || !entry->loaded) return "o asset " + object.asset + " nao esta no catalogo";
    if (entry->treeIndex >= 0) return "arvore montada de partes";
    if (entry->gameControlled) return "asset vivo do jogo";
    if (!entry->behaviour.empty()) return "comportamento " + entry->behaviour;
    if (entry->animationCount > 0 || entry->character) return "modelo animado";
    std::string model = ModelFile(*entry);
    // Folds ASCII capitals only, so the extension matches in either case whatever the process
    // locale is.
    for (char& c : model) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string suffix = ".qrnasset";
    // The suffix is 9 characters long, so the size test asks for at least one character before it
    // and keeps the subtraction from wrapping: a bare ".qrnasset" (9) fails, "a.qrnasset" (10)
    // passes.
    if (!(model.size() > 9 &&
          model.compare(model.size() - suffix.size(), suffix.size(), suffix) == 0)) {
        return "pacote legado (.glb): recompile com assets_reprocess para ele entrar";
    }
    return "";
}

// The root's world matrix as if its own scale were 1, inverted.
Matrix InverseFrame(const core::World& world, const core::SceneObject& root,
                    const core::ObjectIndex& index) {
    // ReplaceWithComposite gives the root scale 1, so its old scale has to end up inside the baked
    // geometry. With a root scaled by 2, a vertex at x = 1 of its model is baked at x = 2 and
    // lands on the same world point once the scale is reset. Planning and swapping must both use
    // this frame, or kept objects would shift against the baked mesh.
    core::SceneObject unit = root;
    unit.scaleX = unit.scaleY = unit.scaleZ = 1.0f;
    return core::vec::Invert(world.ObjectPose(unit, &index));
}

// Floats are compared exactly, since an untouched object still holds the very values copied into
// the snapshot. For a door only its presence counts: an object with one is never baked.
bool SameTracked(const core::SceneObject& a, const core::SceneObject& b) {
    return a.id == b.id && a.asset == b.asset && a.name == b.name && a.parent == b.parent &&
           a.x == b.x && a.y == b.y && a.z == b.z && a.pitch == b.pitch && a.yaw == b.yaw &&
           a.roll == b.roll && a.scaleX == b.scaleX && a.scaleY == b.scaleY &&
           a.scaleZ == b.scaleZ && a.solid == b.solid && a.visible == b.visible &&
           a.locked == b.locked && a.body == b.body && a.character == b.character &&
           a.door.has_value() == b.door.has_value();
}

}  // namespace

// Reads the world and fills the plan without changing the scene. On false, error is set and the
// plan may be half filled, so callers must drop it.
bool PlanComposite(core::World& world, int root, const std::string& collision, ComposePlan& plan,
                   std::string& error) {
    plan = ComposePlan();
    plan.root = root;
    plan.collision = collision;
    const core::Scene& scene = world.document.scene;
    const core::ObjectIndex index(scene);
    const core::SceneObject* root_object = index.Find(root);
    if (!root_object) {
        error = "O objeto " + std::to_string(root) + " nao existe.";
        return false;
    }
    // Built once so that the group walk needn't search the whole scene for every member; parent 0
    // means the object has no parent.
    std::map<int, std::vector<int>> children;
    for (const core::SceneObject& object : scene.objects) {
        if (object.parent != 0) children[object.parent].push_back(object.id);
    }
    std::vector<int> group = {root};
    // The vector grows while it is walked, hence the index instead of an iterator. Parents always
    // come before their children, which the kept test further down depends on. No visited set is
    // held, so the walk needs parent links without cycles.
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto found = children.find(group[i]);
        if (found == children.end()) continue;
        group.insert(group.end(), found->second.begin(), found->second.end());
    }
    std::set<int> joints, scattered, roads;
    for (const core::SceneJoint& joint : scene.joints) {
        joints.insert(joint.a);
        // A zero in b names no object, so it must not enter the set.
        if (joint.b != 0) joints.insert(joint.b);
    }
    for (const core::SceneScattered& instance : scene.scattered) scattered.insert(instance.object);
    for (const core::SceneRoad& road : scene.roads)
        roads.insert(road.pieces.begin(), road.pieces.end());
    for (const core::SceneBuilding& building : scene.buildings) {
        if (building.root == root) plan.building = building.id;
    }
    // Pieces and collision are both expressed in this one frame, so the root's pivot becomes the
    // composite's pivot.
    const Matrix inverse = InverseFrame(world, *root_object, index);

    std::set<int> kept;
    for (int id : group) {
        // The lookup can't fail: the root was found above and the other ids were read from this
        // same scene.
        const core::SceneObject& object = *index.Find(id);
        // Copied before any decision, so kept objects are in the snapshot too and a change to one
        // of them during the bake also stops the swap.
        plan.snapshot.push_back(object);
        if (object.locked) {
            error = "O objeto " + Label(object) + " do grupo esta travado: so a pessoa destrava.";
            return false;
        }
        const core::SceneAsset* entry = world.FindAsset(object.asset);
        // A kept parent keeps its whole subtree, even pieces that could be baked alone. If door 12
        // is kept, its handle 15 is kept because of 12, and a child of 15 because of 15.
        if (id != root && kept.count(object.parent)) {
            kept.insert(id);
            plan.kept.push_back(
                {id, "dentro de " + std::to_string(object.parent) + ", que fica objeto"});
            continue;
        }
        const std::string reason = KeepReason(object, entry, joints, scattered, roads);
        if (!reason.empty()) {
            // The root's own object becomes the composite, so it can't be left out of the bake as
            // another member can.
            if (id == root) {
                error = "A raiz " + Label(object) + " nao pode virar o composto (" + reason +
                        "): escolha como raiz uma peca de cenario do grupo.";
                return false;
            }
            kept.insert(id);
            plan.kept.push_back({id, reason});
            continue;
        }
        const Matrix pose = world.ObjectPose(object, &index);
        const Matrix placement = world.PlacementAt(object, pose);
        ComposePart part;
        part.object = id;
        part.asset = object.asset;
        part.name = object.name;
        part.bundle = entry->manifestPath.parent_path() / core::PathFromUtf8(ModelFile(*entry));
        // The product takes a model point to the world first and then into the root's frame;
        // swapping the operands would give another transform.
        part.model = core::MatrixColumns(core::rhi::ops::Multiply(placement, inverse));
        part.visible = core::ShownInWorld(scene, object, &index);
        plan.pieces.push_back(std::move(part));
        // The root counts as a piece but not as merged, because the swap deletes the merged ids
        // and keeps the root to carry the composite.
        if (id != root) plan.merged.push_back(id);
        // Visibility isn't asked here, so a hidden solid piece still adds its collision. The
        // triangles go through the object's pose, while the drawn model above uses the result of
        // PlacementAt.
        if (object.solid && entry->collision != core::kCollisionPassage) {
            const auto triangles = world.ColliderOf(*entry);
            const std::array<float, 16> m =
                core::MatrixColumns(core::rhi::ops::Multiply(pose, inverse));
            if (triangles) {
                for (const auto& t : *triangles) {
                    for (const auto& p : {t.a, t.b, t.c}) {
                        // Three points in a row make one triangle, with no index list, so the
                        // order and the grouping have to be preserved.
                        plan.collision_triangles.push_back(Transform(m, p.x, p.y, p.z));
                    }
                }
            }
        }
    }
    // Kept objects don't count: a root with two doors under it has one piece and is refused.
    if (plan.pieces.size() < 2) {
        error = "O grupo de " + Label(*root_object) + " tem " + std::to_string(plan.pieces.size()) +
                " peca para assar: um composto junta pelo menos duas.";
        return false;
    }
    const bool any_visible = std::any_of(plan.pieces.begin(), plan.pieces.end(),
                                         [](const ComposePart& p) { return p.visible; });
    if (!any_visible) {
        error = "Nada do grupo de " + Label(*root_object) +
                " esta visivel: o composto nao teria malha.";
        return false;
    }
    return true;
}

// Checks the live scene against the snapshot and then edits only the draft, which is expected to
// be a copy of that scene. Each false return comes before the first write, so a refused draft is
// unchanged.
bool ReplaceWithComposite(core::World& world, core::Scene& draft, const ComposePlan& plan,
                          std::string& error) {
    const core::Scene& live = world.document.scene;
    const core::ObjectIndex index(live);
    std::set<int> snapshot_ids;
    for (const core::SceneObject& planned : plan.snapshot) {
        snapshot_ids.insert(planned.id);
        const core::SceneObject* now = index.Find(planned.id);
        if (!now) {
            error = "O objeto " + Label(planned) + " saiu do mundo enquanto o composto era assado";
            return false;
        }
        if (!SameTracked(planned, *now)) {
            error = "O objeto " + Label(planned) + " mudou enquanto o composto era assado";
            return false;
        }
    }
    // The loop above finds members that left or changed; this one finds newcomers. An object newly
    // hung from a merged piece would otherwise lose its parent when that piece is erased.
    for (const core::SceneObject& object : live.objects) {
        if (object.parent != 0 && snapshot_ids.count(object.parent) &&
            !snapshot_ids.count(object.id)) {
            error = "O objeto " + Label(object) + " entrou no grupo enquanto o composto era assado";
            return false;
        }
    }

    // The root is in the snapshot and was just found in the live scene, so the pointer isn't null.
    const core::SceneObject* root = index.Find(plan.root);
    const Matrix inverse = InverseFrame(world, *root, index);
    const std::set<int> merged(plan.merged.begin(), plan.merged.end());
    std::set<int> kept;
    // The set must be complete before the next loop, which asks whether an object's parent is kept
    // as well.
    for (const ComposeKept& k : plan.kept) kept.insert(k.object);
    std::map<int, core::ObjectPose> poses;
    for (const ComposeKept& k : plan.kept) {
        const core::SceneObject* object = index.Find(k.object);
        // Only the topmost kept object of each branch gets a new pose. With door 12 and its handle
        // 15 both kept, 12 is hung from the root and 15 stays under 12 with its local values.
        if (!object || kept.count(object->parent)) continue;
        // Even a direct child of the root needs this, as the root's scale goes to 1. If a root
        // scale of 2 reached a child at x = 3 with scale 1, the child now gets x = 6 and scale 2.
        const std::array<float, 16> m = core::MatrixColumns(
            core::rhi::ops::Multiply(world.ObjectPose(*object, &index), inverse));
        core::ObjectPose pose;
        pose.axes = {Vector3{m[0], m[1], m[2]}, Vector3{m[4], m[5], m[6]},
                     Vector3{m[8], m[9], m[10]}};
        pose.position = Vector3{m[12], m[13], m[14]};
        poses[k.object] = pose;
    }
    // The poses were all taken from the live scene beforehand, so editing the draft in object
    // order can't disturb them.
    for (core::SceneObject& object : draft.objects) {
        if (object.id == plan.root) {
            object.asset = plan.package_id;
            object.scaleX = object.scaleY = object.scaleZ = 1.0f;
            object.solid = true;
            continue;
        }
        const auto pose = poses.find(object.id);
        if (pose == poses.end()) continue;
        object.parent = plan.root;
        object.x = pose->second.position.x;
        object.y = pose->second.position.y;
        object.z = pose->second.position.z;
        core::Decompose(pose->second, object.pitch, object.yaw, object.roll, object.scaleX,
                        object.scaleY, object.scaleZ);
    }
    // Nothing is orphaned by this: a merged object's children in the group are either merged too
    // or were rehung from the root above.
    std::erase_if(draft.objects,
                  [&merged](const core::SceneObject& o) { return merged.count(o.id) > 0; });
    if (plan.building != 0) {
        std::erase_if(draft.buildings,
                      [&plan](const core::SceneBuilding& b) { return b.id == plan.building; });
    }
    // These run last, once the merged objects and the building record are gone from the draft.
    core::RemoveDanglingFeatures(draft);
    core::RemoveDanglingJoints(draft);
    return true;
}

}  // namespace quorin::authoring
