#pragma once
// The piece layout of one building run, shared by the generator and its
// layout file only.

#include <optional>
#include <string>
#include <vector>

#include "authoring/generators/buildings.h"

namespace quorin::authoring::generators::detail {

struct Rect {
    float min_x = 0.0f;
    float min_z = 0.0f;
    float max_x = 0.0f;
    float max_z = 0.0f;
};

// A flight that fits inside the walls.
struct Flight {
    int floor = 0;
    float x = 0.0f;
    float z = 0.0f;
    float direction_x = 0.0f;
    float direction_z = 0.0f;
};

struct LayoutCounts {
    int walls = 0;
    int slabs = 0;
    int steps = 0;
    int doors = 0;
    int roof = 0;
};

// The rectangles that cover `r` without `hole`; strips thinner than 0.05 m dropped.
std::vector<Rect> Subtract(const Rect& r, const std::optional<Rect>& hole);

// Lays out slabs, storeys, steps and roof; false after failing `report`.
// `holes` has one entry per slab level 0 .. floors.
bool LayOutBuilding(core::Scene& scene, const core::SceneBuilding& building,
                    const AssetTable& assets, const std::vector<std::optional<Rect>>& holes,
                    const std::vector<Flight>& flights, int steps, float rise, Report& report,
                    std::vector<int>& pieces, LayoutCounts& counts);

}  // namespace quorin::authoring::generators::detail
