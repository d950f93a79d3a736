#pragma once
// The two world-wide files of a world folder: the shell "world.scene" (what
// every cell shares, with nothing placed in it) and "world.features" (water,
// waterfalls, world-level joints, roads, regions and scattering), plus the
// making of a new flat cell from the shell.

#include <string>
#include <string_view>
#include <vector>

#include "core/partition/cell_key.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene.h"

namespace quorin::core::partition {

// What "world.features" holds, with the shell the world shares.
struct WorldFeatures {
    Scene shell;  // always in normal form
    std::vector<WaterBody> water;
    std::vector<Waterfall> waterfalls;
    std::vector<SceneJoint> joints;
    std::vector<SceneRoad> roads;
    std::vector<SceneRegion> regions;
    std::vector<SceneScatter> scatters;
    std::vector<SceneScattered> scattered;

    // Equal when both would write the same two files byte for byte.
    friend bool operator==(const WorldFeatures& a, const WorldFeatures& b);
};

// The world-wide settings of a map, without anything placed in it.
Scene ShellOf(const Scene& scene);
// The shell of a new world: no surface layers, the height range made legal.
Scene EmptyShell(const std::string& name, float minHeight, float maxHeight);
std::string ShellText(const Scene& shell);
// On failure `shell` is untouched and `error` replaced.
bool ReadShell(std::string_view text, Scene& shell, std::string& error);

// A new cell of flat ground at `height`, kept inside the cell's legal range.
CellData FlatCell(CellKey key, const Scene& shell, float height, float minHeight, float maxHeight,
                  int nextId);

std::string FeaturesText(const WorldFeatures& features);
// Fills every list of `features` and keeps its shell; on failure nothing changes.
bool ReadFeaturesText(std::string_view text, WorldFeatures& features, std::string& error);
// First problem of the features against the manifest; empty when none.
std::string FeaturesProblem(const WorldFeatures& features, const WorldManifest& manifest);

// The legal height range of a world from a wished one: the minimum within
// -4000 .. 7996, the maximum at least 4 m above it and at most 8000.
void RangeHeights(float wishedMin, float wishedMax, float& minHeight, float& maxHeight);

}  // namespace quorin::core::partition
