#pragma once
// Helpers the generators share and nobody else needs: the version rule,
// number texts without the locale, the smooth step, play-area and terrain
// lattice arithmetic, and names cut at a character boundary.

#include <cmath>
#include <cstddef>
#include <string>

#include "authoring/generators/report.h"
#include "core/scene/scene.h"

namespace quorin::authoring::generators::detail {

inline constexpr int GeneratorVersion = 1;

// "<prefix><version>; este editor so tem o 1."
std::string VersionMessage(const std::string& prefix, int version);

// `value` with `decimals` digits after a point, whatever the locale.
std::string Fixed(double value, int decimals);

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float Smoothstep(float u) { return u * u * (3.0f - 2.0f * u); }

// Sample index of floor(v) or ceil(v), clamped to 0 .. n - 1 (NaN gives 0).
inline int IndexFloor(float v, int n) {
    const float f = std::floor(v);
    if (!(f > 0.0f)) return 0;
    if (f >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(f);
}
inline int IndexCeil(float v, int n) {
    const float f = std::ceil(v);
    if (!(f > 0.0f)) return 0;
    if (f >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(f);
}

// Circular map: within 38 m of the origin; otherwise the terrain rectangle.
bool InPlayableArea(const core::Terrain& terrain, float x, float z);

// Ground height with the point clamped into the terrain rectangle first.
float GroundHeight(const core::Terrain& terrain, float x, float z);

// Clamps into the terrain's height range.
float ClampHeight(const core::Terrain& terrain, float h);

// The leading bytes of `text`, at most `limit`, never splitting a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t limit);

// Even-odd crossing test over a closed outline of points with x and z members.
template <class Point>
bool InsidePolygon(const Point* points, std::size_t count, float x, float z) {
    bool inside = false;
    if (count == 0) return false;
    std::size_t previous = count - 1;
    for (std::size_t i = 0; i < count; previous = i++) {
        const Point& c = points[i];
        const Point& p = points[previous];
        if ((c.z > z) != (p.z > z) && (z - c.z) * (p.x - c.x) / (p.z - c.z) + c.x > x) {
            inside = !inside;
        }
    }
    return inside;
}

// Distance from (x, z) to the segment a-b; the projection parameter in `t`.
float SegmentDistance(float x, float z, float ax, float az, float bx, float bz, float& t);

// Creates the surface weight grid from the automatic material of each sample
// (rows of constant z outermost) when the terrain has none.
void EnsureSurfaceWeights(core::Terrain& terrain);

// Renews the terrain's sample stamp after samples were written.
inline void RenewStamp(core::Terrain& terrain) { terrain.AdvanceRevision(); }

}  // namespace quorin::authoring::generators::detail
