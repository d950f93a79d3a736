// The recovery, replace and leave questions drawn as a centred dialog, and a
// click on one of its buttons turned into the answer.

#include <algorithm>
#include <cmath>

#include "studio/map_editor.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Shared by LayoutPrompt, which reserves it at the bottom of the panel, and DrawPrompt, which
// hands it to BeginDialog; the buttons only sit inside the drawn footer while both use the same
// value.
constexpr float kFooter = 52.0f;
constexpr int kRecoveryIcon = 96, kLeaveIcon = 90, kErrorIcon = 91;

}  // namespace

// Works out every rectangle without drawing anything, so that DrawPrompt and TestPromptButton
// agree on where a button is. A canvas 1280 wide gives a panel of 560 and lines of 496; one 400
// wide gives 368 and 304.
MapEditor::PromptLayout MapEditor::LayoutPrompt(const Prompt& prompt, const UI& ui) const {
    PromptLayout layout;
    const Vector2 canvas = tk::CanvasSize(ui);
    const float width = std::min(canvas.x - 32.0f, 560.0f);
    const float textWidth = width - 64.0f;
    for (const std::string& line : prompt.lines) {
        for (std::string& wrapped : ui.Wrap(line, textWidth, 13.0f)) {
            layout.lines.push_back(std::move(wrapped));
        }
    }
    if (!session.leaveError.empty() && !session.replaceOpen) {
        // The error text starts 24 units to the right of the body lines, past its icon, and ends
        // 12 short of their limit: together the 36 taken off here.
        layout.errorLines = ui.Wrap(session.leaveError, textWidth - 36.0f, 12.0f);
    }
    const float lines = static_cast<float>(layout.lines.size());
    const float errors = static_cast<float>(layout.errorLines.size());
    // Three lines and no error make 60 + 60 + 16 + 52 = 188. Two error lines add 32, the 8 of the
    // gap above their frame and its 14 of padding: 242.
    const float content = 60.0f + 20.0f * lines +
                          (errors > 0.0f ? 16.0f * errors + 8.0f + 14.0f : 0.0f) + 16.0f + kFooter;
    const float height = std::min(canvas.y - 32.0f, content);
    const float x = std::round((canvas.x - width) / 2.0f);
    const float y = std::round((canvas.y - height) / 2.0f);
    layout.panel = Rectangle{x, y, width, height};
    layout.headerTop = y;
    layout.bodyTop = y + 60.0f;
    layout.errorTop = layout.bodyTop + 20.0f * lines + 8.0f;
    std::vector<float> widths;
    float total = 0.0f;
    for (const std::string& label : prompt.buttons) {
        widths.push_back(std::max(tk::ButtonWidth(ui, label, -1, 13.0f) + 16.0f, 96.0f));
        total += widths.back();
    }
    if (!widths.empty()) total += 8.0f * static_cast<float>(widths.size() - 1);
    // The row of buttons ends 16 units from the panel's right edge. Two buttons of 96 total 200
    // with their gap, so in a panel of 560 they start at x + 344 and x + 448.
    float bx = x + width - 16.0f - total;
    // Measured from the bottom edge, so the buttons stay in the panel when its height was cut to
    // the canvas; 12 above and 12 below a button of 28 fill the footer.
    const float by = y + height - kFooter + 12.0f;
    for (float w : widths) {
        layout.buttons.push_back(Rectangle{bx, by, w, 28.0f});
        bx += w + 8.0f;
    }
    return layout;
}

void MapEditor::DrawPrompt(EditorContext& ctx, const UI& ui) {
    const Prompt prompt = CurrentPrompt(ctx);
    if (prompt.buttons.empty()) return;
    const PromptLayout layout = LayoutPrompt(prompt, ui);
    session.promptDrawn = true;
    const Rectangle& p = layout.panel;
    // Only the size is passed on. The contents are placed from the layout's own centred panel, so
    // a change to where LayoutPrompt puts it must agree with where the dialog is drawn.
    tk::Dialog dialog = tk::BeginDialog(ui, prompt.title.c_str(), p.width, p.height, kFooter);
    const UI& d = dialog.ui;
    const bool recovery = session.recoveryOpen;
    d.Icon(recovery ? kRecoveryIcon : kLeaveIcon, p.x + layout.inset + 10.0f,
           layout.bodyTop + 10.0f, 20.0f, recovery ? tk::Focus : tk::Warning);
    for (std::size_t k = 0; k < layout.lines.size(); ++k) {
        d.Text(layout.lines[k], p.x + layout.inset + 32.0f,
               layout.bodyTop + 20.0f * static_cast<float>(k) + (20.0f - d.FontSize(13.0f)) / 2.0f,
               13.0f, tk::TextSecondary);
    }
    if (!layout.errorLines.empty()) {
        const float errors = static_cast<float>(layout.errorLines.size());
        d.Frame(p.x + layout.inset + 32.0f, layout.errorTop, p.width - 2.0f * layout.inset - 32.0f,
                16.0f * errors + 14.0f, 2.0f, tk::Recessed, tk::Error);
        d.Icon(kErrorIcon, p.x + layout.inset + 44.0f, layout.errorTop + 15.0f, 13.0f, tk::Error);
        for (std::size_t k = 0; k < layout.errorLines.size(); ++k) {
            d.Text(layout.errorLines[k], p.x + layout.inset + 56.0f,
                   layout.errorTop + 7.0f + 16.0f * static_cast<float>(k), 12.0f, tk::Text);
        }
    }
    const char* keys = recovery                                    ? "Enter recupera"
                       : session.replaceOpen && PartitionedWorld() ? "Esc cancela"
                       : session.replaceOpen ? "Enter salva como  ·  Esc cancela"
                                             : "Enter salva  ·  Esc cancela";
    d.Label(keys, p.x + layout.inset, dialog.footer.y, session.replaceOpen ? 220.0f : 160.0f,
            dialog.footerHeight, 12.0f, tk::TextMuted, 0, false);
    int clicked = -1;
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const Rectangle& b = layout.buttons[i];
        tk::ButtonStyle style;
        style.kind = i == 0 ? 1 : 0;
        // Over a world another editor saved, the first button writes over its cells.
        if (i == 0 && session.replaceOpen && PartitionedWorld()) style.kind = 3;
        if (tk::Button(d, prompt.buttons[i], b.x, b.y, b.width, b.height, style)) {
            clicked = static_cast<int>(i);
        }
    }
    // Answered after the loop, once every button is drawn, because the answer can close the
    // question.
    if (clicked >= 0) ChoosePrompt(ctx, clicked);
    const bool closed = !session.QuestionOpen();
    // The dialog is told it closed only when a click closed it; an answer that leaves a question
    // open keeps it up.
    tk::EndDialog(dialog, clicked >= 0 && closed);
}

Vector2 MapEditor::TestPromptButton(const core::World& world, const UI& ui, int button) {
    return TestPromptButton(Context(world), ui, button);
}

// Lays the prompt out afresh, so it needs no earlier DrawPrompt. An index without a button gives
// (-1, -1); otherwise the button's centre goes through ui.P.
Vector2 MapEditor::TestPromptButton(const EditorContext& ctx, const UI& ui, int button) const {
    const Prompt prompt = CurrentPrompt(ctx);
    if (button < 0 || button >= static_cast<int>(prompt.buttons.size())) return Vector2{-1, -1};
    const PromptLayout layout = LayoutPrompt(prompt, ui);
    const Rectangle& b = layout.buttons[static_cast<std::size_t>(button)];
    return ui.P(b.x + b.width / 2.0f, b.y + b.height / 2.0f);
}

}  // namespace quorin::editor
