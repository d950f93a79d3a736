// Texture mip streaming on a real context (hidden SDL window, Mesa under Xvfb
// in CI): which textures stream, the levels requests ask for, reads, uploads
// within the frame budget, wasted reads and the return to the floor.
#include "core/gpu_assets/texture_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "core/gpu_assets/bc7.h"
#include "core/gpu_assets/device_session.h"
#include "core/rhi/api.h"
#include "tests/core/render/gl_support.h"
#include "tests/support/test_support.h"

using namespace quorin::core;

namespace {

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

namespace fs = std::filesystem;
using quorin::test::TempDir;

// A BC7 texture of the given size whose blocks are one colour per level.
CookedTexture Fabricated(int width, int height) {
    CookedTexture t;
    t.width = width;
    t.height = height;
    t.format = kFormatBc7;
    int w = width, h = height;
    for (int i = 0; i < CookedLevelCount(width, height); ++i) {
        std::vector<unsigned char> level(static_cast<std::size_t>((w + 3) / 4) * ((h + 3) / 4) *
                                         16);
        for (std::size_t b = 0; b < level.size(); b += 16) {
            level[b] = 0x40;  // mode 6
            for (int k = 1; k < 16; ++k) level[b + k] = static_cast<unsigned char>(0x5A + i);
        }
        t.levels.push_back(std::move(level));
        w = w > 3 ? w >> 1 : 1;
        h = h > 3 ? h >> 1 : 1;
    }
    return t;
}

std::uint64_t BytesFrom(const CookedTexture& t, int level) {
    std::uint64_t sum = 0;
    for (std::size_t i = static_cast<std::size_t>(level); i < t.levels.size(); ++i)
        sum += t.levels[i].size();
    return sum;
}

// The GPU texture's first texel against the given level's first block: the
// texture's finest level must be that level of the cooked chain.
void ExpectFinestLevel(unsigned id, const CookedTexture& t, int level) {
    const int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
    Image read = rhi::ReadTexture(Texture{id, w, h, 1, 7});
    ASSERT_NE(read.data, nullptr);
    std::uint8_t expected[64];
    Bc7DecodeBlock(t.levels[static_cast<std::size_t>(level)].data(), expected);
    const auto* got = static_cast<const std::uint8_t*>(read.data);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got[c], expected[c]) << "level " << level;
    FreeImage(read);
}

// Waits for every read in flight.
void WaitForReads() {
    for (int i = 0; i < 1000 && TextureStreaming().loading > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(TextureStreaming().loading, 0);
}

class TextureStream : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        scope_ = std::make_unique<DeviceScope>(Device::Graphics);
    }
    void TearDown() override {
        for (unsigned id : made_) {
            ForgetStreamedTexture(id);
            rhi::DestroyTexture(id);
        }
        scope_.reset();
    }
    // Writes the texture's file and creates it streamed.
    unsigned Streamed(const CookedTexture& t, const char* name) {
        const fs::path path = dir_ / name;
        EXPECT_TRUE(WriteCookedTexture(path, t));
        const unsigned id = CreateStreamedTexture(t, path);
        if (id != 0) made_.push_back(id);
        return id;
    }
    // One frame in which the callback makes its requests.
    template <typename Requests>
    void Frame(Requests requests) {
        requests();
        UpdateTextureStreaming();
    }

    TempDir dir_;
    std::unique_ptr<DeviceScope> scope_;
    std::vector<unsigned> made_;
};

