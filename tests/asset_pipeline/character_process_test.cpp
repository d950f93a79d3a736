/*
 * Builds small GLB characters in memory and checks what ProcessCharacter makes of them. Character
 * holds the switches, CharacterGlb turns them into GLB bytes, and CharacterTest::Run writes those
 * bytes to a temporary file and processes it. The outcome is read from the bundle with its meshes,
 * bones and animations, from the counts in the report, and from the raw flag, which goes with a
 * bundle that has no meshes. The fixture's members last for a whole test, so a later run is handed
 * what the earlier one left.
 */
#include "asset_pipeline/character_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "asset_pipeline/glb_writer.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// The defaults give one triangle on two joints. Tests set fields with designated initialisers,
// which C++ accepts only in declaration order, so moving a field can break those calls.
struct Character {
    int bones = 2;         // a chain of joints under the mesh node; 0: no skin
    int vertices = 3;      // along x, y = vertex number
    bool indexed = true;   // whole triangles 0, 1, 2, ...
    bool colours = false;  // linear 128/255 grey, alpha 128/255
    bool animated = true;  // a rotation track on the first joint
};

// Parts refer to each other by index: node 0 is the mesh and joint b is node b + 1, while accessor
// numbers come from the Glb helpers as data is added. A node put in front of these would shift the
// numbers written by hand.
std::string CharacterGlb(const Character& c) {
    Glb glb;
    glb.root.Set("scene", Json::Int(0));
    Json scene = Json::Object();
    scene.Set("nodes", Indices({0}));
    Json scenes = Json::Array();
    scenes.Add(std::move(scene));
    glb.root.Set("scenes", std::move(scenes));

    std::vector<float> positions;
    std::vector<std::uint16_t> joints;
    std::vector<float> weights;
    std::vector<float> colours;
    for (int v = 0; v < c.vertices; ++v) {
        // x repeats every three vertices and y every seven, so vertex 8 lies at (2, 1, 0) and the
        // largest x is 2 from three vertices on.
        for (float x : {static_cast<float>(v % 3), static_cast<float>(v % 7), 0.0f})
            positions.push_back(x);
        // Even vertices follow joint 0 and odd ones joint 1, with the full weight on the first
        // slot. A skin therefore needs at least two joints for these numbers to be in range.
        for (std::uint16_t j :
             {std::uint16_t(v % 2), std::uint16_t(0), std::uint16_t(0), std::uint16_t(0)})
            joints.push_back(j);
        for (float w : {1.0f, 0.0f, 0.0f, 0.0f}) weights.push_back(w);
        for (int k = 0; k < 4; ++k) colours.push_back(128.0f / 255.0f);
    }
    Json attributes = Json::Object();
    attributes.Set("POSITION", Json::Int(glb.Floats(positions, 3, true)));
    if (c.bones > 0) {
        attributes.Set("JOINTS_0", Json::Int(glb.Joints(joints)));
        attributes.Set("WEIGHTS_0", Json::Int(glb.Floats(weights, 4, false)));
    }
    if (c.colours) attributes.Set("COLOR_0", Json::Int(glb.Floats(colours, 4, false)));
    Json primitive = Json::Object();
    primitive.Set("attributes", std::move(attributes));
    if (c.indexed) {
        std::vector<std::uint16_t> indices;
        // The integer division drops an unfinished triangle: 7 vertices give 7 / 3 * 3 = 6
        // indices.
        for (int i = 0; i < c.vertices / 3 * 3; ++i)
            indices.push_back(static_cast<std::uint16_t>(i));
        Json accessor = Json::Object();
        accessor.Set("bufferView", Json::Int(glb.View(indices.data(), indices.size() * 2)));
        accessor.Set("componentType", Json::Int(5123));
        accessor.Set("count", Json::Int(static_cast<std::int64_t>(indices.size())));
        accessor.Set("type", Json::Text("SCALAR"));
        glb.accessors.Add(std::move(accessor));
        primitive.Set("indices",
                      Json::Int(static_cast<std::int64_t>(glb.accessors.items.size()) - 1));
    }
    Json primitives = Json::Array();
    primitives.Add(std::move(primitive));
    Json mesh = Json::Object();
    mesh.Set("primitives", std::move(primitives));
    glb.meshes.Add(std::move(mesh));

    Json root = Json::Object();
    root.Set("name", Json::Text("corpo"));
    root.Set("mesh", Json::Int(0));
    if (c.bones > 0) {
        root.Set("skin", Json::Int(0));
        root.Set("children", Indices({1}));
    }
    glb.nodes.Add(std::move(root));
    std::vector<int> jointNodes;
    std::vector<float> inverse;
    for (int b = 0; b < c.bones; ++b) {
        Json node = Json::Object();
        node.Set("name", Json::Text("osso" + std::to_string(b)));
        node.Set("translation", Numbers({0.0, 1.0, 0.0}));
        // The last joint has no child. With two joints, node 1 points to node 2 and the chain ends
        // there.
        if (b + 1 < c.bones) node.Set("children", Indices({b + 2}));
        glb.nodes.Add(std::move(node));
        jointNodes.push_back(b + 1);
        // Column-major identity whose y translation, element 13, is -(b + 1). Each joint is 1
        // above its parent, so joint 1 rests at y = 2 and its inverse moves by -2.
        for (int k = 0; k < 16; ++k)
            inverse.push_back(k % 5 == 0 ? 1.0f : (k == 13 ? -static_cast<float>(b + 1) : 0.0f));
    }
    if (c.bones > 0) {
        Json skin = Json::Object();
        skin.Set("joints", Indices(jointNodes));
        skin.Set("inverseBindMatrices", Json::Int(glb.Floats(inverse, 16, false)));
        glb.skins.Add(std::move(skin));
    }
    if (c.bones > 0 && c.animated) {
        Json sampler = Json::Object();
        sampler.Set("input", Json::Int(glb.Floats({0.0f, 1.0f}, 1, true)));
        // Two x, y, z, w quaternions, one for each key time: no rotation at 0 s and a quarter turn
        // about z at 1 s.
        sampler.Set("output",
                    Json::Int(glb.Floats({0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f}, 4, false)));
        sampler.Set("interpolation", Json::Text("LINEAR"));
        Json target = Json::Object();
        target.Set("node", Json::Int(1));
        target.Set("path", Json::Text("rotation"));
        Json channel = Json::Object();
        channel.Set("sampler", Json::Int(0));
        channel.Set("target", std::move(target));
        Json samplers = Json::Array();
        samplers.Add(std::move(sampler));
        Json channels = Json::Array();
        channels.Add(std::move(channel));
        Json animation = Json::Object();
        animation.Set("name", Json::Text("acenar"));
        animation.Set("samplers", std::move(samplers));
        animation.Set("channels", std::move(channels));
        glb.animations.Add(std::move(animation));
    }
    return glb.Build();
}

