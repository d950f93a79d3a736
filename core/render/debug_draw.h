#pragma once
// Flat-coloured 3D shapes for gizmos, overlays and previews, written as plain
// vertices into the shared immediate batch inside whatever camera the caller
// has begun. No lighting, no texture, no normals, no state of their own.
// Every call adds one depth step to the batch. Main thread only.

#include "core/foundation/math_types.h"

namespace quorin::core::debug_draw {

void Line(Vector3 start, Vector3 end, Color color);
void Triangle(Vector3 a, Vector3 b, Vector3 c, Color color);
void Box(Vector3 centre, float width, float height, float length, Color color);
void Box(Vector3 centre, Vector3 size, Color color);
void BoxWires(Vector3 centre, float width, float height, float length, Color color);
// Corners may come in either order on any axis.
void Bounds(BoundingBox box, Color color);
// 16 rings and 16 slices.
void Sphere(Vector3 centre, float radius, Color color);
// Nothing unless rings >= 0 and slices > 0.
void SphereWires(Vector3 centre, float radius, int rings, int slices, Color color);
// Nothing at all when start equals end; fewer than 3 sides count as 3.
void Cylinder(Vector3 start, Vector3 end, float startRadius, float endRadius, int sides,
              Color color);
// Upright along +y from the base position.
void CylinderWires(Vector3 base, float topRadius, float bottomRadius, float height, int sides,
                   Color color);
// Equal ends draw a sphere of the radius (the two caps).
void Capsule(Vector3 start, Vector3 end, float radius, int slices, int rings, Color color);
void CapsuleWires(Vector3 start, Vector3 end, float radius, int slices, int rings, Color color);
// One quad in the y = 0 plane around the centre, size.x by size.y (z).
void Plane(Vector3 centre, Vector2 size, Color color);
// Lines in the y = 0 plane around the origin, the centre lines darker; leaves
// the batch colour at the last line's grey.
void Grid(int slices, float spacing);

// A vector perpendicular to v: v crossed with the coordinate axis picked from
// v's largest components.
Vector3 Perpendicular(Vector3 v);

}  // namespace quorin::core::debug_draw
