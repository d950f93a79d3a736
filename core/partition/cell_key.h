#pragma once
// Cells of a partitioned world: 256 m squares keyed by column and row, the
// world origin at the centre of cell (0, 0).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::core::partition {

// Both numbers are fixed by the file format, not settings.
inline constexpr int CellMetres = 256;
inline constexpr int CellSamples = 257;
// Sample steps along one side of a cell, and samples in one cell's block.
inline constexpr int CellSteps = CellSamples - 1;
inline constexpr std::size_t CellSampleCount = static_cast<std::size_t>(CellSamples) * CellSamples;
inline constexpr int MinCellCoordinate = -32;
inline constexpr int MaxCellCoordinate = 31;

struct CellKey {
    std::int32_t x = 0;  // column along world X
    std::int32_t z = 0;  // row along world Z

    friend bool operator==(const CellKey&, const CellKey&) = default;
};

// Both coordinates in -32 .. 31.
bool ValidCellKey(CellKey key);

// The cell holding world position (x, z); not clamped, so callers compare it with
// the world's extent. Non-finite or huge coordinates give a key outside -32 .. 31.
CellKey CellAt(float x, float z);

// "x_z" in plain decimal, e.g. "-3_12"; names cell files and recovery copies.
std::string CellName(CellKey key);

// True exactly for the canonical name of a valid key; `key` is written only when
// both numbers parse and lie in range.
bool ParseCellName(std::string_view text, CellKey& key);

}  // namespace quorin::core::partition
