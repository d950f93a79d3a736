// The dock panels "replays" and "scripts": the recorded matches with their
// buttons, and the script check and the last match's console.

#include <algorithm>
#include <string>

#include "core/foundation/path_text.h"
#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

// Draws two dock panels anew on each call and turns clicks into commands. The buttons do no work
// of their own: they hand a Command to Execute, while the rows come from member state filled
// elsewhere. The replay list is read whenever replaysListed is false, so clearing that flag is how
// a button asks for a fresh listing on the next draw. Both panels lay out rows in unscrolled
// coordinates between BeginScroll and EndScroll, and EndScroll needs the full content height,
// skipped rows included.
std::string ReplaySizeText(std::uint64_t bytes) {
    // All bits set marks an unknown size; without this test it would be printed as an enormous
    // number of KB.
    if (bytes == ~std::uint64_t{0}) return "? KB";
    // Rounds up without adding to bytes first, so large sizes cannot wrap: 0 gives 0 KB, 1 and
    // 1024 give 1 KB, 1025 gives 2 KB.
    return std::to_string(bytes / 1024u + (bytes % 1024u != 0 ? 1u : 0u)) + " KB";
}

void MapEditor::DrawReplaysPanel(EditorContext& ctx, const UI& ui, Rectangle area) {
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    // 1. Listing.
    if (!replaysListed) {
        // The flag is set whatever the read finds, so an empty folder is not read again on every
        // frame.
        ReadReplays();
        replaysListed = true;
    }
    const int count = static_cast<int>(replaysPanel.list.size());
    // The selection is only an index and may be negative or past the end of a list read again;
    // either counts as nothing chosen and disables the buttons that need a replay.
    const bool chosen = replaysPanel.selection >= 0 && replaysPanel.selection < count;
    const bool verifying = !replays.pending.empty();
    const bool runtime = !runtimeProgram.empty();
    // 2. Header.
    ui.Box(x, y, w, 32.0f, tk::PanelBg);
    tk::ButtonStyle style;
    style.fontSize = 12.0f;
    // Measures with the same 12 point size as style.fontSize; the two must change together or
    // labels stop fitting their buttons.
    auto width = [&ui](const char* label, int icon) {
        return tk::ButtonWidth(ui, label, icon, 12.0f);
    };
    // 3. Buttons: two from the left, three from the right.
    float left = x + 8.0f;
    style.kind = 0;
    style.icon = 125;
    style.enabled = !playRunning && runtime;
    float bw = width("Gravar partida", 125);
    if (tk::Button(ui, "Gravar partida", left, y + 4.0f, bw, 24.0f, style,
                   runtime ? "Abrir o jogo gravando a partida (salva o mapa antes)"
                           : "Este mundo não tem um runtime de jogo para gravar partidas")) {
        Execute(ctx, Command::RecordMatch, 0);
    }
    left += bw + 4.0f;
    style.kind = 2;
    style.icon = 34;
    style.enabled = true;
    bw = width("Atualizar", 34);
    if (tk::Button(ui, "Atualizar", left, y + 4.0f, bw, 24.0f, style,
                   "Ler de novo a pasta replays do projeto")) {
        replaysListed = false;
    }
    // From here `right` is the left edge of the last button placed. Each width is subtracted
    // before drawing, so the code order Lixeira, Verificar, Assistir appears reversed on screen.
    float right = x + w - 8.0f;
    style.kind = 3;
    style.icon = 21;
    // Blocked while a verification is pending, so the button cannot recycle a replay during the
    // check.
    style.enabled = chosen && !verifying;
    bw = width("Lixeira", 21);
    right -= bw;
    if (tk::Button(ui, "Lixeira", right, y + 4.0f, bw, 24.0f, style,
                   std::string("Mandar o replay escolhido para a ") + TrashName())) {
        Execute(ctx, Command::RecycleReplay, 0);
        replaysListed = false;
    }
    // The label changes with the state, so its width is measured afterwards and Assistir, placed
    // to its left, shifts along with it.
    const char* verifyLabel = verifying ? "Verificando..." : "Verificar";
    style.kind = 0;
    style.icon = 92;
    style.enabled = chosen && !verifying && runtime;
    bw = width(verifyLabel, 92);
    right -= bw + 4.0f;
    if (tk::Button(ui, verifyLabel, right, y + 4.0f, bw, 24.0f, style,
                   "Rodar o replay escondido e conferir se a partida se repete igual")) {
        Execute(ctx, Command::VerifyReplay, 0);
    }
    style.kind = 1;
    style.icon = 5;
    style.enabled = chosen && !playRunning && runtime;
    bw = width("Assistir", 5);
    right -= bw + 4.0f;
    if (tk::Button(ui, "Assistir", right, y + 4.0f, bw, 24.0f, style,
                   "Abrir o jogo reproduzindo o replay escolhido")) {
        Execute(ctx, Command::WatchReplay, 0);
    }
    NoteControl(ui, "Replays/Assistir", right, y + 4.0f, bw, 24.0f, -1);
    // 4.
    tk::Separator(ui, x, y + 31.0f, w);
    // 5. Nothing to list.
    if (replaysPanel.list.empty()) {
        // Returns before BeginScroll, so no scroll region is left open.
        ui.Label("Nenhum replay ainda: Gravar partida grava um em replays, na pasta do projeto.",
                 x + 12.0f, y + 40.0f, w - 24.0f, 24.0f, 13.0f, tk::TextMuted, 0);
        return;
    }
    // 6. The list.
    const float listY = y + 32.0f, listH = h - 32.0f;
    UI inner = tk::BeginScroll(ui.Scoped("replays"), replaysScroll, x, listY, w, listH);
    const auto [first, last] = tk::VisibleRows(replaysScroll.scrollTop, listH, 24.0f, count);
    // `count` was taken before the buttons ran, and a command may have changed the list since, so
    // the live size is tested on each pass as well.
    for (int i = first; i <= last && i < static_cast<int>(replaysPanel.list.size()); ++i) {
        const ReplayEntry& entry = replaysPanel.list[static_cast<std::size_t>(i)];
        // No scroll offset here: with listY at 100, row 5 sits at 220 however far the list is
        // scrolled.
        const float rowY = listY + 24.0f * static_cast<float>(i);
        const bool selected = i == replaysPanel.selection;
        // The row's id comes from the path, not the index, so it stays with the same replay when a
        // new listing changes the order.
        const std::uint32_t row =
            tk::Row(inner, HashId(core::Utf8Of(entry.path), 0), x, rowY, w, 24.0f, selected, false);
        const Color main = selected ? tk::Text : tk::TextSecondary;
        inner.Icon(95, x + 19.0f, rowY + 12.0f, 14.0f, main);
        inner.Label(entry.name, x + 34.0f, rowY, w - 160.0f, 24.0f, 13.0f, main, 0);
        inner.Label(ReplaySizeText(entry.size), x, rowY, w - 12.0f, 24.0f, 12.0f,
                    selected ? tk::Text : tk::TextMuted, 2);
        NoteControl(inner, "Replays/" + entry.name, x, rowY, w, 24.0f, -1);
        // Selection comes before the command below, because Execute is passed 0 and not the row:
        // the choice travels through replaysPanel.selection.
        if (row & (tk::kRowClicked | tk::kRowDoubleClicked)) replaysPanel.selection = i;
        if (row & tk::kRowDoubleClicked) Execute(ctx, Command::WatchReplay, 0);
    }
    // The height covers the whole list, not just the drawn rows: 10 replays give 240.
    tk::EndScroll(inner, ui, replaysScroll, x, listY, w, listH, 24.0f * static_cast<float>(count));
}

