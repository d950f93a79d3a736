#pragma once
// One frame's view of the world for the renderer, as WorldRuntime::RenderView
// fills it: the scene, the render state and callbacks that answer per-object
// questions at draw time. Every callback holds only the runtime and reads the
// world, the library, the simulation and the game registry when it is called,
// so a view answers for the state at call time and stays valid while the
// runtime lives. Main thread only.

#include <cstdint>
#include <functional>

#include "core/foundation/math_types.h"
#include "core/render/asset_look.h"
#include "core/rhi/types.h"

namespace quorin::core {

class World;
class WorldRenderState;
struct RenderSubmission;
struct Scene;
struct SceneObject;

struct RenderWorldView {
    // The model of a shown object (null while its package is not loaded or
    // the library has no such asset), the object, a key that changes whenever
    // the entry's model is replaced (0 without a model) and the asset's look
    // (null for an unknown asset).
    using ObjectModelVisit =
        std::function<void(Model*, const SceneObject&, std::uint64_t, const AssetLook*)>;

    const Scene* scene = nullptr;
    const World* world = nullptr;
    std::uint64_t revision = 0;
    std::uint64_t resetGeneration = 0;
    std::uint64_t libraryRevision = 0;
    WorldRenderState* renderState = nullptr;
    // Visits every shown object that no game module draws itself, in scene order.
    std::function<void(const ObjectModelVisit&)> eachObjectModel;
    // The model to draw for the object at that time: a character's own posed
    // instance, or the model passed in.
    std::function<Model*(const SceneObject&, Model*, float)> characterPose;
    // Where the object's model sits now: a door leaf's swing, a moving body,
    // a walking character, else its placed pose.
    std::function<Matrix(const SceneObject&)> placementOf;
    std::function<BoundingBox(const SceneObject&)> boundsOf;
    // Every catalogue entry's model, loaded or not, in catalogue order.
    std::function<void(const std::function<void(Model&)>&)> eachModel;
    std::function<void(RenderSubmission&, float, bool)> drawActors;
    // Whether drawActors may draw anything now: false while no game module
    // that draws is registered. Actors move with time, so while they may be
    // shown (or this is empty) the renderer keeps no shadow tile from a frame
    // to the next.
    std::function<bool()> actorsShown;
    std::function<void(RenderSubmission&, float)> drawEffects;
    // The first render contributor that reports a wading point, or false.
    std::function<bool(Vector2&, float&)> waterWader;
};

}  // namespace quorin::core
