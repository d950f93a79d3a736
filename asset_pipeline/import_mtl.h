#pragma once
// Wavefront material libraries (".mtl"): colours, opacity, the physically
// based keywords and texture map statements with their options. Never fails:
// unknown keywords, unreadable numbers and lines before the first material are
// skipped or read as defaults. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quorin::core::import_detail {

struct MtlMap {
    std::string file;                // as written, "\" turned into "/"; empty for no map
    float offset[2] = {0.0f, 0.0f};  // "-o"
    float scale[2] = {1.0f, 1.0f};   // "-s"
    bool clamp = false;              // "-clamp on"
    float bumpMultiplier = 1.0f;     // "-bm"
};

struct MtlMaterial {
    std::string name;
    float diffuse[3] = {0.8f, 0.8f, 0.8f};
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    float dissolve = 1.0f;    // opacity
    float shininess = -1.0f;  // -1: not given
    float roughness = -1.0f;
    float metallic = -1.0f;
    MtlMap diffuseMap;
    MtlMap emissiveMap;
    MtlMap dissolveMap;
    MtlMap roughnessMap;
    MtlMap metallicMap;
    MtlMap normalMap;
};

// Every material block in file order, duplicates included.
std::vector<MtlMaterial> ParseMtl(std::string_view text);

}  // namespace quorin::core::import_detail
