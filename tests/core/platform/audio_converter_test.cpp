// Tracks of every channel count come out as stereo: mono on both sides, and
// surround layouts mixed down with centre and surrounds at -3 dB.

#include "core/platform/audio_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace quorin::core::platform;

constexpr float h = 0.70710678f;  // -3 dB

struct Weight {
    float left, right;
};

// The expected left and right weight of each channel, in WAV's order.
struct LayoutCase {
    int channels;
    std::vector<Weight> weights;
};

const LayoutCase kLayouts[] = {
    {1, {{1, 1}}},
    {2, {{1, 0}, {0, 1}}},
    {3, {{1, 0}, {0, 1}, {h, h}}},                                  // L R C
    {4, {{1, 0}, {0, 1}, {h, 0}, {0, h}}},                          // L R BL BR
    {5, {{1, 0}, {0, 1}, {h, h}, {h, 0}, {0, h}}},                  // L R C BL BR
    {6, {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}}},          // L R C LFE BL BR
    {7, {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, h}, {h, 0}, {0, h}}},  // ... BC SL SR
    {8, {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}, {h, 0}, {0, h}}},
    {9, {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}, {h, 0}, {0, h}, {0, 0}}},
};

// One frame per channel, holding `value` in that channel alone, then one
// frame with every channel at `value`.
template <typename Sample>
std::vector<Sample> Impulses(int channels, Sample value, Sample zero) {
    std::vector<Sample> frames(static_cast<std::size_t>(channels * (channels + 1)), zero);
    for (int c = 0; c < channels; ++c) {
        frames[static_cast<std::size_t>(c * channels + c)] = value;
        frames[static_cast<std::size_t>(channels * channels + c)] = value;
    }
    return frames;
}

template <typename Sample>
void ExpectDownmix(SampleFormat format, Sample value, Sample zero, float heard) {
    for (const LayoutCase& layout : kLayouts) {
        const int n = layout.channels;
        const std::vector<Sample> in = Impulses(n, value, zero);
        AudioConverter converter;
        ASSERT_TRUE(converter.Init(format, n, 48000, 48000));
        std::uint64_t frames = static_cast<std::uint64_t>(n + 1);
        std::vector<float> out(2 * frames, -9.0f);
        ASSERT_EQ(converter.Process(in.data(), frames, out.data(), frames), frames);
        float left = 0, right = 0;
        for (int c = 0; c < n; ++c) {
            EXPECT_NEAR(out[2 * c], heard * layout.weights[c].left, 1e-6f)
                << n << " channels, channel " << c;
            EXPECT_NEAR(out[2 * c + 1], heard * layout.weights[c].right, 1e-6f)
                << n << " channels, channel " << c;
            left += heard * layout.weights[c].left;
            right += heard * layout.weights[c].right;
        }
        EXPECT_NEAR(out[2 * n], left, 1e-5f) << n << " channels together";
        EXPECT_NEAR(out[2 * n + 1], right, 1e-5f) << n << " channels together";
    }
}

TEST(AudioConverter, MixesEveryLayoutDownToStereoInEachSampleFormat) {
    ExpectDownmix<float>(SampleFormat::F32, 0.5f, 0.0f, 0.5f);
    ExpectDownmix<std::int16_t>(SampleFormat::S16, 16384, 0, 0.5f);
    ExpectDownmix<std::uint8_t>(SampleFormat::U8, 192, 128, 0.5f);
}

TEST(AudioConverter, ResamplesTheMixedDownFrames) {
    // Six channels at half the output rate: every input frame becomes two,
    // the second halfway to the next, from the mixed-down values.
    constexpr int kChannels = 6;
    std::vector<float> in(4 * kChannels, 0.0f);
    for (int i = 0; i < 4; ++i) {
        in[i * kChannels + 2] = 0.1f * static_cast<float>(i + 1);  // centre
        in[i * kChannels + 5] = 0.2f;                              // back right
    }
    AudioConverter converter;
    ASSERT_TRUE(converter.Init(SampleFormat::F32, kChannels, 24000, 48000));
    std::uint64_t taken = 4;
    std::vector<float> out(2 * 7);
    ASSERT_EQ(converter.Process(in.data(), taken, out.data(), 7), 7u);
    for (int j = 0; j < 7; ++j) {
        const float centre = 0.1f + 0.05f * static_cast<float>(j);
        EXPECT_NEAR(out[2 * j], h * centre, 1e-6f) << j;
        EXPECT_NEAR(out[2 * j + 1], h * centre + h * 0.2f, 1e-6f) << j;
    }
}

}  // namespace
