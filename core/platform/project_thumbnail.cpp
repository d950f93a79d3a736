// The thumbnail name hashes the folder's canonical text with ASCII letters
// folded, so case, separators, "." and ".." and trailing slashes do not
// change it.

#include "core/platform/project_thumbnail.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/foundation/environment.h"
#include "core/foundation/fnv.h"
#include "core/foundation/path_text.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

std::string EnvironmentOr(const char* name) { return EnvironmentVariable(name); }

// LOCALAPPDATA when set and not empty, else the XDG cache folder (a relative
// XDG value is ignored, as its rules say), else ~/.cache.
fs::path CacheBase() {
    const std::string local = EnvironmentOr("LOCALAPPDATA");
    if (!local.empty()) return PathFromUtf8(local);
    const std::string xdg = EnvironmentOr("XDG_CACHE_HOME");
    if (!xdg.empty() && PathFromUtf8(xdg).is_absolute()) return PathFromUtf8(xdg);
    const std::string home = EnvironmentOr("HOME");
    if (!home.empty()) return PathFromUtf8(home) / ".cache";
    return {};
}

// Generic text: every separator a single "/", a bare root a single "/".
std::string GenericText(const fs::path& p) {
    std::string text;
    std::size_t index = 0;
    const std::size_t rootDirectoryIndex = p.has_root_name() ? 1 : 0;
    bool previousWasName = false;
    for (const fs::path& element : p) {
        const std::u8string s = element.u8string();
        if (index == 0 && p.has_root_name()) {
            text.append(s.begin(), s.end());
            previousWasName = false;
        } else if (index == rootDirectoryIndex && p.has_root_directory()) {
            text.push_back('/');
            previousWasName = false;
        } else {
            if (previousWasName) text.push_back('/');
            text.append(s.begin(), s.end());
            previousWasName = true;
        }
        ++index;
    }
    return text;
}

std::uint64_t FoldedHash(std::string_view text) {
    std::uint64_t hash = FnvSeed;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x41 && c <= 0x5A) c = static_cast<unsigned char>(c + 0x20);
        hash ^= c;
        hash *= FnvPrime;
    }
    return hash;
}

}  // namespace

fs::path ProjectThumbnailFile(const fs::path& projectFolder) {
    if (projectFolder.empty()) return {};
    std::error_code ec;
    fs::path chosen = fs::absolute(projectFolder, ec);
    if (!ec) {
        fs::path canonical = fs::weakly_canonical(chosen, ec);
        if (!ec) chosen = std::move(canonical);
    }
    if (ec) chosen = projectFolder;

    std::string text = GenericText(chosen);
    while (text.size() > 1 && text.back() == '/') text.pop_back();

    const fs::path base = CacheBase();
    if (base.empty()) return {};
    return base / "QUORIN" / "cache" / "projetos" / ProjectThumbnailName(text);
}

std::string ProjectThumbnailName(std::string_view genericText) {
    static const char kDigits[] = "0123456789abcdef";
    std::uint64_t hash = FoldedHash(genericText);
    std::string name = "projeto_0000000000000000.png";
    for (int i = 0; i < 16; ++i) {
        name[static_cast<std::size_t>(8 + 15 - i)] = kDigits[hash & 0xF];
        hash >>= 4;
    }
    return name;
}

}  // namespace quorin::core
