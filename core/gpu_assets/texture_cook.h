#pragma once
// Cooked textures: a texture already block-compressed for the GPU with its
// whole mip chain (BC7 for colour and data, BC5 for normal maps), the "QTEX"
// file that stores one, and the uncompressed colour mip chain. Pure CPU work
// on caller-owned data; any thread.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorin::core {

// What a texture's pixels mean; picks the GPU format, the mip averaging and
// the compressor. Any other value counts as Data.
enum class TextureUsage : std::uint8_t {
    Colour = 0,  // sRGB colour with straight alpha: BC7, sRGB decoding
    Data = 1,    // linear data in four channels: BC7
    Normal = 2,  // tangent-space normal in red, green, blue: BC5 of red and green
};

inline constexpr std::uint32_t kFormatBc7Srgb = 0x8E8D;  // GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM
inline constexpr std::uint32_t kFormatBc7 = 0x8E8C;      // GL_COMPRESSED_RGBA_BPTC_UNORM
inline constexpr std::uint32_t kFormatBc5 = 0x8DBD;      // GL_COMPRESSED_RG_RGTC2

// Largest side a cooked texture file may declare.
inline constexpr int kCookedTextureMaxSide = 16384;

struct CookedTexture {
    std::int32_t width = 0;    // pixels of level 0
    std::int32_t height = 0;   // pixels of level 0
    std::uint32_t format = 0;  // one of the three formats above
    // Level i is max(1, width >> i) by max(1, height >> i): ceil(w/4) x ceil(h/4)
    // blocks of 16 bytes, row by row; a complete chain ends at 1 x 1.
    std::vector<std::vector<unsigned char>> levels;
};

// The GPU format of a usage.
std::uint32_t CookedFormat(TextureUsage usage);

// The number of levels of a complete chain: floor(log2(max(width, height))) + 1.
int CookedLevelCount(int width, int height);

// Compresses width x height RGBA pixels with their whole mip chain. False (and
// an empty out value) for a size <= 0 or a null pointer.
bool CookTexture(const unsigned char* pixels, int width, int height, TextureUsage usage,
                 CookedTexture& out);

// Writes the "QTEX" file through a durable write; false for a texture without
// levels (nothing written) or a failed write.
bool WriteCookedTexture(const std::filesystem::path& path, const CookedTexture& texture);

// Reads and checks a "QTEX" file; true only for a complete, consistent file of
// the expected format. The out value is empty after any false return.
bool ReadCookedTexture(const std::filesystem::path& path, std::uint32_t expectedFormat,
                       CookedTexture& out);

// Every level of an uncompressed colour mip chain (sRGB-correct averaging),
// concatenated; levelCount is set to the number of levels (0 and an empty
// result for a size <= 0 or a null pointer).
std::vector<unsigned char> ColourMipChain(const unsigned char* pixels, int width, int height,
                                          int& levelCount);

}  // namespace quorin::core
