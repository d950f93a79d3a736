/*
 * Turns the geometry node of an FBX tree into flat arrays of points, corners and face starts,
 * checks its attribute layers against them, and cuts faces into triangles. ReadGeometry fills
 * points, then corners and face starts, before any layer, because the length a layer must have
 * comes from those counts. Corners that name a missing point stay in the arrays as -1, so callers
 * pass a face through Usable before Triangulate. SmoothNormals replaces the normals with sums
 * taken over the faces. Numbers are borrowed from the node where their type already fits, so the
 * node has to outlive the result.
 */
#include "asset_pipeline/fbx_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "asset_pipeline/fbx_memory.h"

namespace quorin::core::fbx {
namespace {

// Polygons above this many corners are fanned: ear clipping is quadratic.
constexpr std::size_t kLargestClippedFace = 64;

using V3 = std::array<double, 3>;

// The corner must hold an existing point: a -1 would become a huge index here, which is why faces
// go through Usable first.
V3 Point(const Geometry& g, std::size_t corner) {
    const auto p = static_cast<std::size_t>(g.corners[corner]) * 3;
    return {g.points[p], g.points[p + 1], g.points[p + 2]};
}

// Newell's normal of the face: its direction and twice its area.
V3 FaceNormal(const Geometry& g, std::size_t face) {
    V3 n{0, 0, 0};
    const std::size_t first = g.faceStart[face], last = g.faceStart[face + 1];
    // The last corner pairs with the first to close the outline, so concave and slightly bent
    // faces get a normal too. For the unit square (0,0) (1,0) (1,1) (0,1) at z = 0 the four edges
    // add 0, 0, 2 and 0 to n[2]: twice the area, towards +z for counter-clockwise corners.
    for (std::size_t c = first; c < last; ++c) {
        const V3 a = Point(g, c);
        const V3 b = Point(g, c + 1 < last ? c + 1 : first);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// The node's first value as numbers, borrowed when it already is a real array.
Numbers<double> RealsOf(const Node& node) {
    Numbers<double> out;
    // Borrowing saves a copy of large arrays. Integer arrays and lists of single numbers need a
    // conversion, and the vector that makes must live inside the result.
    if (!node.values.empty() && node.values[0].kind == Value::Kind::FloatArray) {
        out.Borrow(node.values[0].reals);
    } else {
        out.Own(node.Reals());
    }
    return out;
}

Numbers<std::int64_t> IntegersOf(const Node& node) {
    Numbers<std::int64_t> out;
    if (!node.values.empty() && node.values[0].kind == Value::Kind::IntArray) {
        out.Borrow(node.values[0].integers);
    } else {
        out.Own(node.Integers());
    }
    return out;
}

// Several spellings mean one value per control point. A text not listed here, such as ByEdge,
// gives None, and ReadLayer then drops the layer.
Layer::Mapping MappingOf(std::string_view text) {
    if (text == "ByPolygonVertex") return Layer::Mapping::PolygonVertex;
    if (text == "ByVertice" || text == "ByVertex" || text == "ByControlPoint") {
        return Layer::Mapping::ControlPoint;
    }
    if (text == "ByPolygon") return Layer::Mapping::Polygon;
    if (text == "AllSame") return Layer::Mapping::AllSame;
    return Layer::Mapping::None;
}

// Reads one layer element; `dataName` and `indexName` are its arrays.
Layer ReadLayer(const Node& element, const char* dataName, const char* indexName, int components,
                const Geometry& g) {
    Layer layer;
    const Node* mapping = element.Child("MappingInformationType");
    const Node* reference = element.Child("ReferenceInformationType");
    const Node* data = element.Child(dataName);
    if (mapping == nullptr || data == nullptr) return layer;
    layer.mapping = MappingOf(mapping->TextAt(0));
    layer.components = components;
    if (const Node* name = element.Child("Name")) layer.name = std::string(name->TextAt(0));
    layer.data = RealsOf(*data);
    // A layer without a reference mode is read as direct: element i belongs to item i. An unknown
    // mode drops the layer instead of guessing at its order.
    const std::string_view ref = reference != nullptr ? reference->TextAt(0) : "Direct";
    const bool indexed = ref == "IndexToDirect" || ref == "Index";
    if (indexed) {
        const Node* index = element.Child(indexName);
        if (index == nullptr) {
            layer.mapping = Layer::Mapping::None;
            return layer;
        }
        layer.index = IntegersOf(*index);
    } else if (ref != "Direct") {
        layer.mapping = Layer::Mapping::None;
    }
    // How many lookups the mapping can make: Layer::Element returns a corner, point or face number
    // below this count, or 0 for AllSame.
    std::size_t needed = 0;
    switch (layer.mapping) {
        case Layer::Mapping::PolygonVertex:
            needed = g.corners.size();
            break;
        case Layer::Mapping::ControlPoint:
            needed = g.Points();
            break;
        case Layer::Mapping::Polygon:
            needed = g.Faces();
            break;
        case Layer::Mapping::AllSame:
            needed = 1;
            break;
        case Layer::Mapping::None:
            break;
    }
    // Whole elements only; leftover numbers are ignored. Ten UV numbers make 5 elements of two, so
    // an index may run from 0 to 4.
    const std::size_t elements = layer.data.size / static_cast<std::size_t>(components);
    bool valid = layer.mapping != Layer::Mapping::None;
    if (valid && indexed) {
        valid = layer.index.size >= needed;
        // Each index that can be looked up is tested once here, which lets Layer::At read without
        // a bounds check. The sign is tested before the cast, since -1 as unsigned would be a very
        // large number. Entries beyond the needed ones are not looked at.
        for (std::size_t i = 0; valid && i < needed; ++i) {
            valid = layer.index[i] >= 0 && static_cast<std::uint64_t>(layer.index[i]) < elements;
        }
    } else if (valid) {
        valid = elements >= needed;
    }
    if (!valid) {
        // Resetting the whole layer also lets go of its arrays and leaves mapping at None, so
        // Present is false.
        layer = Layer();
    }
    return layer;
}

}  // namespace

bool Geometry::Usable(std::size_t face) const {
    const std::size_t first = faceStart[face], last = faceStart[face + 1];
    if (last - first < 3) return false;
    for (std::size_t c = first; c < last; ++c) {
        if (corners[c] < 0) return false;
    }
    return true;
}

// A polygon of n corners counts as n - 2 triangles: 1 for a triangle, 2 for a quad, 4 for a
// hexagon. Triangulate appends exactly that many whichever way it takes, so callers may size their
// arrays from this.
std::uint64_t Geometry::Triangles() const {
    std::uint64_t total = 0;
    for (std::size_t f = 0; f < Faces(); ++f) {
        if (Usable(f)) total += faceStart[f + 1] - faceStart[f] - 2;
    }
    return total;
}

Geometry ReadGeometry(const Node& node) {
    Geometry g;
    if (const Node* vertices = node.Child("Vertices")) g.points = RealsOf(*vertices);
    const std::size_t pointCount = g.Points();
    Numbers<std::int64_t> polygon;
    if (const Node* index = node.Child("PolygonVertexIndex")) polygon = IntegersOf(*index);
    ReserveLarge(g.corners, polygon.size);
    // Faces are counted first so that their starts are sized once.
    std::size_t faces = 0;
    for (std::size_t i = 0; i < polygon.size; ++i) faces += polygon[i] < 0 ? 1 : 0;
    // A list that ends without a negative number still has an open polygon, which counts as one
    // more face.
    if (polygon.size != 0 && polygon[polygon.size - 1] >= 0) ++faces;
    ReserveLarge(g.faceStart, faces + 1);
    g.faceStart.push_back(0);
    // Corners and starts are built in one pass. The list 0, 1, 2, -4, 3, 2, 5 gives corners 0 1 2
    // 3 and 3 2 5, and starts 0, 4, 7; the last face is closed by the end of the list.
    for (std::size_t i = 0; i < polygon.size; ++i) {
        const std::int64_t v = polygon[i];
        // A negative number closes its polygon and stands for point -v - 1.
        const std::int64_t point = v < 0 ? -(v + 1) : v;
        // A corner with a bad point keeps its place as -1 instead of being removed. Removing it
        // would shift the corner numbers that per-corner layers are indexed by.
        g.corners.push_back(
            static_cast<std::uint64_t>(point) < pointCount ? static_cast<std::int32_t>(point) : -1);
        if (v < 0 || i + 1 == polygon.size) g.faceStart.push_back(g.corners.size());
    }
    if (g.faceStart.size() == 1) g.faceStart.clear();

    struct Found {
        std::int64_t order;
        const Node* node;
    };
    std::vector<Found> uvs;
    for (const Node& child : node.children) {
        // The number after a layer element's name; it is used here just to order the UV sets.
        const std::int64_t order = child.IntegerAt(0, 0);
        // The first usable layer of each kind wins. One that ReadLayer drops leaves Present false,
        // so a later element of the same kind still gets its turn.
        if (child.name == "LayerElementNormal" && !g.normals.Present()) {
            g.normals = ReadLayer(child, "Normals", "NormalsIndex", 3, g);
        } else if (child.name == "LayerElementTangent" && !g.tangents.Present()) {
            g.tangents = ReadLayer(child, "Tangents", "TangentsIndex", 3, g);
        } else if (child.name == "LayerElementBinormal" && !g.binormals.Present()) {
            g.binormals = ReadLayer(child, "Binormals", "BinormalsIndex", 3, g);
        } else if (child.name == "LayerElementColor" && !g.colors.Present()) {
            g.colors = ReadLayer(child, "Colors", "ColorIndex", 4, g);
        } else if (child.name == "LayerElementUV") {
            uvs.push_back({order, &child});
        } else if (child.name == "LayerElementMaterial" && !g.materials.Present()) {
            // Material numbers are the data themselves; a reference mode changes nothing.
            Layer layer;
            const Node* mapping = child.Child("MappingInformationType");
            const Node* numbers = child.Child("Materials");
            if (mapping != nullptr && numbers != nullptr) {
                layer.mapping = MappingOf(mapping->TextAt(0));
                layer.components = 1;
                layer.data = RealsOf(*numbers);
                // Material numbers are accepted per polygon or for the whole mesh. Other mappings
                // give 0 needed and are dropped, so lookups in this layer depend on the face
                // alone.
                const std::size_t needed = layer.mapping == Layer::Mapping::Polygon   ? g.Faces()
                                           : layer.mapping == Layer::Mapping::AllSame ? 1
                                                                                      : 0;
                if (needed == 0 || layer.data.size < needed) layer = Layer();
            }
            g.materials = std::move(layer);
        }
    }
    // UV sets follow their layer numbers and not their order in the file; the stable sort keeps
    // file order among equal numbers. Dropped sets leave no gap: if set 0 is unusable, set 1
    // becomes uvSets[0].
    std::stable_sort(uvs.begin(), uvs.end(),
                     [](const Found& a, const Found& b) { return a.order < b.order; });
    for (const Found& found : uvs) {
        Layer layer = ReadLayer(*found.node, "UV", "UVIndex", 2, g);
        if (layer.Present()) g.uvSets.push_back(std::move(layer));
    }
    return g;
}

void Triangulate(const Geometry& g, std::size_t face, std::vector<std::size_t>& out) {
    const std::size_t first = g.faceStart[face];
    const std::size_t n = g.faceStart[face + 1] - first;
    // Fan from the first corner. A triangle has no other split; a large face is treated as if it
    // were convex in exchange for linear time.
    if (n == 3 || n > kLargestClippedFace) {
        for (std::size_t k = 1; k + 1 < n; ++k) {
            out.push_back(first);
            out.push_back(first + k);
            out.push_back(first + k + 1);
        }
        return;
    }
    // Project onto the plane across the normal's largest axis, counter-clockwise.
    const V3 normal = FaceNormal(g, face);
    // Dropping the axis where the normal is largest keeps the flattened face from collapsing to a
    // line when the face stands on edge to another plane.
    int axis = 2;
    if (std::fabs(normal[0]) >= std::fabs(normal[1]) &&
        std::fabs(normal[0]) >= std::fabs(normal[2])) {
        axis = 0;
    } else if (std::fabs(normal[1]) >= std::fabs(normal[2])) {
        axis = 1;
    }
    // Taking the other two axes in cyclic order keeps the turning direction: for axis 2 they are x
    // and y. A normal that points to the negative side mirrors v, so convex corners have a
    // positive cross in either case.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const double flip = normal[axis] < 0 ? -1.0 : 1.0;
    // Fixed scratch: faces this small are the common case and allocate nothing.
    std::array<std::array<double, 2>, kLargestClippedFace> flat;
    std::array<std::size_t, kLargestClippedFace> ring;
    for (std::size_t k = 0; k < n; ++k) {
        const V3 p = Point(g, first + k);
        flat[k] = {p[u], p[v] * flip};
        ring[k] = k;
    }
    // Twice the signed area of triangle a, b, c in the plane: positive for a left turn, zero when
    // the three lie on one line.
    auto cross = [&](std::size_t a, std::size_t b, std::size_t c) {
        return (flat[b][0] - flat[a][0]) * (flat[c][1] - flat[a][1]) -
               (flat[b][1] - flat[a][1]) * (flat[c][0] - flat[a][0]);
    };
    if (n == 4) {
        // Quads are most faces of most meshes: the loop below unrolled for
        // them, finding the same first ear and leaving the same triangle.
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t a = (k + 3) & 3, b = k, c = (k + 1) & 3, other = (k + 2) & 3;
            if (cross(a, b, c) <= 0.0) continue;
            // The fourth corner lies inside this ear or on its border, so cutting here would cover
            // area outside the quad.
            if (cross(a, b, other) >= 0.0 && cross(b, c, other) >= 0.0 &&
                cross(c, a, other) >= 0.0) {
                continue;
            }
            out.push_back(first + a);
            out.push_back(first + b);
            out.push_back(first + c);
            // The three corners left, in ring order.
            const std::size_t r0 = b == 0 ? 1 : 0;
            // Skips b while keeping the order. With b = 1 the ear is 0, 1, 2 and the corners left
            // are 0, 2, 3; with b = 3 the ear is 2, 3, 0 and 0, 1, 2 are left.
            const std::size_t r1 = b <= 1 ? 2 : 1;
            const std::size_t r2 = b <= 2 ? 3 : 2;
            out.push_back(first + r0);
            out.push_back(first + r1);
            out.push_back(first + r2);
            return;
        }
        // No corner is an ear, as when all four lie on one line. The fan still gives two
        // triangles, so the count holds.
        out.push_back(first);
        out.push_back(first + 1);
        out.push_back(first + 2);
        out.push_back(first);
        out.push_back(first + 2);
        out.push_back(first + 3);
        return;
    }
    std::size_t left = n;
    while (left > 3) {
        bool clipped = false;
        for (std::size_t k = 0; k < left; ++k) {
            const std::size_t a = ring[(k + left - 1) % left];
            const std::size_t b = ring[k];
            const std::size_t c = ring[(k + 1) % left];
            if (cross(a, b, c) <= 0.0) continue;  // reflex or flat corner
            bool empty = true;
            for (std::size_t j = 0; j < left && empty; ++j) {
                const std::size_t other = ring[j];
                if (other == a || other == b || other == c) continue;
                // A corner on the border also blocks the ear, which avoids triangles that touch
                // another part of the outline.
                empty = !(cross(a, b, other) >= 0.0 && cross(b, c, other) >= 0.0 &&
                          cross(c, a, other) >= 0.0);
            }
            if (!empty) continue;
            out.push_back(first + a);
            out.push_back(first + b);
            out.push_back(first + c);
            // Removes b from the ring and starts the search again at the front, since cutting an
            // ear can turn its neighbours into ears.
            for (std::size_t j = k; j + 1 < left; ++j) ring[j] = ring[j + 1];
            --left;
            clipped = true;
            break;
        }
        // Without this exit a ring with no ear would loop forever.
        if (!clipped) break;
    }
    // What is left (a triangle, or a degenerate ring) is fanned.
    for (std::size_t k = 1; k + 1 < left; ++k) {
        out.push_back(first + ring[0]);
        out.push_back(first + ring[k]);
        out.push_back(first + ring[k + 1]);
    }
}

void SmoothNormals(Geometry& g) {
    const std::size_t points = g.Points();
    Layer layer;
    layer.mapping = Layer::Mapping::ControlPoint;
    layer.components = 3;
    std::vector<double> sums;
    ResizeLarge(sums, points * 3);
    for (std::size_t f = 0; f < g.Faces(); ++f) {
        if (!g.Usable(f)) continue;
        // The normal is left at its full length, so a face twice as large pulls twice as hard on
        // the points it shares.
        const V3 n = FaceNormal(g, f);
        for (std::size_t c = g.faceStart[f]; c < g.faceStart[f + 1]; ++c) {
            const auto p = static_cast<std::size_t>(g.corners[c]) * 3;
            sums[p] += n[0];
            sums[p + 1] += n[1];
            sums[p + 2] += n[2];
        }
    }
    for (std::size_t p = 0; p < points; ++p) {
        double* n = sums.data() + p * 3;
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Sums that cancel out, overflow or hold NaN fail this test, and so do points that no
        // usable face touches.
        if (length > 1e-30 && std::isfinite(length)) {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        } else {
            n[0] = 0.0;  // only in degenerate faces: any unit direction will do
            n[1] = 1.0;
            n[2] = 0.0;
        }
    }
    // The layer takes over the buffer of sums, and moving the layer afterwards keeps its data
    // pointer valid.
    layer.data.Own(std::move(sums));
    g.normals = std::move(layer);
}

}  // namespace quorin::core::fbx
