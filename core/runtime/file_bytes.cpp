/*
 * Reads a whole file into memory in chunks and returns false when it cannot be opened, read to its
 * end or held in memory.
 */
#include "core/runtime/file_bytes.h"

#include <cstdio>
#include <new>

namespace quorin::core {

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = true;
    try {
        std::uint8_t chunk[65536];
        for (;;) {
            const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
            bytes.insert(bytes.end(), chunk, chunk + got);
            // A short read means end of file or an error; ferror below tells them apart.
            if (got < sizeof chunk) break;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (std::ferror(file) != 0) ok = false;
    std::fclose(file);
    return ok;
}

}  // namespace quorin::core
