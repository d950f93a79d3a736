#include "core/foundation/inflate.h"

#include <libdeflate.h>

#include <cstddef>

namespace quorin::core {

int Inflate(void* output, int capacity, const void* input, int length) {
    if (capacity < 0 || length < 0) return 0;
    if ((capacity > 0 && !output) || (length > 0 && !input)) return 0;
    // A decompressor is a few kilobytes and not shareable between threads; one per
    // call keeps this free of shared state for the job workers.
    libdeflate_decompressor* decoder = libdeflate_alloc_decompressor();
    if (!decoder) return 0;
    std::size_t written = 0;
    // The decoder never writes past the capacity; when the stream is damaged or
    // longer, its count is unknown, and 0 never matches an expected non-zero size.
    const libdeflate_result result =
        libdeflate_deflate_decompress(decoder, input, static_cast<std::size_t>(length), output,
                                      static_cast<std::size_t>(capacity), &written);
    libdeflate_free_decompressor(decoder);
    if (result != LIBDEFLATE_SUCCESS) return 0;
    return static_cast<int>(written);
}

}  // namespace quorin::core
