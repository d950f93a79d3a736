#pragma once
// The Direct3D 12 backend's disk caches seen from the device (Windows only):
// every HLSL compile asks the shader cache first and feeds it afterwards,
// every pipeline is made through the pipeline library when one is open. The
// file formats and their checks live in cache_format.h. Main thread only.

#include <d3d12.h>
#include <d3dcommon.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quorin::core::rhi::d3d12 {

// Compile flags of the backend's fixed shaders (present, mipmaps, culling).
inline constexpr std::uint32_t kFixedShaderFlags = 0x8000;

// out = null first; true with a new blob (the caller owns it) holding the
// verified bytecode stored under the key.
bool LoadCachedShader(std::string_view source, std::string_view entryPoint, std::string_view target,
                      std::uint32_t flags, ID3DBlob** out);
// Remembers the bytecode under its key; every 64th store writes the file.
void StoreCachedShader(std::string_view source, std::string_view entryPoint,
                       std::string_view target, std::uint32_t flags, ID3DBlob* bytecode);
// Through the open pipeline library when there is one, else made directly;
// the caller owns one reference. `result` (may be null) gets the HRESULT.
ID3D12PipelineState* CreatePipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& description,
                                         HRESULT* result);
// Opens the pipeline library of the device's adapter (the shader file is
// read on first use); called while the device opens.
void OpenDiskCache();
// Writes both files when they changed; the caches stay open.
void SaveDiskCache();
// Writes, logs the counters and releases the library; at shutdown, with the
// GPU idle and before the device goes.
void CloseDiskCache();

// The shader file ("shaders.bin" in the per-user cache folder); empty when
// the caches are off.
std::filesystem::path ShaderCacheFile();
// Whether a pipeline library is open.
bool PipelineLibraryOpen();
// Hits and misses of the shader cache since the last close.
std::uint32_t ShaderCacheHits();
std::uint32_t ShaderCacheMisses();

}  // namespace quorin::core::rhi::d3d12
