// The Direct3D 12 draw path: render-state setters that only store values,
// and DrawPrimitives, which turns the stored state, the program in use, the
// current vertex array and the bound target into a cached pipeline and the
// command-list calls that differ from what the list already has.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/api.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/device_plan.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

struct Bound {
    ID3D12PipelineState* pipeline = nullptr;
    std::uint64_t vertexAddress = 0;
    std::uint64_t pixelAddress = 0;
    D3D12_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    float depthMode[4] = {-1, -1, -1, -1};
    std::uint32_t units[32] = {};
    std::uint32_t unitCount = 0;
    bool rootValid = false;
};
Bound bound;

void WarnOnce(const char* text) {
    static std::vector<std::string> warned;
    if (std::find(warned.begin(), warned.end(), text) != warned.end()) return;
    warned.emplace_back(text);
    LogMessage(LogLevel::Warning, "DIRECTX 12: %s", text);
}

struct Layout {
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> views;
    std::string key;
};

DXGI_FORMAT FloatFormat(int components) {
    switch (components) {
        case 1:
            return DXGI_FORMAT_R32_FLOAT;
        case 2:
            return DXGI_FORMAT_R32G32_FLOAT;
        case 3:
            return DXGI_FORMAT_R32G32B32_FLOAT;
        default:
            return DXGI_FORMAT_R32G32B32A32_FLOAT;
    }
}

DXGI_FORMAT ByteFormat(int components, bool integer) {
    switch (components) {
        case 1:
            return integer ? DXGI_FORMAT_R8_UINT : DXGI_FORMAT_R8_UNORM;
        case 2:
            return integer ? DXGI_FORMAT_R8G8_UINT : DXGI_FORMAT_R8G8_UNORM;
        default:
            return integer ? DXGI_FORMAT_R8G8B8A8_UINT : DXGI_FORMAT_R8G8B8A8_UNORM;
    }
}

// One input element per program attribute slot, each from its own view: a
// buffer the vertex array names, or 16 bytes of upload memory holding the
// location's constant value.
Layout BuildLayout(const ProgramRecord& program, VertexArrayRecord* va) {
    Context& c = Ctx();
    Layout out;
    for (const ProgramAttribute& a : program.attributes) {
        for (int j = 0; j < a.slots && out.elements.size() < 32; ++j) {
            const int location = a.location + j;
            if (location < 0 || location >= kVertexLocations) continue;
            D3D12_INPUT_ELEMENT_DESC e{};
            e.SemanticName = a.semantic.c_str();
            e.SemanticIndex = static_cast<UINT>(j);
            e.InputSlot = static_cast<UINT>(out.views.size());
            e.AlignedByteOffset = 0;
            e.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
            const VertexAttribute* attribute =
                va != nullptr ? &va->attributes[static_cast<std::size_t>(location)] : nullptr;
            BufferRecord* buffer =
                attribute != nullptr && attribute->enabled ? BufferAt(attribute->buffer) : nullptr;
            D3D12_VERTEX_BUFFER_VIEW view{};
            if (buffer != nullptr) {
                if (attribute->type == ComponentType::Float) {
                    e.Format = FloatFormat(attribute->components);
                } else {
                    if (!attribute->normalised && !a.integer) {
                        WarnOnce(
                            "um atributo de bytes sem normalizar chega a um float do shader; vai "
                            "normalizado");
                    }
                    e.Format =
                        ByteFormat(attribute->components, !attribute->normalised && a.integer);
                }
                if (attribute->divisor > 0) {
                    e.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
                    e.InstanceDataStepRate = static_cast<UINT>(attribute->divisor);
                }
                std::uint64_t size = 0;
                const std::uint64_t address = BufferAddress(*buffer, size);
                const auto offset = static_cast<std::uint64_t>(std::max(attribute->offset, 0));
                // No memory for the bytes: an empty view, never a made-up address.
                view.BufferLocation = address != 0 ? address + offset : 0;
                view.SizeInBytes =
                    address != 0 && offset < size ? static_cast<UINT>(size - offset) : 0;
                view.StrideInBytes =
                    attribute->stride > 0
                        ? static_cast<UINT>(attribute->stride)
                        : static_cast<UINT>(attribute->components *
                                            (attribute->type == ComponentType::Float ? 4 : 1));
            } else {
                e.Format =
                    a.integer ? DXGI_FORMAT_R32G32B32A32_UINT : DXGI_FORMAT_R32G32B32A32_FLOAT;
                const UploadSpan span = Allocate(16, 16);
                if (span.cpu != nullptr) {
                    const auto& value = c.draw.defaults[static_cast<std::size_t>(location)];
                    if (a.integer) {
                        std::uint32_t integers[4];
                        for (int k = 0; k < 4; ++k) {
                            integers[k] =
                                static_cast<std::uint32_t>(value[static_cast<std::size_t>(k)]);
                        }
                        std::memcpy(span.cpu, integers, 16);
                    } else {
                        std::memcpy(span.cpu, value.data(), 16);
                    }
                    view.BufferLocation = span.gpu;
                    view.SizeInBytes = 16;
                }
                // A stride of 0 gives every vertex the one value.
                view.StrideInBytes = 0;
            }
            out.key.push_back(static_cast<char>(e.Format));
            out.key.push_back(static_cast<char>(e.InputSlotClass * 16 + e.InstanceDataStepRate));
            out.key += a.semantic;
            out.key.push_back('\0');
            out.elements.push_back(e);
            out.views.push_back(view);
        }
    }
    return out;
}

