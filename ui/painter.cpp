// The render2d painter and the wall clock, and the seams that replace them.

#include "ui/painter.h"

#include <algorithm>

#include "core/gpu_assets/device_session.h"
#include "core/platform/wall_clock.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"

namespace quorin::editor {
namespace {

// Borrowed, never deleted here. While it is null, ActivePainter hands out its own static painter
// instead.
Painter* installedPainter = nullptr;

// The painter in use when none is installed. Its glyphs skip the atlas'
// transparent margin, which painters made to record or to count what the
// toolkit asks for still get as the quad it asked for.
class Render2dPainter final : public Painter {
public:
    void DrawGlyph(Texture atlas, Rectangle source, Rectangle dest, float padding,
                   Color tint) override {
        // The padding matters only on this path: the base class drops it and draws the whole quad,
        // margin included.
        core::render2d::DrawGlyph(atlas, source, dest, padding, tint);
    }
    void DrawOpaqueImage(Texture texture, Rectangle source, Rectangle dest, Color tint) override {
        core::render2d::DrawOpaqueImage(texture, source, dest, tint);
    }
    void DrawKeptImage(core::render2d::PictureCopies& copies, Texture texture, Rectangle source,
                       Rectangle dest, Color tint) override {
        copies.Draw(texture, source, dest, tint);
    }
};
// The function and its context are a pair: InstallUiClock sets both and UiSeconds passes the
// context back on each call.
double (*installedClock)(void*) = nullptr;
void* installedClockContext = nullptr;

}  // namespace

// The base class is a working painter, not an interface: its drawing calls forward to render2d, so
// a derived painter overrides only the calls it wants to record or change.
void Painter::ClearScreen(Color color) { core::render2d::ClearScreen(color); }
void Painter::FillRect(Rectangle rec, Color color) { core::render2d::FillRect(rec, color); }
void Painter::StrokeRect(Rectangle rec, float thickness, Color color) {
    core::render2d::StrokeRect(rec, thickness, color);
}
void Painter::FillRoundedRect(Rectangle rec, float roundness, int segments, Color color) {
    core::render2d::FillRoundedRect(rec, roundness, segments, color);
}
void Painter::StrokeRoundedRect(Rectangle rec, float roundness, int segments, float thickness,
                                Color color) {
    core::render2d::StrokeRoundedRect(rec, roundness, segments, thickness, color);
}
void Painter::FillRoundedCorner(Vector2 centre, float radius, float startAngle, int segments,
                                Color color) {
    core::render2d::FillRoundedCorner(centre, radius, startAngle, segments, color);
}
void Painter::FillGradient(Rectangle rec, Color topLeft, Color bottomLeft, Color bottomRight,
                           Color topRight) {
    core::render2d::FillGradient(rec, topLeft, bottomLeft, bottomRight, topRight);
}
void Painter::FillCircle(Vector2 centre, float radius, Color color) {
    core::render2d::FillCircle(centre, radius, color);
}
void Painter::FillRing(Vector2 centre, float innerRadius, float outerRadius, float startAngle,
                       float endAngle, int segments, Color color) {
    core::render2d::FillRing(centre, innerRadius, outerRadius, startAngle, endAngle, segments,
                             color);
}
void Painter::StrokeEllipse(int centreX, int centreY, float radiusH, float radiusV, Color color) {
    core::render2d::StrokeEllipse(centreX, centreY, radiusH, radiusV, color);
}
void Painter::StrokeLine(Vector2 from, Vector2 to, float thickness, Color color) {
    core::render2d::StrokeLine(from, to, thickness, color);
}
void Painter::FillTriangle(Vector2 p1, Vector2 p2, Vector2 p3, Color color) {
    core::render2d::FillTriangle(p1, p2, p3, color);
}
void Painter::DrawImage(Texture texture, Rectangle source, Rectangle dest, Vector2 origin,
                        float rotation, Color tint) {
    core::render2d::DrawImage(texture, source, dest, origin, rotation, tint);
}
void Painter::DrawOpaqueImage(Texture texture, Rectangle source, Rectangle dest, Color tint) {
    // Goes through the virtual DrawImage, so a painter that overrides only DrawImage still sees
    // its opaque images. A zero origin and rotation leave `dest` where it is.
    DrawImage(texture, source, dest, {0.0f, 0.0f}, 0.0f, tint);
}
void Painter::DrawKeptImage(core::render2d::PictureCopies&, Texture texture, Rectangle source,
                            Rectangle dest, Color tint) {
    // Second link of a chain of virtual calls: kept image to opaque image to plain image. The
    // copies are left untouched, so nothing is kept for a painter that does not override this.
    DrawOpaqueImage(texture, source, dest, tint);
}
void Painter::DrawGlyph(Texture atlas, Rectangle source, Rectangle dest, float, Color tint) {
    DrawImage(atlas, source, dest, {0.0f, 0.0f}, 0.0f, tint);
}
void Painter::BeginClip(int x, int y, int width, int height) {
    core::render2d::BeginClip(x, y, width, height);
}
void Painter::EndClip() { core::render2d::EndClip(); }

Font Painter::DefaultFont() { return core::render2d::DefaultFont(); }
Font Painter::LoadFontMemory(const unsigned char* data, int size, int pixelSize,
                             const int* codepoints, int count) {
    return core::render2d::LoadFontMemory(data, size, pixelSize, codepoints, count);
}
void Painter::ReleaseFont(Font& font) { core::render2d::ReleaseFont(font, core::GpuSession()); }
void Painter::SetPointFilter(Texture texture) {
    core::rhi::SetFilter(texture, core::rhi::Filter::Point);
}
Vector2 Painter::LabelSize(const Font& font, const char* text, float size, float spacing) {
    return core::render2d::LabelSize(font, text, size, spacing);
}
void Painter::DrawLabel(const Font& font, const char* text, Vector2 position, float size,
                        float spacing, Color tint) {
    core::render2d::DrawLabel(font, text, position, size, spacing, tint);
}

Painter& ActivePainter() {
    // Built on the first call and kept until the program ends. A caller that holds the returned
    // reference across an InstallPainter goes on drawing to the earlier painter, so fetch it again
    // instead of storing it.
    static Render2dPainter render2dPainter;
    return installedPainter != nullptr ? *installedPainter : render2dPainter;
}

void InstallPainter(Painter* painter) { installedPainter = painter; }

double UiSeconds() {
    // The clock is read afresh on each call, so two calls within one frame can differ; code that
    // needs one moment should read it once.
    if (installedClock != nullptr) return installedClock(installedClockContext);
    return core::platform::WallSeconds();
}

void InstallUiClock(double (*clock)(void* context), void* context) {
    installedClock = clock;
    installedClockContext = context;
}

// The fraction is cut off before the clamp: a radius of 7.9 gives 7 segments, 1.5 gives 2 and 20
// gives 12. The radius must fit an int, since the conversion comes first.
int CornerSegments(float radius) { return std::clamp(static_cast<int>(radius), 2, 12); }

void FillPixelBox(Rectangle rect, float radius, Color color) {
    Painter& painter = ActivePainter();
    if (radius < 1.0f) {
        painter.FillRect(rect, color);
        return;
    }
    const float side = std::min(rect.width, rect.height);
    // Roundness is the radius as a share of half the shorter side. In a 40 by 20 box a radius of 6
    // gives 0.6, while a radius of 15 would give 1.5 and is capped at 1, which draws it as 10.
    painter.FillRoundedRect(rect, std::min(1.0f, 2.0f * radius / side), CornerSegments(radius),
                            color);
}

bool CornersAreCircles(Rectangle rect, float r) {
    // FillPixelBox draws such a box with square corners, so there is no arc that could be shrunk.
    if (r < 1.0f) return true;
    const float side = std::min(rect.width, rect.height);
    const float roundness = std::min(1.0f, 2.0f * r / side);
    // Repeats FillPixelBox's roundness and turns it back into a radius; the exact comparison also
    // refuses a radius that rounding has changed. For a 64 by 32 box, radius 8 gives 0.5 and
    // returns as 8, and passes. Radius 20 is capped and returns as 16, and fails. Radius 12
    // returns intact but needs 36 along each side, so the height refuses it.
    return roundness * side / 2.0f == r && rect.width >= 3.0f * r && rect.height >= 3.0f * r;
}

// Each fan is the one the rounded box of twice the radius in that corner
// lays there, about the same centre, so that it lands on the pixels its box
// would. The rest of such a box lies inside, where later pieces cover it:
// laying it too cost three quarters more fan triangles, some two thousand a
// frame for a page of eight cards.
void CornerFans(Rectangle rect, float r, Color colour) {
    const float d = 2.0f * r;
    const float left = rect.x, top = rect.y;
    // Left and top edges of the double-radius boxes in the far corners. With x 100, width 50 and r
    // 8, `right` is 134 and the fan's centre is 134 + 16 - 8 = 142. Keep the sum in that form: a
    // shortcut from the box's edge could round differently and miss the box's pixels.
    const float right = rect.x + rect.width - d, bottom = rect.y + rect.height - d;
    const int segments = CornerSegments(r);
    Painter& painter = ActivePainter();
    // Angles run clockwise on screen from the right, so 180 sweeps from left to top, 270 from top
    // to right, 0 from right to bottom and 90 from bottom to left.
    painter.FillRoundedCorner({left + r, top + r}, r, 180.0f, segments, colour);
    painter.FillRoundedCorner({right + d - r, top + r}, r, 270.0f, segments, colour);
    painter.FillRoundedCorner({right + d - r, bottom + d - r}, r, 0.0f, segments, colour);
    painter.FillRoundedCorner({left + r, bottom + d - r}, r, 90.0f, segments, colour);
}

void FillBorderRing(Rectangle r, float rad, Color colour) {
    Painter& painter = ActivePainter();
    if (rad < 1.0f) {
        painter.FillRect({r.x, r.y, r.width, 1.0f}, colour);
        painter.FillRect({r.x, r.y + r.height - 1.0f, r.width, 1.0f}, colour);
        // The side strips start one pixel down and are two shorter, so no corner pixel is laid
        // twice, which would show with a translucent colour.
        painter.FillRect({r.x, r.y + 1.0f, 1.0f, r.height - 2.0f}, colour);
        painter.FillRect({r.x + r.width - 1.0f, r.y + 1.0f, 1.0f, r.height - 2.0f}, colour);
        return;
    }
    // The fans are whole quarter discs, not thin arcs, so they also colour pixels inside the ring.
    // The frame's inside has to be laid after this call to cover them.
    CornerFans(r, rad, colour);
    // The straight strips span only what the fans leave: a width of 50 with radius 8 gives a strip
    // 34 long. A radius above half a side would make that length negative, which CornersAreCircles
    // rules out beforehand.
    painter.FillRect({r.x + rad, r.y, r.width - 2.0f * rad, 1.0f}, colour);
    painter.FillRect({r.x + rad, r.y + r.height - 1.0f, r.width - 2.0f * rad, 1.0f}, colour);
    painter.FillRect({r.x, r.y + rad, 1.0f, r.height - 2.0f * rad}, colour);
    painter.FillRect({r.x + r.width - 1.0f, r.y + rad, 1.0f, r.height - 2.0f * rad}, colour);
}

bool BorderLaidAsRing(Rectangle rect, float r, Color fill, Color border) {
    const Rectangle in{rect.x + 1.0f, rect.y + 1.0f, rect.width - 2.0f, rect.height - 2.0f};
    // The inside must be opaque to hide the fans' inner part, and it must have some area: a box
    // two pixels wide or less has no inside. The inner radius is one less but never negative, so a
    // square box stays square.
    return fill.a == 255 && border.a == 255 && in.width > 0.0f && in.height > 0.0f &&
           CornersAreCircles(rect, r) && CornersAreCircles(in, std::max(0.0f, r - 1.0f));
}

Rectangle Intersection(Rectangle a, Rectangle b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    // Boxes that merely touch count as not meeting: spans 0 to 10 and 10 to 20 give x0 = x1 = 10
    // and an empty result. Spans 0 to 10 and 6 to 20 give x 6, width 4.
    if (x1 <= x0 || y1 <= y0) return Rectangle{};
    return Rectangle{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace quorin::editor
