/*
 * Gives the renderer one view of the running world: pointers to the live scene and render state,
 * plus callbacks that look up models, placements, bounds and actors when called. RenderView first
 * follows the document and drops stale character entries, then fills the view. A placement is
 * sought in order: the simulated pose, the walking copy, then the object's own transform through
 * the object index. That index is built on demand and rebuilt when its key stops matching the
 * document. The callbacks hold the runtime's address, so a view must not outlive it.
 */
#include <cmath>
#include <cstdint>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/libm.h"
#include "core/render/world_view.h"
#include "core/runtime/door_system.h"
#include "core/runtime/game_module.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/object_pose.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::core {
namespace {

// The pose the simulation gives a door leaf or a body, when it knows the object.
bool SimulatedPose(const WorldRuntime& runtime, const SceneObject& object, Matrix& out) {
    // A door that the door system cannot place still falls through to the body test.
    if (object.door.has_value() && runtime.doors->Placement(object.id, out)) return true;
    return object.body != SceneObject::BodyNone &&
           runtime.dynamics->Placement(object.id, runtime.interpolation, out);
}

// The object moved along its figure-eight walk, or false when it does not walk
// now or the path leaves the map this frame.
bool WalkingCopy(const WorldRuntime& runtime, const Terrain& terrain, const SceneObject& object,
                 SceneObject& out) {
    const float r = object.roamRadius;
    const float v = object.walkSpeed;
    // The negated comparisons also turn away NaN. Children are left out because the walk adds its
    // offset straight to x and z and tests the sum against the map.
    if (!runtime.walking || !object.character || !(r > 0.0f) || !(v > 0.0f) || !object.animate ||
        object.parent != 0) {
        return false;
    }
    const auto found = runtime.characters.find(object.id);
    if (found == runtime.characters.end() || found->second.lastTime < 0.0f) return false;
    // The phase in radians is distance walked over radius: speed 1.5 for 4 seconds at radius 3
    // gives 2. The 0.1 floor keeps a tiny radius from making the phase race.
    const float e = v * found->second.walkTime / (r > 0.1f ? r : 0.1f);
    out = object;
    // x swings once while z swings twice, which draws the eight. With radius 2, x stays within 1.4
    // and z within 1 of the object's own position.
    out.x += 0.7f * r * quorin_libm_sinf(e);
    out.z += 0.5f * r * quorin_libm_sinf(2.0f * e);
    // Legacy terrain is a disc of radius 38 about the world origin, other terrain a rectangle
    // centred on its origin. On a false return here the output is already changed, so callers must
    // ignore it.
    if (terrain.legacyField) {
        if (!(quorin_libm_hypotf(out.x, out.z) <= 38.0f)) return false;
    } else if (!(std::fabs(out.x - terrain.originX) <= terrain.width / 2.0f) ||
               !(std::fabs(out.z - terrain.originZ) <= terrain.depth / 2.0f)) {
        return false;
    }
    // Facing the direction of travel: the x rate over the z rate. Yaw is kept
    // in radians.
    out.yaw = quorin_libm_atan2f(0.7f * quorin_libm_cosf(e), quorin_libm_cosf(2.0f * e));
    return true;
}

}  // namespace

const ObjectIndex* WorldRuntime::Objects() const {
    const SceneDocument& document = world_.document;
    // The array's address and length join the revision numbers, so a list that was reallocated or
    // resized forces a rebuild even at an unchanged revision.
    const ObjectsKey key{document.resetGeneration, document.revision, document.scene.objects.data(),
                         document.scene.objects.size()};
    if (!objectIndex_ || !(objectsKey_ == key)) {
        objectIndex_.reset();
        objectIndex_.emplace(document.scene);
        // Stored after the build, so a build that throws leaves no index and the next call tries
        // again.
        objectsKey_ = key;
    }
    return &*objectIndex_;
}

RenderWorldView WorldRuntime::RenderView() {
    FollowDocument();
    const SceneDocument& document = world_.document;
    for (auto it = characters.begin(); it != characters.end();) {
        const SceneObject* object = document.Find(it->first);
        const SceneAsset* entry = object != nullptr ? FindAsset(object->asset) : nullptr;
        // An entry survives only while its object is still a character using the same, loaded
        // asset.
        const bool keep = object != nullptr && object->character && entry != nullptr &&
                          entry->loaded && object->asset == it->second.assetId;
        if (keep) {
            ++it;
        } else {
            // Release must come before the erase destroys the entry; erase returns the next
            // iterator, so only the other branch increments.
            it->second.Release();
            it = characters.erase(it);
        }
    }

    RenderWorldView view;
    view.scene = &document.scene;
    view.world = &world_;
    view.revision = document.revision;
    view.resetGeneration = document.resetGeneration;
    view.libraryRevision = library.revision;
    view.renderState = &render;

    view.eachObjectModel = [this](const RenderWorldView::ObjectModelVisit& visit) {
        const Scene& scene = world_.document.scene;
        for (const SceneObject& object : scene.objects) {
            const std::uint64_t index = FindAssetIndex(object.asset);
            // An index past the end means the library lacks the asset: the object is visited with
            // neither model nor look, whereas an unloaded asset still passes its look.
            if (index >= library.entries.size()) {
                if (ShownInWorld(scene, object, Objects())) visit(nullptr, object, 0, nullptr);
                continue;
            }
            SceneAsset& entry = library.entries[index];
            if (entry.gameControlled || !ShownInWorld(scene, object, Objects())) continue;
            const AssetLook look = entry.Look();
            if (entry.loaded) {
                // The key packs index plus one above the load generation: index 2, generation 5
                // gives 12884901893. Adding one keeps it from being 0, the key passed without a
                // model. The look is a local, so visitors must not keep its address.
                visit(&entry.model, object, ((index + 1) << 32) | entry.loadGeneration, &look);
            } else {
                visit(nullptr, object, 0, &look);
            }
        }
    };
    view.characterPose = [this](const SceneObject& object, Model* model, float time) {
        return CharacterModel(object, model, time);
    };
    view.placementOf = [this](const SceneObject& object) {
        Matrix pose;
        if (SimulatedPose(*this, object, pose)) return world_.PlacementAt(object, pose);
        SceneObject walker;
        // A walking copy has no parent, so it is placed without the index.
        if (WalkingCopy(*this, world_.document.scene.terrain, object, walker))
            return world_.ObjectPlacement(walker, nullptr);
        return world_.ObjectPlacement(object, Objects());
    };
    view.boundsOf = [this](const SceneObject& object) {
        Matrix pose;
        if (SimulatedPose(*this, object, pose)) return world_.BoundsAt(object, pose);
        return world_.ObjectBounds(object, Objects());
    };
    view.eachModel = [this](const std::function<void(Model&)>& visit) {
        for (SceneAsset& entry : library.entries) visit(entry.model);
    };
    view.actorsShown = [this] { return !registry.renderContributors.empty(); };
    view.drawActors = [this](RenderSubmission& submission, float time, bool flag) {
        for (RenderContributor* contributor : registry.renderContributors) {
            contributor->DrawActors(submission, time, flag);
        }
    };
    view.drawEffects = [this](RenderSubmission& submission, float time) {
        for (RenderContributor* contributor : registry.renderContributors) {
            contributor->DrawEffects(submission, time);
        }
    };
    view.waterWader = [this](Vector2& point, float& value) {
        for (const RenderContributor* contributor : registry.renderContributors) {
            // The first contributor to answer wins and later ones are not asked.
            if (contributor->WaterWader(point, value)) return true;
        }
        return false;
    };
    return view;
}

}  // namespace quorin::core
