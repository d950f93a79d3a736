// quorin_launcher with its update service pointed at a test's loopback site:
// QUORIN_TEST_SITE is the site's base address and QUORIN_TEST_CA the
// authority that signed it. With QUORIN_TEST_NOTES, after each frame it
// writes the visible controls to that file, one a line: name, then x, y,
// width and height in window pixels, separated by tabs; the tooltip shown,
// if any, as one more line named "dica:" and its text; and every text the
// frame drew, one a line, to the same name with ".textos" added. Without
// these it is the launcher as shipped.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/web_download.h"
#include "ui/input_router.h"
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
        auto texts = std::make_shared<std::vector<std::string>>();
        hooks.frame_drawn = [target, notes, texts](quorin::editor::UI& ui) {
            // The notes and texts are gathered from the next frame on.
            if (ui.shared->controlNotes != notes.get()) {
                ui.shared->controlNotes = notes.get();
                ui.shared->drawnTexts = texts.get();
                return;
            }
            // Each file is written whole beside its name and then moved over
            // it, so a reader never sees half a frame.
            auto publish = [](const std::string& file, const std::string& content) {
                const std::string partial = file + ".novo";
                std::FILE* out = std::fopen(partial.c_str(), "w");
                if (out == nullptr) return;
                std::fwrite(content.data(), 1, content.size(), out);
                std::fclose(out);
                std::error_code ec;
                std::filesystem::rename(partial, file, ec);
            };
            std::string lines;
            char rect[96];
            auto line = [&](const std::string& name, const Rectangle& r) {
                std::snprintf(rect, sizeof rect, "\t%.0f\t%.0f\t%.0f\t%.0f\n", r.x, r.y, r.width,
                              r.height);
                lines += name + rect;
            };
            for (const auto& n : *notes) line(n.name, n.rect);
            const auto& router = ui.shared->router;
            if (!router.tipShownText.empty())
                line("dica:" + router.tipShownText, router.tipShownRect);
            publish(target, lines);
            std::string drawn;
            for (const std::string& text : *texts) drawn += text + "\n";
            texts->clear();
            publish(target + ".textos", drawn);
        };
    }
    return RunLauncher(argc, argv, WriteFirstMap, hooks);
}
