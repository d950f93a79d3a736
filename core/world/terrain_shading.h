#pragma once
// Smooth lighting normals and surface material weights of built ground. The
// vertex colour of ground carries the four material weights, not a colour.

#include "core/foundation/geometry.h"
#include "core/scene/scene.h"

namespace quorin::core {

namespace jobs {
class Scheduler;
}

class World;

// The shading rule at (x, z) of the field: the normal of the height surface by
// half-metre central differences and the material weights times 255 as colour.
void ShadePoint(const World& world, float x, float z, Vertex& vertex);

// Rewrites normals and colours of every ground vertex, moving vertices at
// coarse samples exactly onto their sample so that blocks meeting there carry
// bit-identical data. Vertices outside the square with texcoord v of 1 (the
// skirt) keep theirs. Never given water. With a scheduler, and no terrain
// rules to call, the vertices are shaded on its parallel-for to the same result.
void ShadeTerrain(const World& world, const Terrain& terrain, Geometry& ground,
                  jobs::Scheduler* scheduler = nullptr);

}  // namespace quorin::core
