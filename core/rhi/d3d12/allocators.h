#pragma once
// The bookkeeping of the Direct3D 12 backend that needs no device: descriptor
// indices, the per-frame transient descriptor range, upload-ring placement,
// best-fit ranges in shared buffer pages, tiles of the partial-texture heaps,
// pipeline keys, depth modes, the sampler, blend and comparison tables and the
// depth-pyramid size. The device code drives these and makes the GPU objects
// they describe. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorin::core::rhi::d3d12 {

// Indices of one descriptor heap: freed ones first (last in, first out), then
// never used ones. A full heap refuses instead of sharing an index.
class DescriptorIndices {
public:
    void Reset(std::uint32_t capacity);
    // False when full (logs "DIRECTX 12: a pilha de descritores encheu").
    bool Allocate(std::uint32_t& index);
    // Indices at or past the capacity are ignored.
    void Free(std::uint32_t index);
    std::uint32_t Capacity() const { return capacity_; }
    std::uint32_t HandedOut() const { return count_; }

private:
    std::uint32_t capacity_ = 0;
    std::uint32_t count_ = 0;
    std::vector<std::uint32_t> free_;
};

inline constexpr std::uint32_t kViewHeapCapacity = 0x70000;
inline constexpr std::uint32_t kTransientBase = 0x10000;
inline constexpr std::uint32_t kTransientLength = 0x20000;
inline constexpr std::uint32_t kFramesInFlight = 3;

// One frame's slice of the shader-visible view heap: frame f owns
// 0x10000 + f x 0x20000 onward, 0x20000 entries long.
class TransientRange {
public:
    void Begin(std::uint32_t frame);
    // `n` consecutive entries; false when they would leave the frame's range,
    // so the caller flushes and begins again rather than overwrite a range
    // the GPU may still read.
    bool Take(std::uint32_t n, std::uint32_t& first);
    std::uint32_t Start() const { return start_; }
    std::uint32_t Next() const { return next_; }
    std::uint32_t Left() const { return start_ + kTransientLength - next_; }

private:
    std::uint32_t start_ = kTransientBase;
    std::uint32_t next_ = kTransientBase;
};

inline constexpr std::uint64_t kUploadBlockSize = 0x4000000;       // 64 MiB
inline constexpr std::uint64_t kDedicatedUploadAbove = 0x2000000;  // 32 MiB
inline constexpr std::uint64_t kUploadBlockIdleFrames = 600;

struct UploadBlockUse {
    std::uint64_t capacity = kUploadBlockSize;
    std::uint64_t used = 0;
    std::uint64_t lastUse = 0;  // presented-frame counter
};

struct UploadPlacement {
    enum Kind { InBlock, NewBlock, Dedicated } kind = Dedicated;
    std::size_t block = 0;
    std::uint64_t offset = 0;
};

// Bump placement in one frame's ring of upload blocks. A request above 32 MiB
// is dedicated; otherwise it goes to the block being filled or a later one at
// the next multiple of the alignment; past the last block a new 64 MiB block
// is appended (kind NewBlock: the caller makes its buffer, or calls DropNew
// and uses a dedicated buffer when it cannot).
class UploadRingPlan {
public:
    UploadRingPlan();
    UploadPlacement Place(std::uint64_t size, std::uint64_t alignment, std::uint64_t now);
    void DropNew();
    // Drops idle blocks from the end (never the first) and empties the rest;
    // returns how many were dropped.
    std::size_t Reset(std::uint64_t now);
    const std::vector<UploadBlockUse>& Blocks() const { return blocks_; }
    std::size_t Filling() const { return filling_; }

private:
    std::vector<UploadBlockUse> blocks_;
    std::size_t filling_ = 0;
};

inline constexpr std::uint64_t kBufferPageSize = 0x2000000;   // 32 MiB
inline constexpr std::uint64_t kPagedBufferLimit = 0x800000;  // 8 MiB
inline constexpr std::uint64_t kBufferGranule = 256;

// Byte size a static buffer takes: rounded up to 256, 256 for none.
std::uint64_t RoundedBufferSize(std::uint64_t length);

