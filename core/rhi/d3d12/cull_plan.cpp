/*
 * Decides which draws are hidden behind depth that is already drawn, once as HLSL compute text and
 * once as CPU arithmetic that mirrors it. Depth is reduced to a pyramid whose texels hold the
 * farthest depth below them; a box is projected to a screen rectangle and a nearest depth, a level
 * is chosen where four texels cover the rectangle, and the box is hidden when it lies behind all
 * four. CandidateFor fills the records the shader reads, and CulledRunTable locates each run's
 * slice of the written arguments. Nothing ties shader and CPU copy together at compile time, so
 * change them in step.
 */
#include "core/rhi/d3d12/cull_plan.h"

#include <algorithm>
#include <utility>

#include "core/rhi/d3d12/allocators.h"

namespace quorin::core::rhi::d3d12 {

namespace {

// Doubles 1 until it covers the side: 5 goes through 1, 2, 4, 8 and gives 3, while anything up to
// 1 gives 0. This plays the part of the shader's ceil(log2(side)). The stop at 31 keeps the 1u <<
// level in BoxVisible defined.
std::uint32_t Log2Ceiling(float side) {
    std::uint32_t level = 0;
    float reach = 1.0f;
    while (reach < side && level < 31) {
        reach *= 2.0f;
        ++level;
    }
    return level;
}

float Saturate(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Params has to match CullParams byte for byte: four 16-byte columns, screen with sourceSize,
// targetSize with samples and count, then mips with three pads so that reverse starts a new
// 16-byte register. During "cull", targetSize must hold the size of level 0, because Visible
// shifts it by the level. Depth reads beyond sourceSize return 1, the far value, so they cannot
// hide a box. A hidden draw keeps its record and slot with zero instances, so the other records
// stay where they are.
const char kShader[] = R"(cbuffer Params : register(b0) {
    float4 m0;
    float4 m1;
    float4 m2;
    float4 m3;
    float2 screen;
    uint2 sourceSize;
    uint2 targetSize;
    uint samples;
    uint count;
    uint mips;
    uint pad0;
    uint pad1;
    uint pad2;
    float4 reverse;
};

struct Candidate {
    uint indexCount;
    uint instanceCount;
    uint firstIndex;
    int baseVertex;
    uint firstInstance;
    uint slot;
    uint pad3;
    uint pad4;
    float4 low;
    float4 high;
};

StructuredBuffer<Candidate> candidates : register(t0);
#ifdef MULTISAMPLE
Texture2DMS<float> depthTexture : register(t1);
#else
Texture2D<float> depthTexture : register(t1);
#endif
Texture2D<float> pyramid : register(t2);
RWTexture2D<float> sourceLevel : register(u0);
RWTexture2D<float> targetLevel : register(u1);
RWByteAddressBuffer arguments : register(u2);

float Standard(float d) {
    if (reverse.x == 2.0) return reverse.z / (reverse.z - reverse.y) * (1.0 - d);
    if (reverse.x == 1.0) return 1.0 - d;
    return d;
}

float DepthPixel(int2 p) {
    if (p.x >= (int)sourceSize.x || p.y >= (int)sourceSize.y) return 1.0;
#ifdef MULTISAMPLE
    float deepest = 0.0;
    for (uint s = 0; s < samples; ++s) deepest = max(deepest, Standard(depthTexture.Load(p, s)));
    return deepest;
#else
    return Standard(depthTexture.Load(int3(p, 0)));
#endif
}

[numthreads(8, 8, 1)]
void first(uint3 id : SV_DispatchThreadID) {
    if (id.x >= targetSize.x || id.y >= targetSize.y) return;
    int2 p = int2(id.xy) * 2;
    float a = max(DepthPixel(p), DepthPixel(p + int2(1, 0)));
    float b = max(DepthPixel(p + int2(0, 1)), DepthPixel(p + int2(1, 1)));
    targetLevel[id.xy] = max(a, b);
}

[numthreads(8, 8, 1)]
void down(uint3 id : SV_DispatchThreadID) {
    if (id.x >= targetSize.x || id.y >= targetSize.y) return;
    uint width;
    uint height;
    sourceLevel.GetDimensions(width, height);
    uint2 last = uint2(width - 1, height - 1);
    uint2 p = id.xy * 2;
    float a = max(sourceLevel[min(p, last)], sourceLevel[min(p + uint2(1, 0), last)]);
    float b = max(sourceLevel[min(p + uint2(0, 1), last)], sourceLevel[min(p + uint2(1, 1), last)]);
    targetLevel[id.xy] = max(a, b);
}

bool Visible(float3 low, float3 high) {
    float2 lowest = float2(3.0e38, 3.0e38);
    float2 highest = float2(-3.0e38, -3.0e38);
    float nearest = 3.0e38;
    for (uint i = 0; i < 8; ++i) {
        float x = (i & 1) != 0 ? high.x : low.x;
        float y = (i & 2) != 0 ? high.y : low.y;
        float z = (i & 4) != 0 ? high.z : low.z;
        float4 clip = m0 * x + m1 * y + m2 * z + m3;
        if (clip.w <= 1.0e-5) return true;
        float3 ndc = clip.xyz / clip.w;
        lowest = min(lowest, ndc.xy);
        highest = max(highest, ndc.xy);
        nearest = min(nearest, ndc.z);
    }
    if (highest.x < -1.0 || lowest.x > 1.0 || highest.y < -1.0 || lowest.y > 1.0) return false;
    if (nearest > 1.0) return false;
    float2 lo = saturate(lowest * 0.5 + 0.5) * screen * 0.5;
    float2 hi = saturate(highest * 0.5 + 0.5) * screen * 0.5;
    float side = max(max(hi.x - lo.x, hi.y - lo.y), 1.0);
    uint level = min((uint)ceil(log2(side)), mips - 1);
    float scale = 1.0 / (float)(1u << level);
    uint2 last = max(targetSize >> level, uint2(1, 1)) - uint2(1, 1);
    uint2 a = min((uint2)(lo * scale), last);
    uint2 b = min((uint2)(hi * scale), last);
    float deepest = max(max(pyramid.Load(int3(a, level)), pyramid.Load(int3(b.x, a.y, level))),
                        max(pyramid.Load(int3(a.x, b.y, level)), pyramid.Load(int3(b, level))));
    return nearest * 0.5 + 0.5 <= deepest;
}

[numthreads(64, 1, 1)]
void cull(uint3 id : SV_DispatchThreadID) {
    if (id.x >= count) return;
    Candidate c = candidates[id.x];
    uint at = c.slot * 20;
    arguments.Store(at, c.indexCount);
    arguments.Store(at + 4, Visible(c.low.xyz, c.high.xyz) ? c.instanceCount : 0);
    arguments.Store(at + 8, c.firstIndex);
    arguments.Store(at + 12, asuint(c.baseVertex));
    arguments.Store(at + 16, c.firstInstance);
}
)";

}  // namespace

