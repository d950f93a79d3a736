/*
 * Checks the small building blocks of the importer one at a time, from text and colour conversion
 * through mesh and tangent work to texture packing and file lookup. The tests share no state: mesh
 * and texture cases build their data in memory, and file cases lay out a fresh temporary folder.
 * The mesh helpers change their argument in place, so those tests inspect the mesh after the call,
 * including after a refusal. The expected values double as the contract on rounding, fallbacks and
 * search limits.
 */
#include "asset_pipeline/import_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/rhi/image_draw.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

using namespace import_detail;

// The last pair is joined by " e " and earlier ones by ", "; an empty list gives an empty string
// instead of failing.
TEST(ImportHelpers, JoinUsesCommasAndTheWordE) {
    EXPECT_EQ(Join({}), "");
    EXPECT_EQ(Join({"a"}), "a");
    EXPECT_EQ(Join({"a", "b"}), "a e b");
    EXPECT_EQ(Join({"a", "b", "c"}), "a, b e c");
}

// Byte scales by 255 and clamps: 0.5 gives 127.5, which rounds up to 128, while -0.2 and NaN both
// end at 0.
TEST(ImportHelpers, ColourBytesRoundAwayFromZeroAndEncodeSrgb) {
    EXPECT_EQ(Byte(0.5f), 128);
    EXPECT_EQ(Byte(-0.2f), 0);
    EXPECT_EQ(Byte(2.0f), 255);
    EXPECT_EQ(Byte(NAN), 0);
    // 0.0031308 is where the sRGB curve leaves its linear part: 0.0031308 * 12.92 * 255 is about
    // 10.3, hence 10. Above it the power curve applies, so 0.2 gives about 123.6 and rounds to
    // 124.
    EXPECT_EQ(SrgbByte(0.0031308f), 10);
    EXPECT_EQ(SrgbByte(0.2f), 124);
    EXPECT_EQ(SrgbByte(0.5f), 188);
    EXPECT_EQ(SrgbByte(1.0f), 255);
    EXPECT_EQ(SrgbByte(-1.0f), 0);
}

TEST(ImportHelpers, PngOrJpegNeedsTheWholeSignature) {
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    const std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is passed apart from the array, so one byte less than the signature must be
    // refused even though the array holds it all.
    EXPECT_FALSE(IsPngOrJpeg(jpeg, 2));
    EXPECT_TRUE(IsPngOrJpeg(jpeg, 3));
    EXPECT_FALSE(IsPngOrJpeg(png, 7));
    EXPECT_TRUE(IsPngOrJpeg(png, 8));
}

TEST(ImportHelpers, PathFromUtf8ReplacesBytesOfInvalidText) {
    EXPECT_EQ(PathFromUtf8("\xC3\xA1").u8string().size(), 2u);
    EXPECT_EQ(FileName(PathFromUtf8("\xC3\xA1")), "\xC3\xA1");
    // 0xE1 opens a three-byte sequence that never continues, so the lone byte becomes one
    // underscore.
    EXPECT_EQ(FileName(PathFromUtf8("\xE1")), "_");
    // The replacement is per byte, not per character: the three bytes of the surrogate give three
    // underscores.
    EXPECT_EQ(FileName(PathFromUtf8("a\xED\xA0\x80z")), "a___z");  // a surrogate is not UTF-8
    EXPECT_EQ(FileName(PathFromUtf8("\xC0\xAF")), "__");           // nor an overlong "/"
    EXPECT_EQ(FileName(std::filesystem::path("a/b/")), "");
    EXPECT_EQ(FileName(std::filesystem::path("a/casa.glb")), "casa.glb");
}

