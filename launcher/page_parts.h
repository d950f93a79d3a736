#pragma once
// Small pieces the launcher's page files share: path text, button looks and
// the icons of a project's state.

#include <cstdint>
#include <filesystem>
#include <string>

#include "launcher/launcher_app.h"
#include "launcher/project_service.h"
#include "ui/kit.h"

namespace quorin::editor::launcher {

inline constexpr int kIconAvailable = 92;
inline constexpr int kIconAbsent = 91;
inline constexpr int kIconWarning = 90;
inline constexpr int kIconInfo = 35;

// The path's UTF-8 text as stored.
inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A launcher button at 14 units; a disabled one still reports its click, so
// the action can say what is missing.
inline tk::ButtonStyle LauncherButton(int kind, int icon, bool enabled = true) {
    tk::ButtonStyle style;
    style.kind = kind;
    style.icon = icon;
    style.enabled = enabled;
    style.clickableWhenDisabled = !enabled;
    style.fontSize = 14.0f;
    return style;
}

// One entry of the recent list as the pages show it.
struct RecentEntry {
    std::filesystem::path folder;
    std::string name;
    bool present = false;   // the folder still holds a project
    std::int64_t last = 0;  // last use, 0 when none is stored
};

inline RecentEntry EntryOf(const ProjectService& projects, std::size_t index) {
    RecentEntry entry;
    entry.folder = projects.settings.projects[index];
    if (index < projects.recent.size()) {
        entry.name = NameOf(projects.recent[index]);
        entry.present = projects.recent[index].isProject;
    }
    if (index < projects.settings.last_use.size()) entry.last = projects.settings.last_use[index];
    return entry;
}

}  // namespace quorin::editor::launcher
