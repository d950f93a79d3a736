// Windows side of the system fonts: the files Windows installs with the
// system, under their fixed names in its fonts folder.

#include <windows.h>

#include "core/platform/system_fonts.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core {

std::string SystemFontPath(SystemFont font) {
    static const char* const kFiles[] = {
        "C:/Windows/Fonts/segoeui.ttf",
        "C:/Windows/Fonts/seguisb.ttf",
        "C:/Windows/Fonts/segmdl2.ttf",
        "C:/Windows/Fonts/georgia.ttf",
    };
    const int index = static_cast<int>(font);
    if (index < 0 || index >= static_cast<int>(std::size(kFiles))) return std::string();
    std::wstring wide;
    if (!platform::WideFromUtf8(kFiles[index], wide)) return std::string();
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    return kFiles[index];
}

}  // namespace quorin::core
