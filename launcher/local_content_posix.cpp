// Opening documents, folders and addresses on freedesktop.org systems: the
// desktop opener receives the target as one argument word.

#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "launcher/local_content.h"

namespace quorin::editor::launcher {

namespace fs = std::filesystem;

namespace detail {

std::filesystem::path DesktopOpener() { return "xdg-open"; }

}  // namespace detail

bool OpenWithSystem(const std::string& target, std::string& error) {
    if (target.empty()) {
        error = "Nada para abrir.";
        return false;
    }
    // One argument word: the opener receives the target exactly as given.
    if (!core::LaunchProgram(detail::DesktopOpener(), std::vector<std::string>{target}, {})) {
        error = "O Linux não abriu " + target + ".";
        return false;
    }
    return true;
}

bool RevealInFolder(const fs::path& path, std::string& error) {
    // The desktop opener cannot select a file in a folder window, so it opens
    // the folder that holds it.
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (!core::LaunchProgram(detail::DesktopOpener(), std::vector<std::string>{folder.string()},
                             {})) {
        error = "O Linux não abriu a pasta de " + path.string() + ".";
        return false;
    }
    return true;
}

}  // namespace quorin::editor::launcher
