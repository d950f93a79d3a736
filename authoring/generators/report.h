#pragma once
// What every generator returns and reads besides the scene: the report of one
// run and the table of library assets with their bounds. Generators change the
// scene they are given in place; a caller keeps that scene only when the
// report is ok (a failed run may have changed it halfway).

#include <cstdint>
#include <map>
#include <string>

namespace quorin::authoring {
namespace generators {

struct Report {
    bool ok = true;
    std::string code;     // snake_case ("not_found", "unsupported", ...); empty while ok
    std::string message;  // one Portuguese sentence; empty while ok
    std::int32_t samples = 0;
    std::int32_t created = 0;
    std::int32_t updated = 0;
    std::int32_t removed = 0;
    std::int32_t kept = 0;
    std::string details;  // one-line summary of a successful run

    // Records the one failure of a run; the counts stay as they were.
    void Fail(std::string failure_code, std::string failure_message);
};

// Bounds of an asset's model in its own frame, metres. The defaults are a 1 m
// box standing on its origin; `present` says the library knows the asset.
struct AssetInfo {
    bool present = false;
    float min_x = -0.5f, max_x = 0.5f;
    float min_y = 0.0f, max_y = 1.0f;
    float min_z = -0.5f, max_z = 0.5f;
};

// Null when the table has no entry for `id` or the entry is not present.
const AssetInfo* FindAsset(const std::map<std::string, AssetInfo>& assets, const std::string& id);

}  // namespace generators

// The generators' asset table: library package id to its bounds.
using AssetTable = std::map<std::string, generators::AssetInfo>;

}  // namespace quorin::authoring
