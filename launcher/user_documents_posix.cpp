// The documents folder on a freedesktop desktop: its name in the person's
// language ("Documentos") is kept in user-dirs.dirs, not in the environment.

#include <cstdint>
#include <string>
#include <system_error>

#include "core/foundation/environment.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "launcher/user_documents.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// A few lines, one a folder; a file far past that is no list of folders.
constexpr std::uint64_t kUserDirsSizeLimit = 64 * 1024;

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::status(p, ec));
}

fs::path AbsoluteVariable(const char* name) {
    const fs::path value = core::PathFromUtf8(core::EnvironmentVariable(name));
    return value.is_absolute() ? value : fs::path();
}

}  // namespace

fs::path UserDocumentsFolder() {
    const std::string homeText = core::EnvironmentVariable("HOME");
    if (homeText.empty()) return {};
    const fs::path home = core::PathFromUtf8(homeText);
    if (const fs::path chosen = AbsoluteVariable("XDG_DOCUMENTS_DIR"); IsFolder(chosen))
        return chosen;
    fs::path config = AbsoluteVariable("XDG_CONFIG_HOME");
    if (config.empty()) config = home / ".config";
    // Read as any small file a person's folders hold: a FIFO or a huge file
    // standing there never holds the window.
    const core::FileRead dirs =
        core::ReadRegularFile(config / "user-dirs.dirs", kUserDirsSizeLimit);
    if (dirs.Ok()) {
        if (const fs::path named = DocumentsInUserDirs(dirs.bytes, home); IsFolder(named))
            return named;
    }
    if (IsFolder(home / "Documents")) return home / "Documents";
    return home;
}

}  // namespace quorin::editor::launcher
