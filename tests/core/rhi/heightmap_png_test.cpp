/*
 * Checks a 16-bit greyscale PNG encoder and a height-sample decoder against each other, against
 * libpng and against pngcheck. Generated terrain goes through EncodeHeightPng16, and the bytes are
 * then picked apart chunk by chunk or decoded both by libpng and by DecodeHeightSamples, so a
 * mistake shared by encoder and decoder still shows up. In the other direction, files written by
 * libpng are fed to the decoder. The remaining tests pin the refusals: the exact error text,
 * emptied samples and the reported width.
 */
#include "core/rhi/heightmap_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

using Samples = std::vector<std::uint16_t>;

// Both sentences are compared character for character with the decoder's error, so a change of
// wording there must be repeated here. This one is expected for unrecognised data and for sides
// outside 2 to 4096.
const char kSideText[] = "Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px por lado.";
// Expected when the header gives an acceptable size but the pixel data is broken or absent.
const char kInvalidText[] = "Imagem inválida ou formato não suportado.";

// Samples with every bit pattern in play: a ramp, sharp steps and noise.
Samples Terrain(int width, int height, std::uint32_t seed) {
    Samples out(std::size_t(width) * std::size_t(height));
    // The generator steps for every sample, even where the ramp is used, so the same size and seed
    // always give the same terrain.
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The ramp is cut to 16 bits when stored, so on wide images it wraps and gives sharp
            // steps. At x = 7, y = 0 the cell sum is 1, which picks the ramp value 679; at x = 0,
            // y = 0 the sum is 0, which picks noise.
            const std::uint32_t ramp = std::uint32_t(x * 97 + y * 31);
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint16_t(((x / 7 + y / 5) % 3 == 0) ? (state >> 16) : ramp);
        }
    }
    return out;
}

// Reads four bytes as a big-endian number, the order PNG uses for chunk lengths. Going through
// uint8_t first keeps bytes above 0x7F from being sign-extended. The caller must make sure that at
// + 3 is inside the string.
std::uint32_t Big32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

struct PngChunk {
    std::string type;
    std::string data;
};

// Splits a PNG into chunks, starting after the 8-byte signature. Each chunk costs 12 bytes besides
// its data: length, type and CRC. The CRC is skipped, not checked, and substr shortens the data if
// the length runs past the end of the file.
std::vector<PngChunk> Chunks(const std::string& png) {
    std::vector<PngChunk> out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = Big32(png, at);
        out.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return out;
}

// Decodes a 16-bit greyscale PNG with libpng's classic reader (no gamma or
// other transforms), giving the samples in file order.
bool LibpngDecode(const std::string& png, Samples& samples, int& width, int& height) {
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    struct Source {
        const std::string* bytes;
        std::size_t at;
    } source{&png, 0};
    // libpng reports errors by jumping back here with a non-zero value, so a bad file ends in this
    // branch and returns false.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_set_read_fn(reader, &source, [](png_structp p, png_bytep out, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        // png_error does not return, so the copy below never reads past the end of the string.
        if (s->at + n > s->bytes->size()) png_error(p, "short");
        std::memcpy(out, s->bytes->data() + s->at, n);
        s->at += n;
    });
    png_read_info(reader, info);
    width = int(png_get_image_width(reader, info));
    height = int(png_get_image_height(reader, info));
    // No conversion is requested, so any other depth or colour type is refused; the buffer below
    // relies on exactly two bytes per sample.
    if (png_get_bit_depth(reader, info) != 16 ||
        png_get_color_type(reader, info) != PNG_COLOR_TYPE_GRAY) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    // Makes png_read_image merge the Adam7 passes into full rows. It has to come before the info
    // update.
    png_set_interlace_handling(reader);
    png_read_update_info(reader, info);
    std::vector<png_byte> rows(std::size_t(width) * std::size_t(height) * 2);
    std::vector<png_bytep> pointers(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        pointers[std::size_t(y)] = rows.data() + std::size_t(y) * std::size_t(width) * 2;
    png_read_image(reader, pointers.data());
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    samples.resize(std::size_t(width) * std::size_t(height));
    // PNG stores the high byte first: 0x01, 0x00 becomes 256.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::uint16_t(rows[2 * i] << 8 | rows[2 * i + 1]);
    return true;
}

