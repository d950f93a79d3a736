#include "core/render/picture_copies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gpu_assets/device_session.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/immediate.h"

namespace quorin::core::render2d {
namespace {

bool Whole(float v) { return std::isfinite(v) && v == std::floor(v); }

bool Same(Rectangle a, Rectangle b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The window's own pixels with the batch's plain 2D transform: a place is
// then the pixels it names, in a target whose size is `width` x `height`.
bool ScreenPixels(int& width, int& height) {
    const rhi::detail::DrawState& state = rhi::detail::drawState;
    if (state.targetActive || rhi::Shapes().transformInUse) return false;
    // The drawable's size, in the pixels glReadPixels counts.
    rhi::detail::CurrentSize(width, height);
    if (width <= 0 || height <= 0) return false;
    const Matrix plain = rhi::detail::WindowProjection(width, height);
    const Matrix identity = rhi::ops::Identity();
    return std::memcmp(&state.projection, &plain, sizeof(Matrix)) == 0 &&
           std::memcmp(&state.modelView, &identity, sizeof(Matrix)) == 0;
}

bool Inside(Rectangle inner, Rectangle outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

void PictureCopies::Draw(Texture texture, Rectangle source, Rectangle dest, Color tint) {
    if (texture.id == 0) return;
    // The copy is those pixels only where the quad covers whole pixels exactly
    // and its colour leaves blending out.
    int width = 0, height = 0;
    const bool keepable = tint.a == 255 && dest.width >= 1.0f && dest.height >= 1.0f &&
                          Whole(dest.x) && Whole(dest.y) && Whole(dest.width) &&
                          Whole(dest.height) && ScreenPixels(width, height);
    if (!keepable) {
        DrawOpaqueImage(texture, source, dest, tint);
        return;
    }
    ++draws;
    const std::uint64_t context = rhi::GraphicsContext();
    const Rectangle whole{0.0f, 0.0f, dest.width, dest.height};
    const auto match = [&](const Copy& c) {
        return c.picture == texture.id && c.context == context && Same(c.source, source) &&
               Same(c.dest, dest) && Same(c.tint, tint);
    };
    for (Copy& copy : copies) {
        if (match(copy)) {
            copy.drawn = draws;
            // The copy is the very pixels to lay: the batch draws it texel
            // for texel, with no tint or vertex colour to multiply by.
            rhi::Immediate& batch = rhi::Shapes();
            batch.copyWanted = true;
            DrawOpaqueImage(copy.pixels, whole, dest, Color{255, 255, 255, 255});
            batch.copyWanted = false;
            return;
        }
    }
    DrawOpaqueImage(texture, source, dest, tint);
    const Rectangle target{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    if (!Inside(dest, target)) return;
    const rhi::detail::DrawState& state = rhi::detail::drawState;
    if (state.scissorActive) {
        const Rectangle scissor{static_cast<float>(state.scissorX),
                                static_cast<float>(height - state.scissorY - state.scissorHeight),
                                static_cast<float>(state.scissorWidth),
                                static_cast<float>(state.scissorHeight)};
        if (!Inside(dest, scissor)) return;
    }
    // A place is read back only when the picture comes to it a second time: a
    // list scrolled by whole pixels meets new places frame after frame, and
    // reading each of them back would stall every frame of the scroll.
    const auto before = std::find_if(seen.begin(), seen.end(), match);
    if (before == seen.end()) {
        if (static_cast<int>(seen.size()) >= kMaxCopies) seen.erase(seen.begin());
        Copy place;
        place.picture = texture.id;
        place.source = source;
        place.dest = dest;
        place.tint = tint;
        place.context = context;
        seen.push_back(place);
        return;
    }
    seen.erase(before);
    Image laid = rhi::ReadTargetPixels(static_cast<int>(dest.x), static_cast<int>(dest.y),
                                       static_cast<int>(dest.width), static_cast<int>(dest.height));
    if (laid.data == nullptr) return;
    Copy copy;
    copy.pixels = rhi::CreateTexture(laid);
    FreeImage(laid);
    if (copy.pixels.id == 0) return;
    rhi::SetFilter(copy.pixels, rhi::Filter::Point);
    copy.picture = texture.id;
    copy.source = source;
    copy.dest = dest;
    copy.tint = tint;
    copy.context = context;
    copy.drawn = draws;
    if (static_cast<int>(copies.size()) >= kMaxCopies) {
        const auto oldest =
            std::min_element(copies.begin(), copies.end(),
                             [](const Copy& a, const Copy& b) { return a.drawn < b.drawn; });
        if (oldest->context == context) ReleaseTexture(oldest->pixels, 0);
        *oldest = copy;
        return;
    }
    copies.push_back(copy);
}

void PictureCopies::Release() {
    const std::uint64_t context = rhi::GraphicsContext();
    // A copy of a context gone went with it.
    for (Copy& copy : copies)
        if (copy.context == context) ReleaseTexture(copy.pixels, 0);
    copies.clear();
    seen.clear();
}

}  // namespace quorin::core::render2d