ID3D12PipelineState* PipelineFor(const ProgramRecord& program, std::uint32_t programId,
                                 const Layout& layout, const TargetBinding& target, bool lines) {
    Context& c = Ctx();
    const DrawState& s = c.draw;
    PipelineKeyInput in;
    in.program = programId;
    in.blendMode = static_cast<std::uint8_t>(s.blend);
    in.depthTest = s.depthTest;
    in.depthWrite = s.depthWrite;
    in.culling = s.culling;
    in.wireframe = s.wireframe;
    in.alphaToCoverage = s.alphaToCoverage;
    in.lineList = lines;
    in.depthView = target.hasDepth;
    in.depthCompare = static_cast<std::uint16_t>(s.compare);
    in.colorMask = s.colorMask;
    in.sampleCount = static_cast<std::uint8_t>(target.samples);
    in.colorFormat =
        target.colorCount > 0 ? static_cast<std::uint8_t>(target.colorFormat) : std::uint8_t{0};
    in.depthFormat =
        target.hasDepth ? static_cast<std::uint8_t>(target.depthFormat) : std::uint8_t{0};
    const std::string key = PipelineKey(in, layout.key);
    auto found = c.draw.pipelines.find(key);
    if (found != c.draw.pipelines.end() && found->second != nullptr) return found->second;

    D3D12_GRAPHICS_PIPELINE_STATE_DESC d{};
    d.pRootSignature = c.root;
    d.VS = {program.vertex->GetBufferPointer(), program.vertex->GetBufferSize()};
    d.PS = {program.pixel->GetBufferPointer(), program.pixel->GetBufferSize()};
    d.BlendState.AlphaToCoverageEnable = s.alphaToCoverage;
    D3D12_RENDER_TARGET_BLEND_DESC& b = d.BlendState.RenderTarget[0];
    const BlendFactors f = BlendFor(s.blend);
    b.BlendEnable = TRUE;
    b.LogicOp = D3D12_LOGIC_OP_NOOP;
    b.SrcBlend = static_cast<D3D12_BLEND>(f.source);
    b.DestBlend = static_cast<D3D12_BLEND>(f.destination);
    b.BlendOp = static_cast<D3D12_BLEND_OP>(f.operation);
    b.SrcBlendAlpha = static_cast<D3D12_BLEND>(f.sourceAlpha);
    b.DestBlendAlpha = static_cast<D3D12_BLEND>(f.destination);
    b.BlendOpAlpha = static_cast<D3D12_BLEND_OP>(f.operation);
    b.RenderTargetWriteMask = s.colorMask;
    d.SampleMask = 0xFFFFFFFFu;
    d.RasterizerState.FillMode = s.wireframe ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
    d.RasterizerState.CullMode = s.culling ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
    d.RasterizerState.FrontCounterClockwise = FALSE;
    d.RasterizerState.DepthClipEnable = TRUE;
    d.RasterizerState.MultisampleEnable = target.samples > 1;
    d.DepthStencilState.DepthEnable = s.depthTest && target.hasDepth;
    d.DepthStencilState.DepthWriteMask =
        s.depthWrite ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    d.DepthStencilState.DepthFunc =
        static_cast<D3D12_COMPARISON_FUNC>(DepthComparison(s.compare, target.reversed));
    d.InputLayout = {layout.elements.data(), static_cast<UINT>(layout.elements.size())};
    d.PrimitiveTopologyType =
        lines ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    d.NumRenderTargets = target.colorCount;
    if (target.colorCount > 0) d.RTVFormats[0] = target.colorFormat;
    d.DSVFormat = target.hasDepth ? target.depthFormat : DXGI_FORMAT_UNKNOWN;
    d.SampleDesc.Count = target.samples == 0 ? 1 : target.samples;
    HRESULT hr = S_OK;
    ID3D12PipelineState* pipeline = CreatePipelineState(d, &hr);
    if (pipeline == nullptr) {
        LogMessage(LogLevel::Warning,
                   "DIRECTX 12: o pipeline nao pode ser criado (HRESULT 0x%08lx)",
                   static_cast<unsigned long>(hr));
        return nullptr;
    }
    c.draw.pipelines[key] = pipeline;
    return pipeline;
}