// Free ranges of the shared 32 MiB buffer pages, best fit in 256-byte units.
class BufferPages {
public:
    // Best fit over all pages (ties to the lower page); false when no page has
    // room or the rounded size exceeds 8 MiB.
    bool Take(std::uint64_t length, int& page, std::uint64_t& offset);
    // A new page whose front `length` (rounded) is taken; returns its number.
    int AddPage(std::uint64_t length);
    // Gives a retired range back, merging it with free neighbours.
    void Return(int page, std::uint64_t offset, std::uint64_t size);
    std::size_t PageCount() const { return pages_.size(); }
    const std::map<std::uint64_t, std::uint64_t>& FreeRanges(int page) const {
        return pages_[static_cast<std::size_t>(page)].byOffset;
    }

private:
    struct Page {
        std::map<std::uint64_t, std::uint64_t> byOffset;
        std::multimap<std::uint64_t, std::uint64_t> bySize;
    };
    void InsertFree(Page& p, std::uint64_t offset, std::uint64_t size);
    void EraseBySize(Page& p, std::uint64_t offset, std::uint64_t size);
    std::vector<Page> pages_;
};

inline constexpr std::uint64_t kTileSize = 0x10000;        // 64 KiB
inline constexpr std::uint64_t kTileHeapSize = 0x1000000;  // 16 MiB
inline constexpr std::uint32_t kTilesPerHeap = 256;

struct Tile {
    std::uint32_t heap = 0;
    std::uint32_t index = 0;  // 0 to 255; byte offset index x 64 KiB
    bool operator==(const Tile&) const = default;
};

// Tiles of the partial-texture heaps; given-back tiles wait three presents.
class TilePool {
public:
    // `makeHeap` creates one more 16 MiB heap and says whether it could.
    explicit TilePool(std::function<bool()> makeHeap);
    bool TakeTiles(std::uint32_t count, std::uint64_t now, std::vector<Tile>& out);
    void GiveTilesLater(std::vector<Tile>& tiles, std::uint64_t now);
    std::uint32_t HeapCount() const { return heaps_; }
    std::size_t FreeCount() const { return free_.size(); }

private:
    std::function<bool()> makeHeap_;
    std::uint32_t heaps_ = 0;
    std::vector<Tile> free_;
    std::vector<std::pair<Tile, std::uint64_t>> returned_;
};

// What decides a pipeline besides its input layout.
struct PipelineKeyInput {
    std::uint32_t program = 0;
    std::uint8_t blendMode = 0;
    bool depthTest = false;
    bool depthWrite = true;
    bool culling = true;
    bool wireframe = false;
    bool alphaToCoverage = false;
    bool lineList = false;
    bool depthView = false;
    std::uint16_t depthCompare = 0x203;
    std::uint8_t colorMask = 0x0F;
    std::uint8_t sampleCount = 1;
    std::uint8_t colorFormat = 0;  // first colour target's format, 0 none
    std::uint8_t depthFormat = 0;  // 0 without a depth view
};
// The byte-string key: program, blend, flags, compare, mask, samples,
// formats, then the layout key.
std::string PipelineKey(const PipelineKeyInput& input, const std::string& layoutKey);

// Depth-mode constants for the shaders: (0,0,0,0) for ordinary depth,
// (1,0,0,0) reversed, (2,near,far,0) reversed under a standard perspective
// projection (16 floats in storage order).
void DepthMode(bool reversed, const float projection[16], float out[4]);

// D3D12 comparison (1 NEVER .. 8 ALWAYS) for a depth-compare code.
std::uint32_t DepthComparison(std::int32_t code, bool reversed);

struct BlendFactors {
    std::uint32_t source;
    std::uint32_t destination;
    std::uint32_t operation;
    std::uint32_t sourceAlpha;
};
// D3D12_BLEND / D3D12_BLEND_OP values of a blend mode; unknown modes give zero colour.
BlendFactors BlendFor(std::int32_t mode);

struct SamplerSettings {
    std::int32_t magnification = 0x2601;
    std::int32_t minification = 0x2702;
    std::int32_t wrapS = 0x2901;
    std::int32_t wrapT = 0x2901;
    float anisotropy = 1.0f;
    float mipBias = 0.0f;
};
struct SamplerDescription {
    std::uint32_t filter = 0;
    std::uint32_t maxAnisotropy = 1;
    std::uint32_t addressU = 1;
    std::uint32_t addressV = 1;
    std::uint32_t addressW = 1;
    float mipBias = 0.0f;
    float maxLod = 0.0f;
};
SamplerDescription DescribeSampler(const SamplerSettings& settings);

// Level-0 size and level count of the depth pyramid of a depth texture.
void PyramidSize(std::int32_t width, std::int32_t height, std::uint32_t& pyramidWidth,
                 std::uint32_t& pyramidHeight, std::uint32_t& levels);

}  // namespace quorin::core::rhi::d3d12
