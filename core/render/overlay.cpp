/*
 * Turns world-space segments into camera-facing strips whose width is set in pixels. The
 * constructor works out the camera axes and the world size of a pixel once and sets the render
 * state; Line then projects both ends onto those axes, offsets them sideways and queues the quads.
 * The camera is kept by value, so one that moves or a view that is resized needs a new object.
 */
#include "core/render/overlay.h"

#include <cmath>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core {

std::uint64_t overlaySegmentsDrawn = 0;

namespace {

constexpr float kNearDistance = 0.05f;

using vector_ops::Cross;
using vector_ops::Dot;
using vector_ops::Scale;
using vector_ops::Sub;
// A vector of length 0 stays as it is.
Vector3 Normalised(Vector3 v) {
    const float length = std::sqrt(Dot(v, v));
    return length == 0.0f ? v : Scale(v, 1.0f / length);
}

}  // namespace

OverlayLines::OverlayLines(Camera3D camera, int viewHeight) : camera_(camera) {
    forward_ = Normalised(Sub(camera.target, camera.position));
    right_ = Normalised(Cross(forward_, camera.up));
    // Two perpendicular unit vectors give a unit cross product, so this needs no normalising.
    screenUp_ = Cross(right_, forward_);
    orthographic_ = camera.projection == CAMERA_ORTHOGRAPHIC;
    // World height of the view at depth 1, or at any depth when orthographic. A 90 degree view
    // 1000 pixels high gives 2 / 1000 = 0.002 units a pixel at depth 1 and 0.02 at depth 10.
    const float perUnit =
        orthographic_ ? camera.fovy : 2.0f * quorin_libm_tanf(camera.fovy * 0.017453292f / 2.0f);
    pixelScale_ = perUnit / static_cast<float>(viewHeight < 1 ? 1 : viewHeight);
    // Flushed before the state changes, so that shapes queued earlier are not drawn under it.
    rhi::FlushBatch();
    rhi::SetCulling(false);
    rhi::SetDepthWrite(false);
}

void OverlayLines::Line(Vector3 a, Vector3 b, float width, Color colorA, Color colorB) const {
    const Vector3 ra = Sub(a, camera_.position);
    const Vector3 rb = Sub(b, camera_.position);
    const float depthA = Dot(forward_, ra);
    const float depthB = Dot(forward_, rb);
    // Dropped whole rather than clipped at the near distance.
    if (!(depthA > kNearDistance) || !(depthB > kNearDistance)) return;
    if (colorA.a == 0 && colorB.a == 0) return;

    // The divisor that projects each end also scales its offset below, which cancels perspective
    // and keeps the width constant on screen.
    const float sA = orthographic_ ? 1.0f : depthA;
    const float sB = orthographic_ ? 1.0f : depthB;
    const float dx = Dot(right_, rb) / sB - Dot(right_, ra) / sA;
    const float dy = Dot(screenUp_, rb) / sB - Dot(screenUp_, ra) / sA;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= 1e-7f)) return;  // seen end-on
    // The segment's screen direction (dx, dy) turned a quarter: a level one running right gets
    // screenUp_.
    const Vector3 side = Sub(Scale(screenUp_, dx / length), Scale(right_, dy / length));

    const float half = width / 2.0f;
    const float outer = half + 0.5f;
    // Width 3 gives inner 1 and outer 2; width 1 would give inner 0, so 0.1 keeps a thin core.
    const float inner = half - 0.5f > 0.1f ? half - 0.5f : 0.1f;
    const float offsets[4] = {-outer, -inner, inner, outer};
    Vector3 pa[4], pb[4];
    for (int k = 0; k < 4; ++k) {
        const Vector3 oa = Scale(side, offsets[k] * pixelScale_ * sA);
        const Vector3 ob = Scale(side, offsets[k] * pixelScale_ * sB);
        pa[k] = {a.x + oa.x, a.y + oa.y, a.z + oa.z};
        pb[k] = {b.x + ob.x, b.y + ob.y, b.z + ob.z};
    }
    ++overlaySegmentsDrawn;

    rhi::Immediate& batch = rhi::Shapes();
    batch.Begin(rhi::Immediate::kQuads);
    const auto put = [&batch](Vector3 p, Color c, int level) {
        batch.color[0] = c.r;
        batch.color[1] = c.g;
        batch.color[2] = c.b;
        // The outer edges keep their colour and lose only alpha, so the feather fades without
        // darkening.
        batch.color[3] = (level == 0 || level == 3) ? 0 : c.a;
        batch.Vertex(p.x, p.y, p.z);
    };
    for (int i = 0; i < 3; ++i) {
        put(pa[i], colorA, i);
        put(pb[i], colorB, i);
        put(pb[i + 1], colorB, i + 1);
        put(pa[i + 1], colorA, i + 1);
    }
    render2d::BatchDepth() += render2d::kDepthStep;
}

}  // namespace quorin::core
