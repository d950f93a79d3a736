#pragma once
// A map's relief to and from a greyscale image file: export writes the height
// samples as a 16-bit grey PNG and reports the height range black and white
// stand for; import reads an 8- or 16-bit image of up to 64 MiB and lays it
// over the terrain between the heights the person chose. Any thread, one
// terrain per call.

#include <filesystem>
#include <string>

#include "core/scene/scene.h"

namespace quorin::core {

// Writes `terrain`'s heights to `path`; `low` and `high` receive the metres
// that black and white stand for. `error` is emptied first; false with the
// reason when the map has no relief or the file cannot be written (an older
// file then stays as it was).
bool ExportHeightmap(const std::filesystem::path& path, const Terrain& terrain, float& low,
                     float& high, std::string& error);

// Reads the image at `path` and applies it with black at `low` and white at
// `high` metres. The terrain changes only on success.
bool ImportHeightmap(const std::filesystem::path& path, Terrain& terrain, float low, float high,
                     std::string& error);

}  // namespace quorin::core
