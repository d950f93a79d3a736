#pragma once
// Reading a whole sound file into memory, for the decoders that work on bytes.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorin::core {

// The file's bytes in `bytes` (emptied first). False when the file cannot be
// opened or read whole, or memory runs out; an empty file reads as true.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

}  // namespace quorin::core
