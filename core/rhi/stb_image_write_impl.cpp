// The one copy of stb_image_write's implementation in the program. It only
// ever encodes pixels the program made itself, so the sanitizer trees build
// it optimised and without instrumentation: every capture and gallery picture
// passes through its deflate, which instrumented took about a sixth of an
// editor's start-up to its first capture. The bytes it writes are the same.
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
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "core/rhi/stb_image_config.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
