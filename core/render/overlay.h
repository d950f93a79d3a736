#pragma once
// 3D line segments of constant screen width for editor overlays (gizmos,
// selections, lakes, rivers, waterfalls): each segment becomes three
// camera-facing quads in the shared batch, a solid core between two one-pixel
// feathers that fade to transparent. Make one per overlay drawing; it holds
// no GPU objects. Main thread only.

#include <cstdint>

#include "core/foundation/math_types.h"

namespace quorin::core {

// Segments drawn since the editor's performance readout last reset it.
extern std::uint64_t overlaySegmentsDrawn;

class OverlayLines {
public:
    // Flushes the batch and turns back-face culling and depth writes off; the
    // caller restores them when its overlay ends. A view height below 1 counts as 1.
    OverlayLines(Camera3D camera, int viewHeight);

    // Draws a to b, `width` pixels wide, colours blending from a to b. Nothing
    // is drawn when an end is 0.05 or less in front of the camera, when both
    // colours are transparent or when the segment is seen end-on.
    void Line(Vector3 a, Vector3 b, float width, Color colorA, Color colorB) const;

private:
    Camera3D camera_;
    Vector3 forward_;
    Vector3 right_;
    Vector3 screenUp_;
    float pixelScale_ = 0.0f;
    bool orthographic_ = false;
};

}  // namespace quorin::core
