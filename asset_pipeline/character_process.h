#pragma once
// An animated character made into a bundle: skinned meshes taken vertex for
// vertex, the skeleton and the sampled animations read again from its GLB
// through the engine's own glTF reader (the one the runtime uses), textures
// and materials from the imported model of the same source. No welding,
// simplifying or cutting: a skinned mesh keeps its vertices as they are.

#include <filesystem>
#include <string>

#include "asset_pipeline/imported_model.h"
#include "asset_pipeline/process_model.h"
#include "core/foundation/asset_bundle.h"
#include "core/rhi/types.h"

namespace quorin::core {

// True with a valid bundle, or with `useRawGlb` set and the bundle empty when
// the skeleton cannot be a bundle's (the caller then ships the GLB itself);
// false with one sentence in `error`, the bundle not to be used.
bool ProcessCharacter(const std::filesystem::path& glb, const ImportedModel& model,
                      const ProcessOptions& options, AssetBundle& bundle, ProcessReport& report,
                      bool& useRawGlb, std::string& error);

// Frees the CPU arrays of a model read without textures (never uploaded) and
// zeroes it.
void FreeReadModel(Model& model);

}  // namespace quorin::core
