#pragma once
// Reads ZIP archives (model packs, terrain materials, plants) without unpacking
// them to disk: single-volume archives without ZIP64, stored or deflated entries
// of at most 256 MiB each, no encryption. Every refusal is a Portuguese sentence
// naming the archive or the entry, for the person or the AI client that named it.
// Both operations only read; any thread may call them, also on one archive at once.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::core {

// One file of an archive. Sizes, CRC and offset come from the central directory,
// so entries written with a trailing data descriptor read normally.
struct ZipEntry {
    std::string name;  // exactly as stored: no code-page conversion, no path checks
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t crc32 = 0;
    // Absolute offset of the local header, including bytes put in front of the
    // archive (a self-extracting stub, for example).
    std::uint32_t headerOffset = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    std::uint16_t flags = 0;   // bit 0: encrypted
};

// The largest entry ExtractZipEntry hands over (exactly this size is allowed).
inline constexpr std::uint32_t ZipEntryLimit = 256u * 1024u * 1024u;

// Lists the files of the archive in central-directory order, leaving out folders.
// On failure the list may hold what was read before the problem; do not use it.
bool ListZipEntries(const std::filesystem::path& archive, std::vector<ZipEntry>& entries,
                    std::string& message);

// Reads one entry (as listed) into `output`, inflating it and checking its size
// and CRC-32. Reopens the archive on every call. On failure `output` is empty.
bool ExtractZipEntry(const std::filesystem::path& archive, const ZipEntry& entry,
                     std::vector<std::uint8_t>& output, std::string& message);

// The same two operations over an archive already in memory; `label` names it in
// the messages.
bool ListZipEntriesInMemory(std::span<const std::uint8_t> archive, const std::string& label,
                            std::vector<ZipEntry>& entries, std::string& message);
bool ExtractZipEntryInMemory(std::span<const std::uint8_t> archive, const std::string& label,
                             const ZipEntry& entry, std::vector<std::uint8_t>& output,
                             std::string& message);

// Entry names are returned as stored. Every caller that writes an entry to disk
// or builds a path from its name checks it here first: the first problem as a
// sentence (empty, absolute, drive letter, backslash, a ".." part or a NUL byte),
// or empty text when the name is safe to join below a destination folder.
std::string ZipEntryNameProblem(std::string_view name);
bool ZipEntryNameValid(std::string_view name);

}  // namespace quorin::core
