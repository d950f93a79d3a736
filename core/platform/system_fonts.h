#pragma once
// The system's fonts that the UI toolkit falls back to when the program's own
// fonts are missing. Here fontconfig chooses them, and the DejaVu family,
// which every installation of ours carries, stands behind it.

#include <string>

namespace quorin::core {

enum class SystemFont : int {
    UiRegular = 0,   // text
    UiSemibold = 1,  // emphasised text
    UiIcons =
        2,  // icon glyphs; no system icon font maps our icons here, so a symbol-rich text font
    Serif = 3,
};

// Path of the font file when one exists; empty otherwise (also for a value
// outside the enumeration). Blocks briefly while fontconfig answers.
std::string SystemFontPath(SystemFont font);

}  // namespace quorin::core

namespace quorin::core::platform {

// What the system is asked for one font, and the file that stands behind it.
struct SystemFontChoice {
    const char* pattern;   // fontconfig pattern
    const char* fallback;  // DejaVu file
};

// The choice for a font; null for a value outside the enumeration.
const SystemFontChoice* SystemFontChoiceOf(SystemFont font);
// `matched` when it names an existing TrueType or OpenType file, else
// `fallback` when that exists, else empty.
std::string ChooseSystemFontFile(const std::string& matched, const char* fallback);

}  // namespace quorin::core::platform
