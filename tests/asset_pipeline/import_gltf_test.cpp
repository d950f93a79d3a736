/*
 * Checks ImportGltf on small documents built in memory, from plain triangles to damaged files. A
 * builder packs vertex data into one buffer and records the matching views and accessors; the
 * tests add the rest of the JSON by hand and render it as text or as a GLB. The fixture passes
 * those bytes to the importer under a file name in a temporary folder, and the tests compare the
 * resulting model, warnings and error text exactly. Data must be added to the builder before the
 * document is rendered, since rendering takes a snapshot of the buffer. One test also feeds its
 * document to the engine's own reader and expects equal arrays.
 */
#include "asset_pipeline/import_gltf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asset_pipeline/import_helpers.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gltf_reader.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

// Builds small documents: accessors over one buffer, embedded as base64 in
// ".gltf" text or as the binary chunk of a GLB.
struct Gltf {
    // Grows at the end and never shrinks, so the byte offsets already written into views stay
    // valid.
    std::string bin;
    // Each entry is a finished JSON object, and its position in the vector is the index other
    // parts of the document use to refer to it.
    std::vector<std::string> views, accessors;

    // Starts each view on a multiple of 4, because glTF wants accessor data aligned to its
    // component size. After the 102 bytes of a Triangle, the next view starts at 104. The padding
    // belongs to no view: byteLength is the size of the bytes given.
    int View(const std::string& bytes) {
        while (bin.size() % 4 != 0) bin.push_back('\0');
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
                        ",\"byteLength\":" + std::to_string(bytes.size()) + "}");
        bin += bytes;
        return static_cast<int>(views.size() - 1);
    }
    // The element count is the number of floats divided by components, so components has to agree
    // with type: nine floats as VEC3 with 3 give a count of 3. Component type 5126 is glTF's
    // 32-bit float. Returns the accessor's index.
    int Floats(const std::vector<float>& values, const char* type, int components) {
        std::string bytes(values.size() * 4, '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        const int view = View(bytes);
        accessors.push_back("{\"bufferView\":" + std::to_string(view) +
                            ",\"componentType\":5126,\"count\":" +
                            std::to_string(values.size() / static_cast<std::size_t>(components)) +
                            ",\"type\":\"" + type + "\"}");
        return static_cast<int>(accessors.size() - 1);
    }
    // Writes 16-bit unsigned indices, component type 5123 in glTF. An odd count leaves the buffer
    // off a 4-byte boundary, which the next call to View makes good.
    int Indices(const std::vector<std::uint16_t>& values) {
        std::string bytes(values.size() * 2, '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        const int view = View(bytes);
        accessors.push_back("{\"bufferView\":" + std::to_string(view) +
                            ",\"componentType\":5123,\"count\":" + std::to_string(values.size()) +
                            ",\"type\":\"SCALAR\"}");
        return static_cast<int>(accessors.size() - 1);
    }
    // An accessor of zeros without data.
    int Zeros(std::size_t count, const char* type, int componentType = 5126) {
        // glTF reads an accessor without a bufferView as zeros, so a test can declare a huge count
        // without storing any bytes for it.
        accessors.push_back("{\"componentType\":" + std::to_string(componentType) +
                            ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"}");
        return static_cast<int>(accessors.size() - 1);
    }
    // Gives the members without the outer braces, so that the callers can append their own. With
    // embedded false the buffer has no uri, which in a GLB means its data is the binary chunk.
    std::string Tables(bool embedded) const {
        std::string text = "\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                           std::to_string(bin.size());
        if (embedded)
            text += ",\"uri\":\"data:application/octet-stream;base64," + test::Base64(bin) + "\"";
        text += "}],\"bufferViews\":[";
        for (std::size_t i = 0; i < views.size(); ++i) text += (i ? "," : "") + views[i];
        text += "],\"accessors\":[";
        for (std::size_t i = 0; i < accessors.size(); ++i) text += (i ? "," : "") + accessors[i];
        return text + "]";
    }
    // rest holds further top-level members and must not be empty or start with a comma, since the
    // comma is added here.
    std::string Text(const std::string& rest) const {
        return "{" + Tables(true) + "," + rest + "}";
    }
    // Wraps the document as a GLB: a 12-byte header, then a JSON chunk and a binary chunk, each
    // with an 8-byte header. Chunks must end on a multiple of 4, so the JSON is padded with
    // spaces, which a parser ignores, and the data with zeros. rest follows the same rule as in
    // Text.
    std::string Glb(const std::string& rest) const {
        std::string json = "{" + Tables(false) + "," + rest + "}";
        while (json.size() % 4 != 0) json.push_back(' ');
        std::string data = bin;
        while (data.size() % 4 != 0) data.push_back('\0');
        std::string out = "glTF";
        // Writes the low byte first, as GLB requires, whatever the byte order of the host: 2
        // becomes 02 00 00 00.
        auto put = [&](std::uint32_t v) {
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
        };
        put(2);
        // The declared total covers the file header, both chunk headers and the padded contents.
        // The tests that cut a GLB short depend on this matching the real size.
        put(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + data.size()));
        put(static_cast<std::uint32_t>(json.size()));
        // Chunk type: the letters JSON when read as little-endian bytes.
        put(0x4E4F534Au);
        out += json;
        put(static_cast<std::uint32_t>(data.size()));
        // Chunk type of the binary chunk: BIN followed by a zero byte.
        put(0x004E4942u);
        return out + data;
    }
};

