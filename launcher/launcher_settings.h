#pragma once
// "launcher.settings": the launcher's preferences and recent projects, one
// "key value" line each, in the maps folder of the launcher's home.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "core/platform/project_paths.h"

namespace quorin::editor::launcher {

struct LauncherSettings {
    std::string module;  // key of the module row last opened
    bool remember = false;
    bool has_centre = false;
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    std::vector<std::filesystem::path> projects;  // most recent first, at most 8
    std::vector<std::int64_t> last_use;           // seconds since 1970, 0 when unknown
    std::string skip_version;
    float scale = 1.0f;  // 0.75 to 2.0
    bool order_by_name = false;
    bool list_view = false;
};

inline constexpr std::size_t kMaxRecentProjects = 8;

// The file has at most 23 short lines; a file far past that is no settings
// file, and reading it whole would hold the window before it shows.
inline constexpr std::uint64_t kLauncherSettingsSizeLimit = 1024 * 1024;

// home root / "maps" / "launcher.settings".
std::filesystem::path SettingsPath(const core::ProjectPaths& home);
// The whole file text with line feeds (the durable write makes them CR LF).
std::string WriteLauncherSettings(const LauncherSettings& settings);
// Never fails: what does not read is skipped and the rest still counts.
LauncherSettings ReadLauncherSettings(std::istream& in);

// A float as a 32-bit integer truncated toward zero; values outside the range
// are held at its ends and a non-finite value gives 0.
std::int32_t TruncateToInt32(double value);

}  // namespace quorin::editor::launcher
