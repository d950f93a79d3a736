// Scene target and scene capture against a real OpenGL context: formats,
// fallbacks forced by failures injected into the device's answers, that an
// unchanged request makes nothing, and the pixels that resolve and capture copy.
#include <gtest/gtest.h>

#include <set>

#include "core/render/render_target.h"
#include "core/gpu_assets/device_session.h"
#include "core/render/scene_capture.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"
#include "tests/core/render/gl_support.h"

namespace {

// The variable exists only so that its initializer runs before main: googletest has to know the
// environment before RUN_ALL_TESTS, and it takes ownership of the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

using quorin::core::LoadFloatRenderTexture;
using quorin::core::RenderTarget;
using quorin::core::RenderTargetProbes;
using quorin::core::SceneCapture;
namespace rhi = quorin::core::rhi;

// Completeness checks are numbered from 1; those listed in `failing` answer false.
int completenessChecks = 0;
std::set<int> failing;
int samplesOffered = 0;  // 0: ask the device

// The counter goes up before the lookup, so the first check is number 1. An injected failure
// returns without asking the device; any other check gets the device's real answer.
bool InjectedComplete(unsigned framebuffer) {
    ++completenessChecks;
    if (failing.count(completenessChecks) != 0) return false;
    return rhi::FramebufferComplete(framebuffer);
}
int InjectedSamples() { return samplesOffered != 0 ? samplesOffered : rhi::MaxSamples(); }

// Stands for "nothing was made": a failed load must not leave a stray id, size or format behind
// for a caller to use.
bool AllZero(const RenderTexture& t) {
    return t.id == 0 && t.texture.id == 0 && t.texture.width == 0 && t.texture.format == 0 &&
           t.depth.id == 0 && t.depth.width == 0 && t.depth.format == 0;
}

// Assumes four bytes per pixel, so the tests call it on textures they requested without floating
// point. For (15, 7) in a texture 16 wide the offset is (7 * 16 + 15) * 4 = 508, the last pixel of
// a 16 x 8 image. The colour is copied out before the image is freed.
Color PixelOf(const Texture& texture, int x, int y) {
    Image image = rhi::ReadTexture(texture);
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(y) * image.width + x) * 4;
    const Color c{p[0], p[1], p[2], p[3]};
    quorin::core::FreeImage(image);
    return c;
}

void Fill(unsigned framebuffer, Color color) {
    rhi::BindFramebuffer(framebuffer);
    rhi::ClearTarget(color);
    rhi::UnbindFramebuffer();
}

// Each test runs with the two device questions, completeness and sample count, routed through the
// injected functions above. The counter, the failing set and the sample override are globals, so
// SetUp resets them; otherwise one test's numbering would shift the failures of the next.
class RenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        completenessChecks = 0;
        failing.clear();
        samplesOffered = 0;
        RenderTargetProbes() = {InjectedComplete, InjectedSamples};
        ASSERT_TRUE(rhi::TargetsSupported());
    }
    // googletest calls TearDown even when SetUp stopped early, hence the check for a missing
    // context before any release. The probes go back to the device's own functions because they
    // outlive the fixture.
    void TearDown() override {
        if (render_test::context == nullptr) return;
        target.Release();
        RenderTargetProbes() = {rhi::FramebufferComplete, rhi::MaxSamples};
    }
    bool DeviceMultisamples() const { return rhi::MaxSamples() >= 4; }
    RenderTarget target;
};

