#pragma once
// UTF-8 and UTF-16 between the engine's text and the wide Win32 calls. Both
// directions refuse what they cannot carry exactly (invalid sequences, lone
// surrogates, zero characters) instead of substituting, so a name never
// silently turns into another one.

#include <windows.h>

#include <string>
#include <string_view>

namespace quorin::core::platform {

inline bool Utf8FromWide(std::wstring_view wide, std::string& out) {
    out.clear();
    if (wide.empty()) return true;
    if (wide.find(L'\0') != std::wstring_view::npos) return false;
    const int length = static_cast<int>(wide.size());
    if (static_cast<std::size_t>(length) != wide.size()) return false;
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                                            nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    out.resize(static_cast<std::size_t>(bytes));
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, out.data(), bytes,
                              nullptr, nullptr) != bytes) {
        out.clear();
        return false;
    }
    return true;
}

inline bool WideFromUtf8(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.find('\0') != std::string_view::npos) return false;
    const int length = static_cast<int>(text.size());
    if (static_cast<std::size_t>(length) != text.size()) return false;
    const int units =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) return false;
    out.resize(static_cast<std::size_t>(units));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(),
                              units) != units) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace quorin::core::platform
