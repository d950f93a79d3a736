#pragma once
// Icon indices and the tables that map them to code points of the icon fonts.
// Callers name an icon by a plain int from 0 to 180; a code point of 0 means
// the index has no icon in that font.

#include <string>

namespace quorin::editor::icon {

inline constexpr int kIconCount = 181;
inline constexpr int kLastIcon = kIconCount - 1;

// The program's own Phosphor font pair.
extern const int Phosphor[kIconCount];
// Segoe MDL2 Assets, the Windows symbol font (indices 60 to 180 are 0).
extern const int Mdl2[kIconCount];
// Material Icons, the Linux system icon font.
extern const int Material[kIconCount];
// What each index shows, in lower-case words ("floppy-disk"), for icon sheets.
extern const char* const Names[kIconCount];

// The operating system's icon font: its file (empty when missing) and the
// table that maps indices into it.
std::string SystemIconFontPath();
const int* SystemIconTable();

}  // namespace quorin::editor::icon
