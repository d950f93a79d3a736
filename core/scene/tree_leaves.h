#pragma once
// Foliage of procedural trees: where on the branches leaf cards hang, and the
// card geometry itself. Both are pure functions of their inputs in 32-bit
// float with a fixed order of operations, so the same recipe always grows the
// same crown on every machine.

#include <cstdint>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/foundation/math_types.h"
#include "core/scene/tree_recipe.h"

namespace quorin::core {

// One planned leaf card.
struct LeafAnchor {
    Vector3 position;     // branch point where the card hangs, tree metres
    Vector3 direction;    // unit vector the card leans towards
    int32_t variant = 0;  // leaf image index, 0 to variants - 1
    float size = 0.0f;    // card length, metres
    float angle = 0.0f;   // turn of the card about its axis, radians in [0, 2 pi)
    float shade = 1.0f;   // brightness, 0.86 to 1.04
};

// Chooses leaf places among the branch points (tree space, y up, 0 at the
// foot) from the recipe's spacing, tuft, crown start, density and seed, and
// spreads them over `variants` leaf images. Anchors come out in acceptance
// order. Points with a coordinate that is not finite are ignored.
std::vector<LeafAnchor> PlanLeaves(const std::vector<Vector3>& points, const TreeRecipe& recipe,
                                   int variants);

// Appends two crossed double-sided quads (24 vertices) for each anchor of the
// given variant to the geometry's vertex list and touches nothing else.
// `aspect` is the leaf image's width over its height; the recipe's tilt blends
// each card's axis from straight up to the anchor's direction.
void LeafCards(Geometry& geometry, const std::vector<LeafAnchor>& anchors, int variant,
               float aspect, const TreeRecipe& recipe);

}  // namespace quorin::core
