// Unicode text on the Win32 clipboard, owned by the window layer's helper
// window. Another program may hold the clipboard for a moment: three tries
// one millisecond apart, then the text is neither read nor written.

#include <windows.h>

#include <cstring>
#include <string>

#include "core/platform/clipboard.h"
#include "core/platform/utf16_win32.h"
#include "core/platform/window_state.h"
#include "core/platform/window_win32.h"

namespace quorin::core::platform {

namespace {

bool OpenClipboardForHelper() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::OpenClipboard(win::HelperWindow()) != 0) return true;
        ::Sleep(1);
    }
    return false;
}

}  // namespace

void SetClipboardText(std::string_view text) {
    if (!TheWindow().initialised) return;
    std::wstring wide;
    // The text may hold a zero byte; the clipboard's text ends there. Text
    // that is not UTF-8 is not placed rather than placed altered.
    if (!WideFromUtf8(text.substr(0, text.find('\0')), wide)) return;
    if (!OpenClipboardForHelper()) return;
    ::EmptyClipboard();
    const std::size_t bytes = (wide.size() + 1) * sizeof(WCHAR);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = memory != nullptr ? ::GlobalLock(memory) : nullptr;
    if (target == nullptr) {
        if (memory != nullptr) ::GlobalFree(memory);
        ::CloseClipboard();
        return;
    }
    std::memcpy(target, wide.c_str(), bytes);
    ::GlobalUnlock(memory);
    if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
    ::CloseClipboard();
}

std::string ClipboardText() {
    if (!TheWindow().initialised || !OpenClipboardForHelper()) return {};
    std::string text;
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    const auto* wide = data != nullptr ? static_cast<const WCHAR*>(::GlobalLock(data)) : nullptr;
    if (wide != nullptr) {
        // Another program's text need not end inside its block.
        const std::size_t limit = ::GlobalSize(data) / sizeof(WCHAR);
        std::size_t length = 0;
        while (length < limit && wide[length] != 0) ++length;
        if (!Utf8FromWide(std::wstring_view(wide, length), text)) text.clear();
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

}  // namespace quorin::core::platform