void ApplyViewport(ID3D12GraphicsCommandList* list) {
    DrawState& s = Ctx().draw;
    if (!s.viewportDirty) return;
    const D3D12_VIEWPORT v{s.viewport[0], s.viewport[1], s.viewport[2],
                           s.viewport[3], s.viewport[4], s.viewport[5]};
    list->RSSetViewports(1, &v);
    const D3D12_RECT r = s.scissorOn
                             ? D3D12_RECT{s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]}
                             : D3D12_RECT{0, 0, 32767, 32767};
    list->RSSetScissorRects(1, &r);
    s.viewportDirty = false;
}

std::uint64_t UploadConstants(std::vector<std::uint8_t>& constants) {
    const std::uint64_t size = constants.empty() ? 256 : (constants.size() + 255) / 256 * 256;
    const UploadSpan span = Allocate(size, 256);
    if (span.cpu == nullptr) return 0;
    std::memset(span.cpu, 0, size);
    if (!constants.empty()) std::memcpy(span.cpu, constants.data(), constants.size());
    return span.gpu;
}

struct DrawCall {
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    bool indexed = false;
    int count = 0;
    int firstVertex = 0;
    std::uint64_t indexOffset = 0;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
    int instances = 1;
    int baseVertex = 0;
    int baseInstance = 0;
    const IndexedDraw* draws = nullptr;
    int drawCount = 0;
};

