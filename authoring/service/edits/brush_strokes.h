#pragma once
// What the sculpting and painting edits share about one brush stroke: the
// radius a terrain's grid allows, the falloff and shape keywords, and where
// the brush is stamped along the stroke's path. Private to the service's
// terrain edits (and their tests).

#include <cstdint>
#include <functional>
#include <string>

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/scene/scene.h"

namespace quorin::authoring {

// Success when lower <= radius <= upper, with lower = max(1, 1.5 x cell size)
// and upper = max(14, half the longer side); else "invalid_argument" naming
// "strokes[<stroke>].radius" with both limits. A NaN radius fails.
Outcome CheckRadius(const core::Terrain& terrain, float radius, std::uint64_t stroke);

// The stroke's "falloff" and "shape" keywords; absent, unknown or not text
// read as smooth and circle.
core::BrushProfile Profile(const core::Json& stroke);

// Calls stamp(x, z) for every stamp after the centre along the stroke's
// "path": each segment from the previous point is cut into max(1, ceil(length
// / spacing)) equal steps with spacing max(0.25, radius / 4), the last stamp
// on the point. Only the stamps whose footprint can reach the terrain are
// visited, so a point far away costs no more than one nearby; a segment with
// a point that is not finite in single precision stamps nothing.
void StampPath(const core::Terrain& terrain, float x, float z, float radius, const core::Json& path,
               const std::function<void(float x, float z)>& stamp);

// "%f" of a double, whatever the locale: six decimals.
std::string FixedSix(double value);

}  // namespace quorin::authoring
