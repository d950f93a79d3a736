// The screen-probe dump written after each drawn frame for outside drivers.

#include "studio/screen_probes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include "core/scene/scene_document.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Texts go on one line of tab-separated fields.
std::string Flat(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Each separator becomes one space, so the length stays the same and a label holding a tab
        // or line break cannot add a field or a line to the dump.
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

long Whole(float v) { return std::lround(v); }

// Every number brings its own leading tab, so the caller writes the line's name first and adds the
// line end after this.
void AddRect(std::string& out, Rectangle r) {
    out += '\t' + std::to_string(Whole(r.x)) + '\t' + std::to_string(Whole(r.y)) + '\t' +
           std::to_string(Whole(r.width)) + '\t' + std::to_string(Whole(r.height));
}

// Unlike AddRect this writes a complete line, line end included.
void AddProbe(std::string& out, const std::string& name, Vector2 p) {
    out += "sonda\t" + Flat(name) + '\t' + std::to_string(Whole(p.x)) + '\t' +
           std::to_string(Whole(p.y)) + '\n';
}

}  // namespace

ScreenProbes ScreenProbes::FromEnvironment() {
    const char* file = std::getenv("QUORIN_SONDAS");
    // An unset variable and an empty one are treated alike: both give the default-constructed
    // object.
    if (file == nullptr || *file == '\0') return ScreenProbes();
    return ScreenProbes(std::filesystem::path(file));
}

// Builds the whole dump in memory before Dump hands it to Write. The first field of each line
// tells its kind, and sections whose menu, palette or dialog is closed add no lines.
std::string ScreenProbes::Text(const MapEditor& editor, const EditorContext& context, const UI& ui,
                               const core::SceneDocument& document, const ProbeFrame& frame) {
    std::string out;
    out.reserve(4096);
    out += "quadro\t" + std::to_string(frame.frame) + '\n';
    char scale[32];
    // "%g" drops trailing zeros, so a scale of 1 is written "1" and 1.25 stays "1.25", where
    // std::to_string would give six decimals.
    std::snprintf(scale, sizeof scale, "%g", static_cast<double>(ui.scale));
    out += "janela\t" + std::to_string(frame.pixelWidth) + '\t' +
           std::to_string(frame.pixelHeight) + '\t' + scale + '\n';

    for (const ControlAnchor& a : editor.anchors) {
        out += "ancora\t" + Flat(a.name) + '\t' + std::to_string(a.index);
        AddRect(out, a.rect);
        out += '\n';
    }

    for (std::size_t slot = 0; slot < editor.statusTexts.size(); ++slot) {
        const Rectangle r = editor.statusRects[slot];
        // A slot is left out only when it has neither text nor a positive width. Skipping does not
        // renumber: if slot 1 is left out, the next line still says 2.
        if (editor.statusTexts[slot].empty() && !(r.width > 0.0f)) continue;
        out += "barra\t" + std::to_string(slot) + '\t' + Flat(editor.statusTexts[slot]);
        // The status rectangle passes through ui.R first, while the anchors above are written as
        // stored.
        AddRect(out, ui.R(r.x, r.y, r.width, r.height));
        out += '\n';
    }

    AddProbe(out, "TestToolbarSave", editor.TestToolbarSave(ui));
    static constexpr int kMenus[] = {0, 1, 2, 3, 4, 5, 10, 22, 23, 6, 8, 7, 25};
    // The name carries the menu's number, not its place in the table: the seventh line is
    // "TestMenuTitle/10".
    for (int menu : kMenus) {
        AddProbe(out, "TestMenuTitle/" + std::to_string(menu), editor.TestMenuTitle(ui, menu));
    }
    for (int axis = 0; axis < 3; ++axis) {
        AddProbe(out, "TestViewAxis/" + std::to_string(axis), editor.TestViewAxis(ui, axis));
    }
    if (editor.menus.openMenu >= 0) {
        for (const MenuItem& item : editor.MenuItems(context, editor.menus.openMenu)) {
            // The probe is named by its label but located by command and argument, so an entry
            // without a label would have no usable name.
            if (item.separator || !item.enabled || item.label.empty()) continue;
            AddProbe(out, "TestMenuItem/" + item.label,
                     editor.TestMenuItem(context, ui, item.command, item.argument));
        }
    }
    if (editor.palette.paletteOpen) {
        const int first = editor.palette.paletteFirst;
        const int rows = static_cast<int>(editor.palette.paletteRows.size());
        // Indices count from the start of the full list, not from the first row shown:
        // paletteFirst 5 with three rows gives 5, 6 and 7.
        for (int i = first; i < first + rows; ++i) {
            AddProbe(out, "TestPaletteRow/" + std::to_string(i), editor.TestPaletteRow(i));
        }
    }
    for (const MapEditor::HistoryPanelState::RevertButton& b : editor.historyPanel.buttons) {
        AddProbe(out, "TestAuthoringRevert/" + std::to_string(b.id),
                 editor.TestAuthoringRevert(b.id));
    }
    for (int button = 0; button < 3; ++button) {
        const Vector2 p = editor.TestPromptButton(context, ui, button);
        // A negative x ends the series, so the buttons after it are not asked for.
        if (p.x < 0.0f) break;
        AddProbe(out, "TestPromptButton/" + std::to_string(button), p);
    }
    AddProbe(out, "TestMessageBox", editor.TestMessageBox());
    if (editor.mapsDialog.mapsOpen) AddProbe(out, "TestMapsApply", editor.TestMapsApply(ui));

    out += "modo\t" + std::to_string(static_cast<int>(editor.CurrentMode())) + '\t' +
           (document.Dirty() ? "1" : "0") + '\t' + std::to_string(document.revision) + '\n';
    return out;
}

// The text goes to a neighbouring ".tmp" file that then replaces the real one, so a driver reading
// at any moment does not meet a half-written dump. False leaves one sentence in `error`.
bool ScreenProbes::Write(const std::string& text, std::string& error) const {
    std::filesystem::path temporary = file_;
    temporary += ".tmp";
    {
        // The enclosing block closes the stream before the rename, which Windows can refuse for an
        // open file. Binary mode keeps '\n' as a single byte.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "Não foi possível criar o arquivo de sondas " + temporary.string() + ".";
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing here makes a failed write, such as on a full disk, show in the stream's state
        // while it can still be reported; the destructor would swallow it.
        out.flush();
        if (!out) {
            error = "Não foi possível gravar o arquivo de sondas " + temporary.string() + ".";
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, file_, code);
    if (code) {
        error = "Não foi possível substituir o arquivo de sondas " + file_.string() + ": " +
                code.message() + ".";
        // `code` is reused here, so the message above has to be composed first.
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

void ScreenProbes::Dump(const MapEditor& editor, const EditorContext& context, const UI& ui,
                        const core::SceneDocument& document, const ProbeFrame& frame) {
    if (!Active()) return;
    std::string error;
    if (Write(Text(editor, context, ui, document, frame), error)) {
        failureTold_ = false;
    } else if (!failureTold_) {
        // One message per run of failures: without this flag a blocked file would print a line on
        // every frame. The next successful write arms it again.
        failureTold_ = true;
        std::cerr << error << '\n';
    }
}

}  // namespace quorin::editor
