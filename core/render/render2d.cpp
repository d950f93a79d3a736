/*
 * Turns 2D shapes and images into vertices of one shared batch. A public function settles its
 * arguments and corner points, fetches the batch, begins a primitive mode, puts the vertices and
 * closes with EndShape or Step. Closing raises the common depth, so each shape lies at its own
 * depth within a batch. Filled shapes sample a white area of the shapes texture, which lets them
 * go through the same quad mode as images. Angles are in degrees, with 0 toward +x and 90 toward
 * +y.
 */
#include "core/render/render2d.h"

#include <cmath>

#include "core/render/text.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::render2d {

namespace {

using rhi::Immediate;

constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.28318531f;

// The batch the shape goes into, with the depth restarted when the batch has
// been drawn since the last shape.
Immediate& Batch() {
    Immediate& batch = rhi::Shapes();
    // Without the restart the depth would go on climbing with every shape drawn, frame after
    // frame.
    if (batch.vertexCounter == 0) BatchDepth() = -1.0f;
    return batch;
}

// All vertices of a shape share one depth, because BatchDepth changes only when a shape ends or a
// batch starts. The position goes last, after the colour and texture coordinate that belong to it.
void Put(Immediate& b, Color c, float u, float v, float x, float y) {
    b.color[0] = c.r;
    b.color[1] = c.g;
    b.color[2] = c.b;
    b.color[3] = c.a;
    b.texcoord[0] = u;
    b.texcoord[1] = v;
    b.Vertex(x, y, BatchDepth());
}

// Quads sampling `texture`. Begin comes first: a mode change starts a run
// with the default texture, which the texture then replaces on the fresh run.
void BeginTextured(Immediate& b, unsigned texture) {
    b.Begin(Immediate::kQuads);
    b.SetTexture(texture);
}

// Quads of the shapes texture's white area in one colour: opaque when the
// colour is, so the batch may draw them without blending.
void BeginFilled(Immediate& b, const ShapesTextureRecord& t, Color color) {
    BeginTextured(b, t.texture);
    // Set after the texture, on the run just begun. An alpha of 254 already rules it out.
    b.opaqueWanted = t.texture != 0 && color.a == 255;
}

// Clears the opaque wish and the texture, so the next shape does not inherit them.
void EndShape(Immediate& b) {
    BatchDepth() += kDepthStep;
    b.opaqueWanted = false;
    b.SetTexture(0);
}

// The closing call for untextured line and triangle shapes, which have neither a texture nor an
// opaque wish to undo.
void Step() { BatchDepth() += kDepthStep; }

// One quad of the shapes texture in its TL, BL, BR, TR corner order.
void TexturedQuad(Immediate& b, const render2d::ShapesTextureRecord& t, Vector2 tl, Vector2 bl,
                  Vector2 br, Vector2 tr, Color c) {
    // With y pointing down this order turns counter-clockwise on the screen. Other shapes here
    // keep the same turn even where they start at a different corner; a reversed one would
    // disappear when back faces are culled.
    Put(b, c, t.u0, t.v0, tl.x, tl.y);
    Put(b, c, t.u0, t.v1, bl.x, bl.y);
    Put(b, c, t.u1, t.v1, br.x, br.y);
    Put(b, c, t.u1, t.v0, tr.x, tr.y);
}

Vector2 OnCircle(Vector2 c, float r, float degrees) {
    return Vector2{c.x + std::cos(degrees * kDegToRad) * r,
                   c.y + std::sin(degrees * kDegToRad) * r};
}

void Rect(Rectangle rec, Color color) {
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginFilled(b, t, color);
    TexturedQuad(b, t, {rec.x, rec.y}, {rec.x, rec.y + rec.height},
                 {rec.x + rec.width, rec.y + rec.height}, {rec.x + rec.width, rec.y}, color);
    EndShape(b);
}

// Fan quads of a sector: each covers two segments, an odd last one repeats
// the centre.
void SectorQuads(Immediate& b, const ShapesTextureRecord& t, Vector2 c, float r, float start,
                 float step, int segments, Color color) {
    // The points are put from the larger angle to the smaller, which gives the usual turn. Five
    // segments make two quads for the first four and one more for the fifth.
    float a = start;
    for (int i = 0; i < segments / 2; ++i) {
        const Vector2 p0 = OnCircle(c, r, a);
        const Vector2 p1 = OnCircle(c, r, a + step);
        const Vector2 p2 = OnCircle(c, r, a + 2 * step);
        Put(b, color, t.u0, t.v0, c.x, c.y);
        Put(b, color, t.u1, t.v0, p2.x, p2.y);
        Put(b, color, t.u1, t.v1, p1.x, p1.y);
        Put(b, color, t.u0, t.v1, p0.x, p0.y);
        a += 2 * step;
    }
    if (segments % 2 == 1) {
        const Vector2 p0 = OnCircle(c, r, a);
        const Vector2 p1 = OnCircle(c, r, a + step);
        Put(b, color, t.u0, t.v0, c.x, c.y);
        Put(b, color, t.u1, t.v1, p1.x, p1.y);
        Put(b, color, t.u0, t.v1, p0.x, p0.y);
        // The repeated centre leaves one half of the quad without area, so only a single triangle
        // shows.
        Put(b, color, t.u1, t.v0, c.x, c.y);
    }
}

// One segment for each started 90 degrees: a sweep of 360 needs 4, a sweep of 100 needs 2.
int MinSegments(float sweep) { return static_cast<int>(std::ceil(sweep / 90.0f)); }

// A radius of 0 or less still draws a dot of radius 0.1, and swapped angles are put in order.
// Asking for too few segments, such as 0, means the count is chosen from the radius.
void CircleSector(Vector2 centre, float r, float start, float end, int segments, Color color) {
    if (r <= 0.0f) r = 0.1f;
    if (end < start) {
        const float s = start;
        start = end;
        end = s;
    }
    const int minSegments = MinSegments(end - start);
    if (segments < minSegments) segments = ChordSegments(r, end - start, 1.0f, minSegments);
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginFilled(b, t, color);
    SectorQuads(b, t, centre, r, start, (end - start) / static_cast<float>(segments), segments,
                color);
    EndShape(b);
}

// Radius of the corners of a rounded rectangle, roundness limited to 1.
float CornerRadius(Rectangle rec, float roundness) {
    // The shorter side limits the radius: 100 by 40 with roundness 1 gives 20, so opposite corners
    // meet but do not overlap.
    if (roundness > 1.0f) roundness = 1.0f;
    const float side = rec.width > rec.height ? rec.height : rec.width;
    return roundness * side / 2.0f;
}

}  // namespace

