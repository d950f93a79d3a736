// Direct3D 12 render targets: attaching (an ordinary texture is made again
// as a render target, keeping its id and contents), multisampled
// renderbuffers, clearing (a colour target cleared three times in a row with
// a new colour is made again with it as its fast-clear value), and copies
// between targets: a texel-for-texel region copy, a hardware resolve, or a
// small draw that stretches to the destination rectangle (nearest texel),
// takes the mean of a multisampled source and converts reversed depth. The
// draw's pipelines are made on first use, one per (depth, multisampled
// source, destination format, destination samples), and live until shutdown.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/copy_pass.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

struct CopyPass {
    ID3D12RootSignature* root = nullptr;
    std::map<std::string, ID3D12PipelineState*> pipelines;
    std::uint64_t generation = 0;
    // Said once per device that copies by draw cannot run on it.
    bool toldNoTables = false;
};

CopyPass pass;

// The pass of an earlier device is let go: its objects went with it.
void FollowDevice() {
    const std::uint64_t generation = Ctx().generation;
    if (pass.generation == generation) return;
    if (pass.root != nullptr) pass.root->Release();
    for (auto& [key, pipeline] : pass.pipelines) pipeline->Release();
    pass = CopyPass{};
    pass.generation = generation;
}

bool MakeRoot() {
    D3D12_DESCRIPTOR_RANGE range{};
    range.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    range.NumDescriptors = 1;
    D3D12_ROOT_PARAMETER parameters[2] = {};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameters[0].Constants.Num32BitValues = 13;
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[1].DescriptorTable.NumDescriptorRanges = 1;
    parameters[1].DescriptorTable.pDescriptorRanges = &range;
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC d{};
    d.NumParameters = 2;
    d.pParameters = parameters;
    pass.root = MakeRootSignature(d, "(copia)");
    return pass.root != nullptr;
}

ID3D12PipelineState* PipelineFor(bool depth, const TextureRecord& source,
                                 const TextureRecord& target) {
    const bool multisampled = source.samples > 1;
    const std::string key = CopyPipelineKey(
        depth, multisampled, static_cast<std::uint32_t>(target.format), target.samples);
    const auto found = pass.pipelines.find(key);
    if (found != pass.pipelines.end()) return found->second;
    const std::string text = CopyShaderText(depth, multisampled);
    ID3DBlob* vs = CompileText(text.c_str(), "vs", "vs_5_1", "quorin_copy");
    ID3DBlob* ps = vs == nullptr ? nullptr
                                 : CompileText(text.c_str(), CopyEntry(depth, multisampled),
                                               "ps_5_1", "quorin_copy");
    ID3D12PipelineState* pipeline = nullptr;
    if (vs != nullptr && ps != nullptr) {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC d = ScreenPassPipeline(pass.root, vs, ps);
        d.SampleDesc.Count = static_cast<UINT>(std::max(target.samples, 1));
        if (depth) {
            d.DepthStencilState.DepthEnable = TRUE;
            d.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
            d.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
            d.DSVFormat = target.format == DXGI_FORMAT_R32_TYPELESS ? DXGI_FORMAT_D32_FLOAT
                                                                    : DXGI_FORMAT_D24_UNORM_S8_UINT;
        } else {
            d.NumRenderTargets = 1;
            d.RTVFormats[0] = target.format;
        }
        pipeline = CreatePipelineState(d, nullptr);
    }
    if (vs != nullptr) vs->Release();
    if (ps != nullptr) ps->Release();
    if (pipeline == nullptr) {
        // Not kept: the next copy tries again.
        LogMessage(LogLevel::Warning, "DIRECTX 12: o pipeline da copia nao pode ser criado");
        return nullptr;
    }
    pass.pipelines.emplace(key, pipeline);
    return pipeline;
}

CopySide SideOf(const TextureRecord& t, bool depth) {
    CopySide s;
    s.width = t.width;
    s.height = t.height;
    s.samples = t.samples;
    s.format = static_cast<std::uint32_t>(t.format);
    s.drawable = depth ? t.dsv != kNoIndex : t.rtv != kNoIndex;
    s.reversed = t.reversed;
    return s;
}

