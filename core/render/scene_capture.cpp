/*
 * Keeps a framebuffer of its own with one colour and one depth texture, and copies a rectangle of
 * another render target into it on request. Resize must have succeeded before Capture does
 * anything; with no framebuffer, Capture returns without touching the GPU. Each copy ends with the
 * source bound again, so a pass can go on drawing where it stopped.
 */
#include "core/render/scene_capture.h"

#include "core/gpu_assets/device_session.h"
#include "core/render/render_target.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

bool SceneCapture::Resize(int width, int height, bool floatingPoint) {
    if (capture_.id != 0 && capture_.texture.width == width && capture_.texture.height == height &&
        floatingPoint_ == floatingPoint)
        return true;
    // The old target goes first, while session_ still holds the session it was made in; line order
    // matters because session_ is overwritten below.
    Release();
    if (width <= 0 || height <= 0 || !rhi::TargetsSupported()) return false;
    session_ = GpuSession();
    floatingPoint_ = floatingPoint;

    const int format = floatingPoint ? 13 : 7;
    capture_.id = rhi::CreateFramebuffer();
    capture_.texture = {rhi::CreateTextureStorage(nullptr, width, height, format, 1), width, height,
                        1, format};
    capture_.depth = {rhi::CreateDepthTexture(width, height), width, height, 1, 0};
    bool ok = capture_.id != 0 && capture_.texture.id != 0 && capture_.depth.id != 0;
    if (ok) {
        rhi::BindFramebuffer(capture_.id);
        rhi::AttachTexture(capture_.id, capture_.texture.id, rhi::Attachment::Color0,
                           rhi::AttachmentKind::Texture2D, 0);
        rhi::AttachTexture(capture_.id, capture_.depth.id, rhi::Attachment::Depth,
                           rhi::AttachmentKind::Texture2D, 0);
        ok = RenderTargetProbes().framebufferComplete(capture_.id);
        rhi::UnbindFramebuffer();
    }
    // A half-made target is released too, so a texture created before the failing step does not
    // linger.
    if (!ok) {
        Release();
        return false;
    }
    rhi::SetFilter(capture_.texture, rhi::Filter::Bilinear);
    // Blending depths across an edge would invent a surface: 0.2 and 0.9 would give 0.55, where
    // nothing stands.
    rhi::SetFilter(capture_.depth, rhi::Filter::Point);
    rhi::SetWrap(capture_.texture, rhi::Wrap::Clamp);
    rhi::SetWrap(capture_.depth, rhi::Wrap::Clamp);
    return true;
}

void SceneCapture::Capture(const RenderTexture& source) {
    Capture(source, 0, 0, source.texture.width, source.texture.height);
}

void SceneCapture::Capture(const RenderTexture& source, int x, int y, int width, int height) {
    if (capture_.id == 0) return;
    // Draws still queued in the batch must reach the source before it is read.
    rhi::FlushBatch();
    // Colour and depth in separate copies: a device that refuses the depth copy
    // (depth formats that differ) still hands the water its colour.
    rhi::CopyTarget(source.id, capture_.id, x, y, x + width, y + height, x, y, x + width,
                    y + height, rhi::CopyColor);
    rhi::CopyTarget(source.id, capture_.id, x, y, x + width, y + height, x, y, x + width,
                    y + height, rhi::CopyDepth);
    rhi::BindFramebuffer(source.id);
}

void SceneCapture::Release() { ReleaseRenderTexture(capture_, session_); }

}  // namespace quorin::core
