#include "core/rhi/jpeg_tables.h"

#include <cstddef>

namespace quorin::core {

bool JpegTablesFit(const unsigned char* bytes, int size) {
    if (bytes == nullptr || size < 2 || bytes[0] != 0xFF) return true;
    const std::size_t end = static_cast<std::size_t>(size);
    // Bytes past the end read as 0, as the decoder reads them.
    auto at = [&](std::size_t i) -> unsigned { return i < end ? bytes[i] : 0u; };
    // The decoder takes fill bytes before the start marker too.
    std::size_t i = 1;
    while (i < end && bytes[i] == 0xFF) ++i;
    if (i >= end || bytes[i] != 0xD8) return true;
    ++i;
    while (i < end) {
        // Markers are searched for as the decoder does: anything but 0xFF is
        // skipped (entropy-coded data, stray bytes), fill bytes are skipped,
        // and a stuffed zero, a restart or a marker without length moves on.
        if (bytes[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < end && bytes[i] == 0xFF) ++i;
        if (i >= end) break;
        const unsigned marker = bytes[i++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
        const std::size_t length = at(i) << 8 | at(i + 1);
        if (marker == 0xC4) {
            // The tables follow one another until the segment's length is
            // spent, each a class byte, sixteen counts and its symbols.
            long remaining = static_cast<long>(length) - 2;
            std::size_t table = i + 2;
            while (remaining > 0) {
                unsigned symbols = 0;
                for (std::size_t k = 1; k <= 16; ++k) symbols += at(table + k);
                if (symbols > 256) return false;
                table += 17 + symbols;
                remaining -= 17 + static_cast<long>(symbols);
            }
        }
        i += length < 2 ? 2 : length;
    }
    return true;
}

}  // namespace quorin::core
