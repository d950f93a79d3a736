#pragma once
// Imported sky panoramas (equirectangular, low or high dynamic range) reduced
// to small linear float panoramas, and what the shaders light with derived
// from them: the sky lighting record and the prefiltered octahedral
// reflection map. Pure functions; any thread.

#include <cstdint>
#include <vector>

#include "core/render/sky_lighting.h"
#include "core/rhi/image.h"

namespace quorin::core {

// Row 0 is next to the zenith, the last row next to the nadir; the columns run
// once round the azimuth.
struct SkyPanorama {
    std::int32_t width = 128;
    std::int32_t height = 64;
    std::vector<float> texels;  // three linear floats a texel, rows from the top; empty: none
    bool hdr = false;           // the source image was high dynamic range

    // Texels present, at least two rows (the sun clip measures the upper
    // half) and an array that holds the whole grid.
    bool Usable() const;
};

// Box-filters the image to width x height in linear light (8-bit values are
// sRGB). An image without pixels, a size below 1 or a pixel format that cannot
// be read gives an empty panorama.
SkyPanorama ReducePanorama(const Image& image, bool hdr, int width, int height);
// Lighting of a loaded panorama; an unusable one gives the ground albedo alone.
SkyLighting ProjectPanorama(const SkyPanorama& panorama, const SkyLightingInput& input);
// The six-level reflection map; below the horizon it shows `ground` (linear
// RGB). An unusable panorama gives an empty map.
EnvironmentMap PrefilterPanorama(const SkyPanorama& panorama, const SkyLightingInput& input,
                                 float groundR, float groundG, float groundB);

}  // namespace quorin::core
