#pragma once
// What the compose job shares with the asset ingest when it publishes a
// package of its own: the notes of a report as JSON and the catalogue
// registration. The rest of the ingest's helpers stay in ingest_internal.h.

#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace quorin::core {
class World;
struct PreparedPackage;
}  // namespace quorin::core

namespace quorin::authoring {
struct StagedPackage;
}

namespace quorin::authoring::ingest_detail {

// The texts as a JSON array, in order.
core::Json TextArray(const std::vector<std::string>& texts);

// Registers a published package in the world's catalogue: reloaded in place
// when its id is listed, else added when `addWhenMissing`. False with the
// catalogue's sentence in `error` when it did not take it. Main thread.
bool RegisterPublished(core::World& world, const StagedPackage& p, core::PreparedPackage* prepared,
                       bool addWhenMissing, std::string& error);

}  // namespace quorin::authoring::ingest_detail
