/*
 * Makes, resolves and frees the surfaces the scene is drawn into, stepping down to a simpler kind
 * when the device refuses one. Init learns whether float colour works; Resize then builds the
 * single-sampled target and, when asked, a 4-sample framebuffer beside it. Drawing goes to
 * whatever Target returns, and Resolve must run before Scene or CopyDepth is used, because both
 * read the single-sampled target. Release empties everything and is also how Resize clears up
 * after a failed step.
 */
#include "core/render/render_target.h"

#include "core/gpu_assets/device_session.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

constexpr int kFormatRgba16F = 13;
constexpr int kFormatDepthRenderbuffer = 19;
constexpr int kSamples = 4;

}  // namespace

// Returns a reference to one shared object, so a pointer replaced in it takes effect from the next
// check on.
TargetProbes& RenderTargetProbes() {
    static TargetProbes probes{rhi::FramebufferComplete, rhi::MaxSamples};
    return probes;
}

RenderTexture LoadFloatRenderTexture(int width, int height, bool depth) {
    RenderTexture made;
    made.id = rhi::CreateFramebuffer();
    if (made.id == 0) return RenderTexture{};
    rhi::BindFramebuffer(made.id);
    made.texture.id = rhi::CreateTextureStorage(nullptr, width, height, kFormatRgba16F, 1);
    made.texture.width = width;
    made.texture.height = height;
    made.texture.mipmaps = 1;
    made.texture.format = kFormatRgba16F;
    if (depth) {
        made.depth.id = rhi::CreateDepthRenderbuffer(width, height);
        made.depth.width = width;
        made.depth.height = height;
        made.depth.mipmaps = 1;
        made.depth.format = kFormatDepthRenderbuffer;
    }
    if (made.texture.id != 0)
        rhi::AttachTexture(made.id, made.texture.id, rhi::Attachment::Color0,
                           rhi::AttachmentKind::Texture2D, 0);
    if (made.depth.id != 0)
        rhi::AttachTexture(made.id, made.depth.id, rhi::Attachment::Depth,
                           rhi::AttachmentKind::Renderbuffer, 0);
    // The completeness check runs only once the needed attachments exist, since && stops at the
    // first missing one.
    const bool ok = made.texture.id != 0 && (!depth || made.depth.id != 0) &&
                    RenderTargetProbes().framebufferComplete(made.id);
    rhi::UnbindFramebuffer();
    if (!ok) {
        ReleaseRenderTexture(made, 0);
        return RenderTexture{};
    }
    return made;
}

// A 4x4 float target with depth is made and dropped again. Its failure only turns float off; the
// result stays true because 8-bit targets remain possible.
bool RenderTarget::Init() {
    if (!rhi::TargetsSupported()) return false;
    RenderTexture probe = LoadFloatRenderTexture(4, 4, true);
    floatWorks_ = probe.id != 0;
    ReleaseRenderTexture(probe, GpuSession());
    return true;
}

bool RenderTarget::Resize(int width, int height, bool multisample, bool floatingPoint) {
    const bool wantFloat = floatingPoint && floatWorks_;
    if (target_.id != 0 && width == target_.texture.width && height == target_.texture.height &&
        multisample == multisample_ && wantFloat == floatRequested_)
        return true;
    // Must come before session_ is overwritten below, so that the old objects are freed under the
    // session that made them.
    Release();
    multisample_ = multisample;
    // The choice kept is what was made: a float attempt that fails is not
    // retried by the next identical request.
    floatRequested_ = wantFloat;
    session_ = GpuSession();

    bool tryFloat = wantFloat;
    // Runs at most twice: the second round comes only after a float target could not be
    // multisampled, and then tryFloat is false.
    for (;;) {
        if (tryFloat) {
            target_ = LoadFloatRenderTexture(width, height, true);
            if (target_.id != 0) {
                targetFloat_ = true;
            } else {
                floatWorks_ = false;
                floatRequested_ = false;
                tryFloat = false;
            }
        }
        // Covers both cases, float not wanted and float just refused, because Release has set
        // targetFloat_ to false.
        if (!targetFloat_) {
            target_ = rhi::CreateRenderTarget(width, height);
            if (target_.id == 0) return false;
        }
        rhi::SetFilter(target_.texture, rhi::Filter::Bilinear);
        // With fewer than 4 samples on offer the plain target counts as success. multisample_
        // keeps the request, so asking again for the same thing returns early.
        if (!multisample || RenderTargetProbes().maxSamples() < kSamples) return true;
        if (MakeMultisampled()) return true;

        const bool wasFloat = targetFloat_;
        Release();
        if (wasFloat) {
            floatWorks_ = false;
            floatRequested_ = false;
            tryFloat = false;
            continue;  // 8-bit, still multisampled
        }
        // Even 8-bit could not be multisampled. This call ends at the sample check above because
        // it asks for no multisampling, so it goes no deeper.
        const bool result = Resize(width, height, false, false);
        multisample_ = true;  // the next identical request stops at once
        return result;
    }
}

