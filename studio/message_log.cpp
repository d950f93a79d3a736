// The message log: every status text the editor shows, with the time of day
// it was noted, newest first, at most 100 entries.

#include <ctime>

#include "core/platform/clipboard.h"
#include "core/platform/wall_clock.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

constexpr std::size_t kMessagesKept = 100;

std::string LogClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[16];
    if (std::strftime(text, sizeof text, "%H:%M:%S", &local) == 0) return "00:00:00";
    return text;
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

Vector2 MapEditor::TestMessageBox() const {
    if (!(messageBox.width > 0.0f)) return Vector2{-1.0f, -1.0f};
    return Vector2{messageBox.x + 0.5f * messageBox.width, messageBox.y + 0.5f * messageBox.height};
}

}  // namespace quorin::editor
