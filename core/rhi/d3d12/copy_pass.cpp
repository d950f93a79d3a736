#include "core/rhi/d3d12/copy_pass.h"

namespace quorin::core::rhi::d3d12 {

namespace {

std::int32_t Width(const CopyRect& r) { return r.x1 - r.x0; }
std::int32_t Height(const CopyRect& r) { return r.y1 - r.y0; }

}  // namespace

CopyWay ColorCopyWay(const CopySide& source, const CopySide& target, const CopyRect& from,
                     const CopyRect& to) {
    const bool sameSize = Width(from) == Width(to) && Height(from) == Height(to);
    const bool sameFormat = source.format == target.format;
    // A mirrored rectangle has the size of its twin but needs the draw.
    if (source.samples <= 1 && target.samples <= 1 && sameSize && sameFormat && Width(from) > 0 &&
        Height(from) > 0) {
        return CopyWay::Region;
    }
    const bool whole = from.x0 == 0 && from.y0 == 0 && to.x0 == 0 && to.y0 == 0 &&
                       from.x1 == source.width && from.y1 == source.height &&
                       from.x1 == target.width && from.y1 == target.height;
    if (source.samples > 1 && target.samples <= 1 && whole && sameFormat && sameSize) {
        return CopyWay::Resolve;
    }
    return target.drawable ? CopyWay::Draw : CopyWay::Nothing;
}

std::string CopyPipelineKey(bool depth, bool multisampledSource, std::uint32_t targetFormat,
                            std::int32_t targetSamples) {
    std::string key;
    key += depth ? '1' : '0';
    key += multisampledSource ? '1' : '0';
    key += '|';
    key += std::to_string(targetFormat);
    key += '|';
    key += std::to_string(targetSamples);
    return key;
}

std::int32_t CopyDepthMode(bool depth, const CopySide& source, const CopySide& target,
                           std::int32_t sourceMode) {
    return depth && source.reversed && !target.reversed ? sourceMode : 0;
}

std::array<float, 13> CopyConstants(const CopyRect& from, const CopyRect& to,
                                    std::int32_t targetWidth, std::int32_t targetHeight,
                                    std::int32_t mode, float a, float b) {
    auto f = [](std::int32_t v) { return static_cast<float>(v); };
    return {f(from.x0), f(from.y0),     f(from.x1),      f(from.y1), f(to.x0), f(to.y0), f(to.x1),
            f(to.y1),   f(targetWidth), f(targetHeight), f(mode),    a,        b};
}

// The constants pack into registers without padding: source c0, target c1,
// size c2.xy, mode c2.z, a c2.w, b c3.x. Each pixel entry reads the one
// texture its defines declare, at t0. The pixel position is the pixel's
// centre, so the texel found is the nearest one. No function of the text is
// called and the multisampled objects are declared only for their entries:
// vkd3d's compiler (Wine's d3dcompiler_47) has neither calls nor
// Texture2DMS, and so still makes the single-sample copies.
const char* const kCopyShaderText =
    "cbuffer Copy : register(b0) {\n"
    "    float4 source;\n"
    "    float4 target;\n"
    "    float2 size;\n"
    "    float mode;\n"
    "    float a;\n"
    "    float b;\n"
    "};\n"
    "#define QUORIN_TEXEL(p) int2(floor(source.xy + ((p).xy - target.xy) * \\\n"
    "    (source.zw - source.xy) / (target.zw - target.xy)))\n"
    "#define QUORIN_CONVERT(d) if (mode == 2.0) d = b / (b - a) * (1.0 - d); \\\n"
    "    else if (mode == 1.0) d = 1.0 - d;\n"
    "float4 vs(uint id : SV_VertexID) : SV_Position {\n"
    "    float2 p = lerp(target.xy, target.zw, float2(id & 1, id >> 1));\n"
    "    return float4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);\n"
    "}\n"
    "#if defined(QUORIN_COPY_DEPTH) && defined(QUORIN_COPY_SAMPLES)\n"
    "Texture2DMS<float> depthSamples : register(t0);\n"
    "float depthMs(float4 p : SV_Position) : SV_Depth {\n"
    "    float d = depthSamples.Load(QUORIN_TEXEL(p), 0);\n"
    "    QUORIN_CONVERT(d)\n"
    "    return d;\n"
    "}\n"
    "#elif defined(QUORIN_COPY_DEPTH)\n"
    "Texture2D<float> depthTexture : register(t0);\n"
    "float depth(float4 p : SV_Position) : SV_Depth {\n"
    "    float d = depthTexture.Load(int3(QUORIN_TEXEL(p), 0));\n"
    "    QUORIN_CONVERT(d)\n"
    "    return d;\n"
    "}\n"
    "#elif defined(QUORIN_COPY_SAMPLES)\n"
    "Texture2DMS<float4> colorSamples : register(t0);\n"
    "float4 colorMs(float4 p : SV_Position) : SV_Target {\n"
    "    uint w, h, n;\n"
    "    colorSamples.GetDimensions(w, h, n);\n"
    "    float4 sum = float4(0.0, 0.0, 0.0, 0.0);\n"
    "    [loop] for (uint i = 0; i < n; ++i) sum += colorSamples.Load(QUORIN_TEXEL(p), i);\n"
    "    return sum / float(max(n, 1u));\n"
    "}\n"
    "#else\n"
    "Texture2D<float4> colorTexture : register(t0);\n"
    "float4 color(float4 p : SV_Position) : SV_Target {\n"
    "    return colorTexture.Load(int3(QUORIN_TEXEL(p), 0));\n"
    "}\n"
    "#endif\n";

std::string CopyShaderText(bool depth, bool multisampledSource) {
    std::string text;
    if (depth) text += "#define QUORIN_COPY_DEPTH 1\n";
    if (multisampledSource) text += "#define QUORIN_COPY_SAMPLES 1\n";
    return text + kCopyShaderText;
}

const char* CopyEntry(bool depth, bool multisampledSource) {
    if (depth) return multisampledSource ? "depthMs" : "depth";
    return multisampledSource ? "colorMs" : "color";
}

}  // namespace quorin::core::rhi::d3d12