void DrawPrimitives(const DrawCall& call) {
    Context& c = Ctx();
    if (!Ready() || call.count <= 0 || call.instances <= 0) return;
    ProgramRecord* program = ProgramAt(c.draw.program);
    if (program == nullptr) return;

    // Textures the program reads go to the shader-read state, and each
    // texture unit's constant names its view and sampler.
    const std::uint32_t textureCount =
        static_cast<std::uint32_t>(std::min<std::size_t>(program->textures.size(), 32));
    std::uint32_t units[32] = {};
    for (std::uint32_t j = 0; j < textureCount; ++j) {
        const std::uint32_t slot = static_cast<std::uint32_t>(program->textures[j].unit) & 31u;
        TextureRecord* t = TextureAt(c.draw.units[slot]);
        std::uint32_t view = c.nullView;
        std::uint32_t sampler = c.defaultSampler;
        if (t != nullptr && t->dsv == kNoIndex && t->samples == 1) {
            Transition(t->res, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                   D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
            view = t->view;
            if (t->samplerIndex == kNoIndex) t->samplerIndex = SamplerFor(t->sampler);
            sampler = t->samplerIndex;
        }
        units[j] = (sampler << 16) | (view & 0xFFFFu);
    }

    ID3D12GraphicsCommandList* list = List();
    const TargetBinding target = BindTarget();
    VertexArrayRecord* va = CurrentVertexArray();
    const Layout layout = BuildLayout(*program, va);

    if (c.rebindRoot) {
        list->SetGraphicsRootSignature(c.root);
        c.draw.viewportDirty = true;
        c.draw.currentPipeline = nullptr;
        bound = Bound{};
        c.rebindRoot = false;
    }
    const bool lines = call.topology == D3D_PRIMITIVE_TOPOLOGY_LINELIST;
    ID3D12PipelineState* pipeline = PipelineFor(*program, c.draw.program, layout, target, lines);
    if (pipeline == nullptr) return;
    if (pipeline != c.draw.currentPipeline) {
        list->SetPipelineState(pipeline);
        c.draw.currentPipeline = pipeline;
    }
    ApplyViewport(list);
    if (bound.topology != call.topology) {
        list->IASetPrimitiveTopology(call.topology);
        bound.topology = call.topology;
    }
    if (program->uploadStamp != c.uploadGeneration) {
        program->vertexChanged = program->pixelChanged = true;
        program->uploadStamp = c.uploadGeneration;
    }
    if (program->vertexChanged || program->vertexAddress == 0) {
        program->vertexAddress = UploadConstants(program->vertexConstants);
        program->vertexChanged = false;
    }
    if (program->pixelChanged || program->pixelAddress == 0) {
        program->pixelAddress = UploadConstants(program->pixelConstants);
        program->pixelChanged = false;
    }
    if (!bound.rootValid || bound.vertexAddress != program->vertexAddress) {
        list->SetGraphicsRootConstantBufferView(0, program->vertexAddress);
        bound.vertexAddress = program->vertexAddress;
    }
    if (!bound.rootValid || bound.pixelAddress != program->pixelAddress) {
        list->SetGraphicsRootConstantBufferView(1, program->pixelAddress);
        bound.pixelAddress = program->pixelAddress;
    }
    if (!bound.rootValid) {
        list->SetGraphicsRootDescriptorTable(3, c.shaderViewHeap.Gpu(0));
        list->SetGraphicsRootDescriptorTable(4, c.shaderSamplerHeap.Gpu(0));
    }
    if (textureCount > 0 && (!bound.rootValid || bound.unitCount != textureCount ||
                             std::memcmp(bound.units, units, textureCount * 4) != 0)) {
        list->SetGraphicsRoot32BitConstants(2, textureCount, units, 0);
        std::memcpy(bound.units, units, textureCount * 4);
        bound.unitCount = textureCount;
    }
    float mode[4];
    const Matrix& projection = detail::drawState.projection;
    DepthMode(target.reversed, &projection.m0, mode);
    if (!bound.rootValid || std::memcmp(bound.depthMode, mode, 16) != 0) {
        list->SetGraphicsRoot32BitConstants(2, 4, mode, 32);
        std::memcpy(bound.depthMode, mode, 16);
    }
    bound.rootValid = true;
    if (target.reversed && c.draw.depthWrite) {
        if (TextureRecord* depth = TextureAt(target.depthTexture)) {
            std::memcpy(depth->depthMode, mode, 16);
        }
    }
    if (!layout.views.empty()) {
        list->IASetVertexBuffers(0, static_cast<UINT>(layout.views.size()), layout.views.data());
    }
    const UINT baseInstance = static_cast<UINT>(std::max(call.baseInstance, 0));
    if (call.indexed) {
        BufferRecord* indices = va != nullptr ? BufferAt(va->elementBuffer) : nullptr;
        if (indices == nullptr) return;
        std::uint64_t size = 0;
        const std::uint64_t address = BufferAddress(*indices, size);
        const D3D12_INDEX_BUFFER_VIEW view{address, static_cast<UINT>(size), call.indexFormat};
        list->IASetIndexBuffer(&view);
        if (call.draws != nullptr) {
            const std::vector<IndexedDraw> draws = DrawsWithWork(call.draws, call.drawCount);
            if (draws.empty()) return;
            if (static_cast<std::int32_t>(draws.size()) >= c.batchLimit &&
                c.drawSignature != nullptr) {
                const UploadSpan span = Allocate(draws.size() * 20, 16);
                if (span.cpu != nullptr) {
                    for (std::size_t i = 0; i < draws.size(); ++i) {
                        const std::uint32_t args[5] = {
                            static_cast<std::uint32_t>(draws[i].indexCount),
                            static_cast<std::uint32_t>(draws[i].instanceCount),
                            static_cast<std::uint32_t>(draws[i].firstIndex),
                            static_cast<std::uint32_t>(draws[i].baseVertex),
                            static_cast<std::uint32_t>(std::max(draws[i].baseInstance, 0))};
                        std::memcpy(span.cpu + i * 20, args, 20);
                    }
                    list->ExecuteIndirect(c.drawSignature, static_cast<UINT>(draws.size()),
                                          span.resource, span.offset, nullptr, 0);
                    return;
                }
            }
            for (const IndexedDraw& d : draws) {
                list->DrawIndexedInstanced(static_cast<UINT>(d.indexCount),
                                           static_cast<UINT>(d.instanceCount),
                                           static_cast<UINT>(d.firstIndex), d.baseVertex,
                                           static_cast<UINT>(std::max(d.baseInstance, 0)));
            }
            return;
        }
        const std::uint64_t width = call.indexFormat == DXGI_FORMAT_R32_UINT ? 4 : 2;
        list->DrawIndexedInstanced(static_cast<UINT>(call.count), static_cast<UINT>(call.instances),
                                   static_cast<UINT>(call.indexOffset / width), call.baseVertex,
                                   baseInstance);
        return;
    }
    list->DrawInstanced(static_cast<UINT>(call.count), static_cast<UINT>(call.instances),
                        static_cast<UINT>(std::max(call.firstVertex, 0)), baseInstance);
}

void FlushBatch() { Shapes().Flush(); }

}  // namespace

