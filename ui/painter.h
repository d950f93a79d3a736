#pragma once
// The toolkit's way to the screen and to the clock. Every 2D shape, glyph run,
// clip, atlas build and release of the UI goes through the installed Painter,
// and every delay reads UiSeconds, so tests can run the whole toolkit
// headless: a recording painter with real glyph metrics and a hand-moved
// clock. By default the painter forwards to render2d and the clock is the
// platform's wall clock. Main thread only.

#include <cstdint>

#include "core/foundation/math_types.h"
#include "core/render/picture_copies.h"
#include "core/render/text.h"
#include "core/rhi/types.h"

namespace quorin::editor {

class Painter {
public:
    virtual ~Painter() = default;

    virtual void ClearScreen(Color color);
    virtual void FillRect(Rectangle rec, Color color);
    virtual void StrokeRect(Rectangle rec, float thickness, Color color);
    virtual void FillRoundedRect(Rectangle rec, float roundness, int segments, Color color);
    // One corner of FillRoundedRect: the fan about `centre` from `startAngle`
    // (degrees, clockwise on screen) through 90.
    virtual void FillRoundedCorner(Vector2 centre, float radius, float startAngle, int segments,
                                   Color color);
    virtual void StrokeRoundedRect(Rectangle rec, float roundness, int segments, float thickness,
                                   Color color);
    virtual void FillGradient(Rectangle rec, Color topLeft, Color bottomLeft, Color bottomRight,
                              Color topRight);
    virtual void FillCircle(Vector2 centre, float radius, Color color);
    virtual void FillRing(Vector2 centre, float innerRadius, float outerRadius, float startAngle,
                          float endAngle, int segments, Color color);
    virtual void StrokeEllipse(int centreX, int centreY, float radiusH, float radiusV, Color color);
    virtual void StrokeLine(Vector2 from, Vector2 to, float thickness, Color color);
    virtual void FillTriangle(Vector2 p1, Vector2 p2, Vector2 p3, Color color);
    virtual void DrawImage(Texture texture, Rectangle source, Rectangle dest, Vector2 origin,
                           float rotation, Color tint);
    // DrawImage unrotated of a texture without see-through texels, which the
    // render2d painter draws without blending (render2d::DrawOpaqueImage);
    // other painters get it as the DrawImage it is.
    virtual void DrawOpaqueImage(Texture texture, Rectangle source, Rectangle dest, Color tint);
    // DrawOpaqueImage through `copies`, which the render2d painter keeps the
    // laid pixels of for later draws at the same place
    // (render2d::PictureCopies). Other painters get the DrawOpaqueImage it is.
    virtual void DrawKeptImage(core::render2d::PictureCopies& copies, Texture texture,
                               Rectangle source, Rectangle dest, Color tint);
    // One glyph of a text atlas: `source` and `dest` are its quad with the
    // atlas' `padding` texels of transparent margin on every side, one texel
    // to a pixel. Drawn as DrawImage draws the quad; the render2d painter
    // lays only the glyph inside the margin (render2d::DrawGlyph).
    virtual void DrawGlyph(Texture atlas, Rectangle source, Rectangle dest, float padding,
                           Color tint);
    virtual void BeginClip(int x, int y, int width, int height);
    virtual void EndClip();

    // The built-in bitmap font; never released by the toolkit.
    virtual Font DefaultFont();
    // Rasterises TrueType bytes at a pixel size into an atlas; the built-in
    // font on failure.
    virtual Font LoadFontMemory(const unsigned char* data, int size, int pixelSize,
                                const int* codepoints, int count);
    virtual void ReleaseFont(Font& font);
    // Point sampling for an atlas, so glyphs map one texel to one pixel.
    virtual void SetPointFilter(Texture texture);
    // Built-in font text, used before the UI is initialised.
    virtual Vector2 LabelSize(const Font& font, const char* text, float size, float spacing);
    virtual void DrawLabel(const Font& font, const char* text, Vector2 position, float size,
                           float spacing, Color tint);
};

// The installed painter, or the render2d one.
Painter& ActivePainter();

// Segments of a rounded corner of `radius` pixels: one a pixel, 2 to 12.
int CornerSegments(float radius);
// A filled box in pixels through the active painter, rounded with
// CornerSegments when the radius reaches a pixel: the boxes UI::Box and
// UI::Frame lay, for code that lays the same pixels in pieces.
void FillPixelBox(Rectangle rect, float radius, Color color);
// Whether the box's corners are quarters of circles of radius `r` (the
// rounded box does not shrink the radius) with room for a whole such circle
// along each side, so that a circle laid in each corner stays inside the box.
bool CornersAreCircles(Rectangle rect, float r);
// The rounded part of each corner of FillPixelBox(rect, r) alone, for boxes
// whose CornersAreCircles: the quarter fans it lays there.
void CornerFans(Rectangle rect, float r, Color colour);
// The pixels of FillPixelBox(rect, r) that the box one pixel in, with its
// radius one less, leaves uncovered: the ring a frame's border shows, for
// boxes whose corners (and the inner box's) are circles.
void FillBorderRing(Rectangle rect, float r, Color colour);
// Whether a frame of the pixel box `rect`, corner radius `r`, lays its border
// as FillBorderRing under its inside: both colours opaque, an inside one pixel
// in, and the corners of both boxes circles.
bool BorderLaidAsRing(Rectangle rect, float r, Color fill, Color border);
// The part of `a` inside `b`; an empty rectangle when they do not meet.
Rectangle Intersection(Rectangle a, Rectangle b);
// Installs a painter (null restores render2d). The caller keeps it alive while
// installed.
void InstallPainter(Painter* painter);

// Seconds on the UI's clock: the platform's wall clock unless a test clock is
// installed.
double UiSeconds();
// Makes `clock` the UI's clock (null restores the wall clock); `context` is
// passed back to it.
void InstallUiClock(double (*clock)(void* context), void* context);

}  // namespace quorin::editor
