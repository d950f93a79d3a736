/*
 * Turns RGBA pixels into a chain of block-compressed levels and moves such chains to and from
 * disk. CookTexture encodes the current level, halves it and repeats down to 1 x 1; ColourMipChain
 * runs the same loop but appends the raw pixels instead. The writer and reader share one
 * little-endian layout, and the reader recomputes each level's size rather than relying on the
 * stored one. The halving rule therefore has to agree between Half, CookedLevelCount and
 * ReadCookedTexture. The only shared state is a constant sRGB table built on first use.
 */
#include "core/gpu_assets/texture_cook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/foundation/libm.h"
#include "core/gpu_assets/bc5.h"
#include "core/gpu_assets/bc7.h"

namespace quorin::core {

namespace {

struct Level {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width x height x 4, rows from the top
};

// Folds values outside the enum into Data, so later code can compare against Colour and Normal
// alone.
TextureUsage Normalised(TextureUsage usage) {
    return usage == TextureUsage::Colour || usage == TextureUsage::Normal ? usage
                                                                          : TextureUsage::Data;
}

// Linear value of every 8-bit sRGB code; built once, read-only afterwards.
const std::array<float, 256>& SrgbTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float x = static_cast<float>(i) / 255.0f;
            // The sRGB curve has a straight part near black: code 10 (0.0392) is divided by 12.92,
            // code 11 (0.0431) takes the power branch. The values rise with the code, which the
            // binary search in SrgbEncode depends on.
            t[i] = x <= 0.04045f ? x / 12.92f : quorin_libm_powf((x + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

// Truncates, so callers add 0.5 first to round. The negated test sends NaN to 0, and both limits
// are handled before the cast because converting an out-of-range float is undefined.
unsigned char ClampByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

// Finds the first table entry above the value and picks the nearer of it and its predecessor,
// measured in linear light; a tie takes the lower code. The two early returns keep n - 1 and n
// inside the table.
unsigned char SrgbEncode(float linear, const std::array<float, 256>& table) {
    const int n =
        static_cast<int>(std::upper_bound(table.begin(), table.end(), linear) - table.begin());
    if (n - 1 < 0) return 0;
    if (n - 1 > 254) return 255;
    return static_cast<unsigned char>(
        std::fabs(linear - table[n - 1]) > std::fabs(table[n] - linear) ? n : n - 1);
}

// The next level: a 2 x 2 box filter in the space the usage averages in.
Level Half(const Level& in, TextureUsage usage) {
    Level out;
    // Equals max(1, width >> 1), since sides 1, 2 and 3 all become 1. A 5 x 3 image goes to 2 x 1
    // and then 1 x 1.
    out.width = in.width >= 4 ? in.width >> 1 : 1;
    out.height = in.height >= 4 ? in.height >> 1 : 1;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    const std::array<float, 256>& table = SrgbTable();
    for (int y = 0; y < out.height; ++y) {
        // The clamp matters only for a side of 1, where the same row or column is counted twice,
        // so every output pixel still sums four samples. An odd side above 1 leaves its last row
        // or column unread: width 5 uses columns 0 to 3.
        const int rows[2] = {std::min(2 * y, in.height - 1), std::min(2 * y + 1, in.height - 1)};
        for (int x = 0; x < out.width; ++x) {
            const int cols[2] = {std::min(2 * x, in.width - 1), std::min(2 * x + 1, in.width - 1)};
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int row : rows) {
                for (int col : cols) {
                    const unsigned char* p =
                        &in.pixels[(static_cast<std::size_t>(row) * in.width + col) * 4];
                    for (int c = 0; c < 3; ++c) {
                        if (usage == TextureUsage::Colour) {
                            // Averaging happens in linear light: two black and two white pixels
                            // have a mean of 0.5, which encodes to 188, where a plain mean of the
                            // bytes would give 128.
                            sum[c] += table[p[c]];
                        } else if (usage == TextureUsage::Normal) {
                            sum[c] += static_cast<float>(p[c]) / 127.5f - 1.0f;
                        } else {
                            sum[c] += static_cast<float>(p[c]);
                        }
                    }
                    sum[3] += static_cast<float>(p[3]);
                }
            }
            unsigned char* o = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
            if (usage == TextureUsage::Normal) {
                const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                // Normalising removes the scale of the sum, so it is not divided by four. Normals
                // that cancel out have no direction; the zero factor then stores 128 in each of
                // the three channels instead of dividing by zero.
                const float inv = length > 1e-6f ? 1.0f / length : 0.0f;
                for (int c = 0; c < 3; ++c) {
                    o[c] = ClampByte(((sum[c] * inv) * 0.5f + 0.5f) * 255.0f + 0.5f);
                }
                o[3] = 255;
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                const float mean = sum[c] * 0.25f;
                o[c] = usage == TextureUsage::Colour && c < 3 ? SrgbEncode(mean, table)
                                                              : ClampByte(mean + 0.5f);
            }
        }
    }
    return out;
}

std::vector<unsigned char> EncodeLevel(const Level& level, TextureUsage usage,
                                       const Bc7Params& params) {
    // Rounds up to whole blocks. Partial blocks repeat the last row and column: at width 6 the
    // second block takes columns 4, 5, 5, 5, and a 1 x 1 level fills its block with one pixel.
    const int bw = (level.width + 3) / 4, bh = (level.height + 3) / 4;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(bw) * bh * 16, 0);
    unsigned char block[64];
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            for (int j = 0; j < 4; ++j) {
                const int row = std::min(by * 4 + j, level.height - 1);
                for (int i = 0; i < 4; ++i) {
                    const int col = std::min(bx * 4 + i, level.width - 1);
                    std::memcpy(
                        block + (j * 4 + i) * 4,
                        &level.pixels[(static_cast<std::size_t>(row) * level.width + col) * 4], 4);
                }
            }
            unsigned char* out = &bytes[(static_cast<std::size_t>(by) * bw + bx) * 16];
            if (usage == TextureUsage::Normal) {
                Bc5EncodeBlock(block, out);
            } else {
                Bc7EncodeBlock(block, out, params);
            }
        }
    }
    return bytes;
}

