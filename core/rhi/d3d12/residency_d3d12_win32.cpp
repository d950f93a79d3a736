// Direct3D 12 partially resident textures: a streamed block-compressed
// texture is a reserved resource whose whole mip chain is address space,
// with 64 KiB tiles from a shared pool of 16 MiB heaps mapped only to its
// resident levels. A dropped level is unmapped after the frame that last read
// it and its tiles wait three presents before another texture gets them.
// Where tiled resources are off or missing, the same calls make ordinary
// compressed textures of the resident levels.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/rhi/d3d12/allocators.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"

namespace quorin::core::rhi::d3d12 {

namespace {

struct PendingUnmap {
    ID3D12Resource* resource = nullptr;  // one reference
    std::int32_t level = 0;
    std::uint32_t tileCount = 0;
    std::vector<Tile> tiles;
};

struct PartialRecord {
    bool live = false;
    std::int32_t levels = 0;
    std::int32_t standardLevels = 0;
    std::int32_t firstResident = 0;
    std::vector<D3D12_SUBRESOURCE_TILING> tilings;
    std::uint32_t packedTiles = 0;
    std::vector<std::vector<Tile>> levelTiles;
    std::vector<Tile> packed;
};

struct PartialState {
    std::uint64_t generation = 0;
    std::int32_t support = -1;
    std::vector<ID3D12Heap*> heaps;
    TilePool pool{[] { return MakeHeap(); }};
    std::vector<PendingUnmap> pending;
    std::vector<PartialRecord> textures;