// A 16-bit greyscale PNG written by libpng with every row filter allowed and,
// when asked, Adam7 interlacing and best compression.
std::string LibpngEncode(const Samples& samples, int width, int height, bool interlaced) {
    std::string out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        // An empty string signals failure, which the calling test asserts against.
        return {};
    }
    png_set_write_fn(
        writer, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), n);
        },
        [](png_structp) {});
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 16, PNG_COLOR_TYPE_GRAY,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    // Level 9 applies to plain and interlaced files alike.
    png_set_compression_level(writer, 9);
    png_write_info(writer, info);
    std::vector<png_byte> rows(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        rows[2 * i] = png_byte(samples[i] >> 8);
        rows[2 * i + 1] = png_byte(samples[i] & 0xFF);
    }
    std::vector<png_bytep> pointers(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        pointers[std::size_t(y)] = rows.data() + std::size_t(y) * std::size_t(width) * 2;
    // Takes the whole image at once and runs the Adam7 passes itself when interlacing is on.
    png_write_image(writer, pointers.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return out;
}

// Adapts a std::string to the pointer and int size that DecodeHeightSamples takes.
bool Decode(const std::string& file, Samples& samples, int& width, int& height,
            std::string& error) {
    return DecodeHeightSamples(reinterpret_cast<const unsigned char*>(file.data()),
                               int(file.size()), samples, width, height, error);
}

TEST(HeightmapPng, SmallFileLayout) {
    const Samples samples{0, 1, 256, 65535};
    const std::string png = EncodeHeightPng16(samples, 2, 2);
    // The explicit lengths here and below matter for the strings with embedded zero bytes, which
    // would otherwise end at the first one.
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const auto chunks = Chunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width 2, height 2, depth 0x10 = 16, then zeros for greyscale, deflate, standard filtering
    // and no interlacing.
    EXPECT_EQ(chunks[0].data, std::string("\0\0\0\2\0\0\0\2\x10\0\0\0\0", 13));
    EXPECT_EQ(chunks[1].type, "IDAT");
    // zlib header, one final stored block of the 10 data bytes, Adler-32.
    const std::string raw("\0\0\0\0\1\0\1\0\xff\xff", 10);
    // After the two zlib bytes, 01 marks the final stored block, 0a 00 is the length 10 in
    // little-endian order, and f5 ff is its complement. The 10 bytes are two rows of one filter
    // byte and two big-endian samples.
    EXPECT_EQ(chunks[1].data.substr(0, 7), std::string("\x78\x01\x01\x0a\x00\xf5\xff", 7));
    EXPECT_EQ(chunks[1].data.substr(7, 10), raw);
    // 2 header bytes, 5 block header bytes, 10 data bytes and 4 checksum bytes.
    EXPECT_EQ(chunks[1].data.size(), 21u);
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());

    Samples back;
    int w = 0, h = 0;
    ASSERT_TRUE(LibpngDecode(png, back, w, h));
    EXPECT_EQ(back, samples);
    // Starts non-empty to prove that a successful decode clears an earlier error.
    std::string error = "old";
    ASSERT_TRUE(Decode(png, back, w, h, error));
    EXPECT_EQ(back, samples);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(error, "");
}

