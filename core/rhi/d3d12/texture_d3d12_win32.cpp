// Direct3D 12 textures, render targets, framebuffers, clears, copies and
// read-back. Textures are committed resources with a shader view written at
// the same index in the CPU heap and the shader-visible heap; their bytes go
// up through the frame's upload memory.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// What a pixel format becomes on the GPU: its DXGI format, the component
// mapping of its shader view, and a CPU expansion for the formats the GPU
// has no match for (1 RGB to RGBA, 2 and 3 packed 16-bit to RGBA8, 4 and 5
// three channels to four).
struct FormatInfo {
    // DXGI_FORMAT_UNKNOWN doubles as the refusal: FormatFor leaves it for codes it does not list,
    // and the create, write and read functions check for it before touching a texture.
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    // Tells the shader view which stored channel feeds each of red, green, blue and alpha.
    // WriteTextureView applies it, so changing it in a record has no effect until the view is
    // written again.
    UINT mapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    int expansion = 0;
    // Block-compressed data has no single pixels to address, so such textures get no render target
    // view and are refused by WriteTexture, WriteTextureLevels and ReadTexture.
    bool compressed = false;
};

// Maps an image format code to its GPU side. Entries that name just the DXGI format keep the
// defaults: channels unchanged, no expansion, not compressed. Code 0 falls to the default case,
// and callers use that on purpose to mark textures with no CPU pixel layout.
FormatInfo FormatFor(int code) {
    switch (code) {
        case 1:
            // The mapping holds three bits per channel, red lowest, under a marker bit at 0x1000.
            // In 0x1A00 the red, green and blue fields are 0 (read stored red) and the alpha field
            // is 5 (constant one), so a single channel reads as opaque grey.
            return {DXGI_FORMAT_R8_UNORM, 0x1A00, 0, false};
        case 2:
            // In 0x1200 red, green and blue again read the stored red, while the alpha field is 1,
            // the stored green. Two bytes a pixel therefore read as grey plus alpha.
            return {DXGI_FORMAT_R8G8_UNORM, 0x1200, 0, false};
        case 3:
            return {DXGI_FORMAT_B5G6R5_UNORM};
        case 4:
            // Expansion 1: the three-byte pixels grow to four before upload, so source sizes and
            // GPU sizes differ for this code. Any code walking the caller's bytes must step by the
            // source size.
            return {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 1};
        case 5:
            return {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 2};
        case 6:
            return {DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 3};
        case 7:
            return {DXGI_FORMAT_R8G8B8A8_UNORM};
        case 8:
            return {DXGI_FORMAT_R32_FLOAT};
        case 9:
            return {DXGI_FORMAT_R32G32B32A32_FLOAT, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 4};
        case 10:
            return {DXGI_FORMAT_R32G32B32A32_FLOAT};
        case 11:
            return {DXGI_FORMAT_R16_FLOAT};
        case 12:
            return {DXGI_FORMAT_R16G16B16A16_FLOAT, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 5};
        case 13:
            return {DXGI_FORMAT_R16G16B16A16_FLOAT};
        case 14:
        case 15:
            return {DXGI_FORMAT_BC1_UNORM, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 0, true};
        case 16:
            return {DXGI_FORMAT_BC2_UNORM, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 0, true};
        case 17:
            return {DXGI_FORMAT_BC3_UNORM, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING, 0, true};
        default:
            return {};
    }
}

// Each level halves the one before, rounded down, but never falls below one pixel: a width of 5
// gives 5, 2, 1, and level 3 would shift to 0 and is held at 1. Long thin textures need this, as
// one side reaches 1 first.
int LevelSize(int size, int level) { return std::max(1, size >> level); }

// Puts the low byte first and reads byte by byte, so the pointer needs no 16-bit alignment.
std::uint16_t Half16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Four channels a pixel, as the GPU format of the expansion takes them.
std::vector<std::uint8_t> Expanded(const std::uint8_t* pixels, int width, int height, int kind) {
    // The function trusts the caller for the input length: it reads n pixels of 3, 2, 12 or 6
    // bytes according to the kind, with no check of its own.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> out;
    if (kind <= 3) {
        out.resize(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* o = &out[i * 4];
            if (kind == 1) {
                o[0] = pixels[i * 3];
                o[1] = pixels[i * 3 + 1];
                o[2] = pixels[i * 3 + 2];
                o[3] = 255;
            } else {
                const unsigned v = Half16(pixels + i * 2);
                if (kind == 2) {
                    // Five red bits at the top, then five green, five blue and one alpha bit.
                    // Scaling by 255/31 sends 0 to 0 and 31 to 255; a middle value of 16 becomes
                    // 4080 / 31 = 131. The alpha bit is all or nothing.
                    o[0] = static_cast<std::uint8_t>(((v >> 11) & 31u) * 255u / 31u);
                    o[1] = static_cast<std::uint8_t>(((v >> 6) & 31u) * 255u / 31u);
                    o[2] = static_cast<std::uint8_t>(((v >> 1) & 31u) * 255u / 31u);
                    o[3] = (v & 1u) != 0 ? 255 : 0;
                } else {
                    // Four bits a channel, red at the top. Multiplying by 17 repeats the nibble in
                    // both halves of the byte: 8 becomes 136 (0x88) and 15 becomes 255, so the
                    // full range is reached exactly.
                    o[0] = static_cast<std::uint8_t>(((v >> 12) & 15u) * 17u);
                    o[1] = static_cast<std::uint8_t>(((v >> 8) & 15u) * 17u);
                    o[2] = static_cast<std::uint8_t>(((v >> 4) & 15u) * 17u);
                    o[3] = static_cast<std::uint8_t>((v & 15u) * 17u);
                }
            }
        }
    } else if (kind == 4) {
        out.resize(n * 16);
        const float one = 1.0f;
        for (std::size_t i = 0; i < n; ++i) {
            // The three floats are copied as raw bytes, since the source need not be aligned for
            // float access; the missing alpha is filled with one.
            std::memcpy(&out[i * 16], pixels + i * 12, 12);
            std::memcpy(&out[i * 16 + 12], &one, 4);
        }
    } else {
        out.resize(n * 8);
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(&out[i * 8], pixels + i * 6, 6);
            // Alpha is written low byte first: 0x00 then 0x3C forms the 16-bit pattern 0x3C00.
            out[i * 8 + 6] = 0x00;
            out[i * 8 + 7] = 0x3C;  // half float 1.0
        }
    }
    return out;
}