// Must match the size EncodeLevel produces. The largest level the reader accepts, 16384 x 16384,
// takes 268435456 bytes, which still fits the 32-bit size field.
std::size_t LevelBytes(int width, int height) {
    return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4) *
           16;
}

// Lowest byte first by shifting, so the file is the same whatever the host's byte order.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const unsigned char* p) {
    // Each byte is widened to unsigned before shifting; a byte of 128 or more moved up 24 bits
    // would not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::uint32_t CookedFormat(TextureUsage usage) {
    switch (Normalised(usage)) {
        case TextureUsage::Colour:
            return kFormatBc7Srgb;
        case TextureUsage::Normal:
            return kFormatBc5;
        default:
            return kFormatBc7;
    }
}

// Counts halvings of the longer side: 300 x 5 passes 300, 150, 75, 37, 18, 9, 4, 2, 1 and gives 9.
// Sizes of 1 or less give 1.
int CookedLevelCount(int width, int height) {
    int side = std::max(width, height);
    int count = 1;
    while (side > 1) {
        side >>= 1;
        ++count;
    }
    return count;
}

// The pixels must hold width x height x 4 bytes without row padding; they are copied, so the
// caller's buffer is never written.
bool CookTexture(const unsigned char* pixels, int width, int height, TextureUsage usage,
                 CookedTexture& out) {
    out = CookedTexture{};
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    usage = Normalised(usage);
    const Bc7Params params = Bc7ParamsFor(usage == TextureUsage::Colour);
    Level level;
    level.width = width;
    level.height = height;
    level.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    out.width = width;
    out.height = height;
    out.format = CookedFormat(usage);
    for (;;) {
        out.levels.push_back(EncodeLevel(level, usage, params));
        if (level.width == 1 && level.height == 1) return true;
        level = Half(level, usage);
    }
}

