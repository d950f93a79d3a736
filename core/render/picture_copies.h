#pragma once
// A drawing cache for opaque pictures shown scaled at the same place frame
// after frame (a card's picture, a details panel's). Sampling a mipmapped
// picture trilinearly costs a software rasteriser several times what copying
// one texel to a pixel does; so the pixels a picture lays at a place in whole
// pixels are read back once, right after it is drawn there, and later draws
// of the same picture, part and tint at that very place lay that copy one to
// one instead (a place is read back the second time the picture is drawn
// there, so a list scrolling by whole pixels reads nothing). Elsewhere (another place, a fractional
// one, partly outside what is visible) the picture is drawn as it always is, so every frame lays
// the same pixels the direct draw would. Main thread only; the owner releases
// the copies (Release) while the context lives, and whenever the pictures
// they were made from are released or replaced.

#include <cstdint>
#include <vector>

#include "core/rhi/types.h"

namespace quorin::core::render2d {

class PictureCopies {
public:
    // Places kept at most; a new one replaces the least recently drawn.
    static constexpr int kMaxCopies = 24;

    PictureCopies() = default;
    PictureCopies(const PictureCopies&) = delete;
    PictureCopies& operator=(const PictureCopies&) = delete;

    // `texture`'s `source` into `dest` (pixels of the current target) as
    // DrawOpaqueImage draws it; `texture` must have no see-through texel. A
    // place not wholly inside the target and the scissor box is drawn
    // directly and not kept.
    void Draw(Texture texture, Rectangle source, Rectangle dest, Color tint);
    void Release();
    // Places with a copy now.
    int Kept() const { return static_cast<int>(copies.size()); }

private:
    struct Copy {
        unsigned picture = 0;
        Rectangle source{};
        Rectangle dest{};
        Color tint{};
        Texture pixels{};
        std::uint64_t context = 0;
        std::uint64_t drawn = 0;
    };
    std::vector<Copy> copies;
    // Places drawn once and not read back yet (no pixels), oldest first.
    std::vector<Copy> seen;
    std::uint64_t draws = 0;
};

}  // namespace quorin::core::render2d
