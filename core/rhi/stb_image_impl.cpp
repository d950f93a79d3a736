// The one copy of stb_image's implementation in the program (the encoder has
// its unit of its own). The build compiles this unit without the sanitizer's
// check of memcpy's pointer arguments: stb copies zero bytes from a null
// buffer when a PNG's first data chunk is empty, which copies nothing but
// trips that check.
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#define STB_IMAGE_IMPLEMENTATION
#include "core/rhi/stb_image_config.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
