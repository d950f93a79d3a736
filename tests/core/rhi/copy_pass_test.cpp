// How render-target copies are made on Direct3D 12, decided without a device,
// and the copy shader checked by glslang's HLSL front end.

#include "core/rhi/d3d12/copy_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace d3d12 = quorin::core::rhi::d3d12;
using d3d12::CopyRect;
using d3d12::CopySide;
using d3d12::CopyWay;

namespace {

// Plain numbers, so the test builds without the DXGI header.
constexpr std::uint32_t kRgba8 = 28;   // DXGI_FORMAT_R8G8B8A8_UNORM
constexpr std::uint32_t kRgba16 = 10;  // DXGI_FORMAT_R16G16B16A16_FLOAT

// Leaves the depth range at its default; tests that need a reversed one set it afterwards.
CopySide Side(int width, int height, int samples, std::uint32_t format, bool drawable = true) {
    CopySide s;
    s.width = width;
    s.height = height;
    s.samples = samples;
    s.format = format;
    s.drawable = drawable;
    return s;
}

}  // namespace

// Rectangles are given by their edges, so {8, 8, 24, 16} is 16 by 8 and fits {0, 0, 16, 8} without
// scaling. {0, 32, 64, 0} has its vertical edges swapped, which asks for mirrored rows. A plain
// region copy needs equal size, direction and format and single samples; a resolve needs the whole
// multisampled source at equal size and format. Other copies are drawn, and when the target cannot
// be drawn to, a stretched copy is left out.
TEST(CopyPass, ChoosesRegionResolveOrDraw) {
    const CopySide plain64 = Side(64, 32, 1, kRgba8);
    const CopySide plain128 = Side(128, 64, 1, kRgba8);
    const CopySide samples64 = Side(64, 32, 4, kRgba8);
    struct Case {
        const char* what;
        CopySide source, target;
        CopyRect from, to;
        CopyWay way;
    } cases[] = {
        {"same size part", plain64, plain128, {8, 8, 24, 16}, {0, 0, 16, 8}, CopyWay::Region},
        {"stretched", plain64, plain128, {0, 0, 64, 32}, {0, 0, 128, 64}, CopyWay::Draw},
        {"mirrored rows", plain64, plain64, {0, 0, 64, 32}, {0, 32, 64, 0}, CopyWay::Draw},
        {"other format",
         plain64,
         Side(64, 32, 1, kRgba16),
         {0, 0, 64, 32},
         {0, 0, 64, 32},
         CopyWay::Draw},
        {"whole multisampled",
         samples64,
         plain64,
         {0, 0, 64, 32},
         {0, 0, 64, 32},
         CopyWay::Resolve},
        {"multisampled part", samples64, plain64, {0, 0, 32, 32}, {0, 0, 32, 32}, CopyWay::Draw},
        {"multisampled stretched",
         samples64,
         plain128,
         {0, 0, 64, 32},
         {0, 0, 128, 64},
         CopyWay::Draw},
        {"multisampled other format",
         samples64,
         Side(64, 32, 1, kRgba16),
         {0, 0, 64, 32},
         {0, 0, 64, 32},
         CopyWay::Draw},
        {"into multisampled", plain64, samples64, {0, 0, 64, 32}, {0, 0, 64, 32}, CopyWay::Draw},
        {"undrawable target",
         plain64,
         Side(128, 64, 1, kRgba8, false),
         {0, 0, 64, 32},
         {0, 0, 128, 64},
         CopyWay::Nothing},
        {"empty rectangles",
         plain64,
         Side(64, 32, 1, kRgba8, false),
         {4, 4, 4, 4},
         {0, 0, 0, 0},
         CopyWay::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12::ColorCopyWay(c.source, c.target, c.from, c.to), c.way) << c.what;
    }
}

