#include "core/platform/clipboard.h"
#include "core/platform/window_sdl.h"
#include "core/platform/window_state.h"

namespace quorin::core::platform {

void SetClipboardText(std::string_view text) {
    if (!TheWindow().initialised) return;
    // The text may hold a zero byte; the clipboard's text ends there.
    const std::string copy(text.substr(0, text.find('\0')));
    SDL_SetClipboardText(copy.c_str());
}

std::string ClipboardText() {
    if (!TheWindow().initialised) return {};
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return {};
    std::string result(text);
    SDL_free(text);
    return result;
}

}  // namespace quorin::core::platform
