// The brush presets file: its strict reader and its writer.

#include "studio/terrain/brush_presets.h"

#include <charconv>
#include <cmath>

#include "core/foundation/manifest.h"

namespace quorin::editor {

namespace {

// Turns a list of brush presets into text and back, one preset to a line under a tag naming the
// format. The reader splits each line with a cursor, converts strengths from the older format, and
// checks the result with ValidBrushPreset before keeping it. One bad line refuses the whole file,
// and the caller's list is filled only at the very end. The writer puts out the fields in the
// order the reader takes them, so a change to one needs the same change to the other.
constexpr const char* kPresetTag2 = "QUORIN_BRUSHES_2";
// Still accepted when reading, but never written: saving moves a file to the newer tag.
constexpr const char* kPresetTag1 = "QUORIN_BRUSHES_1";

// A fixed set that does not depend on the locale. It includes the carriage return, so one left at
// the end of a preset line does no harm.
bool PresetSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Six significant digits, the shorter of fixed and exponent forms.
std::string PresetGeneral(float value) {
    char buffer[32];
    // Uses a point for decimals in any locale. Digits past the sixth are lost: 0.1234567 is
    // written as 0.123457.
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

// A cursor over one line.
struct PresetCursor {
    // A reference, so the line must outlive the cursor and stay unchanged while it is in use.
    const std::string& line;
    std::size_t at = 0;

    void SkipSpace() {
        while (at < line.size() && PresetSpace(line[at])) ++at;
    }
    bool Word(std::string& out) {
        SkipSpace();
        const std::size_t start = at;
        while (at < line.size() && !PresetSpace(line[at])) ++at;
        out.assign(line, start, at - start);
        return at > start;
    }
    // Takes a quoted name or a bare word. Inside quotes a backslash keeps the next character as it
    // is, so a name can hold quotes and backslashes; a missing closing quote fails.
    bool Name(std::string& out) {
        SkipSpace();
        if (at >= line.size()) return false;
        if (line[at] != '"') return Word(out);
        ++at;
        out.clear();
        while (at < line.size()) {
            const char c = line[at++];
            if (c == '"') return true;
            if (c == '\\') {
                if (at >= line.size()) return false;
                out.push_back(line[at++]);
            } else {
                out.push_back(c);
            }
        }
        return false;  // no closing quote
    }
    // The number must use up the whole word: "3" passes, while "3x" and "+3" fail.
    bool Int(int& out) {
        std::string w;
        if (!Word(w)) return false;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
        return r.ec == std::errc{} && r.ptr == w.data() + w.size();
    }
    // Words such as "inf" and "nan" do parse here; ValidBrushPreset turns them away.
    bool Float(float& out) {
        std::string w;
        if (!Word(w)) return false;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
        return r.ec == std::errc{} && r.ptr == w.data() + w.size();
    }
    // Lets the reader refuse a line with more fields than it knows.
    bool AtEnd() {
        SkipSpace();
        return at >= line.size();
    }
};

}  // namespace

bool ValidBrushPreset(const BrushPreset& p, int toolCount) {
    // The limit counts bytes, so an accented letter in UTF-8 takes two of the 32.
    if (p.name.empty() || p.name.size() > 32) return false;
    // Unsigned, because bytes of accented letters could otherwise be negative and be refused as
    // control characters.
    for (unsigned char c : p.name) {
        if (c < 32 || c == 127) return false;
    }
    auto within = [](float v, float lo, float hi) {
        return std::isfinite(v) && v >= lo && v <= hi;
    };
    return p.tool >= 0 && p.tool < toolCount && p.shape >= 0 && p.shape <= 3 && p.falloff >= 0 &&
           p.falloff <= 3 && within(p.radius, 0.1f, 1024.0f) && within(p.strength, 0.05f, 1.0f) &&
           within(p.terraceStep, 0.25f, 10.0f) && within(p.terraceSharpness, 0.0f, 0.95f) &&
           (p.erosion == 0 || p.erosion == 1) && within(p.talusAngle, 15.0f, 60.0f);
}

std::string WriteBrushPresets(const std::vector<BrushPreset>& presets) {
    std::string text = kPresetTag2;
    text += '\n';
    for (const BrushPreset& p : presets) {
        text += '"';
        for (char c : p.name) {
            // Undone by PresetCursor::Name; without it a quote in a name would end the name early.
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
        for (const std::string& item :
             {std::to_string(p.tool), std::to_string(p.shape), std::to_string(p.falloff),
              PresetGeneral(p.radius), PresetGeneral(p.strength), PresetGeneral(p.terraceStep),
              PresetGeneral(p.terraceSharpness), std::to_string(p.erosion),
              PresetGeneral(p.talusAngle)}) {
            text += ' ';
            text += item;
        }
        text += '\n';
    }
    return text;
}

bool ReadBrushPresets(std::istream& in, int toolCount, std::vector<BrushPreset>& out) {
    // Emptied before the first check, so after a failure the caller holds an empty list and not
    // the old presets.
    out.clear();
    std::string line;
    if (!std::getline(in, line)) return false;
    const bool second = line == kPresetTag2 || line == core::LegacyHeaderOf(kPresetTag2);
    const bool first = line == kPresetTag1 || line == core::LegacyHeaderOf(kPresetTag1);
    if (!second && !first) return false;
    std::vector<BrushPreset> read;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        PresetCursor c{line};
        BrushPreset p;
        const bool parsed = c.Name(p.name) && c.Int(p.tool) && c.Int(p.shape) && c.Int(p.falloff) &&
                            c.Float(p.radius) && c.Float(p.strength) && c.Float(p.terraceStep) &&
                            c.Float(p.terraceSharpness) && c.Int(p.erosion) &&
                            c.Float(p.talusAngle) && c.AtEnd();
        if (!parsed) return false;
        if (first) {
            // The older files kept the strength on a scale three times as fast.
            if (!std::isfinite(p.strength) || p.strength < 0.1f || p.strength > 1.0f) return false;
            // Old strengths of 0.1 to 1 become 0.3 times as large, with the valid minimum as
            // floor: 1 gives 0.3, and 0.1 gives 0.03, raised to 0.05.
            p.strength = std::max(0.05f, 0.3f * p.strength);
        }
        // The kind is not stored in the file; it follows from the tool.
        p.kind = p.tool;
        if (!ValidBrushPreset(p, toolCount)) return false;
        // Tested before adding, so exactly kMaxBrushPresets are accepted and one more refuses the
        // file.
        if (static_cast<int>(read.size()) >= kMaxBrushPresets) return false;
        for (const BrushPreset& other : read) {
            // Names must be unique, compared byte for byte, so names differing only in case may
            // coexist.
            if (other.name == p.name) return false;
        }
        read.push_back(std::move(p));
    }
    out = std::move(read);
    return true;
}

}  // namespace quorin::editor
