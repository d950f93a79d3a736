// quorin_launcher with its update service pointed at a test's loopback site:
// QUORIN_TEST_SITE is the site's base address and QUORIN_TEST_CA the
// authority that signed it. With QUORIN_TEST_NOTES, after each frame it
// writes the visible controls to that file, one a line: name, then x, y,
// width and height in window pixels, separated by tabs. Without these it is
// the launcher as shipped.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/web_download.h"
#include "ui/ui.h"

using namespace quorin::editor::launcher;

int main(int argc, char** argv) {
    StartHooks hooks;
    const char* site = std::getenv("QUORIN_TEST_SITE");
    const char* ca = std::getenv("QUORIN_TEST_CA");
    if (site != nullptr && ca != nullptr) {
        const std::string siteText = site, caFile = ca;
        hooks.prepare_updates = [siteText, caFile](UpdateService& updates) {
            updates.site = siteText;
            updates.fetch = [caFile](const std::string& address, std::string& body,
                                     std::uint64_t cap, const quorin::core::DownloadProgress& p,
                                     std::string& error) {
                quorin::core::DownloadLimits limits;
                limits.ca_file = caFile;
                return quorin::core::DownloadBytes(address, body, cap, p, error, limits);
            };
        };
    }
    const char* notesFile = std::getenv("QUORIN_TEST_NOTES");
    if (notesFile != nullptr && notesFile[0] != '\0') {
        const std::string target = notesFile;
        auto notes = std::make_shared<std::vector<quorin::editor::UIShared::ControlNote>>();
        hooks.frame_drawn = [target, notes](quorin::editor::UI& ui) {
            // The notes are gathered from the next frame on.
            if (ui.shared->controlNotes != notes.get()) {
                ui.shared->controlNotes = notes.get();
                return;
            }
            const std::string partial = target + ".novo";
            std::FILE* out = std::fopen(partial.c_str(), "w");
            if (out == nullptr) return;
            for (const auto& n : *notes)
                std::fprintf(out, "%s\t%.0f\t%.0f\t%.0f\t%.0f\n", n.name.c_str(), n.rect.x,
                             n.rect.y, n.rect.width, n.rect.height);
            std::fclose(out);
            std::error_code ec;
            std::filesystem::rename(partial, target, ec);
        };
    }
    return RunLauncher(argc, argv, WriteFirstMap, hooks);
}
