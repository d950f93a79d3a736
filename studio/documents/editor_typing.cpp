// Typing into the editor's text and number fields, and the frame's key tests.

#include "core/platform/application_input.h"
#include "studio/documents/editor_keys.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

constexpr int kTypeEscape = keys::Esc, kTypeEnter = keys::Enter, kTypeTab = keys::Tab,
              kTypeBackspace = keys::Backspace, kTypeKeypadEnter = keys::KpEnter;

// A supplied input replaces the device entirely; the two are never mixed within one test.
bool TypedPressed(const EditorInput* input, int key) {
    if (input) return InList(input->pressed, key);
    return core::platform::ApplicationInput().KeyPressed(key);
}

// Key repeat exists only on the device path. With a supplied input, Backspace deletes only in
// frames whose pressed list holds it.
bool TypedBackspace(const EditorInput* input) {
    if (input) return InList(input->pressed, kTypeBackspace);
    const auto& device = core::platform::ApplicationInput();
    return device.KeyPressed(kTypeBackspace) || device.KeyRepeated(kTypeBackspace);
}

}  // namespace

// Returns 0 to keep typing, 1 for Enter, 2 for Escape and 3 for a press outside the box.
// Characters are taken first, so text arriving in the same frame as Enter is included. Escape does
// not restore the earlier text; a caller that wants it back must have kept it.
int MapEditor::TypeInto(std::string& text, std::size_t maxBytes, Rectangle box,
                        const EditorInput* input) {
    auto take = [&](int cp) {
        // Control characters, DEL and values past Unicode never enter a field.
        if (cp < 32 || cp == 127 || cp > 0x10FFFF) return;
        // The character is appended to a copy, so it fits whole or not at all. With a limit of 8
        // bytes and 7 used, a two-byte "é" is dropped instead of being cut in half.
        std::string grown = text;
        AppendUtf8(grown, cp);
        if (grown.size() <= maxBytes) text = std::move(grown);
    };
    if (input) {
        for (int cp : input->characters) take(cp);
    } else {
        auto& device = core::platform::ApplicationInput();
        for (int cp = device.NextCharacter(); cp != 0; cp = device.NextCharacter()) take(cp);
    }
    // Handled after the characters, so it removes one typed in this same frame.
    if (TypedBackspace(input)) DropLastUtf8Character(text);
    if (TypedPressed(input, kTypeEscape)) return 2;
    if (TypedPressed(input, kTypeEnter) || TypedPressed(input, kTypeKeypadEnter)) return 1;
    bool pressed;
    Vector2 at;
    if (input) {
        pressed = input->leftPressed != 0;
        at = input->mouse;
    } else {
        pressed = core::platform::ApplicationInput().MouseButtonPressed(0);
        at = core::platform::ApplicationInput().MousePosition();
    }
    if (pressed) {
        const bool inside =
            at.x >= box.x && at.y >= box.y && at.x < box.x + box.width && at.y < box.y + box.height;
        return inside ? 0 : 3;
    }
    return 0;
}

// This only edits the text and raises flags. Signs and separators are accepted in any position, so
// the text may not be a number when it is committed.
void MapEditor::TypeNumber() {
    auto& device = core::platform::ApplicationInput();
    for (int cp = device.NextCharacter(); cp != 0; cp = device.NextCharacter()) {
        const bool accepted = (cp >= '0' && cp <= '9') || cp == ',' || cp == '-' || cp == '.';
        if (!accepted) continue;
        // The first accepted character replaces the selected text and later ones append: with
        // "12.5" selected, typing 7 then 0 leaves "70".
        if (widgets.typingSelectAll) {
            widgets.typedText.assign(1, static_cast<char>(cp));
            widgets.typingSelectAll = false;
        } else if (widgets.typedText.size() <= 11) {
            // Reached with at most 11 characters present, so typing stops at 12.
            widgets.typedText.push_back(static_cast<char>(cp));
        }
    }
    if (device.KeyPressed(kTypeBackspace) || device.KeyRepeated(kTypeBackspace)) {
        if (widgets.typingSelectAll) {
            widgets.typedText.clear();
        } else if (!widgets.typedText.empty()) {
            widgets.typedText.pop_back();
        }
        widgets.typingSelectAll = false;
    }
    if (device.KeyPressed(kTypeEnter) || device.KeyPressed(kTypeKeypadEnter) ||
        device.KeyPressed(kTypeTab)) {
        widgets.commitTyping = true;
    }
    if (device.KeyPressed(kTypeEscape)) widgets.cancelTyping = true;
}

bool MapEditor::KeyPressedNow(int key) const {
    // Every test in RunShortcuts and NudgeKeys goes through here, so this one flag silences all of
    // their keys together.
    if (frameInput.keyboardTaken) return false;
    if (frameInput.input) return InList(frameInput.input->pressed, key);
    return core::platform::ApplicationInput().KeyPressed(key);
}

bool MapEditor::KeyDownNow(int key) const {
    if (frameInput.keyboardTaken) return false;
    if (frameInput.input) return InList(frameInput.input->down, key);
    return core::platform::ApplicationInput().KeyDown(key);
}

}  // namespace quorin::editor