TEST(ImportHelpers, UnweldAndFlatNormalsGiveEveryCornerItsOwnVertex) {
    ImportedMesh mesh;
    // Vertex 3 at (5, 5, 5) is used by no index, so it must vanish: six corners of three floats
    // leave 18 values.
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 5, 5};
    mesh.colors = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    mesh.indices = {0, 2, 1, 1, 1, 0};  // the second triangle has two equal corners
    FlatNormals(mesh);
    ASSERT_EQ(mesh.positions.size(), 18u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // Colours hold four floats per vertex, so element 4 is the red of corner 1, which came from
    // old vertex 2.
    EXPECT_EQ(mesh.colors[4], 3);
    // (0,0,1) x (1,0,0) winding gives +y; the degenerate face gets (0, 1, 0) too.
    for (int v = 0; v < 6; ++v) {
        EXPECT_FLOAT_EQ(mesh.normals[3 * v + 0], 0.0f);
        EXPECT_FLOAT_EQ(mesh.normals[3 * v + 1], 1.0f);
        EXPECT_FLOAT_EQ(mesh.normals[3 * v + 2], 0.0f);
    }
    // Without indices there are no corners to copy, so unwelding drops even the vertex that was
    // there.
    ImportedMesh empty;
    empty.positions = {1, 2, 3};
    Unweld(empty);
    EXPECT_TRUE(empty.positions.empty());
}

// Two triangles of a flat quad facing +y, u along +x, the image's v (which runs
// downwards) along -z; optionally mirrored in u.
ImportedMesh Quad(bool mirrorU) {
    ImportedMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    mesh.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    // Mirroring swaps the two u values but leaves positions and winding alone, so the tangent
    // flips while the normal stays +y.
    const float u1 = mirrorU ? 0.0f : 1.0f, u0 = mirrorU ? 1.0f : 0.0f;
    mesh.uv0 = {u0, 1, u1, 1, u1, 0, u0, 0};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

TEST(ImportHelpers, TangentsFollowUAreOrthogonalAndCarryHandedness) {
    ImportedMesh mesh = Quad(false);
    ASSERT_TRUE(GenerateTangents(mesh, 0));
    // The quad has four vertices, but the mesh is unwelded on the way: six corners of four floats
    // make 24.
    ASSERT_EQ(mesh.tangents.size(), 24u);
    for (int v = 0; v < 6; ++v) {
        const float* t = &mesh.tangents[4 * v];
        EXPECT_NEAR(t[0], 1.0f, 1e-5f) << v;  // u grows along +x
        EXPECT_NEAR(t[1], 0.0f, 1e-5f);
        EXPECT_NEAR(t[2], 0.0f, 1e-5f);
        // In the frame whose v runs upwards the bitangent is +z, while
        // n x t = (0,1,0) x (1,0,0) = (0,0,-1): the handedness is -1.
        EXPECT_EQ(t[3], -1.0f);
    }
    // With u along -x, n x t = (0,1,0) x (-1,0,0) = (0,0,1). That already matches the +z
    // bitangent, so the handedness turns to +1.
    ImportedMesh mirrored = Quad(true);
    ASSERT_TRUE(GenerateTangents(mirrored, 0));
    for (int v = 0; v < 6; ++v) {
        EXPECT_NEAR(mirrored.tangents[4 * v], -1.0f, 1e-5f);
        EXPECT_EQ(mirrored.tangents[4 * v + 3], 1.0f);
    }
}

TEST(ImportHelpers, TangentsAreSmoothWhereCornersShareEverything) {
    // A bent strip: two faces meet along an edge with shared normals and UVs,
    // but their own s directions differ; the shared corners must agree.
    ImportedMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1.5f, 0.5f, 1, 0, 0, 1};
    const float n[3] = {0, 1, 0};
    for (int i = 0; i < 6; ++i) mesh.normals.insert(mesh.normals.end(), n, n + 3);
    mesh.uv0 = {0, 1, 1, 1, 0, 0, 1, 1, 1.2f, 0, 0, 0};
    mesh.indices = {0, 2, 1, 3, 5, 4};
    ASSERT_TRUE(GenerateTangents(mesh, 0));
    // Corner 1 of face 0 (vertex 2) and corner 2 of face 1 (vertex 5) share
    // position, normal and UV, as do vertices 1 and 3 (after unwelding: 2 and 3).
    auto tangent = [&](int v) { return &mesh.tangents[4 * v]; };
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(tangent(2)[c], tangent(4)[c]);
    for (int v = 0; v < 6; ++v) {
        const float* t = tangent(v);
        // The dot product is written out against the shared normal (0, 1, 0), so it comes down to
        // t[1] being zero.
        EXPECT_NEAR(t[0] * 0 + t[1] * 1 + t[2] * 0, 0.0f, 1e-5f) << "orthogonal to the normal";
        EXPECT_NEAR(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]), 1.0f, 1e-5f);
    }
}

