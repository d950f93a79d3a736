/*
 * Turns simple 3D shapes into line, triangle or quad vertices in the shared immediate batch. A
 * drawn shape begins in Start, which sets primitive mode and colour, writes its vertices through
 * Put and ends in Finish, which moves the shared depth on. Shapes along a free axis take two base
 * vectors from Basis and place circle points with Ring; the two capsules also share FrameOf and
 * CapCells and differ in what they emit per cell. Boxes, spheres, planes and the upright cylinder
 * write local coordinates under a pushed matrix, so push and pop must enclose their vertices.
 */
#include "core/render/debug_draw.h"

#include <cmath>

#include "core/foundation/vector_ops.h"
#include "core/render/render2d.h"
#include "core/rhi/immediate.h"

namespace quorin::core::debug_draw {

namespace {

using rhi::Immediate;

using vector_ops::Add;
using vector_ops::Cross;
using vector_ops::kPi;
using vector_ops::Scale;
using vector_ops::Sub;
constexpr float kDegrees = kPi / 180.0f;

// A zero vector stays as it is.
Vector3 Normalise(Vector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Dividing by a zero length would give infinity, and infinity times 0 is NaN in each
    // component.
    if (length == 0.0f) return v;
    const float inv = 1.0f / length;
    return Scale(v, inv);
}
// Exact comparison with no tolerance: ends that differ by the smallest float step still count as
// two points.
bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Begin comes first, then the colour that the following vertices take. The returned batch is the
// shared one, so a shape must finish its vertices before another Start changes mode or colour.
Immediate& Start(int mode, Color color) {
    Immediate& b = rhi::Shapes();
    b.Begin(mode);
    b.color[0] = color.r;
    b.color[1] = color.g;
    b.color[2] = color.b;
    b.color[3] = color.a;
    return b;
}

void Put(Immediate& b, Vector3 p) { b.Vertex(p.x, p.y, p.z); }
void Put(Immediate& b, float x, float y, float z) { b.Vertex(x, y, z); }

// Moves the depth on for whatever is drawn next. Shapes call it after their last vertex, so one
// shape stays within one step.
void Finish() { render2d::BatchDepth() += render2d::kDepthStep; }

// The two base vectors around an axis: Perpendicular(d) and b1 x d, normalised.
void Basis(Vector3 d, Vector3& b1, Vector3& b2) {
    // d needn't be a unit vector, since both results are normalised. For d = (0, 2, 0),
    // Perpendicular gives (0, 0, -2), so b1 = (0, 0, -1) and b2 = (1, 0, 0). A zero d would leave
    // both at zero.
    b1 = Normalise(Perpendicular(d));
    b2 = Normalise(Cross(b1, d));
}

// Angle 0 lies on b2 and a quarter turn on b1. Callers that use the same base vectors and angles
// get the same points, which is how neighbouring surfaces meet.
Vector3 Ring(Vector3 b1, Vector3 b2, float angle, float radius) {
    return Scale(Add(Scale(b1, std::sin(angle)), Scale(b2, std::cos(angle))), radius);
}

// Calls emit(P0, P1, P2, P3) for every cell of both caps, the end cap first.
template <typename Emit>
void CapCells(Vector3 start, Vector3 end, Vector3 axis, Vector3 b1, Vector3 b2, float radius,
              int slices, int rings, Emit emit) {
    // Guards the division for beta. A capsule with no rings keeps its tube and loses its caps.
    if (rings <= 0) return;
    const float alpha = 2.0f * kPi / static_cast<float>(slices);
    const float beta = (kPi / 2.0f) / static_cast<float>(rings);
    for (int cap = 0; cap < 2; ++cap) {
        const Vector3 c = cap == 0 ? end : start;
        // The start cap is the end cap mirrored, which also reverses the turning sense of its
        // cells; emit is told which cap it gets so that it can swap the vertex order.
        const Vector3 u = cap == 0 ? axis : Scale(axis, -1.0f);
        // p climbs from the rim (0) to the pole (rings), q runs around the axis. With 2 rings beta
        // is 45 degrees, so p = 0, 1, 2 stand at 0, 45 and 90 degrees. At p = 0 the point equals
        // Ring's for the same angle, so the caps join the tube.
        auto point = [&](int p, int q) {
            const float pb = static_cast<float>(p) * beta;
            const float qa = static_cast<float>(q) * alpha;
            const Vector3 around = Add(Scale(b1, std::sin(qa)), Scale(b2, std::cos(qa)));
            return Add(c, Scale(Add(Scale(u, std::sin(pb)), Scale(around, std::cos(pb))), radius));
        };
        for (int p = 0; p < rings; ++p) {
            for (int q = 0; q < slices; ++q) {
                // In the last row P2 and P3 both fall on the pole, so the cell narrows to a single
                // triangle.
                emit(cap == 0, point(p, q), point(p, q + 1), point(p + 1, q), point(p + 1, q + 1));
            }
        }
    }
}

// The direction and base vectors shared by a capsule's caps and tube. A degenerate frame has equal
// ends: its axis keeps the +y default and the callers leave out the tube.
struct CapsuleFrame {
    bool degenerate = false;
    Vector3 axis{0.0f, 1.0f, 0.0f};
    Vector3 b1;
    Vector3 b2;
};

CapsuleFrame FrameOf(Vector3 start, Vector3 end) {
    CapsuleFrame f;
    Vector3 d = Sub(end, start);
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
        f.degenerate = true;
        // A zero direction would make both base vectors zero and flatten the caps into a line; +y
        // stands in so that they form a sphere.
        d = {0.0f, 1.0f, 0.0f};
    } else {
        f.axis = Normalise(d);
    }
    Basis(d, f.b1, f.b2);
    return f;
}

}  // namespace