// One triangle in the z = 0 plane, counter-clockwise seen from +z.
struct Triangle {
    Gltf gltf;
    // Accessor indices. The order of the calls in the constructor makes them 0, 1, 2 and 3, and
    // several tests write those numbers straight into their JSON, so a reordering here would point
    // them at the wrong data.
    int position, normal, uv, indices;
    Triangle() {
        position = gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
        normal = gltf.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
        uv = gltf.Floats({0, 0, 1, 0, 0, 1}, "VEC2", 2);
        indices = gltf.Indices({0, 1, 2});
    }
    // extra lands inside the primitive object after the indices, so it has to start with a comma,
    // as in ,"material":0.
    std::string Primitive(const std::string& extra = "") const {
        return "{\"attributes\":{\"POSITION\":" + std::to_string(position) +
               ",\"NORMAL\":" + std::to_string(normal) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
               "},\"indices\":" + std::to_string(indices) + extra + "}";
    }
    // The mesh has no name, so messages and results about it show the importer's default one, such
    // as "malha 1".
    std::string Mesh(const std::string& extra = "") const {
        return "\"meshes\":[{\"primitives\":[" + Primitive(extra) + "]}]";
    }
};

class GltfImport : public ::testing::Test {
protected:
    test::TempDir temp;
    ImportedModel model;
    std::string error;

    // Starts from a fresh model each time, so that a second import in the same test cannot pass on
    // meshes or warnings left by the first. The document itself is never written to disk: the path
    // supplies the file name for messages and the folder where relative URIs are looked up. The
    // kind follows the last four characters of the name, not the bytes.
    bool Import(const std::string& bytes, const std::string& name = "casa.gltf") {
        model = ImportedModel{};
        model.name = name;
        model.kind = name.size() > 4 && name.substr(name.size() - 4) == ".glb"
                         ? SourceKind::GlbFile
                         : SourceKind::GltfFile;
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        return ImportGltf(temp / name, data, model, error);
    }
};

TEST_F(GltfImport, ReadsATransformedTriangleWithDefaultNames) {
    Triangle t;
    // The node's translation is baked into the vertices, so (1, 0, 0) arrives as (6, 0, 0). Mesh
    // and material have no names here and get defaults that count from 1.
    const std::string doc =
        t.gltf.Text(t.Mesh(",\"material\":0") +
                    ",\"materials\":[{}],\"nodes\":[{\"mesh\":0,\"translation\":[5,0,0]}],"
                    "\"scenes\":[{\"nodes\":[0]}],\"scene\":0");
    ASSERT_TRUE(Import(doc)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const ImportedMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.name, "malha 1");
    EXPECT_EQ(mesh.material, 0);
    EXPECT_EQ(model.materials[0].name, "material 1");
    EXPECT_EQ(mesh.positions, (std::vector<float>{5, 0, 0, 6, 0, 0, 5, 1, 0}));
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.uv0.size(), 6u);
    EXPECT_TRUE(model.warnings.empty());
}

TEST_F(GltfImport, MirroringFlipsWindingAndTangentHandedness) {
    Triangle t;
    const int tangent = t.gltf.Floats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, "VEC4", 4);
    const std::string primitive =
        "{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TANGENT\":" + std::to_string(tangent) +
        "},\"indices\":3}";
    // A scale of -1 on x has a negative determinant and would turn the triangle inside out. The
    // importer swaps two corners, 0 1 2 to 0 2 1, and negates the tangent's w along with its x.
    // The normal points along z, which the mirror leaves alone.
    const std::string doc = t.gltf.Text("\"meshes\":[{\"primitives\":[" + primitive +
                                        "]}],\"nodes\":[{\"mesh\":0,\"scale\":[-1,1,1]}]");
    ASSERT_TRUE(Import(doc)) << error;
    const ImportedMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_FLOAT_EQ(mesh.tangents[0], -1.0f);
    EXPECT_EQ(mesh.tangents[3], -1.0f);
    EXPECT_FLOAT_EQ(mesh.normals[2], 1.0f);
}

TEST_F(GltfImport, SceneChoiceAndFallbacks) {
    Triangle t;
    // No scenes: every node without a parent.
    ASSERT_TRUE(
        Import(t.gltf.Text(t.Mesh() + ",\"nodes\":[{\"mesh\":0},{\"children\":[2]},{\"mesh\":0}]")))
        << error;
    // Nodes 0 and 1 are the roots, and node 2 is reached through node 1. Two meshes, not three,
    // show that a child is not also taken as a root.
    EXPECT_EQ(model.meshes.size(), 2u);
    // No nodes at all: every mesh at the origin.
    ASSERT_TRUE(Import(t.gltf.Text(t.Mesh()))) << error;
    EXPECT_EQ(model.meshes.size(), 1u);
    // A scene without nodes while a node has a mesh: nothing.
    ASSERT_TRUE(
        Import(t.gltf.Text(t.Mesh() + ",\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[]}]")))
        << error;
    EXPECT_TRUE(model.meshes.empty());
    // A missing default scene: the first one.
    ASSERT_TRUE(Import(t.gltf.Text(t.Mesh() +
                                   ",\"nodes\":[{\"mesh\":0},{\"mesh\":0,\"translation\":[0,0,3]}],"
                                   "\"scenes\":[{\"nodes\":[1]},{\"nodes\":[0]}]")))
        << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    // z = 3 belongs to node 1, listed by the first scene; the second scene would have given 0.
    EXPECT_EQ(model.meshes[0].positions[2], 3.0f);
}

