#pragma once
// A copy of the scene's colour and depth, taken in the middle of the scene
// pass (before the water is drawn) so the water can sample what lies behind
// it. Main thread only.

#include <cstdint>

#include "core/rhi/types.h"

namespace quorin::core {

class SceneCapture {
public:
    // (Re)creates the capture; false for a size below 1 or without target support.
    bool Resize(int width, int height, bool floatingPoint);
    // Copies the source's colour and depth whole, then draws into the source again.
    void Capture(const RenderTexture& source);
    // Copies one rectangle to the same place, then draws into the source again.
    void Capture(const RenderTexture& source, int x, int y, int width, int height);
    void Release();

    const RenderTexture& Copy() const { return capture_; }

private:
    RenderTexture capture_;
    std::uint64_t session_ = 0;
    bool floatingPoint_ = false;
};

}  // namespace quorin::core