// Crosses v with the axis of its smallest absolute component, the one furthest from parallel, so
// an ordinary non-zero v doesn't cancel out. Ties keep the earlier axis, x before y before z. For
// (3, 1, 2) the axis is y and the result (-2, 0, 3). The length isn't 1, and a zero v gives zero.
Vector3 Perpendicular(Vector3 v) {
    float smallest = std::fabs(v.x);
    Vector3 axis{1.0f, 0.0f, 0.0f};
    if (std::fabs(v.y) < smallest) {
        smallest = std::fabs(v.y);
        axis = {0.0f, 1.0f, 0.0f};
    }
    if (std::fabs(v.z) < smallest) axis = {0.0f, 0.0f, 1.0f};
    return Cross(v, axis);
}

void Line(Vector3 start, Vector3 end, Color color) {
    Immediate& b = Start(Immediate::kLines, color);
    Put(b, start);
    Put(b, end);
    Finish();
}

void Triangle(Vector3 a, Vector3 c1, Vector3 c2, Color color) {
    Immediate& b = Start(Immediate::kTriangles, color);
    Put(b, a);
    Put(b, c1);
    Put(b, c2);
    Finish();
}

void Box(Vector3 centre, float width, float height, float length, Color color) {
    Immediate& b = Start(Immediate::kTriangles, color);
    const float x = width / 2.0f;
    const float y = height / 2.0f;
    const float z = length / 2.0f;
    b.PushMatrix();
    b.Translate(centre.x, centre.y, centre.z);
    // Two triangles per face, 36 vertices in all, relative to the centre. With positive sizes each
    // is wound counter-clockwise seen from outside; keep that order when editing, or faces turn
    // inward.
    const float corners[12][3][3] = {
        {{-x, -y, z}, {x, -y, z}, {-x, y, z}},    {{x, y, z}, {-x, y, z}, {x, -y, z}},
        {{-x, -y, -z}, {-x, y, -z}, {x, -y, -z}}, {{x, y, -z}, {x, -y, -z}, {-x, y, -z}},
        {{-x, y, -z}, {-x, y, z}, {x, y, z}},     {{x, y, -z}, {-x, y, -z}, {x, y, z}},
        {{-x, -y, -z}, {x, -y, z}, {-x, -y, z}},  {{x, -y, -z}, {x, -y, z}, {-x, -y, -z}},
        {{x, -y, -z}, {x, y, -z}, {x, y, z}},     {{x, -y, z}, {x, -y, -z}, {x, y, z}},
        {{-x, -y, -z}, {-x, y, z}, {-x, y, -z}},  {{-x, -y, z}, {-x, y, z}, {-x, -y, -z}},
    };
    for (const auto& triangle : corners) {
        for (const auto& p : triangle) Put(b, p[0], p[1], p[2]);
    }
    b.PopMatrix();
    Finish();
}

void Box(Vector3 centre, Vector3 size, Color color) { Box(centre, size.x, size.y, size.z, color); }