TEST_F(RenderTargetTest, FloatTextureHasItsFormatsOrIsAllZero) {
    RenderTexture made = LoadFloatRenderTexture(8, 4, true);
    ASSERT_NE(made.id, 0u);
    EXPECT_EQ(made.texture.format, 13);
    EXPECT_EQ(made.texture.mipmaps, 1);
    EXPECT_EQ(made.texture.width, 8);
    EXPECT_EQ(made.depth.format, 19);
    EXPECT_NE(made.depth.id, 0u);
    quorin::core::ReleaseRenderTexture(made, 0);

    RenderTexture colourOnly = LoadFloatRenderTexture(8, 4, false);
    EXPECT_NE(colourOnly.id, 0u);
    EXPECT_EQ(colourOnly.depth.id, 0u);
    quorin::core::ReleaseRenderTexture(colourOnly, 0);

    // The count runs on through the test, so adding 1 selects exactly the next check, the one made
    // by the load below.
    failing = {completenessChecks + 1};
    EXPECT_TRUE(AllZero(LoadFloatRenderTexture(8, 4, true)));
}

TEST_F(RenderTargetTest, SameRequestTwiceMakesNothingTheSecondTime) {
    ASSERT_TRUE(target.Init());
    ASSERT_TRUE(target.Resize(32, 16, true, true));
    EXPECT_EQ(target.Scene().texture.format, target.FloatTargetsWork() ? 13 : 7);
    EXPECT_EQ(target.Multisampled(), DeviceMultisamples());
    const unsigned scene = target.Scene().id;
    // Comparing ids alone is not enough, because OpenGL may hand out a deleted name again. An
    // unchanged check count shows that no new framebuffer was verified either.
    const int checks = completenessChecks;
    ASSERT_TRUE(target.Resize(32, 16, true, true));
    EXPECT_EQ(target.Scene().id, scene);
    EXPECT_EQ(completenessChecks, checks);
    ASSERT_TRUE(target.Resize(32, 16, false, true));  // a change makes a new one
    EXPECT_FALSE(target.Multisampled());
    // Without multisampling both accessors give the same framebuffer, so drawing goes straight
    // into the scene.
    EXPECT_EQ(target.Target().id, target.Scene().id);
}

// Losing floating point and losing multisampling are separate steps. Failing check 1, 2 or 3 alone
// drops the scene to format 7 but keeps multisampling; failing 3 and 4 drops both, and Resize
// still succeeds with a usable scene.
TEST_F(RenderTargetTest, FallbacksStepDownFromInjectedFailures) {
    if (!DeviceMultisamples()) GTEST_SKIP() << "device without 4 samples";
    struct Case {
        const char* what;
        std::set<int> failing;  // 1: the probe of Init, then each check of Resize in turn
        bool floatWorks;
        bool multisampled;
    } cases[] = {
        {"everything works", {}, true, true},
        {"no float targets", {1}, false, true},
        {"float target incomplete", {2}, false, true},
        {"float multisampling incomplete", {3}, false, true},
        {"no multisampling at all", {3, 4}, false, false},
    };
    for (const Case& c : cases) {
        RenderTarget t;
        // Numbering restarts for each case, so that the probe in Init is check 1 again and the
        // numbers in the table hold.
        completenessChecks = 0;
        failing = c.failing;
        ASSERT_TRUE(t.Init()) << c.what;
        ASSERT_TRUE(t.Resize(16, 16, true, true)) << c.what;
        EXPECT_EQ(t.FloatTargetsWork(), c.floatWorks) << c.what;
        EXPECT_EQ(t.FloatingPoint(), c.floatWorks) << c.what;
        EXPECT_EQ(t.Scene().texture.format, c.floatWorks ? 13 : 7) << c.what;
        EXPECT_EQ(t.Multisampled(), c.multisampled) << c.what;
        EXPECT_NE(t.Scene().id, 0u) << c.what;
        // The fallback has to be remembered together with the request. If Resize compared the
        // request with what it finally got, it would try floating point again here, and the later
        // check numbers are not in the failing set.
        const int checks = completenessChecks;
        const unsigned scene = t.Scene().id;
        ASSERT_TRUE(t.Resize(16, 16, true, true)) << c.what;
        EXPECT_EQ(completenessChecks, checks) << c.what << ": the same request made something";
        EXPECT_EQ(t.Scene().id, scene) << c.what;
        t.Release();
        EXPECT_EQ(t.Scene().id, 0u);
    }
}