    static bool MakeHeap();
};

PartialState partial;

bool PartialState::MakeHeap() {
    D3D12_HEAP_DESC d{};
    d.SizeInBytes = kTileHeapSize;
    d.Properties.Type = D3D12_HEAP_TYPE_DEFAULT;
    d.Alignment = kTileSize;
    d.Flags = D3D12_HEAP_FLAG_DENY_BUFFERS | D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES;
    ID3D12Heap* heap = nullptr;
    if (FAILED(Ctx().device->CreateHeap(&d, IID_PPV_ARGS(&heap)))) return false;
    partial.heaps.push_back(heap);
    return true;
}

// A device opened anew: the old device's heaps went with it.
void Follow() {
    Context& c = Ctx();
    if (partial.generation == c.generation) return;
    partial.heaps.clear();
    partial.pool = TilePool([] { return PartialState::MakeHeap(); });
    partial.pending.clear();
    partial.textures.clear();
    partial.support = -1;
    partial.generation = c.generation;
}

bool Supported() {
    if (partial.support >= 0) return partial.support == 1;
    const char* value = std::getenv("QUORIN_D3D12_PARCIAL");
    const bool off = value != nullptr && value[0] == '0';
    D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
    if (FAILED(Ctx().device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options,
                                                 sizeof options))) {
        partial.support = 0;
        return false;
    }
    partial.support = !off && options.TiledResourcesTier > D3D12_TILED_RESOURCES_TIER_NOT_SUPPORTED;
    return partial.support == 1;
}

std::uint64_t Now() { return Ctx().presented; }

// ID3D12CommandQueue::UpdateTileMappings as the runtime has it: the mingw-w64
// headers this tree builds with leave out its heap argument, so the call goes
// through the interface's table (slot 8, after IUnknown, ID3D12Object and
// ID3D12DeviceChild) with the true argument list.
using UpdateTileMappingsFn = void(STDMETHODCALLTYPE*)(ID3D12CommandQueue*, ID3D12Resource*, UINT,
                                                      const D3D12_TILED_RESOURCE_COORDINATE*,
                                                      const D3D12_TILE_REGION_SIZE*, ID3D12Heap*,
                                                      UINT, const D3D12_TILE_RANGE_FLAGS*,
                                                      const UINT*, const UINT*,
                                                      D3D12_TILE_MAPPING_FLAGS);

void UpdateTileMappings(ID3D12CommandQueue* queue, ID3D12Resource* resource,
                        const D3D12_TILED_RESOURCE_COORDINATE& start,
                        const D3D12_TILE_REGION_SIZE& size, ID3D12Heap* heap, UINT ranges,
                        const D3D12_TILE_RANGE_FLAGS* flags, const UINT* offsets,
                        const UINT* counts) {
    void** table = *reinterpret_cast<void***>(queue);
    const auto call = reinterpret_cast<UpdateTileMappingsFn>(table[8]);
    call(queue, resource, 1, &start, &size, heap, ranges, flags, offsets, counts,
         D3D12_TILE_MAPPING_FLAG_NONE);
}

ID3D12CommandQueue* MappingQueue() {
    Context& c = Ctx();
    return c.copyQueue != nullptr ? c.copyQueue : c.queue;
}

// Tile i of the list covers the level's i-th tile in row order; runs of one
// heap go in one call.
void MapTiles(ID3D12CommandQueue* queue, ID3D12Resource* resource, std::int32_t level,
              std::uint32_t width, std::uint32_t height, const std::vector<Tile>& tiles) {
    std::size_t i = 0;
    while (i < tiles.size()) {
        std::size_t end = i + 1;
        while (end < tiles.size() && tiles[end].heap == tiles[i].heap) ++end;
        const auto n = static_cast<UINT>(end - i);
        const std::uint32_t plane = width * height;
        D3D12_TILED_RESOURCE_COORDINATE start{};
        start.X = width == 0 ? 0 : static_cast<UINT>(i % width);
        start.Y = width == 0 || height == 0 ? 0 : static_cast<UINT>((i / width) % height);
        start.Z = plane == 0 ? 0 : static_cast<UINT>(i / plane);
        start.Subresource = static_cast<UINT>(level);
        D3D12_TILE_REGION_SIZE size{};
        size.NumTiles = n;
        std::vector<D3D12_TILE_RANGE_FLAGS> flags(n, D3D12_TILE_RANGE_FLAG_NONE);
        std::vector<UINT> offsets(n);
        std::vector<UINT> counts(n, 1);
        for (UINT k = 0; k < n; ++k) offsets[k] = tiles[i + k].index;
        UpdateTileMappings(queue, resource, start, size, partial.heaps[tiles[i].heap], n,
                           flags.data(), offsets.data(), counts.data());
        i = end;
    }
}

std::uint32_t LevelTileCount(const D3D12_SUBRESOURCE_TILING& t) {
    return t.WidthInTiles * t.HeightInTiles * t.DepthInTiles;
}

void WritePartialView(TextureRecord& t, std::int32_t firstResident) {
    Context& c = Ctx();
    D3D12_SHADER_RESOURCE_VIEW_DESC v{};
    v.Format = t.viewFormat;
    v.Shader4ComponentMapping = t.mapping;
    v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    v.Texture2D.MipLevels = static_cast<UINT>(t.levels);
    // Sampling never reaches a level without memory.
    v.Texture2D.ResourceMinLODClamp = static_cast<float>(firstResident);
    c.device->CreateShaderResourceView(t.res.resource, &v, c.viewHeap.Cpu(t.view));
    c.device->CreateShaderResourceView(t.res.resource, &v, c.shaderViewHeap.Cpu(t.view));
}

// The view slot is taken anew; the old one goes back once the frame that may
// read it is done.
bool RenewView(TextureRecord& t, std::int32_t firstResident) {
    Context& c = Ctx();
    std::uint32_t view = kNoIndex;
    if (!c.viewHeap.Allocate(view)) return false;
    c.frames[c.frameIndex].views.push_back(t.view);
    t.view = view;
    WritePartialView(t, firstResident);
    ++c.textureGeneration;
    return true;
}

void UploadPartialLevels(TextureRecord& t, std::int32_t base, std::int32_t first, std::int32_t end,
                         const TextureLevels& data) {
    if (first >= end) return;
    std::vector<LevelSource> sources;
    for (std::int32_t level = first; level < end; ++level) {
        const auto& bytes = data[static_cast<std::size_t>(level - base)];
        sources.push_back({bytes.empty() ? nullptr : bytes.data(), bytes.size()});
    }
    UploadLevels(t, static_cast<std::uint32_t>(first), sources, false);
}

unsigned Fallback(unsigned format, int width, int height, int first, const TextureLevels& data) {
    return CreateCompressedTexture(format, std::max(width >> first, 1),
                                   std::max(height >> first, 1), data);
}

PartialRecord* PartialAt(std::uint32_t id) {
    if (id >= partial.textures.size() || !partial.textures[id].live) return nullptr;
    return &partial.textures[id];
}

std::uint32_t NewId() {
    Context& c = Ctx();
    for (std::uint32_t id = 1; id < c.textures.size(); ++id) {
        if (!c.textures[id].live) return id;
    }
    c.textures.emplace_back();
    return static_cast<std::uint32_t>(c.textures.size() - 1);
}

}  // namespace