void BoxWires(Vector3 centre, float width, float height, float length, Color color) {
    Immediate& b = Start(Immediate::kLines, color);
    const float x = width / 2.0f;
    const float y = height / 2.0f;
    const float z = length / 2.0f;
    b.PushMatrix();
    b.Translate(centre.x, centre.y, centre.z);
    // The first corner is repeated at the end, so four segments close the loop without wrapping
    // the index.
    const float face[5][2] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
    for (float side : {z, -z}) {
        for (int i = 0; i < 4; ++i) {
            Put(b, face[i][0], face[i][1], side);
            Put(b, face[i + 1][0], face[i + 1][1], side);
        }
    }
    // Joins the two faces: 4 edges here and 4 on each face make the 12 of a box.
    const float edges[4][2] = {{-x, y}, {x, y}, {-x, -y}, {x, -y}};
    for (const auto& e : edges) {
        Put(b, e[0], e[1], z);
        Put(b, e[0], e[1], -z);
    }
    b.PopMatrix();
    Finish();
}

// For x corners 5 and 1 the size is 4, the low side 1 and the centre 1 + 2 = 3, whichever of them
// is called min.
void Bounds(BoundingBox box, Color color) {
    const Vector3 size{std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                       std::fabs(box.max.z - box.min.z)};
    // The smaller coordinate per axis, so swapped corners still draw in place.
    const Vector3 low{std::fmin(box.min.x, box.max.x), std::fmin(box.min.y, box.max.y),
                      std::fmin(box.min.z, box.max.z)};
    const Vector3 centre = Add(low, Scale(size, 0.5f));
    BoxWires(centre, size.x, size.y, size.z, color);
}

// Builds a unit sphere by repeated rotation, so sine and cosine are taken only once per step
// angle. 17 bands of 180/17 degrees run from the top pole to the bottom one, each with 16 slices
// of 22.5 degrees.
void Sphere(Vector3 centre, float radius, Color color) {
    Immediate& b = Start(Immediate::kTriangles, color);
    b.PushMatrix();
    // Translate before Scale, so that the radius applies to the unit vertices and not to the
    // centre: with centre (10, 0, 0) and radius 2 the top pole lands at (10, 2, 0).
    b.Translate(centre.x, centre.y, centre.z);
    b.Scale(radius, radius, radius);
    const float r = 180.0f / 17.0f * kDegrees;
    const float s = 22.5f * kDegrees;
    const float sinR = std::sin(r);
    const float cosR = std::cos(r);
    const float sinS = std::sin(s);
    const float cosS = std::cos(s);
    Vector3 a{0.0f, 1.0f, 0.0f};
    Vector3 lower{sinR, cosR, 0.0f};
    auto aboutY = [&](Vector3 v) {
        return Vector3{v.x * cosS - v.z * sinS, v.y, v.x * sinS + v.z * cosS};
    };
    for (int band = 0; band < 17; ++band) {
        for (int slice = 0; slice < 16; ++slice) {
            const Vector3 a2 = aboutY(a);
            const Vector3 b2 = aboutY(lower);
            // The two triangles share the diagonal from a to b2. At the top pole a and a2
            // coincide, so the second one has no area there.
            Put(b, a);
            Put(b, b2);
            Put(b, lower);
            Put(b, a);
            Put(b, a2);
            Put(b, b2);
            // The far edge of this slice is the near edge of the next, which leaves no gaps
            // between them.
            a = a2;
            lower = b2;
        }
        // Sixteen slices make a full turn, so lower is back at its starting point with z about 0.
        // The rotation about z on the next line relies on that: it takes (sin r, cos r) to (sin
        // 2r, cos 2r), one band further down.
        a = lower;
        lower = Vector3{lower.x * cosR + lower.y * sinR, -lower.x * sinR + lower.y * cosR, lower.z};
    }
    b.PopMatrix();
    Finish();
}

void SphereWires(Vector3 centre, float radius, int rings, int slices, Color color) {
    Immediate& b = Start(Immediate::kLines, color);
    b.PushMatrix();
    b.Translate(centre.x, centre.y, centre.z);
    b.Scale(radius, radius, radius);
    // Rings of -1 would divide the half turn by zero: every point would be NaN.
    if (rings >= 0 && slices > 0) {
        const float ringStep = 180.0f / static_cast<float>(rings + 1);
        const float sliceStep = 360.0f / static_cast<float>(slices);
        auto point = [&](int i, int j) {
            // i = 0 is the bottom pole at 270 degrees and i = rings + 1 the top one at 450. With 3
            // rings the step is 45 degrees.
            const float theta = (270.0f + static_cast<float>(i) * ringStep) * kDegrees;
            const float phi = static_cast<float>(j) * sliceStep * kDegrees;
            return Vector3{std::cos(theta) * std::sin(phi), std::sin(theta),
                           std::cos(theta) * std::cos(phi)};
        };
        for (int i = 0; i <= rings + 1; ++i) {
            for (int j = 0; j < slices; ++j) {
                const Vector3 p00 = point(i, j);
                const Vector3 p11 = point(i + 1, j + 1);
                const Vector3 p10 = point(i + 1, j);
                // A cell draws its diagonal, its upper ring edge and its own meridian; the row
                // below and the next slice supply the other two sides.
                Put(b, p00);
                Put(b, p11);
                Put(b, p11);
                Put(b, p10);
                Put(b, p10);
                Put(b, p00);
            }
        }
    }
    b.PopMatrix();
    Finish();
}

