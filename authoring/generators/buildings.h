#pragma once
// Buildings from their records: stair flights, the checks of doors,
// openings and stairs, the ground levelled under the footprint and the kit
// pieces laid out as children of the building's root object.

#include <string>
#include <vector>

#include "authoring/generators/report.h"
#include "core/scene/scene.h"

namespace quorin::authoring::generators {

// One straight flight from floor `floor` to the next, in the root's frame.
struct StairFlight {
    int floor = 0;
    float x = 0.0f;  // foot point: centre of the first step's front edge
    float z = 0.0f;
    float direction_x = 0.0f;  // unit climbing direction
    float direction_z = 0.0f;
    float length = 0.0f;  // horizontal run of the flight
    float rise = 0.0f;    // height of one step
    int steps = 0;
};

// Flights for floors 0 .. floors - 2, each shifted sideways by the stairs
// width plus 0.1 m; empty without stairs or with one floor. Pure; any thread.
std::vector<StairFlight> StairFlights(const core::SceneBuilding& building);

// The package id of a kit piece for this building: its kit name, "_", piece.
std::string KitAsset(const core::SceneBuilding& building, const std::string& piece);

// (Re)generates building `building_id`: removes its earlier pieces, levels the
// ground under the footprint and lays out new pieces. Counts: samples levelled,
// pieces created and removed.
Report BuildBuilding(core::Scene& scene, int building_id, const AssetTable& assets);

}  // namespace quorin::authoring::generators
