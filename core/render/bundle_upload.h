#pragma once
// Compiled asset bundles turned into drawable models. Textures are shared by
// content across every uploaded bundle: equal bytes used the same way with the
// same sampler settings make one GPU texture, counted by the models that use
// it. A texture comes from its cooked form when the cook cache has one
// (compressed, streamed by mip level when large), else from its decoded pixels.
//
// DecodeBundleTextures runs on a worker first (decoding, hashing, cached
// reads), so that UploadAssetBundle on the main thread only creates GPU objects.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/asset_bundle.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/gpu_assets/texture_cook.h"
#include "core/rhi/image.h"
#include "core/rhi/types.h"

namespace quorin::core {

// What a worker prepared for one bundle's upload. Move-only: it owns its images.
struct DecodedTextures {
    std::vector<Image> images;          // per bundle texture; empty where nothing was decoded
    std::vector<std::uint64_t> hashes;  // per bundle texture: its content hash
    std::vector<std::array<std::shared_ptr<CookedTexture>, 3>> cooked;  // by TextureUsage
    bool missingCook = false;  // some used cooked file was missing: queue the bundle for cooking

    DecodedTextures() = default;
    ~DecodedTextures();
    DecodedTextures(DecodedTextures&& other) noexcept;
    DecodedTextures& operator=(DecodedTextures&& other) noexcept;
    DecodedTextures(const DecodedTextures&) = delete;
    DecodedTextures& operator=(const DecodedTextures&) = delete;
};

struct SharedTextureCounts {
    std::uint64_t count = 0;       // shared textures alive
    std::uint64_t compressed = 0;  // of which made from cooked textures
    std::uint64_t bytes = 0;       // estimate of their GPU memory
};

// Builds and uploads the model (main thread). Without a window the model is
// still built, with the fallback texture everywhere and no GPU buffers.
// Non-skinned meshes get GPU buffers only when meshBuffers is true. The
// decoded value may be null; its images are taken over.
Model UploadAssetBundle(const AssetBundle& bundle, DecodedTextures* decoded, bool meshBuffers);
// The CPU preparation of the bundle's textures (any thread).
DecodedTextures DecodeBundleTextures(const AssetBundle& bundle);
// The bundle's animations as a C-heap array (UnloadModelFileAnimations frees
// it); null and a count of 0 without animations or bones.
ModelAnimation* BundleAnimations(const AssetBundle& bundle, int* count);
// Detaches the surfaces, releases the model and zeroes the record. Its
// textures go through ReleaseBundleTexture, once per distinct id.
void ReleaseBundleModel(Model& model);
// Releases one model's use of a shared texture and zeroes the record; false,
// leaving it untouched, for a texture that is not shared.
bool ReleaseBundleTexture(Texture& texture);
SharedTextureCounts SharedTextures();

}  // namespace quorin::core