// Returned by reference because Batch resets it and the closing calls raise it, all on one value.
float& BatchDepth() {
    static float depth = -1.0f;
    return depth;
}

// The angle at which a straight chord strays half a unit from the arc. The cosine of half that
// angle is 1 - 0.5 / radius, and the double-angle formula yields the full one. Radius 10 gives k =
// 0.95 and about 0.635 radians.
float ChordStep(float radius) {
    const float k = 1.0f - 0.5f / radius;
    return std::acos(2.0f * k * k - 1.0f);
}

int ChordSegments(float radius, float degrees, float divisor, int fallback) {
    // Below a radius of 0.25 the step is NaN, at 0.25 and for huge radii it is
    // 0 (an infinite count): such counts, like any beyond an int, fall back.
    const float full = std::ceil(kTwoPi / ChordStep(radius));
    // With divisor 1 the full circle's count is scaled by the sweep; any other divisor replaces
    // `degrees` altogether. Radius 10 needs 10 segments for a circle, so 180 degrees with divisor
    // 1 give 5, and divisor 4 gives 2.5, cut to 2.
    const float count = divisor == 1.0f ? full * degrees / 360.0f : full / divisor;
    // Tested before the cast, since converting a float outside the range of int is undefined. The
    // limit is the largest float below 2^31.
    if (!std::isfinite(count) || count <= 0.0f || count >= 2147483520.0f) return fallback;
    const int segments = static_cast<int>(count);
    // A count below 1 is cut to 0, which callers would then divide by; the fallback steps in.
    return segments <= 0 ? fallback : segments;
}

void ClearScreen(Color color) { rhi::ClearTarget(color); }

void FillRect(Rectangle rec, Color color) { Rect(rec, color); }

void FillRect(int x, int y, int width, int height, Color color) {
    Rect(Rectangle{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                   static_cast<float>(height)},
         color);
}

