// The operating-system-free half of the path helpers: the locator and the
// thin wrappers over the conversions.

#include "core/platform/paths.h"

#include <system_error>

#include "core/foundation/path_text.h"

namespace quorin::core {
namespace {

// A status query that never throws; unreadable locations count as absent.
bool TargetExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::status(p, ec));
}

}  // namespace

std::string NarrowFilePath(const std::filesystem::path& path) { return platform::NarrowPath(path); }

std::filesystem::path PathFromNarrow(std::string_view narrow) { return platform::WidePath(narrow); }

std::filesystem::path ApplicationDirectory() {
    const std::filesystem::path exe = platform::ExecutablePath();
    if (!exe.empty()) return exe.parent_path();
    std::error_code ec;
    std::filesystem::path working = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : working;
}

FileLocator LocatorBesideExecutable() {
    FileLocator locator;
    locator.secondary = ApplicationDirectory();
    return locator;
}

std::string FindFilePath(const FileLocator& locator, std::string_view name) {
    // The name is UTF-8 text; a name with no path form cannot be found.
    const std::filesystem::path relative = platform::WidePath(name);
    if (relative.empty()) return std::string(name);
    std::filesystem::path chosen;
    const std::filesystem::path first = locator.primary / relative;
    if (TargetExists(first)) {
        chosen = first;
    } else if (!locator.secondary.empty()) {
        const std::filesystem::path second = locator.secondary / relative;
        if (TargetExists(second)) chosen = second;
    }
    if (chosen.empty() || Utf8Of(chosen) == name) return std::string(name);
    // One separator throughout where the system has two.
    return platform::NarrowPath(chosen.make_preferred());
}

}  // namespace quorin::core
