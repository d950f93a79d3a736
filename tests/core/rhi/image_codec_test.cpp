#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/inflate.h"
#include "core/rhi/heightmap_png.h"
#include "core/rhi/image.h"
#include "core/rhi/jpeg_tables.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

Image Pattern(int width, int height, int channels) {
    static const int kFormat[5] = {0, 1, 2, 4, 7};
    Image image;
    image.width = width;
    image.height = height;
    image.mipmaps = 1;
    image.format = kFormat[channels];
    const int size = width * height * channels;
    auto* p = static_cast<unsigned char*>(std::malloc(size));
    for (int i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(i * 37 + 11);
    image.data = p;
    return image;
}

std::string Png(const Image& image) {
    int size = 0;
    unsigned char* bytes = EncodeImage(image, ".png", &size);
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    std::free(bytes);
    return out;
}

Image Decode(const char* ext, const std::string& bytes) {
    return DecodeImage(ext, reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<int>(bytes.size()));
}

}  // namespace

TEST(ImageCodec, PngRoundTripKeepsChannelsAndPixels) {
    const int formats[5] = {0, 1, 2, 4, 7};
    for (int channels = 1; channels <= 4; ++channels) {
        Image source = Pattern(5, 3, channels);
        Image back = Decode(".png", Png(source));
        ASSERT_NE(back.data, nullptr) << channels;
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.mipmaps, 1);
        EXPECT_EQ(back.format, formats[channels]);
        EXPECT_EQ(std::memcmp(back.data, source.data, 5 * 3 * channels), 0);
        FreeImage(back);
        FreeImage(source);
    }
}

