/*
 * Converts between world positions, cell keys and the text names of cells. Positions become keys
 * without a range check, while names are accepted only for keys inside the valid range.
 */
#include "core/partition/cell_key.h"

#include <charconv>
#include <cmath>

namespace quorin::core::partition {

namespace {

// Adding half a cell before dividing by 256 puts the origin mid-cell: -128 up to just below 128
// gives 0, and 128 gives 1. NaN fails the range test and gives -1000000.
std::int32_t CellCoordinate(float v) {
    const float cell = std::floor((v + 128.0f) * 0.00390625f);
    // Anything that cannot be a real cell lands just outside the valid range, so
    // every extent check refuses it without overflowing the conversion.
    if (!(cell >= -1.0e6f && cell <= 1.0e6f)) return cell > 0.0f ? 1000000 : -1000000;
    return static_cast<std::int32_t>(cell);
}

bool ParseInt(std::string_view text, std::int32_t& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

}  // namespace

bool ValidCellKey(CellKey key) {
    return key.x >= MinCellCoordinate && key.x <= MaxCellCoordinate && key.z >= MinCellCoordinate &&
           key.z <= MaxCellCoordinate;
}

CellKey CellAt(float x, float z) { return CellKey{CellCoordinate(x), CellCoordinate(z)}; }

std::string CellName(CellKey key) { return std::to_string(key.x) + "_" + std::to_string(key.z); }

bool ParseCellName(std::string_view text, CellKey& key) {
    // Skips a leading minus sign when looking for the separator.
    const std::size_t from = (!text.empty() && text[0] == '-') ? 1 : 0;
    const std::size_t underscore = text.find('_', from);
    if (underscore == std::string_view::npos) return false;
    std::int32_t x = 0;
    std::int32_t z = 0;
    if (!ParseInt(text.substr(0, underscore), x)) return false;
    if (!ParseInt(text.substr(underscore + 1), z)) return false;
    const CellKey parsed{x, z};
    if (!ValidCellKey(parsed)) return false;
    key = parsed;
    // Writing the key back rejects other spellings: "03_1" parses as (3, 1), whose name is "3_1".
    return CellName(parsed) == text;
}

}  // namespace quorin::core::partition
