#pragma once
// Generated 4 x 4 blocks for the block-compression tests: smooth gradients
// with grain, as in photographs, and unit normals, as in normal maps.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

namespace quorin::core::test_blocks {

inline std::uint8_t Byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// A gradient between two random colours in a random direction, plus grain;
// with `alpha` the alpha channel follows its own gradient.
inline std::array<std::uint8_t, 64> PhotoLike(std::mt19937& random, bool alpha) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> grain(0.0, 3.0);
    double from[4], to[4];
    for (int c = 0; c < 4; ++c) {
        from[c] = unit(random) * 255.0;
        to[c] = std::clamp(from[c] + (unit(random) - 0.5) * 120.0, 0.0, 255.0);
    }
    const double dx = unit(random) - 0.5, dy = unit(random) - 0.5;
    std::array<std::uint8_t, 64> block{};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const double t = std::clamp(0.5 + (dx * (x - 1.5) + dy * (y - 1.5)) / 3.0, 0.0, 1.0);
            for (int c = 0; c < 4; ++c) {
                double v = from[c] + (to[c] - from[c]) * t;
                if (c < 3) v += grain(random);
                block[(y * 4 + x) * 4 + c] = c == 3 && !alpha ? 255 : Byte(v);
            }
        }
    }
    return block;
}

// Unit normals tilted around a random mean, stored as (n + 1) * 127.5.
inline std::array<std::uint8_t, 64> NormalLike(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double mx = unit(random) * 0.6, my = unit(random) * 0.6;
    const double spread = 0.05 + 0.3 * (unit(random) + 1.0) * 0.5;
    std::array<std::uint8_t, 64> block{};
    for (int i = 0; i < 16; ++i) {
        double x = mx + unit(random) * spread, y = my + unit(random) * spread;
        const double length2 = x * x + y * y;
        if (length2 > 0.98) {
            const double s = std::sqrt(0.98 / length2);
            x *= s;
            y *= s;
        }
        const double z = std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
        block[i * 4 + 0] = Byte((x + 1.0) * 127.5);
        block[i * 4 + 1] = Byte((y + 1.0) * 127.5);
        block[i * 4 + 2] = Byte((z + 1.0) * 127.5);
        block[i * 4 + 3] = 255;
    }
    return block;
}

}  // namespace quorin::core::test_blocks
