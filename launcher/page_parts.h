#pragma once
// Small pieces the launcher's page files share: path text, button looks and
// the icons of a project's state.

#include <filesystem>
#include <string>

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

}  // namespace quorin::editor::launcher
