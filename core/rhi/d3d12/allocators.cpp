/*
 * Does the arithmetic and bookkeeping of the Direct3D 12 backend on plain numbers, without
 * touching a GPU object. The allocators keep their state between calls and answer with an index,
 * offset or tile; the caller then makes or fills the matching object, and passes in the frame
 * counter that decides when memory is old enough to reuse. Buffer pages store each free range
 * twice, by offset for merging and by size for searching, so both maps must change together. The
 * functions that build keys, depth constants, samplers, blends and pyramid sizes hold no state and
 * depend on their arguments alone.
 */
#include "core/rhi/d3d12/allocators.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <limits>

#include "core/platform/log.h"

namespace quorin::core::rhi::d3d12 {

void DescriptorIndices::Reset(std::uint32_t capacity) {
    capacity_ = capacity;
    count_ = 0;
    free_.clear();
}

bool DescriptorIndices::Allocate(std::uint32_t& index) {
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
        return true;
    }
    // count_ only rises until the next Reset: it marks how many different indices were ever handed
    // out, not how many are in use now.
    if (count_ < capacity_) {
        index = count_++;
        return true;
    }
    // Handing out the last index again would make distinct objects share one
    // descriptor; the caller's create fails instead.
    platform::LogMessage(platform::LogLevel::Warning, "DIRECTX 12: a pilha de descritores encheu");
    return false;
}

// Free an index once per Allocate. The list is not searched for duplicates, so freeing it twice
// would give one descriptor to two objects.
void DescriptorIndices::Free(std::uint32_t index) {
    if (index >= capacity_) return;
    free_.push_back(index);
}

void TransientRange::Begin(std::uint32_t frame) {
    // Frame 4 uses slice 4 % 3 = 1, which starts at 0x10000 + 0x20000 = 0x30000. The third slice
    // ends at 0x70000, exactly the view heap's capacity.
    start_ = kTransientBase + (frame % kFramesInFlight) * kTransientLength;
    next_ = start_;
}

bool TransientRange::Take(std::uint32_t n, std::uint32_t& first) {
    if (n > Left()) return false;
    first = next_;
    next_ += n;
    return true;
}

// The plan starts with one block already in it. Placements there report InBlock, not NewBlock, so
// the caller needs a buffer for block 0 beforehand.
UploadRingPlan::UploadRingPlan() : blocks_(1) {}

UploadPlacement UploadRingPlan::Place(std::uint64_t size, std::uint64_t alignment,
                                      std::uint64_t now) {
    UploadPlacement placement;
    if (size > kDedicatedUploadAbove) return placement;
    if (alignment == 0) alignment = 1;
    for (;;) {
        if (filling_ >= blocks_.size()) {
            blocks_.push_back(UploadBlockUse{kUploadBlockSize, 0, now});
            placement.kind = UploadPlacement::NewBlock;
        }
        UploadBlockUse& block = blocks_[filling_];
        const std::uint64_t rest = block.used % alignment;
        // With 100 bytes used and an alignment of 256, the rest is 100 and the offset becomes 256.
        const std::uint64_t offset = rest == 0 ? block.used : block.used + (alignment - rest);
        // The first test catches an offset that wrapped around; subtracting from the capacity
        // avoids a sum that could overflow.
        if (offset >= block.used && offset <= block.capacity && size <= block.capacity - offset) {
            block.used = offset + size;
            block.lastUse = now;
            if (placement.kind != UploadPlacement::NewBlock)
                placement.kind = UploadPlacement::InBlock;
            placement.block = filling_;
            placement.offset = offset;
            return placement;
        }
        if (placement.kind == UploadPlacement::NewBlock) {
            // Even an empty block cannot hold it at this alignment.
            blocks_.pop_back();
            placement = UploadPlacement{};
            return placement;
        }
        // The space left in a skipped block stays unused until Reset, since filling_ never moves
        // back to it during normal placement.
        ++filling_;
    }
}

// Meant to follow directly on a NewBlock placement, as it removes whichever block is last.
// filling_ then steps back to the block before it.
void UploadRingPlan::DropNew() {
    if (blocks_.size() > 1) blocks_.pop_back();
    if (filling_ >= blocks_.size()) filling_ = blocks_.size() - 1;
}