TEST_F(GltfImport, SkipsNodesBelowDepth256) {
    Triangle t;
    // Builds a single line of nodes where node i is the parent of node i + 1 and the last one
    // carries the mesh, so meshAt is also the mesh's depth below the root.
    auto chain = [&](int meshAt) {
        std::string nodes = "\"nodes\":[";
        for (int i = 0; i <= meshAt; ++i) {
            nodes += i ? "," : "";
            nodes += i < meshAt ? "{\"children\":[" + std::to_string(i + 1) + "]}" : "{\"mesh\":0}";
        }
        return t.gltf.Text(t.Mesh() + "," + nodes + "],\"scenes\":[{\"nodes\":[0]}]");
    };
    ASSERT_TRUE(Import(chain(256))) << error;
    EXPECT_EQ(model.meshes.size(), 1u);
    // One level further and the mesh is dropped, yet the import still succeeds.
    ASSERT_TRUE(Import(chain(257))) << error;
    EXPECT_TRUE(model.meshes.empty());
}

TEST_F(GltfImport, InstancingBecomesCopiesAndIsBounded) {
    Triangle t;
    const int translations = t.gltf.Floats({0, 0, 0, 10, 0, 0, 20, 0, 0}, "VEC3", 3);
    // One scale for three instances. A count that differs from TRANSLATION makes the importer drop
    // the whole attribute.
    const int shortScale = t.gltf.Floats({2, 2, 2}, "VEC3", 3);
    const std::string node =
        "\"nodes\":[{\"mesh\":0,\"extensions\":{\"EXT_mesh_gpu_instancing\":"
        "{\"attributes\":{\"TRANSLATION\":" +
        std::to_string(translations) + ",\"SCALE\":" + std::to_string(shortScale) + "}}}}]";
    ASSERT_TRUE(Import(t.gltf.Text(t.Mesh() + "," + node))) << error;
    ASSERT_EQ(model.meshes.size(), 3u);
    EXPECT_EQ(model.meshes[2].positions[0], 20.0f);
    // The second vertex is at 20 + 1 = 21; a scale of 2 would have put it at 22.
    EXPECT_EQ(model.meshes[2].positions[3], 21.0f) << "the short SCALE is ignored as a whole";
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{
                  "3 instâncias (EXT_mesh_gpu_instancing) viraram cópias na malha."});

    // 600000 instances of 100 triangles would be 60 million: refused before copying.
    Gltf big;
    const int position = big.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    // 300 zero indices make 100 triangles. Neither this accessor nor the instance translations
    // store data, so the document stays tiny while declaring 60 million triangles.
    const int zeros = big.Zeros(300, "SCALAR", 5123);
    const int many = big.Zeros(600000, "VEC3");
    const std::string doc = big.Text(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"indices\":" + std::to_string(zeros) +
        "}]}],\"nodes\":[{\"mesh\":0,\"extensions\":{\"EXT_mesh_gpu_instancing\":{\"attributes\":{"
        "\"TRANSLATION\":" +
        std::to_string(many) + "}}}}]");
    EXPECT_FALSE(Import(doc));
    EXPECT_EQ(error,
              "casa.gltf passa de 50 milhões de triângulos depois de repetir as instâncias; o "
              "importador lê até 50 milhões.");
    EXPECT_TRUE(model.meshes.empty());
}

TEST_F(GltfImport, RefusesANodeReachedTwice) {
    Triangle t;
    // Node 2 is a child of both roots, so walking the scene would reach it twice.
    const std::string shared =
        t.gltf.Text(t.Mesh() +
                    ",\"nodes\":[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}],"
                    "\"scenes\":[{\"nodes\":[0,1]}]");
    EXPECT_FALSE(Import(shared));
    EXPECT_EQ(error,
              "casa.gltf usa o mesmo nó em mais de um lugar da cena; exporte o modelo sem nós "
              "repetidos.");
    // Here the scene itself lists the same root twice.
    const std::string twice =
        t.gltf.Text(t.Mesh() + ",\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0,0]}]");
    EXPECT_FALSE(Import(twice));
    // A node that is its own child is refused too, but with the message about data that does not
    // match its declaration, not the one about repeated nodes.
    const std::string loop = t.gltf.Text(t.Mesh() + ",\"nodes\":[{\"mesh\":0,\"children\":[0]}]");
    EXPECT_FALSE(Import(loop));
    EXPECT_EQ(error,
              "Os dados de casa.gltf não batem com o que o glTF declara (acessores fora do "
              "buffer); exporte o modelo de novo.");
}

TEST_F(GltfImport, LeavesOutPointsAndMissingPositionsOnce) {
    Triangle t;
    // Four primitives: points, lines, a complete triangle, and one with normals but no positions.
    // The third survives and its name keeps its place among all four, "3 de 4". Points and lines
    // share one reason, so the warning names them once.
    const std::string doc = t.gltf.Text(
        "\"meshes\":[{\"name\":\"poste\",\"primitives\":[{\"attributes\":{\"POSITION\":0},\"mode\":"
        "0},"
        "{\"attributes\":{\"POSITION\":0},\"mode\":1}," +
        t.Primitive() + ",{\"attributes\":{\"NORMAL\":1}}]}]");
    ASSERT_TRUE(Import(doc)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, "poste (3 de 4)");
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{
                  "Ficaram de fora: poste (pontos ou linhas) e poste (sem POSITION)."});
}

