/*
 * Turns the command-line words into an EditorOptions in one left-to-right pass and works out the
 * window size from the result. The number readers write their output only on success, so the
 * parser can hand them option fields directly. A malformed number or unknown interface name stops
 * the pass, leaving the options before it already applied. Repeated options overwrite the earlier
 * value, except commands, which accumulate.
 */
#include "studio/shell/editor_options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quorin::editor {

// The parser records the switch in noSupersampling and leaves this flag untouched.
bool stageSupersample = true;

namespace {

// A decimal integer at the start of the word (leading blanks and a sign
// allowed, trailing text ignored).
bool ReadInt(const std::string& word, int& out) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // An unmoved end pointer means no digits were found; the INT_MIN and INT_MAX tests matter
    // where long is wider than int. "12px" reads as 12, "px" fails.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// Unlike ReadInt, this accepts "nan" and "inf", so callers must cope with them.
bool ReadDouble(const std::string& word, double& out) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    out = value;
    return true;
}

bool ReadFloat(const std::string& word, float& out) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    out = value;
    return true;
}

}  // namespace

// Zero or negative gives 1440, and 800 is raised to 960.
int EditorOptions::WindowWidth() const { return width > 0 ? (width < 960 ? 960 : width) : 1440; }

int EditorOptions::WindowHeight() const { return height > 0 ? (height < 600 ? 600 : height) : 900; }

bool ParseEditorOptions(const std::vector<std::string>& words, EditorOptions& o,
                        std::string& error) {
    o = EditorOptions{};
    const std::size_t n = words.size();
    auto bad = [&error](const char* line) {
        error = line;
        return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& w = words[i];
        const bool more = i + 1 < n;
        if (w == "--mcp") {
            o.mcp = true;
        } else if (w == "--sem-mcp") {
            o.noMcp = true;
        } else if (w == "--sem-supersampling") {
            o.noSupersampling = true;
        } else if (w == "--grade-completa") {
            o.fullGrid = true;
        } else if (w == "--editor-capture") {
            o.editorCapture = true;
        } else if (w == "--esperar-biblioteca") {
            o.waitForLibrary = true;
        } else if (w == "--graficos") {
            o.graphics = true;
        } else if (w == "--fisica") {
            o.physicsLab = true;
        } else if (w == "--desempenho") {
            o.performance = true;
        } else if (w == "--width" || w == "--height") {
            // A trailing option without its value is ignored and the default stays.
            if (!more) continue;
            int value = 0;
            if (!ReadInt(words[++i], value)) return bad(kBadNumberLine);
            (w == "--width" ? o.width : o.height) = value;
        } else if (w == "--ui-scale") {
            if (!more) continue;
            if (!ReadFloat(words[++i], o.uiScale)) return bad(kBadNumberLine);
        } else if (w == "--output" && more) {
            // The next word is taken whatever it is, so "--output --mcp" names a file and does not
            // set mcp.
            o.output = words[++i];
        } else if (w == "--executar" && more) {
            o.commands.push_back(words[++i]);
        } else if (w == "--medir-interface" && more) {
            int frames = 0;
            if (!ReadInt(words[++i], frames)) return bad(kBadNumberLine);
            // Zero means off, so a request for 0 frames still measures one.
            o.interfaceFrames = frames < 1 ? 1 : frames;
        } else if (w == "--medir-ocioso" && more) {
            double seconds = 0.0;
            if (!ReadDouble(words[++i], seconds)) return bad(kBadNumberLine);
            // NaN compares false with 1.0 and would slip through, leaving Automation() false;
            // hence the separate test.
            o.idleSeconds = seconds < 1.0 || std::isnan(seconds) ? 1.0 : seconds;
        } else if (w == "--centro" && i + 2 < n) {
            if (!ReadFloat(words[i + 1], o.centreX) || !ReadFloat(words[i + 2], o.centreY)) {
                return bad(kBadNumberLine);
            }
            o.hasCentre = true;
            i += 2;
        } else if (w == "--api" && more) {
            const std::string& api = words[++i];
            // The match is exact and case-sensitive, and o.api is set only after it passes.
            if (api != "gl" && api != "dx12") return bad(kBadApiLine);
            o.api = api;
        }
        // Any other word is skipped without a message.
    }
    return true;
}

}  // namespace quorin::editor
