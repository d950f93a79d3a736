// The icon font of Linux systems: Material Icons from Debian's
// fonts-material-design-icons-iconfont.

#include "core/platform/paths.h"
#include "ui/icons.h"

namespace quorin::editor::icon {

std::string SystemIconFontPath() {
    static const char* const kPaths[] = {
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
        "/usr/local/share/fonts/MaterialIcons-Regular.ttf",
    };
    for (const char* path : kPaths) {
        if (core::PathExists(path)) return path;
    }
    return std::string();
}

const int* SystemIconTable() { return Material; }

}  // namespace quorin::editor::icon
