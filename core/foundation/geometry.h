#pragma once
// The CPU triangle list every generated mesh is built in (terrain cells,
// water, plant and leaf cards, cooked asset geometry) before it is cut,
// cooked or uploaded. Vertex is also the record of the cooked geometry pages,
// so its field order and widths must never change.

#include <cstddef>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::core {

struct Vertex {
    Vector3 position;   // metres, y up
    Vector3 normal;     // water vertices carry the river flow in x and z
    Color color;        // tint; water vertices carry 255 minus the body index in r
    Vector2 texcoord;   // water vertices carry the depth in u
    float sway = 0.0f;  // wind-bend weight: metres above the plant's root, 0 when still
};

static_assert(sizeof(Vertex) == 40, "Vertex is the 40-byte record of the cooked pages");
static_assert(offsetof(Vertex, normal) == 12 && offsetof(Vertex, color) == 24 &&
                  offsetof(Vertex, texcoord) == 28 && offsetof(Vertex, sway) == 36,
              "Vertex fields are packed in their fixed order");

// Vertices 3k, 3k+1 and 3k+2 form triangle k; there is no index list. The two
// optional lists are in use only when they hold exactly one entry per vertex.
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<Vector4> tangents;
    std::vector<Vector2> texcoords2;
    Matrix transform{1.0f, 0.0f, 0.0f, 0.0f,  //
                     0.0f, 1.0f, 0.0f, 0.0f,  //
                     0.0f, 0.0f, 1.0f, 0.0f,  //
                     0.0f, 0.0f, 0.0f, 1.0f};

    // Appends one triangle of the transformed points lit by its face normal
    // (the zero vector for a degenerate triangle), texcoord (0, 0), sway 0.
    void Tri(Vector3 a, Vector3 b, Vector3 c, Color color);
    // Appends `planes` two-sided vertical picture planes crossing at `base`,
    // turned by `angle` radians; 12 vertices per plane, none when planes < 1.
    // The top corners carry sway = height so the wind bends only the top.
    void PlantCard(Vector3 base, float width, float height, float angle, Color color, Vector2 uvMin,
                   Vector2 uvMax, int planes);
    // Appends other's vertices [first, first + count) and the same range of
    // each optional list of other's that is in use. The transform is untouched.
    void Append(const Geometry& other, std::size_t first, std::size_t count);
};

// Appends all of other's vertices to into; never its optional lists or transform.
void Append(Geometry& into, const Geometry& other);

// Makes room for `count` more vertices in one allocation. A list of several
// megabytes is marked for large pages before it is first written: filling
// millions of fresh vertices otherwise costs one page fault per 4 KiB.
void ReserveVertices(std::vector<Vertex>& vertices, std::size_t count);

}  // namespace quorin::core
