#pragma once
// The per-user cache of cooked textures: one ".qrntex" file per texture
// content and usage, written in the background the first time a bundle is
// loaded and read directly by later loads. The cache is on only while a
// window with compressed-texture support is open; otherwise every function is
// a cheap no-op and uploads decode as usual.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/gpu_assets/texture_cook.h"
#include "core/rhi/image.h"

namespace quorin::core {

struct AssetBundle;
struct BundleTexture;

// The default cache folder: "QUORIN/cache/texturas" below the per-user cache
// folder; empty when there is none. Nothing is created.
std::filesystem::path DefaultTextureCache();
// Switches the cache on for the folder (created when missing) when a window
// with compressed textures is open, else off. Queued files stay queued.
void SetTextureCache(const std::filesystem::path& folder);
bool TextureCacheOn();
// Allows cooking and starts the cook job when files wait.
void StartTextureCooking();
// Queues a bundle file for background cooking, unless it was already queued
// with the same last-write time. Nothing while the cache is off.
void QueueTextureCook(const std::filesystem::path& bundleFile);
// Cooks every waiting bundle file now on the calling thread with parallel
// help; returns the number of cooked files written.
std::uint64_t CookPendingTextures();

// ---- shared with the bundle upload

// A copy of the cache folder; empty while the cache is off.
std::filesystem::path TextureCacheDirectory();
// The 64-bit content hash cache files are named by.
std::uint64_t ContentHash(const std::vector<std::uint8_t>& bytes);
// Per bundle texture, bit k set when a material slot uses it with usage k.
std::vector<std::uint8_t> UsagesOf(const AssetBundle& bundle);
// The cache file of a texture and usage:
// "<hash 16 hex>_<byte count hex>_<w>x<h>_<encoding>_<c|d|n>.qrntex".
std::filesystem::path CookedPath(const std::filesystem::path& folder, std::uint64_t hash,
                                 const BundleTexture& texture, TextureUsage usage);
// The cached cooked texture, or null when missing or rejected.
std::shared_ptr<CookedTexture> ReadCooked(const std::filesystem::path& folder, std::uint64_t hash,
                                          const BundleTexture& texture, TextureUsage usage);
// Decodes a PNG or JPEG bundle texture (sides up to 16384); an empty image,
// with a warning logged, when it does not decode. The caller frees it.
Image DecodeBundleImage(const BundleTexture& texture, int index);
// Cooks the missing cache files of one bundle file; returns how many were written.
std::uint64_t CookBundleFile(const std::filesystem::path& bundleFile, bool parallel);

}  // namespace quorin::core
