/*
 * Turns LauncherSettings into lines of keys and values and reads that text back. The writer leaves
 * out values at their defaults, apart from "lembrar", and the reader starts from a default
 * LauncherSettings, so a missing key and a default mean the same. Reading goes word by word except
 * for project paths, which take the rest of their line. Order matters in one place: a "uso" line
 * belongs to the "projeto" line before it.
 */
#include "launcher/launcher_settings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorin::editor::launcher {
namespace {

bool ReadWord(std::istream& in, std::string& word) {
    word.clear();
    return static_cast<bool>(in >> word);
}

// The number must fill the word: "1.25" passes, "1.25x" and an empty word fail. from_chars also
// takes "inf" and "nan", so callers test isfinite themselves.
bool WholeFloat(const std::string& word, float& value) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    // Casting a double outside the int32 range is undefined, so both ends are settled before the
    // cast.
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::filesystem::path SettingsPath(const core::ProjectPaths& home) {
    return home.root / "maps" / "launcher.settings";
}

std::string WriteLauncherSettings(const LauncherSettings& s) {
    std::string text;
    if (!s.module.empty()) text += "modulo " + s.module + "\n";
    text += s.remember ? "lembrar 1\n" : "lembrar 0\n";
    // Held to the range the reader accepts: 3.0 is written as "escala 2.00", where the raw value
    // would be refused on reading.
    if (std::isfinite(s.scale) && s.scale != 1.0f) {
        const float clamped = s.scale < 0.75f ? 0.75f : (s.scale > 2.0f ? 2.0f : s.scale);
        char buffer[32];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, clamped, std::chars_format::fixed, 2);
        text += "escala " + std::string(buffer, result.ptr) + "\n";
    }
    if (s.order_by_name) text += "ordem nome\n";
    if (s.list_view) text += "vista lista\n";
    if (!s.skip_version.empty()) text += "pular_versao " + s.skip_version + "\n";
    if (s.has_centre)
        text += "centro " + std::to_string(TruncateToInt32(s.centre_x)) + " " +
                std::to_string(TruncateToInt32(s.centre_y)) + "\n";
    // last_use may be shorter than projects, and a time of 0 gets no line; the reader then puts 0
    // back.
    for (std::size_t i = 0; i < s.projects.size(); ++i) {
        text += "projeto " + s.projects[i].string() + "\n";
        if (i < s.last_use.size() && s.last_use[i] > 0)
            text += "uso " + std::to_string(s.last_use[i]) + "\n";
    }
    return text;
}

LauncherSettings ReadLauncherSettings(std::istream& in) {
    LauncherSettings s;
    // Whether the latest "projeto" line was stored; without it, the time after a refused ninth
    // project would overwrite the eighth's.
    bool projectAccepted = false;
    std::string word, value;
    while (ReadWord(in, word)) {
        if (word == "modulo") {
            if (ReadWord(in, value)) s.module = value;
        } else if (word == "lembrar") {
            // A value that is not a number is skipped; the lines after it
            // still count, so a later save keeps them.
            if (ReadWord(in, value)) {
                int number = 0;
                const auto [ptr, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), number);
                if (ec == std::errc() && ptr != value.data()) s.remember = number != 0;
            }
        } else if (word == "escala") {
            float scale = 0.0f;
            if (ReadWord(in, value) && WholeFloat(value, scale) && std::isfinite(scale) &&
                scale >= 0.75f && scale <= 2.0f)
                s.scale = scale;
        } else if (word == "ordem") {
            if (ReadWord(in, value)) s.order_by_name = value == "nome";
        } else if (word == "vista") {
            if (ReadWord(in, value)) s.list_view = value == "lista";
        } else if (word == "pular_versao") {
            if (ReadWord(in, value)) s.skip_version = value;
        } else if (word == "centro") {
            std::string second;
            float x = 0.0f, y = 0.0f;
            // Both numbers must read before either is stored, so a half-read pair leaves the
            // centre as it was.
            if (ReadWord(in, value) && WholeFloat(value, x) && std::isfinite(x) &&
                ReadWord(in, second) && WholeFloat(second, y) && std::isfinite(y)) {
                s.centre_x = x;
                s.centre_y = y;
                s.has_centre = true;
            }
        } else if (word == "projeto") {
            // The value is the rest of this line only: a key with nothing
            // after it never takes the next line as its path.
            while (in.peek() == ' ' || in.peek() == '\t') in.get();
            std::string line;
            std::getline(in, line);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line.empty() || s.projects.size() >= kMaxRecentProjects) {
                projectAccepted = false;
            } else {
                s.projects.emplace_back(line);
                s.last_use.push_back(0);
                projectAccepted = true;
            }
            // getline sets failbit when the text ends right after the key. Only that bit is
            // cleared, so the end of the file still ends the loop.
            in.clear(in.rdstate() & ~std::ios::failbit);
        } else if (word == "uso") {
            // 18 digits fit in an int64, whose largest value has 19, so from_chars cannot overflow
            // below.
            if (ReadWord(in, value) && projectAccepted && !value.empty() && value.size() <= 18 &&
                value.find_first_not_of("0123456789") == std::string::npos) {
                std::int64_t seconds = 0;
                std::from_chars(value.data(), value.data() + value.size(), seconds);
                s.last_use.back() = seconds;
            }
        } else {
            // An unknown key is taken to have a one-word value, which is dropped with it.
            ReadWord(in, value);
        }
    }
    return s;
}

}  // namespace quorin::editor::launcher
