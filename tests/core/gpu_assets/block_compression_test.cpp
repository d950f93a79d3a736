#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/gpu_assets/bc5.h"
#include "core/gpu_assets/bc7.h"
#include "tests/core/gpu_assets/block_fixtures.h"

namespace quorin::core {
namespace {

using Block = std::array<std::uint8_t, 64>;

int MaxDifference(const std::uint8_t* a, const std::uint8_t* b, int channels) {
    int worst = 0;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < channels; ++c)
            worst = std::max(worst, std::abs(a[i * 4 + c] - b[i * 4 + c]));
    }
    return worst;
}

Block RoundTrip(const Block& in, const Bc7Params& params, int* mode = nullptr) {
    std::uint8_t encoded[16];
    Bc7EncodeBlock(in.data(), encoded, params);
    if (mode != nullptr) *mode = Bc7BlockMode(encoded);
    Block out;
    Bc7DecodeBlock(encoded, out.data());
    return out;
}

TEST(Bc7, SolidColoursComeBackNearlyExact) {
    for (bool colour : {false, true}) {
        const Bc7Params params = Bc7ParamsFor(colour);
        for (int v = 0; v < 256; v += 5) {
            for (int alpha : {255, 0, 128, v}) {
                Block in;
                for (int i = 0; i < 16; ++i) {
                    in[i * 4 + 0] = static_cast<std::uint8_t>(v);
                    in[i * 4 + 1] = static_cast<std::uint8_t>(255 - v);
                    in[i * 4 + 2] = static_cast<std::uint8_t>((v * 7) & 255);
                    in[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
                }
                const Block out = RoundTrip(in, params);
                EXPECT_LE(MaxDifference(in.data(), out.data(), 4), 1) << v << " alpha " << alpha;
                // An opaque block stays exactly opaque.
                if (alpha == 255) {
                    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i * 4 + 3], 255);
                }
            }
        }
    }
}

// Two halves, each a ramp between colours of its own: no single line through
// colour space fits both, one line per subset does.
Block SplitRamps(bool withAlpha) {
    Block in;
    for (int i = 0; i < 16; ++i) {
        const bool right = (i % 4) >= 2;  // partition 0: columns 2 and 3
        const int t = (i / 4) * 60;       // rows 0..3
        in[i * 4 + 0] = static_cast<std::uint8_t>(right ? 250 - t : 10);
        in[i * 4 + 1] = static_cast<std::uint8_t>(right ? 20 : 30 + t);
        in[i * 4 + 2] = static_cast<std::uint8_t>(right ? 100 : 240 - t);
        in[i * 4 + 3] = static_cast<std::uint8_t>(withAlpha ? (right ? 40 + t : 200) : 255);
    }
    return in;
}

TEST(Bc7, SplitBlocksUseTwoSubsets) {
    int mode = -1;
    Block in = SplitRamps(false);
    Block out = RoundTrip(in, Bc7ParamsFor(false), &mode);
    EXPECT_EQ(mode, 1);
    // Eight levels over a 180 range: a row value may sit 9 from the nearest.
    EXPECT_LE(MaxDifference(in.data(), out.data(), 4), 12);

    in = SplitRamps(true);
    out = RoundTrip(in, Bc7ParamsFor(false), &mode);
    EXPECT_EQ(mode, 7);
    // Four levels fit four rows; only the 6-bit endpoints round.
    EXPECT_LE(MaxDifference(in.data(), out.data(), 4), 6);
}

TEST(Bc7, IndependentAlphaUsesMode5) {
    // Grey steps along the columns, alpha steps along the rows: colour and
    // alpha each need an index set of their own.
    Block in;
    for (int i = 0; i < 16; ++i) {
        const auto grey = static_cast<std::uint8_t>((i % 4) * 85);
        in[i * 4 + 0] = in[i * 4 + 1] = in[i * 4 + 2] = grey;
        in[i * 4 + 3] = static_cast<std::uint8_t>((i / 4) * 85);
    }
    int mode = -1;
    const Block out = RoundTrip(in, Bc7ParamsFor(false), &mode);
    EXPECT_EQ(mode, 5);
    EXPECT_LE(MaxDifference(in.data(), out.data(), 4), 3);
}

TEST(Bc7, PhotoLikeBlocksStayClose) {
    // Smooth gradients with noise, as in photographs: a mean squared error per
    // channel well under what BC1's four colours give.
    std::mt19937 random(7);
    for (bool colour : {false, true}) {
        double squared = 0.0;
        const int blocks = 400;
        for (int b = 0; b < blocks; ++b) {
            const Block in = test_blocks::PhotoLike(random, b % 3 == 0);
            const Block out = RoundTrip(in, Bc7ParamsFor(colour));
            for (int i = 0; i < 64; ++i) {
                const double d = static_cast<double>(in[i]) - out[i];
                squared += d * d;
            }
        }
        EXPECT_LT(squared / (blocks * 64.0), 6.0) << "colour " << colour;
    }
}

TEST(Bc7, UndefinedModeDecodesTransparentBlack) {
    std::uint8_t block[16] = {};
    block[5] = 0xFF;
    std::uint8_t out[64];
    std::fill(out, out + 64, std::uint8_t{7});
    Bc7DecodeBlock(block, out);
    for (std::uint8_t v : out) EXPECT_EQ(v, 0);
    EXPECT_EQ(Bc7BlockMode(block), -1);
}

TEST(Bc5, ChannelsRoundTripWithinTheFormatsSteps) {
    std::mt19937 random(3);
    for (int b = 0; b < 300; ++b) {
        const Block in = test_blocks::NormalLike(random);
        std::uint8_t encoded[16];
        Bc5EncodeBlock(in.data(), encoded);
        Block out;
        Bc5DecodeBlock(encoded, out.data());
        // Eight levels over each channel's range: a step of range / 7 at most,
        // so every value lands within half a step (plus rounding).
        for (int c = 0; c < 2; ++c) {
            int lo = 255, hi = 0;
            for (int i = 0; i < 16; ++i) {
                lo = std::min<int>(lo, in[i * 4 + c]);
                hi = std::max<int>(hi, in[i * 4 + c]);
            }
            for (int i = 0; i < 16; ++i) {
                EXPECT_LE(std::abs(in[i * 4 + c] - out[i * 4 + c]), (hi - lo) / 14 + 1);
            }
        }
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i * 4 + 2], 0);
            EXPECT_EQ(out[i * 4 + 3], 255);
        }
    }
}

TEST(Bc4, ExtremesUseTheSixLevelPalette) {
    // Values at 0 and 255 with a cluster between: the palette with fixed 0
    // and 255 keeps all of them exact.
    std::uint8_t values[16] = {0,   255, 100, 101, 102, 103, 104, 0,
                               255, 100, 104, 0,   255, 102, 101, 103};
    std::uint8_t block[8];
    Bc4EncodeBlock(values, 1, block);
    EXPECT_LE(block[0], block[1]);
    std::uint8_t out[16];
    Bc4DecodeBlock(block, out, 1);
    for (int i = 0; i < 16; ++i) EXPECT_LE(std::abs(values[i] - out[i]), 1) << i;
}

}  // namespace
}  // namespace quorin::core