// Hands out the first dead slot before growing the table, so ids are reused after a texture is
// destroyed. The search starts at 1 because 0 means no texture; the table must already hold its
// entry 0, or the first id added would be 0. The slot is not marked live here, so the caller must
// do that before asking for another.
std::uint32_t NewTextureId() {
    Context& c = Ctx();
    for (std::uint32_t id = 1; id < c.textures.size(); ++id) {
        if (!c.textures[id].live) return id;
    }
    c.textures.emplace_back();
    return static_cast<std::uint32_t>(c.textures.size() - 1);
}

}  // namespace

// Fills consecutive mip levels starting at first: lays them out in upload memory, copies the rows
// in on the CPU, then records the GPU copies. The source bytes are consumed before it returns, so
// callers may free them at once. It returns false, with no copy recorded, when there is no upload
// memory. frameList forces the copy into the frame's own list, in order with its draws.
bool UploadLevels(TextureRecord& t, std::uint32_t first, const std::vector<LevelSource>& levels,
                  bool frameList) {
    Context& c = Ctx();
    const D3D12_RESOURCE_DESC desc = t.res.resource->GetDesc();
    const auto count = static_cast<UINT>(levels.size());
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(count);
    std::vector<UINT> rowCounts(count);
    std::vector<UINT64> rowSizes(count);
    UINT64 total = 0;
    // Asks the device for the layout, because the GPU wants rows padded to a pitch of 256 bytes
    // while the sources are tightly packed. The offsets come back relative to a base of 0.
    c.device->GetCopyableFootprints(&desc, first, count, 0, layouts.data(), rowCounts.data(),
                                    rowSizes.data(), &total);
    // Texture data in a buffer must start at a multiple of 512. The level offsets already respect
    // that relative to 0, so the span itself has to start on one as well.
    const UploadSpan span = Allocate(total, 512);
    if (span.cpu == nullptr) return false;
    for (UINT level = 0; level < count; ++level) {
        const auto& l = layouts[level];
        const LevelSource& source = levels[level];
        // For block-compressed formats a row is a row of 4x4 blocks, so a 64x64 texture has 16
        // rows, not 64. The fallback to 1 keeps the division below from dividing by zero.
        const std::size_t rows = rowCounts[level] == 0 ? 1 : rowCounts[level];
        // The source row length is derived from its size, not from the width. A 100x50 RGBA8 level
        // of 20000 bytes gives 400 bytes a row, written at a row pitch of 512.
        const std::size_t length = source.size / rows;
        // Takes the shorter of the two row lengths, so a source smaller than the level is not read
        // past its end and a larger one does not spill into the next row.
        const std::size_t copy = std::min<std::size_t>(rowSizes[level], length);
        for (std::size_t y = 0; y < rowCounts[level]; ++y) {
            std::uint8_t* row = span.cpu + l.Offset + y * l.Footprint.RowPitch;
            // Clearing first leaves zeros where the source row is short, and makes a null source a
            // fully zeroed level. Upload memory would otherwise carry whatever it held before into
            // the texture.
            std::memset(row, 0, rowSizes[level]);
            if (source.bytes != nullptr) std::memcpy(row, source.bytes + y * length, copy);
        }
    }
    // The separate copy list is taken only for a plain texture still in the COMMON state, which is
    // what a copy queue needs. Render targets, textures already moved to another state and updates
    // tied to the frame's order go through the frame list. A null from CopyList falls back to the
    // same path.
    ID3D12GraphicsCommandList* copyList =
        frameList || t.rtv != kNoIndex || t.res.state != D3D12_RESOURCE_STATE_COMMON ? nullptr
                                                                                     : CopyList();
    // The copy list path records no barrier: a COMMON texture is promoted to a copy destination
    // implicitly and decays back afterwards. Its tracked state stays COMMON, which is still
    // correct when the frame later transitions it.
    if (copyList == nullptr) Transition(t.res, D3D12_RESOURCE_STATE_COPY_DEST);
    ID3D12GraphicsCommandList* list = copyList != nullptr ? copyList : List();
    for (UINT level = 0; level < count; ++level) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = t.res.resource;
        to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        to.SubresourceIndex = first + level;
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = span.resource;
        from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        from.PlacedFootprint = layouts[level];
        // The layouts were computed from a base of 0, so the place of the span inside the shared
        // upload buffer is added here. The CPU writes above used span.cpu, which already points
        // there.
        from.PlacedFootprint.Offset += span.offset;
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    if (copyList != nullptr) {
        Copied(total);
    } else {
        // On the frame list the texture is left readable by every shader stage, so draws recorded
        // after this can sample it straight away.
        Transition(t.res, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                              D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    }
    return true;
}

// Writes the same view into both heaps at the record's index. It can be called again after the
// mapping or resource of a record changes; the index stays, so whatever refers to the texture by
// it needs no update.
void WriteTextureView(TextureRecord& t) {
    Context& c = Ctx();
    D3D12_SHADER_RESOURCE_VIEW_DESC v{};
    v.Format = t.viewFormat;
    v.Shader4ComponentMapping = t.mapping;
    if (t.samples > 1) {
        // A multisampled view has no mip fields to fill in; the two kinds of view are not
        // interchangeable in a shader.
        v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
    } else {
        v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        v.Texture2D.MipLevels = static_cast<UINT>(t.levels);
    }
    c.device->CreateShaderResourceView(t.res.resource, &v, c.viewHeap.Cpu(t.view));
    c.device->CreateShaderResourceView(t.res.resource, &v, c.shaderViewHeap.Cpu(t.view));
}

// Translates OpenGL compressed format codes. The first two share BC1, and the last two differ only
// in whether sampling converts from sRGB. UNKNOWN makes CreateCompressedTexture refuse the
// texture.
DXGI_FORMAT CompressedFormat(unsigned glFormat) {
    switch (glFormat) {
        case 0x83F0:
        case 0x83F1:
            return DXGI_FORMAT_BC1_UNORM;
        case 0x83F2:
            return DXGI_FORMAT_BC2_UNORM;
        case 0x83F3:
            return DXGI_FORMAT_BC3_UNORM;
        case 0x8DBB:
            return DXGI_FORMAT_BC4_UNORM;
        case 0x8DBD:
            return DXGI_FORMAT_BC5_UNORM;
        case 0x8E8C:
            return DXGI_FORMAT_BC7_UNORM;
        case 0x8E8D:
            return DXGI_FORMAT_BC7_UNORM_SRGB;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

// The one gate from an id to its record: 0, out-of-range and destroyed ids all give null. Do not
// hold the pointer across a call that creates a texture, since that may grow the table and move
// its records.
TextureRecord* TextureAt(std::uint32_t id) {
    Context& c = Ctx();
    if (id == 0 || id >= c.textures.size() || !c.textures[id].live) return nullptr;
    return &c.textures[id];
}

// Makes the resource, its descriptors and its record together, or returns 0 having given back
// whatever it had taken. Depth textures pass a typeless format plus a typed viewFormat, because
// shader view and depth view read the same memory through different formats. The contents are not
// filled in here; callers upload or clear.
std::uint32_t CreateTextureResource(std::int32_t width, std::int32_t height, std::int32_t levels,
                                    DXGI_FORMAT format, DXGI_FORMAT viewFormat,
                                    std::int32_t samples, D3D12_RESOURCE_FLAGS flags,
                                    std::int32_t imageFormat, const float* clearColor) {
    Context& c = Ctx();
    if (!Ready() || width <= 0 || height <= 0) return 0;
    const float opaqueBlack[4] = {0, 0, 0, 1};
    if (clearColor == nullptr) clearColor = opaqueBlack;
    const bool depth = (flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) != 0;
    const bool target = (flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0;
    // Every descriptor first: a full heap refuses, and the texture is not made
    // rather than share a descriptor with another one.
    std::uint32_t view = kNoIndex, rtv = kNoIndex, dsv = kNoIndex;
    bool ok = c.viewHeap.Allocate(view);
    if (ok && target) ok = c.rtvHeap.Allocate(rtv);
    if (ok && depth) ok = c.dsvHeap.Allocate(dsv);
    if (!ok) {
        // The depth descriptor is the last one asked for, so whenever a request fails there is
        // none of that kind to return.
        if (view != kNoIndex) c.viewHeap.Free(view);
        if (rtv != kNoIndex) c.rtvHeap.Free(rtv);
        LogMessage(LogLevel::Warning,
                   "DIRECTX 12: a textura de %dx%d nao foi criada, faltam descritores", width,
                   height);
        return 0;
    }
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    d.Width = static_cast<UINT64>(width);
    d.Height = static_cast<UINT>(height);
    d.DepthOrArraySize = 1;
    // A level count of 0 would ask Direct3D for the full mip chain, so it is raised to 1. The
    // record takes its level count from this field and so matches the resource.
    d.MipLevels = static_cast<UINT16>(levels < 1 ? 1 : levels);
    d.Format = format;
    d.SampleDesc.Count = static_cast<UINT>(samples < 1 ? 1 : samples);
    d.Flags = flags;
    D3D12_CLEAR_VALUE clear{};
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    if (depth) {
        // The shader view format picks the depth convention: R32_FLOAT means reversed depth, where
        // far is 0.0, and anything else means 24 bits with far at 1.0. The clear value needs a
        // typed format, so the typeless resource format cannot be used here.
        clear.Format = viewFormat == DXGI_FORMAT_R32_FLOAT ? DXGI_FORMAT_D32_FLOAT
                                                           : DXGI_FORMAT_D24_UNORM_S8_UINT;
        clear.DepthStencil.Depth = viewFormat == DXGI_FORMAT_R32_FLOAT ? 0.0f : 1.0f;
        state = D3D12_RESOURCE_STATE_DEPTH_WRITE;
    } else if (target) {
        clear.Format = format;
        // Clears that use this same colour are the fast ones, so the record keeps a copy of it
        // further down.
        std::memcpy(clear.Color, clearColor, sizeof clear.Color);
        state = D3D12_RESOURCE_STATE_RENDER_TARGET;
    }
    ID3D12Resource* resource = nullptr;
    // The optimised clear value is passed for targets and depth only; Direct3D rejects it on a
    // resource that allows neither.
    const HRESULT hr = c.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d, state,
                                                         depth || target ? &clear : nullptr,
                                                         IID_PPV_ARGS(&resource));
    if (FAILED(hr)) {
        LogFailure("CreateCommittedResource (textura)", hr);
        c.viewHeap.Free(view);
        if (rtv != kNoIndex) c.rtvHeap.Free(rtv);
        if (dsv != kNoIndex) c.dsvHeap.Free(dsv);
        return 0;
    }
    // The id is taken only after the resource exists, so a failed creation leaves the table
    // untouched.
    const std::uint32_t id = NewTextureId();
    TextureRecord& t = c.textures[id];
    // The slot may be a reused one, so all fields go back to their defaults before the new ones
    // are set.
    t = TextureRecord{};
    t.live = true;
    // The stored state must equal the one the resource was created in, since later barriers are
    // worked out from it.
    t.res = Resource{resource, state};
    t.format = format;
    t.viewFormat = viewFormat;
    t.width = width;
    t.height = height;
    t.levels = d.MipLevels;
    t.samples = static_cast<std::int32_t>(d.SampleDesc.Count);
    t.imageFormat = imageFormat;
    t.view = view;
    t.rtv = rtv;
    t.dsv = dsv;
    std::memcpy(t.clearColor, clearColor, sizeof t.clearColor);
    WriteTextureView(t);
    // With no description the view takes the format of the resource, which is why colour targets
    // need a typed format.
    if (target) c.device->CreateRenderTargetView(resource, nullptr, c.rtvHeap.Cpu(rtv));
    if (depth) {
        D3D12_DEPTH_STENCIL_VIEW_DESC dv{};
        // The depth view uses the typed depth format, as a typeless resource gives it none to
        // inherit.
        dv.Format = clear.Format;
        dv.ViewDimension =
            t.samples > 1 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
        c.device->CreateDepthStencilView(resource, &dv, c.dsvHeap.Cpu(dsv));
        t.depthViewFormat = clear.Format;
        t.reversed = viewFormat == DXGI_FORMAT_R32_FLOAT;
    }
    // New textures start with nearest filtering; 0x2600 is the value SetFilter uses for Point
    // without mipmaps. The callers that want smoother sampling change it after creation.
    t.sampler.magnification = 0x2600;
    t.sampler.minification = 0x2600;
    return id;
}

// Frees a texture while the GPU may still be reading it: the resource and the shader view are
// handed over for later release, and the id becomes reusable at once. An id of 0 or a dead one
// does nothing, which DestroyFramebuffer relies on when it has no depth attachment.
void DestroyTexture(std::uint32_t id) {
    Context& c = Ctx();
    TextureRecord* t = TextureAt(id);
    if (t == nullptr) return;
    ForgetPartial(id);
    ReleaseLater(t->res.resource);
    Frame& f = c.frames[c.frameIndex];
    // The views go back to their heaps once the frame that may read them is done.
    if (t->view != kNoIndex) f.views.push_back(t->view);
    // Target and depth descriptors are read while commands are being recorded, not when the GPU
    // runs them, so their slots can be reused immediately.
    if (t->rtv != kNoIndex) c.rtvHeap.Free(t->rtv);
    if (t->dsv != kNoIndex) c.dsvHeap.Free(t->dsv);
    // Units still naming this id are emptied. Otherwise the next texture to receive the id would
    // appear bound there without anyone binding it.
    for (std::uint32_t& unit : c.draw.units) {
        if (unit == id) unit = 0;
    }
    *t = TextureRecord{};
    ++c.textureGeneration;
}

// Creates a texture from tightly packed levels, largest first, in the layout of the format code.
// Null pixels give a zero-filled texture that, for plain formats, can also be a render target.
// Returns 0 when the format is not supported or the resource cannot be made.
unsigned CreateTextureStorage(const void* pixels, int width, int height, int format, int levels) {
    if (!Ready() || width <= 0 || height <= 0) return 0;
    const FormatInfo info = FormatFor(format);
    if (info.format == DXGI_FORMAT_UNKNOWN) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: formato de textura sem suporte (%i)", format);
        return 0;
    }
    if (levels < 1) levels = 1;
    // An empty storage of a plain format can be drawn into later.
    const bool target = pixels == nullptr && !info.compressed && info.expansion == 0;
    const std::uint32_t id = CreateTextureResource(
        width, height, levels, info.format, info.format, 1,
        target ? D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET : D3D12_RESOURCE_FLAG_NONE, format);
    TextureRecord* t = TextureAt(id);
    if (t == nullptr) return 0;
    t->mapping = info.mapping;
    // CreateTextureResource wrote the view with the default channel mapping, so it is written
    // again now that the mapping of the format is known.
    WriteTextureView(*t);
    std::vector<LevelSource> sources(static_cast<std::size_t>(levels));
    // Holds the converted levels until UploadLevels has run, because each LevelSource only points
    // at its bytes.
    std::vector<std::vector<std::uint8_t>> expanded(sources.size());
    const auto* next = static_cast<const std::uint8_t*>(pixels);
    for (int level = 0; level < levels; ++level) {
        const int w = LevelSize(width, level);
        const int h = LevelSize(height, level);
        // This is the size in the caller's format, before any expansion, and it also moves the
        // read position on. A 4x4 RGBA8 image with three levels is read as 64, 16 and 4 bytes.
        const auto size = static_cast<std::size_t>(PixelDataSize(w, h, format));
        LevelSource& source = sources[static_cast<std::size_t>(level)];
        if (next != nullptr && info.expansion != 0) {
            expanded[static_cast<std::size_t>(level)] = Expanded(next, w, h, info.expansion);
            source = {expanded[static_cast<std::size_t>(level)].data(),
                      expanded[static_cast<std::size_t>(level)].size()};
        } else if (next != nullptr) {
            source = {next, size};
        } else {
            // A null source still goes through the upload, which writes zeros for the level.
            source = {nullptr, size};
        }
        if (next != nullptr) next += size;
    }
    UploadLevels(*t, 0, sources, false);
    if (levels > 1) {
        // With mipmaps the texture starts with the same filter pair SetFilter gives a mipmapped
        // texture in its default case.
        t->sampler.magnification = 0x2601;
        t->sampler.minification = 0x2703;
    }
    LogMessage(LogLevel::Info,
               "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | %s | %i mipmaps)",
               static_cast<int>(id), width, height, PixelFormatName(format), levels);
    return id;
}

// Like CreateTextureStorage for one level, but sampling converts from sRGB to linear. The pixels
// must be four bytes each: image.format is not looked at. The record says format 7, so
// WriteTexture can later update it with the same layout.
unsigned CreateSrgbTexture(Image image) {
    if (!Ready() || image.width <= 0 || image.height <= 0 || image.data == nullptr) return 0;
    const std::uint32_t id =
        CreateTextureResource(image.width, image.height, 1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                              DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 1, D3D12_RESOURCE_FLAG_NONE, 7);
    TextureRecord* t = TextureAt(id);
    if (t == nullptr) return 0;
    UploadLevels(*t, 0,
                 {LevelSource{static_cast<const std::uint8_t*>(image.data),
                              static_cast<std::size_t>(image.width) *
                                  static_cast<std::size_t>(image.height) * 4}},
                 false);
    return id;
}

bool CompressedTexturesSupported() { return true; }

// Takes levels that are already block-compressed, largest first, with width and height in pixels
// of the first.
unsigned CreateCompressedTexture(unsigned format, int width, int height,
                                 const TextureLevels& levels) {
    const DXGI_FORMAT dxgi = CompressedFormat(format);
    if (!Ready() || dxgi == DXGI_FORMAT_UNKNOWN || levels.empty()) return 0;
    const auto count = static_cast<std::int32_t>(levels.size());
    const std::uint32_t id =
        CreateTextureResource(width, height, count, dxgi, dxgi, 1, D3D12_RESOURCE_FLAG_NONE, 0);
    TextureRecord* t = TextureAt(id);
    if (t == nullptr) return 0;
    std::vector<LevelSource> sources;
    for (const auto& level : levels) sources.push_back({level.data(), level.size()});
    UploadLevels(*t, 0, sources, false);
    t->sampler.magnification = 0x2601;
    t->sampler.minification = count > 1 ? 0x2703 : 0x2601;
    return id;
}

// Swaps the contents behind an id that others already hold. The new texture is built completely
// first, so on failure the old one stays in use untouched. On success the id and its filter and
// wrap settings survive, while size, levels, format and view come from the new one.
bool ReplaceCompressedTexture(unsigned id, unsigned format, int width, int height,
                              const TextureLevels& levels) {
    Context& c = Ctx();
    if (TextureAt(id) == nullptr) return false;
    const std::uint32_t fresh = CreateCompressedTexture(format, width, height, levels);
    if (fresh == 0) return false;
    // References are taken only after the creation above, which may add a record to the table.
    TextureRecord& old = c.textures[id];
    TextureRecord& made = c.textures[fresh];
    ReleaseLater(old.res.resource);
    // The frame in progress may still read through the old view, so its index is returned later,
    // as in DestroyTexture.
    c.frames[c.frameIndex].views.push_back(old.view);
    const SamplerSettings sampler = old.sampler;
    old = made;
    old.sampler = sampler;
    // Forgets the sampler index copied from the new record, which was not chosen for the settings
    // just restored.
    old.samplerIndex = kNoIndex;
    // The resource now belongs to the old id. Resetting the record frees the spare id without
    // releasing anything; calling DestroyTexture on it would release the resource still in use.
    made = TextureRecord{};
    ++c.transitionGeneration;
    ++c.textureGeneration;
    return true;
}

// The returned size and format describe the image even when no texture was made, so callers must
// test the id, which is then 0.
Texture CreateTexture(Image image) {
    Texture texture;
    if (image.width == 0 || image.height == 0) {
        LogMessage(LogLevel::Warning, "IMAGE: Data is not valid to load texture");
    } else {
        texture.id = CreateTextureStorage(image.data, image.width, image.height, image.format,
                                          image.mipmaps);
    }
    texture.width = image.width;
    texture.height = image.height;
    texture.mipmaps = image.mipmaps;
    texture.format = image.format;
    return texture;
}

Texture LoadTextureFile(const char* path) {
    Image image = LoadImageFile(path);
    if (image.data == nullptr) return Texture{};
    Texture texture = CreateTexture(image);
    // The image can go at once, since its pixels were already copied to upload memory.
    FreeImage(image);
    return texture;
}

Texture LoadTextureMemory(const char* fileType, const unsigned char* bytes, int size) {
    Image image = DecodeImage(fileType, bytes, size);
    if (image.data == nullptr) return Texture{};
    Texture texture = CreateTexture(image);
    FreeImage(image);
    return texture;
}

// The format pair here leads CreateTextureResource to a far value of 1.0 whatever
// Context::reversedDepth says.
unsigned CreateDepthTexture(int width, int height) {
    // Shaders sample it (shadows, the scene's depth behind water): it holds
    // OpenGL's depth, 24 bits not reversed, read by the nearest texel up to
    // the edge, as the OpenGL backend's depth textures are.
    const unsigned id = CreateTextureResource(width, height, 1, DXGI_FORMAT_R24G8_TYPELESS,
                                              DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 1,
                                              D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 0);
    if (TextureRecord* t = TextureAt(id)) {
        t->sampler.magnification = 0x2600;
        t->sampler.minification = 0x2600;
        t->sampler.wrapS = 0x812F;
        t->sampler.wrapT = 0x812F;
    }
    LogMessage(LogLevel::Info, "TEXTURE: Depth texture loaded successfully");
    return id;
}

unsigned CreateDepthRenderbuffer(int width, int height) {
    const bool reversed = Ctx().reversedDepth;
    const unsigned id = CreateTextureResource(
        width, height, 1, reversed ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_R24G8_TYPELESS,
        reversed ? DXGI_FORMAT_R32_FLOAT : DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 1,
        D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 0);
    if (id != 0) {
        LogMessage(LogLevel::Info,
                   "TEXTURE: [ID %i] Depth renderbuffer loaded successfully (%i bits)",
                   static_cast<int>(id), 32);
    }
    return id;
}

// Replaces level 0 of the whole texture. The pixels must have the layout and size the texture was
// created with: those come from the record, while the format in the handle serves only the log
// message. Other mip levels keep their old contents.
void WriteTexture(Texture texture, const void* pixels) {
    TextureRecord* t = TextureAt(texture.id);
    const FormatInfo info = FormatFor(t != nullptr ? t->imageFormat : 0);
    if (t == nullptr || info.format == DXGI_FORMAT_UNKNOWN || info.compressed) {
        LogMessage(LogLevel::Warning,
                   "TEXTURE: [ID %i] Failed to update for current texture format (%i)",
                   static_cast<int>(texture.id), texture.format);
        return;
    }
    if (pixels == nullptr) return;
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    std::vector<std::uint8_t> expanded;
    LevelSource source{
        bytes, static_cast<std::size_t>(PixelDataSize(t->width, t->height, t->imageFormat))};
    if (info.expansion != 0) {
        expanded = Expanded(bytes, t->width, t->height, info.expansion);
        source = {expanded.data(), expanded.size()};
    }
    // Level 0 only, on the frame list: earlier draws of this frame keep
    // reading the old pixels.
    UploadLevels(*t, 0, {source}, true);
}

// Replaces several levels from one tightly packed block, largest first, with the same rules as
// WriteTexture. Levels beyond those the texture has are ignored, and a count of zero or less
// uploads nothing.
void WriteTextureLevels(Texture texture, const void* pixels, int levels) {
    TextureRecord* t = TextureAt(texture.id);
    const FormatInfo info = FormatFor(t != nullptr ? t->imageFormat : 0);
    if (t == nullptr || info.format == DXGI_FORMAT_UNKNOWN || info.compressed) {
        LogMessage(LogLevel::Warning,
                   "TEXTURE: [ID %i] Failed to update for current texture format (%i)",
                   static_cast<int>(texture.id), texture.format);
        return;
    }
    if (pixels == nullptr) return;
    levels = std::min(levels, t->levels);
    std::vector<LevelSource> sources;
    // A negative count is held at 0 here, as converting it to size_t would ask for an enormous
    // vector.
    std::vector<std::vector<std::uint8_t>> expanded(static_cast<std::size_t>(std::max(levels, 0)));
    const auto* next = static_cast<const std::uint8_t*>(pixels);
    for (int level = 0; level < levels; ++level) {
        const int w = LevelSize(t->width, level);
        const int h = LevelSize(t->height, level);
        const auto size = static_cast<std::size_t>(PixelDataSize(w, h, t->imageFormat));
        if (info.expansion != 0) {
            expanded[static_cast<std::size_t>(level)] = Expanded(next, w, h, info.expansion);
            sources.push_back({expanded[static_cast<std::size_t>(level)].data(),
                               expanded[static_cast<std::size_t>(level)].size()});
        } else {
            sources.push_back({next, size});
        }
        next += size;
    }
    // On the frame list, as WriteTexture: earlier draws of this frame keep
    // reading the old pixels.
    if (!sources.empty()) UploadLevels(*t, 0, sources, true);
}

// Stores one setting in the record; no sampler is created here. The values are OpenGL codes for
// filters and wraps, and whole numbers for the rest.
void SetSamplerParameter(unsigned id, SamplerParameter parameter, int value) {
    TextureRecord* t = TextureAt(id);
    if (t == nullptr) return;
    SamplerSettings& s = t->sampler;
    switch (parameter) {
        case SamplerParameter::MagFilter:
            s.magnification = value;
            break;
        case SamplerParameter::MinFilter:
            s.minification = value;
            break;
        case SamplerParameter::WrapS:
            s.wrapS = value;
            break;
        case SamplerParameter::WrapT:
            s.wrapT = value;
            break;
        case SamplerParameter::Anisotropy:
            s.anisotropy = static_cast<float>(value);
            break;
        case SamplerParameter::MipBias:
            // The bias arrives in hundredths so that it fits an integer: -50 becomes -0.5.
            s.mipBias = static_cast<float>(value) / 100.0f;
            break;
    }
    // The sampler index no longer matches the settings, so it is dropped, and the counter below
    // marks the bindings as changed.
    t->samplerIndex = kNoIndex;
    ++Ctx().textureGeneration;
}

float SamplerAnisotropy(unsigned id) {
    const TextureRecord* t = TextureAt(id);
    return t != nullptr ? t->sampler.anisotropy : 0.0f;
}

void SetFilter(Texture texture, Filter filter) {
    // Decided by the caller's handle, not the record, so a handle with a wrong mipmap count gets
    // the wrong kind of minification filter.
    const bool mipmapped = texture.mipmaps > 1;
    switch (filter) {
        case Filter::Point:
            SetSamplerParameter(texture.id, SamplerParameter::MinFilter,
                                mipmapped ? 0x2700 : 0x2600);
            SetSamplerParameter(texture.id, SamplerParameter::MagFilter, 0x2600);
            break;
        case Filter::Bilinear:
            SetSamplerParameter(texture.id, SamplerParameter::MinFilter,
                                mipmapped ? 0x2701 : 0x2601);
            SetSamplerParameter(texture.id, SamplerParameter::MagFilter, 0x2601);
            break;
        default: {
            SetSamplerParameter(texture.id, SamplerParameter::MinFilter,
                                mipmapped ? 0x2703 : 0x2601);
            SetSamplerParameter(texture.id, SamplerParameter::MagFilter, 0x2601);
            // Any filter reaching this case without a named level gets 1, which turns off a higher
            // level set earlier.
            const int anisotropy = filter == Filter::Anisotropic4    ? 4
                                   : filter == Filter::Anisotropic8  ? 8
                                   : filter == Filter::Anisotropic16 ? 16
                                                                     : 1;
            SetSamplerParameter(texture.id, SamplerParameter::Anisotropy, anisotropy);
            break;
        }
    }
}

// Both axes get the same mode; wraps not named here fall back to repeating.
void SetWrap(Texture texture, Wrap wrap) {
    const int code = wrap == Wrap::Clamp          ? 0x812F
                     : wrap == Wrap::MirrorRepeat ? 0x8370
                     : wrap == Wrap::MirrorClamp  ? 0x8742
                                                  : 0x2901;
    SetSamplerParameter(texture.id, SamplerParameter::WrapS, code);
    SetSamplerParameter(texture.id, SamplerParameter::WrapT, code);
}

// Copies level 0 back to the CPU in the layout of its image format. It submits the frame's work so
// far and waits for the GPU, so it is slow and belongs outside the normal drawing path. The caller
// owns the pixels and frees them with FreeImage; a null data pointer means failure.
Image ReadTexture(Texture texture) {
    Context& c = Ctx();
    Image image;
    TextureRecord* t = TextureAt(texture.id);
    const int id = static_cast<int>(texture.id);
    const FormatInfo info = FormatFor(t != nullptr ? t->imageFormat : 0);
    // Expanded formats are refused because the GPU bytes no longer match the recorded layout, and
    // multisampled ones because they cannot be copied to a buffer without a resolve.
    if (t == nullptr || info.format == DXGI_FORMAT_UNKNOWN || info.compressed ||
        info.expansion != 0 || t->samples > 1 || t->dsv != kNoIndex) {
        LogMessage(LogLevel::Warning,
                   "TEXTURE: [ID %i] Data retrieval not suported for pixel format (%i)", id,
                   texture.format);
        return image;
    }
    // Shapes still waiting in the batch must be recorded before the copy, or they would be absent
    // from the result.
    Shapes().Flush();
    D3D12_RESOURCE_DESC desc = t->res.resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT rows = 0;
    UINT64 rowSize = 0, total = 0;
    c.device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &rowSize, &total);
    // A read-back buffer stays in COPY_DEST for its whole life, so no barrier is recorded for it.
    ID3D12Resource* readback =
        CreateBuffer(total, D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_STATE_COPY_DEST);
    if (readback == nullptr) {
        LogMessage(LogLevel::Warning, "TEXTURE: [ID %i] Failed to retrieve pixel data", id);
        return image;
    }
    // The state is put back after the copy, so reading a texture does not change how the rest of
    // the frame finds it.
    const D3D12_RESOURCE_STATES before = t->res.state;
    Transition(t->res, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = t->res.resource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = readback;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = footprint;
    List()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    Transition(t->res, before);
    // Bound targets do not carry over to the command list that follows a submission, so they must
    // be set again before the next draw.
    c.rebindTargets = true;
    // The buffer holds the pixels only once the GPU has run the copy, so the wait has to come
    // before Map.
    SubmitAndWait();
    const auto size = static_cast<std::size_t>(PixelDataSize(t->width, t->height, t->imageFormat));
    // The returned image has no row padding. A 100-pixel RGBA8 row is 400 bytes there but sits 512
    // bytes apart in the buffer, so rows are copied one at a time.
    const std::size_t row = rows == 0 ? 0 : size / rows;
    // At least one byte is asked for, so a null result can only mean that the allocation failed.
    void* pixels = std::calloc(size == 0 ? 1 : size, 1);
    void* mapped = nullptr;
    const D3D12_RANGE all{0, static_cast<SIZE_T>(total)};
    if (pixels != nullptr && SUCCEEDED(readback->Map(0, &all, &mapped))) {
        const std::size_t copy = std::min<std::size_t>(row, rowSize);
        for (UINT y = 0; y < rows; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(pixels) + row * y,
                        static_cast<const std::uint8_t*>(mapped) + footprint.Offset +
                            std::size_t{footprint.Footprint.RowPitch} * y,
                        copy);
        }
        // The empty range tells Direct3D that the CPU wrote nothing to the buffer.
        const D3D12_RANGE none{0, 0};
        readback->Unmap(0, &none);
        image = Image{pixels, t->width, t->height, 1, t->imageFormat};
        LogMessage(LogLevel::Info, "TEXTURE: [ID %i] Pixel data retrieved successfully", id);
    } else {
        std::free(pixels);
        LogMessage(LogLevel::Warning, "TEXTURE: [ID %i] Failed to retrieve pixel data", id);
    }
    // Released directly, not through ReleaseLater, since the GPU has already finished with it.
    readback->Release();
    return image;
}

// Returns the window as opaque RGBA8 rows from the top, in the size asked for. The pixels are cut
// or padded, not scaled. The caller frees the image; null data means failure.
Image ReadScreen(int width, int height) {
    Context& c = Ctx();
    if (width <= 0 || height <= 0 || !Ready()) return Image{};
    // The window's picture as the present pass shows it: a multisampled
    // colour target is resolved first.
    std::uint32_t source = c.windowColor;
    if (c.samples > 1 && c.windowResolve != 0) {
        TextureRecord* color = TextureAt(c.windowColor);
        TextureRecord* resolve = TextureAt(c.windowResolve);
        if (color == nullptr || resolve == nullptr) return Image{};
        Shapes().Flush();
        Transition(color->res, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        Transition(resolve->res, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        List()->ResolveSubresource(resolve->res.resource, 0, color->res.resource, 0,
                                   DXGI_FORMAT_R8G8B8A8_UNORM);
        c.rebindTargets = true;
        source = c.windowResolve;
    }
    // ReadTexture takes size and layout from the record, so the handle built here matters for its
    // id.
    Image window = ReadTexture(Texture{source, c.width, c.height, 1, 7});
    if (window.data == nullptr) return Image{};
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t size = row * static_cast<std::size_t>(height);
    auto* flipped = static_cast<unsigned char*>(std::calloc(size, 1));
    if (flipped == nullptr) {
        FreeImage(window);
        return Image{};
    }
    // Rows from the top, the window's bottom-first rows turned; a size past
    // the window reads as black.
    const int rows = std::min(height, window.height);
    const std::size_t copy = static_cast<std::size_t>(std::min(width, window.width)) * 4;
    const auto* pixels = static_cast<const unsigned char*>(window.data);
    for (int y = 0; y < rows; ++y) {
        // Window row y lands on row height - 1 - y, which keeps the bottom edges together. Asking
        // for 800 rows of a 600-row window puts its top row, 599, at row 200 and leaves rows 0 to
        // 199 black; asking for 100 gives the bottom 100.
        std::memcpy(
            flipped + row * static_cast<std::size_t>(height - 1 - y),
            pixels + static_cast<std::size_t>(window.width) * 4 * static_cast<std::size_t>(y),
            copy);
    }
    // Alpha left by blending would make parts of the picture see-through, and the padding from
    // calloc has alpha 0, so all of it is set opaque.
    for (std::size_t i = 3; i < size; i += 4) flipped[i] = 255;
    FreeImage(window);
    return Image{flipped, width, height, 1, 7};
}

bool SaveScreen(int width, int height, const char* path) {
    Image image = ReadScreen(width, height);
    const bool saved = SaveImageFile(image, path);
    FreeImage(image);
    return saved;
}

// Makes a single white pixel on first use and makes it again if it was destroyed. White leaves
// colours unchanged when multiplied, so untextured drawing can go through the same shaders.
unsigned DefaultTextureId() {
    Context& c = Ctx();
    if (!Ready()) return 0;
    if (TextureAt(c.defaultTexture) == nullptr) {
        const unsigned char white[4] = {255, 255, 255, 255};
        c.defaultTexture = CreateTextureStorage(white, 1, 1, 7, 1);
    }
    return c.defaultTexture;
}

void BindTexture(int unit, unsigned id) {
    Context& c = Ctx();
    // The mask wraps any number into the 32 units instead of writing outside the array: 33 becomes
    // 1.
    const auto slot = static_cast<std::size_t>(unit & 31);
    // Binding the same id again leaves the generation alone, so repeated binds cost nothing
    // further on.
    if (c.draw.units[slot] != id) {
        c.draw.units[slot] = id;
        ++c.textureGeneration;
    }
}
void UnbindTexture(int unit) { BindTexture(unit, 0); }
void SelectTextureSlot(int unit) { Ctx().draw.selectedUnit = unit & 31; }
void BindSelectedTexture(unsigned id) { BindTexture(Ctx().draw.selectedUnit, id); }

// Render targets and framebuffers.

unsigned CreateFramebuffer() {
    Context& c = Ctx();
    if (!Ready()) return 0;
    for (std::uint32_t id = 1; id < c.framebuffers.size(); ++id) {
        if (!c.framebuffers[id].live) {
            c.framebuffers[id] = FramebufferRecord{true, 0, 0};
            return id;
        }
    }
    c.framebuffers.push_back(FramebufferRecord{true, 0, 0});
    return static_cast<unsigned>(c.framebuffers.size() - 1);
}

// Only notes the choice. The flag makes the targets get set on the command list later, so
// switching several times between draws is cheap.
void BindFramebuffer(unsigned id) {
    Context& c = Ctx();
    if (c.draw.framebuffer == id) return;
    c.draw.framebuffer = id;
    c.rebindTargets = true;
}

void UnbindFramebuffer() { BindFramebuffer(0); }

// A framebuffer with only one of the two attachments passes, so depth-only targets for shadows are
// allowed.
bool FramebufferComplete(unsigned framebuffer) {
    Context& c = Ctx();
    if (framebuffer == 0 || framebuffer >= c.framebuffers.size() ||
        !c.framebuffers[framebuffer].live) {
        return false;
    }
    const FramebufferRecord& f = c.framebuffers[framebuffer];
    const int id = static_cast<int>(framebuffer);
    if (f.color == 0 && f.depth == 0) {
        LogMessage(LogLevel::Warning, "FBO: [ID %i] Framebuffer has a missing attachment", id);
        return false;
    }
    // Colour, then depth; each must exist, have its view and match the size
    // and samples of the one before it.
    const TextureRecord* before = nullptr;
    for (const bool depth : {false, true}) {
        const std::uint32_t attached = depth ? f.depth : f.color;
        if (attached == 0) continue;
        const TextureRecord* t = TextureAt(attached);
        const bool complete =
            t != nullptr && (depth ? t->dsv != kNoIndex : t->rtv != kNoIndex) &&
            (before == nullptr || (t->width == before->width && t->height == before->height &&
                                   t->samples == before->samples));
        if (!complete) {
            LogMessage(LogLevel::Warning, "FBO: [ID %i] Framebuffer has incomplete attachment", id);
            return false;
        }
        before = t;
    }
    return true;
}

void DestroyFramebuffer(unsigned framebuffer) {
    Context& c = Ctx();
    if (framebuffer == 0 || framebuffer >= c.framebuffers.size()) return;
    // The depth attachment belongs to the framebuffer as OpenGL's depth
    // renderbuffer does; the colour texture stays its owner's.
    DestroyTexture(c.framebuffers[framebuffer].depth);
    c.framebuffers[framebuffer] = FramebufferRecord{};
    // Destroying the bound framebuffer falls back to the window, so later draws do not refer to an
    // emptied record that may be reused.
    if (c.draw.framebuffer == framebuffer) BindFramebuffer(0);
    LogMessage(LogLevel::Info, "FBO: [ID %i] Unloaded framebuffer from VRAM (GPU)",
               static_cast<int>(framebuffer));
}

bool TargetsSupported() { return true; }
// Gives the highest supported count for RGBA8 among those tried, 1 when there is no multisampling,
// and 0 before the device is ready.
int MaxSamples() {
    Context& c = Ctx();
    if (!Ready()) return 0;
    // Every count is asked: a driver may lack one in the middle.
    int most = 1;
    for (const UINT count : {2u, 4u, 8u}) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels{};
        levels.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        levels.SampleCount = count;
        if (SUCCEEDED(c.device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS,
                                                    &levels, sizeof levels)) &&
            levels.NumQualityLevels > 0) {
            // The counts rise, so the last supported one wins: with 2 and 8 but not 4, the answer
            // is 8.
            most = static_cast<int>(count);
        }
    }
    return most;
}

// Makes a colour texture and a depth texture and attaches both. The completeness check decides
// only the log line; the target is returned either way. DestroyFramebuffer takes the depth with
// it, while the colour texture has to be destroyed separately.
RenderTexture CreateRenderTarget(int width, int height) {
    RenderTexture target;
    target.id = CreateFramebuffer();
    if (target.id == 0) {
        LogMessage(LogLevel::Warning, "FBO: Framebuffer object can not be created");
        return target;
    }
    const unsigned color = CreateTextureResource(width, height, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                                 DXGI_FORMAT_R8G8B8A8_UNORM, 1,
                                                 D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 7);
    target.texture = Texture{color, width, height, 1, 7};
    target.depth = Texture{CreateDepthRenderbuffer(width, height), width, height, 1, 19};
    AttachTexture(target.id, target.texture.id, Attachment::Color0, AttachmentKind::Texture2D, 0);
    AttachTexture(target.id, target.depth.id, Attachment::Depth, AttachmentKind::Renderbuffer, 0);
    if (FramebufferComplete(target.id)) {
        LogMessage(LogLevel::Info, "FBO: [ID %i] Framebuffer object created successfully",
                   static_cast<int>(target.id));
    }
    return target;
}

void BeginTarget(RenderTexture target) {
    // Shapes batched so far belong to the previous target and its projection, so they are drawn
    // before either changes.
    Shapes().Flush();
    BindFramebuffer(target.id);
    SetViewport(0, 0, target.texture.width, target.texture.height);
    auto& s = detail::drawState;
    s.targetActive = true;
    // From here on, coordinates run over the size of the target, not the window, and any camera
    // transform is dropped.
    s.projection = detail::WindowProjection(target.texture.width, target.texture.height);
    s.modelView = ops::Identity();
    s.framebufferWidth = s.targetWidth = target.texture.width;
    s.framebufferHeight = s.targetHeight = target.texture.height;
}

// Returns to the window whatever was bound before BeginTarget, so targets do not nest. The flush
// comes first so that the last shapes still land in the target.
void EndTarget() {
    Shapes().Flush();
    BindFramebuffer(0);
    auto& s = detail::drawState;
    // The window size is asked for again, as it may have changed while drawing went to the target.
    detail::SurfaceSize(s.windowWidth, s.windowHeight);
    SetViewport(0, 0, s.windowWidth, s.windowHeight);
    s.targetActive = false;
    s.projection = detail::WindowProjection(s.windowWidth, s.windowHeight);
    s.modelView = ops::Identity();
}

}  // namespace quorin::core::rhi::d3d12
