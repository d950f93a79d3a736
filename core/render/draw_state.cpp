#include "core/render/draw_state.h"

#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {
// The projection in force when surface overlay drawing began.
Matrix surfaceProjection;
// 1 - 2^-17: the largest step below 1 that still separates a line from the
// surface under it at the depth buffer's precision.
constexpr float kSurfaceDepthScale = 0.99999237f;
}  // namespace

void FlushDrawBatch() { rhi::FlushBatch(); }

int FramebufferHeight() { return rhi::FramebufferHeight(); }

void BeginWireframe() { rhi::SetWireframe(true); }

void EndWireframe() { rhi::SetWireframe(false); }

void BeginOnTop() {
    rhi::FlushBatch();
    rhi::SetDepthTest(false);
}

void EndOnTop() {
    rhi::FlushBatch();
    rhi::SetDepthTest(true);
}

void BeginSurfaceOverlay() {
    rhi::FlushBatch();
    surfaceProjection = rhi::ProjectionMatrix();
    Matrix pulled = surfaceProjection;
    pulled.m10 *= kSurfaceDepthScale;  // third row, third column
    rhi::SetProjectionMatrix(pulled);
    rhi::SetDepthWrite(false);
    rhi::SetCulling(false);
}

void EndSurfaceOverlay() {
    rhi::FlushBatch();
    rhi::SetProjectionMatrix(surfaceProjection);
    rhi::SetCulling(true);
    rhi::SetDepthWrite(true);
}

}  // namespace quorin::core
