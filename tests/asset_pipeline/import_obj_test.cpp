/*
 * Follows an OBJ import through its stages: preparing the text for the reader, parsing the
 * material library, and building meshes, materials and textures. Preparation splits faces into
 * triangles and records a material for each, which the import later matches by position with the
 * triangles the reader returns. The first tests call the two parsers on strings alone; the fixture
 * tests write libraries and images to a temporary folder, because these are looked up relative to
 * the OBJ's path. Unreadable textures become warnings, while broken geometry fails the import.
 */
#include "asset_pipeline/import_obj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "asset_pipeline/import_mtl.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

using import_detail::MtlMaterial;
using import_detail::ObjText;
using import_detail::ParseMtl;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The path has a folder in it so that the error checks can show that messages carry the file name
// alone.
bool Prepare(const std::string& text, ObjText& out, std::string& error) {
    return import_detail::PrepareObjText(Bytes(text), "pasta/casa.obj", out, error);
}

// Drops the terminating zero that preparation appends for the reader. The text must not be empty,
// or end() - 1 would be invalid.
std::string Text(const ObjText& prepared) {
    return std::string(prepared.text.begin(), prepared.text.end() - 1);
}

// A quad is fanned from its first corner: "f 1 2 3 4" gives 1 2 3 and 1 3 4. A face with two
// corners disappears, as do comments and carriage returns.
TEST(PrepareObjText, FansFacesAndTakesOutMaterialStatements) {
    ObjText out;
    std::string error;
    ASSERT_TRUE(
        Prepare("# c\nmtllib  a\\b.mtl  \nusemtl pedra \nf 1 2 3 4\r\nf 1 2\nusemtl  \n"
                "f 5 6 7\nusemtl\nvt 0 0\n",
                out, error));
    EXPECT_EQ(Text(out), "f 1 2 3\nf 1 3 4\nf 5 6 7\nusemtl\nvt 0 0\n");
    EXPECT_EQ(out.library, "a/b.mtl");
    // The library name is trimmed and its backslash turned round, but a material name keeps its
    // trailing blank.
    EXPECT_EQ(out.materialNames, std::vector<std::string>{"pedra "});
    // One entry per triangle written, not per face read. The blank "usemtl" before the last face
    // adds no name and leaves material 0 in force.
    EXPECT_EQ(out.faceMaterials, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(out.text.back(), '\0');
}

TEST(PrepareObjText, EnforcesTheLineLimit) {
    ObjText out;
    std::string error;
    // "v" plus 4093 blanks is exactly the 4094 allowed; one more blank in the next case tips it
    // over.
    EXPECT_TRUE(Prepare("v" + std::string(4093, ' ') + "\n", out, error));
    EXPECT_FALSE(Prepare("v 1 2 3\nv" + std::string(4094, ' ') + "\n", out, error));
    EXPECT_EQ(error, "A linha 2 de casa.obj tem 4095 caracteres; o leitor de OBJ aceita até 4094.");
    // Comments and material statements are taken out of the text, so the reader does not see them
    // and their length does not matter.
    EXPECT_TRUE(
        Prepare("#" + std::string(5000, 'x') + "\nusemtl " + std::string(5000, 'y'), out, error));
    // The line has 4205 characters, but a face gets its own message: long faces are split into
    // triangles, so what counts is whether a single triangle's corners fit.
    const std::string corner(2100, '1');
    EXPECT_FALSE(Prepare("f " + corner + " " + corner + " 1\n", out, error));
    EXPECT_EQ(error,
              "A linha 1 de casa.obj tem uma face com cantos longos demais para o leitor de OBJ.");
}

TEST(ParseMtl, ReadsMaterialsColoursAndMapOptions) {
    // The first Kd comes before any newmtl and is dropped. The last two materials share a name and
    // still make separate entries.
    const std::vector<MtlMaterial> materials = ParseMtl(
        "Kd 1 0 0\n"
        "newmtl   duas  palavras \r\n"
        "Kd 0.2 x 0.5\n"
        "Tr 0.25\n"
        "Ns abc\n"
        "map_Kd -s 2 -o 0.5 0.25 texturas\\pedra clara.png\n"
        "map_Bump -clamp ON -bm x casca.png\n"
        "newmtl b\n"
        "Kd 0.5\n"
        "Tr\n"
        "Pr 0.3\n"
        "norm -bm 2 n.png\n"
        "newmtl b\n");
    ASSERT_EQ(materials.size(), 3u);
    const MtlMaterial& a = materials[0];
    // Leading blanks and the carriage return go, while the inner and trailing blanks stay part of
    // the name.
    EXPECT_EQ(a.name, "duas  palavras ");
    EXPECT_FLOAT_EQ(a.diffuse[0], 0.2f);
    // An unreadable or absent component takes the value of red, so "0.2 x 0.5" gives 0.2, 0.2, 0.5
    // and a lone 0.5 gives grey.
    EXPECT_FLOAT_EQ(a.diffuse[1], 0.2f);
    EXPECT_FLOAT_EQ(a.diffuse[2], 0.5f);
    // Tr is the inverse of dissolve: 1 - 0.25 = 0.75. Without a number, as in material b, it
    // changes nothing and dissolve stays 1.
    EXPECT_FLOAT_EQ(a.dissolve, 0.75f);
    // -1 marks a shininess that was not given; text that is no number leaves that mark in place.
    EXPECT_EQ(a.shininess, -1.0f);
    EXPECT_EQ(a.diffuseMap.file, "texturas/pedra clara.png");
    EXPECT_EQ(a.diffuseMap.scale[0], 2.0f);
    // A single number after -s serves both axes.
    EXPECT_EQ(a.diffuseMap.scale[1], 2.0f);
    EXPECT_EQ(a.diffuseMap.offset[0], 0.5f);
    EXPECT_EQ(a.diffuseMap.offset[1], 0.25f);
    EXPECT_TRUE(a.normalMap.clamp);
    EXPECT_EQ(a.normalMap.bumpMultiplier, 1.0f);
    // "x" is no number, so -bm keeps its default of 1 and the word becomes the start of a file
    // name with a blank in it.
    EXPECT_EQ(a.normalMap.file, "x casca.png");
    const MtlMaterial& b = materials[1];
    EXPECT_FLOAT_EQ(b.diffuse[2], 0.5f);
    EXPECT_EQ(b.dissolve, 1.0f);
    EXPECT_FLOAT_EQ(b.roughness, 0.3f);
    EXPECT_EQ(b.normalMap.bumpMultiplier, 2.0f);
    EXPECT_EQ(b.normalMap.file, "n.png");
    EXPECT_EQ(materials[2].name, "b");
}

class ImportObjFiles : public ::testing::Test {
protected:
    test::TempDir temp;
    ImportedModel model;
    std::string error;

    // The geometry is parsed from the bytes passed in; the path serves to find the library and
    // images and to name the file in messages.
    bool Import(const std::string& obj, const std::string& name = "casa.obj") {
        const auto path = temp / name;
        test::WriteFileBytes(path, obj);
        return ImportObj(path, Bytes(obj), model, error);
    }
};

// A change of group or material starts a new mesh. The faces give A, B (twice), A again, A in
// "parede", then the unknown "Falta": five meshes, since returning to A does not reopen the first.
TEST_F(ImportObjFiles, SplitsMeshesByGroupAndMaterial) {
    test::WriteFileBytes(temp / "m.mtl",
                         "newmtl A\nKd 0.5 0.5 0.5\nNs 250\nnewmtl B\nNs 4000\nd 0.5\n");
    const std::string obj =
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.2\nvn 0 0 1\n"
        "usemtl A\nf 1/1/1 2/1/1 3/1/1\nusemtl B\nf 1 2 3\nusemtl B\nf 1 2 3\nusemtl A\nf 1/1 2 3\n"
        "g parede\nf 1//1 2//1 3//1\nusemtl Falta\nf 1 2 3\n";
    ASSERT_TRUE(Import(obj)) << error;
    ASSERT_EQ(model.meshes.size(), 5u);
    EXPECT_EQ(model.meshes[0].name, "malha 1");
    EXPECT_EQ(model.meshes[0].material, 0);
    EXPECT_EQ(model.meshes[1].name, "malha 2");
    EXPECT_EQ(model.meshes[1].positions.size(), 18u) << "two B faces in a row make one mesh";
    EXPECT_EQ(model.meshes[2].material, 0);
    EXPECT_EQ(model.meshes[3].name, "parede");
    // A material missing from the library gives -1, and no warning is raised for it.
    EXPECT_EQ(model.meshes[4].material, -1);
    // Texture coordinates are flipped; a mesh with one textured corner keeps them all.
    ASSERT_EQ(model.meshes[0].uv0.size(), 6u);
    // OBJ measures v upwards and the model downwards: 1 - 0.2 = 0.8.
    EXPECT_FLOAT_EQ(model.meshes[0].uv0[1], 0.8f);
    EXPECT_EQ(model.meshes[2].uv0.size(), 6u);
    // The second corner has no texture coordinate, so it is filled with zero.
    EXPECT_EQ(model.meshes[2].uv0[2], 0.0f);
    EXPECT_TRUE(model.meshes[2].normals.empty()) << "one corner without a normal drops them all";
    EXPECT_EQ(model.meshes[3].normals.size(), 9u);
    EXPECT_TRUE(model.meshes[3].uv0.empty());
    EXPECT_EQ(model.meshes[1].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));

    ASSERT_EQ(model.materials.size(), 2u);
    // More shininess means less roughness: Ns 250 gives 0.5, and Ns 4000 is beyond the range and
    // stops at 0.
    EXPECT_FLOAT_EQ(model.materials[0].surface.roughness, 0.5f);
    EXPECT_EQ(model.materials[0].surface.metallic, 0.0f);
    EXPECT_FLOAT_EQ(model.materials[1].surface.roughness, 0.0f);
    EXPECT_FLOAT_EQ(model.materials[1].surface.baseColor[3], 0.5f);
    EXPECT_EQ(model.materials[1].surface.alphaMode, AlphaModeBlend);
    EXPECT_TRUE(model.warnings.empty());
}

