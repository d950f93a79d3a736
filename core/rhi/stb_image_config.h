// The one configuration of stb_image and stb_image_write that both the
// implementation unit and its callers see: decoding and encoding from memory
// only, without the formats the engine never reads.
#pragma once

#define STBI_NO_STDIO
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

// Defined by stb_image_write's implementation without a declaration in its
// header; the encoder calls them directly.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes,
                                                int x, int y, int n, int* out_len);
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len,
                                             int quality);
