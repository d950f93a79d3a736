#pragma once
// What a package manifest says of how an asset behaves in the world: its
// collision kind, the behaviour profile that drives it and how much its colour
// varies between copies. A descriptor is completed from its own copy of the
// manifest and the registered behaviour profiles.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/foundation/manifest.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/render/asset_look.h"

namespace quorin::core {

// A behaviour the world scripts declare, with its tunable parameters.
struct AssetBehaviour {
    std::string name;
    std::string label;  // shown instead of the name when not empty
    std::vector<std::pair<std::string, std::string>> parameters;  // key, default value
    bool gameControlled = false;
    std::string icon;
};

// Upper 32 bits: the entry's position in the catalogue plus one (0 names no
// entry); lower 32 bits: the library's generation when the handle was made.
using AssetHandle = std::uint64_t;

struct AssetDescriptor {
    std::string id;
    std::string name;
    std::string category;
    int kind = 0;  // 0 object, 1 tree
    std::string sourceLabel;
    std::filesystem::path manifestPath;
    std::vector<std::string> dependencies;  // files the manifest refers to
    float size = 0.0f;                      // metres; 0 keeps the model's own size
    std::string behaviour;
    Manifest manifest;
    AssetCollision collision = kCollisionBox;
    bool gameControlled = false;
    bool solid = true;             // keeps plants away and shelters from rain; false for trees
    float colourVariation = 0.0f;  // 0 to 0.5
    float hueVariation = 0.0f;     // 0 to 0.25

    AssetLook Look() const { return {colourVariation, hueVariation}; }
};

// A host's view of each resolved descriptor and of catalogue changes.
class AssetInterpreter {
public:
    virtual ~AssetInterpreter() = default;
    // Once for each descriptor just resolved, with the handle its entry has or
    // will have (0 outside the catalogue); may change the descriptor.
    virtual void Interpret(AssetDescriptor& descriptor, AssetHandle handle) {
        (void)descriptor;
        (void)handle;
    }
    virtual void CatalogueChanged() {}
};

// Exact, case-sensitive names; every other text is a box.
AssetCollision ParseAssetCollision(std::string_view text);
// "caixa" for 0 and for any value outside 0 to 6.
const char* AssetCollisionId(AssetCollision kind);

// Sets the collision kind, the behaviour, both variations and the
// game-controlled flag from the descriptor's own manifest. An unknown
// behaviour is cleared (the asset is scenery) and named in `message`, which
// is emptied first.
void ResolveDescriptor(AssetDescriptor& descriptor, const std::vector<AssetBehaviour>& behaviours,
                       std::string& message);

// 1 to 48 of a-z, 0-9 and underscore.
bool ValidAssetId(std::string_view id);

}  // namespace quorin::core