// The stroke lies inside the rectangle. Top and bottom take the full width and the sides fill only
// the height between them, so a translucent colour is not laid twice on the corners.
void StrokeRect(Rectangle rec, float t, Color color) {
    // A stroke thicker than a side shrinks to half the shorter one: 100 by 10 with t = 20 is drawn
    // with t = 5.
    if (t > rec.width || t > rec.height)
        t = rec.width >= rec.height ? rec.height / 2 : rec.width / 2;
    Rect({rec.x, rec.y, rec.width, t}, color);
    Rect({rec.x, rec.y + rec.height - t, rec.width, t}, color);
    Rect({rec.x, rec.y + t, t, rec.height - 2 * t}, color);
    Rect({rec.x + rec.width - t, rec.y + t, t, rec.height - 2 * t}, color);
}

// Made of four quarter discs and five rectangles that only touch, so a translucent colour is
// blended once everywhere. All of them share one depth step, unlike the four strips of StrokeRect.
void FillRoundedRect(Rectangle rec, float roundness, int segments, Color color) {
    if (roundness <= 0.0f || rec.width < 1.0f || rec.height < 1.0f) {
        Rect(rec, color);
        return;
    }
    const float r = CornerRadius(rec, roundness);
    if (r <= 0.0f) return;
    // Fewer than 4 requested segments means automatic. A 100 by 40 rectangle with roundness 0.5
    // has radius 10 and gets 2 a corner.
    if (segments < 4) segments = ChordSegments(r, 90.0f, 4.0f, 4);
    const float step = 90.0f / static_cast<float>(segments);
    const float x = rec.x, y = rec.y, w = rec.width, h = rec.height;
    // Points 0 to 7 run clockwise along the outline from the top edge's left end. Points 8 to 11
    // are the arc centres, from top left clockwise.
    const Vector2 p[12] = {
        {x + r, y},         {x + w - r, y},     {x + w, y + r},         {x + w, y + h - r},
        {x + w - r, y + h}, {x + r, y + h},     {x, y + h - r},         {x, y + r},
        {x + r, y + r},     {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginFilled(b, t, color);
    // Start angles in the order of the centres: 180 to 270 is the top left, since 270 points up.
    // Reordering one list needs the same change in the other.
    const float starts[4] = {180.0f, 270.0f, 0.0f, 90.0f};
    for (int k = 0; k < 4; ++k) SectorQuads(b, t, p[8 + k], r, starts[k], step, segments, color);
    // Top, right, bottom and left strips, then the middle.
    TexturedQuad(b, t, p[0], p[8], p[9], p[1], color);
    TexturedQuad(b, t, p[2], p[9], p[10], p[3], color);
    TexturedQuad(b, t, p[11], p[5], p[4], p[10], color);
    TexturedQuad(b, t, p[7], p[6], p[11], p[8], color);
    TexturedQuad(b, t, p[8], p[11], p[10], p[9], color);
    EndShape(b);
}

// A quarter disc from `startAngle` through the next 90 degrees. It picks its segments as
// FillRoundedRect does, so equal radius and request give the same arc.
void FillRoundedCorner(Vector2 centre, float radius, float startAngle, int segments, Color color) {
    if (radius <= 0.0f) return;
    if (segments < 4) segments = ChordSegments(radius, 90.0f, 4.0f, 4);
    const float step = 90.0f / static_cast<float>(segments);
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginFilled(b, t, color);
    SectorQuads(b, t, centre, radius, startAngle, step, segments, color);
    EndShape(b);
}

// Here the stroke lies outside the rectangle, the opposite of StrokeRect. The square-cornered case
// therefore grows the rectangle by t on each side first, so that StrokeRect's inward band fills
// exactly that margin.
void StrokeRoundedRect(Rectangle rec, float roundness, int segments, float t, Color color) {
    if (t < 0.0f) t = 0.0f;
    if (roundness <= 0.0f) {
        StrokeRect({rec.x - t, rec.y - t, rec.width + 2 * t, rec.height + 2 * t}, t, color);
        return;
    }
    const float r = CornerRadius(rec, roundness);
    if (r <= 0.0f) return;
    // Divisor 2 gives about twice the segments of the filled version: 5 a corner at radius 10
    // instead of 2.
    if (segments < 4) segments = ChordSegments(r, 90.0f, 2.0f, 4);
    const float step = 90.0f / static_cast<float>(segments);
    const float outer = r + t;
    const float x = rec.x, y = rec.y, w = rec.width, h = rec.height;
    // Points 0 to 7 lie on the outer edge and 8 to 15 are their partners on the inner edge, both
    // clockwise from the top left.
    const Vector2 p[16] = {{x + r, y - t},
                           {x + w - r, y - t},
                           {x + w + t, y + r},
                           {x + w + t, y + h - r},
                           {x + w - r, y + h + t},
                           {x + r, y + h + t},
                           {x - t, y + h - r},
                           {x - t, y + r},
                           {x + r, y},
                           {x + w - r, y},
                           {x + w, y + r},
                           {x + w, y + h - r},
                           {x + w - r, y + h},
                           {x + r, y + h},
                           {x, y + h - r},
                           {x, y + r}};
    const Vector2 centres[4] = {
        {x + r, y + r}, {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
    const float starts[4] = {180.0f, 270.0f, 0.0f, 90.0f};
    Immediate& b = Batch();
    // Strokes thicker than 1 become quads between the inner and outer arcs. Thinner ones become
    // plain lines along the outer edge, so with rounded corners even t = 0 still shows an outline.
    if (t > 1.0f) {
        const ShapesTextureRecord& tex = ShapesTexture();
        BeginFilled(b, tex, color);
        for (int k = 0; k < 4; ++k) {
            float a = starts[k];
            for (int i = 0; i < segments; ++i) {
                const Vector2 i0 = OnCircle(centres[k], r, a);
                const Vector2 i1 = OnCircle(centres[k], r, a + step);
                const Vector2 o1 = OnCircle(centres[k], outer, a + step);
                const Vector2 o0 = OnCircle(centres[k], outer, a);
                Put(b, color, tex.u0, tex.v0, i0.x, i0.y);
                Put(b, color, tex.u1, tex.v0, i1.x, i1.y);
                Put(b, color, tex.u1, tex.v1, o1.x, o1.y);
                Put(b, color, tex.u0, tex.v1, o0.x, o0.y);
                a += step;
            }
        }
        // The four straight bands, each pairing two outer points with their inner partners so that
        // they meet the ends of the arcs.
        TexturedQuad(b, tex, p[0], p[8], p[9], p[1], color);
        TexturedQuad(b, tex, p[2], p[10], p[11], p[3], color);
        TexturedQuad(b, tex, p[13], p[5], p[4], p[12], color);
        TexturedQuad(b, tex, p[15], p[7], p[6], p[14], color);
        EndShape(b);
        return;
    }
    b.Begin(Immediate::kLines);
    for (int k = 0; k < 4; ++k) {
        float a = starts[k];
        for (int i = 0; i < segments; ++i) {
            const Vector2 o0 = OnCircle(centres[k], outer, a);
            const Vector2 o1 = OnCircle(centres[k], outer, a + step);
            Put(b, color, 0, 0, o0.x, o0.y);
            Put(b, color, 0, 0, o1.x, o1.y);
            a += step;
        }
    }
    // Pairs 0-1, 2-3, 4-5 and 6-7 are the straight edges that join the arcs.
    for (int k = 0; k < 8; k += 2) {
        Put(b, color, 0, 0, p[k].x, p[k].y);
        Put(b, color, 0, 0, p[k + 1].x, p[k + 1].y);
    }
    Step();
}

// Colours go to the corners in the order top left, bottom left, bottom right, top right. The
// opaque run is not requested here, whatever the four alphas are.
void FillGradient(Rectangle rec, Color c1, Color c2, Color c3, Color c4) {
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginTextured(b, t.texture);
    Put(b, c1, t.u0, t.v0, rec.x, rec.y);
    Put(b, c2, t.u0, t.v1, rec.x, rec.y + rec.height);
    Put(b, c3, t.u1, t.v1, rec.x + rec.width, rec.y + rec.height);
    Put(b, c4, t.u1, t.v0, rec.x + rec.width, rec.y);
    EndShape(b);
}

void FillVerticalGradient(int x, int y, int width, int height, Color top, Color bottom) {
    FillGradient(Rectangle{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                           static_cast<float>(height)},
                 top, bottom, bottom, top);
}

// 36 is above the minimum of 4 for a full circle, so the count is fixed at 10 degrees a segment
// whatever the radius.
void FillCircle(Vector2 centre, float radius, Color color) {
    CircleSector(centre, radius, 0.0f, 360.0f, 36, color);
}

// 36 triangles share the centre; its colour fades to the rim's by interpolation between their
// vertices.
void FillCircleGradient(int cx, int cy, float r, Color inner, Color outer) {
    Immediate& b = Batch();
    b.Begin(Immediate::kTriangles);
    const Vector2 c{static_cast<float>(cx), static_cast<float>(cy)};
    for (int i = 0; i < 360; i += 10) {
        const Vector2 p1 = OnCircle(c, r, static_cast<float>(i + 10));
        const Vector2 p0 = OnCircle(c, r, static_cast<float>(i));
        Put(b, inner, 0, 0, c.x, c.y);
        Put(b, outer, 0, 0, p1.x, p1.y);
        Put(b, outer, 0, 0, p0.x, p0.y);
    }
    Step();
}

// An empty sweep leaves at once, which keeps the later division by the segment count away from 0.
// Swapped radii and angles are put in order before anything is derived from them.
void FillRing(Vector2 centre, float innerR, float outerR, float start, float end, int segments,
              Color color) {
    if (start == end) return;
    if (innerR > outerR) {
        const float s = innerR;
        innerR = outerR;
        outerR = s;
    }
    if (outerR <= 0.0f) outerR = 0.1f;
    if (end < start) {
        const float s = start;
        start = end;
        end = s;
    }
    const int minSegments = MinSegments(end - start);
    if (segments < minSegments) segments = ChordSegments(outerR, end - start, 1.0f, minSegments);
    // Without a hole the inner edge would shrink to a point, so the sector code takes over with
    // the count already chosen.
    if (innerR <= 0.0f) {
        CircleSector(centre, outerR, start, end, segments, color);
        return;
    }
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginFilled(b, t, color);
    const float step = (end - start) / static_cast<float>(segments);
    float a = start;
    for (int i = 0; i < segments; ++i) {
        // Each quad joins the same two angles on both circles. The segment count comes from the
        // outer radius, where flat chords would show most.
        const Vector2 o0 = OnCircle(centre, outerR, a);
        const Vector2 i0 = OnCircle(centre, innerR, a);
        const Vector2 i1 = OnCircle(centre, innerR, a + step);
        const Vector2 o1 = OnCircle(centre, outerR, a + step);
        Put(b, color, t.u0, t.v1, o0.x, o0.y);
        Put(b, color, t.u0, t.v0, i0.x, i0.y);
        Put(b, color, t.u1, t.v0, i1.x, i1.y);
        Put(b, color, t.u1, t.v1, o1.x, o1.y);
        a += step;
    }
    EndShape(b);
}

// 36 separate chords. Each point is put twice because the line mode takes independent pairs.
void StrokeEllipse(int cx, int cy, float rh, float rv, Color color) {
    Immediate& b = Batch();
    b.Begin(Immediate::kLines);
    const float x = static_cast<float>(cx), y = static_cast<float>(cy);
    for (int i = 0; i < 360; i += 10) {
        const float a1 = static_cast<float>(i + 10) * kDegToRad;
        const float a0 = static_cast<float>(i) * kDegToRad;
        Put(b, color, 0, 0, x + std::cos(a1) * rh, y + std::sin(a1) * rv);
        Put(b, color, 0, 0, x + std::cos(a0) * rh, y + std::sin(a0) * rv);
    }
    Step();
}

void StrokeLine(Vector2 a, Vector2 e, float t, Color color) {
    const float dx = e.x - a.x, dy = e.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so that NaN is turned away along with 0 and negative values.
    // A zero length would also divide by zero below.
    if (!(length > 0.0f) || !(t > 0.0f)) return;
    // (nx, ny) is perpendicular to the line and half its thickness long. From (0, 0) to (10, 0)
    // with t = 4, s is 0.2 and the offset (0, 2), so the band runs from y = -2 to 2.
    const float s = t / (2.0f * length);
    const float nx = -s * dy, ny = s * dx;
    Immediate& b = Batch();
    b.Begin(Immediate::kTriangles);
    Put(b, color, 0, 0, e.x - nx, e.y - ny);
    Put(b, color, 0, 0, a.x - nx, a.y - ny);
    Put(b, color, 0, 0, a.x + nx, a.y + ny);
    Put(b, color, 0, 0, e.x + nx, e.y + ny);
    Put(b, color, 0, 0, e.x - nx, e.y - ny);
    Put(b, color, 0, 0, a.x + nx, a.y + ny);
    Step();
}

// Passing p2 twice makes a quad with one empty half, which keeps triangles in the quad mode of the
// other filled shapes. The caller's point order is kept, so it decides which way the triangle
// faces.
void FillTriangle(Vector2 p1, Vector2 p2, Vector2 p3, Color color) {
    Immediate& b = Batch();
    const ShapesTextureRecord& t = ShapesTexture();
    BeginFilled(b, t, color);
    TexturedQuad(b, t, p1, p2, p2, p3, color);
    EndShape(b);
}

namespace {

// A negative source size mirrors the image, while a negative destination size merely loses its
// sign. `origin` is the point of the image that lands on the destination's x and y, and the
// rotation turns around it.
void Image(Texture texture, Rectangle src, Rectangle dst, Vector2 origin, float rotation,
           Color tint, bool opaque) {
    if (texture.id == 0) return;
    const float W = static_cast<float>(texture.width), H = static_cast<float>(texture.height);
    bool flipX = false;
    if (src.width < 0) {
        flipX = true;
        src.width = -src.width;
    }
    // The height stays negative, and that does the flip. For y = 0 and height -64 in a texture 64
    // high, y becomes 64, so the top samples 1 and the bottom 0.
    if (src.height < 0) src.y -= src.height;
    if (dst.width < 0) dst.width = -dst.width;
    if (dst.height < 0) dst.height = -dst.height;
    Vector2 tl, tr, bl, br;
    // Without rotation the corners come from plain sums, so no rounding from sine and cosine
    // shifts them.
    if (rotation == 0.0f) {
        tl = {dst.x - origin.x, dst.y - origin.y};
        tr = {tl.x + dst.width, tl.y};
        bl = {tl.x, tl.y + dst.height};
        br = {tl.x + dst.width, tl.y + dst.height};
    } else {
        const float s = std::sin(rotation * kDegToRad), c = std::cos(rotation * kDegToRad);
        const float dx = -origin.x, dy = -origin.y;
        // Takes an offset from the pivot, turns it and moves it to the destination. Positive
        // angles turn clockwise on the screen, as y points down.
        auto at = [&](float lx, float ly) {
            return Vector2{dst.x + lx * c - ly * s, dst.y + lx * s + ly * c};
        };
        tl = at(dx, dy);
        tr = at(dx + dst.width, dy);
        bl = at(dx, dy + dst.height);
        br = at(dx + dst.width, dy + dst.height);
    }
    float uLeft = src.x / W, uRight = (src.x + src.width) / W;
    // Swapping the two edges mirrors the picture while the same part of the texture is read.
    if (flipX) {
        const float u = uLeft;
        uLeft = uRight;
        uRight = u;
    }
    const float vTop = src.y / H, vBottom = (src.y + src.height) / H;
    Immediate& b = Batch();
    BeginTextured(b, texture.id);
    // Needs both the caller's word about the texture and a fully opaque tint.
    b.opaqueWanted = opaque && tint.a == 255;
    Put(b, tint, uLeft, vTop, tl.x, tl.y);
    Put(b, tint, uLeft, vBottom, bl.x, bl.y);
    Put(b, tint, uRight, vBottom, br.x, br.y);
    Put(b, tint, uRight, vTop, tr.x, tr.y);
    EndShape(b);
}

}  // namespace

void DrawImage(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation,
               Color tint) {
    Image(texture, source, dest, origin, rotation, tint, false);
}

// For pictures without translucent texels: the caller vouches for that, since the texture's
// contents are not examined.
void DrawOpaqueImage(Texture texture, Rectangle source, Rectangle dest, Color tint) {
    Image(texture, source, dest, {0.0f, 0.0f}, 0.0f, tint, true);
}

// Cuts the padding off both rectangles to spare the pixels around the glyph. This holds only at
// equal sizes, where one source texel is one destination pixel: padding 4 turns 20 by 24 into 12
// by 16. Scaled glyphs, and those no larger than their padding, are drawn whole.
void DrawGlyph(Texture atlas, Rectangle source, Rectangle dest, float padding, Color tint) {
    const float inner = 2.0f * padding;
    if (padding > 0.0f && source.width > inner && source.height > inner &&
        dest.width == source.width && dest.height == source.height) {
        source = {source.x + padding, source.y + padding, source.width - inner,
                  source.height - inner};
        dest = {dest.x + padding, dest.y + padding, dest.width - inner, dest.height - inner};
    }
    DrawImage(atlas, source, dest, {0.0f, 0.0f}, 0.0f, tint);
}

void BeginClip(int x, int y, int width, int height) {
    // The scissor counts y from the bottom edge, the callers from the top. On a target 720 high, y
    // = 100 with height 50 becomes 570. The current target's height is used, so clipping also fits
    // inside a render texture.
    rhi::BeginScissor(x, rhi::CurrentTargetHeight() - (y + height), width, height);
}

void EndClip() { rhi::EndScissor(); }

}  // namespace quorin::core::render2d