// Two samples are fewer than needed, so Resize succeeds without a multisampled framebuffer instead
// of settling for a lower count.
TEST_F(RenderTargetTest, TwoSamplesMeanNoMultisampledFramebuffer) {
    samplesOffered = 2;
    ASSERT_TRUE(target.Init());
    ASSERT_TRUE(target.Resize(8, 8, true, false));
    EXPECT_FALSE(target.Multisampled());
    EXPECT_EQ(target.Target().id, target.Scene().id);
    Fill(target.Scene().id, {10, 200, 30, 255});
    target.Resolve();  // nothing to resolve: the scene keeps its pixels
    EXPECT_EQ(PixelOf(target.Scene().texture, 3, 3).g, 200);
}

TEST_F(RenderTargetTest, ResolveBringsTheMultisampledPixelsToTheScene) {
    if (!DeviceMultisamples()) GTEST_SKIP() << "device without 4 samples";
    ASSERT_TRUE(target.Init());
    ASSERT_TRUE(target.Resize(16, 8, true, false));
    ASSERT_TRUE(target.Multisampled());
    EXPECT_NE(target.Target().id, target.Scene().id);
    EXPECT_EQ(target.Target().texture.width, 16);
    // The two framebuffers start with different colours, so the values read at the end can only
    // have come through Resolve. The pixel read, (15, 7), is the far corner of 16 x 8, which a
    // copy of too small an area would miss.
    Fill(target.Scene().id, {0, 0, 0, 255});
    Fill(target.Target().id, {20, 220, 40, 255});
    target.Resolve();
    const Color c = PixelOf(target.Scene().texture, 15, 7);
    EXPECT_EQ(c.r, 20);
    EXPECT_EQ(c.g, 220);
    EXPECT_EQ(c.b, 40);
}

TEST_F(RenderTargetTest, CaptureCopiesWholeOrOneRectangle) {
    SceneCapture capture;
    // A zero width is refused and leaves the copy empty.
    EXPECT_FALSE(capture.Resize(0, 100, false));
    EXPECT_TRUE(AllZero(capture.Copy()));
    ASSERT_TRUE(capture.Resize(16, 16, false));
    EXPECT_EQ(capture.Copy().texture.format, 7);
    EXPECT_EQ(capture.Copy().depth.format, 0);
    const unsigned made = capture.Copy().id;
    const int checks = completenessChecks;
    ASSERT_TRUE(capture.Resize(16, 16, false));
    EXPECT_EQ(capture.Copy().id, made);
    EXPECT_EQ(completenessChecks, checks);

    RenderTexture source = rhi::CreateRenderTarget(16, 16);
    ASSERT_NE(source.id, 0u);
    Fill(source.id, {200, 0, 0, 255});
    capture.Capture(source);
    rhi::UnbindFramebuffer();
    EXPECT_EQ(PixelOf(capture.Copy().texture, 12, 12).r, 200);

    // The new colour has no red, so a red of 200 at (12, 12) can only remain from the first
    // capture. The 8 x 8 rectangle covers (2, 2) but not (12, 12).
    Fill(source.id, {0, 0, 180, 255});
    capture.Capture(source, 0, 0, 8, 8);
    rhi::UnbindFramebuffer();
    EXPECT_EQ(PixelOf(capture.Copy().texture, 2, 2).b, 180);
    EXPECT_EQ(PixelOf(capture.Copy().texture, 12, 12).r, 200);  // outside: untouched

    // Unlike RenderTarget, the capture does not step down to another format: one failed check
    // makes Resize return false. Releasing first means the empty copy at the end shows that the
    // failed attempt left nothing behind.
    failing = {completenessChecks + 1};
    capture.Release();
    EXPECT_FALSE(capture.Resize(16, 16, true));
    EXPECT_TRUE(AllZero(capture.Copy()));
    quorin::core::ReleaseRenderTexture(source, 0);
}

}  // namespace