void ForgetDrawState() { bound = Bound{}; }

void SetViewport(int x, int y, int width, int height) {
    DrawState& s = Ctx().draw;
    s.viewport[0] = static_cast<float>(x);
    s.viewport[1] = static_cast<float>(y);
    s.viewport[2] = static_cast<float>(width);
    s.viewport[3] = static_cast<float>(height);
    s.viewport[4] = 0.0f;
    s.viewport[5] = 1.0f;
    s.viewportDirty = true;
}

void SetCulling(bool enabled) { Ctx().draw.culling = enabled; }
void SetDepthWrite(bool enabled) { Ctx().draw.depthWrite = enabled; }
void SetDepthTest(bool enabled) { Ctx().draw.depthTest = enabled; }
void SetWireframe(bool enabled) { Ctx().draw.wireframe = enabled; }
void SetAlphaToCoverage(bool enabled) { Ctx().draw.alphaToCoverage = enabled; }
void SetColorWrite(bool r, bool g, bool b, bool a) {
    Ctx().draw.colorMask =
        static_cast<std::uint8_t>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
}
void SetDepthCompare(DepthCompare compare) {
    Ctx().draw.compare = static_cast<std::int32_t>(compare);
}
DepthCompare DepthCompareInUse() { return static_cast<DepthCompare>(Ctx().draw.compare); }

void BeginBlend(Blend mode) {
    const auto value = static_cast<std::int32_t>(mode);
    if (value == detail::drawState.blendMode) return;
    FlushBatch();
    detail::drawState.blendMode = value;
    Ctx().draw.blend = value;
}

void EndBlend() {
    if (detail::drawState.blendMode == 0) return;
    FlushBatch();
    detail::drawState.blendMode = 0;
    Ctx().draw.blend = 0;
}

void BeginScissor(int x, int y, int width, int height) {
    FlushBatch();
    DrawState& s = Ctx().draw;
    s.scissor[0] = x;
    s.scissor[1] = y;
    s.scissor[2] = x + width;
    s.scissor[3] = y + height;
    s.scissorOn = true;
    s.viewportDirty = true;
}

void EndScissor() {
    FlushBatch();
    Ctx().draw.scissorOn = false;
    Ctx().draw.viewportDirty = true;
}

