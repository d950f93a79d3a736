/*
 * Holds a camera pose and derives the drawable camera from it. Yaw and pitch give the forward,
 * right and up axes; Camera() then sets the eye behind the target while orbiting, or uses the
 * stored eye while flying. Travel and panning change the target or the eye, then bring it back
 * within limits taken from the terrain. The orbit distance stays in use during flight, where it
 * scales panning and decides where the target lands when flight ends.
 */
#include "studio/viewport/viewport_camera.h"

#include <algorithm>
#include <cmath>

#include "core/scene/scene.h"
#include "studio/viewport/camera_bookmarks.h"

namespace quorin::editor {

namespace {

Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scale(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float LargerSide(const core::Terrain& terrain) { return std::max(terrain.width, terrain.depth); }

// x and z into the map's rectangle; y is left as it is.
void ClampToMap(Vector3& p, const core::Terrain& terrain) {
    const float hw = 0.5f * terrain.width, hd = 0.5f * terrain.depth;
    p.x = std::clamp(p.x, terrain.originX - hw, terrain.originX + hw);
    p.z = std::clamp(p.z, terrain.originZ - hd, terrain.originZ + hd);
}

}  // namespace

Vector3 ViewportCamera::Forward() const {
    return {-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

Vector3 ViewportCamera::Right() const { return {std::cos(yaw), 0.0f, -std::sin(yaw)}; }

// Tilts with the pitch, so it stays perpendicular to Forward even when looking straight down,
// where the world's up axis would be parallel to the view.
Vector3 ViewportCamera::Up() const {
    return {-std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch)};
}

Camera3D ViewportCamera::Projected(Vector3 position, Vector3 lookAt, Vector3 up) const {
    Camera3D c;
    c.position = position;
    c.target = lookAt;
    c.up = up;
    if (orthographic) {
        // An orthographic fovy is a height in world units: at distance 34 it is about 31, which
        // the perspective view also spans at the target.
        c.fovy = 2.0f * distance * HalfFieldTangent;
        c.projection = CAMERA_ORTHOGRAPHIC;
    } else {
        c.fovy = FieldOfView;
        c.projection = CAMERA_PERSPECTIVE;
    }
    return c;
}

Camera3D ViewportCamera::Camera() const {
    if (flying) return Projected(eye, Add(eye, Forward()), Up());
    if (pitch >= 0.0f) return Projected(Add(target, Scale(Forward(), -distance)), target, Up());
    // Below the horizon (only the environment mode goes there) the eye stays
    // level with the target and looks up past it.
    const Vector3 level = Add(target, Scale(Vector3{std::sin(yaw), 0.0f, std::cos(yaw)}, distance));
    return Projected(level, Add(level, Scale(Forward(), distance)), {0.0f, 1.0f, 0.0f});
}

void ViewportCamera::ChooseView(int choice) {
    // A choice above 4 is stored as 4 and gets the side angles below.
    view = std::clamp(choice, 0, 4);
    if (choice <= 0) return;
    if (choice == 1) {
        yaw = 0.0f;
        pitch = 1.5707964f;
    } else if (choice == 2) {
        yaw = 0.45f;
        pitch = 0.78f;
    } else if (choice == 3) {
        yaw = 0.0f;
        pitch = 0.0f;
    } else {
        yaw = 1.5707964f;
        pitch = 0.0f;
    }
}

void ViewportCamera::LookAround(Vector2 delta) {
    pitch = std::clamp(pitch + delta.y * 0.004f, -1.45f, 1.45f);
    yaw -= delta.x * 0.005f;
}

void ViewportCamera::Orbit(Vector2 delta, float lowestPitch) {
    if (delta.x == 0.0f && delta.y == 0.0f) return;
    // The upper limit is applied last and wins over lowestPitch. From the top view's 1.5708, the
    // first drag brings the pitch to 1.48 or less.
    pitch = std::min(1.48f, std::max(lowestPitch, pitch + delta.y * 0.004f));
    yaw -= delta.x * 0.005f;
}

void ViewportCamera::Zoom(float steps, const core::Terrain& terrain) {
    // Steps multiply, so opposite steps cancel out: from 34, one step in gives 29.92.
    const float d = distance * std::pow(0.88f, steps);
    const float ceiling = std::max(75.0f, 2.0f * LargerSide(terrain));
    if (d < MinOrbitDistance) {
        distance = MinOrbitDistance;
    } else if (d > ceiling) {
        distance = ceiling;
    } else {
        distance = d;
    }
}

void ViewportCamera::SetFlying(bool on, const core::Terrain& terrain) {
    if (on == flying) return;
    if (on) {
        // The angles stay, so the view does not jump.
        eye = Camera().position;
        // Camera() branches on this flag, so the orbit's eye has to be read before it is set.
        flying = true;
        return;
    }
    flying = false;
    // One orbit distance ahead of the eye, so that the orbit starts from the same spot unless the
    // clamp shifts the target.
    target = Add(eye, Scale(Forward(), distance));
    ClampToMap(target, terrain);
    if (pitch < 0.2f && view != 1 && view != 3 && view != 4) {
        pitch = 0.2f;
        target = Add(eye, Scale(Forward(), distance));
    }
}

void ViewportCamera::SetSpeed(float factor) {
    if (std::isnan(factor)) return;  // a NaN would survive the clamp and stop all travel
    speed = std::clamp(factor, 0.1f, 10.0f);
}

float ViewportCamera::FlySpeed(const core::Terrain& terrain) const {
    // A side of 400 gives 20 and a side of 100 is lifted from 5 to 6. The factor comes after the
    // clamp, so the result can leave 6 to 120.
    return std::clamp(LargerSide(terrain) / 20.0f, 6.0f, 120.0f) * speed;
}

void ViewportCamera::KeepEyeInBounds(const core::Terrain& terrain, const GroundFunction& height) {
    // The fly camera may leave the map by a quarter of its size plus 20 m.
    const float mx = 0.25f * terrain.width + 20.0f, mz = 0.25f * terrain.depth + 20.0f;
    const float hw = 0.5f * terrain.width, hd = 0.5f * terrain.depth;
    eye.x = std::clamp(eye.x, terrain.originX - hw - mx, terrain.originX + hw + mx);
    eye.z = std::clamp(eye.z, terrain.originZ - hd - mz, terrain.originZ + hd + mz);
    // Sampled after x and z are clamped, so the floor belongs to the eye's final position.
    const float floor = height(eye.x, eye.z) + 0.3f;
    const float ceiling = std::max(200.0f, 2.0f * LargerSide(terrain));
    // The ceiling is an absolute height and is applied last, so it wins over higher ground.
    eye.y = std::min(std::max(eye.y, floor), ceiling);
}

void ViewportCamera::FlyMove(const core::Terrain& terrain, const GroundFunction& height, float dt,
                             float forward, float right, float up, bool fast) {
    if (forward == 0.0f && right == 0.0f && up == 0.0f) return;
    const float step = dt * FlySpeed(terrain) * (fast ? 3.0f : 1.0f);
    eye = Add(eye, Scale(Forward(), forward * step));
    eye = Add(eye, Scale(Right(), right * step));
    eye.y += up * step;
    KeepEyeInBounds(terrain, height);
}

void ViewportCamera::Pan(Vector2 delta, float viewportHeight, const core::Terrain& terrain,
                         const GroundFunction& height) {
    if (delta.x == 0.0f && delta.y == 0.0f) return;
    const float perPixel = 2.0f * distance * HalfFieldTangent / std::max(1.0f, viewportHeight);
    const Vector3 right = Right();
    const Vector3 up = Cross(right, Forward());
    // The camera moves against the drag. Screen y grows downwards, so a downward drag raises it.
    const Vector3 move = Add(Scale(up, delta.y * perPixel), Scale(right, -delta.x * perPixel));
    if (flying) {
        eye = Add(eye, move);
        KeepEyeInBounds(terrain, height);
    } else {
        target = Add(target, move);
        ClampToMap(target, terrain);
    }
}

void ViewportCamera::OrbitMove(const core::Terrain& terrain, const GroundFunction& height, float dt,
                               float forward, float right, bool fast) {
    // The farther the camera, the faster the target travels.
    const float step = distance * dt * 0.6f * speed * (fast ? 2.0f : 1.0f);
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    target.x += (right * cy - forward * sy) * step;
    target.z += (-forward * cy - right * sy) * step;
    ClampToMap(target, terrain);
    // Read after the clamp, so the sample lies on the map. With no key held, a height set by Pan
    // or Frame survives.
    if (forward != 0.0f || right != 0.0f) target.y = height(target.x, target.z) + 1.0f;
}

bool ViewportCamera::Store(CameraBookmark& record) const {
    record = CameraBookmark{};
    record.filled = true;
    record.target = target;
    // Wraps to within half a turn of zero without changing the heading: 7 becomes about 0.717.
    record.yaw = std::remainder(yaw, 6.28318548f);
    record.pitch = pitch;
    record.distance = distance;
    record.flying = flying;
    record.eye = eye;
    record.orthographic = orthographic;
    record.view = view;
    return ValidCameraBookmark(record);
}

void ViewportCamera::Restore(const CameraBookmark& record, const core::Terrain& terrain,
                             const GroundFunction& height) {
    // Angles and distance are copied without limits, so the record must already hold usable ones.
    target = record.target;
    yaw = record.yaw;
    pitch = record.pitch;
    distance = record.distance;
    flying = record.flying;
    eye = record.eye;
    orthographic = record.orthographic;
    view = record.view;
    ClampToMap(target, terrain);
    if (record.flying) KeepEyeInBounds(terrain, height);
}

void ViewportCamera::Frame(const BoundingBox& box, const core::Terrain& terrain) {
    target = {0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y),
              0.5f * (box.min.z + box.max.z)};
    const float extent =
        std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    // A box 4 across gives 12 and one 1 across is lifted to 6; on a map of side 100, a box 50
    // across stops at 100.
    distance =
        std::min(std::max(3.0f * extent, MinFrameDistance), std::max(32.0f, LargerSide(terrain)));
    if (flying) eye = Add(target, Scale(Forward(), -distance));
}

}  // namespace quorin::editor
