#pragma once
// Paths to and from UTF-8 text in a plain std::string, for messages, manifests
// and stored names: the same bytes on Linux and Windows. Pure; any thread.

#include <filesystem>
#include <string>

namespace quorin::core {

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path named by UTF-8 text, whatever the system's own narrow encoding.
inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace quorin::core
