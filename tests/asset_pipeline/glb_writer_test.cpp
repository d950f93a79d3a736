// The GLB container as written byte for byte, and a small skinned, animated,
// textured character that the Khronos validator passes and the engine's own
// readers load back.
#include "asset_pipeline/glb_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asset_pipeline/import_model.h"
#include "core/foundation/durable_write.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "tests/asset_pipeline/glb_validator.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

// Assembles a little-endian value from the byte at at + 3 down to at, so 02 00 00 00 gives 2. The
// cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into the higher
// bits. Four bytes must exist from at onwards.
std::uint32_t U32(const std::string& file, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(file[at + i]);
    return v;
}

// Both strings keep the chunk padding: json may end in spaces, and bin in zero bytes.
struct Container {
    std::string json;
    std::string bin;
};

// Walks the file by fixed offsets: a 12-byte header, the JSON chunk's length and type at 12 and
// 16, its text at 20, then the same pair for BIN right after the text. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value. Both chunks must be present, even when
// BIN has no content.
Container Split(const std::string& file) {
    Container c;
    EXPECT_EQ(file.substr(0, 4), "glTF");
    EXPECT_EQ(U32(file, 4), 2u);
    EXPECT_EQ(U32(file, 8), file.size());
    const std::uint32_t j = U32(file, 12);
    EXPECT_EQ(file.substr(16, 4), "JSON");
    EXPECT_EQ(j % 4, 0u);
    c.json = file.substr(20, j);
    const std::uint32_t b = U32(file, 20 + j);
    // The chunk type is three letters and a zero byte, so the length is given; a plain literal
    // would stop at the zero and compare three bytes against four.
    EXPECT_EQ(file.substr(24 + j, 4), std::string("BIN\0", 4));
    // Header, both chunk headers and both bodies must account for every byte, which rules out
    // anything trailing after BIN.
    EXPECT_EQ(28 + j + b, file.size());
    c.bin = file.substr(28 + j, b);
    return c;
}

// Takes off the spaces that fill the JSON chunk up to a multiple of four, so the text can be
// compared without knowing how many there were.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The order of the calls fixes the whole expected text. Views start on multiples of four: 5 bytes
// at 0, 24 at 8, none at 32, 64 at 32, 16 at 96, 8 at 112 and 4 at 120, which ends at 124. Adding
// or moving a call shifts every later offset and index.
TEST(GlbWriter, ViewsAccessorsAndContainerAreLaidOutExactly) {
    Glb glb;
    glb.root.Set("scene", Json::Int(0));
    const std::uint8_t five[5] = {1, 2, 3, 4, 5};
    // View returns a view index while Floats and Joints return accessor indices. The two drift
    // apart here because this raw view has no accessor, so accessor 0 sits on view 1.
    EXPECT_EQ(glb.View(five, 5), 0);
    // Bounds are taken per component over the vectors (1, -2, 3) and (-4, 5, -6), giving a min of
    // -4, -2, -6 and a max of 1, 5, 3.
    EXPECT_EQ(glb.Floats({1, -2, 3, -4, 5, -6}, 3, true), 0);
    // An empty list still takes a view and an accessor, which keeps the numbering intact, but has
    // no min or max even though bounds were asked for.
    EXPECT_EQ(glb.Floats({}, 3, true), 1);
    std::vector<float> matrix(16, 0.0f);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
    EXPECT_EQ(glb.Floats(matrix, 16, false), 2);
    // Eight 16-bit indices make two VEC4 elements, hence count 2 and 16 bytes.
    EXPECT_EQ(glb.Joints({0, 1, 2, 3, 4, 5, 6, 7}), 3);
    EXPECT_EQ(glb.Floats({0.5f, 0.25f}, 2, false), 4);
    EXPECT_EQ(glb.Floats({2.0f}, 1, true), 5);
    glb.nodes.Add(Json::Object());

    const Container c = Split(glb.Build());
    EXPECT_EQ(Trimmed(c.json),
              "{\"scene\":0,\"asset\":{\"version\":\"2.0\",\"generator\":\"Quorin ufbx\"},"
              "\"buffers\":[{\"byteLength\":124}],\"bufferViews\":["
              "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":5},"
              "{\"buffer\":0,\"byteOffset\":8,\"byteLength\":24},"
              "{\"buffer\":0,\"byteOffset\":32,\"byteLength\":0},"
              "{\"buffer\":0,\"byteOffset\":32,\"byteLength\":64},"
              "{\"buffer\":0,\"byteOffset\":96,\"byteLength\":16},"
              "{\"buffer\":0,\"byteOffset\":112,\"byteLength\":8},"
              "{\"buffer\":0,\"byteOffset\":120,\"byteLength\":4}],\"accessors\":["
              "{\"bufferView\":1,\"componentType\":5126,\"count\":2,\"type\":\"VEC3\","
              "\"min\":[-4,-2,-6],\"max\":[1,5,3]},"
              "{\"bufferView\":2,\"componentType\":5126,\"count\":0,\"type\":\"VEC3\"},"
              "{\"bufferView\":3,\"componentType\":5126,\"count\":1,\"type\":\"MAT4\"},"
              "{\"bufferView\":4,\"componentType\":5123,\"count\":2,\"type\":\"VEC4\"},"
              "{\"bufferView\":5,\"componentType\":5126,\"count\":1,\"type\":\"VEC2\"},"
              "{\"bufferView\":6,\"componentType\":5126,\"count\":1,\"type\":\"SCALAR\","
              "\"min\":[2],\"max\":[2]}],"
              "\"meshes\":[],\"nodes\":[{}]}");
    // This has to stop the test on failure, since the checks below read at fixed offsets into the
    // buffer.
    ASSERT_EQ(c.bin.size(), 124u);
    EXPECT_EQ(c.bin.substr(0, 8), std::string("\x01\x02\x03\x04\x05\0\0\0", 8));
    float first = 0.0f;
    std::memcpy(&first, c.bin.data() + 8, 4);
    EXPECT_EQ(first, 1.0f);
    // The first two joints, 0 and 1, as 16-bit values with the low byte first.
    EXPECT_EQ(c.bin.substr(96, 4), std::string("\0\0\1\0", 4));
}

