/*
 * Draws a small symbol for each Shape value from 1 to 25, centred on a point given in layout
 * units. DrawShape prefers a glyph of the icon font, looked up through ShapeIcon, and falls back
 * to DrawVector when the shape has no icon or the UI lacks it. DrawVector builds the symbol from
 * lines, discs, rings and boxes, mostly through a Pen that holds the centre, half size and line
 * width. No state is kept between calls.
 */
#include "ui/shapes.h"

#include <algorithm>
#include <cmath>

#include "ui/painter.h"

namespace quorin::editor {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// Icon index of shapes 1 to 21, in shape order.
constexpr int kShapeIcons[21] = {60, 61, 62, 63, 64, 65, 68, 69, 70, 73, 71,
                                 72, 74, 77, 75, 76, 67, 15, 22, 64, 66};

// Lets a symbol be written in multiples of half its size, with y growing downward: at centre x 50
// and size 22, r is 11 and -0.5 lands on 44.5. It holds a reference to the UI, so it must not
// outlive the call that made it.
struct Pen {
    const UI& ui;
    float x;  // centre
    float y;
    float r;  // half the size
    float t;  // line width
    Color c;

    // Only the points are multiplied by r; the width is already in layout units, so callers pass
    // multiples of t.
    void Line(float x1, float y1, float x2, float y2, float width) const {
        ui.Line(x + x1 * r, y + y1 * r, x + x2 * r, y + y2 * r, c, width);
    }
    void Line(float x1, float y1, float x2, float y2) const { Line(x1, y1, x2, y2, t); }
    // Points are given as multiples of r from the centre.
    template <int N>
    void Polyline(const float (&pts)[N][2], float width) const {
        // Joins N points with N - 1 lines and leaves the figure open; a closed one must repeat its
        // first point.
        for (int i = 0; i + 1 < N; ++i)
            Line(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], width);
    }
    void BaseLine(float b) const { Line(-1.0f, b, 1.0f, b); }
    // For calls made straight to the painter, which takes pixels: UI's own methods scale for
    // themselves. Widths and radii sent that way need multiplying by ui.scale too.
    Vector2 Px(float fx, float fy) const { return ui.P(x + fx * r, y + fy * r); }
};

void DrawDrop(const Pen& p) {
    ActivePainter().FillTriangle(p.Px(0.0f, -1.0f), p.Px(-0.62f, 0.25f), p.Px(0.62f, 0.25f), p.c);
    // The disc reaches from -0.32 to 0.92 and is about as wide at 0.25 as the triangle's base, so
    // the two join without a step.
    p.ui.Circle(p.x, p.y + 0.3f * p.r, 0.62f * p.r, p.c);
}

// Upward arrow (p < 0) or downward arrow (p > 0) over a notched ground line.
void DrawRaiseLower(const Pen& p, float sign) {
    const float pr = sign;  // p as a multiple of r
    p.Line(0.0f, 0.4f * pr, 0.0f, -0.9f * pr);
    p.Line(0.0f, -0.9f * pr, -0.4f, -0.45f * pr);
    p.Line(0.0f, -0.9f * pr, 0.4f, -0.45f * pr);
    // The outer parts of the ground line stay at 0.9 whatever the sign, while the arrow and the
    // notch flip: the notch's point lies at 1.25 for a sign of 1 and at 0.55 for -1.
    p.Line(-1.0f, 0.9f, -0.45f, 0.9f);
    p.Line(0.45f, 0.9f, 1.0f, 0.9f);
    p.Line(-0.45f, 0.9f, 0.0f, 0.9f + 0.35f * pr);
    p.Line(0.0f, 0.9f + 0.35f * pr, 0.45f, 0.9f);
}