TEST_F(TextureStream, OnlyLargeTexturesWithAFileStream) {
    EXPECT_EQ(Streamed(Fabricated(256, 128), "small.qrntex"), 0u);
    EXPECT_EQ(CreateStreamedTexture(Fabricated(1024, 1024), {}), 0u);
    CookedTexture single = Fabricated(512, 512);
    single.levels.resize(1);
    EXPECT_EQ(CreateStreamedTexture(single, dir_ / "single.qrntex"), 0u);

    const TextureStreamingCounts before = TextureStreaming();
    const CookedTexture medium = Fabricated(512, 512), large = Fabricated(1024, 512);
    const unsigned a = Streamed(medium, "medium.qrntex");
    const unsigned b = Streamed(large, "large.qrntex");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(StreamedTextureSide(a), 512);
    EXPECT_EQ(StreamedTextureSide(b), 1024);
    EXPECT_EQ(StreamedTextureSide(a + b + 1000), 0);
    const TextureStreamingCounts after = TextureStreaming();
    EXPECT_EQ(after.textures, before.textures + 2);
    // Floors: level 1 (256) and level 2 (256 x 128).
    EXPECT_EQ(after.residentBytes - before.residentBytes,
              BytesFrom(medium, 1) + BytesFrom(large, 2));
    EXPECT_EQ(after.fullBytes - before.fullBytes, BytesFrom(medium, 0) + BytesFrom(large, 0));

    ForgetStreamedTexture(a + b + 1000);  // not streamed: nothing happens
    EXPECT_EQ(TextureStreaming().textures, after.textures);
}

TEST_F(TextureStream, RequestsReadThenUpgrade) {
    const CookedTexture t = Fabricated(2048, 2048);  // floor level 3
    const unsigned id = Streamed(t, "t.qrntex");
    ASSERT_NE(id, 0u);
    const TextureStreamingCounts start = TextureStreaming();
    const auto resident = [&] { return TextureStreaming().residentBytes - start.residentBytes; };

    // Sizes that ask for the floor or coarser start no read.
    for (float pixels : {8.0f, 16.0f}) Frame([&] { RequestTexturePixels(id, pixels); });
    EXPECT_EQ(TextureStreaming().reads, start.reads);

    // Levels 3 and 1 in one frame: level 1 stands. The read is submitted.
    Frame([&] {
        RequestTextureLevel(id, 3);
        RequestTextureLevel(id, 1);
    });
    EXPECT_EQ(TextureStreaming().reads, start.reads + 1);
    WaitForReads();
    // Asked again: 64 pixels of a 2048 texture is level 1 too; uploaded.
    Frame([&] { RequestTexturePixels(id, 64.0f); });
    EXPECT_EQ(TextureStreaming().upgrades, start.upgrades + 1);
    EXPECT_EQ(resident(), BytesFrom(t, 1) - BytesFrom(t, 3));
    ExpectFinestLevel(id, t, 1);

    // Full resolution: 0, negative, NaN and 1e30 all ask for level 0.
    for (float pixels : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
        const std::uint64_t reads = TextureStreaming().reads;
        Frame([&] { RequestTexturePixels(id, pixels); });
        EXPECT_EQ(TextureStreaming().reads, reads + 1) << pixels;
        WaitForReads();
        // Not asked in the next frame: the read is wasted.
        const std::uint64_t wasted = TextureStreaming().wasted;
        Frame([] {});
        EXPECT_EQ(TextureStreaming().wasted, wasted + 1) << pixels;
    }
    EXPECT_EQ(resident(), BytesFrom(t, 1) - BytesFrom(t, 3));
    Frame([&] { RequestTexturePixels(id, 128.0f); });
    WaitForReads();
    Frame([&] { RequestTexturePixels(id, 128.0f); });
    EXPECT_EQ(resident(), BytesFrom(t, 0) - BytesFrom(t, 3));
    EXPECT_EQ(TextureStreaming().upgrades, start.upgrades + 2);
}