TEST_F(GltfImport, StripsFansAndFlatNormals) {
    Gltf g;
    // Four corners of a unit square without indices or normals, read once as a strip (mode 5) and
    // once as a fan (mode 6).
    const int position = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3", 3);
    const std::string doc = g.Text(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"mode\":5},{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        "},\"mode\":6}]}]");
    // Four vertices give two triangles either way. The strip becomes (0, 1, 2) and (1, 3, 2), the
    // second with two corners swapped to keep the winding; the fan becomes (1, 2, 0) and (2, 3,
    // 0). Each mesh then has 6 corners of 3 floats, 18 in all.
    ASSERT_TRUE(Import(doc)) << error;
    ASSERT_EQ(model.meshes.size(), 2u);
    // Flat normals unweld: six corners per mesh, in the triangle order produced.
    EXPECT_EQ(model.meshes[0].positions.size(), 18u);
    EXPECT_EQ(model.meshes[0].positions[3 * 4 + 0], 1.0f);  // strip (1, 3, 2): corner 4 is vertex 3
    EXPECT_EQ(model.meshes[0].positions[3 * 4 + 1], 1.0f);
    EXPECT_EQ(model.meshes[1].positions[0], 1.0f);  // fan (1, 2, 0)
    EXPECT_EQ(model.meshes[0].normals[2], 1.0f);
}

