#pragma once
// The map view's camera: an orbit around a target point or free flight from an
// eye, perspective or orthographic, with a speed factor; the nine saved views
// of a map and their text file in the "vistas" folder next to the map.

#include <array>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "core/foundation/math_types.h"

namespace quorin::core {
struct Terrain;
}

namespace quorin::editor {

// Ground height at (x, z).
using GroundFunction = std::function<float(float, float)>;

// One saved view: whether the slot holds one, ten floats (target x y z, yaw,
// pitch, distance, eye x y z, speed factor) and two ints (flying, orthographic).
struct CameraBookmark {
    bool filled = false;
    std::array<float, 10> values{};
    std::array<int, 2> flags{};
};

struct ViewportCamera {
    Vector3 target{0.0f, 1.0f, 0.0f};
    float yaw = 0.45f;    // radians around +y
    float pitch = 0.78f;  // radians above the horizon
    float distance = 34.0f;
    bool flying = false;
    float speedFactor = 1.0f;  // 0.1 to 10
    bool orthographic = false;
    Vector3 eye{};  // the eye while flying

    Camera3D Camera() const;
    // Unit right and up vectors of the view in world space.
    Vector3 Right() const;
    Vector3 Up() const;
    void LookAround(Vector2 delta);
    // 1 top, 3 front, 4 side; any other value leaves the camera as it is.
    void ChooseView(int view);
    // Switches between orbit and flight, keeping the eye inside the map.
    void SetFlying(bool on, const core::Terrain& terrain);
    void SetSpeed(float factor);
    // max(width, depth) / 20 clamped to 6..120, times the speed factor.
    float FlySpeed(const core::Terrain& terrain) const;
    // One frame of flight: forward, right and up amounts, the frame's seconds;
    // three times faster with `fast`.
    void FlyMove(const core::Terrain& terrain, const GroundFunction& ground, float forward,
                 float right, float up, float seconds, bool fast);
    void KeepEyeInBounds(const core::Terrain& terrain, const GroundFunction& ground);
    void Pan(Vector2 delta, float viewportHeightPixels, const core::Terrain& terrain,
             const GroundFunction& ground);
    // False when the camera is not a valid view (a value not finite, no distance).
    bool Store(CameraBookmark& out) const;
    void Restore(const CameraBookmark& view, const core::Terrain& terrain,
                 const GroundFunction& ground);
};

// The nine views as text; slots without a view are left out.
std::string WriteCameraBookmarks(const std::array<CameraBookmark, 9>& views);
// Empties all nine, then reads the views text; invalid lines are skipped;
// false when the text is not a views file.
bool ReadCameraBookmarks(std::istream& in, std::array<CameraBookmark, 9>& views);
// "vistas/<map file name>.vistas" next to the map.
std::filesystem::path CameraBookmarksPath(const std::filesystem::path& map);

}  // namespace quorin::editor