void Cylinder(Vector3 start, Vector3 end, float startRadius, float endRadius, int sides,
              Color color) {
    // Leaves before Start, so neither the batch nor its depth changes. Past this point the axis is
    // non-zero, as Basis needs.
    if (Same(start, end)) return;
    Immediate& b = Start(Immediate::kTriangles, color);
    const int n = sides < 3 ? 3 : sides;
    const float step = 2.0f * kPi / static_cast<float>(n);
    Vector3 b1;
    Vector3 b2;
    Basis(Sub(end, start), b1, b2);
    for (int i = 0; i < n; ++i) {
        const float k0 = static_cast<float>(i) * step;
        const float k1 = static_cast<float>(i + 1) * step;
        const Vector3 w1 = Add(start, Ring(b1, b2, k0, startRadius));
        const Vector3 w2 = Add(start, Ring(b1, b2, k1, startRadius));
        const Vector3 w3 = Add(end, Ring(b1, b2, k0, endRadius));
        const Vector3 w4 = Add(end, Ring(b1, b2, k1, endRadius));
        // A zero radius has no disc to fill. With endRadius 0, w3 and w4 both equal end and the
        // sides taper to a cone.
        if (startRadius > 0.0f) {
            Put(b, start);
            Put(b, w2);
            Put(b, w1);
        }
        Put(b, w1);
        Put(b, w2);
        Put(b, w3);
        Put(b, w2);
        Put(b, w4);
        Put(b, w3);
        if (endRadius > 0.0f) {
            Put(b, end);
            Put(b, w3);
            Put(b, w4);
        }
    }
    Finish();
}

// The top radius comes before the bottom one. Corners start on +z and turn towards +x; a negative
// height draws downwards from the base.
void CylinderWires(Vector3 base, float topRadius, float bottomRadius, float height, int sides,
                   Color color) {
    Immediate& b = Start(Immediate::kLines, color);
    const int n = sides < 3 ? 3 : sides;
    const float step = 360.0f / static_cast<float>(n) * kDegrees;
    b.PushMatrix();
    b.Translate(base.x, base.y, base.z);
    for (int i = 0; i < n; ++i) {
        const float si = std::sin(static_cast<float>(i) * step);
        const float ci = std::cos(static_cast<float>(i) * step);
        // Computed just as the next side computes its first corner, so neighbouring sides share
        // identical points. Each upright edge is written twice, once by either side.
        const float sn = std::sin(static_cast<float>(i + 1) * step);
        const float cn = std::cos(static_cast<float>(i + 1) * step);
        const Vector3 bottom0{si * bottomRadius, 0.0f, ci * bottomRadius};
        const Vector3 bottom1{sn * bottomRadius, 0.0f, cn * bottomRadius};
        const Vector3 top0{si * topRadius, height, ci * topRadius};
        const Vector3 top1{sn * topRadius, height, cn * topRadius};
        Put(b, bottom0);
        Put(b, bottom1);
        Put(b, bottom1);
        Put(b, top1);
        Put(b, top1);
        Put(b, top0);
        Put(b, top0);
        Put(b, bottom0);
    }
    b.PopMatrix();
    Finish();
}