class CharacterTest : public ::testing::Test {
protected:
    test::TempDir temp;
    ImportedModel model;
    ProcessOptions options;
    AssetBundle bundle;
    ProcessReport report;
    // Starts as true so that a run expected to give false shows that the flag was really written.
    bool raw = true;
    std::string error;

    bool Run(const Character& c) {
        const fs::path path = temp / "personagem.glb";
        test::WriteFileBytes(path, CharacterGlb(c));
        return ProcessCharacter(path, model, options, bundle, report, raw, error);
    }
};

TEST_F(CharacterTest, SkeletonMeshesAndAnimationsComeFromTheGlb) {
    model.name = "heroi.fbx";
    model.sourceHash = 77;
    ASSERT_TRUE(Run({})) << error;
    EXPECT_FALSE(raw);
    ASSERT_EQ(bundle.meshes.size(), 1u);
    const BundleMesh& mesh = bundle.meshes[0];
    EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(mesh.joints.size(), 12u);
    EXPECT_EQ(mesh.weights.size(), 12u);
    EXPECT_EQ(mesh.joints[4], 1u) << "joint numbers kept per vertex";
    EXPECT_EQ(mesh.material, -1) << "no file material";
    EXPECT_TRUE(mesh.colors.empty());
    ASSERT_EQ(bundle.bones.size(), 2u);
    EXPECT_EQ(bundle.bones[0].name, "osso0");
    EXPECT_EQ(bundle.bones[1].name, "osso1");
    EXPECT_EQ(bundle.bones[1].parent, 0);
    EXPECT_EQ(bundle.bones[0].parent, -1);
    // The local translation of each joint is 1, so a value of 2 shows that the parent's offset was
    // added.
    EXPECT_FLOAT_EQ(bundle.bones[1].rest.translation[1], 2.0f) << "the bind pose in model space";
    ASSERT_EQ(bundle.animations.size(), 1u);
    EXPECT_EQ(bundle.animations[0].name, "acenar");
    EXPECT_GT(bundle.animations[0].frames, 1u);
    // Poses lie in one flat array with an entry for each bone in each frame, hence frames times
    // two bones.
    EXPECT_EQ(bundle.animations[0].poses.size(), bundle.animations[0].frames * 2u);
    EXPECT_EQ(bundle.source, "heroi.fbx");
    EXPECT_EQ(bundle.sourceHash, 77u);
    EXPECT_EQ(report.triangles, 1);
    EXPECT_EQ(report.sourceTriangles, 1);
    EXPECT_EQ(report.vertices, 3);
    EXPECT_EQ(report.meshes, 1);
    EXPECT_EQ(report.splitMeshes, 0);
    EXPECT_EQ(report.simplifyError, 0.0f);
    EXPECT_EQ(bundle.bounds.max.x, 2.0f);
}

