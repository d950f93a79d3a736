#pragma once
// Mip streaming of large cooked textures. A texture whose longer side exceeds
// 256 pixels is created with only its coarse levels (at most 256 pixels) on
// the GPU; the renderer reports how large each bound texture appears, and
// once per frame the finer levels asked for are read from the cooked file in
// background jobs and uploaded within 16 MiB a frame. Textures not asked for
// during 3600 frames return to their coarse levels.
//
// Setting QUORIN_STREAMING_MIPS to a value that begins with "0" turns
// streaming off for the process (read once, at the first creation).

#include <cstdint>
#include <filesystem>

#include "core/gpu_assets/texture_cook.h"

namespace quorin::core {

struct TextureStreamingCounts {
    std::uint64_t residentBytes = 0;  // level bytes from each texture's base level on
    std::uint64_t fullBytes = 0;      // all level bytes
    std::int32_t textures = 0;
    std::int32_t loading = 0;  // textures with a read in flight
    std::uint64_t upgrades = 0;
    std::uint64_t downgrades = 0;
    std::uint64_t reads = 0;
    std::uint64_t wasted = 0;  // read levels dropped unused
    std::int32_t wanted = 0;   // asked for this frame or the last at a finer level than resident
};

// Creates the texture partially resident and registers it; 0 when it is not
// streamed (streaming off, empty path, one level, or small), and the caller
// then creates it whole. Main thread.
unsigned CreateStreamedTexture(const CookedTexture& texture, const std::filesystem::path& file);
// Asks, for the current frame, for the level that suits an on-screen size of
// that many pixels (kept four levels finer); 0, negative, NaN or 1e30 and up
// ask for level 0. Other ids are ignored. Any thread.
void RequestTexturePixels(unsigned id, float pixels);
// Asks for a level directly (negative counts as 0).
void RequestTextureLevel(unsigned id, int level);
// The longer side of level 0 of a streamed texture; 0 for other ids.
int StreamedTextureSide(unsigned id);
// The per-frame step: uploads finished reads, starts new ones, returns idle
// textures to their coarse levels, then advances the frame. Main thread.
void UpdateTextureStreaming();
// Drops the entry of a texture being released; other ids are ignored.
void ForgetStreamedTexture(unsigned id);
TextureStreamingCounts TextureStreaming();

}  // namespace quorin::core
