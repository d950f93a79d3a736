// The desktop opener on freedesktop.org systems.

#include "launcher/local_content.h"

namespace quorin::editor::launcher::detail {

std::filesystem::path DesktopOpener() { return "xdg-open"; }

}  // namespace quorin::editor::launcher::detail
