/*
 * Turns two angles, a distance and either an orbited target or a free eye into the Camera3D to
 * draw with. Yaw and pitch are shared by both modes, while the flying flag decides whether
 * movement, panning and bounds act on the eye or the target. Movement ends by pulling that point
 * back over the terrain. Views are packed into ten floats and two flags, which go to and from text
 * with one line per filled slot.
 */
#include "studio/camera.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <sstream>

#include "core/scene/scene.h"

namespace quorin::editor {

namespace {

constexpr char kViewsHeader[] = "quorin-vistas 1";
// Just short of a quarter turn (about 1.5708), so the view direction keeps a horizontal part and
// its cross product with +y in Right() does not vanish.
constexpr float kMaxPitch = 1.55f;

Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scale(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Normal(Vector3 a) {
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return length > 1e-8f ? Scale(a, 1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};
}

// From the target towards the eye for the given angles.
Vector3 Backward(float yaw, float pitch) {
    // Unit length for any angles: yaw 0, pitch 0 gives (0, 0, 1), so the camera looks along -z; a
    // yaw of a quarter turn gives +x.
    return {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
}

// The origin is the terrain's centre: width 100 at originX 20 allows x from -30 to 70.
void ClampInside(const core::Terrain& terrain, float& x, float& z) {
    const float hw = 0.5f * terrain.width, hd = 0.5f * terrain.depth;
    x = std::clamp(x, terrain.originX - hw, terrain.originX + hw);
    z = std::clamp(z, terrain.originZ - hd, terrain.originZ + hd);
}

}  // namespace

Camera3D ViewportCamera::Camera() const {
    Camera3D c;
    c.up = {0.0f, 1.0f, 0.0f};
    if (flying) {
        c.position = eye;
        c.target = Add(eye, Scale(Backward(yaw, pitch), -1.0f));
    } else {
        c.position = Add(target, Scale(Backward(yaw, pitch), distance));
        c.target = target;
    }
    // In an orthographic projection fovy is the view's height in world units, so distance acts as
    // the zoom there.
    c.fovy = orthographic ? distance : 45.0f;
    c.projection = orthographic ? CAMERA_ORTHOGRAPHIC : CAMERA_PERSPECTIVE;
    return c;
}

Vector3 ViewportCamera::Right() const {
    const Vector3 forward = Scale(Backward(yaw, pitch), -1.0f);
    Vector3 right = Normal(Cross(forward, {0.0f, 1.0f, 0.0f}));
    // Normal() gives zeros when the view is vertical; +x stands in so that movement and Up() still
    // have an axis.
    if (right.x == 0.0f && right.y == 0.0f && right.z == 0.0f) right = {1.0f, 0.0f, 0.0f};
    return right;
}

Vector3 ViewportCamera::Up() const {
    const Vector3 forward = Scale(Backward(yaw, pitch), -1.0f);
    return Normal(Cross(Right(), forward));
}

void ViewportCamera::LookAround(Vector2 delta) {
    yaw -= delta.x * 0.005f;
    pitch = std::clamp(pitch + delta.y * 0.005f, -kMaxPitch, kMaxPitch);
}

void ViewportCamera::ChooseView(int view) {
    if (view == 1) {
        yaw = 0.0f;
        pitch = kMaxPitch;
    } else if (view == 3) {
        yaw = 0.0f;
        pitch = 0.05f;
    } else if (view == 4) {
        yaw = 1.5707964f;
        pitch = 0.05f;
    } else {
        return;
    }
    // Unlike SetFlying(false), this leaves the target alone, so the orbit resumes around the
    // previous one.
    flying = false;
}

void ViewportCamera::SetFlying(bool on, const core::Terrain& terrain) {
    // A repeated "off" would otherwise recompute the target from an old eye.
    if (on == flying) return;
    if (on) {
        // Needs flying still false, since Camera() then gives the orbit position; the flag is
        // therefore set last.
        eye = Camera().position;
        ClampInside(terrain, eye.x, eye.z);
    } else {
        // The orbit resumes around the point the eye looked at, at its distance.
        target = Add(eye, Scale(Backward(yaw, pitch), -distance));
        ClampInside(terrain, target.x, target.z);
    }
    flying = on;
}

void ViewportCamera::SetSpeed(float factor) {
    // std::clamp would let NaN through into every later step; the previous factor stays instead.
    if (!std::isfinite(factor)) return;
    speedFactor = std::clamp(factor, 0.1f, 10.0f);
}

float ViewportCamera::FlySpeed(const core::Terrain& terrain) const {
    // A side of 400 gives 20 units a second and one of 60 is raised from 3 to 6. The factor comes
    // after the clamp, so results span 0.6 to 1200.
    return std::clamp(std::max(terrain.width, terrain.depth) / 20.0f, 6.0f, 120.0f) * speedFactor;
}

void ViewportCamera::FlyMove(const core::Terrain& terrain, const GroundFunction& ground,
                             float forward, float right, float up, float seconds, bool fast) {
    if (!flying) return;
    const float step = FlySpeed(terrain) * seconds * (fast ? 3.0f : 1.0f);
    const Vector3 ahead = Scale(Backward(yaw, pitch), -1.0f);
    // Ahead includes the pitch, so flying forward while looking down also descends; the up amount
    // follows world y.
    eye = Add(eye, Scale(ahead, forward * step));
    eye = Add(eye, Scale(Right(), right * step));
    eye.y += up * step;
    KeepEyeInBounds(terrain, ground);
}

void ViewportCamera::KeepEyeInBounds(const core::Terrain& terrain, const GroundFunction& ground) {
    Vector3& point = flying ? eye : target;
    ClampInside(terrain, point.x, point.z);
    // The ground is sampled after the clamp, at a point on the map. This raises a low eye but does
    // not lower a high one.
    if (flying && ground) point.y = std::max(point.y, ground(point.x, point.z) + 0.5f);
}

void ViewportCamera::Pan(Vector2 delta, float viewportHeightPixels, const core::Terrain& terrain,
                         const GroundFunction& ground) {
    // Distance 34 over 680 pixels moves 0.05 units per pixel; the floor of 1 avoids dividing by
    // zero.
    const float perPixel = distance / std::max(viewportHeightPixels, 1.0f);
    const Vector3 right = Right();
    // Leaves pitch out, so a vertical drag slides along the ground at full rate even from the top
    // view.
    const Vector3 ahead = Normal({-std::sin(yaw), 0.0f, -std::cos(yaw)});
    Vector3& point = flying ? eye : target;
    point = Add(point, Scale(right, -delta.x * perPixel));
    point = Add(point, Scale(ahead, delta.y * perPixel));
    KeepEyeInBounds(terrain, ground);
    if (!flying && ground) point.y = ground(point.x, point.z) + 1.0f;
}

bool ViewportCamera::Store(CameraBookmark& out) const {
    // Restore() and the text file rely on this order; index 5 is the distance. A refused view
    // leaves `out` untouched.
    const std::array<float, 10> values{target.x, target.y, target.z, yaw,   pitch,
                                       distance, eye.x,    eye.y,    eye.z, speedFactor};
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    if (distance <= 0.0f) return false;
    out.filled = true;
    out.values = values;
    out.flags = {flying ? 1 : 0, orthographic ? 1 : 0};
    return true;
}

void ViewportCamera::Restore(const CameraBookmark& view, const core::Terrain& terrain,
                             const GroundFunction& ground) {
    if (!view.filled) return;
    const auto& v = view.values;
    target = {v[0], v[1], v[2]};
    yaw = v[3];
    pitch = std::clamp(v[4], -kMaxPitch, kMaxPitch);
    distance = v[5];
    eye = {v[6], v[7], v[8]};
    SetSpeed(v[9]);
    // Set before KeepEyeInBounds(), which uses it to pick the point to correct.
    flying = view.flags[0] != 0;
    orthographic = view.flags[1] != 0;
    KeepEyeInBounds(terrain, ground);
}

std::string WriteCameraBookmarks(const std::array<CameraBookmark, 9>& views) {
    std::ostringstream out;
    // Nine significant digits bring a float back exactly.
    out.precision(9);
    out << kViewsHeader << '\n';
    for (int slot = 0; slot < 9; ++slot) {
        const CameraBookmark& view = views[static_cast<std::size_t>(slot)];
        if (!view.filled) continue;
        out << slot + 1;
        for (float v : view.values) out << ' ' << v;
        out << ' ' << view.flags[0] << ' ' << view.flags[1] << '\n';
    }
    return out.str();
}

bool ReadCameraBookmarks(std::istream& in, std::array<CameraBookmark, 9>& views) {
    views = {};
    std::string line;
    if (!std::getline(in, line)) return false;
    // Text with CRLF line ends keeps a '\r' after getline; on later lines the stream extraction
    // skips it as white space.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kViewsHeader) return false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int slot = 0;
        CameraBookmark view;
        if (!(fields >> slot) || slot < 1 || slot > 9) continue;
        bool whole = true;
        for (float& v : view.values) whole = whole && static_cast<bool>(fields >> v);
        whole = whole && static_cast<bool>(fields >> view.flags[0] >> view.flags[1]);
        if (!whole) continue;
        bool finite = view.values[5] > 0.0f;
        for (float v : view.values) finite = finite && std::isfinite(v);
        if (!finite) continue;
        view.filled = true;
        // A later line for the same slot replaces the earlier one.
        views[static_cast<std::size_t>(slot - 1)] = view;
    }
    return true;
}

std::filesystem::path CameraBookmarksPath(const std::filesystem::path& map) {
    std::filesystem::path name = map.filename();
    // Appended, not swapped for the extension: "a.scene" becomes "a.scene.vistas".
    name += ".vistas";
    return map.parent_path() / "vistas" / name;
}

}  // namespace quorin::editor