TEST_F(TextureStream, ReturnsToTheFloorAfterIdleFrames) {
    const CookedTexture t = Fabricated(1024, 1024);  // floor level 2
    const unsigned id = Streamed(t, "idle.qrntex");
    ASSERT_NE(id, 0u);
    const TextureStreamingCounts start = TextureStreaming();
    ExpectFinestLevel(id, t, 2);
    Frame([&] { RequestTextureLevel(id, 0); });
    WaitForReads();
    Frame([&] { RequestTextureLevel(id, 0); });  // last request in this frame
    ExpectFinestLevel(id, t, 0);
    ASSERT_EQ(TextureStreaming().residentBytes - start.residentBytes,
              BytesFrom(t, 0) - BytesFrom(t, 2));
    for (int i = 0; i < 3599; ++i) UpdateTextureStreaming();
    EXPECT_EQ(TextureStreaming().downgrades, start.downgrades);
    UpdateTextureStreaming();
    EXPECT_EQ(TextureStreaming().downgrades, start.downgrades + 1);
    EXPECT_EQ(TextureStreaming().residentBytes, start.residentBytes);
    ExpectFinestLevel(id, t, 2);
}

TEST_F(TextureStream, FrameBudgetDefersTheSecondUpload) {
    // Two textures of 12 MiB from level 0: the lower id goes first, the
    // other keeps its read for the next frame that still asks for it.
    const CookedTexture t = Fabricated(3072, 3072);
    const unsigned a = Streamed(t, "a.qrntex");
    const unsigned b = Streamed(t, "b.qrntex");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const TextureStreamingCounts start = TextureStreaming();
    const auto both = [&] {
        RequestTextureLevel(a, 0);
        RequestTextureLevel(b, 0);
    };
    Frame(both);
    WaitForReads();
    Frame(both);
    EXPECT_EQ(TextureStreaming().upgrades, start.upgrades + 1);
    EXPECT_EQ(TextureStreaming().wasted, start.wasted);
    Frame(both);
    EXPECT_EQ(TextureStreaming().upgrades, start.upgrades + 2);
    EXPECT_EQ(TextureStreaming().residentBytes - start.residentBytes,
              2 * (BytesFrom(t, 0) - BytesFrom(t, 4)));
}

TEST_F(TextureStream, AFileOfAnotherSizeIsNeverUploaded) {
    // Same level count (12), other height: its levels would not fit.
    const CookedTexture t = Fabricated(2048, 2048);
    const unsigned id = Streamed(t, "changed.qrntex");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WriteCookedTexture(dir_ / "changed.qrntex", Fabricated(2048, 1024)));
    const TextureStreamingCounts start = TextureStreaming();
    for (int i = 0; i < 3; ++i) {
        Frame([&] { RequestTextureLevel(id, 0); });
        WaitForReads();
    }
    const TextureStreamingCounts end = TextureStreaming();
    EXPECT_EQ(end.upgrades, start.upgrades);
    EXPECT_EQ(end.reads, start.reads + 3);  // asked again each frame, read again
    EXPECT_EQ(end.residentBytes, start.residentBytes);
}

TEST_F(TextureStream, EntriesOfAClosedSessionAreDropped) {
    const unsigned id = Streamed(Fabricated(1024, 1024), "session.qrntex");
    ASSERT_NE(id, 0u);
    const int before = TextureStreaming().textures;
    scope_ = std::make_unique<DeviceScope>(Device::Graphics);  // a new session
    UpdateTextureStreaming();
    EXPECT_EQ(TextureStreaming().textures, before - 1);
    EXPECT_EQ(StreamedTextureSide(id), 0);
}

TEST(TextureStreamSwitch, ZeroTurnsStreamingOff) {
    REQUIRE_CONTEXT();
    // The switch is read once per process, so each value runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto created = [](const char* value) {
        quorin::test::ScopedEnv env("QUORIN_STREAMING_MIPS", value);
        DeviceScope scope(Device::Graphics);
        TempDir dir;
        const CookedTexture t = Fabricated(1024, 1024);
        WriteCookedTexture(dir / "t.qrntex", t);
        const unsigned id = CreateStreamedTexture(t, dir / "t.qrntex");
        std::exit(id != 0 ? 1 : 0);
    };
    // Any value that begins with "0" turns it off; others leave it on (tests
    // above run without the variable).
    EXPECT_EXIT(created("0sim"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(created("1"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
