/*
 * Follows material maps from a file name and raw bytes to one packed RGBA image: sorting names by
 * kind, reading files within limits, decoding to a largest side, editing channels and packing
 * three maps together. Failures come back as false or as an image without data, with a Portuguese
 * message that is compared word for word. Tests that need real files write them into the fixture's
 * temporary folder, and the others work on literal bytes. The tests free the images themselves,
 * those passed to the packing step included.
 */
#include "core/rhi/material_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/rhi/image_draw.h"
#include "tests/core/rhi/image_support.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// The end of the refusal for a wrong file type. The tests put the bare file name before it, so the
// message must drop the folder part: "a/sky.hdr" is reported as "sky.hdr".
const char kWrongType[] = ": use PNG, JPG, BMP, TGA ou um pacote ZIP com esses mapas.";

class MaterialMapFiles : public testing::Test {
protected:
    // Binary mode keeps the bytes unchanged on Windows, where text mode would expand line feeds.
    // The stream is a temporary, so the file is flushed and closed before the path is returned and
    // can be read at once, even within the same expression.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    // gtest builds a new fixture object for each test, so files written by one test are not found
    // by the next.
    quorin::test::TempDir dir_;
};

std::string PngOf(const Image& image) {
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    // The length is passed explicitly because PNG data contains zero bytes. The string takes a
    // copy, after which the encoder's block can be freed.
    std::string out(reinterpret_cast<char*>(png), std::size_t(size));
    std::free(png);
    return out;
}

TEST(MaterialMaps, Extensions) {
    EXPECT_EQ(ImageExtension("Rock.Diffuse.PNG"), ".png");
    EXPECT_EQ(ImageExtension("noextension"), "");
    // A name that begins with its only dot has no extension. The result for other names is in
    // lower case, which the check below relies on: it refuses ".PNG".
    EXPECT_EQ(ImageExtension(".png"), "");
    for (const char* good : {".png", ".jpg", ".jpeg", ".bmp", ".tga"})
        EXPECT_TRUE(IsMaterialImageExtension(good));
    for (const char* bad : {".hdr", ".gif", ".PNG", "png", ""})
        EXPECT_FALSE(IsMaterialImageExtension(bad));
}

TEST(MaterialMaps, KindsFromNames) {
    // Words must match as a whole: the "arm" in "farm_diffuse.png" and the "ao" in "aoa.png" do
    // not count. Folder names are ignored with either kind of slash, so "dir.arm/stone_albedo.png"
    // is a colour map. In the two names that hold two kinds without being packed, such as
    // "rock_normal_roughness.png", the later word decides.
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"textures/Rock_AO.jpg", kMapOcclusion},
        {"ao.png", kMapOcclusion},
        {"bark_nor_gl_4k.jpg", kMapNormal},
        {"bark_rough_4k.jpg", kMapRoughness},
        {"ground_arm_2k.png", kMapPacked},
        {"ground_Color.png", kMapColour},
        {"preview.png", kMapUnknown},
        {"rock_normal_roughness.png", kMapRoughness},
        {"mossy_diffuse_ao.png", kMapOcclusion},
        {"Rock_ARM_4k.png", kMapPacked},
        {"farm_diffuse.png", kMapColour},
        {"normal.png", kMapNormal},
        {"wall-ORM.tga", kMapPacked},
        {"x_OcclusionRoughMetal.png", kMapPacked},
        {"pedra_rugosidade.png", kMapRoughness},
        {"pedra_oclusao.png", kMapOcclusion},
        {"dir.arm/stone_albedo.png", kMapColour},
        {"C:\\maps\\ground_nrm.png", kMapNormal},
        {"aoa.png", kMapUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(MaterialMapKind(c.name), c.kind) << c.name;
}

TEST(MaterialMaps, DirectXNormalNames) {
    // DirectX-style normal maps store the green axis the other way round from OpenGL ones, so the
    // two must be told apart by name. Just the file name counts: a folder called "dx_maps" does
    // not make a map DirectX.
    EXPECT_TRUE(IsDirectXNormal("rock_nor_dx_2k.png"));
    EXPECT_TRUE(IsDirectXNormal("Rock_NormalDX.png"));
    EXPECT_TRUE(IsDirectXNormal("maps/stone-DirectX.png"));
    EXPECT_FALSE(IsDirectXNormal("rock_nor_gl_2k.png"));
    EXPECT_FALSE(IsDirectXNormal("dx_maps/rock_nor.png"));
}

