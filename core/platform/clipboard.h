#pragma once
// Unicode text on the system clipboard, while the window layer is open. Main
// thread only.

#include <string>
#include <string_view>

namespace quorin::core::platform {

// Puts UTF-8 text on the clipboard; nothing happens without the window layer.
void SetClipboardText(std::string_view text);
// The clipboard's text as UTF-8; empty without text or without the window layer.
std::string ClipboardText();

}  // namespace quorin::core::platform
