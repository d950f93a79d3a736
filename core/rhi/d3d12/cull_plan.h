#pragma once
// GPU culling of the Direct3D 12 backend without a device: the depth
// pyramid's sizes, the byte layouts the compute shader reads and writes, the
// runs' slices of the argument buffer, the compute shader's text and a CPU
// copy of its arithmetic. The device side (cull_d3d12_win32.cpp) records the
// dispatches; everything here is tested natively. Main thread only.

#include <cstdint>
#include <vector>

#include "core/rhi/types.h"

namespace quorin::core::rhi::d3d12 {

// The 32 root constants ("Params") of the pass, 128 bytes.
struct CullParams {
    float matrix[16] = {};  // view-projection as four columns m0..m3
    float screen[2] = {};   // depth texture size in pixels
    std::uint32_t sourceSize[2] = {};
    std::uint32_t targetSize[2] = {};
    std::uint32_t samples = 0;
    std::uint32_t count = 0;
    std::uint32_t mips = 0;
    std::uint32_t padding[3] = {};
    float reverse[4] = {};  // depth mode, near, far, 0
};
static_assert(sizeof(CullParams) == 128, "the pass has 32 root constants");

// One draw as the cull entry reads it, 64 bytes in upload memory.
struct CullCandidate {
    std::uint32_t indexCount = 0;
    std::uint32_t instanceCount = 0;
    std::uint32_t firstIndex = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t firstInstance = 0;
    std::uint32_t slot = 0;
    std::uint32_t padding[2] = {};
    float low[4] = {};
    float high[4] = {};
};
static_assert(sizeof(CullCandidate) == 64, "candidates are 64-byte records");

// One DrawIndexed indirect argument, 20 bytes; hidden draws get 0 instances.
struct CullArguments {
    std::uint32_t indexCount = 0;
    std::uint32_t instanceCount = 0;
    std::uint32_t firstIndex = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t firstInstance = 0;
};
static_assert(sizeof(CullArguments) == 20, "a DrawIndexed argument is 20 bytes");

inline constexpr std::uint64_t kCullArgumentBytes = 20;
inline constexpr std::uint64_t kCullCandidateBytes = 64;
inline constexpr std::uint64_t kFirstArgumentCapacity = 0x10000;

// Level 0 of the pyramid covers 2 x 2 depth pixels per texel, each side a
// power of two; levels go on to 1 x 1 on the longer side.
struct PyramidShape {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t levels = 1;
};
PyramidShape PyramidFor(int depthWidth, int depthHeight);
// Level `level`'s size, halving each step and never below 1.
std::uint32_t PyramidLevelSide(std::uint32_t side, std::uint32_t level);

// "QUORIN_D3D12_DESCARTE": off only when it exists and starts with '0'.
bool CullingSwitchedOff(const char* value);

// The argument buffer's capacity for `needed` bytes: the current one when it
// is enough, else 64 KiB (or the current one) doubled until it holds them.
std::uint64_t ArgumentCapacity(std::uint64_t current, std::uint64_t needed);

// Candidate i from draw i and box i, with slot i.
CullCandidate CandidateFor(const IndexedDraw& draw, const CullBox& box, std::uint32_t slot);

// The runs of the last culled list: run r covers its draws' argument records.
class CulledRunTable {
public:
    // The draw total of run starts `starts` (runCount + 1 entries); 0 when
    // they are missing or describe no draws.
    static std::int64_t TotalOf(const int* starts, int runCount);
    void Replace(const int* starts, int runCount);
    // False for an index out of range or an empty run.
    bool Arguments(int run, std::uint64_t& offset, std::uint32_t& count) const;
    void Clear() { runs_.clear(); }
    std::size_t Size() const { return runs_.size(); }

private:
    struct Run {
        std::uint64_t offset = 0;
        std::uint32_t count = 0;
    };
    std::vector<Run> runs_;
};

// Stored depth to standard depth (0 near, 1 far) by the depth mode
// (mode, near, far, 0) of the texture that holds it.
float StandardDepth(float stored, const float reverse[4]);

// A CPU copy of the pyramid the compute pass builds, for checks: texel (x, y)
// of a level counts rows from the bottom, as the depth texture does.
struct DepthPyramid {
    PyramidShape size;
    std::vector<std::vector<float>> levels;
    float At(std::uint32_t level, std::uint32_t x, std::uint32_t y) const;
};
// `depth` holds width x height stored depths, row 0 at the bottom.
DepthPyramid BuildPyramidOnCpu(const float* depth, int width, int height, const float reverse[4]);

// The cull entry's answer for one box against the pyramid; `screen` is the
// depth texture's size.
bool BoxVisible(const CullBox& box, const float matrix[16], const float screen[2],
                const DepthPyramid& pyramid);

// The pass's HLSL: entries "first", "down" and "cull"; "first" is compiled
// a second time after "#define MULTISAMPLE 1\n" for multisampled depth.
const char* CullShaderText();

}  // namespace quorin::core::rhi::d3d12