void CopyByDraw(TextureRecord& source, TextureRecord& target, bool depth, const CopyRect& from,
                const CopyRect& to) {
    Context& c = Ctx();
    FollowDevice();
    if (!c.tablesBind) {
        // The draw reads its source through a descriptor table.
        if (!pass.toldNoTables) {
            LogMessage(LogLevel::Warning,
                       "DIRECTX 12: a copia desenhada le a origem por uma tabela de descritores, "
                       "que este driver nao liga; a copia fica de fora");
            pass.toldNoTables = true;
        }
        return;
    }
    if (pass.root == nullptr && !MakeRoot()) return;
    ID3D12PipelineState* pipeline = PipelineFor(depth, source, target);
    if (pipeline == nullptr || source.view == kNoIndex) return;
    std::uint32_t slot = 0;
    if (!c.transient.Take(1, slot)) {
        // A full range: finish the frame rather than write over entries the
        // GPU may still read.
        SubmitAndWait();
        if (!c.transient.Take(1, slot)) return;
    }
    Transition(source.res, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                               D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    ID3D12GraphicsCommandList* list = List();
    if (depth) {
        Transition(target.res, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        const D3D12_CPU_DESCRIPTOR_HANDLE dsv = c.dsvHeap.Cpu(target.dsv);
        list->OMSetRenderTargets(0, nullptr, FALSE, &dsv);
    } else {
        Transition(target.res, D3D12_RESOURCE_STATE_RENDER_TARGET);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = c.rtvHeap.Cpu(target.rtv);
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
    }
    const D3D12_VIEWPORT viewport{
        0, 0, static_cast<float>(target.width), static_cast<float>(target.height), 0, 1};
    const D3D12_RECT scissor{0, 0, target.width, target.height};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    list->SetGraphicsRootSignature(pass.root);
    list->SetPipelineState(pipeline);
    const std::int32_t mode = CopyDepthMode(depth, SideOf(source, true), SideOf(target, true),
                                            static_cast<std::int32_t>(source.depthMode[0]));
    const std::array<float, 13> constants = CopyConstants(
        from, to, target.width, target.height, mode, source.depthMode[1], source.depthMode[2]);
    list->SetGraphicsRoot32BitConstants(0, 13, constants.data(), 0);
    c.device->CopyDescriptorsSimple(1, c.shaderViewHeap.Cpu(slot), c.viewHeap.Cpu(source.view),
                                    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    list->SetGraphicsRootDescriptorTable(1, c.shaderViewHeap.Gpu(slot));
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    list->DrawInstanced(4, 1, 0, 0);
    // The next draw binds its own targets, root signature and state.
    c.rebindTargets = true;
    c.rebindRoot = true;
    ForgetDrawState();
}

// Texture `id` takes over the resource and views of texture `made`, which is
// emptied (its id free again). The old resource and shader view go once the
// GPU is done with this frame; the old render-target view at once, since a
// command list keeps the descriptor's contents, not the descriptor.
void TakeOver(std::uint32_t id, std::uint32_t made) {
    Context& c = Ctx();
    TextureRecord& t = c.textures[id];
    TextureRecord& fresh = c.textures[made];
    ReleaseLater(t.res.resource);
    if (t.view != kNoIndex) c.frames[c.frameIndex].views.push_back(t.view);
    if (t.rtv != kNoIndex) c.rtvHeap.Free(t.rtv);
    if (t.dsv != kNoIndex) c.dsvHeap.Free(t.dsv);
    t.res = fresh.res;
    t.view = fresh.view;
    t.rtv = fresh.rtv;
    t.dsv = fresh.dsv;
    if (fresh.dsv != kNoIndex) {
        t.depthViewFormat = fresh.depthViewFormat;
        t.reversed = fresh.reversed;
    }
    std::memcpy(t.clearColor, fresh.clearColor, sizeof t.clearColor);
    fresh = TextureRecord{};
    WriteTextureView(t);
    ++c.transitionGeneration;
    ++c.textureGeneration;
    c.rebindTargets = true;
}

// An ordinary texture made again as a render target, keeping its id,
// contents and sampling settings; unchanged when that cannot be made.
void MakeRenderable(std::uint32_t id) {
    Context& c = Ctx();
    const TextureRecord* t = TextureAt(id);
    // Tiled textures keep their own resource: their tiles are mapped to it.
    if (t == nullptr || t->rtv != kNoIndex || t->dsv != kNoIndex || PartialTexture(id)) return;
    float clear[4];  // a copy: making the texture may move the table
    std::memcpy(clear, t->clearColor, sizeof clear);
    const std::uint32_t made =
        CreateTextureResource(t->width, t->height, t->levels, t->format, t->viewFormat, t->samples,
                              D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, t->imageFormat, clear);
    if (made == 0) return;
    TextureRecord& old = c.textures[id];  // the table may have grown
    TextureRecord& fresh = c.textures[made];
    Transition(old.res, D3D12_RESOURCE_STATE_COPY_SOURCE);
    Transition(fresh.res, D3D12_RESOURCE_STATE_COPY_DEST);
    List()->CopyResource(fresh.res.resource, old.res.resource);
    TakeOver(id, made);
}

bool SameColor(const float a[4], const float b[4]) { return std::memcmp(a, b, 16) == 0; }

// The colour texture a clear of the bound framebuffer writes; 0 for none.
std::uint32_t BoundColor() {
    Context& c = Ctx();
    const std::uint32_t f = c.draw.framebuffer;
    if (f == 0) return c.windowColor;
    if (f < c.framebuffers.size() && c.framebuffers[f].live) return c.framebuffers[f].color;
    return 0;
}

// Counts clears with a colour other than the texture's fast-clear one; the
// third in a row with the same colour makes the texture again with it.
void TrackClearColor(std::uint32_t id, const float rgba[4]) {
    Context& c = Ctx();
    TextureRecord* t = TextureAt(id);
    if (t == nullptr || c.draw.colorMask == 0 || c.draw.scissorOn ||
        SameColor(rgba, t->clearColor)) {
        return;
    }
    if (!SameColor(rgba, t->pendingClear)) {
        std::memcpy(t->pendingClear, rgba, sizeof t->pendingClear);
        t->pendingClears = 1;
        return;
    }
    if (++t->pendingClears <= 2 || t->rtv == kNoIndex || t->dsv != kNoIndex) return;
    const std::uint32_t made =
        CreateTextureResource(t->width, t->height, t->levels, t->format, t->viewFormat, t->samples,
                              D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, t->imageFormat, rgba);
    if (made == 0) return;
    // No copy: the clear that follows writes every texel.
    TakeOver(id, made);
    c.textures[id].pendingClears = 0;
}

}  // namespace

void ReleaseCopyPass() {
    if (pass.root != nullptr) pass.root->Release();
    for (auto& [key, pipeline] : pass.pipelines) pipeline->Release();
    pass = CopyPass{};
}

void AttachTexture(unsigned framebuffer, unsigned object, Attachment attachment,
                   AttachmentKind kind, int mipLevel) {
    (void)kind;  // cube faces are not attachable here
    Context& c = Ctx();
    if (framebuffer != 0 && framebuffer < c.framebuffers.size() &&
        c.framebuffers[framebuffer].live) {
        if (mipLevel != 0) {
            LogMessage(LogLevel::Warning,
                       "DIRECTX 12: prender um nivel de mip no framebuffer ainda nao existe");
        }
        MakeRenderable(object);
        FramebufferRecord& f = c.framebuffers[framebuffer];
        // Colour slots 1 to 7 take no part in drawing on this backend.
        if (attachment == Attachment::Color0) f.color = object;
        if (attachment == Attachment::Depth) f.depth = object;
    }
    c.rebindTargets = true;
    BindFramebuffer(0);
}

void DetachRenderbuffers(unsigned framebuffer) {
    Context& c = Ctx();
    if (framebuffer != 0 && framebuffer < c.framebuffers.size() &&
        c.framebuffers[framebuffer].live) {
        c.framebuffers[framebuffer].color = 0;
        c.framebuffers[framebuffer].depth = 0;
    }
    c.rebindTargets = true;
    BindFramebuffer(0);
}

unsigned CreateMultisampleRenderbuffer(int width, int height, int samples,
                                       RenderbufferFormat format) {
    Context& c = Ctx();
    if (!Ready()) return 0;
    samples = std::max(samples, 1);
    if (format == RenderbufferFormat::Depth24) {
        const bool reversed = c.reversedDepth;
        return CreateTextureResource(
            width, height, 1, reversed ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_R24G8_TYPELESS,
            reversed ? DXGI_FORMAT_R32_FLOAT : DXGI_FORMAT_R24_UNORM_X8_TYPELESS, samples,
            D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 0);
    }
    const bool wide = format == RenderbufferFormat::Rgba16F;
    const DXGI_FORMAT dxgi = wide ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM;
    return CreateTextureResource(width, height, 1, dxgi, dxgi, samples,
                                 D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, wide ? 13 : 7);
}

void DestroyRenderbuffer(unsigned id) { DestroyTexture(id); }

void ClearTarget(Color color) {
    Context& c = Ctx();
    if (!Ready()) return;
    const float rgba[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    TrackClearColor(BoundColor(), rgba);
    const TargetBinding t = BindTarget();
    ID3D12GraphicsCommandList* list = List();
    const DrawState& s = c.draw;
    const D3D12_RECT scissor{s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]};
    // An empty scissor rectangle leaves everything as it was.
    if (s.scissorOn && (scissor.right <= scissor.left || scissor.bottom <= scissor.top)) return;
    const UINT rects = s.scissorOn ? 1 : 0;
    const D3D12_RECT* rect = s.scissorOn ? &scissor : nullptr;
    if (t.colorCount > 0 && s.colorMask != 0) {
        list->ClearRenderTargetView(t.rtv, rgba, rects, rect);
    }
    if (t.hasDepth && s.depthWrite) {
        list->ClearDepthStencilView(t.dsv, D3D12_CLEAR_FLAG_DEPTH, t.reversed ? 0.0f : 1.0f, 0,
                                    rects, rect);
    }
}

void CopyTarget(unsigned from, unsigned to, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                int dstY0, int dstX1, int dstY1, CopyMask mask) {
    Context& c = Ctx();
    if (!Ready()) return;
    auto pick = [&](unsigned framebuffer, bool depth) -> TextureRecord* {
        if (framebuffer == 0) return TextureAt(depth ? c.windowDepth : c.windowColor);
        if (framebuffer >= c.framebuffers.size() || !c.framebuffers[framebuffer].live) {
            return nullptr;
        }
        return TextureAt(depth ? c.framebuffers[framebuffer].depth
                               : c.framebuffers[framebuffer].color);
    };
    const CopyRect source{srcX0, srcY0, srcX1, srcY1};
    const CopyRect target{dstX0, dstY0, dstX1, dstY1};
    Shapes().Flush();
    TextureRecord* a = pick(from, false);
    TextureRecord* b = pick(to, false);
    if ((mask & CopyColor) != 0 && a != nullptr && b != nullptr && a != b) {
        switch (ColorCopyWay(SideOf(*a, false), SideOf(*b, false), source, target)) {
            case CopyWay::Region: {
                Transition(a->res, D3D12_RESOURCE_STATE_COPY_SOURCE);
                Transition(b->res, D3D12_RESOURCE_STATE_COPY_DEST);
                // Clipped to both textures: a box outside a resource is an
                // error that removes the device.
                const int x0 = std::max({srcX0, 0, srcX0 - dstX0});
                const int y0 = std::max({srcY0, 0, srcY0 - dstY0});
                const int x1 = std::min({srcX1, a->width, srcX0 - dstX0 + b->width});
                const int y1 = std::min({srcY1, a->height, srcY0 - dstY0 + b->height});
                if (x1 > x0 && y1 > y0) {
                    D3D12_TEXTURE_COPY_LOCATION s{};
                    s.pResource = a->res.resource;
                    s.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
                    D3D12_TEXTURE_COPY_LOCATION d{};
                    d.pResource = b->res.resource;
                    d.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
                    const D3D12_BOX box{static_cast<UINT>(x0), static_cast<UINT>(y0), 0,
                                        static_cast<UINT>(x1), static_cast<UINT>(y1), 1};
                    List()->CopyTextureRegion(&d, static_cast<UINT>(dstX0 + (x0 - srcX0)),
                                              static_cast<UINT>(dstY0 + (y0 - srcY0)), 0, &s, &box);
                }
                break;
            }
            case CopyWay::Resolve:
                Transition(a->res, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
                Transition(b->res, D3D12_RESOURCE_STATE_RESOLVE_DEST);
                List()->ResolveSubresource(b->res.resource, 0, a->res.resource, 0, b->format);
                break;
            case CopyWay::Draw:
                CopyByDraw(*a, *b, false, source, target);
                break;
            case CopyWay::Nothing:
                break;
        }
    }
    a = pick(from, true);
    b = pick(to, true);
    if ((mask & CopyDepth) != 0 && a != nullptr && b != nullptr && a != b && b->dsv != kNoIndex) {
        CopyByDraw(*a, *b, true, source, target);
    }
    BindFramebuffer(to);
    c.rebindTargets = true;
}

}  // namespace quorin::core::rhi::d3d12