// A data stream may be split into chunks of any length, an empty first one
// included; the decoder must read past it without fault.
TEST(ImageCodec, PngWithAnEmptyFirstDataChunkDecodes) {
    Image source = Pattern(4, 2, 3);
    std::string png = Png(source);
    const std::size_t afterHeader = 8 + 4 + 4 + 13 + 4;  // signature, IHDR chunk
    ASSERT_EQ(png.compare(12, 4, "IHDR"), 0);
    // Length 0, type "IDAT", the CRC of the four type bytes.
    const std::string emptyData("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12);
    png.insert(afterHeader, emptyData);
    Image back = Decode(".png", png);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(std::memcmp(back.data, source.data, 4 * 2 * 3), 0);
    FreeImage(back);
    FreeImage(source);
}

TEST(ImageCodec, ExtensionRulesOfDecoding) {
    Image source = Pattern(2, 2, 4);
    const std::string png = Png(source);
    FreeImage(source);
    Image upper = Decode(".PNG", png);
    EXPECT_NE(upper.data, nullptr);
    FreeImage(upper);
    // The extension only picks the path; the content decides the codec.
    Image named = Decode(".jpg", png);
    EXPECT_NE(named.data, nullptr);
    FreeImage(named);
    EXPECT_EQ(Decode(".Png", png).data, nullptr);
    EXPECT_EQ(Decode(".webp", png).data, nullptr);
    EXPECT_EQ(DecodeImage(nullptr, reinterpret_cast<const unsigned char*>(png.data()), 10).data,
              nullptr);
    EXPECT_EQ(DecodeImage(".png", nullptr, 10).data, nullptr);
    EXPECT_EQ(Decode(".png", std::string("not an image at all")).data, nullptr);
}

TEST(ImageCodec, FloatPathGivesGammaFloatsAndRefusesTwoChannels) {
    Image rgb = Pattern(2, 2, 3);
    Image asHdr = Decode(".hdr", Png(rgb));
    ASSERT_NE(asHdr.data, nullptr);
    EXPECT_EQ(asHdr.format, 9);
    const float first = static_cast<const float*>(asHdr.data)[0];
    const float expected = std::pow(static_cast<const unsigned char*>(rgb.data)[0] / 255.0f, 2.2f);
    EXPECT_NEAR(first, expected, 1e-4);
    FreeImage(asHdr);
    FreeImage(rgb);

    Image ga = Pattern(2, 2, 2);
    EXPECT_EQ(Decode(".hdr", Png(ga)).data, nullptr);
    FreeImage(ga);

    // A minimal Radiance file: one RGBE pixel of (1, 0.5, 0.25).
    std::string radiance = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n";
    radiance += std::string("\x80\x40\x20\x81", 4);
    Image hdr = Decode(".HDR", radiance);
    ASSERT_NE(hdr.data, nullptr);
    EXPECT_EQ(hdr.format, 9);
    EXPECT_FLOAT_EQ(static_cast<const float*>(hdr.data)[0], 1.0f);
    EXPECT_FLOAT_EQ(static_cast<const float*>(hdr.data)[1], 0.5f);
    FreeImage(hdr);
}

TEST(ImageCodec, LoadImageFileReportsMissingEmptyAndDotless) {
    TempDir dir;
    EXPECT_EQ(LoadImageFile((dir / "missing.png").string().c_str()).data, nullptr);
    ASSERT_TRUE(WriteFileBytes(dir / "empty.png", ""));
    EXPECT_EQ(LoadImageFile((dir / "empty.png").string().c_str()).data, nullptr);
    Image source = Pattern(3, 2, 3);
    const std::string png = Png(source);
    ASSERT_TRUE(WriteFileBytes(dir / "noext", png));
    EXPECT_EQ(LoadImageFile((dir / "noext").string().c_str()).data, nullptr);
    ASSERT_TRUE(WriteFileBytes(dir / "ok.png", png));
    Image loaded = LoadImageFile((dir / "ok.png").string().c_str());
    ASSERT_NE(loaded.data, nullptr);
    EXPECT_EQ(std::memcmp(loaded.data, source.data, 18), 0);
    FreeImage(loaded);
    FreeImage(source);
    EXPECT_EQ(LoadImageFile(nullptr).data, nullptr);
}

TEST(ImageCodec, SaveImageFileByExtension) {
    TempDir dir;
    Image rgba = Pattern(4, 3, 4);
    for (const char* name : {"a.PNG", "a.bmp", "a.tga", "a.jpg", "a.JPEG"}) {
        const std::string path = (dir / name).string();
        ASSERT_TRUE(SaveImageFile(rgba, path.c_str())) << name;
        Image back = LoadImageFile(path.c_str());
        // The loader's extension list is case-sensitive; upper-case .JPEG is one of them.
        ASSERT_NE(back.data, nullptr) << name;
        EXPECT_EQ(back.width, 4);
        EXPECT_EQ(back.height, 3);
        FreeImage(back);
    }
    Image png = LoadImageFile((dir / "a.PNG").string().c_str());
    EXPECT_EQ(std::memcmp(png.data, rgba.data, 48), 0);
    FreeImage(png);

    const std::string webp = (dir / "a.webp").string();
    EXPECT_FALSE(SaveImageFile(rgba, webp.c_str()));
    EXPECT_FALSE(std::filesystem::exists(webp));
    EXPECT_FALSE(SaveImageFile(Image{}, (dir / "b.png").string().c_str()));
    FreeImage(rgba);

    // A 16-bit format keeps its bytes as raw and becomes RGBA in a PNG.
    const std::uint16_t words[2] = {0xF800, 0x07E0};
    Image r565;
    r565.data = std::malloc(4);
    std::memcpy(r565.data, words, 4);
    r565.width = 2;
    r565.height = 1;
    r565.mipmaps = 1;
    r565.format = 3;
    ASSERT_TRUE(SaveImageFile(r565, (dir / "c.raw").string().c_str()));
    EXPECT_EQ(ReadFileBytes(dir / "c.raw"), std::string(reinterpret_cast<const char*>(words), 4));
    ASSERT_TRUE(SaveImageFile(r565, (dir / "c.png").string().c_str()));
    Image back = LoadImageFile((dir / "c.png").string().c_str());
    EXPECT_EQ(back.format, 7);
    EXPECT_EQ(static_cast<unsigned char*>(back.data)[0], 248);
    EXPECT_EQ(static_cast<unsigned char*>(back.data)[5], 252);
    FreeImage(back);
    FreeImage(r565);
}

TEST(ImageCodec, EncodeOnlyPngAndDeflateIsRaw) {
    Image image = Pattern(2, 2, 1);
    int size = 99;
    EXPECT_EQ(EncodeImage(image, ".Png", &size), nullptr);
    EXPECT_EQ(size, 0);
    FreeImage(image);

    std::string input(2000, 'a');
    for (std::size_t i = 0; i < input.size(); i += 7) input[i] = static_cast<char>('a' + i % 13);
    int length = -1;
    unsigned char* raw = DeflateBytes(reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<int>(input.size()), &length);
    ASSERT_NE(raw, nullptr);
    ASSERT_GT(length, 0);
    EXPECT_NE(raw[0], 0x78);  // no zlib header
    EXPECT_LT(length, static_cast<int>(input.size()));
    std::string back(input.size() + 16, '\0');
    const int n = Inflate(back.data(), static_cast<int>(back.size()), raw, length);
    std::free(raw);
    ASSERT_EQ(n, static_cast<int>(input.size()));
    back.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(back, input);
}

TEST(ImageCodec, HeadersClaimingHugePicturesAreRefused) {
    // A 24-byte TGA header claiming 21550 x 16711 RGB pixels.
    const unsigned char tga[24] = {0,    0,    2,    0,    0,    0, 0, 0, 0, 0, 0, 0,
                                   0x2E, 0x54, 0x47, 0x41, 0x18, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(DecodeImage(".tga", tga, 24).data, nullptr);
    EXPECT_EQ(DecodeImage(".hdr", tga, 24).data, nullptr);
}

TEST(ImageCodec, BmpAndTgaShorterThanTheirPixelsAreRefused) {
    TempDir dir;
    Image rgb = Pattern(5, 4, 3);  // odd width: BMP rows carry padding
    for (const char* name : {"a.bmp", "a.tga"}) {
        const std::string path = (dir / name).string();
        ASSERT_TRUE(SaveImageFile(rgb, path.c_str())) << name;
        const std::string whole = ReadFileBytes(dir / name);
        const char* ext = name + 1;
        Image back = Decode(ext, whole);
        ASSERT_NE(back.data, nullptr) << name;
        FreeImage(back);
        // Run-length TGA packets may hold the picture in fewer bytes than plain
        // rows; a plain file must hold every row.
        if (std::string(name) == "a.bmp") {
            EXPECT_EQ(Decode(ext, whole.substr(0, whole.size() - 8)).data, nullptr);
        }
    }
    FreeImage(rgb);

    // Headers alone, claiming 16384 x 16384 RGBA: the decoders would read the
    // missing bytes as zeros and hand back a black gigabyte.
    std::string bmp(54 + 16, '\0');
    const unsigned char bmpHeader[] = {'B', 'M', 0, 0, 0,    0, 0, 0, 0,    0, 54, 0, 0, 0,  40,
                                       0,   0,   0, 0, 0x40, 0, 0, 0, 0x40, 0, 0,  1, 0, 32, 0};
    std::memcpy(bmp.data(), bmpHeader, sizeof bmpHeader);
    EXPECT_EQ(Decode(".bmp", bmp).data, nullptr);
    for (const unsigned char type : {2, 10}) {  // plain and run-length
        std::string tga(18 + 16, '\0');
        const unsigned char tgaHeader[] = {0, 0, type, 0, 0,    0, 0,    0,  0,
                                           0, 0, 0,    0, 0x40, 0, 0x40, 32, 0};
        std::memcpy(tga.data(), tgaHeader, sizeof tgaHeader);
        EXPECT_EQ(Decode(".tga", tga).data, nullptr) << int(type);
    }
}

namespace {

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// A 54-byte BMP header with nothing behind it.
std::string BmpHeader(std::uint32_t width, std::uint32_t height, std::uint32_t compression) {
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 10, 54);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, width);
    Put32(bmp, 22, height);
    bmp[26] = 1;   // planes
    bmp[28] = 24;  // bits a pixel
    Put32(bmp, 30, compression);
    return bmp;
}

// The bytes of a file written by SaveImageFile.
std::string Saved(const Image& image, const char* name) {
    TempDir dir;
    const std::string path = (dir / name).string();
    EXPECT_TRUE(SaveImageFile(image, path.c_str())) << name;
    return ReadFileBytes(dir / name);
}

}  // namespace

