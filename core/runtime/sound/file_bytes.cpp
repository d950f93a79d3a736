#include "core/runtime/sound/file_bytes.h"

#include <fstream>
#include <new>

namespace quorin::core {

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // A stream opens the path in its own form on every system (UTF-16 on
    // Windows), where fopen would take it through the ANSI code page.
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bool ok = true;
    try {
        char chunk[65536];
        for (;;) {
            file.read(chunk, sizeof chunk);
            const auto got = static_cast<std::size_t>(file.gcount());
            bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(chunk),
                         reinterpret_cast<const std::uint8_t*>(chunk) + got);
            if (got < sizeof chunk) break;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (file.bad()) ok = false;
    return ok;
}

}  // namespace quorin::core
