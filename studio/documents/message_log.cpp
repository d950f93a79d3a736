// The message log: every status text the editor shows, with the time of day
// it was noted, newest first, at most 100 entries, each shown whole.

#include "studio/documents/message_log.h"

#include <algorithm>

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
constexpr float kRowHeight = 24.0f;   // a row of one line
constexpr float kLineHeight = 17.0f;  // each further line of a 13-unit text
constexpr float kTextSize = 13.0f;
// What a sum of pieces' widths may exceed the whole text's measure by.
constexpr float kRounding = 0.25f;

std::string LogClockNow() {
    std::string text = core::platform::LocalTimeText("%H:%M:%S");
    return text.empty() ? std::string("00:00:00") : text;
}

void Remember(std::vector<MapEditor::MessageEntry>& messages, std::string text) {
    messages.insert(messages.begin(), MapEditor::MessageEntry{std::move(text), LogClockNow()});
    if (messages.size() > kMessagesKept) messages.resize(kMessagesKept);
}

}  // namespace

std::vector<std::string> WrapWhole(const UI& ui, std::string_view text, float width, float size) {
    std::vector<std::string> lines(1);
    float lineWidth = 0.0f;
    const float space = ui.Width(" ", size);
    // Pieces are measured apart (a message's words recur from frame to frame
    // in the measure cache, its growing lines would not) and their widths
    // summed, as the text's own measure sums its characters' advances.
    const auto place = [&](std::string_view word) {
        const float wordWidth = ui.Width(word, size);
        if (!lines.back().empty()) {
            if (lineWidth + space + wordWidth <= width - kRounding) {
                lines.back() += ' ';
                lines.back() += word;
                lineWidth += space + wordWidth;
                return;
            }
            lines.emplace_back();
            lineWidth = 0.0f;
        }
        if (wordWidth <= width - kRounding) {
            lines.back() = std::string(word);
            lineWidth = wordWidth;
            return;
        }
        // Longer than a line: character by character, at least one a line.
        for (std::size_t pos = 0; pos < word.size();) {
            const std::size_t start = pos;
            DecodeUtf8(word, pos);
            const std::string_view glyph = word.substr(start, pos - start);
            const float glyphWidth = ui.Width(glyph, size);
            if (!lines.back().empty() && lineWidth + glyphWidth > width - kRounding) {
                lines.emplace_back();
                lineWidth = 0.0f;
            }
            lines.back() += glyph;
            lineWidth += glyphWidth;
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ' && text[i] != '\n') continue;
        if (i > start) place(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\n') {
            lines.emplace_back();
            lineWidth = 0.0f;
        }
        start = i + 1;
    }
    return lines;
}

float LogRowHeight(std::size_t lines) {
    return kRowHeight + kLineHeight * static_cast<float>(lines > 1 ? lines - 1 : 0);
}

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
    // A panel squeezed narrower than a few words still wraps at a few words:
    // the clip cuts it then, not a line per character.
    const float textX = x + 82.0f, textWidth = std::max(w - 92.0f, 120.0f);
    // Every row's lines, so that the rows below know where they start and the
    // scroll area how tall the whole log is; "Limpar" may just have emptied it.
    const std::size_t rows = messages.size();
    std::vector<std::vector<std::string>> lines(rows);
    std::vector<float> tops(rows + 1, 0.0f);
    for (std::size_t i = 0; i < rows; ++i) {
        lines[i] = WrapWhole(ui, messages[i].text, textWidth, kTextSize);
        tops[i + 1] = tops[i] + LogRowHeight(lines[i].size());
    }
    UI inner = tk::BeginScroll(ui, logScroll, x, listY, w, listH);
    const float textTop = (kRowHeight - inner.FontSize(kTextSize)) * 0.5f;
    for (std::size_t i = 0; i < rows; ++i) {
        // Only the rows in sight are drawn.
        if (tops[i + 1] <= logScroll.scrollTop) continue;
        if (tops[i] >= logScroll.scrollTop + listH) break;
        const MessageEntry& entry = messages[i];
        const float rowY = listY + tops[i];
        const float rowH = tops[i + 1] - tops[i];
        if (i % 2 == 1) inner.Box(x, rowY, w, rowH, Color{38, 38, 38, 255});
        inner.Label(entry.time, x + 12.0f, rowY, 64.0f, kRowHeight, 12.0f, tk::TextDisabled, 0);
        const Color colour = i == 0 ? tk::Text : tk::TextSecondary;
        for (std::size_t k = 0; k < lines[i].size(); ++k) {
            inner.Text(lines[i][k], textX, rowY + textTop + kLineHeight * static_cast<float>(k),
                       kTextSize, colour);
        }
        inner.Tip(entry.text, x, rowY, w, rowH);
    }
    tk::EndScroll(inner, ui, logScroll, x, listY, w, listH, tops[rows]);
}

Vector2 MapEditor::TestMessageBox() const {
    if (!(messageBox.width > 0.0f)) return Vector2{-1.0f, -1.0f};
    return Vector2{messageBox.x + 0.5f * messageBox.width, messageBox.y + 0.5f * messageBox.height};
}

}  // namespace quorin::editor