std::size_t UploadRingPlan::Reset(std::uint64_t now) {
    std::size_t dropped = 0;
    // Stops at the first block from the end that was used recently, so the remaining blocks keep
    // their numbers. A block last used at 100 can go from 700 on.
    while (blocks_.size() > 1 && blocks_.back().lastUse + kUploadBlockIdleFrames <= now) {
        blocks_.pop_back();
        ++dropped;
    }
    // Later placements start again at offset 0 and overwrite the old bytes, so the GPU must have
    // finished reading this ring.
    for (UploadBlockUse& block : blocks_) block.used = 0;
    filling_ = 0;
    return dropped;
}

std::uint64_t RoundedBufferSize(std::uint64_t length) {
    if (length == 0) return kBufferGranule;
    // Near the top of the range the rounding would wrap to a tiny size; the largest multiple of
    // 256 is returned instead.
    if (length > std::numeric_limits<std::uint64_t>::max() - (kBufferGranule - 1))
        return std::numeric_limits<std::uint64_t>::max() & ~(kBufferGranule - 1);
    // The mask works because the granule is a power of two: 1 gives 256, 256 stays 256 and 257
    // gives 512.
    return (length + kBufferGranule - 1) & ~(kBufferGranule - 1);
}

void BufferPages::InsertFree(Page& p, std::uint64_t offset, std::uint64_t size) {
    if (!p.byOffset.emplace(offset, size).second) return;
    p.bySize.emplace(size, offset);
}

// Several free ranges can have the same size, so the offset picks the right entry among them.
void BufferPages::EraseBySize(Page& p, std::uint64_t offset, std::uint64_t size) {
    auto [first, last] = p.bySize.equal_range(size);
    for (auto it = first; it != last; ++it) {
        if (it->second == offset) {
            p.bySize.erase(it);
            return;
        }
    }
}

bool BufferPages::Take(std::uint64_t length, int& page, std::uint64_t& offset) {
    const std::uint64_t b = RoundedBufferSize(length);
    if (b > kPagedBufferLimit) return false;
    int bestPage = -1;
    std::uint64_t bestSize = 0;
    std::uint64_t bestOffset = 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // lower_bound finds this page's smallest range that still fits. The strict comparison
        // below keeps the earlier page on a tie.
        const auto it = pages_[i].bySize.lower_bound(b);
        if (it == pages_[i].bySize.end()) continue;
        if (bestPage < 0 || it->first < bestSize) {
            bestPage = static_cast<int>(i);
            bestSize = it->first;
            bestOffset = it->second;
            if (bestSize == b) break;
        }
    }
    if (bestPage < 0) return false;
    Page& p = pages_[static_cast<std::size_t>(bestPage)];
    EraseBySize(p, bestOffset, bestSize);
    p.byOffset.erase(bestOffset);
    // The tail stays free. A 300-byte request rounds to 512; taken from a 1024-byte range at 2048,
    // it gets offset 2048 and leaves 512 bytes at 2560.
    if (bestSize > b) InsertFree(p, bestOffset + b, bestSize - b);
    page = bestPage;
    offset = bestOffset;
    return true;
}

// Page numbers are positions in pages_, which never shrinks, so they stay valid. The caller owns
// the new page from offset 0 up to the rounded length.
int BufferPages::AddPage(std::uint64_t length) {
    const std::uint64_t b = RoundedBufferSize(length);
    Page p;
    if (b < kBufferPageSize) InsertFree(p, b, kBufferPageSize - b);
    pages_.push_back(std::move(p));
    return static_cast<int>(pages_.size() - 1);
}

// The size must be the rounded one that Take removed, or the remainder is lost to the page. With
// 0-255 and 512-767 free, returning 256 bytes at 256 first absorbs the range after it, then grows
// the one before it to 768 bytes.
void BufferPages::Return(int page, std::uint64_t offset, std::uint64_t size) {
    if (page < 0 || static_cast<std::size_t>(page) >= pages_.size() || size == 0) return;
    Page& p = pages_[static_cast<std::size_t>(page)];
    auto next = p.byOffset.lower_bound(offset);
    if (next != p.byOffset.end() && next->first == offset) return;  // already free
    if (next != p.byOffset.end() && next->first == offset + size) {
        size += next->second;
        EraseBySize(p, next->first, next->second);
        next = p.byOffset.erase(next);
    }
    if (next != p.byOffset.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == offset) {
            EraseBySize(p, before->first, before->second);
            // The start offset is unchanged, so this entry can grow in place. In bySize the size
            // is the key, hence the erase and the new entry.
            before->second += size;
            p.bySize.emplace(before->second, before->first);
            return;
        }
    }
    InsertFree(p, offset, size);
}

