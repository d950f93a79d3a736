#pragma once
// How the Direct3D 12 backend copies between render targets, decided without
// a device: a texel-for-texel region copy, a hardware resolve, or a small
// draw that stretches (nearest texel) and converts depth. The device code in
// target_d3d12_win32.cpp records what these choose. Main thread only.

#include <array>
#include <cstdint>
#include <string>

namespace quorin::core::rhi::d3d12 {

// Texel rectangle: x0, y0 inclusive, x1, y1 exclusive; x1 < x0 (or y1 < y0)
// mirrors the copy.
struct CopyRect {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What a copy needs to know of one side's texture.
struct CopySide {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t samples = 1;
    std::uint32_t format = 0;  // resource format (DXGI code)
    bool drawable = false;     // has a render-target view (colour) or depth view (depth)
    bool reversed = false;     // 32-bit float depth stored reversed
};

enum class CopyWay { Nothing, Region, Resolve, Draw };

// The colour copy: a region copy between single-sample textures of one format
// and rectangles of one size; a resolve of a whole multisampled texture into a
// single-sample one of its format; otherwise a draw into a drawable target.
CopyWay ColorCopyWay(const CopySide& source, const CopySide& target, const CopyRect& from,
                     const CopyRect& to);

// The pipeline key of the copy draw: depth digit, multisampled-source digit,
// "|", the target's resource format, "|", the target's sample count.
std::string CopyPipelineKey(bool depth, bool multisampledSource, std::uint32_t targetFormat,
                            std::int32_t targetSamples);

// The depth conversion mode of a copy: the source's depth mode when depth
// goes from a reversed texture to one that is not, else 0 (unchanged).
std::int32_t CopyDepthMode(bool depth, const CopySide& source, const CopySide& target,
                           std::int32_t sourceMode);

// The 13 root constants of the copy draw, in the shader's order: source
// rectangle, target rectangle, target width and height, depth mode, a, b.
std::array<float, 13> CopyConstants(const CopyRect& from, const CopyRect& to,
                                    std::int32_t targetWidth, std::int32_t targetHeight,
                                    std::int32_t mode, float a, float b);

// The copy shader: vertex entry "vs"; pixel entries "color", "colorMs" (mean
// of the samples), "depth" and "depthMs" (sample 0), each declared by the
// defines `CopyShaderText` puts in front; shader model 5.0 and up.
extern const char* const kCopyShaderText;
// The text that declares the pixel entry of a copy (and the vertex entry,
// which every variant has).
std::string CopyShaderText(bool depth, bool multisampledSource);
// That pixel entry's name.
const char* CopyEntry(bool depth, bool multisampledSource);

}  // namespace quorin::core::rhi::d3d12
