#include <windows.h>

#include <string>

#include "core/foundation/environment.h"

namespace quorin::core {

namespace {

// Exact conversions only: a name or value that is not valid text reads as unset
// rather than as some other text.
bool ToWide(const char* text, std::wstring& out) {
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0) return false;
    out.assign(static_cast<std::size_t>(units), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), units) != units)
        return false;
    out.pop_back();
    return true;
}

}  // namespace

std::string EnvironmentVariable(const char* name) {
    std::wstring wideName;
    if (name == nullptr || name[0] == '\0' || !ToWide(name, wideName)) return {};
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                       static_cast<DWORD>(value.size()));
        if (needed == 0) return {};
        if (needed < value.size()) {
            value.resize(needed);
            break;
        }
        // The value grew past the buffer (or changed between the calls).
        value.assign(static_cast<std::size_t>(needed), L'\0');
    }
    const int length = static_cast<int>(value.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), length,
                                            nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string text(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), length, text.data(),
                              bytes, nullptr, nullptr) != bytes)
        return {};
    return text;
}

}  // namespace quorin::core