TEST(ImageCodec, HeadersOfFilesWithoutTheirPixelsAreRefusedOnEveryPath) {
    // A small JPEG whose frame header is made to claim 16000 x 16000.
    Image small = Pattern(16, 16, 3);
    std::string jpeg = Saved(small, "a.jpg");
    FreeImage(small);
    Image whole = Decode(".jpg", jpeg);
    ASSERT_NE(whole.data, nullptr);
    FreeImage(whole);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    for (std::size_t at : {frame + 5, frame + 7}) {
        jpeg[at] = static_cast<char>(16000 >> 8);
        jpeg[at + 1] = static_cast<char>(16000 & 0xFF);
    }
    const std::string radiance = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8000 +X 8000\n";
    // A whole PNG whose data chunk is made to claim a gigabyte.
    Image tiny = Pattern(4, 2, 3);
    std::string png = Png(tiny);
    FreeImage(tiny);
    const std::size_t data = png.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    png.replace(data - 4, 4, std::string("\x40\x00\x00\x00", 4));

    // Each would otherwise decode into hundreds of megabytes of black.
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<const char*> extensions;
    };
    const Case cases[] = {
        // The decoder reads the compression as signed: these are plain rows to it.
        {"BMP compression 0x80000000",
         BmpHeader(16000, 16000, 0x80000000u),
         {".bmp", ".png", ".hdr"}},
        {"BMP compression 0xFFFFFFFF", BmpHeader(16000, 16000, 0xFFFFFFFFu), {".bmp", ".hdr"}},
        // Other content on the float path goes through the same decoders.
        {"BMP as .hdr", BmpHeader(8000, 8000, 0), {".hdr", ".HDR"}},
        {"Radiance", radiance, {".hdr", ".png"}},
        {"JPEG", jpeg, {".jpg", ".hdr"}},
        // The decoder would grow its buffer to the claim before reading.
        {"PNG data chunk past the end", png, {".png"}},
    };
    for (const Case& c : cases) {
        for (const char* extension : c.extensions) {
            EXPECT_EQ(Decode(extension, c.bytes).data, nullptr) << c.label << " " << extension;
        }
        EXPECT_TRUE(
            detail::ShorterThanItsPixels(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                         static_cast<int>(c.bytes.size())))
            << c.label;
    }

    // Whole files still decode: bit-field BMPs, and run-length Radiance
    // scanlines as short as they come (one run of 8 pixels per component).
    Image rgba = Pattern(5, 3, 4);
    Image bitFields = Decode(".bmp", Saved(rgba, "a.bmp"));
    EXPECT_NE(bitFields.data, nullptr);
    FreeImage(bitFields);
    FreeImage(rgba);
    std::string runs = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 40 +X 8\n";
    for (int line = 0; line < 40; ++line) {
        runs += std::string("\x02\x02\x00\x08", 4);
        runs += std::string("\x88\x80\x88\x40\x88\x20\x88\x81", 8);
    }
    Image runImage = Decode(".hdr", runs);
    ASSERT_NE(runImage.data, nullptr);
    EXPECT_EQ(runImage.width, 8);
    EXPECT_EQ(runImage.height, 40);
    EXPECT_FLOAT_EQ(static_cast<const float*>(runImage.data)[3 * 8 * 40 - 3], 1.0f);
    FreeImage(runImage);
    EXPECT_EQ(Decode(".hdr", runs.substr(0, runs.size() - 8 * 30)).data, nullptr);
}

