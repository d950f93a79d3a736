#pragma once
// How much an asset's colour varies from copy to copy, as the renderer takes
// it; the asset library fills it from an asset's description.

namespace quorin::core {

struct AssetLook {
    float colourVariation = 0.0f;
    float hueVariation = 0.0f;
};

}  // namespace quorin::core
