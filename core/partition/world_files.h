#pragma once
// The files of a world folder besides the manifest and the journal: where each
// lives, what one cell holds in memory, and the reading of a cell file with
// every check made on it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/partition/cell_key.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene.h"

namespace quorin::core::partition {

// Paths inside a world folder; touches no file.
struct WorldPaths {
    std::filesystem::path root;  // the world folder, as the caller gave it

    std::filesystem::path Manifest() const { return root / "world.qrnworld"; }
    std::filesystem::path Shell() const { return root / "world.scene"; }
    std::filesystem::path Features() const { return root / "world.features"; }
    std::filesystem::path RecoveryDir() const { return root / "recovery"; }
    std::filesystem::path Cell(CellKey key) const {
        return root / "cells" / (CellName(key) + ".scene");
    }
    std::filesystem::path Recovery(CellKey key) const {
        return root / "recovery" / (CellName(key) + ".scene");
    }
};

// One cell: a 256 m square scene with 257 x 257 samples and no world features.
// Shared read-only once published.
struct CellData {
    CellKey key;
    Scene scene;
};

enum class CellRead : int {
    Loaded = 0,  // read and checked; the cell was filled
    Absent = 1,  // no file and no manifest entry; no message
    Failed = 2,  // unusable; the error text says why
};

// The cell's full scene text with samples; the key is not written.
std::string CellText(const CellData& cell);

// Reads a cell text; on failure `out` is untouched and `error` replaced.
bool ParseCell(std::string_view text, CellKey key, CellData& out, std::string& error);

// Reads and checks one cell file, against its manifest entry when given (a
// recovery copy has none).
CellRead ReadCellFile(const std::filesystem::path& file, CellKey key, const CellEntry* entry,
                      CellData& out, std::string& error);

}  // namespace quorin::core::partition