TEST(MaterialMaps, FlipNormalYAndChannels) {
    Image normal =
        test::MakeImage(2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8, test::Bytes{10, 20, 30, 40, 0, 255});
    // Green becomes 255 - g, so 20 turns into 235 and 0 into 255, while red and blue stay. Three
    // channels become four with alpha 255, which needs a larger block; the data pointer is
    // therefore read after the call.
    FlipNormalY(normal);
    ASSERT_EQ(normal.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const auto* p = static_cast<const unsigned char*>(normal.data);
    EXPECT_EQ(test::Bytes(p, p + 8), (test::Bytes{10, 235, 30, 255, 40, 255, 255, 255}));

    const Image source = test::MakeImage(2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
                                         test::Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    const struct {
        int channel;
        test::Bytes bytes;
    } cases[] = {{0, {1, 5}}, {1, {2, 6}}, {2, {3, 7}}, {3, {4, 8}}, {7, {4, 8}}, {-2, {1, 5}}};
    // Channel numbers outside 0..3 are held to the nearest end: 7 reads alpha and -2 reads red.
    for (const auto& c : cases) {
        Image grey = ChannelImage(source, c.channel);
        ASSERT_EQ(grey.format, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
        ASSERT_EQ(grey.width, 2);
        const auto* g = static_cast<const unsigned char*>(grey.data);
        EXPECT_EQ(test::Bytes(g, g + 2), c.bytes) << c.channel;
        FreeImage(grey);
    }
    EXPECT_EQ(ChannelImage(Image{}, 0).data, nullptr);
    FreeImage(normal);
    FreeImage(source);
}

TEST(MaterialMaps, DecodeKeepsByteFormatsAndLimitsTheSide) {
    // The longer side is brought down to the limit and the other follows in proportion: 80x20 at
    // 40 becomes 40x10. For 50x1 the height would be 0.8 and must stay at 1, and an image already
    // within the limit keeps its size.
    const struct {
        int width, height, limit, outWidth, outHeight;
    } cases[] = {
        {80, 20, 40, 40, 10}, {50, 1, 40, 40, 1}, {30, 60, 40, 20, 40}, {16, 8, 40, 16, 8}};
    for (const auto& c : cases) {
        Image rgb = SolidImage(c.width, c.height, Color{9, 99, 199, 255});
        // Three channels are set before encoding so that the format check below can show that
        // decoding does not widen the map to four.
        ConvertImage(&rgb, PIXELFORMAT_UNCOMPRESSED_R8G8B8);
        const std::string png = PngOf(rgb);
        std::string error = "old";
        Image map =
            DecodeMaterialImage("dir/Map.PNG", reinterpret_cast<const unsigned char*>(png.data()),
                                int(png.size()), error, c.limit);
        ASSERT_NE(map.data, nullptr);
        // A successful decode clears an old message, whereas ReadFileBytes leaves the text as it
        // was on success.
        EXPECT_EQ(error, "");
        EXPECT_EQ(map.width, c.outWidth);
        EXPECT_EQ(map.height, c.outHeight);
        EXPECT_EQ(map.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8);
        FreeImage(map);
        FreeImage(rgb);
    }
    std::string error;
    const unsigned char junk[] = {1, 2, 3, 4};
    EXPECT_EQ(DecodeMaterialImage("a/b/bad.jpg", junk, 4, error, 64).data, nullptr);
    EXPECT_EQ(error, "Arquivo de imagem inválido: bad.jpg");
    // The same four bytes now give the message about the file type, which shows that the name is
    // judged before the content.
    EXPECT_EQ(DecodeMaterialImage("a/sky.hdr", junk, 4, error, 64).data, nullptr);
    EXPECT_EQ(error, std::string("sky.hdr") + kWrongType);
}

TEST_F(MaterialMapFiles, ReadFileBytesLimits) {
    std::vector<unsigned char> bytes;
    std::string error = "untouched";
    EXPECT_TRUE(ReadFileBytes(Write("one.bin", "x"), bytes, error));
    EXPECT_EQ(bytes, std::vector<unsigned char>{'x'});
    EXPECT_EQ(error, "untouched");

    EXPECT_FALSE(ReadFileBytes(Write("vazio.png", ""), bytes, error));
    EXPECT_EQ(error, "vazio.png está vazio.");
    EXPECT_FALSE(ReadFileBytes(dir_ / "falta.png", bytes, error));
    EXPECT_EQ(error, "Não foi possível ler: falta.png");

    // Sparse files: the limit itself passes, one byte more is refused.
    const fs::path big = Write("big.bin", "");
    // The limit is 256 * 1024 * 1024 bytes. The file need not take up that much disk, but the
    // successful read does hold the whole size in memory.
    quorin::test::ResizeFile(big, 268435456);
    EXPECT_TRUE(ReadFileBytes(big, bytes, error));
    EXPECT_EQ(bytes.size(), 268435456u);
    bytes = {};
    quorin::test::ResizeFile(big, 268435457);
    EXPECT_FALSE(ReadFileBytes(big, bytes, error));
    EXPECT_EQ(error, "big.bin passa de 256 MB.");
}

// A model or map file is read whole, but only when it is a file: a FIFO
// would hold the reader until something writes into it, and a folder or
// device is no model. Both are refused at once, in words.
TEST_F(MaterialMapFiles, ReadFileBytesRefusesWhatIsNoFile) {
    struct Case {
        const char* name;
        bool fifo;
    };
    const Case cases[] = {
#ifndef _WIN32
        {"canal.glb", true},
#endif
        {"pasta.glb", false},
    };
    for (const Case& c : cases) {
        const fs::path path = dir_ / c.name;
#ifndef _WIN32
        if (c.fifo) ASSERT_TRUE(quorin::test::MakeFifo(path));
#endif
        if (!c.fifo) fs::create_directories(path / "dentro");
        // The vector starts with a byte and the flag below starts as true, so the checks pass only
        // if the call really empties the one and returns false for the other.
        std::vector<unsigned char> bytes{'x'};
        std::string error;
        bool read = true;
#ifndef _WIN32
        EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
            path, [&] { return ReadFileBytes(path, bytes, error); }, read))
            << c.name << ": the read waited on the FIFO";
#else
        read = ReadFileBytes(path, bytes, error);
#endif
        EXPECT_FALSE(read) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
        EXPECT_EQ(error, std::string("O ") + c.name +
                             " não é um arquivo comum (é uma pasta, um canal ou um dispositivo) "
                             "e não foi lido.")
            << c.name;
    }
}

TEST_F(MaterialMapFiles, ReadMaterialImage) {
    std::string error;
    // Refused by name before the (missing) file is opened.
    EXPECT_EQ(ReadMaterialImage(dir_ / "sky.hdr", error, 4096).data, nullptr);
    EXPECT_EQ(error, std::string("sky.hdr") + kWrongType);

    Image grey = SolidImage(6, 3, Color{50, 50, 50, 255});
    ConvertImage(&grey, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
    // Runs the whole path on a name with accented letters: the file is read, decoded and brought
    // from 6x3 to 4x2, with the single grey channel kept.
    Image map = ReadMaterialImage(Write("rocha_ção.png", PngOf(grey)), error, 4);
    ASSERT_NE(map.data, nullptr);
    EXPECT_EQ(map.format, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
    EXPECT_EQ(map.width, 4);
    EXPECT_EQ(map.height, 2);
    FreeImage(map);
    FreeImage(grey);

    // This extension is accepted, so here the error comes from opening the file and not from the
    // name.
    EXPECT_EQ(ReadMaterialImage(dir_ / "falta.jpg", error, 4096).data, nullptr);
    EXPECT_EQ(error, "Não foi possível ler: falta.jpg");
}

TEST(MaterialMaps, PackMaterialData) {
    // Only a roughness map: defaults elsewhere, blue from its red.
    Image rough =
        test::MakeImage(2, 2, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, test::Bytes{0, 60, 120, 250});
    // The slots are normal, roughness and occlusion. Red and green come from the normal map, or
    // 128 when it is missing, blue from the roughness map's red, and alpha from occlusion, or 255.
    Image packed = PackMaterialData({Image{}, rough, Image{}});
    ASSERT_EQ(packed.width, 2);
    ASSERT_EQ(packed.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const auto* p = static_cast<const unsigned char*>(packed.data);
    EXPECT_EQ(test::Bytes(p, p + 16), (test::Bytes{128, 128, 0, 255, 128, 128, 60, 255, 128, 128,
                                                   120, 255, 128, 128, 250, 255}));
    FreeImage(packed);

    // All three, the smaller ones brought to the largest size.
    Image normal = test::MakeImage(1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8, test::Bytes{11, 22, 33});
    // The parentheses matter: they make sixteen bytes of value 77, enough for 2x2 pixels of four
    // channels, while braces would make a vector of just the two numbers.
    Image occlusion = test::MakeImage(2, 2, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, test::Bytes(16, 77));
    packed = PackMaterialData({normal, rough, occlusion});
    ASSERT_EQ(packed.width, 2);
    p = static_cast<const unsigned char*>(packed.data);
    // The single normal pixel must spread over the four packed ones. Its blue, 33, is dropped
    // because that channel carries roughness.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[4 * i], 11);
        EXPECT_EQ(p[4 * i + 1], 22);
        EXPECT_EQ(p[4 * i + 3], 77);
    }
    // The roughness map already has the largest size, so its last value arrives unblended.
    EXPECT_EQ(p[4 * 3 + 2], 250);
    FreeImage(packed);

    // Without any map the result is still one usable pixel, with a roughness of 217 in blue.
    Image none = PackMaterialData({});
    EXPECT_EQ(none.width, 1);
    EXPECT_EQ(ImagePixel(none, 0, 0).b, 217);
    FreeImage(none);
    FreeImage(rough);
    FreeImage(normal);
    FreeImage(occlusion);
}

}  // namespace
}  // namespace quorin::core
