#pragma once
// The service's side of a partitioned world: giving the service its world
// session, and the partition JSON shared by the cell, focus and world
// creation operations.

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/inspection/inspection.h"
#include "core/foundation/json.h"
#include "core/partition/cell_window.h"
#include "core/partition/world_manifest.h"

namespace quorin::authoring {

class WorldSession;

// Gives the service the editor's session (null takes it away) and installs
// the cell-capacity test and the cell layout it answers from.
void UseWorldSession(AuthoringService& service, WorldSession* session);

// The composed window of the partitioned world for validation: its origin,
// size, border mismatches and the cells of it that failed to load (x outer,
// z inner). False, `check` untouched, unless a partitioned world is open.
bool WindowCellsCheck(const AuthoringService& service, CellsCheck& check);

// {"x0", "z0", "cells", "min_x", "min_z", "extent"} of a window.
core::Json WindowJson(const core::partition::WindowSpec& window);
// {"min_x", "min_z", "max_x", "max_z", "metres"} of a world's extent.
core::Json ExtentJson(const core::partition::WorldManifest& manifest);

}  // namespace quorin::authoring
