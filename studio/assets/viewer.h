#pragma once
// The asset viewer's texts and pose rules, apart from the editor object so
// the suites check them directly.

#include <cstdint>
#include <string>

#include "core/foundation/math_types.h"

namespace quorin::editor {

struct ViewerState;

// Decimal digits grouped by three with dots (1234567 gives 1.234.567); the
// minus sign goes in front. The magnitude is taken in 64 bits, so the most
// negative 32-bit value reads whole.
std::string Thousands(std::int32_t value);
// "1,20 × 0,85 × 2,00 m": the box's sizes with two decimals and a decimal comma.
std::string ViewerSizeText(const BoundingBox& box);
// A whole count read from a manifest's text: the nearest 32-bit value, 0
// when the text is not a whole number.
std::int32_t ManifestCount(const std::string& text);
// The pose back to yaw 0.6, pitch 0.35 and distance 1.
void ResetViewerPose(ViewerState& viewer);
// One frame of an orbit drag by the pointer's movement in pixels.
void OrbitViewer(ViewerState& viewer, Vector2 movement);
// The wheel over the stage: notches away from the person bring the camera closer.
void ZoomViewer(ViewerState& viewer, float notches);
// The side panel's width for a viewport area that wide: 0 under 560.
float ViewerPanelWidth(float areaWidth);

}  // namespace quorin::editor
