#pragma once
// The map view's camera: an orbit around a target point or free flight from an
// eye, perspective or orthographic, five fixed view choices and a speed factor
// for keyboard travel. A plain value: nothing here reads input or keeps time.

#include <functional>

#include "core/foundation/math_types.h"

namespace quorin::core {
struct Terrain;
}

namespace quorin::editor {

struct CameraBookmark;

// Ground height at (x, z).
using GroundFunction = std::function<float(float, float)>;

struct ViewportCamera {
    // The closest the wheel may zoom, and the closest framing distance.
    static constexpr float MinOrbitDistance = 0.5f;
    static constexpr float MinFrameDistance = 6.0f;
    // Tangent of half the 49° vertical field of view: the orthographic height
    // uses it so that switching projection keeps the size at the target.
    static constexpr float HalfFieldTangent = 0.455726236f;
    static constexpr float FieldOfView = 49.0f;

    Vector3 target{0.0f, 1.0f, 0.0f};  // the point the orbit circles and looks at
    float yaw = 0.45f;                 // heading; 0 looks along -z
    float pitch = 0.78f;               // positive looks down
    float distance = 34.0f;            // orbit distance; also sets ortho height and speeds
    bool flying = false;
    Vector3 eye{};  // the fly camera's eye; meaningless while orbiting
    // Keyboard travel factor, 0.1 to 10; `speedFactor` is its older name.
    union {
        float speed = 1.0f;
        float speedFactor;
    };
    bool orthographic = false;
    int view = 0;  // last fixed view chosen: 0 free, 1 top, 2 three-quarter, 3 front, 4 side

    Vector3 Forward() const;
    Vector3 Right() const;  // horizontal, never tilted
    Vector3 Up() const;
    Camera3D Camera() const;
    // The three vectors with this camera's projection.
    Camera3D Projected(Vector3 position, Vector3 lookAt, Vector3 up) const;

    // 1 top, 2 three-quarter, 3 front, 4 side; 0 or less keeps the angles.
    void ChooseView(int choice);
    void LookAround(Vector2 delta);
    // Turns around the target; a zero delta changes nothing, so a pitch set by
    // a saved view outside the drag limits stays until the person drags.
    void Orbit(Vector2 delta, float lowestPitch);
    // Positive steps come closer.
    void Zoom(float steps, const core::Terrain& terrain);
    void SetFlying(bool on, const core::Terrain& terrain);
    void SetSpeed(float factor);
    // Metres per second: the larger map side / 20, kept to 6..120, times speed.
    float FlySpeed(const core::Terrain& terrain) const;
    void KeepEyeInBounds(const core::Terrain& terrain, const GroundFunction& height);
    // forward, right and up are key balances (-1, 0, 1); fast is a held Shift.
    void FlyMove(const core::Terrain& terrain, const GroundFunction& height, float dt,
                 float forward, float right, float up, bool fast);
    // A drag that grabs the world: the ground follows the pointer.
    void Pan(Vector2 delta, float viewportHeight, const core::Terrain& terrain,
             const GroundFunction& height);
    void OrbitMove(const core::Terrain& terrain, const GroundFunction& height, float dt,
                   float forward, float right, bool fast);
    // Fills the record (the speed is not kept); true when it is a valid view.
    bool Store(CameraBookmark& record) const;
    void Restore(const CameraBookmark& record, const core::Terrain& terrain,
                 const GroundFunction& height);
    void Frame(const BoundingBox& box, const core::Terrain& terrain);
};

}  // namespace quorin::editor