unsigned CreatePartialTexture(unsigned format, int width, int height, int levelCount,
                              int firstLevel, const TextureLevels& levels) {
    const DXGI_FORMAT dxgi = CompressedFormat(format);
    if (!Ready() || dxgi == DXGI_FORMAT_UNKNOWN || width <= 0 || height <= 0 || firstLevel < 0 ||
        firstLevel >= levelCount ||
        levels.size() != static_cast<std::size_t>(levelCount - firstLevel))
        return 0;
    Context& c = Ctx();
    Follow();
    if (!Supported()) return Fallback(format, width, height, firstLevel, levels);

    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    d.Width = static_cast<UINT64>(width);
    d.Height = static_cast<UINT>(height);
    d.DepthOrArraySize = 1;
    d.MipLevels = static_cast<UINT16>(levelCount);
    d.Format = dxgi;
    d.SampleDesc.Count = 1;
    d.Layout = D3D12_TEXTURE_LAYOUT_64KB_UNDEFINED_SWIZZLE;
    ID3D12Resource* resource = nullptr;
    if (FAILED(c.device->CreateReservedResource(&d, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                IID_PPV_ARGS(&resource)))) {
        return Fallback(format, width, height, firstLevel, levels);
    }
    PartialRecord record;
    record.live = true;
    record.levels = levelCount;
    record.firstResident = firstLevel;
    UINT total = 0;
    D3D12_PACKED_MIP_INFO packed{};
    D3D12_TILE_SHAPE shape{};
    UINT tilingCount = static_cast<UINT>(levelCount);
    record.tilings.resize(static_cast<std::size_t>(levelCount));
    c.device->GetResourceTiling(resource, &total, &packed, &shape, &tilingCount, 0,
                                record.tilings.data());
    record.standardLevels = std::min<std::int32_t>(packed.NumStandardMips, levelCount);
    record.packedTiles = packed.NumTilesForPackedMips;
    record.levelTiles.resize(static_cast<std::size_t>(record.standardLevels));
    ID3D12CommandQueue* queue = MappingQueue();
    bool ok = true;
    if (record.packedTiles > 0 && record.standardLevels < levelCount) {
        ok = partial.pool.TakeTiles(record.packedTiles, Now(), record.packed);
        if (ok)
            MapTiles(queue, resource, record.standardLevels, record.packedTiles, 1, record.packed);
    }
    for (std::int32_t level = firstLevel; ok && level < record.standardLevels; ++level) {
        const D3D12_SUBRESOURCE_TILING& t = record.tilings[static_cast<std::size_t>(level)];
        auto& tiles = record.levelTiles[static_cast<std::size_t>(level)];
        ok = partial.pool.TakeTiles(LevelTileCount(t), Now(), tiles);
        if (ok) MapTiles(queue, resource, level, t.WidthInTiles, t.HeightInTiles, tiles);
    }
    std::uint32_t view = kNoIndex;
    if (ok) ok = c.viewHeap.Allocate(view);
    if (!ok) {
        for (auto& tiles : record.levelTiles) partial.pool.GiveTilesLater(tiles, Now());
        partial.pool.GiveTilesLater(record.packed, Now());
        ReleaseLater(resource);
        return Fallback(format, width, height, firstLevel, levels);
    }
    const std::uint32_t id = NewId();
    TextureRecord& t = c.textures[id];
    t = TextureRecord{};
    t.live = true;
    t.res = Resource{resource, D3D12_RESOURCE_STATE_COMMON};
    t.format = dxgi;
    t.viewFormat = dxgi;
    t.width = width;
    t.height = height;
    t.levels = levelCount;
    t.samples = 1;
    t.view = view;
    WritePartialView(t, firstLevel);
    t.sampler.magnification = 0x2601;
    t.sampler.minification = 0x2703;
    t.sampler.wrapS = 0x2901;
    t.sampler.wrapT = 0x2901;
    UploadPartialLevels(t, firstLevel, firstLevel, levelCount, levels);
    if (partial.textures.size() <= id) partial.textures.resize(id + 1);
    partial.textures[id] = std::move(record);
    return id;
}