TilePool::TilePool(std::function<bool()> makeHeap) : makeHeap_(std::move(makeHeap)) {}

bool TilePool::TakeTiles(std::uint32_t count, std::uint64_t now, std::vector<Tile>& out) {
    std::vector<std::pair<Tile, std::uint64_t>> waiting;
    for (const auto& entry : returned_) {
        // A tile given back at present 10 becomes free again at 13, when the frames in flight that
        // might use it have passed.
        if (entry.second + kFramesInFlight <= now)
            free_.push_back(entry.first);
        else
            waiting.push_back(entry);
    }
    returned_ = std::move(waiting);
    while (free_.size() < count) {
        // Failure leaves `out` untouched, and heaps made earlier in this loop keep their tiles in
        // the free list for later calls.
        if (!makeHeap_ || !makeHeap_()) return false;
        const std::uint32_t heap = heaps_++;
        // Pushed in descending order because tiles are taken from the back: a new heap hands out
        // tile 0 first.
        for (std::uint32_t t = kTilesPerHeap; t-- > 0;) free_.push_back(Tile{heap, t});
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(free_.back());
        free_.pop_back();
    }
    return true;
}

void TilePool::GiveTilesLater(std::vector<Tile>& tiles, std::uint64_t now) {
    for (const Tile& t : tiles) returned_.emplace_back(t, now);
    tiles.clear();
}

std::string PipelineKey(const PipelineKeyInput& in, const std::string& layoutKey) {
    std::string key;
    // The fixed part is always 12 bytes, so fields cannot run into each other or into the layout
    // key. Bytes may be zero, so the key must be compared by its full length, not as a C string.
    key.reserve(12 + layoutKey.size());
    for (int i = 0; i < 4; ++i) key += static_cast<char>((in.program >> (8 * i)) & 0xFF);
    key += static_cast<char>(in.blendMode);
    const unsigned flags = (in.depthTest ? 1u : 0u) | (in.depthWrite ? 2u : 0u) |
                           (in.culling ? 4u : 0u) | (in.wireframe ? 8u : 0u) |
                           (in.alphaToCoverage ? 16u : 0u) | (in.lineList ? 32u : 0u) |
                           (in.depthView ? 64u : 0u);
    key += static_cast<char>(flags);
    key += static_cast<char>(in.depthCompare & 0xFF);
    key += static_cast<char>(in.depthCompare >> 8);
    key += static_cast<char>(in.colorMask);
    key += static_cast<char>(in.sampleCount);
    key += static_cast<char>(in.colorFormat);
    key += static_cast<char>(in.depthFormat);
    key += layoutKey;
    return key;
}

void DepthMode(bool reversed, const float projection[16], float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!reversed) return;
    out[0] = 1.0f;
    const float* p = projection;
    // Anything but a perspective matrix of the expected form keeps mode 1, set just above.
    if (p[15] != 0.0f || !(p[14] < 0.0f)) return;
    const float m = p[10];
    if (m == 1.0f || m == -1.0f) return;
    // Near 1 and far 3 give m = -2 and p[11] = -3, so near is -3 / -3 = 1 and far is -3 / -1 = 3.
    // An m of 1 or -1 was turned away above because it would divide by zero.
    const float nearDistance = p[11] / (m - 1.0f);
    const float farDistance = p[11] / (m + 1.0f);
    // Written as negated comparisons so that NaN is rejected too.
    if (!(nearDistance > 0.0f) || !(farDistance > nearDistance)) return;
    out[0] = 2.0f;
    out[1] = nearDistance;
    out[2] = farDistance;
}