// On failure the objects already made stay in the members; the caller must run Release to free
// them.
bool RenderTarget::MakeMultisampled() {
    const int width = target_.texture.width, height = target_.texture.height;
    multisampled_.id = rhi::CreateFramebuffer();
    // Only the size is filled in. The colour lives in a renderbuffer, so the texture id stays 0
    // and the result of Target cannot be sampled while multisampling is on.
    multisampled_.texture.width = width;
    multisampled_.texture.height = height;
    if (multisampled_.id == 0) return false;
    rhi::BindFramebuffer(multisampled_.id);
    msColor_ = rhi::CreateMultisampleRenderbuffer(
        width, height, kSamples,
        targetFloat_ ? rhi::RenderbufferFormat::Rgba16F : rhi::RenderbufferFormat::Rgba8);
    msDepth_ = rhi::CreateMultisampleRenderbuffer(width, height, kSamples,
                                                  rhi::RenderbufferFormat::Depth24);
    if (msColor_ != 0)
        rhi::AttachTexture(multisampled_.id, msColor_, rhi::Attachment::Color0,
                           rhi::AttachmentKind::Renderbuffer, 0);
    if (msDepth_ != 0)
        rhi::AttachTexture(multisampled_.id, msDepth_, rhi::Attachment::Depth,
                           rhi::AttachmentKind::Renderbuffer, 0);
    const bool ok = msColor_ != 0 && msDepth_ != 0 &&
                    RenderTargetProbes().framebufferComplete(multisampled_.id);
    rhi::UnbindFramebuffer();
    return ok;
}

RenderTexture RenderTarget::Target() const {
    return multisampled_.id != 0 ? multisampled_ : target_;
}

void RenderTarget::Resolve() {
    if (multisampled_.id == 0) return;
    // Shapes still waiting in the batch belong to this image, so they are drawn before the copy is
    // taken.
    rhi::FlushBatch();
    const int w = multisampled_.texture.width, h = multisampled_.texture.height;
    rhi::CopyTarget(multisampled_.id, target_.id, 0, 0, w, h, 0, 0, w, h,
                    static_cast<rhi::CopyMask>(rhi::CopyColor | rhi::CopyDepth));
    rhi::UnbindFramebuffer();
}

// Reads target_, not the multisampled framebuffer, so with multisampling the depth is that of the
// last Resolve.
void RenderTarget::CopyDepth(unsigned destination, int width, int height) {
    rhi::FlushBatch();
    rhi::CopyTarget(target_.id, destination, 0, 0, target_.texture.width, target_.texture.height, 0,
                    0, width, height, rhi::CopyDepth);
    rhi::UnbindFramebuffer();
}

void RenderTarget::Release() {
    // The handles are copied and the members cleared first: the release routine holds its own
    // values and does not depend on this object whenever it runs.
    const unsigned framebuffer = multisampled_.id, color = msColor_, depth = msDepth_;
    multisampled_ = RenderTexture{};
    msColor_ = 0;
    msDepth_ = 0;
    if (framebuffer != 0 || color != 0 || depth != 0) {
        ReleaseGpu(session_, [framebuffer, color, depth] {
            if (framebuffer != 0) {
                rhi::DetachRenderbuffers(framebuffer);
                rhi::DestroyFramebuffer(framebuffer);
            }
            if (color != 0) rhi::DestroyRenderbuffer(color);
            if (depth != 0) rhi::DestroyRenderbuffer(depth);
        });
    }
    ReleaseRenderTexture(target_, session_);
    targetFloat_ = false;
}

}  // namespace quorin::core
