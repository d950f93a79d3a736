// GPU culling without a device: pyramid sizes, record layouts, the runs'
// argument slices, and the pass's arithmetic on a CPU copy of the pyramid.
// The compute shader's text is compiled by glslang on Linux.

#include "core/rhi/d3d12/cull_plan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace d3d12 = quorin::core::rhi::d3d12;
using quorin::core::rhi::CullBox;
using quorin::core::rhi::IndexedDraw;

namespace {

// Camera at the origin looking down -z, 90 degrees, square, near 1, far 100,
// as four columns.
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
// Stored column by column, so [10] and [14] are the depth scale and offset, -101/99 and -200/99.
// The -1 at [11] makes clip w equal to -z, the distance in front of the camera.
const float kProjection[16] = {1,
                               0,
                               0,
                               0,
                               0,
                               1,
                               0,
                               0,
                               0,
                               0,
                               (kFar + kNear) / (kNear - kFar),
                               -1,
                               0,
                               0,
                               2 * kFar* kNear / (kNear - kFar),
                               0};
// The first element selects how a stored depth is read; 0 takes it unchanged.
const float kStandard[4] = {0, 0, 0, 0};

// Standard depth (0 near, 1 far) of a point at distance `distance`.
float DepthAt(float distance) {
    // For distance 10, ndc is (10.202 - 2.020) / 10 = 0.818 and the result is 0.909. Distances 1
    // and 100 give 0 and 1.
    const float z = -distance;
    const float ndc = (kProjection[10] * z + kProjection[14]) / -z;
    return ndc * 0.5f + 0.5f;
}

// The low corner comes first. The camera looks down -z, so z0 is the far side of the box and z1
// the near side.
CullBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return CullBox{x0, y0, z0, x1, y1, z1};
}

}  // namespace

TEST(CullPyramid, LevelsHalveDownToOne) {
    // Each side becomes the largest power of two below the picture's side. The longer one sets the
    // level count: 512 takes nine halvings to reach 1, hence ten levels.
    const d3d12::PyramidShape s = d3d12::PyramidFor(640, 360);
    EXPECT_EQ(s.width, 512u);
    EXPECT_EQ(s.height, 256u);
    EXPECT_EQ(s.levels, 10u);
    EXPECT_EQ(d3d12::PyramidLevelSide(512, 9), 1u);
    // The shorter side is already 1 at level 8 and must stay there, not drop to 0.
    EXPECT_EQ(d3d12::PyramidLevelSide(256, 9), 1u);
    EXPECT_EQ(d3d12::PyramidLevelSide(256, 3), 32u);
}

TEST(CullPlan, SwitchCapacityAndRunSlices) {
    EXPECT_FALSE(d3d12::CullingSwitchedOff(nullptr));
    EXPECT_FALSE(d3d12::CullingSwitchedOff(""));
    EXPECT_FALSE(d3d12::CullingSwitchedOff("1"));
    EXPECT_TRUE(d3d12::CullingSwitchedOff("0"));
    EXPECT_TRUE(d3d12::CullingSwitchedOff("0ff"));

    EXPECT_EQ(d3d12::ArgumentCapacity(0, 20), 0x10000u);
    // Capacity starts at 0x10000 and doubles until the need fits: 200000 exceeds 0x20000 (131072),
    // so it gets 0x40000. A capacity that is already large enough is kept.
    EXPECT_EQ(d3d12::ArgumentCapacity(0, 0x10001), 0x20000u);
    EXPECT_EQ(d3d12::ArgumentCapacity(0x10000, 0x10000), 0x10000u);
    EXPECT_EQ(d3d12::ArgumentCapacity(0x10000, 200000), 0x40000u);

    // Run i covers starts[i] up to starts[i + 1], so three runs need four entries. These hold 3, 0
    // and 7 draws, and the last entry is the total.
    const int starts[] = {0, 3, 3, 10};
    EXPECT_EQ(d3d12::CulledRunTable::TotalOf(starts, 3), 10);
    const int none[] = {0, 0};
    EXPECT_EQ(d3d12::CulledRunTable::TotalOf(none, 1), 0);
    EXPECT_EQ(d3d12::CulledRunTable::TotalOf(nullptr, 1), 0);
    EXPECT_EQ(d3d12::CulledRunTable::TotalOf(starts, 0), 0);

    d3d12::CulledRunTable runs;
    runs.Replace(starts, 3);
    std::uint64_t offset = 99;
    std::uint32_t count = 99;
    ASSERT_TRUE(runs.Arguments(0, offset, count));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(runs.Arguments(1, offset, count)) << "an empty run draws nothing";
    ASSERT_TRUE(runs.Arguments(2, offset, count));
    // The offset is in bytes: three draws come before this run, each with five 32-bit arguments,
    // so 3 * 20 = 60.
    EXPECT_EQ(offset, 60u);
    EXPECT_EQ(count, 7u);
    EXPECT_FALSE(runs.Arguments(-1, offset, count));
    EXPECT_FALSE(runs.Arguments(3, offset, count));
    runs.Clear();
    EXPECT_FALSE(runs.Arguments(0, offset, count));
}

