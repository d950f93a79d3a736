// Direct3D 12 mipmap generation: each level is drawn from the one above it
// with one bilinear sample per pixel by a small graphics pass, one pipeline
// per texture format. A texture without the levels or the render-target
// capability is first made again with both, keeping its id and level 0.

#include <d3dcompiler.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

constexpr const char* kMipText =
    "cbuffer Mip : register(b0) { float2 texel; };\n"
    "Texture2D source : register(t0);\n"
    "SamplerState linearClamp : register(s0);\n"
    "float4 vs(uint id : SV_VertexID) : SV_Position {\n"
    "    float2 uv = float2((id << 1) & 2, id & 2);\n"
    "    return float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "}\n"
    "float4 ps(float4 position : SV_Position) : SV_Target {\n"
    "    return source.Sample(linearClamp, position.xy * texel);\n"
    "}\n";

// State shared by all textures of one device. The single render-target descriptor is rewritten for
// each level, and the generation tells which device the objects belong to.
struct MipPass {
    ID3D12RootSignature* root = nullptr;
    std::map<DXGI_FORMAT, ID3D12PipelineState*> pipelines;
    std::uint32_t rtv = kNoIndex;
    std::uint64_t generation = 0;
};

MipPass pass;

// Parameter 0 carries the two floats of the texel size and parameter 1 a table with one texture
// view. The registers are left at zero, matching b0, t0 and s0 in the shader text. Clamping keeps
// samples at an edge from wrapping to the opposite side.
bool MakeRoot() {
    D3D12_DESCRIPTOR_RANGE range{};
    range.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    range.NumDescriptors = 1;
    D3D12_ROOT_PARAMETER parameters[2] = {};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameters[0].Constants.Num32BitValues = 2;
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[1].DescriptorTable.NumDescriptorRanges = 1;
    parameters[1].DescriptorTable.pDescriptorRanges = &range;
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.AddressV = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.MaxLOD = D3D12_FLOAT32_MAX;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC d{};
    d.NumParameters = 2;
    d.pParameters = parameters;
    d.NumStaticSamplers = 1;
    d.pStaticSamplers = &sampler;
    pass.root = MakeRootSignature(d, "(mips)");
    return pass.root != nullptr;
}

// These DXGI ranges are BC1 to BC5 and BC6H to BC7. Such formats cannot be render targets, so this
// pass cannot draw into them.
bool BlockCompressed(DXGI_FORMAT format) {
    const int f = static_cast<int>(format);
    return (f >= 70 && f <= 84) || (f >= 94 && f <= 99);
}

// The texture made again with n levels as a render target; level 0 copied.
bool Recreate(std::uint32_t id, int n) {
    Context& c = Ctx();
    TextureRecord* old = TextureAt(id);
    float clear[4];  // a copy: making the texture may move the table
    std::memcpy(clear, old->clearColor, sizeof clear);
    const std::uint32_t fresh =
        CreateTextureResource(old->width, old->height, n, old->format, old->viewFormat, 1,
                              D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, old->imageFormat, clear);
    // Nothing of the old texture has been touched yet, so a failure leaves it usable as it was.
    if (fresh == 0) return false;
    TextureRecord& t = c.textures[id];  // the table may have grown
    TextureRecord& made = c.textures[fresh];
    Transition(t.res, D3D12_RESOURCE_STATE_COPY_SOURCE);
    Transition(made.res, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = t.res.resource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = made.res.resource;
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    // Both locations keep subresource index 0, so only level 0 is copied; GenerateMipChain draws
    // the others afterwards.
    List()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // The copy just recorded still reads the old resource, so its release has to wait. The old
    // shader view is handed to the frame for the same reason, while the render-target view can be
    // freed at once because command lists take its contents when they record.
    ReleaseLater(t.res.resource);
    c.frames[c.frameIndex].views.push_back(t.view);
    if (t.rtv != kNoIndex) c.rtvHeap.Free(t.rtv);
    t.res = made.res;
    t.levels = n;
    t.view = made.view;
    t.rtv = made.rtv;
    // The resource and both views now belong to the record at id. The temporary record is blanked
    // rather than destroyed, so that they have one owner.
    made = TextureRecord{};
    WriteTextureView(t);
    ++c.transitionGeneration;
    return true;
}

// A pipeline state fixes its render-target format, hence one pipeline per format. A failure is not
// stored, so the next call for that format tries again.
ID3D12PipelineState* PipelineFor(DXGI_FORMAT format) {
    const auto found = pass.pipelines.find(format);
    if (found != pass.pipelines.end()) return found->second;
    ID3DBlob* vs = CompileText(kMipText, "vs", "vs_5_1");
    ID3DBlob* ps = vs == nullptr ? nullptr : CompileText(kMipText, "ps", "ps_5_1");
    ID3D12PipelineState* pipeline = nullptr;
    if (vs != nullptr && ps != nullptr) {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC d = ScreenPassPipeline(pass.root, vs, ps);
        d.NumRenderTargets = 1;
        d.RTVFormats[0] = format;
        pipeline = CreatePipelineState(d, nullptr);
    }
    // The blobs are needed only while the pipeline is created, so they are released on success and
    // on failure.
    if (vs != nullptr) vs->Release();
    if (ps != nullptr) ps->Release();
    if (pipeline == nullptr) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: o pipeline dos mips nao pode ser criado");
        return nullptr;
    }
    pass.pipelines.emplace(format, pipeline);
    return pipeline;
}

}  // namespace

// Also sets the generation back to 0, so GenerateMipChain has to store the current one after this
// call, not before.
void ReleaseMipPass() {
    if (pass.root != nullptr) pass.root->Release();
    for (auto& [format, pipeline] : pass.pipelines) pipeline->Release();
    // The render-target view's heap goes with its device.
    pass = MipPass{};
}

