// Opening documents, folders and addresses on Windows: Explorer from the
// Windows folder, started as a process (no shell-execute call), decides which
// program opens the target; whether it finds one is not observed.

#include <string>

#include "core/foundation/environment.h"
#include "core/platform/program_launch.h"
#include "launcher/local_content.h"

namespace quorin::editor::launcher {

namespace fs = std::filesystem;

namespace {

fs::path Explorer() {
    std::string folder = core::EnvironmentVariable("SystemRoot");
    if (folder.empty()) folder = core::EnvironmentVariable("WINDIR");
    if (folder.empty()) folder = "C:\\Windows";
    return fs::path(std::u8string(folder.begin(), folder.end())) / "explorer.exe";
}

// Explorer's argument is the target between quotation marks. A quotation mark
// inside would end that argument early and hand Explorer the rest as further
// switches; no Windows path holds one and an address writes it as %22, so
// such a target is not started.
bool Quotable(std::string_view text) { return text.find('"') == std::string_view::npos; }

}  // namespace

bool OpenWithSystem(const std::string& target, std::string& error) {
    if (target.empty()) {
        error = "Nada para abrir.";
        return false;
    }
    if (!Quotable(target) || !core::LaunchProgram(Explorer(), "\"" + target + "\"", {})) {
        error = "O Windows não abriu " + target + ".";
        return false;
    }
    return true;
}

bool RevealInFolder(const fs::path& path, std::string& error) {
    const std::u8string wide = path.u8string();
    std::string text(wide.begin(), wide.end());
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    if (!Quotable(text) || !core::LaunchProgram(Explorer(), "/select,\"" + text + "\"", {})) {
        error = "O Windows não abriu a pasta de " + text + ".";
        return false;
    }
    return true;
}

}  // namespace quorin::editor::launcher
