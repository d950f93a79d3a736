/*
 * Formats a float with snprintf and swaps the point for a decimal comma; a failed conversion gives
 * an empty string.
 */
#include "studio/viewport/objects.h"

#include <cstdio>

namespace quorin::editor {

std::string Fmt(float value, int decimals) {
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    if (length < 0) return std::string();
    std::string shown = text;
    for (char& c : shown) {
        if (c == '.') c = ',';
    }
    return shown;
}

}  // namespace quorin::editor