// A Huffman table claiming more than 256 symbols would be written past the
// decoder's list; every reader refuses it, wherever the table stands.
TEST(ImageCodec, JpegTablesOfMoreThan256SymbolsAreRefused) {
    auto table = [](unsigned last, unsigned before) {
        std::string dht = "\xFF\xC4";
        const std::size_t length = 2 + 17 + last + before;
        dht += static_cast<char>(length >> 8);
        dht += static_cast<char>(length & 0xFF);
        dht += '\0';  // DC table 0
        dht += std::string(14, '\0');
        dht += static_cast<char>(before);
        dht += static_cast<char>(last);
        dht += std::string(last + before, '\x01');
        return dht;
    };
    const std::string soi = "\xFF\xD8";
    const std::string eoi = "\xFF\xD9";
    TempDir dir;
    Image rgb = Pattern(8, 8, 3);
    const bool saved = SaveImageFile(rgb, (dir / "a.jpg").string().c_str());
    FreeImage(rgb);
    ASSERT_TRUE(saved);
    const std::string good = ReadFileBytes(dir / "a.jpg");
    auto fits = [](const std::string& file) {
        return JpegTablesFit(reinterpret_cast<const unsigned char*>(file.data()),
                             static_cast<int>(file.size()));
    };
    EXPECT_TRUE(fits(good));
    EXPECT_TRUE(fits(soi + table(255, 1) + eoi));
    EXPECT_FALSE(fits(soi + table(255, 2) + eoi));
    // Fill bytes before the start marker, which the decoder skips.
    EXPECT_FALSE(fits("\xFF\xFF\xFF" + soi.substr(1) + table(255, 2) + eoi));
    // After a scan (stuffed bytes and a restart marker on the way), and as the
    // second table of one segment.
    EXPECT_FALSE(
        fits(good.substr(0, good.size() - 2) + "\x12\xFF\x00\xFF\xD3" + table(200, 57) + eoi));
    std::string two = table(10, 0) + table(255, 2).substr(4);
    const std::size_t length = two.size() - 2;
    two[2] = static_cast<char>(length >> 8);
    two[3] = static_cast<char>(length & 0xFF);
    EXPECT_FALSE(fits(soi + two + eoi));
    EXPECT_TRUE(fits(soi + table(10, 0) + table(255, 1) + eoi));
    // Counts cut off by the end of the file read as zeros.
    EXPECT_TRUE(fits(soi + table(255, 2).substr(0, 20)));
    EXPECT_FALSE(fits(soi + table(255, 2).substr(0, 21)));
    EXPECT_TRUE(fits("\x89PNG" + table(255, 2)));

    const std::string bad = good.substr(0, 2) + table(255, 2) + good.substr(2);
    EXPECT_EQ(Decode(".jpg", bad).data, nullptr);
    std::vector<std::uint16_t> samples;
    int width = -1, height = -1;
    std::string error;
    EXPECT_FALSE(DecodeHeightSamples(reinterpret_cast<const unsigned char*>(bad.data()),
                                     static_cast<int>(bad.size()), samples, width, height, error));
    EXPECT_EQ(error, "Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px por lado.");
    EXPECT_TRUE(DecodeHeightSamples(reinterpret_cast<const unsigned char*>(good.data()),
                                    static_cast<int>(good.size()), samples, width, height, error));
}