void PrepareContext(int width, int height) {
    Context& c = Ctx();
    DrawState& s = c.draw;
    s.depthTest = false;
    s.depthWrite = true;
    s.blend = detail::drawState.blendMode;
    s.compare = static_cast<std::int32_t>(DepthCompare::LessEqual);
    s.culling = true;
    s.wireframe = false;
    s.alphaToCoverage = false;
    s.colorMask = 0x0F;
    for (auto& value : s.defaults) value = {0.0f, 0.0f, 0.0f, 1.0f};
    s.framebuffer = 0;
    c.rebindTargets = true;
    ClearTarget(Color{0, 0, 0, 255});
    SetViewport(0, 0, width, height);
}

void ResizeWindowViewport(int width, int height) {
    ResizeDirect3D12(width, height);
    SetViewport(0, 0, width, height);
}

void PrepareDefaults() {
    Context& c = Ctx();
    DefaultProgramId();
    DefaultTextureId();
    FlushBatch();
    int width = 0, height = 0;
    if (!detail::SurfaceSize(width, height)) {
        width = c.width;
        height = c.height;
    }
    if (width <= 0 || height <= 0) return;
    auto& s = detail::drawState;
    s.framebufferWidth = s.windowWidth = width;
    s.framebufferHeight = s.windowHeight = height;
    s.targetActive = false;
    s.projection = detail::WindowProjection(width, height);
    s.modelView = ops::Identity();
}

bool BaseInstanceSupported() { return true; }

void DrawArrays(int first, int count) {
    DrawCall d;
    d.count = count;
    d.firstVertex = first;
    DrawPrimitives(d);
}

void DrawElements(int first, int count) {
    DrawCall d;
    d.indexed = true;
    d.count = count;
    d.indexOffset = static_cast<std::uint64_t>(std::max(first, 0)) * 2;
    DrawPrimitives(d);
}

void DrawArraysInstanced(int, int count, int instances) {
    DrawCall d;
    d.count = count;
    d.instances = instances;
    DrawPrimitives(d);
}

void DrawElementsInstanced(int first, int count, int instances) {
    DrawCall d;
    d.indexed = true;
    d.count = count;
    d.indexOffset = static_cast<std::uint64_t>(std::max(first, 0)) * 2;
    d.instances = instances;
    DrawPrimitives(d);
}

void DrawElementsBase(int first, int count, int baseVertex, int instances, int baseInstance) {
    DrawCall d;
    d.indexed = true;
    d.count = count;
    d.indexOffset = static_cast<std::uint64_t>(std::max(first, 0)) * 2;
    d.instances = instances;
    d.baseVertex = baseVertex;
    d.baseInstance = baseInstance;
    DrawPrimitives(d);
}

void MultiDrawElementsBase(const IndexedDraw* draws, int count) {
    if (draws == nullptr || count <= 0) return;
    if (count == 1) {
        DrawElementsBase(draws[0].firstIndex, draws[0].indexCount, draws[0].baseVertex,
                         draws[0].instanceCount, draws[0].baseInstance);
        return;
    }
    // Every draw of the batch is checked on its own: an empty one is skipped
    // and the others still draw, as on OpenGL.
    DrawCall d;
    d.indexed = true;
    d.count = 1;
    d.instances = 1;
    d.draws = draws;
    d.drawCount = count;
    DrawPrimitives(d);
}

void Draw(Primitive primitive, int first, int count) {
    DrawCall d;
    d.topology = primitive == Primitive::Lines ? D3D_PRIMITIVE_TOPOLOGY_LINELIST
                                               : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    d.count = count;
    d.firstVertex = first;
    DrawPrimitives(d);
}

void DrawIndexed(Primitive primitive, int count, IndexType type, std::uint64_t offset) {
    DrawCall d;
    d.topology = primitive == Primitive::Lines ? D3D_PRIMITIVE_TOPOLOGY_LINELIST
                                               : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    d.indexed = true;
    d.count = count;
    d.indexFormat = type == IndexType::UnsignedInt ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    d.indexOffset = offset;
    DrawPrimitives(d);
}

}  // namespace quorin::core::rhi::d3d12