TEST(CullPlan, RecordsHaveTheShaderLayout) {
    // Shader constants are packed in rows of 16 bytes that a vector may not straddle. The first 64
    // bytes have room for a 4 x 4 float matrix, and the pairs and scalars after it fill whole rows
    // up to mips at 96.
    EXPECT_EQ(offsetof(d3d12::CullParams, screen), 64u);
    EXPECT_EQ(offsetof(d3d12::CullParams, sourceSize), 72u);
    EXPECT_EQ(offsetof(d3d12::CullParams, targetSize), 80u);
    EXPECT_EQ(offsetof(d3d12::CullParams, samples), 88u);
    EXPECT_EQ(offsetof(d3d12::CullParams, count), 92u);
    EXPECT_EQ(offsetof(d3d12::CullParams, mips), 96u);
    EXPECT_EQ(offsetof(d3d12::CullParams, reverse), 112u);
    // The five 4-byte draw arguments fill bytes 0 to 19, so slot follows at 20. The box corners
    // start on 16-byte boundaries.
    EXPECT_EQ(offsetof(d3d12::CullCandidate, slot), 20u);
    EXPECT_EQ(offsetof(d3d12::CullCandidate, low), 32u);
    EXPECT_EQ(offsetof(d3d12::CullCandidate, high), 48u);

    // The draw lists its first index and base vertex before the instance count, so fields must be
    // matched by meaning. Distinct values make a swapped pair show up.
    const IndexedDraw draw{36, 120, -4, 7, 11};
    const d3d12::CullCandidate c = d3d12::CandidateFor(draw, Box(1, 2, 3, 4, 5, 6), 9);
    EXPECT_EQ(c.indexCount, 36u);
    EXPECT_EQ(c.instanceCount, 7u);
    EXPECT_EQ(c.firstIndex, 120u);
    EXPECT_EQ(c.baseVertex, -4);
    EXPECT_EQ(c.firstInstance, 11u);
    EXPECT_EQ(c.slot, 9u);
    EXPECT_EQ(c.low[2], 3.0f);
    EXPECT_EQ(c.low[3], 0.0f);
    EXPECT_EQ(c.high[0], 4.0f);
    EXPECT_EQ(c.high[3], 0.0f);
}

