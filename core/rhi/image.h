#pragma once
// The CPU image value: pixels in one of 24 formats with optional smaller mip
// levels stored behind the base level, and the rules every image function
// shares (level sizes, format names, reading a pixel as an 8-bit colour).
// Decoding and encoding files live in image_codec.cpp. No state; any thread.

#include <cstdint>
#include <vector>

#include "core/foundation/math_types.h"

// Pixels row after row from the top, levels one after another; `data` is one
// C-heap block that the receiver of a creating function frees with FreeImage.
struct Image {
    void* data = nullptr;
    int width = 0;
    int height = 0;
    int mipmaps = 0;  // levels stored in data, 1 = base only
    int format = 0;   // pixel format code 1..24
};

namespace quorin::core {

// Pixel format codes; 1..13 are uncompressed, 14..24 block-compressed.
enum PixelFormat : int {
    PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
    PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA = 2,
    PIXELFORMAT_UNCOMPRESSED_R5G6B5 = 3,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8 = 4,
    PIXELFORMAT_UNCOMPRESSED_R5G5B5A1 = 5,
    PIXELFORMAT_UNCOMPRESSED_R4G4B4A4 = 6,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 = 7,
    PIXELFORMAT_UNCOMPRESSED_R32 = 8,
    PIXELFORMAT_UNCOMPRESSED_R32G32B32 = 9,
    PIXELFORMAT_UNCOMPRESSED_R32G32B32A32 = 10,
    PIXELFORMAT_UNCOMPRESSED_R16 = 11,
    PIXELFORMAT_UNCOMPRESSED_R16G16B16 = 12,
    PIXELFORMAT_UNCOMPRESSED_R16G16B16A16 = 13,
    PIXELFORMAT_COMPRESSED_DXT1_RGB = 14,
    PIXELFORMAT_COMPRESSED_DXT1_RGBA = 15,
    PIXELFORMAT_COMPRESSED_DXT3_RGBA = 16,
    PIXELFORMAT_COMPRESSED_DXT5_RGBA = 17,
    PIXELFORMAT_COMPRESSED_ETC1_RGB = 18,
    PIXELFORMAT_COMPRESSED_ETC2_RGB = 19,
    PIXELFORMAT_COMPRESSED_ETC2_EAC_RGBA = 20,
    PIXELFORMAT_COMPRESSED_PVRT_RGB = 21,
    PIXELFORMAT_COMPRESSED_PVRT_RGBA = 22,
    PIXELFORMAT_COMPRESSED_ASTC_4x4_RGBA = 23,
    PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA = 24,
};

// Bytes of one level; 0 for a code outside 1..24. Compressed levels count
// whole blocks (4 x 4 pixels; 8 x 8 for ASTC 8x8), so a 5 x 5 DXT1 level is 32.
int PixelDataSize(int width, int height, int format);
// "GRAYSCALE" .. "ASTC_8x8_RGBA", "UNKNOWN" outside 1..24; static text.
const char* PixelFormatName(int format);
// Frees the pixel block (null allowed); the record is not to be used again.
void FreeImage(Image image);
// Converts the image in place to an uncompressed format (1..13); compressed
// sources and targets are refused with a warning. Stored smaller levels are
// rebuilt from the converted base level.
void ConvertImage(Image* image, int format);

// One base-level pixel as an 8-bit colour; transparent black with a warning
// when out of bounds or compressed.
Color ImagePixel(const Image& image, int x, int y);
// Every base-level pixel row by row; empty for an empty image.
std::vector<Color> ImageColors(const Image& image);
// The same in a C-heap array the caller frees with free; null when empty.
Color* ImageColorArray(const Image& image);

// Half-float bit conversions shared by every format rule.
float HalfToFloat(std::uint16_t half);
std::uint16_t FloatToHalf(float value);

// Decodes an image held in memory; the file type is an extension with its dot
// (".png"). Failure gives null data and a warning.
Image DecodeImage(const char* extension, const unsigned char* bytes, int size);
// Reads a whole file and decodes it by the path's last extension.
Image LoadImageFile(const char* path);
// Encodes the base level by the path's extension (.png .bmp .tga .jpg .jpeg
// .raw, any letter case) and writes the file durably; true when written.
bool SaveImageFile(const Image& image, const char* path);
// The base level as a PNG in a C-heap block the caller frees with free; the
// extension must be ".png" or ".PNG". Null with *size 0 on failure.
unsigned char* EncodeImage(const Image& image, const char* extension, int* size);
// Raw DEFLATE (no zlib header or checksum) in a C-heap block; null and
// *outLength 0 on failure.
unsigned char* DeflateBytes(const unsigned char* bytes, int size, int* outLength);

namespace detail {
// The base level expanded to RGBA8 in a C-heap array (not filled for
// compressed formats); null for an empty image.
Color* ColorsOf(const Image& image);
// True when the bytes cannot hold the pixels their BMP, TGA, JPEG or Radiance
// header declares, or a PNG data chunk runs past their end. Every decode asks
// it before stb_image allocates, whatever the extension, because those
// decoders fill missing bytes with zeros or size their buffers by the claim.
bool ShorterThanItsPixels(const unsigned char* bytes, int size);
}  // namespace detail

}  // namespace quorin::core