// The count n includes level 0. Depth textures, multisampled ones, block-compressed formats and a
// count of 1 or less are turned away before any command is recorded.
bool GenerateMipChain(std::uint32_t id, int n) {
    Context& c = Ctx();
    TextureRecord* t = TextureAt(id);
    if (!Ready() || t == nullptr || t->dsv != kNoIndex || t->samples > 1 ||
        BlockCompressed(t->format) || n <= 1)
        return false;
    if (pass.generation != c.generation) {
        // A pass left from an earlier device: its objects are let go.
        ReleaseMipPass();
        pass.generation = c.generation;
    }
    if (pass.root == nullptr) {
        if (!MakeRoot()) return false;
        if (!c.rtvHeap.Allocate(pass.rtv)) {
            // The root is given back when no descriptor is free. A root that is not null therefore
            // implies that pass.rtv is valid too.
            pass.root->Release();
            pass.root = nullptr;
            return false;
        }
    }
    if (t->levels != n || t->rtv == kNoIndex) {
        if (!Recreate(id, n)) return false;
        // Recreate may have grown the texture table, so the pointer is looked up again.
        t = TextureAt(id);
    }
    // Each level reads the one above through a descriptor table.
    if (!c.tablesBind) return false;
    ID3D12PipelineState* pipeline = PipelineFor(t->format);
    if (pipeline == nullptr) return false;

    ID3D12GraphicsCommandList* list = List();
    // All levels begin as render targets; the loop then moves them one at a time to the readable
    // state.
    Transition(t->res, D3D12_RESOURCE_STATE_RENDER_TARGET);
    list->SetGraphicsRootSignature(pass.root);
    list->SetPipelineState(pipeline);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D12_RESOURCE_STATES read =
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    // Moves a single level and does not update t->res.state, which is set once at the end. The
    // list is captured by reference, so the lambda follows when the list is replaced inside the
    // loop.
    auto level = [&](UINT i, D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to) {
        D3D12_RESOURCE_BARRIER b{};
        b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        b.Transition.pResource = t->res.resource;
        b.Transition.Subresource = i;
        b.Transition.StateBefore = from;
        b.Transition.StateAfter = to;
        list->ResourceBarrier(1, &b);
    };
    int w = t->width, h = t->height;
    for (int i = 1; i < n; ++i) {
        // Each side halves separately and stops at 1: 8x2 goes to 4x1, 2x1 and 1x1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        // The level above has just been drawn, or copied for level 0, and must become readable
        // before this draw samples it.
        level(static_cast<UINT>(i - 1), D3D12_RESOURCE_STATE_RENDER_TARGET, read);
        D3D12_RENDER_TARGET_VIEW_DESC rv{};
        rv.Format = t->format;
        rv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        rv.Texture2D.MipSlice = static_cast<UINT>(i);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = c.rtvHeap.Cpu(pass.rtv);
        // Rewriting the same descriptor for each level works because OMSetRenderTargets reads it
        // while recording, not when the GPU runs.
        c.device->CreateRenderTargetView(t->res.resource, &rv, rtv);
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        std::uint32_t slot = 0;
        if (!c.transient.Take(1, slot)) {
            // A full range: finish the frame rather than write over entries
            // the GPU may still read; the pass is bound again.
            SubmitAndWait();
            c.transient.Take(1, slot);
            list = List();
            list->SetGraphicsRootSignature(pass.root);
            list->SetPipelineState(pipeline);
            list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        }
        D3D12_SHADER_RESOURCE_VIEW_DESC sv{};
        sv.Format = t->format;
        sv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        // The view shows only the source level, so the level being drawn is not bound for reading
        // at the same time.
        sv.Texture2D.MostDetailedMip = static_cast<UINT>(i - 1);
        sv.Texture2D.MipLevels = 1;
        c.device->CreateShaderResourceView(t->res.resource, &sv, c.shaderViewHeap.Cpu(slot));
        list->SetGraphicsRootDescriptorTable(1, c.shaderViewHeap.Gpu(slot));
        // This is the inverse of the size being drawn, not of the source, because the shader
        // multiplies it by the target's pixel position.
        const float texel[2] = {1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)};
        list->SetGraphicsRoot32BitConstants(0, 2, texel, 0);
        const D3D12_VIEWPORT viewport{0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1};
        const D3D12_RECT scissor{0, 0, w, h};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->DrawInstanced(3, 1, 0, 0);
    }
    // The last level is not a source for any draw, so the loop leaves it as a render target.
    // Moving it here brings all levels to one state, which the record can then hold as a single
    // value.
    level(static_cast<UINT>(n - 1), D3D12_RESOURCE_STATE_RENDER_TARGET, read);
    t->res.state = read;
    // The pass replaced the bound targets and root signature, so both are marked to be bound
    // again.
    c.rebindTargets = true;
    c.rebindRoot = true;
    return true;
}

// Counts levels by halving the longer side down to 1: 300x200 takes eight halvings, which gives
// nine levels. On failure the level count in the handle stays unchanged. A 1x1 texture has just
// one level and takes the failure path.
void GenerateMipmaps(Texture& texture) {
    int size = std::max(texture.width, texture.height);
    int levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    if (!GenerateMipChain(texture.id, levels)) {
        LogMessage(LogLevel::Warning, "TEXTURE: [ID %i] os mipmaps nao puderam ser gerados",
                   static_cast<int>(texture.id));
        return;
    }
    texture.mipmaps = levels;
    LogMessage(LogLevel::Info, "TEXTURE: [ID %i] Mipmaps generated automatically, total: %i",
               static_cast<int>(texture.id), levels);
}

}  // namespace quorin::core::rhi::d3d12