TEST_F(GltfImport, MaterialsTexturesAndTheirWarnings) {
    // The one separate image that exists on disk. falta.png, named by the document below, is never
    // written.
    test::WriteFileBytes(temp / "cor.png", test::SolidPng(2, 2, 255, 0, 0, 255));
    Triangle t;
    // The alpha of 128 matters: the specular-glossiness material below reads its glossiness from
    // this channel.
    const std::string png = test::SolidPng(1, 1, 0, 255, 0, 128);
    const int pngView = t.gltf.View(png);
    // The first material uses textures 0 and 1, both showing cor.png, then 2, whose file is
    // missing, and 3, which has no source. The second uses 4, the embedded PNG, 5, whose base64 is
    // broken, and 6, a WebP. Around these sit values beyond their range, an unknown filter and
    // wrap mode, and a third coordinate set, each of which the import must survive.
    const std::string doc = t.gltf.Text(
        t.Mesh(",\"material\":0") +
        ",\"materials\":[{\"name\":\"pedra\",\"alphaMode\":\"MASK\",\"alphaCutoff\":2,"
        "\"pbrMetallicRoughness\":{\"baseColorFactor\":[2,0.5,0.5,1],\"metallicFactor\":0.25,"
        "\"baseColorTexture\":{\"index\":0,\"extensions\":{\"KHR_texture_transform\":{\"offset\":["
        "0.5,0],"
        "\"scale\":[2,3],\"texCoord\":1}}},\"metallicRoughnessTexture\":{\"index\":1,\"texCoord\":"
        "2}},"
        "\"normalTexture\":{\"index\":0,\"scale\":3},\"occlusionTexture\":{\"index\":2},"
        "\"emissiveTexture\":{\"index\":3},\"emissiveFactor\":[1,1,1],"
        "\"extensions\":{\"KHR_materials_emissive_strength\":{\"emissiveStrength\":4}}},"
        "{\"pbrMetallicRoughness\":{\"metallicFactor\":1},\"occlusionTexture\":{\"index\":6},"
        "\"extensions\":{\"KHR_materials_"
        "pbrSpecularGlossiness\":{"
        "\"glossinessFactor\":0.5,\"diffuseTexture\":{\"index\":5},\"specularGlossinessTexture\":{"
        "\"index\":4}},\"KHR_materials_clearcoat\":{}}}],"
        "\"textures\":[{\"source\":0,\"sampler\":0},{\"source\":0},{\"source\":1},{\"name\":\"so-"
        "webp\"},"
        "{\"source\":2},{\"source\":3},{\"source\":4}],"
        "\"samplers\":[{\"magFilter\":9729,\"minFilter\":1234,\"wrapS\":33648,\"wrapT\":99}],"
        "\"images\":[{\"uri\":\"cor.png\"},{\"uri\":\"falta.png\"},{\"bufferView\":" +
        std::to_string(pngView) +
        ",\"mimeType\":\"image/png\"},{\"uri\":\"data:image/"
        "png;base64,====\"},{\"uri\":\"data:image/webp;base64," +
        test::Base64("RIFFxxxxWEBP") +
        "\"}],\"extensionsUsed\":[\"KHR_materials_clearcoat\",\"KHR_texture_transform\",\"EXT_"
        "x\"]");
    ASSERT_TRUE(Import(doc)) << error;
    ASSERT_EQ(model.materials.size(), 2u);
    const SurfaceMaterial& s = model.materials[0].surface;
    EXPECT_EQ(model.materials[0].name, "pedra");
    EXPECT_EQ(s.alphaMode, AlphaModeMask);
    // The cutoff of 2 and the red factor of 2 are clamped to 1, while the normal scale of 3 is
    // kept as it is.
    EXPECT_EQ(s.alphaCutoff, 1.0f);
    EXPECT_EQ(s.baseColor[0], 1.0f);
    EXPECT_EQ(s.metallic, 0.25f);
    EXPECT_EQ(s.normalScale, 3.0f);
    // The emissive factor is multiplied by the strength extension: 1 * 4 = 4.
    EXPECT_EQ(s.emissive[0], 4.0f);
    const TextureSlot& base = s.slots[SlotBaseColor];
    EXPECT_EQ(base.texture, 0);
    // The set comes from the texCoord inside KHR_texture_transform, which takes the place of the
    // texture's own.
    EXPECT_EQ(base.uvSet, 1u);
    // Two rows of three, the offset last in each: u' = 2u + 0.5 and v' = 3v.
    EXPECT_EQ(base.transform, (std::array<float, 6>{2, 0, 0.5f, 0, 3, 0}));
    EXPECT_EQ(base.magFilter, 9729);
    // The unknown filter 1234 falls back to 0 and the unknown wrap mode 99 to repeat, while the
    // valid values beside them are kept.
    EXPECT_EQ(base.minFilter, 0);
    EXPECT_EQ(base.wrapS, 33648);
    EXPECT_EQ(base.wrapT, SamplerRepeat);
    EXPECT_EQ(s.slots[SlotMetallicRoughness].texture, 0) << "the same image is decoded once";
    // The document asks for set 2, a third one; the slot falls back to set 0 and a warning below
    // says so.
    EXPECT_EQ(s.slots[SlotMetallicRoughness].uvSet, 0u);
    EXPECT_EQ(s.slots[SlotNormal].texture, 0);
    // The slot stays at -1 because its image could not be read; the failure ends up in the
    // warnings and does not stop the import.
    EXPECT_EQ(s.slots[SlotOcclusion].texture, -1);
    EXPECT_EQ(model.textures[0].name, "cor.png");
    // The separate image is recorded for whoever keeps the sources; the
    // missing one and the embedded ones are not.
    EXPECT_EQ(model.textures[0].file, temp / "cor.png");
    EXPECT_EQ(model.readFiles, std::vector<std::filesystem::path>{temp / "cor.png"});

    const SurfaceMaterial& sg = model.materials[1].surface;
    EXPECT_EQ(sg.metallic, 0.0f);
    // The glossiness factor is already worked into the generated image, so the factor left on the
    // material is a neutral 1.
    EXPECT_EQ(sg.roughness, 1.0f);
    const int rough = sg.slots[SlotMetallicRoughness].texture;
    ASSERT_GE(rough, 0);
    EXPECT_EQ(model.textures[static_cast<std::size_t>(rough)].name, "embutida.png (rugosidade)");
    const auto* pixel = static_cast<const std::uint8_t*>(
        model.textures[static_cast<std::size_t>(rough)].image.data);
    // Roughness is one minus glossiness and sits in the green channel. Alpha 128 times the factor
    // 0.5 is 64 of 255, which leaves 191.
    EXPECT_EQ(pixel[1], import_detail::Byte(1.0f - 128.0f * 0.5f / 255.0f));
    // Three vertices with four floats each; the primitive itself brings no TANGENT.
    EXPECT_EQ(model.meshes[0].tangents.size(), 12u) << "a normal map without tangents gets them";

    // The comparison covers the order of the warnings and of the textures within the last one.
    // KHR_texture_transform is declared by the file but absent here because the importer applies
    // it. EXT_x has no Portuguese label and appears under its raw name.
    const std::vector<std::string> expected = {
        "Materiais no modelo especular-brilho, convertidos para metal e rugosidade (a cor "
        "especular "
        "fica de fora): material 2.",
        "O arquivo usa verniz (KHR_materials_clearcoat) e EXT_x, que a engine ainda não desenha; o "
        "resto do material veio inteiro.",
        "Texturas que pediam um terceiro conjunto de coordenadas ficaram no primeiro.",
        "Texturas que não puderam ser lidas: falta.png (Não foi possível ler: falta.png), so-webp "
        "(só "
        "em WebP ou KTX2, formatos que o importador não decodifica), sem nome (os dados base64 da "
        "imagem não puderam ser decodificados) e embutida.webp (embutida.webp: use PNG, JPG, BMP, "
        "TGA "
        "ou um pacote ZIP com esses mapas.)."};
    EXPECT_EQ(model.warnings, expected);
}

