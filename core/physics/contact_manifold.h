#pragma once
// What the narrow phase hands to the solver for one pair of shapes: a normal
// and up to four points, each with the points on both surfaces, the signed
// separation and a feature id that lets the contact cache find the same point
// again next step. Boxes against boxes and boxes against triangles get real
// face clipping; every other pair is one point from ConvexDistance.

#include <cstdint>
#include <limits>

#include "core/physics/physics_math.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

struct ManifoldPoint {
    Vec3 pointA{};
    Vec3 pointB{};
    float separation = 0.0f;  // negative when penetrating
    std::uint32_t feature = 0;
};

struct ContactManifold {
    Vec3 normal{0.0f, 1.0f, 0.0f};  // unit, from A towards B
    ManifoldPoint points[4];
    std::int32_t count = 0;

    // Appends, or with four points keeps the four of the five that cover the
    // contact best, the deepest always among them.
    void Add(const ManifoldPoint& point);
    // Clears the manifold and keeps at most four of `list`; `normal` must be set.
    void Reduce(const ManifoldPoint* list, std::int32_t length);
};

// The face of the box most facing `direction`: corners in a fixed order and its outward normal.
void BoxFace(const SupportShape& box, Vec3 direction, Vec3 corners[4], Vec3& normal);
// One Sutherland–Hodgman pass keeping the side below the plane; returns the new count.
std::int32_t ClipPolygon(const Vec3* points, std::int32_t count, Vec3 planePoint, Vec3 planeNormal,
                         Vec3* out);
void ClipAgainstReference(const Vec3 incident[4], std::int32_t incidentCount,
                          const Vec3 reference[4], Vec3 referenceNormal, float maxDistance,
                          bool referenceIsA, std::uint32_t featureBase, ContactManifold& out);
bool ClipFaces(const SupportShape& a, const SupportShape& b, Vec3 axis, float maxDistance,
               ContactManifold& out);
// Middle of the box edge parallel to axis `axisIndex` that lies farthest along `direction`.
Vec3 EdgeCentre(const SupportShape& box, int axisIndex, Vec3 direction);
float BoxExtent(const SupportShape& box, Vec3 axis);
// False when the boxes are apart by more than maxDistance along the axis.
bool BoxesAlong(const SupportShape& a, const SupportShape& b, Vec3 axis, float maxDistance,
                float& best, Vec3& bestAxis);
void SeparationAlong(const SupportShape& box, const Triangle& triangle, Vec3 axis, float& best,
                     Vec3& bestAxis);

// The separating-axis test of two boxes over their fifteen axes (A's three,
// B's three, then A's i crossed with B's j, i before j), each axis as
// BoxesAlong takes it: false as soon as one of them, in that order, parts the
// boxes by more than maxDistance; otherwise the largest separation over the
// face axes and over the edge axes, each with its unit axis (from A towards B)
// and, for the edge, the axis numbers it crosses (-1 when none counted).
struct BoxSeparation {
    float face = -std::numeric_limits<float>::infinity();
    Vec3 faceAxis{};
    float edge = -std::numeric_limits<float>::infinity();
    Vec3 edgeAxis{};
    int edgeI = -1;
    int edgeJ = -1;
};
bool BoxSeparationAxes(const SupportShape& a, const SupportShape& b, float maxDistance,
                       BoxSeparation& out);

bool BoxBoxManifold(const SupportShape& a, const SupportShape& b, float maxDistance,
                    ContactManifold& out);
// The box's axes in the world: rotation.Rotate of the unit x, y and z.
void BoxAxesOf(const SupportShape& box, Vec3 axes[3]);
// BoxBoxManifold for boxes whose axes BoxAxesOf has already given (the same
// bits, without rotating again).
bool BoxBoxManifold(const SupportShape& a, const Vec3 axesA[3], const SupportShape& b,
                    const Vec3 axesB[3], float maxDistance, ContactManifold& out);
// A is the box, B the triangle; the normal points from the box towards the triangle.
bool BoxTriangleManifold(const SupportShape& box, const Triangle& triangle, float maxDistance,
                         ContactManifold& out);

}  // namespace quorin::core::physics