// Y is a running cursor that each section moves down by the height it used; its final value
// becomes the scroll height, so a new section must advance it too.
void MapEditor::DrawScriptsPanel(EditorContext& ctx, const UI& ui, Rectangle area) {
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    // 1, 2. Toolbar.
    ui.Box(x, y, w, 32.0f, tk::PanelBg);
    struct Tool {
        const char* label;
        int icon;
        bool enabled;
        const char* tooltip;
        Command command;
    };
    // Checking scripts and reading the console need hasScripts; opening the project folder works
    // without any.
    const Tool tools[3] = {
        {"Verificar scripts", 92, hasScripts,
         "Conferir os .qsl do projeto com o compilador do jogo", Command::CheckScripts},
        {"Abrir no VS Code", 104, true, "Abrir a pasta do projeto no VS Code, a IDE dos scripts",
         Command::OpenScriptsInCode},
        {"Ler o console", 94, hasScripts,
         "Ler de novo o que a última partida escreveu com `escreva` (replays/console.txt)",
         Command::ShowLastConsole},
    };
    float left = x + 8.0f;
    for (const Tool& tool : tools) {
        tk::ButtonStyle style;
        style.kind = 0;
        style.icon = tool.icon;
        style.fontSize = 12.0f;
        style.enabled = tool.enabled;
        const float bw = tk::ButtonWidth(ui, tool.label, tool.icon, 12.0f);
        if (tk::Button(ui, tool.label, left, y + 4.0f, bw, 24.0f, style, tool.tooltip)) {
            Execute(ctx, tool.command, 0);
        }
        left += bw + 4.0f;
    }
    // 3, 4.
    tk::Separator(ui, x, y + 31.0f, w);
    const float top = y + 32.0f, visible = h - 32.0f;
    UI inner = tk::BeginScroll(ui, scriptsScroll, x, top, w, visible);
    // Caps the text column at 860 on wide panels: a width of 1200 gives 860, a width of 500 gives
    // 476.
    const float X = x + 12.0f, W = std::min(860.0f, w - 24.0f);
    float Y = y + 40.0f;
    // Rows wholly outside the visible window are skipped: a console can be long.
    const float viewTop = top + scriptsScroll.scrollTop, viewBottom = viewTop + visible;
    // Inclusive at both ends, so partly visible rows are drawn. With viewTop at 300, a 24 high row
    // at 280 ends at 304 and is kept; one at 270 ends at 294 and is skipped.
    auto shown = [&](float rowY, float rowH) {
        return rowY + rowH >= viewTop && rowY <= viewBottom;
    };
    // 5, 6. Diagnostics.
    inner.Label("Diagnósticos", X, Y, W, 20.0f, 13.0f, tk::Text, 0, true);
    Y += 24.0f;
    if (!hasScripts) {
        // Notice returns the height it took, which depends on the text and W, so the cursor moves
        // by that plus a gap of 8.
        Y += tk::Notice(inner, tk::Tone::Information,
                        "Este projeto não tem scripts. Um projeto novo nasce com "
                        "scripts/principal.qsl.",
                        X, Y, W) +
             8.0f;
    } else if (scripts.issues.empty()) {
        Y += tk::Notice(inner, tk::Tone::Success, "Nenhum problema na última verificação.", X, Y,
                        W) +
             8.0f;
    } else {
        for (const std::string& line : scripts.issues) {
            if (shown(Y, 24.0f)) {
                // Severity is read from the wording: "erro" or "Erro" anywhere in the line picks
                // the error icon, other lines get the warning one.
                const bool error = line.find("erro") != std::string::npos ||
                                   line.find("Erro") != std::string::npos;
                inner.Icon(error ? 91 : 90, X + 7.0f, Y + 12.0f, 13.0f,
                           error ? tk::Error : tk::Warning);
                inner.Label(line, X + 20.0f, Y, W - 20.0f, 24.0f, 13.0f, tk::TextSecondary, 0);
                inner.Tip(line, X, Y, W, 24.0f);
            }
            // Advances for skipped rows too; otherwise later rows and the total height would
            // depend on the scroll position.
            Y += 24.0f;
        }
    }
    // 7, 8. The console.
    Y += 12.0f;
    inner.Label("Console da última partida", X, Y, W, 20.0f, 13.0f, tk::Text, 0, true);
    Y += 24.0f;
    if (scripts.console.empty()) {
        inner.Label("A última partida não escreveu nada. `escreva` vai para replays/console.txt.",
                    X, Y, W, 24.0f, 13.0f, tk::TextMuted, 0);
        Y += 24.0f;
    } else {
        const float n = static_cast<float>(scripts.console.size());
        // Drawn before the lines so that it lies behind them, and sized for the whole console with
        // 4 of padding above and below: 3 lines give 68.
        inner.Frame(X, Y, W, 20.0f * n + 8.0f, 2.0f, tk::Recessed, tk::ControlBorder);
        float lineY = Y + 4.0f;
        for (const std::string& line : scripts.console) {
            if (shown(lineY, 20.0f)) {
                inner.Label(line, X + 8.0f, lineY, W - 16.0f, 20.0f, 12.0f, tk::TextSecondary, 0);
            }
            lineY += 20.0f;
        }
        // lineY began 4 below Y, so adding 8 - 4 lands on the frame's bottom edge: for 3 lines, 4
        // + 60 + 4 = 68 below the old Y.
        Y = lineY + 8.0f - 4.0f;
    }
    // 9.
    tk::EndScroll(inner, ui, scriptsScroll, x, top, w, visible, Y - top + 12.0f);
}

}  // namespace quorin::editor
