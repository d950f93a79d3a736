#pragma once
// FBX 7 files (binary or text) read into an ImportedModel: the static pose of
// every node with a mesh as world-space triangle meshes (Y up, metres), one
// metal-and-roughness material per FBX material and the textures they use,
// found beside the file, at the paths it names or embedded in it. Skins and
// animations are only counted. Our own reader; any thread, one model per call.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/imported_model.h"

namespace quorin::core::import_detail {

// Appends what `bytes` (the whole file at `path`) holds to `model`. False, with
// one sentence in `error` and the model untouched, only when the file cannot be
// read as FBX or would expand past 50 million triangles; an import that finds
// no mesh is still true. For a model unpacked from a ZIP (`model.unpacked` set)
// texture names only reach files inside that folder.
bool ImportFbx(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
               ImportedModel& model, std::string& error);

}  // namespace quorin::core::import_detail
