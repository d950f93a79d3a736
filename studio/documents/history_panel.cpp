// The authoring-history panel: every step of the open document's authoring
// history, newest first, with who made it (the person or an AI client), the
// revisions around it, and a "Reverter" button that undoes one chosen step
// without removing the steps after it.

#include <algorithm>
#include <string>

#include "authoring/service/core/authoring_service.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

constexpr float kHeader = 30.0f;
// Row positions, the visible range and the scrolled content height all use this value; they must
// agree or rows would be skipped or cut off.
constexpr float kRow = 28.0f;
const Color kBand{38, 38, 38, 255};

}  // namespace

std::string MapEditor::HistoryAuthor(const core::HistoryMeta& meta) {
    if (!authoring::IsAgent(meta)) return "Você";
    if (meta.client.empty()) return "IA";
    return "IA · " + meta.client;
}

// Zero in reverted_by or reverts means there is no such step. A step already reverted, a step that
// is itself a revert, and one with an empty delta get no button.
bool MapEditor::HistoryRevertible(const authoring::Transaction& step) {
    return step.kind == 1 && step.reverted_by == 0 && step.reverts == 0 && !step.delta.Empty();
}

std::string MapEditor::HistoryStepText(const authoring::Transaction& step) {
    std::string text = step.label;
    // A label "Mover" reverted by step 12 reads "Mover  (revertido pelo #12)".
    if (step.reverted_by != 0) {
        text += "  (revertido pelo #" + std::to_string(step.reverted_by) + ")";
    }
    return text;
}

void MapEditor::DrawHistoryPanel(EditorContext& /*ctx*/, const UI& ui, Rectangle area) {
    // 1.
    historyPanel.buttons.clear();
    // The buttons are cleared and the area recorded ahead of the early returns, so a panel with
    // nothing to show leaves no old rectangles for TestAuthoringRevert to find.
    historyPanel.rect = ui.R(area.x, area.y, area.width, area.height);
    // 2. The header band.
    ui.Box(area.x, area.y, area.width, kHeader, tk::PanelBg);
    ui.Label(
        "Quem fez cada passo. Reverter desfaz um passo escolhido sem apagar o que veio depois.",
        area.x + 12.0f, area.y, area.width - 24.0f, kHeader, 12.0f, tk::TextMuted);
    tk::Separator(ui, area.x, area.y + 29.0f, area.width);
    // 3.
    if (authoring == nullptr) {
        tk::Notice(ui, tk::Tone::Information,
                   "A ponte de IA não está ligada neste editor: o histórico de autoria vem dela.",
                   area.x + 12.0f, area.y + 38.0f, std::min(area.width - 24.0f, 520.0f));
        return;
    }
    // A reference to the live history, not a copy: Revert can change it, so neither steps nor a
    // step taken from it may be used after that call.
    const auto& steps = authoring->history.transactions;
    // 4.
    if (steps.empty()) {
        ui.Label("Nenhum passo desde que o mapa abriu.", area.x + 12.0f, area.y + 38.0f,
                 area.width - 24.0f, 24.0f, 13.0f, tk::TextSecondary);
        return;
    }
    // 5. Newest first; only the visible rows are drawn.
    const int count = static_cast<int>(steps.size());
    const float top = area.y + kHeader;
    const float height = std::max(0.0f, area.height - kHeader);
    UI inner = tk::BeginScroll(ui, historyPanel.scroll, area.x, top, area.width, height);
    const auto [first, last] = tk::VisibleRows(historyPanel.scroll.scrollTop, height, kRow, count);
    // The last visible row is inclusive, and the range is cut to the rows that exist.
    for (int r = std::max(0, first); r <= last && r < count; ++r) {
        // Row 0 is the newest step: with five steps, row 0 reads index 4 and row 4 reads index 0.
        const authoring::Transaction& step = steps[static_cast<std::size_t>(count - 1 - r)];
        const float y = top + static_cast<float>(r) * kRow;
        // Bands follow the row's position and not the step's id, so they shift by one when a step
        // is added.
        if (r % 2 == 1) inner.Box(area.x, y, area.width, kRow, kBand);
        inner.Label("#" + std::to_string(step.id), area.x + 12.0f, y, 48.0f, kRow, 12.0f,
                    tk::TextMuted);
        const bool agent = authoring::IsAgent(step.meta);
        const Color who = agent ? tk::Focus : tk::TextSecondary;
        inner.Icon(agent ? 102 : 100, area.x + 70.0f, y + 14.0f, 14.0f, who);
        inner.Label(HistoryAuthor(step.meta), area.x + 82.0f, y, 150.0f, kRow, 13.0f, who);
        // In a panel 600 wide the text runs from 240 to 398, the revisions end at 484 and the
        // button spans 496 to 588. The 40 minimum keeps the text's width positive in a narrow
        // panel.
        inner.Label(HistoryStepText(step), area.x + 240.0f, y, std::max(40.0f, area.width - 442.0f),
                    kRow, 13.0f, step.reverted_by != 0 ? tk::TextMuted : tk::Text);
        inner.Label(
            std::to_string(step.revision_before) + " → " + std::to_string(step.revision_after),
            area.x, y, area.width - 116.0f, kRow, 12.0f, tk::TextMuted, 2);
        if (!HistoryRevertible(step)) continue;
        const float bx = area.x + area.width - 104.0f;
        // Recorded before the button is drawn, with the same position and size, so the list also
        // holds a button whose click ends the loop.
        historyPanel.buttons.push_back(
            HistoryPanelState::RevertButton{step.id, inner.R(bx, y + 3.0f, 92.0f, 22.0f)});
        if (!tk::Button(inner, "Reverter", bx, y + 3.0f, 92.0f, 22.0f, tk::ButtonStyle{},
                        "Desfazer só este passo; recusa, dizendo por quê, se o que veio depois "
                        "mexeu nos mesmos elementos")) {
            continue;
        }
        // 7. The revert is the person's own step.
        core::HistoryMeta meta;
        // The person is the author even when the step being reverted came from an AI client.
        meta.author = core::HistoryMeta::Author::User;
        meta.label = "Reverter: " + step.label;
        // Copied because the status text needs the id after Revert, when step may no longer be
        // valid.
        const std::uint64_t id = step.id;
        const authoring::Outcome outcome = authoring->Revert(id, meta);
        if (outcome.ok) {
            status = "Passo #" + std::to_string(id) + " revertido. Ctrl Z desfaz.";
        } else {
            // A refusal shows the service's own message, and the general sentence only when that
            // is empty.
            const std::string message = outcome.error.At("message").TextOr("");
            status = message.empty() ? std::string("Não foi possível reverter.") : message;
        }
        // The history has just changed: the rest waits for the next frame.
        break;
    }
    // Also reached after the break, so each BeginScroll gets its EndScroll. The height uses the
    // count taken before any revert.
    tk::EndScroll(inner, ui, historyPanel.scroll, area.x, top, area.width, height,
                  static_cast<float>(count) * kRow);
}

// Gives the centre of the step's button, or (-1, -1) when the last drawing recorded none, as for a
// step scrolled out of view or not revertible.
Vector2 MapEditor::TestAuthoringRevert(std::uint64_t id) const {
    for (const HistoryPanelState::RevertButton& button : historyPanel.buttons) {
        if (button.id == id) {
            return Vector2{button.rect.x + button.rect.width * 0.5f,
                           button.rect.y + button.rect.height * 0.5f};
        }
    }
    return Vector2{-1.0f, -1.0f};
}

}  // namespace quorin::editor