// The buffer declares its 3 real bytes while the BIN chunk is 4 long with its zero fill, so a
// reader can tell data from padding.
TEST(GlbWriter, DeclaredBufferLengthPrecedesTheZeroFillAndEmptyListsStayOut) {
    Glb glb;
    const std::uint8_t three[3] = {7, 8, 9};
    glb.View(three, 3);
    const std::string file = glb.Build();
    const Container c = Split(file);
    EXPECT_NE(c.json.find("\"buffers\":[{\"byteLength\":3}]"), std::string::npos);
    EXPECT_EQ(c.bin, std::string("\x07\x08\x09\0", 4));
    for (const char* absent : {"skins", "animations", "materials", "images", "textures"}) {
        EXPECT_EQ(c.json.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(c.json.find("\"meshes\":[],\"nodes\":[]"), std::string::npos);

    // With no views at all the file still carries a BIN chunk header with length 0, which Split
    // needs to find.
    Glb empty;
    const Container none = Split(empty.Build());
    EXPECT_TRUE(none.bin.empty());
    EXPECT_EQ(none.json.size() % 4, 0u);
}

// A quad on two joints with a texture, an inverse bind matrix per joint and
// one rotation track: everything a converted character carries.
bool WriteCharacter(const std::filesystem::path& path, std::string& error) {
    // Objects refer to each other by their position in the root arrays, so each literal index
    // below depends on the order of the Add calls. Some references, such as the mesh's material 0,
    // are written before their target is added and only have to hold once the file is saved.
    Glb glb;
    glb.root.Set("scene", Json::Int(0));
    Json scenes = Json::Array();
    Json scene = Json::Object();
    // Only node 0 is listed; the others hang below it, 0 to 1 and 2, then 2 to 3.
    scene.Set("nodes", Indices({0}));
    scenes.Add(std::move(scene));
    glb.root.Set("scenes", std::move(scenes));

    // Two triangles without an index list, over a quad 1 wide and 2 high. The shared corners are
    // repeated, which is why the readers must report 6 vertices and 2 triangles.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 0, 0, 1, 2, 0, 0, 2, 0};
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint16_t> joints;
    std::vector<float> weights;
    for (std::size_t v = 0; v < 6; ++v) {
        normals.insert(normals.end(), {0, 0, 1});
        uvs.insert(uvs.end(), {positions[v * 3], positions[v * 3 + 1] / 2});
        // The weight moves linearly from the first joint to the second with height: y = 0 gives 1
        // and 0, y = 2 gives 0 and 1. The pair sums to 1 at each vertex.
        const float upper = positions[v * 3 + 1] / 2;
        joints.insert(joints.end(), {0, 1, 0, 0});
        weights.insert(weights.end(), {1 - upper, upper, 0, 0});
    }
    Json attributes = Json::Object();
    // glTF requires min and max on POSITION, so this accessor asks for bounds; the other
    // attributes do not need them.
    attributes.Set("POSITION", Json::Int(glb.Floats(positions, 3, true)));
    attributes.Set("NORMAL", Json::Int(glb.Floats(normals, 3, false)));
    attributes.Set("TEXCOORD_0", Json::Int(glb.Floats(uvs, 2, false)));
    // These values index the skin's joints list, not the nodes: 0 means node 2 and 1 means node 3.
    attributes.Set("JOINTS_0", Json::Int(glb.Joints(joints)));
    attributes.Set("WEIGHTS_0", Json::Int(glb.Floats(weights, 4, false)));
    Json primitive = Json::Object();
    primitive.Set("attributes", std::move(attributes));
    primitive.Set("material", Json::Int(0));
    Json primitives = Json::Array();
    primitives.Add(std::move(primitive));
    Json mesh = Json::Object();
    mesh.Set("primitives", std::move(primitives));
    glb.meshes.Add(std::move(mesh));

    Json root = Json::Object();
    root.Set("name", Json::Text("raiz"));
    root.Set("children", Indices({1, 2}));
    glb.nodes.Add(std::move(root));
    Json body = Json::Object();
    body.Set("name", Json::Text("corpo"));
    body.Set("mesh", Json::Int(0));
    body.Set("skin", Json::Int(0));
    glb.nodes.Add(std::move(body));
    Json hip = Json::Object();
    hip.Set("name", Json::Text("quadril"));
    hip.Set("children", Indices({3}));
    glb.nodes.Add(std::move(hip));
    Json chest = Json::Object();
    chest.Set("name", Json::Text("peito"));
    chest.Set("translation", Numbers({0, 1, 0}));
    glb.nodes.Add(std::move(chest));

    std::vector<float> inverseBind(32, 0.0f);
    for (int m = 0; m < 2; ++m) {
        // Steps of 5 land on the diagonal of a 4 x 4 matrix: 0, 5, 10, 15 for the first and 16,
        // 21, 26, 31 for the second.
        for (int d = 0; d < 4; ++d) inverseBind[static_cast<std::size_t>(m * 16 + d * 5)] = 1.0f;
    }
    // Matrices are column-major, so elements 12 to 14 hold the translation and 13 is its y. It
    // must cancel the chest node's translation of (0, 1, 0), or the mesh would be displaced in its
    // bind pose.
    inverseBind[16 + 13] = -1.0f;  // the chest joint sits one unit up
    Json skin = Json::Object();
    skin.Set("inverseBindMatrices", Json::Int(glb.Floats(inverseBind, 16, false)));
    skin.Set("joints", Indices({2, 3}));
    skin.Set("skeleton", Json::Int(2));
    glb.skins.Add(std::move(skin));

    const float third = 1.0f / 30.0f;
    // An animation sampler's input must carry min and max too. There is one time for each
    // quaternion in the output below, and the two counts have to stay equal.
    const int times = glb.Floats({0.0f, third, 2 * third}, 1, true);
    // Quaternions in x, y, z, w order turning about z. They hold the sine and cosine of half the
    // angle: 0.0998334 is sin 0.1, so the keys are 0, 0.2 and 0.4 radians.
    const int turns = glb.Floats(
        {0, 0, 0, 1, 0, 0, 0.0998334f, 0.9950042f, 0, 0, 0.1986693f, 0.9800666f}, 4, false);
    Json sampler = Json::Object();
    sampler.Set("input", Json::Int(times));
    sampler.Set("interpolation", Json::Text("LINEAR"));
    sampler.Set("output", Json::Int(turns));
    Json samplers = Json::Array();
    samplers.Add(std::move(sampler));
    Json target = Json::Object();
    // A channel targets a node index, here the chest, unlike the vertex joints, which go through
    // the skin.
    target.Set("node", Json::Int(3));
    target.Set("path", Json::Text("rotation"));
    Json channel = Json::Object();
    channel.Set("sampler", Json::Int(0));
    channel.Set("target", std::move(target));
    Json channels = Json::Array();
    channels.Add(std::move(channel));
    Json animation = Json::Object();
    animation.Set("name", Json::Text("aceno"));
    animation.Set("channels", std::move(channels));
    animation.Set("samplers", std::move(samplers));
    glb.animations.Add(std::move(animation));

    Image picture = SolidImage(3, 3, Color{200, 40, 40, 255});
    int size = 0;
    unsigned char* png = EncodeImage(picture, ".png", &size);
    FreeImage(picture);
    // The encoded buffer is released right after this call and before Save, so the code relies on
    // View being finished with the pointer when it returns.
    const int view = glb.View(png, static_cast<std::uint64_t>(size));
    std::free(png);
    Json image = Json::Object();
    image.Set("bufferView", Json::Int(view));
    image.Set("mimeType", Json::Text("image/png"));
    glb.images.Add(std::move(image));
    Json texture = Json::Object();
    texture.Set("source", Json::Int(0));
    glb.textures.Add(std::move(texture));
    Json baseColour = Json::Object();
    baseColour.Set("index", Json::Int(0));
    Json pbr = Json::Object();
    pbr.Set("baseColorTexture", std::move(baseColour));
    // glTF treats a missing metallicFactor as 1, fully metallic, so zero has to be written out.
    pbr.Set("metallicFactor", Json::Number(0.0));
    Json material = Json::Object();
    material.Set("name", Json::Text("pele"));
    material.Set("pbrMetallicRoughness", std::move(pbr));
    glb.materials.Add(std::move(material));
    return glb.Save(path, error);
}

TEST(GlbWriter, CharacterPassesTheValidatorAndReadsBack) {
    test::TempDir dir;
    const auto path = dir / "personagem.glb";
    std::string error;
    ASSERT_TRUE(WriteCharacter(path, error)) << error;

    const test::ValidatorRun run = test::ValidateGltfFile(path);
    // Skipping returns from the test, so the read-back checks below run only where the validator
    // is installed.
    if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.passed) << run.output;

    Model model = ReadGltfModel(path.c_str(), false);
    ASSERT_EQ(model.meshCount, 1);
    EXPECT_EQ(model.meshes[0].vertexCount, 6);
    EXPECT_EQ(model.boneCount, 2);
    ASSERT_NE(model.meshes[0].boneWeights, nullptr);
    // Four weights per vertex: vertex 2 is the corner at (1, 2), and its second influence, the
    // chest, holds all the weight.
    EXPECT_FLOAT_EQ(model.meshes[0].boneWeights[2 * 4 + 1], 1.0f);  // the top corner
    EXPECT_EQ(std::string(model.bones[1].name), "peito");
    // Bones are numbered by the skin's joints list, so parent 0 is the hip, which is node 2 in the
    // file.
    EXPECT_EQ(model.bones[1].parent, 0);
    ReleaseModel(model, 0);

    int count = 0;
    ModelAnimation* animations = ReadGltfAnimations(path.c_str(), &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(animations[0].name), "aceno");
    EXPECT_EQ(animations[0].boneCount, 2);
    // Only a lower bound: the frame count is not tied to the three keys in the file.
    EXPECT_GE(animations[0].frameCount, 1);
    UnloadModelFileAnimations(animations, count);

    ImportedModel imported;
    ASSERT_TRUE(ImportModel({path}, imported, error)) << error;
    EXPECT_EQ(imported.skeletons, 1);
    EXPECT_EQ(imported.animations, 1);
    EXPECT_EQ(imported.Triangles(), 2);
    ASSERT_EQ(imported.textures.size(), 1u);
    EXPECT_EQ(imported.textures[0].image.width, 3);
}

TEST(GlbWriter, SaveReportsAFailedWriteAndLeavesTheOldFile) {
    test::TempDir dir;
    const auto path = dir / "a.glb";
    std::string error;
    {
        Glb first;
        first.nodes.Add(Json::Object());
        ASSERT_TRUE(first.Save(path, error)) << error;
    }
    // The whole content is kept, so the last check catches a truncated or partly replaced file and
    // not just a missing one.
    const std::string before = test::ReadFileBytes(path);
    Glb second;
    second.View("abcd", 4);
    // Armed only after the first save has succeeded, so the failure falls on the second one.
    InjectWriteFailure(WriteStep::WriteContent);
    EXPECT_FALSE(second.Save(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::ReadFileBytes(path), before);
}

}  // namespace
}  // namespace quorin::core
