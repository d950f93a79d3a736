// Walk mode: a character body walks the open map with the game's static
// collision and doors while the orbit camera rides on its head; and the
// collision view that shows what a walker stands on and what stops it.

#include "studio/viewport/walk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/physics/collision.h"
#include "core/physics/debug_lines.h"
#include "core/physics/walker.h"
#include "core/render/debug_draw.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace {

constexpr float kEyeHeight = 1.6f;
constexpr float kWalkSpeed = 4.0f, kRunSpeed = 8.0f;
// The static triangles drawn at once stay bounded on a dense map seen from far.
constexpr std::size_t kMostCollisionTriangles = 40000;

Vector3 V(core::physics::Vec3 p) { return {p.x, p.y, p.z}; }

// Within [low, high], or low when the map is narrower than the body.
float Inside(float value, float low, float high) { return std::max(low, std::min(value, high)); }

// Chosen by the kind's raw integer value; a value without a case of its own gets the default blue.
Color KindColour(core::physics::DebugLine::Kind kind) {
    switch (static_cast<int>(kind)) {
        case 2:
            return {200, 122, 255, 229};
        case 4:
            return {253, 249, 0, 229};
        case 8:
            return {255, 161, 0, 229};
        default:
            return {102, 191, 255, 229};
    }
}

}  // namespace

// Asking for the current state does nothing. Leaving only clears the flag, so the camera stays
// where the walk ended; entering can be refused, and then no mode has been touched.
void MapEditor::SetWalking(EditorContext& ctx, bool on) {
    if (walking == on) return;
    if (!on) {
        walking = false;
        status = "Câmera em órbita.";
        return;
    }
    if (ctx.world.runtime == nullptr) {
        // Without the game's collision there is nothing to walk on.
        status = "Não dá para andar agora: a colisão do mapa ainda não foi carregada.";
        return;
    }
    FinishStroke(ctx);
    Cancel();
    // Comes before camera.target is read below, because ending flight moves the target to a point
    // ahead of the eye.
    SetFlying(ctx, false);
    terrainMode = false;
    charactersMode = false;
    environmentMode = false;
    physicsMode = false;
    const Vector3 t = camera.target;
    // The search starts 1000 above the target, so the walk may begin on a surface higher than the
    // target. A result that is not finite means no ground was found, and the terrain height stands
    // in.
    float start = ctx.Collision().GroundBelow(t.x, t.z, t.y + 1000.0f);
    if (!std::isfinite(start)) start = ctx.Height(t.x, t.z);
    // A fresh walker drops whatever state an earlier walk left; grounded with no fall speed, it
    // does not start in mid-fall.
    walker = core::physics::Walker{};
    walker.position = {t.x, start, t.z};
    walker.fallSpeed = 0.0f;
    walker.grounded = true;
    walking = true;
    camera.target.y = start + kEyeHeight;
    // Brings a distant orbit close to the body: the default 34 becomes 12. This happens on entry
    // only, so the wheel can still zoom out later.
    camera.distance = std::clamp(camera.distance, 3.0f, 12.0f);
    status =
        "Andando: WASD anda para onde a câmera olha, Shift corre, E abre e fecha portas, botão "
        "direito gira a câmera, Esc sai. A colisão é a que o jogo recebe.";
}

// Has to run every frame of a walk, even with no key held, since the doors advance here too.
void MapEditor::WalkStep(EditorContext& ctx, float dt, float forward, float right, bool run) {
    if (!walking || ctx.world.runtime == nullptr) return;
    const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
    // Not normalised: the walker's move does that, so diagonals are no faster.
    const core::physics::Point direction{-forward * sy + right * cy, -forward * cy - right * sy};
    const float speed = run ? kRunSpeed : kWalkSpeed;
    core::physics::CollisionWorld& collision = ctx.Collision();
    if (core::DoorSystem* doors = ctx.Doors()) {
        // The walker moves against the doors as the previous step left them; its new position is
        // then reported before the doors advance, so they step with this frame's position.
        walker = core::physics::MoveWalkerLayered(collision, doors->Overlay(), walkerBody, walker,
                                                  direction, speed, dt, false);
        doors->NoteWalker(walker.position, walkerBody);
        doors->Step(dt);
    } else {
        walker =
            core::physics::MoveWalker(collision, walkerBody, walker, direction, speed, dt, false);
    }
    const core::Terrain& t = ctx.document.scene.terrain;
    const float r = walkerBody.radius;
    // Keeps the whole body on the map, not just its centre: with a radius of 0.5 on a centred map
    // 100 wide, x stays within -49.5 to 49.5.
    walker.position.x =
        Inside(walker.position.x, t.originX - 0.5f * t.width + r, t.originX + 0.5f * t.width - r);
    walker.position.z =
        Inside(walker.position.z, t.originZ - 0.5f * t.depth + r, t.originZ + 0.5f * t.depth - r);
    // Overwrites the target on each step, so a pan lasts only until the next one. Yaw, pitch and
    // distance stay under the user's control.
    camera.target = {walker.position.x, walker.position.y + kEyeHeight, walker.position.z};
}