TEST_F(CharacterTest, SkeletonsABundleCannotHoldShipTheGlbItself) {
    struct Case {
        int bones;
        bool raw;
    };
    // 128 bones still fit in a bundle and 129 do not. Zero bones means no skin at all, which also
    // ends as a raw GLB.
    for (const Case c : {Case{0, true}, Case{129, true}, Case{128, false}}) {
        ASSERT_TRUE(Run({.bones = c.bones, .animated = false})) << c.bones << ": " << error;
        EXPECT_EQ(raw, c.raw) << c.bones;
        EXPECT_EQ(bundle.meshes.empty(), c.raw) << c.bones;
    }
    // A path the char-path reader cannot be given.
    const fs::path odd = temp / std::string("\xff\xfe.glb");
    test::WriteFileBytes(odd, CharacterGlb({}));
    // The file holds the default character, which becomes a bundle under an ordinary name, so the
    // path alone decides the result here.
    raw = false;
    ASSERT_TRUE(ProcessCharacter(odd, model, options, bundle, report, raw, error));
    EXPECT_TRUE(raw);
    EXPECT_TRUE(bundle.meshes.empty());
    EXPECT_TRUE(report.notes.empty());
}

TEST_F(CharacterTest, UnindexedMeshesTakeWholeTrianglesOnly) {
    ASSERT_TRUE(Run({.vertices = 7, .indexed = false})) << error;
    // Seven vertices make two triangles. The seventh stays in the positions, 7 * 3 = 21 floats,
    // though no index uses it.
    EXPECT_EQ(bundle.meshes[0].indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(bundle.meshes[0].positions.size(), 21u);
    EXPECT_FALSE(Run({.vertices = 2, .indexed = false}));
    EXPECT_EQ(error, "O GLB animado não tem triângulos que a engine leia.");
}

TEST_F(CharacterTest, ColoursBecomeSrgbOnlyWhenKept) {
    ASSERT_TRUE(Run({.colours = true})) << error;
    ASSERT_EQ(bundle.meshes[0].colors.size(), 12u);
    // Linear 128/255 is about 0.502, which the sRGB curve raises to about 0.737, or 188 of 255.
    // Alpha is not a colour and stays 128.
    EXPECT_EQ(bundle.meshes[0].colors[0], 188);
    EXPECT_EQ(bundle.meshes[0].colors[3], 128) << "alpha copied";
    options.keepColors = false;
    ASSERT_TRUE(Run({.colours = true})) << error;
    EXPECT_TRUE(bundle.meshes[0].colors.empty());
}

TEST_F(CharacterTest, RefusesMeshesOverTheVertexLimitAndUnreadableFiles) {
    // One vertex past the limit is refused, and the limit itself passes below with 65535 / 3 =
    // 21845 triangles. Leaving out indices lets the vertex count alone decide.
    EXPECT_FALSE(Run({.vertices = 65536, .indexed = false, .animated = false}));
    EXPECT_EQ(error,
              "Uma malha do personagem passa de 65 535 vértices; divida-a no programa de origem.");
    EXPECT_TRUE(Run({.vertices = 65535, .indexed = false, .animated = false})) << error;
    EXPECT_EQ(report.triangles, 21845);
    // The text starts with the GLB magic but has no valid header or chunks after it, so a check of
    // the first four bytes is not enough to refuse it.
    test::WriteFileBytes(temp / "lixo.glb", "glTF lixo");
    EXPECT_FALSE(ProcessCharacter(temp / "lixo.glb", model, options, bundle, report, raw, error));
    EXPECT_EQ(error, "O GLB animado não tem malhas que a engine leia.");
}

}  // namespace
}  // namespace quorin::core
