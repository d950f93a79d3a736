/*
 * Checks the parts of the context code that need no window: choosing a pixel format, finding a
 * name in an extension list and telling contexts apart. BestPixelFormat answers with a position in
 * the list it is given, not with the format's own number, and with -1 for an empty list. The
 * identity tests compare against the current retirement count, since that count belongs to the
 * whole process.
 */
#include "core/platform/gl_context.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::core::platform {
namespace {

// The number only labels the candidate; in the tests Format(2, ...) usually sits at position 1,
// and 1 is the expected answer.
PixelFormatCandidate Format(int number, int depth, int stencil, int samples = 0, int alpha = 8) {
    PixelFormatCandidate c;
    c.redBits = c.greenBits = c.blueBits = 8;
    c.alphaBits = alpha;
    c.depthBits = depth;
    c.stencilBits = stencil;
    c.samples = samples;
    c.format = number;
    return c;
}

// More depth than needed, 32 bits, does not make up for having no stencil.
TEST(PixelFormat, MissingStencilLosesToExactDepthAndStencil) {
    const std::vector<PixelFormatCandidate> formats = {Format(1, 32, 0), Format(2, 24, 8)};
    EXPECT_EQ(BestPixelFormat(formats, 0), 1);
}

TEST(PixelFormat, MultisamplingWishPrefersSampledFormatButAcceptsNone) {
    const std::vector<PixelFormatCandidate> formats = {Format(1, 24, 8, 0), Format(2, 24, 8, 4)};
    EXPECT_EQ(BestPixelFormat(formats, 4), 1);
    // With no multisampling wished for, the sampled format loses to the plain one.
    EXPECT_EQ(BestPixelFormat(formats, 0), 0);

    // Without any sampled format the penalty is the same for all and the
    // choice between them does not change.
    const std::vector<PixelFormatCandidate> flat = {Format(1, 16, 8), Format(2, 24, 8)};
    EXPECT_EQ(BestPixelFormat(flat, 4), 1);
}

// Five bits per colour lose although their depth of 24 beats 16. The two formats left are equal,
// so position 1 wins over 2.
TEST(PixelFormat, ColourOutweighsDepthAndTieKeepsEarlier) {
    PixelFormatCandidate lowColour = Format(1, 24, 8);
    lowColour.redBits = lowColour.greenBits = lowColour.blueBits = 5;
    const std::vector<PixelFormatCandidate> formats = {lowColour, Format(2, 16, 8),
                                                       Format(3, 16, 8)};
    EXPECT_EQ(BestPixelFormat(formats, 0), 1);
    EXPECT_EQ(BestPixelFormat({}, 0), -1);
}

TEST(PixelFormat, AccumulationAndMissingAlphaCount) {
    PixelFormatCandidate accum = Format(1, 24, 8);
    accum.accumRedBits = 16;
    const PixelFormatCandidate noAlpha = Format(2, 24, 8, 0, 0);
    const std::vector<PixelFormatCandidate> formats = {noAlpha, accum};
    EXPECT_EQ(BestPixelFormat(formats, 0), 1);  // a missing alpha is worse than accumulation
}

TEST(Extensions, OnlyWholeWordsCount) {
    struct Case {
        const char* list;
        const char* name;
        bool found;
    };
    // The names overlap on purpose: a longer name that starts or ends with the wanted one is no
    // match, yet the search must go on after it, as in the "XWGL" row. An empty name is never
    // found.
    const Case cases[] = {
        {"WGL_ARB_create_context WGL_ARB_create_context_profile", "WGL_ARB_create_context", true},
        {"WGL_ARB_create_context_profile", "WGL_ARB_create_context", false},
        {"WGL_ARB_create_context_profileX WGL_EXT_swap_control", "WGL_ARB_create_context_profile",
         false},
        {"A WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
        {"XWGL_EXT_swap_control WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
        {"", "WGL_EXT_swap_control", false},
        {"anything", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtensionListed(c.list, c.name), c.found) << c.list;
}

TEST(GlContextIdentity, RetiringChangesTheIdentityOfAReusedHandle) {
    int storage = 0;
    const void* handle = &storage;
    EXPECT_EQ(GlContextIdentity(nullptr), 0u);
    const std::uint64_t retired = RetiredGlContexts();
    const std::uint64_t before = GlContextIdentity(handle);
    RetireGlContext();
    EXPECT_EQ(RetiredGlContexts(), retired + 1);
    EXPECT_NE(GlContextIdentity(handle), before);
    // XOR of the two identities cancels the handle's share and leaves the count's, shifted up by
    // 40 bits. With a count of 3 before, that is 3 ^ 4 = 7, shifted.
    EXPECT_EQ(GlContextIdentity(handle) ^ before, (retired ^ (retired + 1)) << 40);
}

TEST(GlContextIdentity, NoContextBeforeAnyWindow) {
    EXPECT_EQ(CurrentGlContext(), 0u);
    EXPECT_EQ(GlProcAddress("glClear"), nullptr);
}

}  // namespace
}  // namespace quorin::core::platform