// A false result does not mean an untouched mesh. Missing normals are noticed before unwelding, so
// 4 * 3 positions remain; a missing UV set is noticed after it, leaving 6 * 3.
TEST(ImportHelpers, TangentsRefuseMissingInputs) {
    ImportedMesh noNormals = Quad(false);
    noNormals.normals.clear();
    EXPECT_FALSE(GenerateTangents(noNormals, 0));
    EXPECT_EQ(noNormals.positions.size(), 12u) << "left indexed";
    ImportedMesh noSecondSet = Quad(false);
    EXPECT_FALSE(GenerateTangents(noSecondSet, 1));
    EXPECT_EQ(noSecondSet.positions.size(), 18u) << "left unwelded";
    EXPECT_TRUE(noSecondSet.tangents.empty());
}

TEST(ImportHelpers, PackTextureTakesChannelsStretchedToTheLargestSize) {
    ImportedModel model;
    Image first = SolidImage(512, 512, Color{10, 20, 30, 40});
    Image second = SolidImage(1024, 256, Color{50, 60, 70, 80});
    model.textures.push_back(ImportedTexture{"a", first, {}, {}});
    model.textures.push_back(ImportedTexture{"b", second, {}, {}});
    // Each entry names a texture, a channel in it and a fallback. Red takes channel 2 of "a" (30),
    // green channel 1 of "b" (60), and any negative texture index means the fallback, 255.
    const PackChannel channels[4] = {{0, 2, 0}, {1, 1, 0}, {-1, 0, 255}, {-5, 0, 255}};
    const std::int32_t index = PackTexture(model, "junto", channels);
    ASSERT_EQ(index, 2);
    const Image& packed = model.textures[2].image;
    // Width and height are maximised separately, so the result can be larger than either source:
    // 1024 comes from "b" and 512 from "a".
    EXPECT_EQ(packed.width, 1024);
    EXPECT_EQ(packed.height, 512);
    EXPECT_EQ(packed.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const auto* p = static_cast<const std::uint8_t*>(packed.data);
    // Row 256, column 512, four bytes per pixel: a point well inside the image, where both sources
    // have been stretched.
    const std::size_t middle = 4 * (256 * 1024 + 512);
    EXPECT_EQ(p[middle + 0], 30);
    EXPECT_EQ(p[middle + 1], 60);
    EXPECT_EQ(p[middle + 2], 255);
    EXPECT_EQ(p[middle + 3], 255);
    EXPECT_TRUE(model.textures[2].encoded.empty());
}

TEST(ImportHelpers, DecodeKeepingKeepsOnlyPngAndJpegBytes) {
    const std::string png = test::SolidPng(3, 2, 1, 2, 3, 255);
    std::string error;
    // The buffer starts with a stray byte to show that old contents are replaced, not appended to.
    std::vector<std::uint8_t> kept{9};
    Image image = DecodeKeeping("x.png", reinterpret_cast<const std::uint8_t*>(png.data()),
                                png.size(), error, kept);
    ASSERT_NE(image.data, nullptr) << error;
    EXPECT_EQ(kept.size(), png.size());
    // The decoded image belongs to the caller, who must free it.
    FreeImage(image);
    // The bytes are the same valid PNG; the extension alone causes the refusal, and the kept bytes
    // are cleared.
    image = DecodeKeeping("x.webp", reinterpret_cast<const std::uint8_t*>(png.data()), png.size(),
                          error, kept);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(error, "x.webp: use PNG, JPG, BMP, TGA ou um pacote ZIP com esses mapas.");
    kept = {7};
    // A file that cannot be read leaves the kept bytes as they were, unlike the refused decode
    // above, which empties them.
    image = ReadKeeping("/nao/existe/y.png", error, kept);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(kept, std::vector<std::uint8_t>{7});
    EXPECT_EQ(error, "Não foi possível ler: y.png");
}

// The content is a single letter, not an image, which is enough because the lookups match names
// without decoding.
void Touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(ImportHelpers, FindNearbyTextureWalksTwoLevelsThenTheParent) {
    test::TempDir temp;
    const auto model = temp / "modelo";
    Touch(model / "Madeira" / "wood.png");
    Touch(model / "a" / "b" / "c" / "deep.png");
    Touch(temp / "vizinho.png");
    // The wanted name may be a Windows path from another machine: its folders are dropped and case
    // is ignored, but the result carries the spelling found on disk.
    EXPECT_EQ(FindNearbyTexture(model, "C:\\textures\\Wood.PNG"), model / "Madeira" / "wood.png");
    EXPECT_TRUE(FindNearbyTexture(model, "deep.png").empty()) << "depth 3 is not looked at";
    EXPECT_EQ(FindNearbyTexture(model, "VIZINHO.png"), temp / "vizinho.png");
    EXPECT_TRUE(FindNearbyTexture(model, "").empty());
    EXPECT_TRUE(FindNearbyTexture({}, "wood.png").empty());
    std::filesystem::create_directories(model / "pasta.png");
    EXPECT_TRUE(FindNearbyTexture(model, "pasta.png").empty()) << "folders never match";
}

TEST(ImportHelpers, FindNearbyTextureStopsAfter4000Entries) {
    test::TempDir temp;
    const auto folder = temp / "muitos";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 4002; ++i) std::ofstream(folder / ("f" + std::to_string(i) + ".png"));
    // The walk sees entries in the listing's order; the 4000th is the last looked at.
    std::vector<std::string> order;
    // Listing order is unspecified, so the test records it and relies on an unchanged folder being
    // listed the same way again.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        order.push_back(entry.path().filename().string());
    ASSERT_EQ(order.size(), 4002u);
    // Index 3999 is the 4000th entry and is still found; index 4000 is one past the limit. The
    // parent holds no file of that name that could hide the miss.
    EXPECT_EQ(FindNearbyTexture(folder, order[3999]), folder / order[3999]);
    EXPECT_TRUE(FindNearbyTexture(folder, order[4000]).empty());
}

TEST(ImportHelpers, InsideFolderResolvesDotsAndLinks) {
    test::TempDir temp;
    const auto folder = temp / "pacote";
    Touch(folder / "a.png");
    Touch(temp / "fora.png");
    EXPECT_TRUE(InsideFolder(folder / "a.png", folder));
    // The folder "sub" does not exist, yet the dots still cancel it out.
    EXPECT_TRUE(InsideFolder(folder / "sub" / ".." / "a.png", folder));
    EXPECT_FALSE(InsideFolder(folder / ".." / "fora.png", folder));
#ifndef _WIN32
    // The link's own path starts with the folder's path, so the target has to be resolved to see
    // that it leads outside.
    std::filesystem::create_directory_symlink(temp.Path(), folder / "atalho");
    EXPECT_FALSE(InsideFolder(folder / "atalho" / "fora.png", folder));
#endif
    // Paths are compared by whole components: "pacote-outro" begins with the text "pacote" but is
    // a sibling.
    EXPECT_FALSE(InsideFolder(temp / "pacote-outro" / "a.png", folder));
    // An empty folder means that no limit applies.
    EXPECT_TRUE(InsideFolder("/qualquer/coisa", {}));
}

}  // namespace
}  // namespace quorin::core
