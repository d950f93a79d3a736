/*
 * Points the texture cache and the verified-package record at their default places, and starts
 * texture cooking through a separate call.
 */
#include "studio/shell/texture_setup.h"

#include "core/foundation/asset_bundle_storage.h"
#include "core/gpu_assets/texture_cook_cache.h"

namespace quorin::editor {

void UseDefaultTextureCaches() {
    core::SetTextureCache(core::DefaultTextureCache());
    core::UseVerifiedPackages(core::DefaultVerifiedPackagesFile());
}

void StartCooking() { core::StartTextureCooking(); }

}  // namespace quorin::editor
