#pragma once
// Which system an executable was built for, and what a 64-bit Linux ELF
// needs from the machine: its shared libraries and the highest version of
// each versioned symbol family (GLIBC, GLIBCXX, ...). Pure functions of a
// file's bytes; any thread.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::server_tools {

struct SystemNeeds {
    std::vector<std::string> libraries;           // DT_NEEDED names in file order
    std::map<std::string, std::string> versions;  // family -> highest version
    std::string error;                            // empty when the file was read
};

// "windows" for a file starting with "MZ", "linux" for an ELF, else empty.
std::string ExecutablePlatform(const std::filesystem::path& file);
SystemNeeds ReadSystemNeeds(const std::filesystem::path& file);
// The same reading on bytes already in memory.
SystemNeeds ReadSystemNeedsBytes(std::string_view content);
// -1, 0 or 1 comparing dotted versions by the digits of each component.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace quorin::server_tools
