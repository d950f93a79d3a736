#pragma once
// Single-line text fields editing a caller-owned UTF-8 string in place: caret,
// selection, mouse placement and drag selection, clipboard keys, horizontal
// scroll, placeholder, leading icon, clear button and error line. One field
// edits at a time; its state lives in UIShared::textEdit.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace quorin::editor::tk {

struct TextFieldOptions {
    std::string placeholder;       // shown while empty; also the control-note name
    std::uint64_t maxChars = 256;  // code points the text may hold
    int icon = -1;
    bool clearButton = false;
    std::string error;  // drawn under the field when not empty
    bool enabled = true;
    bool selectAllOnFocus = true;
    bool numeric = false;  // digits and "," "-" "." only
    std::string tooltip;
};

// Results of TextField.
inline constexpr int kTextNone = 0;
inline constexpr int kTextChanged = 1;
inline constexpr int kTextEnded = 2;      // Enter, or the focus moved away
inline constexpr int kTextCancelled = 3;  // Escape; the text was restored

int TextField(const UI& ui, std::uint64_t id, std::string& text, float x, float y, float w, float h,
              const TextFieldOptions& options);
int SearchField(const UI& ui, std::uint64_t id, std::string& text, float x, float y, float w,
                float h, std::string_view placeholder);
// Moves the keyboard focus into a field; it opens its edit at its next draw.
void FocusText(const UI& ui, std::uint64_t id, bool selectAll);
bool TextFocused(const UI& ui, std::uint64_t id);
// A read-only box that looks like a field; true when clicked this frame.
bool TextDisplay(const UI& ui, std::string_view text, std::string_view placeholder, bool active,
                 float x, float y, float w, float h, int icon = -1, std::string_view tooltip = {});

}  // namespace quorin::editor::tk