void DrawVector(const UI& ui, int shape, float x, float y, float size, Color color) {
    const float r = size / 2.0f;
    // The line grows with the symbol but never falls below one unit: size 22 gives 2, size 8 gives
    // 1.
    const float t = std::max(1.0f, size / 11.0f);
    const Pen p{ui, x, y, r, t, color};
    switch (shape) {
        case 1: {
            const float pts[5][2] = {
                {-1.0f, 0.7f}, {-0.25f, -0.7f}, {0.2f, 0.1f}, {0.5f, -0.3f}, {1.0f, 0.7f}};
            p.Polyline(pts, t);
            p.BaseLine(0.7f);
            break;
        }
        case 2: {
            // Top, the two upper and two lower corners, the bottom and the centre.
            p.Line(0.0f, -1.0f, -0.85f, -0.5f);
            p.Line(0.0f, -1.0f, 0.85f, -0.5f);
            p.Line(-0.85f, -0.5f, -0.85f, 0.5f);
            p.Line(0.85f, -0.5f, 0.85f, 0.5f);
            p.Line(-0.85f, 0.5f, 0.0f, 1.0f);
            p.Line(0.85f, 0.5f, 0.0f, 1.0f);
            // Three spokes from the centre to every other corner turn the six-sided outline into a
            // cube.
            p.Line(0.0f, 0.0f, 0.0f, 1.0f);
            p.Line(0.0f, 0.0f, -0.85f, -0.5f);
            p.Line(0.0f, 0.0f, 0.85f, -0.5f);
            break;
        }
        case 3: {
            ui.Ring(x, y, 0.9f * r, t, color);
            const Vector2 c = ui.P(x, y);
            // The ellipse takes pixels and a whole-number centre, so the point goes through P, the
            // fraction is dropped and both radii are scaled by hand.
            ActivePainter().StrokeEllipse(static_cast<int>(c.x), static_cast<int>(c.y),
                                          0.9f * r * ui.scale, 0.35f * r * ui.scale, color);
            p.Line(0.0f, -0.9f, 0.0f, 0.9f, 0.7f * t);
            break;
        }
        case 4:
            ui.Leaf(x, y, 0.9f * size, color);
            break;
        case 5:
            DrawDrop(p);
            break;
        case 6:
            for (int m = 0; m <= 3; ++m) {
                // Gives -1, -1/3, 1/3 and 1: four lines each way enclose three by three cells.
                const float k = -1.0f + static_cast<float>(m) * 2.0f / 3.0f;
                p.Line(k, -1.0f, k, 1.0f, 0.8f * t);
                p.Line(-1.0f, k, 1.0f, k, 0.8f * t);
            }
            break;
        case 7:
            DrawRaiseLower(p, -1.0f);
            break;
        case 8:
            DrawRaiseLower(p, 1.0f);
            break;
        case 9: {
            Vector2 prev = p.Px(-1.0f, 0.0f);
            for (int k = 1; k <= 12; ++k) {
                const float a = 2.0f * kPi * static_cast<float>(k) / 12.0f;
                // One full sine wave in 12 pieces, each size / 12 wide. The minus sign makes the
                // first half rise, as y grows downward. The points are already pixels, so the line
                // width is scaled to match.
                const Vector2 next =
                    ui.P(x - r + static_cast<float>(k) * size / 12.0f, y - 0.45f * r * std::sin(a));
                ActivePainter().StrokeLine(prev, next, t * ui.scale, color);
                prev = next;
            }
            p.BaseLine(0.9f);
            break;
        }
        case 10:
            p.Line(-1.0f, 0.5f, 1.0f, 0.5f, 1.4f * t);
            p.Line(0.0f, -1.0f, 0.0f, 0.15f);
            p.Line(0.0f, 0.15f, -0.4f, -0.3f);
            p.Line(0.0f, 0.15f, 0.4f, -0.3f);
            break;
        case 11: {
            const float pts[6][2] = {{-1.0f, -0.2f}, {-0.45f, -0.2f}, {-0.3f, 0.6f},
                                     {0.3f, 0.6f},   {0.45f, -0.2f},  {1.0f, -0.2f}};
            p.Polyline(pts, t);
            p.Line(-0.35f, 0.25f, 0.35f, 0.25f, 0.8f * t);
            p.Line(-0.1f, -0.95f, 0.1f, -0.95f);
            p.Line(0.0f, -0.95f, 0.0f, -0.45f);
            break;
        }
        case 12:
            for (int i = 0; i <= 2; ++i) {
                for (int j = 0; j <= 2; ++j) {
                    // Dots stand 0.6 r apart in three rows of three. The four with an odd i + j,
                    // in the middles of the sides, are larger than the corners and the centre.
                    const float radius = ((i + j) % 2 == 1) ? 1.1f * t : 0.7f * t;
                    ui.Circle(x - 0.6f * r + 0.6f * r * static_cast<float>(i),
                              y - 0.6f * r + 0.6f * r * static_cast<float>(j), radius, color);
                }
            }
            break;
        case 13:
            ui.Circle(x, y, 0.8f * r, color);
            break;
        case 14:
            // The corner radius is a fixed 2 layout units and does not follow the symbol's size.
            ui.RBox(x - 0.75f * r, y - 0.75f * r, 1.5f * r, 1.5f * r, 2.0f, color);
            break;
        case 15:
            ui.Diamond(x, y, 0.9f * r, color);
            break;
        case 16:
            ui.Ring(x, y, 0.85f * r, 0.4f * r, color);
            break;
        case 17: {
            const Vector2 a = ui.P(x - 0.4f * r, y - 0.8f * r);
            // The other two corners are offsets added to a point already in pixels, so the size
            // has to be in pixels as well.
            const float s = size * ui.scale;
            ActivePainter().FillTriangle(a, Vector2{a.x, a.y + 1.05f * s},
                                         Vector2{a.x + 0.72f * s, a.y + 0.72f * s}, color);
            p.Line(0.05f, 0.3f, 0.55f, 1.0f, 1.5f * t);
            break;
        }
        case 18:
            ui.RBorder(x - r, y - 0.1f * r, 1.1f * r, 1.1f * r, 1.0f, color, t);
            ui.RBorder(x - 0.5f * r, y - r, 1.5f * r, 1.5f * r, 1.0f, color, 0.7f * t);
            p.Line(-0.15f, -0.65f, 0.6f, -0.65f);
            p.Line(0.6f, -0.65f, 0.6f, 0.1f);
            break;
        case 19: {
            ui.RBorder(x - 0.9f * r, y - 0.5f * r, 1.2f * r, 1.4f * r, 1.0f, color, t);
            Color faint = color;
            // Replaces the colour's own alpha with 63 of 255, about a quarter, so the back box
            // drawn before it shows through the front one. The front border comes last, in the
            // caller's colour.
            faint.a = 0x3f;
            ui.RBox(x - 0.35f * r, y - 0.95f * r, 1.25f * r, 1.45f * r, 1.0f, faint);
            ui.RBorder(x - 0.35f * r, y - 0.95f * r, 1.25f * r, 1.45f * r, 1.0f, color, t);
            break;
        }
        case 20:
            DrawDrop(p);
            // Sits just under the drop, whose lowest point is 0.92.
            p.BaseLine(0.95f);
            break;
        case 21:
            ui.RBorder(x - r, y - 0.75f * r, size, 1.5f * r, 2.0f, color, t);
            p.Line(-0.35f, -0.75f, -0.35f, 0.75f, 0.7f * t);
            p.Line(0.35f, -0.75f, 0.35f, 0.75f, 0.7f * t);
            break;
        case 22: {
            Vector2 prev = ui.P(x - r, y - 0.7f * r);
            for (int k = 1; k <= 14; ++k) {
                const float a = kPi * static_cast<float>(k) / 14.0f;
                const Vector2 next = ui.P(x - r + static_cast<float>(k) * size / 14.0f,
                                          y - 0.7f * r + 1.4f * r * (0.5f - 0.5f * std::cos(a)));
                ActivePainter().StrokeLine(prev, next, t * ui.scale, color);
                prev = next;
            }
            break;
        }
        case 23: {
            const float pts[4][2] = {{-1.0f, 0.5f}, {-0.45f, 0.5f}, {0.45f, -0.5f}, {1.0f, -0.5f}};
            // The profile is drawn thicker than the base line below it, which keeps the plain
            // width t.
            p.Polyline(pts, 1.3f * t);
            p.BaseLine(0.9f);
            break;
        }
        case 24: {
            const float pts[6][2] = {{-1.0f, 0.55f}, {-0.4f, 0.55f}, {-0.2f, 0.0f},
                                     {0.3f, 0.0f},   {0.5f, -0.55f}, {1.0f, -0.55f}};
            p.Polyline(pts, 1.3f * t);
            p.BaseLine(0.9f);
            break;
        }
        case 25: {
            const float pts[5][2] = {
                {-1.0f, -0.6f}, {-0.3f, -0.35f}, {-0.05f, 0.05f}, {0.25f, -0.05f}, {1.0f, 0.45f}};
            p.Polyline(pts, 1.3f * t);
            for (int i = 0; i <= 2; ++i) {
                // Three dots at 0.1, 0.4 and 0.7 r right of the centre, between the falling line
                // and the base line.
                ui.Circle(x + (0.1f + 0.3f * static_cast<float>(i)) * r, y + 0.8f * r, 0.8f * t,
                          color);
            }
            p.BaseLine(0.95f);
            break;
        }
        default:
            break;
    }
}

}  // namespace

int ShapeIcon(Shape shape) {
    const int v = static_cast<int>(shape);
    // Keeps the index inside the 21 entries. Shapes 22 to 25 get -1 and so are drawn as vectors
    // every time. Shapes 5 and 20 share icon 64, so only their vector forms differ, by the base
    // line.
    if (v < 1 || v > 21) return -1;
    return kShapeIcons[v - 1];
}

void DrawShape(const UI& ui, Shape shape, float x, float y, float size, Color color, bool filled) {
    const int v = static_cast<int>(shape);
    // A value outside 1 to 25 draws nothing and reports nothing.
    if (v < 1 || v > 25) return;
    const int icon = ShapeIcon(shape);
    if (icon >= 0 && ui.HasIcon(icon)) {
        // Footprints read as solid marks, so they take the filled face whatever the caller asks.
        const bool face = filled || (v >= 13 && v <= 15);
        ui.Icon(icon, x, y, size, color, face);
        return;
    }
    // `filled` chooses the face of an icon only; the vector form looks the same either way.
    DrawVector(ui, v, x, y, size, color);
}

}  // namespace quorin::editor