TEST_F(GltfImport, MorphWeightsColoursAndMaterialFlags) {
    Triangle t;
    // Each target lifts every vertex by 2 along z. With the node's weights that gives 0.25 * 2 =
    // 0.5; the mesh's weights of 1 and 1 would give 4.
    const int delta = t.gltf.Floats({0, 0, 2, 0, 0, 2, 0, 0, 2}, "VEC3", 3);
    const int colours = t.gltf.Floats({0.5f, 0.2f, 1, 0.5f, 0, 0, 0, 1, 1, 1, 1, 0}, "VEC4", 4);
    const std::string primitive =
        "{\"attributes\":{\"POSITION\":0,\"COLOR_0\":" + std::to_string(colours) +
        "},\"indices\":3,\"material\":0,"
        "\"targets\":[{\"POSITION\":" +
        std::to_string(delta) + "},{\"POSITION\":" + std::to_string(delta) + "}]}";
    const std::string doc = t.gltf.Text(
        "\"meshes\":[{\"primitives\":[" + primitive +
        "],\"weights\":[1,1]}],"
        "\"nodes\":[{\"mesh\":0,\"weights\":[0.25,0]}],\"materials\":[{\"doubleSided\":true,"
        "\"extensions\":{\"KHR_materials_unlit\":{}}}]");
    ASSERT_TRUE(Import(doc)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const ImportedMesh& mesh = model.meshes[0];
    // The node's weights win over the mesh's: only a quarter of the first target.
    EXPECT_FLOAT_EQ(mesh.positions[2], 0.5f);
    // Red, green and blue go from linear to sRGB bytes, so 0.5 becomes 188 and 0.2 becomes 124.
    // Alpha is scaled directly: 0.5 becomes 128.
    EXPECT_EQ(mesh.colors,
              (std::vector<std::uint8_t>{188, 124, 255, 128, 0, 0, 0, 255, 255, 255, 255, 0}));
    EXPECT_TRUE(model.materials[0].surface.doubleSided);
    EXPECT_TRUE(model.materials[0].surface.unlit);
}

// The engine's model reader and the importer decode accessors through one
// routine: sparse substitutions (also over an accessor without a view) and
// normalised integers come out alike in both.
TEST_F(GltfImport, EngineReaderDecodesAccessorsAlike) {
    Gltf g;
    // Has to be the first data added: the sparse accessor below names bufferView 0 for these base
    // positions.
    const int position = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    auto bytesOf = [](const auto& values) {
        std::string bytes(values.size() * sizeof(values[0]), '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    };
    // The vertex numbers to replace, shared by both sparse accessors. Vertex 0 keeps its base
    // value.
    const int which = g.View(bytesOf(std::vector<std::uint16_t>{1, 2}));
    const int moved = g.View(bytesOf(std::vector<float>{2, 3, 0, 0, 4, 1}));
    const int facing = g.View(bytesOf(std::vector<float>{0, 0, 1, 0, 0, 1}));
    // Normalised 16-bit values are divided by 65535: 13107 gives 0.2, 26214 gives 0.4 and 65535
    // gives 1.
    const int fractions = g.View(bytesOf(std::vector<std::uint16_t>{0, 65535, 13107, 0, 0, 26214}));
    // Left open on purpose: each accessor adds its own values member, and its three closing braces
    // end values, sparse and the accessor.
    const std::string sparse =
        ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":" + std::to_string(which) +
        ",\"componentType\":5123}";
    // Positions: vertices 1 and 2 replaced. Normals: no view, two substituted.
    g.accessors.push_back(
        "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":"
        "\"VEC3\"" +
        sparse + ",\"values\":{\"bufferView\":" + std::to_string(moved) + "}}}");
    g.accessors.push_back("{\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"" + sparse +
                          ",\"values\":{\"bufferView\":" + std::to_string(facing) + "}}}");
    g.accessors.push_back("{\"bufferView\":" + std::to_string(fractions) +
                          ",\"componentType\":5123,\"normalized\":true,\"count\":3,"
                          "\"type\":\"VEC2\"}");
    const int indices = g.Indices({0, 1, 2});
    // The accessors pushed by hand follow the base positions directly, so position + 1, + 2 and +
    // 3 are the sparse positions, the sparse normals and the fractions.
    const std::string text =
        g.Text("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
               std::to_string(position + 1) + ",\"NORMAL\":" + std::to_string(position + 2) +
               ",\"TEXCOORD_0\":" + std::to_string(position + 3) +
               "},\"indices\":" + std::to_string(indices) + "}]}],\"nodes\":[{\"mesh\":0}]");
    ASSERT_TRUE(Import(text)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const ImportedMesh& imported = model.meshes[0];
    EXPECT_EQ(imported.positions, (std::vector<float>{0, 0, 0, 2, 3, 0, 0, 4, 1}));
    // Vertex 0 has no substitute and the accessor has no view, so its normal stays zero. The
    // importer keeps normals that the file supplies, even one like this.
    EXPECT_EQ(imported.normals, (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(imported.uv0, (std::vector<float>{0, 1, 0.2f, 0, 0, 0.4f}));

    // Reads the very same bytes with the engine's reader, so any difference must come from the
    // decoding.
    Model engine = detail::ReadGltfModelBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                              text.size(), "casa.gltf", false);
    ASSERT_EQ(engine.meshCount, 1);
    const Mesh& read = engine.meshes[0];
    ASSERT_EQ(read.vertexCount, 3);
    // The arrays are raw pointers, and the ranges below read 9 and 6 floats from them, so the
    // vertex count and the pointers are asserted first.
    ASSERT_NE(read.normals, nullptr);
    ASSERT_NE(read.texcoords, nullptr);
    // Compared without a tolerance: the two results have to be equal float for float.
    EXPECT_EQ(std::vector<float>(read.vertices, read.vertices + 9), imported.positions);
    EXPECT_EQ(std::vector<float>(read.normals, read.normals + 9), imported.normals);
    EXPECT_EQ(std::vector<float>(read.texcoords, read.texcoords + 6), imported.uv0);
    ReleaseModel(engine, 0);
}

TEST_F(GltfImport, EmbeddedImageNames) {
    using import_detail::EmbeddedImageName;
    // Carries the BMP signature, the letters B and M. Starting one byte later, as a check below
    // does, hides it.
    const std::uint8_t bmp[] = {'B', 'M', 0};
    // A known MIME type decides the extension, whatever its letter case, and needs no bytes.
    // Without a type the signature decides, and with neither the name ends in "desconhecida".
    EXPECT_EQ(EmbeddedImageName("IMAGE/JPEG", nullptr, 0), "embutida.jpg");
    EXPECT_EQ(EmbeddedImageName("", bmp, 3), "embutida.bmp");
    EXPECT_EQ(EmbeddedImageName("image/webp", bmp + 1, 2), "embutida.webp");
    EXPECT_EQ(EmbeddedImageName("x", nullptr, 0), "embutida.desconhecida");
    // An extension with a known label shows it ahead of the raw name; another one is returned
    // unchanged.
    EXPECT_EQ(import_detail::ExtensionLabel("KHR_lights_punctual"), "luzes (KHR_lights_punctual)");
    EXPECT_EQ(import_detail::ExtensionLabel("EXT_outra"), "EXT_outra");
}

TEST_F(GltfImport, EmbeddedImagesWithoutTheirPixelsAreRefused) {
    Triangle t;
    // The same bytes are used twice: once as a data URI declared as BMP and once through a buffer
    // view declared as PNG. The names in the warning follow the declared types.
    const int view = t.gltf.View(test::HeaderOnlyBmp());
    const std::string doc = t.gltf.Text(
        t.Mesh(",\"material\":0") +
        ",\"nodes\":[{\"mesh\":0}],\"materials\":[{\"pbrMetallicRoughness\":{"
        "\"baseColorTexture\":{\"index\":0}},\"emissiveTexture\":{\"index\":1}}],"
        "\"textures\":[{\"source\":0},{\"source\":1}],"
        "\"images\":[{\"uri\":\"data:image/bmp;base64," +
        test::Base64(test::HeaderOnlyBmp()) + "\"},{\"bufferView\":" + std::to_string(view) +
        ",\"mimeType\":\"image/png\"}]");
    // An unreadable image costs the material its texture but not the import, and nothing is added
    // to the texture table.
    ASSERT_TRUE(Import(doc)) << error;
    EXPECT_TRUE(model.textures.empty());
    ASSERT_EQ(model.warnings.size(), 1u);
    EXPECT_EQ(model.warnings[0],
              "Texturas que não puderam ser lidas: embutida.bmp (Arquivo de imagem inválido: "
              "embutida.bmp) e embutida.png (Arquivo de imagem inválido: embutida.png).");
}

TEST_F(GltfImport, SkinWarningOnlyOutsideGlb) {
    Triangle t;
    // One skin and two empty animations. The same members go into both containers, so the warning
    // depends on the kind of file alone.
    const std::string rest = t.Mesh() +
                             ",\"nodes\":[{\"mesh\":0}],\"skins\":[{\"joints\":[0]}],"
                             "\"animations\":[{},{}]";
    ASSERT_TRUE(Import(t.gltf.Glb(rest), "casa.glb")) << error;
    EXPECT_TRUE(model.warnings.empty());
    EXPECT_EQ(model.skeletons, 1);
    EXPECT_EQ(model.animations, 2);
    ASSERT_TRUE(Import(t.gltf.Text(rest))) << error;
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{
                  "O modelo traz 1 esqueleto e 2 animações, que ficaram de fora: só a "
                  "pose estática foi importada."});
}

TEST_F(GltfImport, RefusalsNameTheFileAndTheCause) {
    Triangle t;
    const std::string glb = t.gltf.Glb(t.Mesh());
    std::string legacy = glb;
    // Byte 4 is the low byte of the version that follows the glTF mark, so this turns version 2
    // into 1.
    legacy[4] = 1;
    // Drops the last four bytes while the header still declares the full length.
    std::string cut = glb.substr(0, glb.size() - 4);
    // Each entry pairs a document with the full message expected for it, all imported as
    // casa.gltf; the two GLB entries thus show that the content is recognised despite the name.
    // The later entries must pass the earlier checks to reach their own: "AAAAAA==" decodes to
    // exactly the 4 declared bytes, where "AA" gives one. In the last entry two VEC3 floats need
    // 24 bytes from a 4-byte view.
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"{nada",
         "Não foi possível ler casa.gltf como glTF: o texto JSON termina no meio, o arquivo está "
         "cortado."},
        {"{\"asset\" 1}",
         "Não foi possível ler casa.gltf como glTF: o texto não é um JSON válido."},
        {"", "Não foi possível ler casa.gltf como glTF: o arquivo está vazio."},
        {legacy,
         "Não foi possível ler casa.gltf como glTF: é um glTF 1.0, que o importador não lê; "
         "exporte como glTF 2.0."},
        {cut,
         "Não foi possível ler casa.gltf como glTF: o arquivo está cortado, termina antes do "
         "tamanho que o cabeçalho GLB declara."},
        {"{\"asset\":{\"version\":\"1.0\"}}",
         "Não foi possível ler casa.gltf como glTF: é um glTF 1.0, que o importador não lê; "
         "exporte como glTF 2.0."},
        {"{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"mesh\":3}]}",
         "Não foi possível ler casa.gltf como glTF: o conteúdo não segue o formato glTF 2.0 (uma "
         "tabela ou referência inválida)."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"falta.bin\"}]}",
         "Os dados binários de casa.gltf não foram encontrados; o arquivo .bin precisa estar ao "
         "lado do glTF."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"curto.bin\"}]}",
         "Os dados binários de casa.gltf estão cortados: há menos bytes do que o glTF declara; "
         "copie ou exporte o modelo de novo."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"data:x;base64,"
         "AA\"}]}",
         "Os dados binários embutidos em casa.gltf estão cortados ou danificados: o base64 não "
         "traz os bytes que o glTF declara."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"data:x,AAAA\"}]"
         "}",
         "Os dados binários embutidos em casa.gltf não estão em base64, a única forma embutida que "
         "o importador lê."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"https://"
         "exemplo/casa.bin\"}]}",
         "Os dados binários de casa.gltf estão num endereço da internet; o importador só lê o "
         "arquivo .bin ao lado do glTF."},
        {t.gltf.Text(t.Mesh()).replace(1, 0,
                                       "\"extensionsRequired\":[\"KHR_materials_variants\"],"),
         "casa.gltf exige variantes de material (KHR_materials_variants), que a engine ainda não "
         "lê; "
         "exporte sem essa opção."},
        {t.gltf.Text(t.Mesh(",\"extensions\":{\"KHR_draco_mesh_compression\":{}}")),
         "malha 1 em casa.gltf usa compressão Draco, que o importador não lê; exporte sem "
         "compressão."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"data:x;base64,"
         "AAAAAA==\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":4,\"extensions\":{\"EXT_meshopt_"
         "compression\":{}}}]}",
         "casa.gltf usa a compressão EXT_meshopt_compression, que o importador não lê; exporte sem "
         "compressão."},
        {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"data:x;base64,"
         "AAAAAA==\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":4}],\"accessors\":[{\"bufferView\":0,"
         "\"componentType\":5126,\"count\":2,\"type\":\"VEC3\"}]}",
         "Os dados de casa.gltf não batem com o que o glTF declara (acessores fora do buffer); "
         "exporte "
         "o modelo de novo."},
    };
    // Two bytes where the document declares four. It has to exist before the loop, or that entry
    // would get the message for a missing file.
    test::WriteFileBytes(temp / "curto.bin", std::string(2, '\0'));
    for (const auto& c : cases) {
        EXPECT_FALSE(Import(c.bytes)) << c.message;
        EXPECT_EQ(error, c.message);
    }
    // Named .glb: a text file is told to be no GLB, a GLB cut short to be cut.
    EXPECT_FALSE(Import("isto não é um GLB\n", "casa.glb"));
    EXPECT_EQ(error,
              "Não foi possível ler casa.glb como glTF: o arquivo não é um GLB (não começa com a "
              "marca glTF).");
    EXPECT_FALSE(Import(glb.substr(0, glb.size() / 2), "casa.glb"));
    EXPECT_EQ(error,
              "Não foi possível ler casa.glb como glTF: o arquivo está cortado, termina antes do "
              "tamanho que o cabeçalho GLB declara.");
    Gltf bad;
    const int position = bad.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
    const int indices = bad.Indices({0, 1, 3});
    EXPECT_FALSE(Import(
        bad.Text("\"meshes\":[{\"name\":\"m\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
                 std::to_string(position) + "},\"indices\":" + std::to_string(indices) + "}]}]")));
    EXPECT_EQ(error, "Os índices de m em casa.gltf apontam além dos vértices.");
}