bool WriteCookedTexture(const std::filesystem::path& path, const CookedTexture& texture) {
    if (texture.levels.empty()) return false;
    // The header takes 24 bytes: the four-letter tag and five 32-bit fields. Each level follows as
    // a 32-bit size and its bytes.
    std::size_t total = 24;
    for (const auto& level : texture.levels) total += 4 + level.size();
    std::string file;
    file.reserve(total);
    file.append("QTEX", 4);
    PutU32(file, 1);
    PutU32(file, texture.format);
    PutU32(file, static_cast<std::uint32_t>(texture.width));
    PutU32(file, static_cast<std::uint32_t>(texture.height));
    PutU32(file, static_cast<std::uint32_t>(texture.levels.size()));
    for (const auto& level : texture.levels) {
        PutU32(file, static_cast<std::uint32_t>(level.size()));
        file.append(reinterpret_cast<const char*>(level.data()), level.size());
    }
    return WriteFileDurably(path, std::string_view(file), FileEncoding::Binary).code == 0;
}

bool ReadCookedTexture(const std::filesystem::path& path, std::uint32_t expectedFormat,
                       CookedTexture& out) {
    out = CookedTexture{};
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const auto readExactly = [&file](void* into, std::size_t count) {
        file.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(file.gcount()) == count;
    };
    // Levels are added to the out value as they are read, so a failure halfway has to clear it
    // again.
    const auto refuse = [&out] {
        out = CookedTexture{};
        return false;
    };
    unsigned char header[24];
    if (!readExactly(header, sizeof header)) return refuse();
    if (std::memcmp(header, "QTEX", 4) != 0 || GetU32(header + 4) != 1 ||
        GetU32(header + 8) != expectedFormat) {
        return refuse();
    }
    const auto width = static_cast<std::int32_t>(GetU32(header + 12));
    const auto height = static_cast<std::int32_t>(GetU32(header + 16));
    // The sides are bounded before anything is allocated from them; this also caps the level count
    // at 15.
    if (width <= 0 || width > kCookedTextureMaxSide || height < 1 ||
        height > kCookedTextureMaxSide) {
        return refuse();
    }
    const std::uint32_t count = GetU32(header + 20);
    if (count != static_cast<std::uint32_t>(CookedLevelCount(width, height))) return refuse();
    out.width = width;
    out.height = height;
    out.format = expectedFormat;
    out.levels.reserve(count);
    int w = width, h = height;
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char size[4];
        if (!readExactly(size, 4)) return refuse();
        const std::size_t expected = LevelBytes(w, h);
        // The stored size is compared before the buffer is made, so a wrong value in the file
        // cannot choose the allocation.
        if (GetU32(size) != expected) return refuse();
        std::vector<unsigned char> bytes(expected);
        if (!readExactly(bytes.data(), expected)) return refuse();
        out.levels.push_back(std::move(bytes));
        // Steps exactly as Half does; a different rounding would refuse files the cook has
        // written.
        w = w > 3 ? w >> 1 : 1;
        h = h > 3 ? h >> 1 : 1;
    }
    return true;
}

std::vector<unsigned char> ColourMipChain(const unsigned char* pixels, int width, int height,
                                          int& levelCount) {
    levelCount = 0;
    std::vector<unsigned char> chain;
    if (pixels == nullptr || width <= 0 || height <= 0) return chain;
    const std::size_t base = static_cast<std::size_t>(width) * height * 4;
    // Each level has about a quarter of the pixels above it, so the sum tends to 4/3 of the base:
    // 4 x 4 needs 64 + 16 + 4 = 84 bytes and reserves 89. Strips one pixel wide shrink only by
    // half and may make the vector grow again.
    chain.reserve(base * 4 / 3 + 4);
    Level level;
    level.width = width;
    level.height = height;
    level.pixels.assign(pixels, pixels + base);
    for (;;) {
        chain.insert(chain.end(), level.pixels.begin(), level.pixels.end());
        ++levelCount;
        if (level.width == 1 && level.height == 1) return chain;
        level = Half(level, TextureUsage::Colour);
    }
}

}  // namespace quorin::core
