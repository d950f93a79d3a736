#pragma once
// A terrain plant drawn from a 3D model: every mesh merged into one CPU
// triangle list standing on height 0, plus the one colour texture it is drawn
// with. The GPU model loaded on the way is released before returning.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/foundation/geometry.h"
#include "core/rhi/types.h"

namespace quorin::core {

struct PlantModel {
    Geometry geometry;
    float height = 0.0f;  // highest minus lowest vertex y, model units
    std::int32_t triangles = 0;
};

// Loads a glTF or GLB plant; true when loaded. On false the model is empty,
// the texture all zero and `error` holds one Portuguese sentence. The texture
// belongs to the caller (ReleaseTexture). Owner thread of the context only.
bool LoadPlantModel(const std::filesystem::path& file, PlantModel& model, Texture& texture,
                    std::string& error);

}  // namespace quorin::core
