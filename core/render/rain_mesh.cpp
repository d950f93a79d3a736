/*
 * Builds the fixed particle mesh once on the CPU, using the vertex attributes as labels (cell,
 * lane, kind and corner) from which the shader can place each quad.
 */
#include <cstdlib>

#include "core/render/rain.h"

namespace quorin::core {

Mesh BuildRainParticleMesh() {
    // Kinds 0 streak, 1 ring, 2 spray, 3 edge drip, 4 drip splash; the vertex
    // shader places every vertex, so the mesh never changes.
    static constexpr int kLanes[5] = {12, 12, 12, 4, 4};
    // Two triangles a quad, written as six separate vertices without an index list.
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Mesh mesh;
    // The constants must equal what the loops below write: 32 * 32 cells times 44 lanes over the
    // five kinds is 45056 quads, thus 90112 triangles and 270336 vertices. Changing a lane count
    // or a range without them would overrun the arrays or leave a tail unset.
    mesh.vertexCount = Rain::kVertices;
    mesh.triangleCount = Rain::kTriangles;
    mesh.vertices = static_cast<float*>(std::malloc(sizeof(float) * 3 * Rain::kVertices));
    mesh.normals = static_cast<float*>(std::malloc(sizeof(float) * 3 * Rain::kVertices));
    mesh.texcoords = static_cast<float*>(std::malloc(sizeof(float) * 2 * Rain::kVertices));
    // free accepts null, so a partial failure is cleaned up in one go; the empty mesh tells Init
    // to skip the upload.
    if (mesh.vertices == nullptr || mesh.normals == nullptr || mesh.texcoords == nullptr) {
        std::free(mesh.vertices);
        std::free(mesh.normals);
        std::free(mesh.texcoords);
        return Mesh{};
    }
    std::size_t v = 0;
    for (int kind = 0; kind < 5; ++kind) {
        for (int z = -16; z < 16; ++z) {
            for (int x = -16; x < 16; ++x) {
                for (int lane = 0; lane < kLanes[kind]; ++lane) {
                    for (const auto& corner : kCorners) {
                        mesh.vertices[v * 3] = static_cast<float>(x);
                        mesh.vertices[v * 3 + 1] = static_cast<float>(lane);
                        mesh.vertices[v * 3 + 2] = static_cast<float>(z);
                        mesh.normals[v * 3] = static_cast<float>(kind);
                        mesh.normals[v * 3 + 1] = 0.0f;
                        mesh.normals[v * 3 + 2] = 0.0f;
                        mesh.texcoords[v * 2] = corner[0];
                        mesh.texcoords[v * 2 + 1] = corner[1];
                        ++v;
                    }
                }
            }
        }
    }
    return mesh;
}

}  // namespace quorin::core
