// quorin_asset_studio as shipped, except that with QUORIN_TEST_NOTES it writes
// after each drawn frame the controls the frame noted, one a line: name, then
// x, y, width and height in window pixels and 1 or 0 for enabled, tab-separated.
// The walks under the display find what to click there. With QUORIN_TEST_TEXTS
// it also writes there the texts the frame drew, one run a line, so a walk can
// read what the person was told.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asset_studio/asset_studio.h"
#include "ui/ui.h"

namespace {

// Written beside and renamed over, so a reader never sees half a frame.
void WriteWhole(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path partial = file.string() + ".novo";
    if (std::FILE* out = std::fopen(partial.string().c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        std::error_code ec;
        std::filesystem::rename(partial, file, ec);
    }
}

}  // namespace

int main(int argc, char** argv) {
    quorin::editor::StudioHooks hooks;
    const char* file = std::getenv("QUORIN_TEST_NOTES");
    const char* textsPath = std::getenv("QUORIN_TEST_TEXTS");
    if (file != nullptr && file[0] != '\0') {
        using Note = quorin::editor::UIShared::ControlNote;
        const std::filesystem::path notesFile = file;
        auto gathered = std::make_shared<std::vector<Note>>();
        const std::filesystem::path textsFile =
            textsPath != nullptr ? std::filesystem::path(textsPath) : std::filesystem::path();
        auto drawn = std::make_shared<std::vector<std::string>>();
        hooks.frame_drawn = [notesFile, gathered, textsFile, drawn](quorin::editor::UI& ui) {
            if (!ui.shared) return;
            // Notes are gathered from the frame after the list is installed.
            if (ui.shared->controlNotes == nullptr) {
                ui.shared->controlNotes = gathered.get();
                if (!textsFile.empty()) ui.shared->drawnTexts = drawn.get();
                return;
            }
            if (!textsFile.empty()) {
                std::string lines;
                for (const std::string& text : *drawn) lines += text + "\n";
                drawn->clear();
                WriteWhole(textsFile, lines);
            }
            std::string text;
            char line[80];
            for (const Note& note : *gathered) {
                std::snprintf(line, sizeof(line), "\t%.0f\t%.0f\t%.0f\t%.0f\t%d\n", note.rect.x,
                              note.rect.y, note.rect.width, note.rect.height, note.enabled ? 1 : 0);
                text += note.name + line;
            }
            WriteWhole(notesFile, text);
        };
    }
    return quorin::editor::RunAssetEditor(argc, argv, hooks);
}
