#pragma once
// Flat shapes and texture regions in pixels of the current target (origin
// top-left, y down, angles in degrees growing clockwise on screen). Every call
// appends vertices to the shared batch (rhi::Shapes) and returns; nothing is
// drawn until the batch flushes. Filled shapes sample the white area of the
// built-in font's atlas, so shapes and built-in text share one draw run.
// Main thread only; no call allocates or makes GPU objects.

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"

namespace quorin::core::render2d {

// Depth every vertex takes as its z; each shape adds kDepthStep after its last
// vertex so later shapes lie in front. It starts again at -1 whenever the batch
// has been drawn (found empty at the start of a shape).
inline constexpr float kDepthStep = 1.0f / 20000.0f;
float& BatchDepth();

// Largest step angle, in radians, whose chord strays at most half a pixel from
// a circle of radius r; NaN below a radius of 0.25.
float ChordStep(float radius);
// Segments for a sweep of `degrees` at `radius`, or `fallback` when the chord
// rule gives no usable count. `divisor` splits the full-circle count (1 for a
// sweep, 4 or 2 for rounded corners).
int ChordSegments(float radius, float degrees, float divisor, int fallback);

void ClearScreen(Color color);
void FillRect(Rectangle rec, Color color);
void FillRect(int x, int y, int width, int height, Color color);
void StrokeRect(Rectangle rec, float thickness, Color color);
void FillRoundedRect(Rectangle rec, float roundness, int segments, Color color);
// One corner of FillRoundedRect alone: the fan about `centre` from `startAngle`
// through 90 degrees, with the segments FillRoundedRect gives a corner, so that
// it lays the pixels that corner's fan lays.
void FillRoundedCorner(Vector2 centre, float radius, float startAngle, int segments, Color color);
void StrokeRoundedRect(Rectangle rec, float roundness, int segments, float thickness, Color color);
void FillGradient(Rectangle rec, Color topLeft, Color bottomLeft, Color bottomRight,
                  Color topRight);
void FillVerticalGradient(int x, int y, int width, int height, Color top, Color bottom);
void FillCircle(Vector2 centre, float radius, Color color);
void FillCircleGradient(int centreX, int centreY, float radius, Color inner, Color outer);
void FillRing(Vector2 centre, float innerRadius, float outerRadius, float startAngle,
              float endAngle, int segments, Color color);
void StrokeEllipse(int centreX, int centreY, float radiusH, float radiusV, Color color);
void StrokeLine(Vector2 from, Vector2 to, float thickness, Color color);
void FillTriangle(Vector2 p1, Vector2 p2, Vector2 p3, Color color);
void DrawImage(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation,
               Color tint);
// DrawImage unrotated, of a texture whose every texel has alpha 1: every
// filter of it then has alpha 1 too, so in an opaque tint the batch draws it
// without blending, which lays the same pixels.
void DrawOpaqueImage(Texture texture, Rectangle source, Rectangle dest, Color tint);
// A glyph's quad of a text atlas, `source` and `dest` being the glyph with the
// atlas' `padding` texels on every side, one texel to a pixel at whole
// pixels. Only the glyph inside is laid: the atlases the text module makes
// keep their padding transparent, so at one texel to a pixel it blends
// nothing, and a software rasteriser pays for those pixels all the same.
void DrawGlyph(Texture atlas, Rectangle source, Rectangle dest, float padding, Color tint);
// Clips later drawing to the rectangle (top-left origin). Clips do not nest: a
// second BeginClip replaces the box and one EndClip ends clipping.
void BeginClip(int x, int y, int width, int height);
void EndClip();

}  // namespace quorin::core::render2d
