/*
 * Replaces the scene's static triangles and terrain with those of a snapshot, provided it comes
 * from the wanted source and is no older than the one published. A refused snapshot only raises a
 * counter.
 */
#include "core/physics/physics_scene.h"

#include <utility>

#include "core/physics/shapes/collider_build.h"

namespace quorin::core::physics {

bool PhysicsScene::Publish(PhysicsSnapshot&& snapshot) {
    bool accepted = snapshot.source == wanted.source;
    if (accepted && hasPublished && published.source == snapshot.source) {
        // Neither revision may go back, though equal ones pass: after {3, 5}, {3, 5} is accepted
        // and {4, 4} refused.
        accepted = snapshot.revisions[0] >= published.revisions[0] &&
                   snapshot.revisions[1] >= published.revisions[1];
    }
    if (!accepted) {
        ++refused;
        return false;
    }

    // Clearing waits until the snapshot is accepted, so a refusal leaves the current collision in
    // place.
    collision.Clear();
    collision.height = std::move(snapshot.height);
    snapshot.height = nullptr;
    // Steps below 0.05, and NaN, become 0.05.
    collision.terrainStep = snapshot.terrainStep > 0.05f ? snapshot.terrainStep : 0.05f;
    for (StaticBody const& body : snapshot.bodies) {
        if (!body.triangles) {
            continue;
        }
        for (Triangle const& t : *body.triangles) {
            collision.Add({TransformPoint(body.transform, t.a), TransformPoint(body.transform, t.b),
                           TransformPoint(body.transform, t.c)});
        }
    }
    published.source = snapshot.source;
    published.revisions = snapshot.revisions;
    published.key = snapshot.key;
    hasPublished = true;
    return true;
}

}  // namespace quorin::core::physics
