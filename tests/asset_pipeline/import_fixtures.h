/*
 * Produces import inputs as byte strings in memory, ready to be written to a file or embedded in
 * one. The archive builder makes two passes over its items, first the local headers with their
 * content, then the central directory that points back at them, using the little-endian writers
 * and the checksum. The image builders give one picture that decodes and one that only claims a
 * size. None of them keeps any state, and the inputs are not validated.
 */
#pragma once
// Small builders the import tests share: a stored-only ZIP writer, a solid PNG,
// a BMP header without its pixels and base64, so fixtures are made at test
// time instead of committed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"

namespace quorin::test {

struct ZipItem {
    std::string name;
    std::string content;
    std::uint32_t declaredSize = 0;  // non-zero: claim this size (deflate method, data not valid)
};

namespace import_fixture_detail {

// The standard ZIP CRC-32, one bit at a time: it starts from all ones and is inverted at the end,
// so empty data gives 0 and "123456789" gives 0xCBF43926.
inline std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low byte first, so 20 becomes 14 00. Bits above the sixteenth are dropped silently,
// which limits name lengths and item counts to 65,535.
inline void Put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace import_fixture_detail

using namespace import_fixture_detail;

inline std::string BuildZip(const std::vector<ZipItem>& items) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (const ZipItem& item : items) {
        // Taken before the header is written, because the directory must point at the header and
        // not at the content.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const bool claimed = item.declaredSize != 0;
        // Only the uncompressed size is claimed; the compressed size stays real so the next entry
        // can be found. Content of 3 bytes with declaredSize 1000 is written as 3 compressed and
        // 1000 uncompressed.
        const std::uint32_t size =
            claimed ? item.declaredSize : static_cast<std::uint32_t>(item.content.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, claimed ? 8 : 0);
        Put32(out, 0);
        Put32(out, Crc32(item.content));
        Put32(out, static_cast<std::uint32_t>(item.content.size()));
        Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(item.name.size()));
        Put16(out, 0);
        out += item.name;
        out += item.content;
    }
    const std::size_t directory = out.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ZipItem& item = items[i];
        const bool claimed = item.declaredSize != 0;
        // Must be worked out as in the first pass, so that the local header and the directory
        // agree on the size.
        const std::uint32_t size =
            claimed ? item.declaredSize : static_cast<std::uint32_t>(item.content.size());
        Put32(out, 0x02014b50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, claimed ? 8 : 0);
        Put32(out, 0);
        Put32(out, Crc32(item.content));
        Put32(out, static_cast<std::uint32_t>(item.content.size()));
        Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(item.name.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, offsets[i]);
        out += item.name;
    }
    const std::size_t directorySize = out.size() - directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice: entries on this disk, then entries in the whole archive.
    Put16(out, static_cast<std::uint32_t>(items.size()));
    Put16(out, static_cast<std::uint32_t>(items.size()));
    Put32(out, static_cast<std::uint32_t>(directorySize));
    Put32(out, static_cast<std::uint32_t>(directory));
    // A zero comment length makes the end record exactly the last 22 bytes, where readers look for
    // it.
    Put16(out, 0);
    return out;
}

inline std::string SolidPng(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                            std::uint8_t a) {
    Image image = core::SolidImage(width, height, Color{r, g, b, a});
    int size = 0;
    unsigned char* png = core::EncodeImage(image, ".png", &size);
    std::string out(reinterpret_cast<const char*>(png), static_cast<std::size_t>(size));
    std::free(png);
    core::FreeImage(image);
    return out;
}

// A 54-byte BMP header claiming 16000 x 16000 pixels with nothing behind it and
// a compression value the decoder reads as negative, and so as plain rows.
inline std::string HeaderOnlyBmp() {
    // Zero-filled first, since the array below covers only the first 34 bytes.
    std::string bmp(54, '\0');
    // 0x80, 0x3E is 16000 with the low byte first, as width at offset 18 and height at 22. At 24
    // bits per pixel that claims 768,000,000 bytes of pixels.
    const unsigned char header[] = {'B', 'M', 0,  0, 0,  0, 0,    0,    0, 0,   54,   0,
                                    0,   0,   40, 0, 0,  0, 0x80, 0x3E, 0, 0,   0x80, 0x3E,
                                    0,   0,   1,  0, 24, 0, 0,    0,    0, 0x80};
    std::memcpy(bmp.data(), header, sizeof header);
    return bmp;
}

inline std::string Base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        for (int k = 3; k >= 0; --k) out.push_back(table[(v >> (6 * k)) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and two signs of padding, "M" to "TQ=="; two give
    // three and one, "Ma" to "TWE=".
    if (rest > 0) {
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(rest == 2 ? table[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace quorin::test