TEST(CopyPass, PipelineKeyDepthModeAndConstants) {
    // The two flags become digits, followed by the two numbers. The bars keep these apart: without
    // them 28 and 1 would read like 2 and 81.
    EXPECT_EQ(d3d12::CopyPipelineKey(false, false, kRgba8, 1), "00|28|1");
    EXPECT_EQ(d3d12::CopyPipelineKey(true, true, 39, 4), "11|39|4");

    CopySide reversed = Side(8, 8, 1, 39);
    reversed.reversed = true;
    const CopySide standard = Side(8, 8, 1, 44);
    // Only depth leaving the reversed range is converted.
    EXPECT_EQ(d3d12::CopyDepthMode(true, reversed, standard, 2), 2);
    // The requested mode is passed on as it is, 1 or 2; the three cases below turn it into 0, for
    // equal ranges, for the opposite direction and for colour.
    EXPECT_EQ(d3d12::CopyDepthMode(true, reversed, standard, 1), 1);
    EXPECT_EQ(d3d12::CopyDepthMode(true, reversed, reversed, 2), 0);
    EXPECT_EQ(d3d12::CopyDepthMode(true, standard, reversed, 2), 0);
    EXPECT_EQ(d3d12::CopyDepthMode(false, reversed, standard, 2), 0);

    // The shader reads mode, a and b right behind the target size.
    const auto k = d3d12::CopyConstants({1, 2, 3, 4}, {5, 6, 7, 8}, 640, 480, 2, 0.1f, 100.0f);
    // The order must match the constants in the shader: two rectangles at 0 to 7, the size at 8
    // and 9, then mode, a and b at 10 to 12. The values are only passed through, so comparing
    // floats exactly is sound.
    const float expected[13] = {1, 2, 3, 4, 5, 6, 7, 8, 640, 480, 2, 0.1f, 100.0f};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(k[static_cast<std::size_t>(i)], expected[i]) << i;
}

TEST(CopyPass, EveryEntryOfTheShaderCompilesAsHlsl) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with glslang on Linux";
#else
    // A missing tool fails the test instead of skipping it, so the shader cannot go unchecked
    // unnoticed on Linux.
    ASSERT_EQ(std::system("glslangValidator -v >/dev/null 2>&1"), 0)
        << "glslangValidator (glslang-tools) is needed";
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "quorin_copy_pass.hlsl";
    // Each variant declares its own pixel entry and the vertex entry.
    for (const bool depth : {false, true}) {
        for (const bool samples : {false, true}) {
            // The temporary stream is closed at the end of the statement, so the validator started
            // below reads the complete text. Each of the four variants overwrites the one before.
            std::ofstream(file, std::ios::binary) << d3d12::CopyShaderText(depth, samples);
            const struct {
                const char* entry;
                const char* stage;
            } entries[] = {{"vs", "vert"}, {d3d12::CopyEntry(depth, samples), "frag"}};
            for (const auto& e : entries) {
                // -D reads the text as HLSL and -V compiles it to SPIR-V, which is thrown away.
                // The quotes allow spaces in the path, and 2>&1 brings error output into the pipe
                // for the message below.
                const std::string command = std::string("glslangValidator -D -V -S ") + e.stage +
                                            " -e " + e.entry + " -o /dev/null '" + file.string() +
                                            "' 2>&1";
                std::string output;
                std::FILE* pipe = ::popen(command.c_str(), "r");
                ASSERT_NE(pipe, nullptr);
                char buffer[512];
                while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
                // The output is read to its end first, so the validator does not block on a full
                // pipe. pclose gives 0 only when the command ended normally with status 0.
                EXPECT_EQ(::pclose(pipe), 0) << e.entry << ":\n" << output;
            }
        }
    }
    // These names must match the pixel entries in the shader text, since the loop above passes
    // them to the validator.
    EXPECT_STREQ(d3d12::CopyEntry(false, false), "color");
    EXPECT_STREQ(d3d12::CopyEntry(false, true), "colorMs");
    EXPECT_STREQ(d3d12::CopyEntry(true, false), "depth");
    EXPECT_STREQ(d3d12::CopyEntry(true, true), "depthMs");
    std::filesystem::remove(file);
#endif
}
