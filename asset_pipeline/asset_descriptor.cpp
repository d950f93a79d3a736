/*
 * Turns the raw texts and numbers of an asset's manifest into the typed fields of its descriptor.
 * ResolveDescriptor reads the descriptor's own manifest, goes through ParseAssetCollision for the
 * collision kind and Limited for the variations, then looks the behaviour up by exact name among
 * the profiles it is handed. Nothing is kept between calls, so resolving again after a manifest
 * change replaces the earlier results.
 */
#include "asset_pipeline/asset_descriptor.h"

#include <cmath>

namespace quorin::core {
namespace {

float Limited(float value, float top) {
    // NaN fails both comparisons below, so without the finite test it would pass through as a
    // variation. Infinity gives 0 rather than `top`; 0.8 with a top of 0.5 gives 0.5.
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > top ? top : value;
}

}  // namespace

AssetCollision ParseAssetCollision(std::string_view text) {
    if (text == "circulo" || text == "circle") return kCollisionCircle;
    if (text == "passagem" || text == "nenhuma" || text == "none") return kCollisionPassage;
    if (text == "malha" || text == "mesh") return kCollisionMesh;
    if (text == "convexo" || text == "convex") return kCollisionConvex;
    if (text == "tronco" || text == "trunk") return kCollisionTrunk;
    if (text == "composta" || text == "compound") return kCollisionComposite;
    return kCollisionBox;
}

// Gives the Portuguese spelling only, so "mesh" read from a manifest is written back as "malha";
// ParseAssetCollision accepts both.
const char* AssetCollisionId(AssetCollision kind) {
    switch (kind) {
        case kCollisionCircle:
            return "circulo";
        case kCollisionPassage:
            return "passagem";
        case kCollisionMesh:
            return "malha";
        case kCollisionConvex:
            return "convexo";
        case kCollisionTrunk:
            return "tronco";
        case kCollisionComposite:
            return "composta";
        default:
            return "caixa";
    }
}

void ResolveDescriptor(AssetDescriptor& descriptor, const std::vector<AssetBehaviour>& behaviours,
                       std::string& message) {
    message.clear();
    const Manifest& manifest = descriptor.manifest;
    descriptor.collision = ParseAssetCollision(manifest.Text("colisao", "caixa"));
    descriptor.behaviour = manifest.Text("comportamento", "");
    descriptor.colourVariation = Limited(manifest.Number("variacao_cor", 0.0f), 0.5f);
    descriptor.hueVariation = Limited(manifest.Number("variacao_matiz", 0.0f), 0.25f);
    descriptor.gameControlled = false;
    if (descriptor.behaviour.empty()) return;
    for (const AssetBehaviour& profile : behaviours) {
        if (profile.name == descriptor.behaviour) {
            descriptor.gameControlled = profile.gameControlled;
            return;
        }
    }
    message = descriptor.id + ": comportamento desconhecido \"" + descriptor.behaviour +
              "\"; tratado como cenário";
    // Cleared only after the message has quoted it; gameControlled is still false from the reset
    // above.
    descriptor.behaviour.clear();
}

bool ValidAssetId(std::string_view id) {
    if (id.empty() || id.size() > 48) return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace quorin::core
