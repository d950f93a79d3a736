// The dock panels "replays" and "scripts": the recorded matches with their
// buttons, and the script check and the last match's console.

#include <algorithm>
#include <string>

#include "core/foundation/path_text.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

// Rounds up to whole KB: 2048 bytes give "2 KB" and 2049 give "3 KB". All bits set stands for an
// unknown size. Adding the remainder's unit after dividing cannot overflow, as adding 1023 first
// could.
std::string ReplaySizeText(std::uint64_t bytes) {
    if (bytes == ~std::uint64_t{0}) return "? KB";
    return std::to_string(bytes / 1024u + (bytes % 1024u != 0 ? 1u : 0u)) + " KB";
}

// Drawing and acting happen in one pass: each button call returns whether it was pressed, and its
// command runs at once, before the rest of the panel is drawn.
void MapEditor::DrawReplaysPanel(EditorContext& ctx, const UI& ui, Rectangle area) {
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    // 1. Listing.
    if (!replaysListed) {
        // The folder is read only while the flag is down, not on every frame; lowering the flag is
        // how the buttons below ask for a new listing.
        ReadReplays();
        replaysListed = true;
    }
    const int count = static_cast<int>(replaysPanel.list.size());
    // The selection is an index that may outlive a listing, so it is checked against the current
    // count before the buttons rely on it.
    const bool chosen = replaysPanel.selection >= 0 && replaysPanel.selection < count;
    const bool verifying = !replays.pending.empty();
    const bool runtime = !runtimeProgram.empty();
    // 2. Header.
    ui.Box(x, y, w, 32.0f, tk::PanelBg);
    tk::ButtonStyle style;
    style.fontSize = 12.0f;
    // Measures with the same font size as `style`, so the width fits the label that is drawn.
    auto width = [&ui](const char* label, int icon) {
        return tk::ButtonWidth(ui, label, icon, 12.0f);
    };
    // 3. Buttons: two from the left, three from the right.
    float left = x + 8.0f;
    // One style object serves all five buttons, so kind, icon and enabled are set again before
    // each; a forgotten one would carry over from the previous button.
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
        // This frame still shows the old list, because the check at the top has already passed;
        // the next draw reads the folder.
        replaysListed = false;
    }
    float right = x + w - 8.0f;
    style.kind = 3;
    style.icon = 21;
    // Recycling is also held back while a verification is pending.
    style.enabled = chosen && !verifying;
    bw = width("Lixeira", 21);
    // The right-hand buttons are placed from the edge inwards: `right` moves by the button's width
    // before drawing, so Lixeira ends up outermost, then Verificar, then Assistir.
    right -= bw;
    if (tk::Button(ui, "Lixeira", right, y + 4.0f, bw, 24.0f, style,
                   "Mandar o replay escolhido para a Lixeira do Windows")) {
        Execute(ctx, Command::RecycleReplay, 0);
        replaysListed = false;
    }
    // The width is measured from the current label, so the longer text during a verification
    // pushes Assistir to the left.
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
    // 4.
    tk::Separator(ui, x, y + 31.0f, w);
    // 5. Nothing to list.
    if (replaysPanel.list.empty()) {
        ui.Label("Nenhum replay ainda: Gravar partida grava um em replays, na pasta do projeto.",
                 x + 12.0f, y + 40.0f, w - 24.0f, 24.0f, 13.0f, tk::TextMuted, 0);
        return;
    }
    // 6. The list.
    const float listY = y + 32.0f, listH = h - 32.0f;
    UI inner = tk::BeginScroll(ui.Scoped("replays"), replaysScroll, x, listY, w, listH);
    // Only rows in view are drawn. Their positions still count from the top of the whole list: row
    // 10 sits 240 units below listY.
    const auto [first, last] = tk::VisibleRows(replaysScroll.scrollTop, listH, 24.0f, count);
    // `last` is included. The list's size is asked again because `count` was taken before the
    // buttons ran their commands.
    for (int i = first; i <= last && i < static_cast<int>(replaysPanel.list.size()); ++i) {
        const ReplayEntry& entry = replaysPanel.list[static_cast<std::size_t>(i)];
        const float rowY = listY + 24.0f * static_cast<float>(i);
        const bool selected = i == replaysPanel.selection;
        // The row's identity comes from the replay's path, not its index, so it stays with the
        // same replay when a new listing moves it.
        const std::uint32_t row =
            tk::Row(inner, HashId(core::Utf8Of(entry.path), 0), x, rowY, w, 24.0f, selected, false);
        const Color main = selected ? tk::Text : tk::TextSecondary;
        inner.Icon(95, x + 19.0f, rowY + 12.0f, 14.0f, main);
        inner.Label(entry.name, x + 34.0f, rowY, w - 160.0f, 24.0f, 13.0f, main, 0);
        inner.Label(ReplaySizeText(entry.size), x, rowY, w - 12.0f, 24.0f, 12.0f,
                    selected ? tk::Text : tk::TextMuted, 2);
        // A double click selects first, because the command below is given no row and only the
        // selection tells which replay is meant.
        if (row & (tk::kRowClicked | tk::kRowDoubleClicked)) replaysPanel.selection = i;
        if (row & tk::kRowDoubleClicked) Execute(ctx, Command::WatchReplay, 0);
    }
    // Gets the height of all rows, not just the drawn ones: 50 replays make 1200 units.
    tk::EndScroll(inner, ui, replaysScroll, x, listY, w, listH, 24.0f * static_cast<float>(count));
}

}  // namespace quorin::editor
