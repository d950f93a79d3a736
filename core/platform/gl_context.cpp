/*
 * Holds the parts of OpenGL set-up that need no system call: context identities, the choice of a
 * pixel format and the search in an extension list. The only state is a count of deleted contexts,
 * which is mixed into each identity. The other functions depend on their arguments alone.
 */
#include "core/platform/gl_context.h"

#include <atomic>
#include <cstddef>

namespace quorin::core::platform {

namespace {

std::atomic<std::uint64_t> retiredContexts{0};

std::uint32_t Square(int value) {
    // Widened first, because squaring a large int would overflow; the result keeps the low 32
    // bits.
    const std::int64_t v = value;
    return static_cast<std::uint32_t>(v * v);
}

}  // namespace

void RetireGlContext() { retiredContexts.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t RetiredGlContexts() { return retiredContexts.load(std::memory_order_relaxed); }

std::uint64_t GlContextIdentity(const void* handle) {
    if (handle == nullptr) return 0;
    // The count sits from bit 40 up: handle 0x1000 gives 0x1000 before any deletion and
    // 0x10000001000 after one.
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)) ^
           (RetiredGlContexts() << 40);
}

int BestPixelFormat(std::span<const PixelFormatCandidate> candidates, int wishedSamples) {
    int best = -1;
    std::uint32_t bestMissing = 0, bestColour = 0, bestExtra = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PixelFormatCandidate& c = candidates[i];
        std::uint32_t missing = 0;
        if (c.alphaBits == 0) ++missing;
        if (c.depthBits == 0) ++missing;
        if (c.stencilBits == 0) ++missing;
        if (wishedSamples > 0 && c.samples == 0) ++missing;

        const std::uint32_t colour =
            Square(8 - c.redBits) + Square(8 - c.greenBits) + Square(8 - c.blueBits);
        const std::uint32_t extra = Square(24 - c.depthBits) + Square(8 - c.alphaBits) +
                                    Square(c.accumRedBits) + Square(c.accumGreenBits) +
                                    Square(c.accumBlueBits) + Square(c.accumAlphaBits) +
                                    Square(8 - c.stencilBits) + Square(wishedSamples - c.samples);

        // Strict comparisons in order of weight. A candidate with 5-6-5 colour and nothing missing
        // (colour 9 + 4 + 9 = 22) beats one with 8-8-8 colour and no stencil.
        const bool better = best < 0 || missing < bestMissing ||
                            (missing == bestMissing &&
                             (colour < bestColour || (colour == bestColour && extra < bestExtra)));
        if (better) {
            best = static_cast<int>(i);
            bestMissing = missing;
            bestColour = colour;
            bestExtra = extra;
        }
    }
    return best;
}

bool ExtensionListed(std::string_view list, std::string_view name) {
    // An empty name would match at every position.
    if (name.empty()) return false;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = list.find(name, from);
        if (at == std::string_view::npos) return false;
        const std::size_t end = at + name.size();
        const bool starts = at == 0 || list[at - 1] == ' ';
        const bool ends = end == list.size() || list[end] == ' ';
        if (starts && ends) return true;
        // A hit inside a longer word is no answer yet: looking for "GL_a" in "GL_ab GL_a", the
        // first hit ends at 'b' and the search goes on to the second.
        from = at + 1;
    }
}

}  // namespace quorin::core::platform