TEST(HeightmapPng, LargeFileSplitsIntoStoredBlocksAndRoundTrips) {
    const Samples samples = Terrain(200, 200, 7);
    const std::string png = EncodeHeightPng16(samples, 200, 200);
    const auto chunks = Chunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    const std::string& z = chunks[1].data;
    // 80,200 data bytes: a block of 65,535 then the final one of 14,665.
    ASSERT_EQ(z.size(), 2u + 5 + 65535 + 5 + 14665 + 4);
    EXPECT_EQ(z.substr(2, 5), std::string("\x00\xff\xff\x00\x00", 5));
    // 14,665 is 0x3949, stored as 49 39, with the complement b6 c6.
    EXPECT_EQ(z.substr(2 + 5 + 65535, 5), std::string("\x01\x49\x39\xb6\xc6", 5));

    Samples back;
    int w = 0, h = 0;
    ASSERT_TRUE(LibpngDecode(png, back, w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(back, samples);
    std::string error;
    ASSERT_TRUE(Decode(png, back, w, h, error));
    EXPECT_EQ(back, samples);
}

TEST(HeightmapPng, FilesPassPngcheck) {
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck missing";
    const quorin::test::TempDir dir;
    // At one filter byte plus two bytes per sample, these sizes hold 10, 80,200 and 132,483 data
    // bytes, which need one, two and three stored blocks.
    for (auto [w, h] : {std::pair{2, 2}, {200, 200}, {513, 129}}) {
        const auto path = dir / ("h" + std::to_string(w) + ".png");
        {
            const std::string png = EncodeHeightPng16(Terrain(w, h, 3), w, h);
            // The temporary stream closes at the end of the statement, so the file is complete
            // before pngcheck opens it.
            std::ofstream(path, std::ios::binary).write(png.data(), std::streamsize(png.size()));
        }
        EXPECT_EQ(std::system(("pngcheck -q '" + path.string() + "' >/dev/null").c_str()), 0) << w;
    }
    // pngcheck must catch a damaged file, or the check above proves nothing.
    const auto bad = dir / "bad.png";
    {
        std::string png = EncodeHeightPng16(Terrain(4, 4, 3), 4, 4);
        // Counting from the end, IEND takes 12 bytes and the IDAT CRC 4, so this hits the first
        // byte of the Adler-32.
        png[png.size() - 20] ^= 0x40;  // inside IDAT: its CRC no longer matches
        std::ofstream(bad, std::ios::binary).write(png.data(), std::streamsize(png.size()));
    }
    EXPECT_NE(std::system(("pngcheck -q '" + bad.string() + "' >/dev/null 2>&1").c_str()), 0);
}

TEST(HeightmapPng, ReadsLibpngFilesExactly) {
    for (bool interlaced : {false, true}) {
        // With Adam7, a 2 x 2 image leaves several passes empty, and 37 x 23 has sides that are
        // not multiples of 8, so its passes end in partial blocks.
        for (auto [w, h] : {std::pair{2, 2}, {37, 23}, {256, 64}}) {
            const Samples samples = Terrain(w, h, std::uint32_t(w * 31 + h));
            const std::string png = LibpngEncode(samples, w, h, interlaced);
            ASSERT_FALSE(png.empty());
            Samples back;
            int rw = 0, rh = 0;
            std::string error;
            ASSERT_TRUE(Decode(png, back, rw, rh, error)) << error;
            EXPECT_EQ(rw, w);
            EXPECT_EQ(rh, h);
            EXPECT_EQ(back, samples) << w << "x" << h << (interlaced ? " interlaced" : "");
        }
    }
}

TEST(HeightmapPng, EightBitImagesWiden) {
    Image white = SolidImage(3, 2, Color{255, 255, 255, 255});
    ConvertImage(&white, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
    int size = 0;
    unsigned char* png = EncodeImage(white, ".png", &size);
    ASSERT_NE(png, nullptr);
    Samples samples;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(DecodeHeightSamples(png, size, samples, w, h, error));
    // Full white must reach 65535, which is 255 x 257; a plain shift by 8 would stop at 65280.
    EXPECT_EQ(samples, Samples(6, 65535));
    std::free(png);
    FreeImage(white);
}

TEST(HeightmapPng, RefusesWithItsTwoSentences) {
    const std::string gif =
        std::string("GIF89a\x04\x00\x04\x00\x80\x00\x00", 13) + std::string(32, '\0');
    const std::string hdr =
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\n" + std::string(64, '\0');
    std::string damaged = EncodeHeightPng16(Terrain(8, 8, 1), 8, 8);
    // Skips the 8-byte signature, the 25-byte IHDR chunk, the IDAT length and type, then 5 bytes
    // of data: two of zlib header, the block flag and the two length bytes.
    damaged[8 + 25 + 8 + 5] ^= 0x01;  // NLEN of the stored block
    // A BMP header claiming 4096 x 4096 with no pixels behind it: the decoder
    // would read the missing bytes as a flat black terrain.
    std::string bare(54, '\0');
    const unsigned char header[] = {'B', 'M', 0, 0, 0,    0, 0, 0, 0,    0, 54, 0, 0, 0,  40,
                                    0,   0,   0, 0, 0x10, 0, 0, 0, 0x10, 0, 0,  1, 0, 24, 0};
    std::memcpy(bare.data(), header, sizeof header);
    // The expected width tells how far decoding got: 0 when no format was recognised, otherwise
    // the width from the header, even though the file is refused.
    const struct {
        std::string file;
        const char* text;
        int width;
    } cases[] = {
        {"", kSideText, 0},
        {"not an image at all", kSideText, 0},
        {gif, kSideText, 0},
        {hdr, kSideText, 0},
        {EncodeHeightPng16(Samples(100, 1), 1, 100), kSideText, 1},
        {EncodeHeightPng16(Samples(40970, 1), 4097, 10), kSideText, 4097},
        {damaged, kInvalidText, 8},
        {bare, kInvalidText, 4096},
    };
    for (const auto& c : cases) {
        // Stale samples and a width of -1 show that a refusal empties the vector and really writes
        // the width.
        Samples samples{1, 2, 3};
        int w = -1, h = -1;
        std::string error;
        EXPECT_FALSE(Decode(c.file, samples, w, h, error));
        EXPECT_EQ(error, c.text);
        EXPECT_TRUE(samples.empty());
        EXPECT_EQ(w, c.width);
    }
}

// The upper limit is inclusive, as 4097 is refused above. The image holds 4096 x 8193 = 33,558,528
// data bytes, so it also exercises a long run of stored blocks.
TEST(HeightmapPng, LargestSideIsAccepted) {
    const Samples samples = Terrain(4096, 4096, 11);
    const std::string png = EncodeHeightPng16(samples, 4096, 4096);
    Samples back;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(Decode(png, back, w, h, error)) << error;
    // Compared as a bool so that a failure does not print the vectors.
    EXPECT_TRUE(back == samples);
}

TEST(HeightmapPng, EncoderRefusesTooFewSamples) {
    // 2 x 3 needs six samples, so five are refused. The next two calls pass four samples with a
    // zero or negative side, where a count check alone would not be enough.
    EXPECT_EQ(EncodeHeightPng16(Samples(5), 2, 3), "");
    EXPECT_EQ(EncodeHeightPng16(Samples(4), 0, 2), "");
    EXPECT_EQ(EncodeHeightPng16(Samples(4), 2, -2), "");
    EXPECT_NE(EncodeHeightPng16(Samples(7), 2, 3), "");  // extra samples are ignored
}

}  // namespace
}  // namespace quorin::core
