// The kit sources as an independent reader (assimp) sees them: eight corner
// positions, twelve triangles, and every triangle wound and lit outwards.

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <set>
#include <tuple>

#include "authoring/generators/building_kit.h"
#include "core/foundation/durable_write.h"
#include "tests/support/test_support.h"

namespace quorin {
namespace {

// Each piece goes through a real file, so the test covers what another program would load, not
// just the text in memory.
TEST(BuildingKitAssimp, EveryPieceIsOneClosedBoxFacingOut) {
    test::TempDir temp;
    for (const authoring::BuildingKitPiece& piece : authoring::BuildingKit()) {
        const std::string id = std::string("quorin_kit_") + piece.id;
        const auto path = temp / (id + ".obj");
        ASSERT_EQ(core::WriteFileDurably(path, authoring::BuildingKitSource(piece, id),
                                         core::FileEncoding::Text)
                      .code,
                  0);
        Assimp::Importer importer;
        // The source has six four-sided faces; triangulating splits each in two, which gives the
        // twelve expected below.
        const aiScene* scene = importer.ReadFile(path.string(), aiProcess_Triangulate);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const aiMesh* mesh = scene->mMeshes[0];
        EXPECT_EQ(mesh->mNumFaces, 12u) << id;
        // A corner is stored again for each face that uses it, so the set reduces the repeats to
        // distinct positions. Exact comparison works because the repeats come from the same source
        // line.
        std::set<std::tuple<float, float, float>> corners;
        aiVector3D centre(0.0f, 0.0f, 0.0f);
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            corners.insert({p.x, p.y, p.z});
            centre += p;
        }
        // Each corner belongs to three faces, so the repeats weigh equally and the mean is the
        // middle of the box.
        centre /= static_cast<float>(mesh->mNumVertices);
        EXPECT_EQ(corners.size(), 8u) << id;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            ASSERT_EQ(face.mNumIndices, 3u);
            const aiVector3D a = mesh->mVertices[face.mIndices[0]];
            const aiVector3D b = mesh->mVertices[face.mIndices[1]];
            const aiVector3D c = mesh->mVertices[face.mIndices[2]];
            // For these vectors ^ is the cross product and * the dot product.
            const aiVector3D wound = (b - a) ^ (c - a);
            const aiVector3D lit = mesh->mNormals[face.mIndices[0]];
            // Points from the middle of the box to the triangle. On the wall's face at z -0.1 with
            // normal z -1, its product with the normal is 0.1, so the normal faces out.
            const aiVector3D outward = (a + b + c) / 3.0f - centre;
            EXPECT_GT(wound * lit, 0.0f) << id << " face " << f;
            EXPECT_GT(lit * outward, 0.0f) << id << " face " << f;
        }
    }
}

}  // namespace
}  // namespace quorin
