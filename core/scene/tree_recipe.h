#pragma once
// The procedural tree recipe: which parts to assemble and the numbers that
// size the trunk and spread the leaf cards. The asset library reads, writes
// and validates it; the scene only needs the record for the leaf planning.

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core {

struct TreeRecipe {
    // One leaf image with alpha in the tree's parts folder.
    struct Sheet {
        std::string file;
        bool visible = true;  // false for a sheet kept but not built or drawn
    };

    std::string id;             // asset id
    std::string name;           // display name
    std::string trunk;          // trunk model file in the parts folder
    std::string stump;          // stump model file; empty for none
    std::vector<Sheet> sheets;  // at most 8, in order
    float height = 9.0f;        // metres, height of the fitted trunk
    float stumpWidth = 1.0f;    // stump top diameter over the trunk base diameter
    float spacing = 0.7f;       // metres between leaf cards
    float tuft = 1.3f;          // leaf card size, metres
    float crownStart = 0.3f;    // fraction of the height where the crown begins
    float density = 1.0f;       // share of leaf places that get a card, 0 to 1
    float tilt = 0.5f;          // how far cards lean from straight up to their direction, 0 to 1
    uint32_t seed = 7;          // seed of the leaf placement
};

}  // namespace quorin::core