void MapEditor::WalkInteract(EditorContext& ctx) {
    core::DoorSystem* doors = ctx.Doors();
    if (doors == nullptr || doors->doors.empty()) {
        status = "Este mapa não tem portas.";
        return;
    }
    std::string message;
    // The facing drops the camera's pitch, so looking down at a door handle counts the same as
    // looking straight ahead.
    doors->Interact(walker.position, {-std::sin(camera.yaw), 0.0f, -std::cos(camera.yaw)}, message,
                    nullptr);
    status = message;
}

void MapEditor::DrawCollision(EditorContext& ctx) {
    namespace dd = core::debug_draw;
    // The body's outline depends on walking alone and is drawn even with the collision view off.
    if (walking && core::physics::Finite(walker.position)) {
        dd::CylinderWires(V(walker.position), walkerBody.radius, walkerBody.radius,
                          walkerBody.height, 16, tk::Accent);
    }
    if (!showCollision || ctx.world.runtime == nullptr) return;
    core::WorldRuntime& runtime = *ctx.world.runtime;
    if (runtime.dynamics != nullptr) {
        runtime.SyncDynamics();
        std::vector<core::physics::DebugLine> lines;
        runtime.dynamics->world.DebugLines(lines, 0.02f);
        for (const core::physics::DebugLine& line : lines) {
            if (!core::physics::Finite(line.from) || !core::physics::Finite(line.to)) continue;
            dd::Line(V(line.from), V(line.to), KindColour(line.kind));
        }
    }
    const Vector3 t = camera.target;
    // Half the side of a square around the camera's target, not its eye: at distance 34 it reaches
    // 51 each way.
    const float reach = std::max(20.0f, 1.5f * camera.distance);
    if (!std::isfinite(t.x) || !std::isfinite(t.z) || !std::isfinite(reach)) return;
    std::vector<core::physics::Triangle> near;
    ctx.Collision().TrianglesNear(t.x - reach, t.x + reach, t.z - reach, t.z + reach, near);
    Color ground = tk::Success, wall = tk::Warning;
    ground.a = 216;
    wall.a = 229;
    // Beyond the limit the rest of the list is left out, in the order the query returned it.
    const std::size_t count = std::min(near.size(), kMostCollisionTriangles);
    for (std::size_t i = 0; i < count; ++i) {
        const core::physics::Triangle& tri = near[i];
        if (!core::physics::Finite(tri.a) || !core::physics::Finite(tri.b) ||
            !core::physics::Finite(tri.c))
            continue;
        const Vector3 a = V(tri.a), b = V(tri.b), c = V(tri.c);
        const Color colour = WalkableTriangle(a, b, c) ? ground : wall;
        dd::Line(a, b, colour);
        dd::Line(b, c, colour);
        dd::Line(c, a, colour);
    }
}

// The cross product of two edges gives the normal. Taking |y| makes the winding irrelevant, so an
// underside counts like a top. A 45° slope has 0.707 and is ground; a 50° slope has 0.643 and is
// not. A triangle without area keeps a zero normal and yields false.
bool WalkableTriangle(Vector3 a, Vector3 b, Vector3 c) {
    const Vector3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    Vector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f) n = {n.x / length, n.y / length, n.z / length};
    return std::fabs(n.y) > 0.65f;
}

}  // namespace quorin::editor
