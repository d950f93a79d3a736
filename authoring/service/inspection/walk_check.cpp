// The walk check: the game's walker stepped at 60 Hz along straight lines
// between waypoints, with a private door set that it opens as it goes.

#include "authoring/service/inspection/walk_check.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/element_views.h"
#include "core/physics/collision.h"
#include "core/physics/walker.h"
#include "core/runtime/door_system.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {

namespace {

using core::Json;
using core::physics::Vec3;

// The walker and the doors both advance by this fixed step, so `time` counts simulated seconds and
// has nothing to do with how long the call takes. The default limit of 60 s comes to about 3600
// passes.
constexpr float WalkStep = 1.0f / 60.0f;

Json FeetJson(const Vec3& p) { return Vec3Json(p.x, p.y, p.z); }

}  // namespace

// The jump speed stays the default's, as no member is read for it.
core::physics::Body BodyFrom(const Json& body) {
    core::physics::Body b = InspectionBody;
    if (body.type != Json::TypeObject) return b;
    b.radius = RealOr(body.At("radius"), b.radius);
    b.height = RealOr(body.At("height"), b.height);
    b.step = RealOr(body.At("step"), b.step);
    return b;
}

Json BodyJson(const core::physics::Body& body) {
    Json j = Json::Object();
    j.Set("radius", Json::Number(body.radius));
    j.Set("height", Json::Number(body.height));
    j.Set("step", Json::Number(body.step));
    return j;
}

