// Screen positions, picking and sizes of the viewport's point handles.

#include "studio/terrain/viewport_handles.h"

#include <algorithm>
#include <cmath>

#include "core/rhi/frame_state.h"

namespace quorin::editor::handles {

namespace {

// Turns world points into handles on the screen and back into sizes in the world. Project keeps
// the points that InFront accepts, judged by their depth along the view direction, and Pick
// searches its result. PixelSize feeds Radius, which scales a pixel size by depth in perspective.
// A camera without a usable direction looks along negative z.
Vector3 Forward(const Camera3D& c) {
    const float dx = c.target.x - c.position.x, dy = c.target.y - c.position.y,
                dz = c.target.z - c.position.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, -1.0f};
    return {dx / length, dy / length, dz / length};
}

}  // namespace

float Depth(const Camera3D& camera, Vector3 p) {
    const Vector3 f = Forward(camera);
    return (p.x - camera.position.x) * f.x + (p.y - camera.position.y) * f.y +
           (p.z - camera.position.z) * f.z;
}

bool InFront(const Camera3D& camera, Vector3 p) {
    // Checked first, since an infinite depth would pass the comparison below.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return Depth(camera, p) >= Nearest;
}

std::vector<ScreenHandle> Project(const std::vector<Vector3>& points, const Camera3D& camera,
                                  Rectangle pixels) {
    // One entry per point, hidden ones included, so an index from Pick is also the index of the
    // point.
    std::vector<ScreenHandle> out(points.size());
    const int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!InFront(camera, points[i])) continue;
        const Vector2 s = core::rhi::WorldToScreen(points[i], camera, w, h);
        if (!std::isfinite(s.x) || !std::isfinite(s.y)) continue;
        out[i].at = {s.x + pixels.x, s.y + pixels.y};
        out[i].shown = true;
    }
    return out;
}

int Pick(const std::vector<ScreenHandle>& list, Vector2 pointer) {
    int best = -1;
    float bestDistance = PickRadius;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].shown) continue;
        const float d = std::hypot(list[i].at.x - pointer.x, list[i].at.y - pointer.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

float PixelSize(const Camera3D& camera, int height) {
    const float h = static_cast<float>(std::max(1, height));
    if (camera.projection != CAMERA_PERSPECTIVE) return camera.fovy / h;
    // fovy is in degrees, so this is the tangent of half the angle: 90 degrees over 1000 pixels
    // gives 0.002.
    return 2.0f * std::tan(camera.fovy * 3.14159265f / 360.0f) / h;
}

float Radius(const Camera3D& camera, float pixelSize, Vector3 p, float pixels) {
    if (camera.projection != CAMERA_PERSPECTIVE) return pixels * pixelSize;
    // The depth floor keeps the radius positive for points at or behind the camera.
    return pixels * pixelSize * std::max(0.01f, Depth(camera, p));
}

}  // namespace quorin::editor::handles
