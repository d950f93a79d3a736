#pragma once
// Read-only questions about a shape placed or moving among the bodies of a
// rigid-body world and a static collision world: where a ray first hits, where
// a body moving in a straight line first touches something, and what a body
// overlaps where it stands. Each answer holds at most one hit per body and one
// for the whole static world, nearest first.

#include <cstdint>
#include <vector>

#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/part_contacts.h"

namespace quorin::core::physics {

struct QueryFilter {
    std::uint32_t mask = 0xFFFFFFFFu;  // a body counts when mask AND its layer bits is not zero
    bool sensors = false;              // sensor bodies count only when set
    bool staticWorld = true;           // triangles and terrain count only when set
    DynamicBodyId ignore = 0;          // never reported; 0 ignores nothing
};

// By distance, then by body id (the static world, 0, first among equals).
void SortHits(std::vector<QueryHit>& hits);

// Each query empties `out` first; none reports an error. A zero direction, a
// negative or NaN maximum distance or a position beyond the float range gives
// no hits.
void Raycast(const DynamicWorld& bodies, const CollisionWorld& world, Vec3 origin, Vec3 direction,
             float maxDistance, const QueryFilter& filter, std::vector<QueryHit>& out);
// `shape` supplies the shape, parts and pose; it need not belong to the world.
void Sweep(const DynamicWorld& bodies, const CollisionWorld& world, const DynamicBody& shape,
           Vec3 direction, float maxDistance, const QueryFilter& filter,
           std::vector<QueryHit>& out);
// Touching and penetrating things; distances are signed gaps (negative: depth).
void Overlap(const DynamicWorld& bodies, const CollisionWorld& world, const DynamicBody& shape,
             const QueryFilter& filter, std::vector<QueryHit>& out);

}  // namespace quorin::core::physics
