// The radius check, the profile keywords and the stamps along a stroke's path
// that terrain_sculpt, surface_paint and vegetation_paint share.

#include "authoring/service/edits/brush_strokes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "authoring/service/edits/edit_values.h"
#include "core/foundation/libm.h"

namespace quorin::authoring {

namespace {

using core::Json;

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// Narrows [lo, hi] to the k whose position q + k * delta / m lies within
// [low, high]; false when none can.
bool NarrowAxis(double q, double delta, double m, double low, double high, double& lo, double& hi) {
    if (delta == 0.0) return q >= low && q <= high;
    const double a = (low - q) * m / delta;
    const double b = (high - q) * m / delta;
    lo = std::max(lo, std::min(a, b));
    hi = std::min(hi, std::max(a, b));
    return lo <= hi;
}

}  // namespace

std::string FixedSix(double value) {
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, written.ptr);
}

Outcome CheckRadius(const core::Terrain& terrain, float radius, std::uint64_t stroke) {
    const float steps = static_cast<float>(terrain.samples - 1);
    const float cell = std::max(terrain.width / steps, terrain.depth / steps);
    const float lower = std::max(1.0f, 1.5f * cell);
    const float upper = std::max(14.0f, 0.5f * std::max(terrain.width, terrain.depth));
    if (lower <= radius && radius <= upper) return Outcome::Success();
    Json details = Json::Object();
    details.Set("field", Json::Text("strokes[" + std::to_string(stroke) + "].radius"));
    details.Set("min", Json::Number(lower));
    details.Set("max", Json::Number(upper));
    return Outcome::Failure(
        "invalid_argument",
        "Raio fora do que este mapa permite (" + FixedSix(lower) + " a " + FixedSix(upper) + " m).",
        "", std::move(details));
}

core::BrushProfile Profile(const Json& stroke) {
    core::BrushProfile profile;
    const std::string falloff = stroke.At("falloff").TextOr("");
    const std::string shape = stroke.At("shape").TextOr("");
    profile.falloff = falloff == "linear"     ? 1
                      : falloff == "firm"     ? 2
                      : falloff == "constant" ? 3
                                              : 0;
    profile.shape = shape == "square" ? 1 : shape == "diamond" ? 2 : shape == "ring" ? 3 : 0;
    return profile;
}

void StampPath(const core::Terrain& terrain, float x, float z, float radius, const Json& path,
               const std::function<void(float x, float z)>& stamp) {
    const int n = terrain.samples;
    // Without a grid no brush touches anything, wherever it is stamped.
    if (n < 2 || terrain.heights.empty()) return;
    const float spacing = std::max(0.25f, radius * 0.25f);
    // A stamp can reach the grid only when its centre lies within the radius
    // plus a few cells of the terrain's rectangle (the brushes' own footprint
    // rounds outward by at most two cells); the stamps outside are skipped,
    // which changes no height.
    const double cell = std::max(static_cast<double>(terrain.width) / (n - 1),
                                 static_cast<double>(terrain.depth) / (n - 1));
    const double reach = static_cast<double>(radius) + 3.0 * cell + 1.0;
    const double left = static_cast<double>(terrain.originX) - 0.5 * terrain.width - reach;
    const double right = static_cast<double>(terrain.originX) + 0.5 * terrain.width + reach;
    const double top = static_cast<double>(terrain.originZ) - 0.5 * terrain.depth - reach;
    const double bottom = static_cast<double>(terrain.originZ) + 0.5 * terrain.depth + reach;
    float qx = x, qz = z;
    for (const Json& point : path.items) {
        const float px = RealOr(point.At("x"), 0.0f);
        const float pz = RealOr(point.At("z"), 0.0f);
        const float dx = px - qx;
        const float dz = pz - qz;
        const float length = quorin_libm_hypotf(dx, dz);
        const float steps = std::max(1.0f, std::ceil(length / spacing));
        if (Finite(qx, qz) && Finite(px, pz) && Finite(dx, dz) && Finite(length, steps)) {
            const double m = steps;
            double lo = 1.0, hi = m;
            if (NarrowAxis(qx, dx, m, left, right, lo, hi) &&
                NarrowAxis(qz, dz, m, top, bottom, lo, hi)) {
                // Two steps of slack on each side absorb the rounding of the
                // single-precision positions.
                const double first = std::max(1.0, std::floor(lo) - 2.0);
                const double last = std::min(m, std::ceil(hi) + 2.0);
                const double count = last - first;
                for (double i = 0.0; i <= count; i += 1.0) {
                    const float k = static_cast<float>(first + i);
                    stamp(qx + k * dx / steps, qz + k * dz / steps);
                }
            }
        }
        qx = px;
        qz = pz;
    }
}

}  // namespace quorin::authoring
