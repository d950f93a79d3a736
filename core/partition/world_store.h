#pragma once
// An open partitioned world: its paths, manifest, shell and features. Cells
// are never held here; they are read into and saved from the caller's values,
// and every creation and save goes through the journal with the manifest last.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/error.h"
#include "core/partition/journal.h"
#include "core/partition/shell_files.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"

namespace quorin::core::partition {

// The largest manifest, shell or features file a world reads.
inline constexpr std::uintmax_t MaxWorldFile = 16u * 1024u * 1024u;

struct WorldStore {
    WorldPaths paths;
    WorldManifest manifest;
    WorldFeatures features;  // its shell is the world's shell scene
};

// What CreateWorld makes.
struct NewWorld {
    std::string name = "Mundo";
    std::int32_t minX = -1;
    std::int32_t minZ = -1;
    std::int32_t maxX = 1;
    std::int32_t maxZ = 1;
    float baseHeight = 0.0f;
    float minHeight = -62.0f;
    float maxHeight = 250.0f;
};

struct CellLoad {
    CellRead status = CellRead::Absent;
    bool fromRecovery = false;  // the cell holds edits that were never saved
    std::string message;        // a note unless the status is Failed
};

// Finishes or discards an interrupted save, then reads and checks the world.
// On failure `store` keeps what it held.
Error OpenWorld(const std::filesystem::path& folder, WorldStore& store, RecoveryReport& report);
// Writes a new world without cells into a missing or empty folder.
Error CreateWorld(const std::filesystem::path& folder, const NewWorld& spec, WorldStore& store);
// Prefers an unsaved recovery copy unless a later save superseded it.
CellLoad LoadCell(const WorldStore& store, CellKey key, CellData& cell);
// The first saved cell that this user may not read, in the reader's words;
// empty when every one can be read. Such a cell would stand as a hole in the
// world shown, and an edit over the hole would be saved in its place.
std::string UnreadableCell(const WorldStore& store);
// Writes a changed cell that leaves memory to the recovery folder.
Error EvictToRecovery(const WorldStore& store, const CellData& cell);
// Drops every unsaved change of the world; errors are ignored.
void DiscardRecovery(const WorldStore& store);
// Saves the cells (and the shell and features when asked) in one journaled commit.
Error SaveWorld(WorldStore& store, const std::vector<const CellData*>& cells,
                bool withShellAndFeatures, std::int32_t nextId, std::uint64_t revision);

}  // namespace quorin::core::partition