PyramidShape PyramidFor(int depthWidth, int depthHeight) {
    PyramidShape s;
    PyramidSize(depthWidth, depthHeight, s.width, s.height, s.levels);
    return s;
}

std::uint32_t PyramidLevelSide(std::uint32_t side, std::uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. The floor of 1 serves
    // the shorter side: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1.
    const std::uint32_t shifted = level >= 32 ? 0 : side >> level;
    return std::max<std::uint32_t>(shifted, 1);
}

bool CullingSwitchedOff(const char* value) { return value != nullptr && value[0] == '0'; }

std::uint64_t ArgumentCapacity(std::uint64_t current, std::uint64_t needed) {
    if (current >= needed) return current;
    // For example, 100000 bytes from an empty buffer start at 65536 and double once to 131072. A
    // buffer that is large enough is kept, so the capacity does not shrink.
    std::uint64_t capacity = current == 0 ? kFirstArgumentCapacity : current;
    while (capacity < needed) capacity *= 2;
    return capacity;
}

// The slot is the index of the argument record, which the shader turns into byte slot * 20. The
// fourth components of low and high stay 0, since the shader reads xyz alone.
CullCandidate CandidateFor(const IndexedDraw& draw, const CullBox& box, std::uint32_t slot) {
    CullCandidate c;
    c.indexCount = static_cast<std::uint32_t>(draw.indexCount);
    c.instanceCount = static_cast<std::uint32_t>(draw.instanceCount);
    c.firstIndex = static_cast<std::uint32_t>(draw.firstIndex);
    c.baseVertex = draw.baseVertex;
    c.firstInstance = static_cast<std::uint32_t>(draw.baseInstance);
    c.slot = slot;
    c.low[0] = box.minX;
    c.low[1] = box.minY;
    c.low[2] = box.minZ;
    c.high[0] = box.maxX;
    c.high[1] = box.maxY;
    c.high[2] = box.maxZ;
    return c;
}

