#pragma once
// Pieces that the procedural projection and the panorama functions share;
// not part of the renderer's interface.

#include <array>

#include "core/foundation/math_types.h"
#include "core/foundation/vector_ops.h"
#include "core/render/sky_lighting.h"

namespace quorin::core::sky_detail {

using vector_ops::kPi;

// World direction of the centre of texel (column, row) of a width x height
// equirectangular grid whose row 0 is next to the zenith; the elevation in
// radians goes to `elevation`.
Vector3 TexelDirection(int column, int row, int width, int height, float rotation,
                       float& elevation);

// The nine basis functions in coefficient order.
std::array<float, 9> Basis(const Vector3& d);

// Double-precision sums of radiance times basis times weight.
struct CoefficientSums {
    std::array<std::array<double, 3>, 9> sum{};

    void Add(const Vector3& radiance, const Vector3& direction, float weight);
    // Rounds each sum to single precision and applies the convolution factors.
    std::array<Vector3, 9> Scaled() const;
};

// Ground radiance albedo * (E + sunIrradiance * max(sunHeight, 0)) / pi.
Vector3 GroundRadiance(const SkyLightingInput& input, const std::array<double, 3>& horizontal);

// The horizon table's elevations in radians, the lowest raised to 0.5 degrees.
std::array<float, kHorizonRows> HorizonElevations();

float Luminance(const Vector3& c);

}  // namespace quorin::core::sky_detail
