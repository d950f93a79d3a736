#pragma once
// The off-screen surfaces of the scene: float colour targets for bloom, the
// scene target (16-bit float with a 4-sample framebuffer resolved into it when
// the device allows, falling back to 8-bit colour and then to no
// multisampling) and nothing else. Main thread only; GPU objects are freed
// through the release routing under the session that made them.

#include <cstdint>

#include "core/rhi/types.h"

namespace quorin::core {

// A framebuffer with a 16-bit float RGBA colour texture and, when asked, a
// depth renderbuffer; all zero on failure (nothing is left behind).
RenderTexture LoadFloatRenderTexture(int width, int height, bool depth);

// The device answers the fallbacks depend on. Tests replace them to make a
// step fail on a device where it would work; the defaults ask the device.
struct TargetProbes {
    bool (*framebufferComplete)(unsigned framebuffer);
    int (*maxSamples)();
};
TargetProbes& RenderTargetProbes();

class RenderTarget {
public:
    // Learns whether float targets work; false when the device has no targets at all.
    bool Init();
    // (Re)creates the target when anything changed; false only when not even
    // an 8-bit target can be made.
    bool Resize(int width, int height, bool multisample, bool floatingPoint);
    // Where to draw: the multisampled framebuffer when there is one.
    RenderTexture Target() const;
    // Copies the multisampled framebuffer into the scene target.
    void Resolve();
    // Copies the scene target's depth into (0, 0)-(width, height) of another framebuffer.
    void CopyDepth(unsigned destination, int width, int height);
    void Release();

    // The single-sampled scene target, sampled after the scene pass.
    const RenderTexture& Scene() const { return target_; }
    bool FloatingPoint() const { return targetFloat_; }
    bool Multisampled() const { return multisampled_.id != 0; }
    bool FloatTargetsWork() const { return floatWorks_; }

private:
    bool MakeMultisampled();

    RenderTexture target_;
    std::uint64_t session_ = 0;
    RenderTexture multisampled_;
    unsigned msColor_ = 0;
    unsigned msDepth_ = 0;
    bool multisample_ = false;
    bool floatRequested_ = false;
    bool targetFloat_ = false;
    bool floatWorks_ = false;
};

}  // namespace quorin::core
