/*
 * Turns an asset's collision setting into a list of triangles. Boxes and cylinders are built
 * straight from the bounds, while a mesh is filtered, welded and, if too large, simplified in its
 * own space before the transform places it. A mesh that yields no triangles continues down to the
 * box, so only the None setting returns early with an empty list. Everything works on local
 * buffers and the arguments, with no shared state.
 */
#include "core/physics/shapes/collider_build.h"

#include <meshoptimizer.h>

#include <limits>

#include "core/physics/shapes/shape_triangles.h"

namespace quorin::core::physics {

// The point is taken as having w = 1 and the bottom row (m[3], m[7], m[11], m[15]) is not read, so
// the matrix must be affine; a perspective one would lack its divide.
Vec3 TransformPoint(std::array<float, 16> const& m, Vec3 p) {
    return {((m[0] * p.x + m[4] * p.y) + m[8] * p.z) + m[12],
            ((m[1] * p.x + m[5] * p.y) + m[9] * p.z) + m[13],
            ((m[2] * p.x + m[6] * p.y) + m[10] * p.z) + m[14]};
}

std::vector<Triangle> SimplifiedTriangles(ColliderSource const& source,
                                          std::uint64_t targetTriangles) {
    std::vector<Triangle> result;
    // Eight floats or fewer cannot make three vertices, so no triangle is possible.
    if (source.indices.empty() || source.positions.size() <= 8) {
        return result;
    }
    // Rounds down, so one or two floats left over at the end do not count as a vertex.
    std::size_t const vertexCount = source.positions.size() / 3;

    // The library reads whatever an index names: only full triples of
    // existing vertices go in, so a broken asset cannot make it read outside
    // the position array.
    std::vector<unsigned int> indices;
    indices.reserve(source.indices.size() - source.indices.size() % 3);
    for (std::size_t i = 0; i + 2 < source.indices.size(); i += 3) {
        std::uint32_t const a = source.indices[i];
        std::uint32_t const b = source.indices[i + 1];
        std::uint32_t const c = source.indices[i + 2];
        if (a < vertexCount && b < vertexCount && c < vertexCount) {
            indices.push_back(a);
            indices.push_back(b);
            indices.push_back(c);
        }
    }
    if (indices.empty()) {
        return result;
    }
    std::size_t indexCount = indices.size();

    std::vector<unsigned int> remap(vertexCount);
    // Vertices with identical position bytes get one new index, and those no kept triangle uses
    // get none. A cube stored as 24 vertices, three at each corner, comes down to 8.
    std::size_t const uniqueCount =
        meshopt_generateVertexRemap(remap.data(), indices.data(), indexCount,
                                    source.positions.data(), vertexCount, sizeof(float) * 3);
    std::vector<float> vertices(uniqueCount * 3);
    meshopt_remapVertexBuffer(vertices.data(), source.positions.data(), vertexCount,
                              sizeof(float) * 3, remap.data());
    std::vector<unsigned int> welded(indexCount);
    meshopt_remapIndexBuffer(welded.data(), indices.data(), indexCount, remap.data());

    // The simplifier counts indices, not triangles: 2048 becomes 6144. A product that would wrap
    // round to a small number is held at the maximum instead, which leaves the mesh unsimplified.
    std::uint64_t const target = targetTriangles > std::numeric_limits<std::uint64_t>::max() / 3
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : targetTriangles * 3;
    if (target < indexCount) {
        // Sized for the full input, not the target, because the simplifier may need that much room
        // while it works.
        std::vector<unsigned int> simplified(indexCount);
        std::size_t count =
            meshopt_simplify(simplified.data(), welded.data(), indexCount, vertices.data(),
                             uniqueCount, sizeof(float) * 3, target, 0.01f, 0, nullptr);
        // The first pass respects the mesh's connections and stops at its error limit, so it can
        // end above the target. The second ignores connections and allows more error; it starts
        // again from the welded mesh and overwrites the first result.
        if (count > target) {
            count = meshopt_simplifySloppy(simplified.data(), welded.data(), indexCount,
                                           vertices.data(), uniqueCount, sizeof(float) * 3, target,
                                           0.05f, nullptr);
        }
        simplified.resize(count);
        // From here the welded list holds the final triangles whether or not simplification ran,
        // so one loop serves both cases.
        welded.swap(simplified);
        indexCount = welded.size();
    }

    result.reserve(indexCount / 3);
    // Indices now refer to the welded vertices; looking them up in the source positions would pick
    // the wrong points.
    auto vertex = [&](unsigned int i) {
        return Vec3{vertices[i * 3], vertices[i * 3 + 1], vertices[i * 3 + 2]};
    };
    for (std::size_t i = 0; i + 2 < indexCount; i += 3) {
        result.push_back({vertex(welded[i]), vertex(welded[i + 1]), vertex(welded[i + 2])});
    }
    return result;
}

std::vector<Triangle> BuildCollider(ColliderShape shape, Vec3 min, Vec3 max,
                                    ColliderSource const& source,
                                    std::array<float, 16> const& transform) {
    std::vector<Triangle> result;
    if (shape == ColliderShape::None) {
        return result;
    }
    if (shape == ColliderShape::SimplifiedMesh) {
        result = SimplifiedTriangles(source, 2048);
        if (!result.empty()) {
            // Placing comes after simplifying, so the transform has no influence on which
            // triangles survive.
            for (Triangle& t : result) {
                t = {TransformPoint(transform, t.a), TransformPoint(transform, t.b),
                     TransformPoint(transform, t.c)};
            }
            return result;
        }
    }
    // The bounds are already in the output frame: boxes and cylinders do not
    // use the transform.
    Frame frame;
    frame.origin = {(max.x + min.x) * 0.5f, (min.y + max.y) * 0.5f, 0.5f * (min.z + max.z)};
    if (shape == ColliderShape::Cylinder) {
        float const rz = (max.z - min.z) * 0.5f;
        float const rx = (max.x - min.x) * 0.5f;
        // The wider of the two horizontal half extents is the radius: bounds 2 wide in x and 6 in
        // z give 3, so the cylinder reaches past the bounds in x.
        AppendCylinder(result, frame, rz > rx ? rz : rx, (max.y - min.y) * 0.5f, 16);
        return result;
    }
    AppendBox(result, frame,
              {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f});
    return result;
}

}  // namespace quorin::core::physics
