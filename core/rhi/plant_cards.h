#pragma once
// Cutting a plant sheet (many plants painted on a transparent background)
// into cards, and spreading colour into the transparent texels so filtering
// pulls no dark fringes into card edges. No state; any thread.

#include <vector>

#include "core/rhi/image.h"

namespace quorin::core {

// A card's rectangle in texture coordinates of the sheet (0 at the left or
// top edge, 1 at the right or bottom), and the sheet's width over its height
// in pixels, without which a card cut from a wide or tall sheet would come
// out squeezed.
struct PlantCard {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float sheetAspect = 1.0f;
};

// Every 8-connected patch of texels with alpha >= 96 is a plant; specks and
// slivers are dropped, at most the 48 largest are kept, ordered top to bottom
// and left to right. A wholly opaque sheet is one card (0, 0, 1, 1). Every
// card carries the sheet's aspect, exactly 1 for a square sheet.
std::vector<PlantCard> FindPlantCards(const Image& sheet);

// Gives each transparent texel next to coloured ones their mean colour, ring
// by ring for `passes` rings; alpha is never changed. RGBA8 sheets only.
void BleedColour(Image& sheet, int passes);

}  // namespace quorin::core
