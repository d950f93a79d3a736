// Heightmap application: resample the image onto the terrain's grid, keeping
// part of the contrast of detail narrower than a grid cell.

#include "core/scene/heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorin::core {

namespace {

// Turns image samples into terrain heights, checking everything before it changes anything. Image
// size, height range and each sample are tested first, and the new grid is then built apart from
// the terrain. The terrain is touched only at the end, in a fixed order: grid size, height range,
// heights, revision.
const char* const kInvalidImage =
    "Heightmap inv\xc3\xa1lido: imagem de 2 a 4096 px; alturas entre -4000 e 8000 m, com "
    "m\xc3\xadnimo menor que m\xc3\xa1ximo.";
const char* const kInvalidSamples = "O heightmap cont\xc3\xa9m alturas inv\xc3\xa1lidas.";

}  // namespace

bool ApplyHeightmap(Terrain& terrain, const std::vector<float>& samples, int width, int height,
                    float low, float high, std::string& error) {
    error.clear();
    if (width < 2 || width > 4096 || height < 2 || height > 4096 ||
        samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        !std::isfinite(low) || !std::isfinite(high) || low < -4000.0f || high > 8000.0f ||
        low >= high) {
        error = kInvalidImage;
        return false;
    }
    // A NaN makes both range comparisons false, so only the isfinite test rejects it.
    for (const float s : samples) {
        if (!std::isfinite(s) || s < 0.0f || s > 1.0f) {
            error = kInvalidSamples;
            return false;
        }
    }
    // Below the 2048 cap no detail is dropped from either side: 177 terrain samples and a 1024 x
    // 512 image give n = 1024. The grid is square, so the image is stretched to fit.
    const int n = std::min(2048, std::max({terrain.samples, width, height}));
    auto s = [&](int col, int row) {
        return samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(col)];
    };
    const float sx = static_cast<float>(width - 1) / static_cast<float>(n - 1);
    const float sz = static_cast<float>(height - 1) / static_cast<float>(n - 1);
    // n covers both image sides unless it was capped, so this is true just when a side exceeds
    // 2048. A side of 4096 gives 4095 / 2047, about 2.0005 pixels per grid step.
    const bool peaks = sx > 1.0f || sz > 1.0f;
    GridVector<float> grid(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        // Multiplying before dividing puts the last row exactly on height - 1. The min below then
        // keeps r + 1 inside the image, and fz = 1 selects the last image row.
        const float v = (static_cast<float>(j) * static_cast<float>(height - 1)) /
                        static_cast<float>(n - 1);
        const int r = std::min(height - 2, static_cast<int>(v));
        const float fz = v - static_cast<float>(r);
        for (int i = 0; i < n; ++i) {
            const float u = (static_cast<float>(i) * static_cast<float>(width - 1)) /
                            static_cast<float>(n - 1);
            const int q = std::min(width - 2, static_cast<int>(u));
            const float fx = u - static_cast<float>(q);
            float a = (s(q, r) * (1.0f - fx) + s(q + 1, r) * fx) * (1.0f - fz) +
                      ((1.0f - fx) * s(q, r + 1) + fx * s(q + 1, r + 1)) * fz;
            if (peaks) {
                const int r0 = std::max(0, static_cast<int>(std::floor(v - 0.5f * sz)));
                const int r1 = std::min(height - 1, static_cast<int>(std::ceil(v + 0.5f * sz)));
                const int c0 = std::max(0, static_cast<int>(std::floor(u - 0.5f * sx)));
                const int c1 = std::min(width - 1, static_cast<int>(std::ceil(u + 0.5f * sx)));
                // Starting both at the interpolated value ensures lo <= a <= hi, so neither
                // distance below is negative.
                float hi = a, lo = a;
                for (int rr = r0; rr <= r1; ++rr) {
                    for (int cc = c0; cc <= c1; ++cc) {
                        hi = std::max(hi, s(cc, rr));
                        lo = std::min(lo, s(cc, rr));
                    }
                }
                // Only lopsided detail is restored: one extreme must be over twice as far from a
                // as the other. With a = 0.2, lo = 0.1 and hi = 0.9, 0.7 > 0.2 moves a halfway up,
                // to 0.55.
                if (hi - lo >= 0.05f) {
                    const float up = a - lo, down = hi - a;
                    if (hi - a > (up + up) + 1e-6f) {
                        a = a + (hi - a) * 0.5f;
                    } else if (a - lo > (down + down) + 1e-6f) {
                        a = a - (a - lo) * 0.5f;
                    }
                }
            }
            grid[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(i)] = std::clamp(a * (high - low) + low, low, high);
        }
    }
    // This resizes the other per-sample grids along with the heights. It must come before the
    // assignment, while the old heights still match the old sample count.
    if (!terrain.SetResolution(n)) {
        // Grids of a size that does not match the terrain cannot be resampled.
        error = "O terreno tem grades de tamanho inconsistente e o heightmap n\xc3\xa3o foi "
                "aplicado.";
        return false;
    }
    // The range spans at least 4 m without passing 8000: heights 10 to 11 give 10 to 14, and 7998
    // to 8000 give 7996 to 8000.
    terrain.minHeight = std::min(7996.0f, low);
    terrain.maxHeight = std::max(terrain.minHeight + 4.0f, high);
    terrain.heights.assign(std::move(grid));
    terrain.AdvanceRevision();
    return true;
}

}  // namespace quorin::core