TEST_F(GltfImport, ExternalBuffersStayInsideAZipFolder) {
    Triangle t;
    // One copy of the buffer lies inside the unpacked folder and one just outside it. Both files
    // exist, so a refusal cannot come from a missing file.
    const auto unpacked = temp / "pacote";
    test::WriteFileBytes(unpacked / "casa.bin", t.gltf.bin);
    test::WriteFileBytes(temp / "fora.bin", t.gltf.bin);
    // Replaces the embedded data URI by the given one. The search starts 7 characters on, past
    // "uri":" itself, and the first match is the buffer's because Text writes the tables before
    // the rest.
    auto document = [&](const std::string& uri) {
        std::string json = t.gltf.Text(t.Mesh() + ",\"nodes\":[{\"mesh\":0}]");
        const std::size_t start = json.find("\"uri\":\"") + 7;
        const std::size_t end = json.find('"', start);
        return json.replace(start, end - start, uri);
    };
    // %2E is a percent-encoded dot, so this also checks that the URI is decoded before the file is
    // looked up.
    const std::string inside = document("casa%2Ebin");
    const std::vector<std::uint8_t> insideBytes(inside.begin(), inside.end());
    // Marks the model as coming from an unpacked ZIP. These calls go to ImportGltf directly
    // because Import would replace the model and lose this field.
    model.unpacked = unpacked;
    ASSERT_TRUE(ImportGltf(unpacked / "casa.gltf", insideBytes, model, error)) << error;
    EXPECT_EQ(model.meshes.size(), 1u);
    // Steps out of the unpacked folder. The refusal reads the same as for a missing file, although
    // fora.bin is there.
    const std::string outside = document("../fora.bin");
    const std::vector<std::uint8_t> outsideBytes(outside.begin(), outside.end());
    EXPECT_FALSE(ImportGltf(unpacked / "casa.gltf", outsideBytes, model, error));
    EXPECT_EQ(error,
              "Os dados binários de casa.gltf não foram encontrados; o arquivo .bin precisa "
              "estar ao lado do glTF.");
    model.unpacked.clear();  // the test folder removes it
    // A new model has no unpacked folder, so the same document with the same path out of its
    // folder is accepted.
    ImportedModel loose;
    EXPECT_TRUE(ImportGltf(unpacked / "casa.gltf", outsideBytes, loose, error))
        << "allowed off a ZIP";
}

}  // namespace
}  // namespace quorin::core
