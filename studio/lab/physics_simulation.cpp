// The map's own rigid bodies run in place while the physics panel is open:
// fixed steps of the game, the map's collision and settings, never writing
// the map unless the person applies the poses the bodies reached.

#include <algorithm>
#include <utility>
#include <vector>

#include "core/runtime/object_dynamics.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// Feeds frame time to the runtime's dynamics in equal steps and turns the resulting body poses
// into scene object fields. SetSimulating opens the gate StepSimulation checks, the accumulator
// carries unspent time between calls, and the stepped flag tells ApplySimulatedPoses that at least
// one step has run. Applying edits a copy of the scene, which reaches the document only after each
// pose converts and the whole copy validates. A successful apply ends in ResetSimulation.
constexpr float kStep = 0.016666668f;
// Bounds the work of one call: at the 0.1 s cap on dt, four steps cover about 0.067 s and the
// remainder is dropped.
constexpr int kMaxSteps = 4;

Vector3 ToVector(core::physics::Vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

// Pausing leaves the bodies and the stepped flag alone, so their poses can still be applied while
// paused.
void MapEditor::SetSimulating(EditorContext& ctx, bool on) {
    if (on == physicsPanel.simulating) return;
    physicsPanel.simulating = on;
    physicsPanel.accumulator = 0.0f;
    if (on) {
        // The stroke is finished before the sync, so bodies are not synced ahead of an edit still
        // being completed.
        FinishStroke(ctx);
        if (ctx.world.runtime) ctx.world.runtime->SyncDynamics();
        status =
            "Simulando: os corpos caem, batem e dormem como no jogo. Pausar congela; Reiniciar "
            "devolve as poses do mapa.";
    } else {
        status = "Simulação pausada. Reiniciar devolve as poses do mapa.";
    }
}

void MapEditor::ResetSimulation(EditorContext& ctx) {
    physicsPanel.simulating = false;
    physicsPanel.stepped = false;
    physicsPanel.accumulator = 0.0f;
    core::WorldRuntime* runtime = ctx.world.runtime;
    if (runtime && runtime->dynamics) {
        // Clearing first drops the moved bodies, so the sync starts from an empty set.
        runtime->dynamics->Clear();
        runtime->SyncDynamics();
    }
}

// With an empty accumulator, a dt of 0.040 runs two steps and leaves about 0.0067 s for the next
// call.
void MapEditor::StepSimulation(EditorContext& ctx, float dt) {
    if (!physicsPanel.simulating || ctx.world.runtime == nullptr) return;
    physicsPanel.accumulator += std::min(dt, 0.1f);
    int ran = 0;
    while (physicsPanel.accumulator >= kStep) {
        ctx.world.runtime->StepDynamics(kStep);
        physicsPanel.stepped = true;
        physicsPanel.accumulator -= kStep;
        if (++ran == kMaxSteps) {
            // Dropping the backlog keeps a slow frame from making the next frames slow too.
            physicsPanel.accumulator = 0.0f;
            break;
        }
    }
}

void MapEditor::ApplySimulatedPoses(EditorContext& ctx) {
    core::WorldRuntime* runtime = ctx.world.runtime;
    if (runtime == nullptr || runtime->dynamics == nullptr || !physicsPanel.stepped) {
        status = "Simule antes: Aplicar poses grava no mapa onde a simulação deixou os corpos.";
        return;
    }
    core::Scene copy = ctx.document.scene;
    const core::GroundHeight ground = [&ctx](float x, float z) { return ctx.Height(x, z); };
    const core::ObjectDynamics& dynamics = *runtime->dynamics;
    std::vector<std::pair<int, core::ObjectPose>> records;
    for (const core::ObjectDynamics::Entry& entry : dynamics.entries) {
        const core::SceneObject* object = ctx.document.Find(entry.object);
        if (object == nullptr || object->locked || object->body != core::SceneObject::BodyDynamic) {
            continue;
        }
        // The handle is checked before Get, since an entry may name a body the world no longer
        // holds.
        if (!dynamics.world.Valid(entry.body)) continue;
        const core::physics::DynamicBody& body = dynamics.world.Get(entry.body);
        const core::physics::Quat& q = body.rotation;
        core::ObjectPose pose;
        const float scale[3] = {entry.scale.x, entry.scale.y, entry.scale.z};
        const core::physics::Vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (std::size_t k = 0; k < 3; ++k) {
            const core::physics::Vec3 axis = q.Rotate(units[k]);
            // Each axis is a rotated unit vector times the scale: with x scale 2 and a turn
            // carrying x onto y, axes[0] is (0, 2, 0).
            pose.axes[k] = {axis.x * scale[k], axis.y * scale[k], axis.z * scale[k]};
        }
        // The body's position is that of its centre, so the turned centre offset is taken away to
        // find the object's origin. This needs the axes filled in above.
        const Vector3 offset = pose.Direction(ToVector(entry.centre));
        pose.position = {body.position.x - offset.x, body.position.y - offset.y,
                         body.position.z - offset.z};
        records.emplace_back(entry.object, pose);
    }
    if (records.empty()) {
        status = "Nenhum corpo dinâmico para aplicar (travados e cinemáticos ficam como estão).";
        return;
    }
    // Parents are written before their children, so a child's stored pose is
    // relative to where its parent now stands.
    std::vector<int> depth(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (const core::SceneObject* object = ctx.document.Find(records[i].first)) {
            depth[i] = core::ObjectDepth(copy, *object);
        }
    }
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices leaves the records in place: depths 2, 0, 1 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&depth](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    for (const std::size_t i : order) {
        const int id = records[i].first;
        core::ObjectPose pose = records[i].second;
        auto it = std::find_if(copy.objects.begin(), copy.objects.end(),
                               [id](const core::SceneObject& o) { return o.id == id; });
        if (it == copy.objects.end()) continue;
        if (it->parent != 0) {
            const int parentId = it->parent;
            auto parent =
                std::find_if(copy.objects.begin(), copy.objects.end(),
                             [parentId](const core::SceneObject& o) { return o.id == parentId; });
            core::ObjectPose parentPose;
            // The parent's pose comes from the copy, which already holds any new parent pose.
            // Returning here discards the copy, including objects already rewritten.
            if (parent == copy.objects.end() ||
                !core::WorldPose(copy, *parent, ground, parentPose)) {
                status = "A hierarquia de um corpo não fecha: nada foi gravado.";
                return;
            }
            pose = core::Compose(core::Inverse(parentPose), pose);
        }
        float pitch = 0.0f, yaw = 0.0f, roll = 0.0f, sx = 1.0f, sy = 1.0f, sz = 1.0f;
        core::Decompose(pose, pitch, yaw, roll, sx, sy, sz);
        it->pitch = pitch;
        it->yaw = yaw;
        it->roll = roll;
        it->x = pose.position.x;
        it->z = pose.position.z;
        // A root object stores its height above the ground: world y 7 over ground at 5 is stored
        // as 2. A child keeps the y relative to its parent.
        it->y = it->parent == 0 ? pose.position.y - ground(pose.position.x, pose.position.z)
                                : pose.position.y;
    }
    if (!core::Valid(copy)) {
        status =
            "Um corpo parou fora da área do mapa ou abaixo do chão permitido: nada foi gravado. "
            "Reinicie, ajuste e simule de novo.";
        return;
    }
    if (!ctx.document.Apply(std::move(copy))) {
        status = "Os corpos já estão nas poses do mapa.";
        return;
    }
    // The reset follows the apply, so the sync sees the newly stored poses.
    ResetSimulation(ctx);
    const std::size_t n = records.size();
    status = std::to_string(n) +
             (n == 1 ? " corpo gravado na pose em que a simulação os deixou. Ctrl Z desfaz."
                     : " corpos gravados na pose em que a simulação os deixou. Ctrl Z desfaz.");
}

}  // namespace quorin::editor