// The starts are running sums, so the last entry is the total: {0, 3, 3, 7} with three runs gives
// 7.
std::int64_t CulledRunTable::TotalOf(const int* starts, int runCount) {
    if (starts == nullptr || runCount <= 0) return 0;
    return std::max(starts[runCount], 0);
}

// With starts {0, 3, 3, 7} the runs get byte offsets 0, 60 and 60 and counts 3, 0 and 4. Empty
// runs are stored too, so that a run's index still finds its own entry.
void CulledRunTable::Replace(const int* starts, int runCount) {
    runs_.clear();
    if (starts == nullptr || runCount <= 0) return;
    runs_.reserve(static_cast<std::size_t>(runCount));
    for (int r = 0; r < runCount; ++r) {
        Run run;
        const int begin = std::max(starts[r], 0);
        run.offset = static_cast<std::uint64_t>(begin) * kCullArgumentBytes;
        // A start lower than the one before would give a negative count; the clamp turns it into
        // an empty run instead of a huge unsigned number.
        run.count = static_cast<std::uint32_t>(std::max(starts[r + 1] - begin, 0));
        runs_.push_back(run);
    }
}

// The two outputs are written only when the result is true.
bool CulledRunTable::Arguments(int run, std::uint64_t& offset, std::uint32_t& count) const {
    if (run < 0 || static_cast<std::size_t>(run) >= runs_.size()) return false;
    const Run& r = runs_[static_cast<std::size_t>(run)];
    if (r.count == 0) return false;
    offset = r.offset;
    count = r.count;
    return true;
}

float StandardDepth(float stored, const float reverse[4]) {
    // Mode 2 fits a stored depth of near / distance. With near 1 and far 101, the near plane
    // stores 1 and gives 0, and the far plane stores 1/101 and gives 1.01 * 100/101 = 1.
    if (reverse[0] == 2.0f) return reverse[2] / (reverse[2] - reverse[1]) * (1.0f - stored);
    if (reverse[0] == 1.0f) return 1.0f - stored;
    return stored;
}

// Rows are packed without padding. Nothing is checked here, so level, x and y must lie inside the
// pyramid.
float DepthPyramid::At(std::uint32_t level, std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t w = PyramidLevelSide(size.width, level);
    return levels[level][static_cast<std::size_t>(y) * w + x];
}

DepthPyramid BuildPyramidOnCpu(const float* depth, int width, int height, const float reverse[4]) {
    DepthPyramid p;
    p.size = PyramidFor(width, height);
    auto pixel = [&](int x, int y) {
        // Pixels past the edge count as far, so a texel partly off the texture cannot hide
        // anything. On a depth 3 pixels wide, texel 1 covers pixels 2 and 3, and pixel 3 reads as
        // 1.
        if (x >= width || y >= height) return 1.0f;
        return StandardDepth(depth[static_cast<std::size_t>(y) * width + x], reverse);
    };
    for (std::uint32_t level = 0; level < p.size.levels; ++level) {
        const std::uint32_t w = PyramidLevelSide(p.size.width, level);
        const std::uint32_t h = PyramidLevelSide(p.size.height, level);
        std::vector<float> texels(static_cast<std::size_t>(w) * h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                float deepest = 0.0f;
                for (std::uint32_t k = 0; k < 4; ++k) {
                    // Bit 0 of k picks the column and bit 1 the row, so k = 2 reads the left texel
                    // of the second row.
                    const std::uint32_t sx = x * 2 + (k & 1);
                    const std::uint32_t sy = y * 2 + (k >> 1);
                    float v = 0.0f;
                    if (level == 0) {
                        v = pixel(static_cast<int>(sx), static_cast<int>(sy));
                    } else {
                        const std::uint32_t pw = PyramidLevelSide(p.size.width, level - 1);
                        const std::uint32_t ph = PyramidLevelSide(p.size.height, level - 1);
                        // Once a side has shrunk to 1, the second row or column does not exist
                        // above; the clamp reads the last one twice.
                        v = p.levels[level - 1]
                                    [static_cast<std::size_t>(std::min(sy, ph - 1)) * pw +
                                     std::min(sx, pw - 1)];
                    }
                    deepest = std::max(deepest, v);
                }
                texels[static_cast<std::size_t>(y) * w + x] = deepest;
            }
        }
        // The next level reads this one through levels[level - 1], so it is stored before the loop
        // goes on.
        p.levels.push_back(std::move(texels));
    }
    return p;
}