bool SetPartialTextureLevels(unsigned id, unsigned format, int width, int height, int levelCount,
                             int firstLevel, const TextureLevels& levels) {
    Context& c = Ctx();
    TextureRecord* t = TextureAt(id);
    if (t == nullptr) return false;
    Follow();
    PartialRecord* record = PartialAt(id);
    if (record == nullptr) {
        if (firstLevel < 0 || firstLevel >= levelCount) return false;
        return ReplaceCompressedTexture(id, format, std::max(width >> firstLevel, 1),
                                        std::max(height >> firstLevel, 1), levels);
    }
    // Only the texture's own level count: fewer arrays than levels would send
    // the uploads past the caller's data.
    if (levelCount != record->levels || firstLevel < 0 || firstLevel >= record->levels ||
        levels.size() != static_cast<std::size_t>(record->levels - firstLevel))
        return false;
    const std::int32_t resident = record->firstResident;
    if (firstLevel < resident) {
        ID3D12CommandQueue* queue =
            c.copyQueue != nullptr && t->res.state == D3D12_RESOURCE_STATE_COMMON ? c.copyQueue
                                                                                  : c.queue;
        for (std::int32_t level = firstLevel; level < resident && level < record->standardLevels;
             ++level) {
            auto& tiles = record->levelTiles[static_cast<std::size_t>(level)];
            const auto pending = std::find_if(
                partial.pending.begin(), partial.pending.end(), [&](const PendingUnmap& p) {
                    return p.resource == t->res.resource && p.level == level;
                });
            if (pending != partial.pending.end()) {
                // Still mapped: the level takes its tiles back as they are.
                tiles = std::move(pending->tiles);
                pending->resource->Release();
                partial.pending.erase(pending);
                continue;
            }
            const D3D12_SUBRESOURCE_TILING& tiling =
                record->tilings[static_cast<std::size_t>(level)];
            if (!partial.pool.TakeTiles(LevelTileCount(tiling), Now(), tiles)) return false;
            MapTiles(queue, t->res.resource, level, tiling.WidthInTiles, tiling.HeightInTiles,
                     tiles);
        }
        UploadPartialLevels(*t, firstLevel, firstLevel, resident, levels);
        if (!RenewView(*t, firstLevel)) WritePartialView(*t, firstLevel);
    } else if (firstLevel > resident) {
        // The view first, so no later draw reads the levels being dropped.
        if (!RenewView(*t, firstLevel)) WritePartialView(*t, firstLevel);
        for (std::int32_t level = resident; level < firstLevel && level < record->standardLevels;
             ++level) {
            auto& tiles = record->levelTiles[static_cast<std::size_t>(level)];
            if (tiles.empty()) continue;
            PendingUnmap p;
            p.resource = t->res.resource;
            p.resource->AddRef();
            p.level = level;
            p.tileCount = static_cast<std::uint32_t>(tiles.size());
            p.tiles = std::move(tiles);
            tiles.clear();
            partial.pending.push_back(std::move(p));
        }
    }
    record->firstResident = firstLevel;
    return true;
}

bool PartialTexture(unsigned id) {
    Follow();
    return PartialAt(id) != nullptr;
}

void ForgetPartial(std::uint32_t id) {
    PartialRecord* record = PartialAt(id);
    if (record == nullptr) return;
    for (auto& tiles : record->levelTiles) partial.pool.GiveTilesLater(tiles, Now());
    partial.pool.GiveTilesLater(record->packed, Now());
    *record = PartialRecord{};
}

void FlushPartialUnmaps() {
    Context& c = Ctx();
    if (partial.generation != c.generation) return;
    for (PendingUnmap& p : partial.pending) {
        D3D12_TILED_RESOURCE_COORDINATE start{};
        start.Subresource = static_cast<UINT>(p.level);
        D3D12_TILE_REGION_SIZE size{};
        size.NumTiles = p.tileCount;
        const D3D12_TILE_RANGE_FLAGS flag = D3D12_TILE_RANGE_FLAG_NULL;
        const UINT count = p.tileCount;
        UpdateTileMappings(c.queue, p.resource, start, size, nullptr, 1, &flag, nullptr, &count);
        partial.pool.GiveTilesLater(p.tiles, Now());
        p.resource->Release();
    }
    partial.pending.clear();
}

void ReleasePartials() {
    for (PendingUnmap& p : partial.pending) p.resource->Release();
    for (ID3D12Heap* heap : partial.heaps) heap->Release();
    partial.heaps.clear();
    partial.pending.clear();
    partial.textures.clear();
    partial.pool = TilePool([] { return PartialState::MakeHeap(); });
    partial.support = -1;
}

std::uint32_t PartialHeapCount() { return static_cast<std::uint32_t>(partial.heaps.size()); }

}  // namespace quorin::core::rhi::d3d12