TEST_F(ImportObjFiles, LoadsEachTextureOnceAndComposesChannels) {
    test::WriteFileBytes(temp / "cor.png", test::SolidPng(4, 4, 200, 100, 50, 255));
    test::WriteFileBytes(temp / "Madeira" / "metal.png", test::SolidPng(2, 2, 77, 0, 0, 255));
    test::WriteFileBytes(temp / "n.png", test::SolidPng(2, 2, 128, 128, 255, 255));
    // A uses cor.png for both colour and dissolve, and its metal map has a foreign path that must
    // be found by name. B and C are used by no face but are still converted.
    test::WriteFileBytes(
        temp / "m.mtl",
        "newmtl A\nmap_Kd -s 2 3 -o 0.1 0.2 -clamp on cor.png\nmap_Pm C:\\x\\METAL.png\n"
        "map_d cor.png\nnorm n.png\nnewmtl B\nmap_Kd cor.png\nmap_Ke falta.png\n"
        "newmtl C\nmap_Ke falta.png\n");
    const std::string obj =
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
        "usemtl A\nf 1/1/1 2/1/1 3/1/1\n";
    ASSERT_TRUE(Import(obj)) << error;
    // In load order: colour, normal, metallic, then the composed texture; B and
    // C add nothing.
    ASSERT_EQ(model.textures.size(), 4u);
    EXPECT_EQ(model.textures[0].name, "cor.png");
    EXPECT_EQ(model.textures[0].file, temp / "cor.png");
    EXPECT_FALSE(model.textures[0].encoded.empty());
    EXPECT_EQ(model.textures[2].file, temp / "Madeira" / "metal.png") << "found nearby";
    // Every file read beside the OBJ, once each, for whoever keeps the sources.
    EXPECT_EQ(model.readFiles,
              (std::vector<std::filesystem::path>{temp / "m.mtl", temp / "cor.png", temp / "n.png",
                                                  temp / "Madeira" / "metal.png"}));
    EXPECT_EQ(model.textures[3].name, "A (metal e rugosidade)");
    const auto* packed = static_cast<const std::uint8_t*>(model.textures[3].image.data);
    EXPECT_EQ(packed[0], 255);
    EXPECT_EQ(packed[1], 255);  // no roughness map
    // Blue carries the metal map's red value. The metallic factor is 1 further down, so the map's
    // value is not scaled.
    EXPECT_EQ(packed[2], 77);

    const SurfaceMaterial& a = model.materials[0].surface;
    const TextureSlot& base = a.slots[SlotBaseColor];
    EXPECT_EQ(base.texture, 0) << "the dissolve map is the colour map: nothing composed";
    // A dissolve map asks for masking by itself, even when it is the colour map and nothing is
    // composed.
    EXPECT_EQ(a.alphaMode, AlphaModeMask);
    // The last term moves the MTL transform to the flipped v. With v = 1 - V, 1 - (3 * (1 - V) +
    // 0.2) = 3V + 1 - 3 - 0.2, an offset of -2.2.
    const std::array<float, 6> transform = {2, 0, 0.1f, 0, 3, 1.0f - 3.0f - 0.2f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(base.transform[i], transform[i]);
    EXPECT_EQ(base.wrapS, SamplerClampToEdge);
    EXPECT_EQ(a.slots[SlotMetallicRoughness].texture, 3);
    EXPECT_EQ(a.metallic, 1.0f);
    EXPECT_EQ(a.roughness, 1.0f) << "kept: no shininess either";
    EXPECT_EQ(a.slots[SlotNormal].texture, 1);
    EXPECT_EQ(model.meshes[0].tangents.size(), 12u) << "a normal map asks for tangents";
    EXPECT_EQ(model.materials[1].surface.slots[SlotBaseColor].texture, 0);

    // falta.png is named by both B and C but is reported once.
    ASSERT_EQ(model.warnings.size(), 1u);
    EXPECT_EQ(
        model.warnings[0],
        "Texturas do MTL que não puderam ser lidas: falta.png (Não foi possível ler: falta.png).");
}

TEST_F(ImportObjFiles, DissolveMapComposesColourAndOpacity) {
    test::WriteFileBytes(temp / "cor.png", test::SolidPng(2, 2, 10, 20, 30, 255));
    test::WriteFileBytes(temp / "alfa.png", test::SolidPng(2, 2, 90, 0, 0, 255));
    test::WriteFileBytes(
        temp / "m.mtl",
        "newmtl A\nmap_Kd cor.png\nmap_d alfa.png\nnewmtl B\nmap_d -clamp on alfa.png\n");
    ASSERT_TRUE(Import("mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n")) << error;
    // The two files are loaded once each, and each material adds its own composed texture: 2 + 2 =
    // 4.
    ASSERT_EQ(model.textures.size(), 4u);
    EXPECT_EQ(model.textures[2].name, "A (cor e opacidade)");
    const auto* a = static_cast<const std::uint8_t*>(model.textures[2].image.data);
    EXPECT_EQ(a[0], 10);
    // Opacity is read from the map's red channel (90), not from its alpha, which is 255.
    EXPECT_EQ(a[3], 90);
    EXPECT_EQ(model.materials[0].surface.slots[SlotBaseColor].texture, 2);
    const auto* b = static_cast<const std::uint8_t*>(model.textures[3].image.data);
    EXPECT_EQ(b[0], 255) << "no colour map: white";
    // With no colour map to supply sampling options, those of the dissolve map apply.
    EXPECT_EQ(model.materials[1].surface.slots[SlotBaseColor].wrapS, SamplerClampToEdge);
}

TEST_F(ImportObjFiles, MissingLibraryAndBadFaces) {
    // A missing library is no error and raises no warning; the mesh is simply left without a
    // material.
    ASSERT_TRUE(Import("mtllib falta.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n"))
        << error;
    EXPECT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].material, -1);
    EXPECT_TRUE(model.warnings.empty());

    ImportedModel other;
    // The file has one vertex, so index 2 is already out of range.
    EXPECT_FALSE(ImportObj(temp / "x.obj", Bytes("v 0 0 0\nf 1 2 3\n"), other, error));
    EXPECT_EQ(error, "Uma face de x.obj aponta para um vértice que não existe.");
    EXPECT_FALSE(ImportObj(temp / "x.obj", Bytes("# só\nmtllib a.mtl\n"), other, error));
    EXPECT_EQ(error, "Não foi possível ler x.obj como OBJ: o arquivo não traz vértices nem faces.");
    // The surplus "/4" makes the reader see an extra corner and so a second triangle. Materials
    // are matched to triangles by position, so differing counts must stop the import.
    EXPECT_FALSE(ImportObj(temp / "x.obj", Bytes("v 0 0 0\nf 1 1 1/2/3/4\n"), other, error));
    EXPECT_EQ(error, "O leitor de OBJ contou 2 triângulos em x.obj, e a preparação, 1.");
}

