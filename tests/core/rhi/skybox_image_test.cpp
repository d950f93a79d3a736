/*
 * Writes small panoramas into a temporary folder, hands them to ReadSkybox and checks the image,
 * the hdr flag and the error text that come back. Radiance builds HDR input with values RGBE holds
 * exactly, and Texel decodes the half floats of the result, so averages can be compared without
 * allowing for encoding loss. One case covers halving down to the width limit, one the 8-bit route
 * and a refused extension, and one the refusals with their messages. The output flags start with
 * the opposite or a stale value, so a result that was never written shows up.
 */
#include "core/rhi/skybox_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/rhi/image_draw.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// A flat (not run-length) Radiance file; texel (x, y) has the value
// value(x, y) in every channel, which must be a power of two so RGBE holds it
// exactly (mantissa 128, exponent chosen).
std::string Radiance(int width, int height, const std::function<int(int, int)>& log2Value) {
    std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                      " +X " + std::to_string(width) + "\n";
    out.reserve(out.size() + std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With log2Value 0 the exponent byte is 129 and the texel reads 128 * 2^(129 - 136) =
            // 1; with 3 it is 132 and the texel reads 8.
            const char e = char(129 + log2Value(x, y));  // 128 * 2^(e - 136) = 2^(e - 129)
            out += std::string{char(128), char(128), char(128), e};
        }
    }
    return out;
}

// Valid only for three half floats per pixel with no row padding, which is why the caller checks
// the format first.
float Texel(const Image& image, int x, int y, int channel) {
    const auto* p = static_cast<const std::uint16_t*>(image.data);
    return HalfToFloat(
        p[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3 + std::size_t(channel)]);
}

class Skybox : public testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    quorin::test::TempDir dir_;
};

TEST_F(Skybox, HdrPanoramasAreHalvedToTheWidthLimit) {
    // Odd sizes round down at each halving: 4098 x 5 becomes 2049 x 2, while a height of 1 stays
    // 1. 16400 x 8 goes through 8200 x 4 and 4100 x 2 to 2050 x 1.
    const struct {
        int width, height, outWidth, outHeight;
    } cases[] = {{4096, 2, 4096, 2}, {4098, 5, 2049, 2}, {8193, 4, 4096, 2},
                 {4100, 3, 2050, 1}, {4098, 1, 2049, 1}, {16400, 8, 4100 / 2 * 1, 1}};
    for (const auto& c : cases) {
        // Columns alternate 1 and 4, rows alternate x1 and x2: every 2 x 2
        // block averages to (1 + 4 + 2 + 8) / 4, a one-row pair to 2.5.
        const std::string file =
            Radiance(c.width, c.height, [](int x, int y) { return (x % 2) * 2 + (y % 2); });
        bool hdr = false;
        std::string error = "old";
        // The upper-case extension must still select the HDR route.
        Image sky = ReadSkybox(Write("sky.HDR", file), hdr, error);
        ASSERT_NE(sky.data, nullptr) << error;
        EXPECT_TRUE(hdr);
        EXPECT_EQ(error, "");
        EXPECT_EQ(sky.format, PIXELFORMAT_UNCOMPRESSED_R16G16B16);
        EXPECT_EQ(sky.width, c.outWidth) << c.width;
        EXPECT_EQ(sky.height, c.outHeight) << c.width;
        const int halvings = c.width > 8192 ? 2 : c.width > 4096 ? 1 : 0;
        float expected = 0;
        if (halvings == 0) {
            expected = 4.0f;  // texel (1, 0)
        } else if (c.height == 1) {
            expected = 2.5f;
        } else {
            // The first halving makes every texel 3.75, so further halvings leave the value alone.
            expected = 15.0f / 4.0f;
        }
        const int x = halvings == 0 ? 1 : 0;
        for (int ch = 0; ch < 3; ++ch) EXPECT_FLOAT_EQ(Texel(sky, x, 0, ch), expected) << c.width;
        if (halvings == 0) {
            // Texel (1, 1) holds 2^3 = 8, which shows that the second row is neither a repeat of
            // the first nor swapped with it.
            EXPECT_FLOAT_EQ(Texel(sky, 1, 1, 0), 8.0f);
        }
        FreeImage(sky);
    }
}

TEST_F(Skybox, OtherPanoramasAreMaterialImages) {
    Image wide = SolidImage(5000, 10, Color{10, 20, 30, 255});
    int size = 0;
    unsigned char* png = EncodeImage(wide, ".png", &size);
    bool hdr = true;
    std::string error;
    Image sky = ReadSkybox(
        Write("ceu.png", std::string(reinterpret_cast<char*>(png), std::size_t(size))), hdr, error);
    std::free(png);
    FreeImage(wide);
    ASSERT_NE(sky.data, nullptr) << error;
    EXPECT_FALSE(hdr);
    EXPECT_EQ(sky.width, 4096);
    // This route scales to the limit instead of halving: 10 * 4096 / 5000 is 8.19, so 8 rows
    // remain.
    EXPECT_EQ(sky.height, 8);
    EXPECT_TRUE(sky.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8 ||
                sky.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    FreeImage(sky);

    // No such file was written, yet the message is about formats: the extension is judged before
    // the file is read.
    EXPECT_EQ(ReadSkybox(dir_ / "ceu.exr", hdr, error).data, nullptr);
    EXPECT_FALSE(hdr);
    EXPECT_EQ(error, "ceu.exr: use PNG, JPG, BMP, TGA ou um pacote ZIP com esses mapas.");
}

TEST_F(Skybox, RefusedHdrFiles) {
    Image rgba = SolidImage(4, 2, Color{10, 20, 30, 128});
    int size = 0;
    unsigned char* png = EncodeImage(rgba, ".png", &size);
    const std::string alpha(reinterpret_cast<char*>(png), std::size_t(size));
    std::free(png);
    FreeImage(rgba);

    // A BMP header claiming 8000 x 8000 with no pixels: other content goes
    // through the 8-bit decoders, which would read the missing bytes as black.
    std::string bare(54, '\0');
    // Little-endian fields: pixel data at byte 54, a 40-byte info header, 0x1F40 = 8000 for both
    // sides, one plane and 24 bits per pixel.
    const unsigned char header[] = {'B', 'M', 0, 0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
                                    0,   0,   0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0,  1, 0, 24, 0};
    std::memcpy(bare.data(), header, sizeof header);

    const struct {
        std::string name, bytes, error;
    } cases[] = {
        {"alfa.hdr", alpha, "HDR com formato inesperado: alfa.hdr"},
        {"curto.hdr", bare, "Arquivo HDR inválido: curto.hdr"},
        {"lixo.hdr", "#?RADIANCE\nnothing else", "Arquivo HDR inválido: lixo.hdr"},
        {"vazio.hdr", "", "vazio.hdr está vazio."},
    };
    for (const auto& c : cases) {
        bool hdr = true;
        std::string error;
        EXPECT_EQ(ReadSkybox(Write(c.name, c.bytes), hdr, error).data, nullptr);
        EXPECT_FALSE(hdr);
        EXPECT_EQ(error, c.error);
    }
    bool hdr = true;
    std::string error;
    EXPECT_EQ(ReadSkybox(dir_ / "falta.hdr", hdr, error).data, nullptr);
    // A file that cannot be read gets its own message, distinct from that of an empty one.
    EXPECT_EQ(error, "Não foi possível ler: falta.hdr");
}

}  // namespace
}  // namespace quorin::core