// Caps and tube use the same frame, side count and radius, so their rims coincide; changing the
// side count for only one of them would open a seam.
void Capsule(Vector3 start, Vector3 end, float radius, int slices, int rings, Color color) {
    Immediate& b = Start(Immediate::kTriangles, color);
    const int n = slices < 3 ? 3 : slices;
    const CapsuleFrame f = FrameOf(start, end);
    CapCells(start, end, f.axis, f.b1, f.b2, radius, n, rings,
             [&](bool endCap, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
                 // The start cap is mirrored, so P1 and P2 trade places there to keep both caps
                 // wound outward like the tube.
                 if (endCap) {
                     Put(b, p0);
                     Put(b, p1);
                     Put(b, p2);
                     Put(b, p1);
                     Put(b, p3);
                     Put(b, p2);
                 } else {
                     Put(b, p0);
                     Put(b, p2);
                     Put(b, p1);
                     Put(b, p1);
                     Put(b, p2);
                     Put(b, p3);
                 }
             });
    // With equal ends the tube has no height, and the two caps already form the whole sphere.
    if (!f.degenerate) {
        const float alpha = 2.0f * kPi / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            const float k0 = static_cast<float>(i) * alpha;
            const float k1 = static_cast<float>(i + 1) * alpha;
            const Vector3 w1 = Add(start, Ring(f.b1, f.b2, k0, radius));
            const Vector3 w2 = Add(start, Ring(f.b1, f.b2, k1, radius));
            const Vector3 w3 = Add(end, Ring(f.b1, f.b2, k0, radius));
            const Vector3 w4 = Add(end, Ring(f.b1, f.b2, k1, radius));
            Put(b, w1);
            Put(b, w2);
            Put(b, w3);
            Put(b, w2);
            Put(b, w4);
            Put(b, w3);
        }
    }
    Finish();
}

void CapsuleWires(Vector3 start, Vector3 end, float radius, int slices, int rings, Color color) {
    Immediate& b = Start(Immediate::kLines, color);
    const int n = slices < 3 ? 3 : slices;
    const CapsuleFrame f = FrameOf(start, end);
    CapCells(start, end, f.axis, f.b1, f.b2, radius, n, rings,
             [&](bool, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
                 // The four sides of the cell and the diagonal P1 to P2. Sides shared with a
                 // neighbour are drawn again by it.
                 const Vector3 segments[5][2] = {{p0, p1}, {p1, p2}, {p0, p2}, {p1, p3}, {p2, p3}};
                 for (const auto& s : segments) {
                     Put(b, s[0]);
                     Put(b, s[1]);
                 }
             });
    if (!f.degenerate) {
        const float alpha = 2.0f * kPi / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            const float k0 = static_cast<float>(i) * alpha;
            const float k1 = static_cast<float>(i + 1) * alpha;
            const Vector3 w1 = Add(start, Ring(f.b1, f.b2, k0, radius));
            const Vector3 w2 = Add(start, Ring(f.b1, f.b2, k1, radius));
            const Vector3 w3 = Add(end, Ring(f.b1, f.b2, k0, radius));
            const Vector3 w4 = Add(end, Ring(f.b1, f.b2, k1, radius));
            // Two lengthwise edges and a diagonal. The rims come from the first row of each cap,
            // so with no rings the tube has none.
            Put(b, w1);
            Put(b, w3);
            Put(b, w2);
            Put(b, w4);
            Put(b, w2);
            Put(b, w3);
        }
    }
    Finish();
}

void Plane(Vector3 centre, Vector2 size, Color color) {
    Immediate& b = Start(Immediate::kQuads, color);
    b.PushMatrix();
    b.Translate(centre.x, centre.y, centre.z);
    // The corners below are half a unit from the middle, so size holds full extents. y is 0 in all
    // of them, which puts the quad at the centre's height. Their order faces +y when both sizes
    // are positive.
    b.Scale(size.x, 1.0f, size.y);
    Put(b, -0.5f, 0.0f, -0.5f);
    Put(b, -0.5f, 0.0f, 0.5f);
    Put(b, 0.5f, 0.0f, 0.5f);
    Put(b, 0.5f, 0.0f, -0.5f);
    b.PopMatrix();
    Finish();
}

void Grid(int slices, float spacing) {
    // Integer division: 10 and 11 slices both give 5, hence lines from -5 to 5, 11 in each
    // direction. From -2 downwards half is negative and no line is drawn, though the depth still
    // moves on.
    const int half = slices / 2;
    Immediate& b = Start(Immediate::kLines, Color{191, 191, 191, 255});
    if (half >= 0) {
        const float far = static_cast<float>(half) * spacing;
        for (int i = -half; i <= half; ++i) {
            const unsigned char grey = i == 0 ? 127 : 191;
            // Written straight to the batch, because the colour changes between lines of one
            // Begin. Only i = 0, the pair through the origin, gets the darker grey.
            b.color[0] = b.color[1] = b.color[2] = grey;
            b.color[3] = 255;
            const float at = static_cast<float>(i) * spacing;
            Put(b, at, 0.0f, -far);
            Put(b, at, 0.0f, far);
            Put(b, -far, 0.0f, at);
            Put(b, far, 0.0f, at);
        }
    }
    Finish();
}

}  // namespace quorin::core::debug_draw