TEST_F(ImportObjFiles, ModelFromZipReadsNothingOutsideItsFolder) {
    test::WriteFileBytes(temp / "segredo.png", test::SolidPng(2, 2, 1, 1, 1, 255));
    test::WriteFileBytes(temp / "fora.mtl", "newmtl A\n");
    const auto unpacked = temp / "pacote";
    // A non-empty unpacked folder marks the model as coming from an archive and confines its file
    // lookups to that folder.
    model.unpacked = unpacked;
    test::WriteFileBytes(unpacked / "m.mtl", "newmtl A\nmap_Kd ../segredo.png\n");
    const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n";
    test::WriteFileBytes(unpacked / "casa.obj", obj);
    // segredo.png exists and is a valid image, so the warning can come only from the confinement.
    // It reads like that of any unreadable file.
    ASSERT_TRUE(ImportObj(unpacked / "casa.obj", Bytes(obj), model, error)) << error;
    EXPECT_TRUE(model.textures.empty());
    ASSERT_EQ(model.warnings.size(), 1u);
    EXPECT_EQ(model.warnings[0],
              "Texturas do MTL que não puderam ser lidas: ../segredo.png (Não foi "
              "possível ler: segredo.png).");

    ImportedModel other;
    other.unpacked = unpacked;
    // The library exists too, one level above the folder. It is passed over like a missing one,
    // and the import still succeeds.
    const std::string outside =
        "mtllib ../fora.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n";
    ASSERT_TRUE(ImportObj(unpacked / "casa.obj", Bytes(outside), other, error)) << error;
    EXPECT_TRUE(other.materials.empty()) << "a library outside the archive is not read";
    other.unpacked.clear();  // the folder belongs to `model`
}

}  // namespace
}  // namespace quorin::core
