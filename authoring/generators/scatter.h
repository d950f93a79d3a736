#pragma once
// The scatter generator: a rule's candidate points from a grid anchored at
// the world origin, one seeded random stream per cell, filtered and spaced,
// placed as objects and kept in step with the rule on later runs. What the
// person moved or deleted is left alone for good.

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/generators/report.h"
#include "core/scene/scene.h"

namespace quorin::authoring::generators {

struct ScatterCandidate {
    std::uint64_t key = 0;  // cell ix in the high 32 bits, iz in the low 32
    std::string asset;
    float x = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;  // radians
    float scale = 1.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
};

// Runs rule `rule_id`: updates the instances still wanted, removes the free
// ones no longer wanted and creates the missing ones. At most 600 live
// instances per rule and 4096 instances in the scene.
Report RunScatter(core::Scene& scene, int rule_id, const AssetTable& assets);

// The rule's filtered candidates in unsigned key order; empty with a sentence
// in `error` when the rule has no usable area or too many cells.
std::vector<ScatterCandidate> ScatterCandidates(const core::Scene& scene,
                                                const core::SceneScatter& rule, std::string& error);

// Whether the person changed the object since the generator placed it: other
// asset, moved, turned or rescaled beyond 1e-4 relative, or given a parent.
bool AdjustedByPerson(const core::SceneScattered& instance, const core::SceneObject& object);

}  // namespace quorin::authoring::generators
