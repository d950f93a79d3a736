/*
 * Runs the image library's card finder on a sheet and copies the edges out in the order found.
 */
#include "core/world/plant_sheet.h"

#include "core/rhi/plant_cards.h"

namespace quorin::core {

std::vector<std::array<float, 4>> SheetCardRects(const Image& sheet) {
    std::vector<std::array<float, 4>> out;
    for (const PlantCard& card : FindPlantCards(sheet)) {
        out.push_back({card.left, card.top, card.right, card.bottom});
    }
    return out;
}

}  // namespace quorin::core
