// The message log: every status text the editor shows, with the time of day
// it was noted, newest first, at most 100 entries.

#include "core/platform/clipboard.h"
#include "core/platform/wall_clock.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

constexpr std::size_t kMessagesKept = 100;

std::string LogClockNow() {
    std::string text = core::platform::LocalTimeText("%H:%M:%S");
    return text.empty() ? std::string("00:00:00") : text;
}

void Remember(std::vector<MapEditor::MessageEntry>& messages, std::string text) {
    messages.insert(messages.begin(), MapEditor::MessageEntry{std::move(text), LogClockNow()});
    if (messages.size() > kMessagesKept) messages.resize(kMessagesKept);
}

}  // namespace

void MapEditor::NoteMessage() {
    if (status == lastMessage) return;
    lastMessage = status;
    if (status.empty()) return;
    Remember(messages, status);
    lastMessageTime = core::platform::WallSeconds();
}

void MapEditor::Note(std::string text) {
    if (text.empty()) return;
    Remember(messages, text);
    status = std::move(text);
    lastMessage = status;
    lastMessageTime = core::platform::WallSeconds();
}

std::string MapEditor::MessageLogText() const {
    std::string out;
    for (const MessageEntry& entry : messages) {
        out += entry.time;
        out += "  ";
        out += entry.text;
        out += '\n';
    }
    return out;
}

// "Copiar tudo": the status is set whatever the clipboard made of the text.
void MapEditor::CopyMessageLog() {
    core::platform::SetClipboardText(MessageLogText());
    status = "Histórico de mensagens copiado.";
}

// "Limpar": the status shown now is not taken again by itself.
void MapEditor::ClearMessageLog() {
    messages.clear();
    logScroll = tk::ScrollState{};
}

void MapEditor::DrawLogPanel(EditorContext&, const UI& ui, Rectangle area) {
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    ui.Box(x, y, w, 30.0f, tk::PanelBg);
    const std::size_t n = messages.size();
    const std::string header = n == 0 ? std::string("Nenhuma mensagem nesta sessão")
                                      : std::to_string(n) + (n == 1 ? " mensagem" : " mensagens") +
                                            " · a mais recente primeiro";
    ui.Label(header, x + 12.0f, y, w - 220.0f, 30.0f, 12.0f, tk::TextMuted, 0);
    tk::ButtonStyle style;
    style.kind = 2;
    style.fontSize = 12.0f;
    style.enabled = n > 0;
    style.icon = 22;
    if (tk::Button(ui, "Copiar tudo", x + w - 200.0f, y + 4.0f, 104.0f, 22.0f, style,
                   "Copiar o histórico inteiro para a área de transferência")) {
        CopyMessageLog();
    }
    style.icon = 172;
    if (tk::Button(ui, "Limpar", x + w - 92.0f, y + 4.0f, 84.0f, 22.0f, style,
                   "Apagar o histórico desta sessão")) {
        ClearMessageLog();
    }
    tk::Separator(ui, x, y + 29.0f, w);
    const float listY = y + 30.0f, listH = h - 30.0f;
    UI inner = tk::BeginScroll(ui, logScroll, x, listY, w, listH);
    const auto [first, last] =
        tk::VisibleRows(logScroll.scrollTop, listH, 24.0f, static_cast<int>(messages.size()));
    for (int i = first; i <= last; ++i) {
        const MessageEntry& entry = messages[static_cast<std::size_t>(i)];
        const float rowY = listY + 24.0f * static_cast<float>(i);
        if (i % 2 == 1) inner.Box(x, rowY, w, 24.0f, Color{38, 38, 38, 255});
        inner.Label(entry.time, x + 12.0f, rowY, 64.0f, 24.0f, 12.0f, tk::TextDisabled, 0);
        inner.Label(entry.text, x + 82.0f, rowY, w - 92.0f, 24.0f, 13.0f,
                    i == 0 ? tk::Text : tk::TextSecondary, 0);
        inner.Tip(entry.text, x, rowY, w, 24.0f);
    }
    tk::EndScroll(inner, ui, logScroll, x, listY, w, listH,
                  24.0f * static_cast<float>(messages.size()));
}

Vector2 MapEditor::TestMessageBox() const {
    if (!(messageBox.width > 0.0f)) return Vector2{-1.0f, -1.0f};
    return Vector2{messageBox.x + 0.5f * messageBox.width, messageBox.y + 0.5f * messageBox.height};
}

}  // namespace quorin::editor
