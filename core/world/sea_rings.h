#pragma once
// What lies beyond the terrain square: the open sea in widening rings around
// a map-covering sea, the ground skirt continuing the terrain edge under it,
// and the terrain rules' own extras.

#include <vector>

#include "core/foundation/geometry.h"
#include "core/scene/scene.h"

namespace quorin::core {

class World;

// How far above the water the shore may rise and still have water under it.
float WaterSkirt(const WaterBody& body);
// Ground outside the square: falls 1 m in 4 from the nearest edge point, or on
// a window of a partitioned world eases to the world's base height within 64 m.
float SkirtGround(const World& world, const Terrain& terrain, float x, float z);
// How far from the square the skirt goes for a sea at `level`, at most `reach`.
float SkirtReachFor(const Terrain& terrain, float level, float reach);

// The distances from the square of the rings built up to `target`.
std::vector<float> RingDistances(const Terrain& terrain, float target);
// Joins an inner and an outer polyline with up-facing triangles (x, z only;
// the y of each point is kept as given).
void Zipper(const std::vector<Vector3>& inner, const std::vector<Vector3>& outer,
            std::vector<Vector3>& triangles);

// Appends the open sea to water, the ground skirt to ground and whatever the
// terrain rules add, with the terrain as this thread's building field.
void BuildTerrainExtras(const World& world, const Terrain& terrain, Geometry& ground,
                        Geometry& water, Geometry& extras);

}  // namespace quorin::core
