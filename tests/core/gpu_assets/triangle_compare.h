#pragma once
// Comparing baked triangles of our glTF reader with assimp's: both sides are
// brought to one canonical order before they are compared pairwise.
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/rhi/types.h"

namespace quorin::test {

using Triangle = std::array<float, 9>;

// Starts each triangle at its smallest corner (winding kept), then sorts by
// rounded keys so both sides order alike despite last-bit differences.
inline std::vector<Triangle> Canonical(std::vector<Triangle> triangles) {
    for (Triangle& t : triangles) {
        int first = 0;
        for (int k = 1; k < 3; ++k) {
            if (std::lexicographical_compare(t.begin() + 3 * k, t.begin() + 3 * k + 3,
                                             t.begin() + 3 * first, t.begin() + 3 * first + 3))
                first = k;
        }
        Triangle r;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) r[3 * k + c] = t[3 * ((first + k) % 3) + c];
        t = r;
    }
    std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
        for (int i = 0; i < 9; ++i) {
            const float x = std::round(a[i] * 1000.0f), y = std::round(b[i] * 1000.0f);
            if (x != y) return x < y;
        }
        return false;
    });
    return triangles;
}

// Every triangle of every mesh of a model, in canonical order.
inline std::vector<Triangle> ModelTriangles(const Model& model) {
    std::vector<Triangle> out;
    for (int m = 0; m < model.meshCount; ++m) {
        const Mesh& mesh = model.meshes[m];
        for (int t = 0; t < mesh.triangleCount; ++t) {
            Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const int v = mesh.indices != nullptr ? mesh.indices[3 * t + k] : 3 * t + k;
                for (int c = 0; c < 3; ++c) tri[3 * k + c] = mesh.vertices[3 * v + c];
            }
            out.push_back(tri);
        }
    }
    return Canonical(out);
}

// Every three-cornered face of an assimp scene, in canonical order.
inline std::vector<Triangle> SceneTriangles(const aiScene& scene) {
    std::vector<Triangle> out;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& p = mesh->mVertices[face.mIndices[k]];
                tri[3 * k] = p.x;
                tri[3 * k + 1] = p.y;
                tri[3 * k + 2] = p.z;
            }
            out.push_back(tri);
        }
    }
    return Canonical(out);
}

}  // namespace quorin::test
