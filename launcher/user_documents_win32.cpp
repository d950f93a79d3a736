// The documents folder on Windows: the Documents known folder, which follows
// a folder the person moved (to another disk, or into a synchronised one),
// then the "Documents" folder of the user's profile.

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <system_error>

#include "core/foundation/environment.h"
#include "core/foundation/path_text.h"
#include "launcher/user_documents.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::status(p, ec));
}

fs::path KnownDocuments() {
    PWSTR folder = nullptr;
    fs::path found;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder)) &&
        folder != nullptr)
        found = fs::path(folder);
    ::CoTaskMemFree(folder);
    return found;
}

}  // namespace

fs::path UserDocumentsFolder() {
    if (const fs::path known = KnownDocuments(); IsFolder(known)) return known;
    const std::string profile = core::EnvironmentVariable("USERPROFILE");
    if (profile.empty()) return {};
    const fs::path home = core::PathFromUtf8(profile);
    if (IsFolder(home / "Documents")) return home / "Documents";
    return home;
}

}  // namespace quorin::editor::launcher
