#pragma once
// "world.qrnworld": the index of a partitioned world folder. It names the world,
// fixes its extent and height range, carries the world-wide next object id and
// the save revision, and lists every stored cell file with its SHA-256 and size.

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/partition/cell_key.h"

namespace quorin::core::partition {

inline constexpr std::uint64_t MaxCellFileBytes = 67108864;  // 64 MiB
inline constexpr int MaxGenerators = 32;
inline constexpr int MaxManifestCells = 4096;

struct CellEntry {
    CellKey key;
    std::uint64_t revision = 0;  // world revision of the save that last wrote the file
    std::string sha256;          // 64 lower-case hexadecimal digits
    std::uint64_t bytes = 0;     // 1 .. 64 MiB

    friend bool operator==(const CellEntry&, const CellEntry&) = default;
};

struct WorldManifest {
    std::string id;
    std::string name;
    std::array<std::int32_t, 4> extent{0, 0, 0, 0};  // inclusive min x, min z, max x, max z
    float baseHeight = 0.0f;
    float minHeight = -12.0f;
    float maxHeight = 30.0f;
    std::int32_t nextId = 1;  // objects of every cell share one id space
    std::uint64_t revision = 0;
    std::vector<CellEntry> cells;  // ascending by z, then x; no key twice
    std::vector<std::pair<std::string, std::int32_t>> generators;  // at most 32

    // Binary search over the sorted cells; null when the key has no entry.
    const CellEntry* Find(CellKey key) const;
    CellEntry* Find(CellKey key);

    // First problem as a Portuguese text; empty when valid.
    std::string Problem() const;
    bool Valid() const { return Problem().empty(); }

    friend bool operator==(const WorldManifest&, const WorldManifest&) = default;
};

// Writes the manifest without validating it and leaves `out` set to the
// 9-significant-digit general float notation the heights use.
std::ostream& WriteManifest(std::ostream& out, const WorldManifest& manifest);
std::string ManifestText(const WorldManifest& manifest);

// Reads and validates a manifest text; on failure `error` gets
// "manifesto invalido: ..." and `manifest` is left unchanged.
bool ReadManifest(std::istream& in, WorldManifest& manifest, std::string& error);
bool ReadManifestText(std::string_view text, WorldManifest& manifest, std::string& error);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view text);

}  // namespace quorin::core::partition
