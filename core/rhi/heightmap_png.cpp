// Heightmap reading goes through stb_image's 16-bit loader; writing is our own
// minimal PNG encoder (signature, IHDR, one IDAT of stored DEFLATE blocks,
// IEND), because stb_image_write has no 16-bit PNG and the file must hold the
// samples exactly whatever an image library's settings are.
#include "core/rhi/heightmap_png.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/rhi/image.h"
#include "core/rhi/jpeg_tables.h"
#include "core/rhi/stb_image_config.h"

namespace quorin::core {
namespace {

constexpr int kMinSide = 2;
constexpr int kMaxSide = 4096;
constexpr std::size_t kStoredBlock = 65535;

const char kSideText[] = "Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px por lado.";
const char kInvalidText[] = "Imagem inválida ou formato não suportado.";

bool StartsWith(const unsigned char* bytes, int size, const char* magic, std::size_t length) {
    return size >= 0 && std::size_t(size) >= length && std::memcmp(bytes, magic, length) == 0;
}

// The header probe and the loader tell formats apart by their opening bytes;
// GIF and Radiance files have such bytes and are not heightmaps, so they are
// turned away before stb_image sees them. What remains is JPEG, PNG, BMP or a
// TGA (which has no magic bytes at all).
bool AcceptedKind(const unsigned char* bytes, int size) {
    return !StartsWith(bytes, size, "GIF8", 4) && !StartsWith(bytes, size, "#?RADIANCE\n", 11) &&
           !StartsWith(bytes, size, "#?RGBE\n", 7);
}

void PutBig32(std::string& out, std::uint32_t value) {
    out.push_back(char((value >> 24) & 0xFF));
    out.push_back(char((value >> 16) & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
    out.push_back(char(value & 0xFF));
}

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t Crc32(const char* bytes, std::size_t length, std::uint32_t crc) {
    const auto& table = CrcTable();
    for (std::size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    PutBig32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const std::uint32_t crc = Crc32(out.data() + start, out.size() - start, 0xFFFFFFFFu);
    PutBig32(out, crc ^ 0xFFFFFFFFu);
}

std::uint32_t Adler32(const std::string& data) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

}  // namespace

bool DecodeHeightSamples(const unsigned char* bytes, int size, std::vector<std::uint16_t>& samples,
                         int& width, int& height, std::string& error) {
    samples.clear();
    width = 0;
    height = 0;
    bool found = false;
    if (bytes != nullptr && size > 0 && AcceptedKind(bytes, size) && JpegTablesFit(bytes, size)) {
        int w = 0, h = 0, channels = 0;
        if (stbi_info_from_memory(bytes, size, &w, &h, &channels) != 0) {
            found = true;
            width = w;
            height = h;
        }
    }
    if (!found || width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) {
        error = kSideText;
        return false;
    }
    if (detail::ShorterThanItsPixels(bytes, size)) {
        error = kInvalidText;
        return false;
    }
    int w = 0, h = 0, channels = 0;
    stbi_us* pixels = stbi_load_16_from_memory(bytes, size, &w, &h, &channels, 1);
    // The loader must agree with the probe, or the copy below would misread.
    if (pixels == nullptr || w != width || h != height) {
        if (pixels != nullptr) stbi_image_free(pixels);
        error = kInvalidText;
        return false;
    }
    samples.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
    stbi_image_free(pixels);
    error.clear();
    return true;
}

std::string EncodeHeightPng16(const std::vector<std::uint16_t>& samples, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    // Fewer samples than pixels would read past the vector.
    if (samples.size() / w < h) return {};

    std::string raw;
    raw.reserve(h * (2 * w + 1));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint16_t v = samples[y * w + x];
            raw.push_back(char(v >> 8));
            raw.push_back(char(v & 0xFF));
        }
    }

    std::string zlib;
    zlib.reserve(raw.size() + raw.size() / kStoredBlock * 5 + 16);
    zlib.push_back(char(0x78));
    zlib.push_back(char(0x01));
    std::size_t offset = 0;
    do {
        const std::size_t piece = std::min(kStoredBlock, raw.size() - offset);
        const bool last = offset + piece == raw.size();
        zlib.push_back(char(last ? 1 : 0));
        zlib.push_back(char(piece & 0xFF));
        zlib.push_back(char(piece >> 8));
        zlib.push_back(char(~piece & 0xFF));
        zlib.push_back(char((~piece >> 8) & 0xFF));
        zlib.append(raw, offset, piece);
        offset += piece;
    } while (offset < raw.size());
    PutBig32(zlib, Adler32(raw));

    std::string header;
    PutBig32(header, std::uint32_t(width));
    PutBig32(header, std::uint32_t(height));
    header += std::string("\x10\x00\x00\x00\x00", 5);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", zlib);
    Chunk(out, "IEND", std::string());
    return out;
}

}  // namespace quorin::core
