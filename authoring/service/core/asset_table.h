#pragma once
// The generators' asset table built from the world's asset library: the
// bounds of every package the generators may place.

#include "authoring/generators/report.h"

namespace quorin::core {
class AssetLibrary;
class World;
}  // namespace quorin::core

namespace quorin::authoring {

// One present entry per live catalogue entry that is loaded, or whose box was
// measured without its model and is not empty, with its bounds. Main thread (reads the catalogue).
AssetTable AssetTableOf(const core::AssetLibrary& library);
// The table of the world's library; empty when no runtime is attached.
AssetTable AssetTableOf(const core::World& world);

}  // namespace quorin::authoring
