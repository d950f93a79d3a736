#pragma once
// Point handles of the viewport's shape editing (lakes, rivers, roads,
// regions, scatter areas): where a handle stands on the screen, which one the
// pointer picks, and the world radius of a handle of a given pixel size.
// Handles that do not stand at least 0.05 m in front of the camera are
// neither drawn, picked nor reported: projected from behind, they would
// appear mirrored where nothing is drawn.

#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::editor::handles {

// Handles nearer than this many pixels can be picked (strictly).
inline constexpr float PickRadius = 10.0f;
// The least distance in front of the camera of a handle that is shown.
inline constexpr float Nearest = 0.05f;

struct ScreenHandle {
    Vector2 at{-1.0f, -1.0f};
    bool shown = false;  // finite and in front of the camera
};

// Distance of the point in front of the camera along its view direction.
float Depth(const Camera3D& camera, Vector3 point);
// Finite and at least `Nearest` in front of the camera.
bool InFront(const Camera3D& camera, Vector3 point);
// The handles projected into the viewport rectangle `pixels` (screen pixels).
std::vector<ScreenHandle> Project(const std::vector<Vector3>& points, const Camera3D& camera,
                                  Rectangle pixels);
// The shown handle nearest the pointer below `PickRadius`; the lower index on
// equal distances; -1 for none.
int Pick(const std::vector<ScreenHandle>& handles, Vector2 pointer);
// World size of one pixel at unit depth for a framebuffer `height` pixels high.
float PixelSize(const Camera3D& camera, int height);
// The world radius of a handle `pixels` wide at that point.
float Radius(const Camera3D& camera, float pixelSize, Vector3 point, float pixels);

}  // namespace quorin::editor::handles