std::uint32_t DepthComparison(std::int32_t code, bool reversed) {
    constexpr std::uint32_t kLess = 2, kLessEqual = 4, kGreater = 5, kGreaterEqual = 7;
    if (code < 0x200 || code > 0x207) return kLessEqual;
    // The codes run in the same order as the D3D12 values: 0x203 gives 4, LESS_EQUAL. Reversed
    // depth swaps less with greater, so it gives 7; equality, never and always stay as they are.
    const std::uint32_t plain = static_cast<std::uint32_t>(code - 0x1FF);
    if (!reversed) return plain;
    switch (code) {
        case 0x201:
            return kGreater;  // Less
        case 0x203:
            return kGreaterEqual;  // LessEqual
        case 0x204:
            return kLess;  // Greater
        case 0x206:
            return kLessEqual;  // GreaterEqual
        default:
            return plain;
    }
}

BlendFactors BlendFor(std::int32_t mode) {
    constexpr std::uint32_t kZero = 1, kOne = 2, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestAlpha = 7,
                            kDestColor = 9;
    constexpr std::uint32_t kAdd = 1, kSubtract = 2;
    switch (mode) {
        case 0:
            return {kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha};
        case 1:
            return {kSrcAlpha, kOne, kAdd, kSrcAlpha};
        case 2:
            // Direct3D 12 does not accept colour factors in the alpha slots, so the alpha source
            // is destination alpha here.
            return {kDestColor, kInvSrcAlpha, kAdd, kDestAlpha};
        case 3:
            return {kOne, kOne, kAdd, kOne};
        case 4:
            return {kOne, kOne, kSubtract, kOne};
        case 5:
            return {kOne, kInvSrcAlpha, kAdd, kOne};
        default:
            return {kZero, kZero, kAdd, kZero};
    }
}

SamplerDescription DescribeSampler(const SamplerSettings& s) {
    SamplerDescription d;
    if (s.anisotropy > 1.0f) {
        d.filter = 0x55;
        // The fraction is cut off, so 7.9 becomes 7, and 16 is the upper limit.
        d.maxAnisotropy = s.anisotropy >= 16.0f ? 16u : static_cast<std::uint32_t>(s.anisotropy);
    } else {
        // Each linear choice adds its own bit: 0x4 for magnification, 0x1 between mip levels, 0x10
        // for minification. The default settings give 0x4 + 0x1 = 0x5.
        if (s.magnification == 0x2601) d.filter += 0x4;
        if (s.minification == 0x2702 || s.minification == 0x2703) d.filter += 0x1;
        if (s.minification == 0x2601 || s.minification == 0x2701 || s.minification == 0x2703)
            d.filter += 0x10;
        d.maxAnisotropy = 1;
    }
    auto address = [](std::int32_t wrap) -> std::uint32_t {
        switch (wrap) {
            case 0x8370:
                return 2;  // mirror
            case 0x8742:
                return 5;  // mirror once
            case 0x812F:
                return 3;  // clamp
            default:
                return 1;  // wrap
        }
    };
    d.addressU = address(s.wrapS);
    d.addressV = address(s.wrapT);
    d.addressW = 1;
    d.mipBias = s.mipBias;
    // Minification codes below 0x2700 use no mip levels, so the level of detail is held at 0.
    d.maxLod = s.minification < 0x2700 ? 0.0f : FLT_MAX;
    return d;
}

void PyramidSize(std::int32_t width, std::int32_t height, std::uint32_t& pyramidWidth,
                 std::uint32_t& pyramidHeight, std::uint32_t& levels) {
    // Rounds half the side up to a power of two, so each level halves exactly. A 1920 x 1080
    // texture has halves 960 and 540, which both become 1024, giving 11 levels down to 1 x 1.
    auto side = [](std::int32_t pixels) -> std::uint32_t {
        if (pixels <= 2) return 1;
        const std::uint32_t half = (static_cast<std::uint32_t>(pixels) + 1) / 2;
        std::uint32_t size = 2;
        while (size < half) size <<= 1;
        return size;
    };
    pyramidWidth = side(width);
    pyramidHeight = side(height);
    levels = 1;
    for (std::uint32_t longer = std::max(pyramidWidth, pyramidHeight); longer > 1; longer >>= 1)
        ++levels;
}

}  // namespace quorin::core::rhi::d3d12
