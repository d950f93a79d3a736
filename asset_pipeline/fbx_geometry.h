#pragma once
// The mesh of an FBX geometry object: control points, polygons and their
// layers (normals, tangents, binormals, colours, UV sets, material numbers) in
// every mapping and reference mode, checked once so that every later lookup is
// in range; plus polygon triangulation and smooth normals for meshes that
// carry none. A geometry borrows the document's arrays where it can, so the
// document must outlive it. No state; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "asset_pipeline/fbx_document.h"

namespace quorin::core::fbx {

// A read-only run of numbers: borrowed from the document, or owned when they
// had to be converted. Moving keeps it valid; it is never copied.
template <typename T>
struct Numbers {
    const T* data = nullptr;
    std::size_t size = 0;
    std::vector<T> owned;

    Numbers() = default;
    Numbers(Numbers&&) noexcept = default;
    Numbers& operator=(Numbers&&) noexcept = default;
    Numbers(const Numbers&) = delete;
    Numbers& operator=(const Numbers&) = delete;

    void Borrow(const std::vector<T>& values) {
        owned.clear();
        data = values.data();
        size = values.size();
    }
    void Own(std::vector<T> values) {
        owned = std::move(values);
        data = owned.data();
        size = owned.size();
    }
    const T& operator[](std::size_t i) const { return data[i]; }
    bool empty() const { return size == 0; }
};

// A per-corner attribute of a mesh.
struct Layer {
    enum class Mapping : std::uint8_t { None, PolygonVertex, ControlPoint, Polygon, AllSame };
    Mapping mapping = Mapping::None;  // None: the mesh has no usable layer of this kind
    int components = 0;
    Numbers<double> data;
    Numbers<std::int64_t> index;  // empty for direct reference
    std::string name;             // UV sets are named

    bool Present() const { return mapping != Mapping::None; }
    // The number of the element for polygon `face`, its corner `corner`
    // (counted over the whole mesh) and that corner's control point.
    // Precondition: Present().
    std::size_t Element(std::size_t face, std::size_t corner, std::size_t point) const {
        std::size_t i = 0;
        switch (mapping) {
            case Mapping::PolygonVertex:
                i = corner;
                break;
            case Mapping::ControlPoint:
                i = point;
                break;
            case Mapping::Polygon:
                i = face;
                break;
            default:
                i = 0;
                break;
        }
        return index.empty() ? i : static_cast<std::size_t>(index[i]);
    }
    // That element's numbers. Precondition: Present().
    const double* At(std::size_t face, std::size_t corner, std::size_t point) const {
        return data.data + Element(face, corner, point) * static_cast<std::size_t>(components);
    }
    // How many elements the data holds.
    std::size_t Elements() const {
        return components > 0 ? data.size / static_cast<std::size_t>(components) : 0;
    }
};

struct Geometry {
    Numbers<double> points;              // x, y, z per control point
    std::vector<std::int32_t> corners;   // control point per corner, -1 when out of range
    std::vector<std::size_t> faceStart;  // face f spans corners faceStart[f] .. faceStart[f + 1]
    Layer normals;
    Layer tangents;
    Layer binormals;
    Layer colors;
    std::vector<Layer> uvSets;  // in layer order
    Layer materials;            // one component: the material number

    std::size_t Faces() const { return faceStart.empty() ? 0 : faceStart.size() - 1; }
    std::size_t Points() const { return points.size / 3; }
    // True when the face has three corners or more, all on existing points.
    bool Usable(std::size_t face) const;
    // Triangles the usable faces give.
    std::uint64_t Triangles() const;
};

// Reads a "Geometry" node of subclass "Mesh". A layer whose data or indices
// fall short of what its mapping needs is dropped as a whole.
Geometry ReadGeometry(const Node& node);

// Triangles of a usable face as corner numbers (over the whole mesh), three
// each, appended to `out`: ear clipping in the face's own plane, a fan where
// that finds no ear.
void Triangulate(const Geometry& geometry, std::size_t face, std::vector<std::size_t>& out);

// Fills `normals` with area-weighted normals per control point.
void SmoothNormals(Geometry& geometry);

}  // namespace quorin::core::fbx