// A walk that stops early is still a Success, with the cause in "reason". Failure is kept for a
// world without a runtime and for a start point inside something solid.
Outcome WalkCheck(core::World& world, const Json& arguments) {
    if (world.runtime == nullptr) {
        return Outcome::Failure("unsupported",
                                "Este mundo nao tem runtime: nao da para simular quem anda.");
    }
    const core::physics::Body body = BodyFrom(arguments.At("body"));
    const float speed = RealOr(arguments.At("speed"), 3.0f);
    const float maxSeconds = RealOr(arguments.At("max_seconds"), 60.0f);
    const std::string policy = arguments.At("doors").TextOr("interact");
    const core::physics::CollisionWorld& collision = world.Collision();

    // The walk's own doors, synced from the document as the runtime's are.
    core::DoorSystem doors;
    // The callback returns a reference, so the empty answer needs storage that outlives the call.
    static const std::vector<core::physics::Triangle> none;
    // Owns the colliders whose triangles were handed to Sync by reference, keeping them alive
    // until the walk ends. Growing this vector moves the pointers, not the triangles they point
    // at.
    std::vector<std::shared_ptr<const std::vector<core::physics::Triangle>>> held;
    const core::SceneDocument& document = world.document;
    doors.Sync(
        document.scene, document.resetGeneration, document.revision, world.Assets().revision,
        [&](const core::SceneObject& object) -> const std::vector<core::physics::Triangle>& {
            const core::SceneAsset* asset = world.FindAsset(object.asset);
            if (asset == nullptr) return none;
            held.push_back(world.ColliderOf(*asset));
            return held.back() ? *held.back() : none;
        },
        [&](const core::SceneObject& object) { return world.ObjectPose(object, nullptr); });
    // Copies each door's open state by id. Without a runtime door set the doors stay as Sync left
    // them.
    if (policy == "as_is") {
        if (const core::DoorSystem* seen = world.runtime->doors) {
            for (const core::DoorSystem::Door& d : seen->doors) doors.Force(d.id, d.open);
        }
    } else if (policy == "open" || policy == "closed") {
        // Loops over a copy, because Force works on the very set being walked.
        for (const core::DoorSystem::Door& d : std::vector<core::DoorSystem::Door>(doors.doors)) {
            doors.Force(d.id, policy == "open");
        }
    }

    const Json& from = arguments.At("from");
    const float sx = RealOr(from.At("x"), 0.0f);
    const float sz = RealOr(from.At("z"), 0.0f);
    // The search for ground starts a little above the given height, or 1 m above the terrain when
    // no "y" is given. A start on an upper floor therefore needs "y": 3.0 searches down from 3.5.
    const float probe =
        from.Has("y") ? RealOr(from.At("y"), 0.0f) + 0.5f : world.Height(sx, sz) + 1.0f;
    float sy = collision.GroundBelow(sx, sz, probe);
    // Minus infinity means that no ground was found below the probe.
    if (sy == -std::numeric_limits<float>::infinity()) sy = world.Height(sx, sz);
    // Only the map's collision is asked here; the door leaves are not part of this test.
    if (collision.Blocked(Vec3{sx, sy, sz}, body)) {
        return Outcome::Failure("invalid_argument",
                                "O ponto de partida ja esta dentro de algo solido.",
                                "Mude `from` para um lugar livre.");
    }

    core::physics::Walker walker;
    walker.position = Vec3{sx, sy, sz};
    walker.fallSpeed = 0.0f;
    walker.grounded = true;
    float time = 0.0f, distance = 0.0f, largestUp = 0.0f, fall = 0.0f;
    // The anchor is the place and time from which progress is measured. Being stuck means having
    // hardly left it after a full second.
    float anchorX = sx, anchorZ = sz, anchorTime = 0.0f;
    // Far enough in the past that the one second spacing does not hold back the first interaction.
    float lastInteraction = -10.0f;
    // Id of the door whose swing is being awaited; 0 when there is none.
    int waited = 0;
    float deadline = 0.0f;
    std::string reason;
    Json path = Json::Array();
    path.Add(FeetJson(walker.position));
    Json events = Json::Array();
    auto event = [&](int id, const Vec3& at, const char* result) {
        Json e = Json::Object();
        e.Set("door", Json::Int(id));
        e.Set("at", FeetJson(at));
        e.Set("seconds", Json::Number(time));
        e.Set("result", Json::Text(result));
        events.Add(std::move(e));
    };

    const Json& waypoints = arguments.At("waypoints");
    // Anything but an array counts as no waypoints: the loop is skipped and the walk reports
    // "reached" as true.
    const std::size_t count = waypoints.type == Json::TypeArray ? waypoints.items.size() : 0;
    std::size_t index = 0;
    std::int64_t reached = 0;
    std::vector<core::physics::Triangle> leaf;
    // One pass either retires a waypoint, which costs no time, or simulates one step.
    while (index < count) {
        if (time >= maxSeconds) {
            reason = "tempo";
            break;
        }
        const Json& target = waypoints.items[index];
        const Vec3 old = walker.position;
        const float dx = RealOr(target.At("x"), 0.0f) - old.x;
        const float dz = RealOr(target.At("z"), 0.0f) - old.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        // Arrival is judged on the ground plane, and height counts only if the waypoint has "y".
        // With feet at 0.2 and "y" at 3.0 the gap is 2.8, over 1 m, so the walker is under the
        // right spot on the wrong floor.
        if (d <= 0.35f) {
            if (target.Has("y") && std::fabs(old.y - RealOr(target.At("y"), 0.0f)) > 1.0f) {
                reason = "andar_errado";
                break;
            }
            ++reached;
            ++index;
            continue;
        }
        const core::physics::Point ahead{dx / d, dz / d};
        core::physics::Point direction = ahead;
        // Caps one step at the distance left, so the waypoint is not overshot. As d is above 0.35
        // here, the cap acts only on speeds over 21 m/s.
        float stepSpeed = std::min(d * 60.0f, speed);
        // While the leaf still swings the anchor is renewed on each step, so waiting is not taken
        // for being stuck. The deadline ends the wait if the leaf does not get there.
        if (waited != 0) {
            const core::DoorSystem::Door* door = doors.Find(waited);
            if (door != nullptr && door->open &&
                std::fabs(door->angle) < std::fabs(door->door.open_angle) - 1.0f &&
                time <= deadline) {
                anchorX = old.x;
                anchorZ = old.z;
                anchorTime = time;
                if (door->blocked) {
                    // The leaf is held up, so the walker backs away from the waypoint to give it
                    // room.
                    direction = {-ahead.x, -ahead.z};
                    stepSpeed = std::min(1.0f, speed);
                } else {
                    stepSpeed = 0.0f;
                }
            } else {
                waited = 0;
            }
        }
        // The walker moves against the leaves as the last door step left them. The doors then
        // learn its new place before they swing again.
        walker = core::physics::MoveWalkerLayered(collision, doors.Overlay(), body, walker,
                                                  direction, stepSpeed, WalkStep, false);
        const Vec3 now = walker.position;
        doors.NoteWalker(now, body);
        doors.Step(WalkStep);
        time += WalkStep;

        distance +=
            std::sqrt((now.x - old.x) * (now.x - old.x) + (now.z - old.z) * (now.z - old.z));
        // The largest rise within a single step, not the total climb.
        largestUp = std::max(largestUp, now.y - old.y);
        // Only descent in the air adds up, and touching ground clears it, so walking down stairs
        // does not count. The default body of 1.8 m gives up beyond 2.7 m.
        if (walker.grounded) {
            fall = 0.0f;
        } else if (old.y > now.y) {
            fall += old.y - now.y;
        }
        if (fall > 1.5f * body.height) {
            reason = "queda";
            break;
        }
        // Takes a sample when a step crosses a quarter of a second. The cap leaves 400 points,
        // start included, before the final one.
        if (std::floor(4.0f * time) != std::floor(4.0f * (time - WalkStep)) &&
            path.items.size() <= 399) {
            path.Add(FeetJson(now));
        }
        const float moved = std::sqrt((now.x - anchorX) * (now.x - anchorX) +
                                      (now.z - anchorZ) * (now.z - anchorZ));
        const float elapsed = time - anchorTime;
        // Half a second without 0.1 m of progress leads to a try at a door; better progress skips
        // the stuck test below.
        if (policy == "interact") {
            if (elapsed <= 0.5f) continue;
            if (moved >= 0.1f) {
                if (elapsed >= 1.0f) {
                    anchorX = now.x;
                    anchorZ = now.z;
                    anchorTime = time;
                }
                continue;
            }
            if (time - lastInteraction > 1.0f) {
                lastInteraction = time;
                std::string said;
                int id = 0;
                // A refusal with an id is a locked door and ends the walk. A refusal without one
                // means there was nothing to open, and the stuck test decides.
                if (!doors.Interact(now, Vec3{dx, 0.0f, dz}, said, &id)) {
                    if (id != 0) {
                        event(id, now, "trancada");
                        reason = "porta_trancada";
                        break;
                    }
                } else if (const core::DoorSystem::Door* door = doors.Find(id)) {
                    // The interaction shut a door that stood open, so it is opened again without
                    // an event.
                    if (!door->open) {
                        doors.SetOpen(id, true, said);
                    } else {
                        event(id, now, "aberta");
                        waited = id;
                        // Swing time plus 2 s of grace: an angle of 90 at speed 180 gives 2.5 s
                        // from now. The floor of 1 keeps a zero speed from dividing.
                        deadline =
                            std::fabs(door->door.open_angle) / std::max(door->door.speed, 1.0f) +
                            time + 2.0f;
                    }
                }
            }
        }
        if (elapsed >= 1.0f) {
            if (moved < 0.05f) {
                // Stuck: what stands just ahead, towards the waypoint?
                const float reach = 0.2f + body.radius;
                const core::physics::Point p{now.x + ahead.x * reach, now.z + ahead.z * reach};
                const float ground = collision.GroundBelow(p.x, p.z, now.y + body.height);
                reason.clear();
                for (const core::DoorSystem::Door& door : doors.doors) {
                    core::DoorSystem::LeafTriangles(door, door.angle, leaf);
                    for (const core::physics::Triangle& t : leaf) {
                        // Only the band from step height to head height is tested, with the leaf
                        // at its present angle.
                        if (core::physics::CylinderTouches(t, p, body.radius, now.y + body.step,
                                                           now.y + body.height)) {
                            reason = "porta_fechada";
                            break;
                        }
                    }
                    if (!reason.empty()) break;
                }
                if (reason.empty()) {
                    // True only for minus infinity, that is, no ground ahead.
                    if (ground < std::numeric_limits<float>::lowest()) {
                        reason = "bloqueio";
                    } else {
                        // With a step of 0.35, ground 0.5 above the feet is too high a step; at
                        // 0.2 something else blocks.
                        reason = ground - now.y > body.step ? "degrau_alto" : "bloqueio";
                    }
                }
                break;
            }
            anchorX = now.x;
            anchorZ = now.z;
            anchorTime = time;
        }
    }
    // The end point is added even when the cap was reached.
    path.Add(FeetJson(walker.position));

    Json result = Json::Object();
    result.Set("reached", Json::Bool(index >= count && reason.empty()));
    result.Set("waypoints_reached", Json::Int(reached));
    result.Set("stopped_at", FeetJson(walker.position));
    result.Set("reason", reason.empty() ? Json() : Json::Text(reason));
    result.Set("seconds", Json::Number(time));
    result.Set("distance", Json::Number(distance));
    result.Set("largest_step_up", Json::Number(largestUp));
    result.Set("doors", Json::Text(policy));
    result.Set("door_events", std::move(events));
    result.Set("path", std::move(path));
    result.Set("body", BodyJson(body));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
