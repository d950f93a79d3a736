// Reads arbitrary bytes as the update site's manifest, as a local release-note
// file, as "launcher.settings" and as the desktop's user-dirs.dirs. A manifest
// that reads must hold a checked release; settings must settle into a text
// that reads back to itself; a documents folder named is a complete path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/launcher_settings.h"
#include "launcher/release_manifest.h"
#include "launcher/user_documents.h"

using namespace quorin::editor::launcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ReleaseManifest manifest;
    std::string error;
    if (ParseReleaseManifest(text, manifest, error)) {
        if (!error.empty() || manifest.sha256.size() != 64 ||
            manifest.installer != "QuorinSetup-" + manifest.version.Text() + ".exe")
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    for (const std::string& note : manifest.notes)
        if (note.empty()) std::abort();

    std::vector<std::string> notes;
    if (ParseVersionNotes(text, notes) && notes.size() > 20) std::abort();

    std::istringstream in{std::string(text)};
    const LauncherSettings settings = ReadLauncherSettings(in);
    if (settings.projects.size() > kMaxRecentProjects ||
        settings.projects.size() != settings.last_use.size())
        std::abort();
    // Writing rounds the scale and truncates the centre once; after that the
    // text must stay the same through every read and write.
    std::istringstream once(WriteLauncherSettings(settings));
    const std::string settled = WriteLauncherSettings(ReadLauncherSettings(once));
    std::istringstream again(settled);
    if (WriteLauncherSettings(ReadLauncherSettings(again)) != settled) std::abort();

    const std::filesystem::path documents = DocumentsInUserDirs(text, "/home/ana");
    if (!documents.empty() && !documents.is_absolute()) std::abort();
    return 0;
}