TEST(CullPyramid, TexelsHoldTheFarthestStandardDepth) {
    // 3 x 3 pixels: level 0 is 2 x 2, and texels past the picture count as far.
    const float depth[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    const d3d12::DepthPyramid p = d3d12::BuildPyramidOnCpu(depth, 3, 3, kStandard);
    ASSERT_EQ(p.size.levels, 2u);
    EXPECT_FLOAT_EQ(p.At(0, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(p.At(0, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(p.At(0, 0, 1), 1.0f);
    // The single texel of level 1 takes the maximum of 0.5, 1, 1 and 1, so one far texel keeps the
    // whole area from hiding anything.
    EXPECT_FLOAT_EQ(p.At(1, 0, 0), 1.0f);

    // Reversed depth keeps 1 = far in the pyramid, by the texture's mode.
    const float reversed[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    // Mode 1 turns each depth into 1 - depth, giving 0.1 to 0.4; the farthest, 0.4, is kept.
    const float mode1[4] = {1, 0, 0, 0};
    const d3d12::DepthPyramid r = d3d12::BuildPyramidOnCpu(reversed, 2, 2, mode1);
    ASSERT_EQ(r.size.levels, 1u);
    EXPECT_NEAR(r.At(0, 0, 0), 0.4f, 1e-6f);
    // Both results below fit far / (far - near) * (1 - depth) with near 0.1 and far 1000. A stored
    // 0 therefore lands slightly above 1 and is not clamped.
    const float mode2[4] = {2, 0.1f, 1000.0f, 0};
    EXPECT_NEAR(d3d12::StandardDepth(1.0f, mode2), 0.0f, 1e-6f);
    EXPECT_NEAR(d3d12::StandardDepth(0.0f, mode2), 1000.0f / 999.9f, 1e-5f);
    EXPECT_FLOAT_EQ(d3d12::StandardDepth(0.25f, kStandard), 0.25f);
}

TEST(CullVisibility, BoxesAgainstFrustumAndAWall) {
    // A wall at distance 10 over the left half of a 64 x 64 picture; the
    // right half is clear (far).
    constexpr int kSide = 64;
    std::vector<float> depth(kSide * kSide, 1.0f);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide / 2; ++x)
            depth[static_cast<std::size_t>(y) * kSide + x] = DepthAt(10.0f);
    const d3d12::DepthPyramid p = d3d12::BuildPyramidOnCpu(depth.data(), kSide, kSide, kStandard);
    const float screen[2] = {kSide, kSide};
    struct Case {
        const char* what;
        CullBox box;
        bool visible;
    };
    // With this projection, screen x is x / distance. The box behind the wall spans about -0.6 to
    // -0.38, inside the left half, and its nearest depth at distance 20 is 0.960, beyond the
    // wall's 0.909. The straddling box also touches the clear half, so it stays. A box crossing
    // the camera plane has no usable projection and must count as visible, even far to the side.
    const Case cases[] = {
        {"in front of the wall", Box(-3, -1, -6, -2, 1, -5), true},
        {"behind the wall", Box(-12, -1, -21, -8, 1, -20), false},
        {"behind the clear half", Box(8, -1, -21, 12, 1, -20), true},
        {"straddling both halves behind the wall", Box(-5, -1, -21, 5, 1, -20), true},
        {"crossing the camera plane", Box(-40, -1, -5, -30, 1, 1), true},
        {"beyond the far plane", Box(-1, -1, -300, 1, 1, -200), false},
        {"off screen to the right", Box(20, -1, -6, 21, 1, -5), false},
        {"off screen above", Box(-1, 30, -6, 1, 31, -5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12::BoxVisible(c.box, kProjection, screen, p), c.visible) << c.what;
    }
    // Without the wall every box in view is visible.
    std::vector<float> clear(kSide * kSide, 1.0f);
    const d3d12::DepthPyramid open =
        d3d12::BuildPyramidOnCpu(clear.data(), kSide, kSide, kStandard);
    EXPECT_TRUE(d3d12::BoxVisible(cases[1].box, kProjection, screen, open));
}

TEST(CullShader, EveryEntryCompilesAsHlsl) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with glslang on Linux; the device suite compiles it on Windows";
#endif
    ASSERT_EQ(std::system("glslangValidator -v >/dev/null 2>&1"), 0)
        << "glslangValidator (glslang-tools) is needed";
    const std::string text = d3d12::CullShaderText();
    struct Variant {
        const char* entry;
        std::string source;
    };
    // The define has to stand before the text for the preprocessor to see it, so the multisampled
    // form is built by prepending.
    const Variant variants[] = {{"first", text},
                                {"first", "#define MULTISAMPLE 1\n" + text},
                                {"down", text},
                                {"cull", text}};
    int n = 0;
    for (const Variant& v : variants) {
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
                                           ("quorin_cull_" + std::to_string(n++) + ".hlsl");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the compiler opens it.
        std::ofstream(file, std::ios::binary) << v.source;
        const std::string command = std::string("glslangValidator -D -V -S comp -e ") + v.entry +
                                    " -o /dev/null '" + file.string() + "' 2>&1";
        std::string output;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        // The output is read to its end first, so the compiler cannot block on a full pipe; pclose
        // then returns its exit status.
        EXPECT_EQ(::pclose(pipe), 0) << v.entry << ":\n" << output;
        std::filesystem::remove(file);
    }
}