bool BoxVisible(const CullBox& box, const float m[16], const float screen[2],
                const DepthPyramid& pyramid) {
    float lowest[2] = {3.0e38f, 3.0e38f};
    float highest[2] = {-3.0e38f, -3.0e38f};
    float nearest = 3.0e38f;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) != 0 ? box.maxX : box.minX;
        const float y = (i & 2) != 0 ? box.maxY : box.minY;
        const float z = (i & 4) != 0 ? box.maxZ : box.minZ;
        float clip[4];
        for (int k = 0; k < 4; ++k) clip[k] = m[k] * x + m[4 + k] * y + m[8 + k] * z + m[12 + k];
        // A corner at or behind the eye has no usable projection, so the box counts as visible.
        if (clip[3] <= 1.0e-5f) return true;
        for (int k = 0; k < 2; ++k) {
            const float ndc = clip[k] / clip[3];
            lowest[k] = std::min(lowest[k], ndc);
            highest[k] = std::max(highest[k], ndc);
        }
        nearest = std::min(nearest, clip[2] / clip[3]);
    }
    if (highest[0] < -1.0f || lowest[0] > 1.0f || highest[1] < -1.0f || lowest[1] > 1.0f)
        return false;
    if (nearest > 1.0f) return false;
    float lo[2];
    float hi[2];
    for (int k = 0; k < 2; ++k) {
        // The extra half is there because a level 0 texel spans two pixels: the middle of a
        // 1920-pixel width lands on texel 480.
        lo[k] = Saturate(lowest[k] * 0.5f + 0.5f) * screen[k] * 0.5f;
        hi[k] = Saturate(highest[k] * 0.5f + 0.5f) * screen[k] * 0.5f;
    }
    const float side = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
    // At this level the rectangle is at most one texel wide, so it touches at most two per axis
    // and four reads cover it. From 6 to 11 the side is 5, the level 3, and 6/8 and 11/8 fall in
    // texels 0 and 1.
    const std::uint32_t level = std::min(Log2Ceiling(side), pyramid.size.levels - 1);
    const float scale = 1.0f / static_cast<float>(1u << level);
    const std::uint32_t lastX = PyramidLevelSide(pyramid.size.width, level) - 1;
    const std::uint32_t lastY = PyramidLevelSide(pyramid.size.height, level) - 1;
    // A rectangle reaching the screen's edge can compute an index one past the end, such as 512 of
    // 512; the clamp brings it back to 511.
    const std::uint32_t ax = std::min(static_cast<std::uint32_t>(lo[0] * scale), lastX);
    const std::uint32_t ay = std::min(static_cast<std::uint32_t>(lo[1] * scale), lastY);
    const std::uint32_t bx = std::min(static_cast<std::uint32_t>(hi[0] * scale), lastX);
    const std::uint32_t by = std::min(static_cast<std::uint32_t>(hi[1] * scale), lastY);
    const float deepest = std::max(std::max(pyramid.At(level, ax, ay), pyramid.At(level, bx, ay)),
                                   std::max(pyramid.At(level, ax, by), pyramid.At(level, bx, by)));
    // Clip depth runs from -1 to 1 here and is moved to the pyramid's 0 to 1. Equal depths count
    // as visible.
    return nearest * 0.5f + 0.5f <= deepest;
}

const char* CullShaderText() { return kShader; }

}  // namespace quorin::core::rhi::d3d12
