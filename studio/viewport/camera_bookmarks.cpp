/*
 * Stores the nine camera bookmarks of a map as text: a header line, then one line for each filled
 * slot. WriteCameraBookmarks and ParseLine share one field order, slot, target, yaw, pitch,
 * distance, flying, eye, orthographic and view, and must be changed together. Reading checks each
 * record with ValidCameraBookmark, while writing does not, so an invalid record can be written but
 * is dropped on the next read.
 */
#include "studio/viewport/camera_bookmarks.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <string_view>

#include "core/foundation/manifest.h"

namespace quorin::editor {

namespace {

constexpr std::string_view kTag = "QUORIN_VIEWS_1";

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads numbers one after another from a line, each after optional blanks,
// without the C locale's say on the decimal point.
class Fields {
public:
    // Keeps pointers into the line and no copy, so the text must outlive this object.
    explicit Fields(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

    template <typename T>
    bool Next(T& value) {
        SkipBlanks();
        // from_chars does not skip leading blanks itself, hence the call above. Text that is no
        // number or does not fit the type fails, and at_ stays put.
        const auto [next, error] = std::from_chars(at_, end_, value);
        if (error != std::errc{}) return false;
        at_ = next;
        return true;
    }
    bool OnlyBlanksLeft() {
        // A carriage return counts as blank, so a record line with a CRLF ending is accepted,
        // unlike such a header.
        SkipBlanks();
        return at_ == end_;
    }

private:
    void SkipBlanks() {
        while (at_ != end_ && Blank(*at_)) ++at_;
    }
    const char* at_;
    const char* end_;
};

void PutFloat(std::string& out, float value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    out.append(text, result.ptr);
}

// One line of the file as a record; false when the line is not acceptable.
bool ParseLine(std::string_view line, int& slot, CameraBookmark& record) {
    Fields f(line);
    int flying = 0, orthographic = 0;
    record = CameraBookmark{};
    // The chain stops at the first field that fails, leaving slot and record partly filled;
    // callers must ignore both on false.
    const bool parsed = f.Next(slot) && f.Next(record.target.x) && f.Next(record.target.y) &&
                        f.Next(record.target.z) && f.Next(record.yaw) && f.Next(record.pitch) &&
                        f.Next(record.distance) && f.Next(flying) && f.Next(record.eye.x) &&
                        f.Next(record.eye.y) && f.Next(record.eye.z) && f.Next(orthographic) &&
                        f.Next(record.view);
    if (!parsed || !f.OnlyBlanksLeft()) return false;
    if (slot < 1 || slot > 9) return false;
    if ((flying != 0 && flying != 1) || (orthographic != 0 && orthographic != 1)) return false;
    record.filled = true;
    record.flying = flying == 1;
    record.orthographic = orthographic == 1;
    return true;
}

}  // namespace

bool ValidCameraBookmark(const CameraBookmark& r) {
    const float values[9] = {r.target.x, r.target.y, r.target.z, r.yaw,  r.pitch,
                             r.distance, r.eye.x,    r.eye.y,    r.eye.z};
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    // The pitch limit is in radians, slightly past a quarter turn (about 1.571), so a view
    // straight up or down passes.
    return r.pitch >= -1.6f && r.pitch <= 1.6f && r.distance >= 1.0f && r.distance <= 100000.0f &&
           r.view >= 0 && r.view <= 4;
}

std::string WriteCameraBookmarks(const std::array<CameraBookmark, 9>& records) {
    std::string out(kTag);
    out += '\n';
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CameraBookmark& r = records[i];
        if (!r.filled) continue;
        // The slot is written counting from 1, so gaps survive: with only the third record filled,
        // the line starts with 3.
        out += std::to_string(i + 1);
        for (float v : {r.target.x, r.target.y, r.target.z, r.yaw, r.pitch, r.distance}) {
            out += ' ';
            PutFloat(out, v);
        }
        out += r.flying ? " 1" : " 0";
        for (float v : {r.eye.x, r.eye.y, r.eye.z}) {
            out += ' ';
            PutFloat(out, v);
        }
        out += r.orthographic ? " 1 " : " 0 ";
        out += std::to_string(r.view);
        out += '\n';
    }
    return out;
}

bool ReadCameraBookmarks(std::istream& in, std::array<CameraBookmark, 9>& records) {
    // Cleared before anything is read, so a failed read leaves nine empty slots and not the
    // previous map's views.
    records = {};
    std::string line;
    if (!std::getline(in, line)) return false;
    // No trimming: a header ending in CR is another file.
    if (line != kTag && line != core::LegacyHeaderOf(kTag)) return false;
    std::array<CameraBookmark, 9> read{};
    while (std::getline(in, line)) {
        int slot = 0;
        CameraBookmark record;
        // One unreadable line is skipped and the rest still count. ParseLine has limited the slot
        // to 1 through 9, which keeps the index below within the array.
        if (!ParseLine(line, slot, record)) continue;
        CameraBookmark& place = read[static_cast<std::size_t>(slot - 1)];
        // The first accepted line of a slot wins.
        if (place.filled || !ValidCameraBookmark(record)) continue;
        place = record;
    }
    records = read;
    return true;
}

std::filesystem::path CameraBookmarksPath(const std::filesystem::path& map) {
    // A map at maps/a.map keeps its views in maps/vistas/a.map; this builds the path and creates
    // no folder.
    return map.parent_path() / "vistas" / map.filename();
}

}  // namespace quorin::editor
