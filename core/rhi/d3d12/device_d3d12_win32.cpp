// The Direct3D 12 device: libraries, device, queue, swap chain on the Win32
// window, descriptor heaps, three frames in flight with their upload rings,
// the shared root signature, the present pass, resize and shutdown.

#include <d3d12sdklayers.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/log.h"
#include "core/rhi/api.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/device_plan.h"
#include "core/rhi/d3d12/dred.h"
#include "core/rhi/d3d12/dred_win32.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

using CreateDeviceFn = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
using DebugInterfaceFn = HRESULT(WINAPI*)(REFIID, void**);
using SerializeRootFn = HRESULT(WINAPI*)(const D3D12_ROOT_SIGNATURE_DESC*,
                                         D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**, ID3DBlob**);
using CreateFactoryFn = HRESULT(WINAPI*)(UINT, REFIID, void**);

// Entry points looked up at run time. A missing library or export leaves its pointer null: Open
// gives up without any of the device, serializer or factory functions, but goes on without
// debugInterface.
struct ApiTable {
    CreateDeviceFn createDevice = nullptr;
    DebugInterfaceFn debugInterface = nullptr;
    SerializeRootFn serializeRoot = nullptr;
    CreateFactoryFn createFactory = nullptr;
};

template <typename T>
T Entry(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // The step through void* changes FARPROC into the wanted function type without a compiler
    // warning about mismatched function casts.
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The lookup runs once, on the first call. The module handles are not freed, which keeps the
// stored pointers valid for the rest of the process.
const ApiTable& Api() {
    static const ApiTable table = [] {
        ApiTable t;
        HMODULE d3d12 = ::LoadLibraryA("d3d12.dll");
        HMODULE dxgi = ::LoadLibraryA("dxgi.dll");
        t.createDevice = Entry<CreateDeviceFn>(d3d12, "D3D12CreateDevice");
        t.debugInterface = Entry<DebugInterfaceFn>(d3d12, "D3D12GetDebugInterface");
        t.serializeRoot = Entry<SerializeRootFn>(d3d12, "D3D12SerializeRootSignature");
        t.createFactory = Entry<CreateFactoryFn>(dxgi, "CreateDXGIFactory2");
        return t;
    }();
    return table;
}

// The one set of device state that the functions here share. Shutdown replaces it with a fresh
// Context and carries over only two counters.
Context context;
ID3D12InfoQueue* validation = nullptr;
// How often each message ID came up since the device was opened; DrainValidation uses it to stop
// logging an ID after three times.
std::map<std::int32_t, std::uint32_t> validationSeen;
std::uint32_t validationTotal = 0;
// The device generation whose removal was already logged, so that a lost device is reported once
// and not again on each later failed Present.
std::uint64_t removalReported = 0;

// Clearing the pointer makes a second call harmless. Shutdown depends on this, as it also runs
// after an Open that stopped half way.
template <typename T>
void Release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

const char* Variable(const char* name) {
    // The process's own environment, read the way the C runtime keeps it.
    return std::getenv(name);
}

// Blocks the CPU until the GPU has passed the given fence value, and returns at once when it
// already has. The event resets itself after each wait, so one event serves all waits. If the
// event cannot be armed, the function returns without waiting.
void WaitFor(std::uint64_t value) {
    Context& c = context;
    if (c.fence == nullptr || c.fence->GetCompletedValue() >= value) return;
    if (SUCCEEDED(c.fence->SetEventOnCompletion(value, c.fenceEvent))) {
        ::WaitForSingleObject(c.fenceEvent, INFINITE);
    }
}

// Gives back the references that ReleaseLater collected. Call it only once the GPU has finished
// the frame, because the lists of that frame may still use these objects.
void ReleaseDeferred(Frame& frame) {
    for (IUnknown* object : frame.releases) object->Release();
    frame.releases.clear();
}

// Makes one block of upload memory and leaves it mapped for as long as it lives, so writers need
// no Map call of their own. On failure the output is left as it was.
bool CreateUploadBlock(UploadBuffer& out) {
    Context& c = context;
    ID3D12Resource* buffer =
        CreateBuffer(kUploadBlockSize, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_STATE_GENERIC_READ);
    if (buffer == nullptr) return false;
    void* mapped = nullptr;
    // An empty read range tells the driver that the CPU will not read this memory.
    const D3D12_RANGE none{0, 0};
    if (FAILED(buffer->Map(0, &none, &mapped))) {
        buffer->Release();
        return false;
    }
    (void)c;
    out = UploadBuffer{buffer, static_cast<std::uint8_t*>(mapped), buffer->GetGPUVirtualAddress()};
    return true;
}

// The plan's blocks and ring.buffers go by the same index. Dropped blocks are taken from the tail:
// with 5 blocks and 2 dropped, buffers 4 and 3 are released and the vector shrinks to 3. The GPU
// must be done with the ring's frame first.
void ResetRing(UploadRing& ring) {
    const std::size_t before = ring.plan.Blocks().size();
    const std::size_t dropped = ring.plan.Reset(context.presented);
    for (std::size_t i = 0; i < dropped; ++i) {
        UploadBuffer& b = ring.buffers[before - 1 - i];
        Release(b.resource);
    }
    ring.buffers.resize(ring.plan.Blocks().size());
}

// Starts recording with the current frame's allocator. A reset list remembers no state, so the
// heaps are set again here and the two rebind flags make later draws bind their targets and root
// signature anew.
void OpenList() {
    Context& c = context;
    Frame& f = c.frames[c.frameIndex];
    const HRESULT hr = c.list->Reset(f.allocator, nullptr);
    if (FAILED(hr)) LogFailure("Reset da lista", hr);
    // A list can have one view heap and one sampler heap bound at a time, and descriptor tables
    // refer to the bound heaps, so both are set before anything is drawn.
    ID3D12DescriptorHeap* heaps[2] = {c.shaderViewHeap.heap, c.shaderSamplerHeap.heap};
    c.list->SetDescriptorHeaps(2, heaps);
    c.listOpen = true;
    c.rebindTargets = true;
    c.rebindRoot = true;
}

// Takes over a frame slot for new recording. The wait comes first because all that follows reuses
// memory which the slot's previous lists read. The list must be closed at this point, and the
// caller opens it afterwards with OpenList.
void BeginFrame(std::uint32_t index) {
    Context& c = context;
    Frame& f = c.frames[index];
    WaitFor(f.fenceValue);
    ReleaseDeferred(f);
    ReturnRanges(f);
    // An allocator may be reset only after the GPU has finished the lists recorded from it; the
    // wait above ensures that.
    f.allocator->Reset();
    if (f.copyAllocator != nullptr) f.copyAllocator->Reset();
    ResetRing(c.rings[index]);
    // The ring has just started over, so data placed in it earlier may be overwritten from here
    // on; the counters move on with it.
    ++c.uploadGeneration;
    ++c.dynamicGeneration;
    c.transient.Begin(index);
    f.posesUsed = 0;
}

// Sends the open copy list, if there is one, and signals the copy fence with a new value.
// WaitCopies later makes the direct queue wait for that value, so the signal has to follow the
// execution.
void FlushCopies() {
    Context& c = context;
    if (!c.copyListOpen) return;
    const HRESULT hr = c.copyList->Close();
    if (FAILED(hr)) LogFailure("Close da lista de copia", hr);
    ID3D12CommandList* lists[1] = {c.copyList};
    c.copyQueue->ExecuteCommandLists(1, lists);
    ++c.copyFenceValue;
    c.copyQueue->Signal(c.copyFence, c.copyFenceValue);
    ++c.copyLists;
    c.copyListOpen = false;
    c.copyOpenBytes = 0;
}

// Uploads recorded on the copy list finish before any later frame list runs.
void WaitCopies() {
    Context& c = context;
    if (c.copyQueue == nullptr) return;
    FlushCopies();
    // This is a wait on the GPU's queue and does not block the CPU. copyWaited remembers the last
    // value waited for, so a frame without new copies adds no wait.
    if (c.copyFenceValue > c.copyWaited) {
        c.queue->Wait(c.copyFence, c.copyFenceValue);
        c.copyWaited = c.copyFenceValue;
    }
}

// Closes and sends the frame's list, or does nothing when none is open. The list stays closed
// afterwards until List or OpenList starts it again.
void Submit() {
    Context& c = context;
    if (!c.listOpen) return;
    // The queue's wait has to be placed before the list is executed, or its draws could read
    // resources whose uploads are still running.
    WaitCopies();
    const HRESULT hr = c.list->Close();
    if (FAILED(hr)) LogFailure("Close da lista", hr);
    ID3D12CommandList* lists[1] = {c.list};
    c.queue->ExecuteCommandLists(1, lists);
    c.listOpen = false;
}

// Drains the direct queue: a signal put behind all submitted work is waited for on the CPU. It
// uses a new fence value each time, so the values keep rising and older marks stay comparable.
void SignalAndWait() {
    Context& c = context;
    ++c.fenceValue;
    c.queue->Signal(c.fence, c.fenceValue);
    WaitFor(c.fenceValue);
}

// Buffer i of the swap chain gets view i. The view slots were reserved once in Open, so taking the
// buffers again after a resize overwrites the same descriptors and uses up no more of the heap. A
// buffer that cannot be fetched is logged and left out.
void TakeBackBuffers() {
    Context& c = context;
    for (std::uint32_t i = 0; i < kFramesInFlight; ++i) {
        const HRESULT hr = c.swapChain->GetBuffer(i, IID_PPV_ARGS(&c.backBuffers[i]));
        if (FAILED(hr)) {
            LogFailure("GetBuffer", hr);
            continue;
        }
        c.device->CreateRenderTargetView(c.backBuffers[i], nullptr,
                                         c.rtvHeap.Cpu(c.backBufferViews[i]));
    }
}

// Creates the colour and depth textures the window is drawn into, at the current size and sample
// count. The swap chain's own buffers are written only when presenting.
void CreateWindowTargets() {
    Context& c = context;
    c.windowColor = CreateTextureResource(c.width, c.height, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                          DXGI_FORMAT_R8G8B8A8_UNORM, c.samples,
                                          D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 7);
    // Both depth textures are stored typeless, which allows a depth view and a shader view with
    // different formats on one resource. Reversed depth takes 32-bit float, whose fine steps near
    // 0 suit distant geometry.
    if (c.reversedDepth) {
        c.windowDepth = CreateTextureResource(c.width, c.height, 1, DXGI_FORMAT_R32_TYPELESS,
                                              DXGI_FORMAT_R32_FLOAT, c.samples,
                                              D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 0);
    } else {
        c.windowDepth = CreateTextureResource(c.width, c.height, 1, DXGI_FORMAT_R24G8_TYPELESS,
                                              DXGI_FORMAT_R24_UNORM_X8_TYPELESS, c.samples,
                                              D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 0);
    }
    // Id 0 stands for no texture. Without multisampling there is nothing to resolve, and
    // PresentDirect3D12 shows the colour texture directly.
    c.windowResolve = 0;
    if (c.samples > 1) {
        c.windowResolve =
            CreateTextureResource(c.width, c.height, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                  DXGI_FORMAT_R8G8B8A8_UNORM, 1, D3D12_RESOURCE_FLAG_NONE, 7);
    }
}

// Builds the layout shared by ordinary draws and the smaller one of the present pass. The position
// in each parameter array is the index that the SetGraphicsRoot calls must use, so reordering the
// entries means changing those calls too.
bool CreateRootSignatures() {
    Context& c = context;
    // Each program's units are registers t0 and s0 onward of space 0, read
    // from two tables of fixed length, which every compiler and driver has.
    D3D12_DESCRIPTOR_RANGE views{};
    views.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    views.NumDescriptors = kTableLength;
    views.BaseShaderRegister = 0;
    views.RegisterSpace = 0;
    views.OffsetInDescriptorsFromTableStart = 0;
    // The sampler range differs from the view range in its type alone: the same length and base
    // register, counted as s0 onward.
    D3D12_DESCRIPTOR_RANGE samplers = views;
    samplers.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;

    D3D12_ROOT_PARAMETER parameters[5]{};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    // Both constant buffers sit at b0. They do not clash, because one is visible to the vertex
    // stage and the other to the pixel stage.
    parameters[0].Descriptor = {0, 0};
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    parameters[1].Descriptor = {0, 0};
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    parameters[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Four 32-bit constants at register b1, space 0, visible to all stages and stored directly in
    // the root arguments.
    parameters[2].Constants = {1, 0, 4};
    parameters[2].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    parameters[3].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[3].DescriptorTable = {1, &views};
    parameters[3].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    parameters[4].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[4].DescriptorTable = {1, &samplers};
    parameters[4].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    // Without this flag, pipelines using this signature could not have an input layout. The
    // present signature goes without it, as its triangle comes from the vertex index alone.
    D3D12_ROOT_SIGNATURE_DESC main{5, parameters, 0, nullptr,
                                   D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    c.root = MakeRootSignature(main, nullptr);
    if (c.root == nullptr) return false;

    D3D12_DESCRIPTOR_RANGE frame{};
    frame.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    frame.NumDescriptors = 1;
    D3D12_ROOT_PARAMETER pass[2]{};
    pass[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    pass[0].DescriptorTable = {1, &frame};
    pass[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    pass[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // One constant at b0: the height that the present shader uses to turn the rows over.
    pass[1].Constants = {0, 0, 1};
    pass[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC present{2, pass, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    c.presentRoot = MakeRootSignature(present, nullptr);
    return c.root != nullptr && c.presentRoot != nullptr;
}

// The window is drawn bottom row first like every target; the present pass
// copies it into the swap-chain buffer upright, with one triangle that covers
// the window and a plain texel load. The window's height comes as a constant,
// which every HLSL compiler reads (vkd3d's has no GetDimensions).
constexpr const char* kPresentText =
    "cbuffer Present : register(b0) { int height; };\n"
    "Texture2D frameColor : register(t0);\n"
    "float4 vs(uint index : SV_VertexID) : SV_Position {\n"
    "    float2 p = float2((index << 1) & 2, index & 2);\n"
    "    return float4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n"
    "float4 ps(float4 position : SV_Position) : SV_Target {\n"
    "    int2 p = int2(position.xy);\n"
    "    return frameColor.Load(int3(p.x, height - 1 - p.y, 0));\n"
    "}\n";

// Returns true with no pipeline when the shaders do not compile, because presenting then falls
// back to row copies. It returns false, which ends Open, only if the shaders compiled and the
// pipeline still could not be made.
bool CreatePresentPipeline() {
    Context& c = context;
    ID3DBlob* vs = CompileText(kPresentText, "vs", "vs_5_1");
    ID3DBlob* ps = CompileText(kPresentText, "ps", "ps_5_1");
    if (vs == nullptr || ps == nullptr) {
        Release(vs);
        Release(ps);
        // A compiler without shader model 5.1 (Wine's own d3dcompiler_47
        // among them): the picture reaches the swap chain by copies of single
        // rows, bottom row first, which flips it the same way.
        LogMessage(LogLevel::Info,
                   "DIRECTX 12: a passagem de apresentacao nao compilou; a imagem vai para a "
                   "janela por copia de linhas");
        return true;
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC d = ScreenPassPipeline(c.presentRoot, vs, ps);
    d.NumRenderTargets = 1;
    d.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    HRESULT hr = S_OK;
    c.presentPipeline = CreatePipelineState(d, &hr);
    // The pipeline description points into the two blobs, so they are released only after the
    // creation call.
    vs->Release();
    ps->Release();
    if (FAILED(hr)) {
        LogFailure("CreateGraphicsPipelineState (apresentacao)", hr);
        c.presentPipeline = nullptr;
    }
    return c.presentPipeline != nullptr;
}

// Whether descriptor tables reach the shaders. Wine 8's vkd3d drops every
// table set on a command list when the Vulkan device lacks
// VK_EXT_descriptor_indexing (Mesa's software Vulkan of Debian 12 among
// them): it finds no heap for the handle and only logs it, and shaders then
// read no texture. One pixel of the present pass, read from a 1 x 1 texture
// cleared to a known colour, tells.
bool TablesReachShaders() {
    Context& c = context;
    // Without a present pipeline there is nothing to test with, and presenting needs no table
    // then.
    if (c.presentPipeline == nullptr) return true;
    const std::uint32_t from =
        CreateTextureResource(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, 1,
                              D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 7);
    const std::uint32_t to =
        CreateTextureResource(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, 1,
                              D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 7);
    ID3D12Resource* readback =
        CreateBuffer(256, D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_STATE_COPY_DEST);
    TextureRecord* source = TextureAt(from);
    TextureRecord* target = TextureAt(to);
    std::uint32_t slot = 0;
    // Starts out true, so that a failed texture, buffer or mapping is not taken for a driver that
    // loses its tables.
    bool reached = true;
    if (source != nullptr && target != nullptr && readback != nullptr &&
        c.transient.Take(1, slot)) {
        ID3D12GraphicsCommandList* list = List();
        const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Transition(source->res, D3D12_RESOURCE_STATE_RENDER_TARGET);
        list->ClearRenderTargetView(c.rtvHeap.Cpu(source->rtv), magenta, 0, nullptr);
        Transition(source->res, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        Transition(target->res, D3D12_RESOURCE_STATE_RENDER_TARGET);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = c.rtvHeap.Cpu(target->rtv);
        // The target starts out as zeros. If the shader reads nothing from the source, the pixel
        // cannot turn out magenta.
        list->ClearRenderTargetView(rtv, clear, 0, nullptr);
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        const D3D12_VIEWPORT viewport{0, 0, 1, 1, 0, 1};
        const D3D12_RECT scissor{0, 0, 1, 1};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->SetGraphicsRootSignature(c.presentRoot);
        list->SetPipelineState(c.presentPipeline);
        c.device->CopyDescriptorsSimple(1, c.shaderViewHeap.Cpu(slot), c.viewHeap.Cpu(source->view),
                                        D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        list->SetGraphicsRootDescriptorTable(0, c.shaderViewHeap.Gpu(slot));
        // The height is 1, so pixel row 0 reads source row 1 - 1 - 0 = 0.
        list->SetGraphicsRoot32BitConstant(1, 1, 0);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        list->DrawInstanced(3, 1, 0, 0);
        Transition(target->res, D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_TEXTURE_COPY_LOCATION dst{};
        dst.pResource = readback;
        dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // Rows in a buffer copy must be a multiple of 256 bytes apart, which is why a 4-byte pixel
        // gets a 256-byte buffer.
        dst.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1, 1, 256};
        D3D12_TEXTURE_COPY_LOCATION src{};
        src.pResource = target->res.resource;
        src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // The result can be read only after the GPU has run the copy. This call waits for it and
        // leaves a fresh list open.
        SubmitAndWait();
        void* mapped = nullptr;
        const D3D12_RANGE read{0, 4};
        if (SUCCEEDED(readback->Map(0, &read, &mapped))) {
            const auto* pixel = static_cast<const std::uint8_t*>(mapped);
            // Red, green and blue are compared with the magenta of the clear; alpha is not looked
            // at.
            reached = pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
            const D3D12_RANGE none{0, 0};
            readback->Unmap(0, &none);
        }
    }
    Release(readback);
    DestroyTexture(from);
    DestroyTexture(to);
    // The test set its own targets, root signature and pipeline, so the next draw has to bind its
    // own again.
    c.rebindTargets = true;
    c.rebindRoot = true;
    return reached;
}

// Writes a view without a resource; shaders that read it get zeros. With no resource to take them
// from, the format and dimension must be spelled out in the description.
void WriteNullView(D3D12_CPU_DESCRIPTOR_HANDLE where) {
    D3D12_SHADER_RESOURCE_VIEW_DESC v{};
    v.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    v.Texture2D.MipLevels = 1;
    context.device->CreateShaderResourceView(nullptr, &v, where);
}

std::string Utf8(const wchar_t* text) {
    char buffer[256] = {};
    // The conversion may use 255 of the 256 zeroed bytes, so the text stays terminated. A name too
    // long for the buffer makes the call return 0, and the result is an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, 255, nullptr, nullptr);
    return n > 0 ? std::string(buffer) : std::string();
}

// Makes a copy queue, one copy allocator per frame, a list and a fence. On failure the parts made
// so far stay in the context, and the caller has to clear them with DropCopyQueue.
bool CreateCopyQueue() {
    Context& c = context;
    D3D12_COMMAND_QUEUE_DESC d{};
    d.Type = D3D12_COMMAND_LIST_TYPE_COPY;
    if (FAILED(c.device->CreateCommandQueue(&d, IID_PPV_ARGS(&c.copyQueue)))) return false;
    for (Frame& f : c.frames) {
        if (FAILED(c.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_COPY,
                                                    IID_PPV_ARGS(&f.copyAllocator)))) {
            return false;
        }
    }
    if (FAILED(c.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_COPY,
                                           c.frames[0].copyAllocator, nullptr,
                                           IID_PPV_ARGS(&c.copyList)))) {
        return false;
    }
    // A new list starts out recording. It is closed here because CopyList begins with Reset, which
    // needs a closed list.
    c.copyList->Close();
    return SUCCEEDED(c.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&c.copyFence)));
}

// Works on a half-built set as well, since Release accepts null pointers. With copyQueue null,
// CopyList returns null and WaitCopies does nothing. The GPU must have finished the copy lists
// first.
void DropCopyQueue() {
    Context& c = context;
    Release(c.copyFence);
    Release(c.copyList);
    Release(c.copyQueue);
    for (Frame& f : c.frames) Release(f.copyAllocator);
}

// Breadcrumbs and page-fault data must be switched on before the device is
// made; without the interface (older systems, Wine) nothing is said.
void EnableBreadcrumbs(const ApiTable& api) {
    void* found = nullptr;
    if (api.debugInterface == nullptr || FAILED(api.debugInterface(kDredSettingsId, &found)) ||
        found == nullptr) {
        return;
    }
    auto* settings = static_cast<DredSettings*>(found);
    settings->SetAutoBreadcrumbsEnablement(DredEnablement::ForcedOn);
    settings->SetPageFaultEnablement(DredEnablement::ForcedOn);
    settings->Release();
    LogMessage(LogLevel::Info, "DIRECTX 12: DRED ligado");
}

// Which operation each command list stopped at, and where a page fault hit.
void ReportBreadcrumbs(ID3D12Device* device) {
    void* found = nullptr;
    if (FAILED(device->QueryInterface(kDredDataId, &found)) || found == nullptr) return;
    auto* data = static_cast<DredData*>(found);
    BreadcrumbsOutput crumbs{};
    if (SUCCEEDED(data->GetAutoBreadcrumbsOutput(&crumbs))) {
        for (const BreadcrumbNode* n = crumbs.head; n != nullptr; n = n->next) {
            const std::uint32_t last = n->lastDone != nullptr ? *n->lastDone : 0;
            // A counter that has reached the list's operation count belongs to a list that ran to
            // its end. With 10 operations and a counter of 4 the list is logged; with 10 of 10 it
            // is passed over.
            if (last >= n->count) continue;
            const std::string text = BreadcrumbText(n->operations, n->count, last);
            LogMessage(LogLevel::Warning,
                       "DIRECTX 12: lista parada na operacao %u de %u; as operacoes em volta "
                       "(entre colchetes a que nao terminou):%s",
                       last, n->count, text.c_str());
        }
    }
    PageFaultOutput fault{};
    // Address 0 means that no page fault was recorded.
    if (SUCCEEDED(data->GetPageFaultAllocationOutput(&fault)) && fault.address != 0) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: falta de pagina no endereco 0x%llx",
                   static_cast<unsigned long long>(fault.address));
    }
    data->Release();
}

// Builds the whole device in order of dependence and returns false at the first thing it cannot do
// without. What was made up to then stays in the context, so a failed call has to be followed by
// Shutdown, as OpenDirect3D12 does.
bool Open(void* window, int width, int height, int samples, bool vsync) {
    Context& c = context;
    // Each table begins with an empty record at index 0, which leaves id 0 free to mean "none".
    c.textures.assign(1, TextureRecord{});
    c.buffers.assign(1, BufferRecord{});
    c.vertexArrays.assign(1, VertexArrayRecord{});
    c.programs.assign(1, ProgramRecord{});
    c.framebuffers.assign(1, FramebufferRecord{});
    c.window = window;
    c.width = width < 1 ? 1 : width;
    c.height = height < 1 ? 1 : height;
    c.samples = samples < 1 ? 1 : samples;
    c.vsync = vsync;

    const ApiTable& api = Api();
    if (api.createDevice == nullptr || api.serializeRoot == nullptr ||
        api.createFactory == nullptr) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: o Windows nao tem o d3d12.dll ou o dxgi.dll");
        return false;
    }
    const DeviceSwitches switches = ReadSwitches(Variable);
    // The debug layer must be enabled before the device is created. If it is not installed, Open
    // logs that and goes on without it.
    if (switches.debugLayer) {
        ID3D12Debug* debug = nullptr;
        if (api.debugInterface != nullptr && SUCCEEDED(api.debugInterface(IID_PPV_ARGS(&debug)))) {
            debug->EnableDebugLayer();
            debug->Release();
            LogMessage(LogLevel::Info, "DIRECTX 12: camada de validacao ligada");
        } else {
            LogMessage(LogLevel::Warning,
                       "DIRECTX 12: a camada de validacao nao esta instalada (Ferramentas "
                       "Graficas do Windows)");
        }
    }
    if (switches.breadcrumbs) EnableBreadcrumbs(api);
    if (FAILED(api.createFactory(0, IID_PPV_ARGS(&c.factory)))) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: CreateDXGIFactory2 falhou");
        return false;
    }
    // A null adapter selects the default one, and feature level 11_0 is the least the device must
    // offer.
    if (FAILED(api.createDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&c.device)))) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: a placa nao tem DirectX 12");
        return false;
    }
    if (switches.debugLayer && SUCCEEDED(c.device->QueryInterface(IID_PPV_ARGS(&validation)))) {
        // Messages go to the stored queue and not to the debugger's output; DrainValidation reads
        // them from there and writes them to the log.
        validation->SetMuteDebugOutput(TRUE);
    }
    const LUID luid = c.device->GetAdapterLuid();
    IDXGIAdapter1* adapter = nullptr;
    // The device was made without naming an adapter, so the matching one is found by its LUID. The
    // match keeps the reference from the enumeration in c.adapter, and the others are released. If
    // none matches, the name stays empty and VideoMemoryNow returns 0.
    for (UINT i = 0; c.factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_ADAPTER_DESC1 d{};
        adapter->GetDesc1(&d);
        if (d.AdapterLuid.LowPart == luid.LowPart && d.AdapterLuid.HighPart == luid.HighPart) {
            c.adapter = adapter;
            c.adapterName = Utf8(d.Description);
            break;
        }
        adapter->Release();
        adapter = nullptr;
    }
    c.driverText = "Direct3D 12";
    if (c.adapter != nullptr) {
        LARGE_INTEGER version{};
        if (SUCCEEDED(c.adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
            char text[64];
            const auto high = static_cast<unsigned>(version.HighPart);
            const auto low = static_cast<unsigned>(version.LowPart);
            // The version packs four 16-bit numbers into two 32-bit halves: a high part of
            // 0x001F0000 and a low part of 0x000F1234 read as 31.0.15.4660.
            std::snprintf(text, sizeof text, "Direct3D 12 (driver %u.%u.%u.%u)", high >> 16,
                          high & 0xFFFF, low >> 16, low & 0xFFFF);
            c.driverText = text;
        }
    }
    c.reversedDepth = switches.reversedDepth;
    D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
    if (SUCCEEDED(
            c.device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof options))) {
        c.bindingTier = static_cast<std::int32_t>(options.ResourceBindingTier);
    }
    ReadLineSupport();
    D3D12_COMMAND_QUEUE_DESC queue{};
    if (FAILED(c.device->CreateCommandQueue(&queue, IID_PPV_ARGS(&c.queue)))) return false;

    IDXGIFactory5* factory5 = nullptr;
    BOOL tearing = FALSE;
    if (SUCCEEDED(c.factory->QueryInterface(IID_PPV_ARGS(&factory5)))) {
        if (FAILED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing,
                                                 sizeof tearing))) {
            tearing = FALSE;
        }
        factory5->Release();
    }
    // This answer decides three things that must agree: the flag at the swap chain's creation, the
    // same flag in ResizeBuffers and the tearing flag passed to Present.
    c.tearing = tearing != FALSE;
    DXGI_SWAP_CHAIN_DESC1 chain{};
    chain.Width = static_cast<UINT>(c.width);
    chain.Height = static_cast<UINT>(c.height);
    chain.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // Flip-model swap chains take no multisampled buffers, so multisampling happens in the
    // window's own colour texture, which is resolved before it is shown.
    chain.SampleDesc.Count = 1;
    chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // There are as many buffers as frames in flight, which lets the current back-buffer index
    // double as the frame index throughout.
    chain.BufferCount = kFramesInFlight;
    chain.Scaling = DXGI_SCALING_STRETCH;
    chain.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    chain.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    chain.Flags = c.tearing ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;
    IDXGISwapChain1* chain1 = nullptr;
    // In Direct3D 12 the swap chain is created from the command queue, not from the device,
    // because presenting is ordered with that queue's work.
    if (FAILED(c.factory->CreateSwapChainForHwnd(c.queue, static_cast<HWND>(window), &chain,
                                                 nullptr, nullptr, &chain1)) ||
        FAILED(chain1->QueryInterface(IID_PPV_ARGS(&c.swapChain)))) {
        Release(chain1);
        LogMessage(LogLevel::Warning, "DIRECTX 12: CreateSwapChainForHwnd falhou");
        return false;
    }
    chain1->Release();
    // Keeps DXGI from switching to full screen on Alt+Enter by itself.
    c.factory->MakeWindowAssociation(static_cast<HWND>(window), DXGI_MWA_NO_ALT_ENTER);

    OpenDiskCache();
    if (!CreateRootSignatures()) return false;
    // These four heaps are not visible to shaders. Views and samplers are written here first and
    // copied into the shader-visible heaps below when a draw needs them.
    if (!c.rtvHeap.Create(c.device, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4096, false) ||
        !c.dsvHeap.Create(c.device, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1024, false) ||
        !c.viewHeap.Create(c.device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kTransientBase,
                           false) ||
        !c.samplerHeap.Create(c.device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 2048, false)) {
        return false;
    }
    if (c.bindingTier <= 1) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: a placa esta no nivel 1 de ligacao de recursos");
        return false;
    }
    if (!c.shaderViewHeap.Create(c.device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                 kViewHeapCapacity, true) ||
        !c.shaderSamplerHeap.Create(c.device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 2048, true)) {
        return false;
    }
    for (std::uint32_t& view : c.backBufferViews) {
        if (!c.rtvHeap.Allocate(view)) return false;
    }
    if (!c.viewHeap.Allocate(c.nullView)) return false;
    WriteNullView(c.viewHeap.Cpu(c.nullView));
    // The null view is written at the same index in both the CPU-side and the shader-visible heap,
    // so one number serves for both.
    WriteNullView(c.shaderViewHeap.Cpu(c.nullView));
    for (int i = 0; i < 16; ++i) {
        std::uint32_t index = 0;
        if (!c.viewHeap.Allocate(index)) return false;
        // Only the first of the sixteen indices is kept; reaching the others from it needs them to
        // follow one another.
        if (i == 0) c.nullViews16 = index;
        WriteNullView(c.viewHeap.Cpu(index));
    }
    // SamplerFor returns this sampler once its heap is full, so it is made while the heap is still
    // empty.
    c.defaultSampler = SamplerFor(SamplerSettings{});

    for (Frame& f : c.frames) {
        if (FAILED(c.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                    IID_PPV_ARGS(&f.allocator)))) {
            return false;
        }
    }
    if (FAILED(c.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, c.frames[0].allocator,
                                           nullptr, IID_PPV_ARGS(&c.list)))) {
        return false;
    }
    // Lists are created open on frame 0's allocator. Closing it lets BeginFrame reset that
    // allocator and OpenList reset the list.
    c.list->Close();
    if (FAILED(c.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&c.fence)))) {
        return false;
    }
    // The second argument FALSE makes the event reset itself, so each wait in WaitFor uses up
    // exactly one signal.
    c.fenceEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (c.fenceEvent == nullptr) return false;
    // The copy queue is optional. If making it fails, its parts are dropped and Open continues.
    if (switches.copyQueue && !CreateCopyQueue()) {
        LogMessage(LogLevel::Warning,
                   "DIRECTX 12: a fila de copia nao foi criada; as subidas vao pela lista do "
                   "quadro");
        DropCopyQueue();
    }

    c.rings.assign(kFramesInFlight, UploadRing{});
    for (UploadRing& ring : c.rings) {
        // Each ring begins with one real block at index 0, to go with the first block of its plan.
        ring.buffers.resize(1);
        if (!CreateUploadBlock(ring.buffers[0])) return false;
    }
    D3D12_INDIRECT_ARGUMENT_DESC argument{};
    argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED;
    // The stride of 20 bytes is one indexed-draw record, the same layout as CullArguments. No root
    // signature is given, because the records change no root arguments. On failure the pointer
    // stays null and Open continues.
    D3D12_COMMAND_SIGNATURE_DESC signature{20, 1, &argument, 0};
    if (FAILED(c.device->CreateCommandSignature(&signature, nullptr,
                                                IID_PPV_ARGS(&c.drawSignature)))) {
        c.drawSignature = nullptr;
    }
    c.batchLimit = switches.batchLimit;
    if (!CreatePresentPipeline()) return false;

    // The order matters from here: the frame index comes from the swap chain, BeginFrame prepares
    // that frame's transient descriptors and upload ring, and the open list is needed for the
    // table test.
    TakeBackBuffers();
    c.frameIndex = c.swapChain->GetCurrentBackBufferIndex();
    BeginFrame(c.frameIndex);
    OpenList();
    CreateWindowTargets();
    c.tablesBind = TablesReachShaders();
    if (!c.tablesBind) {
        LogMessage(LogLevel::Warning,
                   "DIRECTX 12: as tabelas de descritores nao chegam aos shaders neste driver "
                   "(vkd3d sem VK_EXT_descriptor_indexing): nenhum shader le texturas");
        // The picture reaches the window by row copies, which need no table.
        Release(c.presentPipeline);
    }
    // Counted only when everything has succeeded, so a new number stands for a complete new
    // device.
    ++c.generation;
    LogMessage(LogLevel::Info, "DIRECTX 12: %s, %s", c.adapterName.c_str(), c.driverText.c_str());
    return true;
}

// Moves stored validation messages into the log. Each message is asked for twice, first for its
// size and then for its contents, because the length varies.
void DrainValidation() {
    if (validation == nullptr) return;
    const UINT64 n = validation->GetNumStoredMessages();
    for (UINT64 i = 0; i < n; ++i) {
        SIZE_T size = 0;
        if (FAILED(validation->GetMessage(i, nullptr, &size)) || size == 0) continue;
        std::vector<std::uint8_t> bytes(size);
        auto* message = reinterpret_cast<D3D12_MESSAGE*>(bytes.data());
        if (FAILED(validation->GetMessage(i, message, &size))) continue;
        // Lower severity numbers are more serious. This keeps corruption, errors and warnings and
        // skips information and plain messages.
        if (message->Severity > D3D12_MESSAGE_SEVERITY_WARNING) continue;
        ++validationTotal;
        const std::uint32_t seen = ++validationSeen[static_cast<std::int32_t>(message->ID)];
        // Each ID is logged three times at most, while the totals count every repeat for the
        // summary in Shutdown.
        if (seen <= 3) {
            LogMessage(LogLevel::Warning, "DIRECTX 12 VALIDACAO [%d]: %s",
                       static_cast<int>(message->ID),
                       message->pDescription != nullptr ? message->pDescription : "");
        }
    }
    // The stored messages are cleared so that the next call does not count them again.
    validation->ClearStoredMessages();
}

// Logs why the device was lost, then the remaining validation messages and the breadcrumbs. It
// does not rebuild anything.
void ReportDeviceRemoved() {
    Context& c = context;
    if (c.device == nullptr || removalReported == c.generation) return;
    removalReported = c.generation;
    LogMessage(LogLevel::Warning, "DIRECTX 12: a placa derrubou o dispositivo (motivo 0x%08lx)",
               static_cast<unsigned long>(c.device->GetDeviceRemovedReason()));
    DrainValidation();
    ReportBreadcrumbs(c.device);
}

std::uint64_t VideoMemoryNow() {
    Context& c = context;
    if (c.adapter == nullptr) return 0;
    IDXGIAdapter3* adapter3 = nullptr;
    if (FAILED(c.adapter->QueryInterface(IID_PPV_ARGS(&adapter3)))) return 0;
    DXGI_QUERY_VIDEO_MEMORY_INFO info{};
    // The local segment is the adapter's own memory, and the figure is this process's current use
    // of it. A result of 0 from this function means the use is not known.
    const HRESULT hr = adapter3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info);
    adapter3->Release();
    return SUCCEEDED(hr) ? info.CurrentUsage : 0;
}

// Takes everything down and leaves an empty context ready for another Open. It copes with any
// stage a failed Open reached, because each step checks for or tolerates missing objects. The GPU
// is made idle before the first release.
void Shutdown() {
    Context& c = context;
    DrainValidation();
    if (validation != nullptr) {
        if (validationTotal > 0) {
            LogMessage(LogLevel::Warning, "DIRECTX 12 VALIDACAO: %u mensagens de %u tipos",
                       validationTotal, static_cast<unsigned>(validationSeen.size()));
        } else {
            LogMessage(LogLevel::Info, "DIRECTX 12 VALIDACAO: nenhuma mensagem");
        }
        Release(validation);
        validationSeen.clear();
        validationTotal = 0;
    }
    if (c.queue != nullptr && c.fence != nullptr) {
        if (c.listOpen) {
            Submit();
        } else {
            // Submit would have sent the open copy list itself. With no frame list open, this call
            // sends it, and the direct queue then waits for it before the final signal.
            WaitCopies();
        }
        SignalAndWait();
    }
    if (c.copyQueue != nullptr) {
        LogMessage(LogLevel::Info,
                   "DIRECTX 12: fila de copia, %llu listas e %.1f MiB em %llu quadros",
                   static_cast<unsigned long long>(c.copyLists),
                   static_cast<double>(c.copyBytes) / 1048576.0,
                   static_cast<unsigned long long>(c.presented));
    }
    CloseDiskCache();
    ReleaseQueries();
    ReleasePartials();
    ReleaseCulling();
    ReleaseCopyPass();
    ReleaseMipPass();
    // The queue was drained above, so the deferred objects of all frames can go without looking at
    // each frame's fence value.
    for (Frame& f : c.frames) {
        ReleaseDeferred(f);
        Release(f.allocator);
        Release(f.poses);
    }
    DropCopyQueue();
    for (TextureRecord& t : c.textures) Release(t.res.resource);
    for (BufferRecord& b : c.buffers) Release(b.res.resource);
    for (BufferPage& p : c.pages) Release(p.res.resource);
    for (ProgramRecord& p : c.programs) {
        Release(p.vertex);
        Release(p.pixel);
    }
    // Pipelines are owned by the draw cache, one for each key, and are released here with the
    // device.
    for (auto& [key, pipeline] : c.draw.pipelines) Release(pipeline);
    Release(c.drawSignature);
    for (UploadRing& ring : c.rings) {
        for (UploadBuffer& b : ring.buffers) Release(b.resource);
    }
    for (ID3D12Resource*& b : c.backBuffers) Release(b);
    Release(c.presentPipeline);
    Release(c.presentRoot);
    Release(c.root);
    c.rtvHeap.Destroy();
    c.dsvHeap.Destroy();
    c.viewHeap.Destroy();
    c.samplerHeap.Destroy();
    c.shaderViewHeap.Destroy();
    c.shaderSamplerHeap.Destroy();
    Release(c.list);
    Release(c.fence);
    if (c.fenceEvent != nullptr) ::CloseHandle(c.fenceEvent);
    Release(c.swapChain);
    Release(c.queue);
    Release(c.adapter);
    Release(c.device);
    Release(c.factory);
    // Both counters outlive the reset, so numbers remembered from the old device do not match the
    // next one.
    const std::uint64_t generation = c.generation;
    const std::uint64_t upload = c.uploadGeneration;
    context = Context{};
    context.generation = generation;
    context.uploadGeneration = upload + 1;
    ForgetPrograms();
    ForgetDrawState();
}

// Draws the picture into the back buffer with one triangle. The source must have a single sample
// and a view in the CPU-side heap, which is copied into a transient slot for this frame.
void PresentByPass(Resource& source, std::uint32_t view, Resource& back) {
    Context& c = context;
    Transition(source, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    Transition(back, D3D12_RESOURCE_STATE_RENDER_TARGET);
    ID3D12GraphicsCommandList* list = List();
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = c.rtvHeap.Cpu(c.backBufferViews[c.frameIndex]);
    list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
    const D3D12_VIEWPORT viewport{0, 0, static_cast<float>(c.width), static_cast<float>(c.height),
                                  0, 1};
    const D3D12_RECT scissor{0, 0, c.width, c.height};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    list->SetGraphicsRootSignature(c.presentRoot);
    list->SetPipelineState(c.presentPipeline);
    std::uint32_t slot = 0;
    if (!c.transient.Take(1, slot)) {
        // The frame used its whole range: finish it and start over, rather
        // than write over entries the GPU may still read.
        SubmitAndWait();
        c.transient.Take(1, slot);
        // The reopened list has lost its targets, viewport, root signature and pipeline, so they
        // are set again. The resource states survive, because they are tracked in the Resource
        // records and not in the list.
        list = List();
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->SetGraphicsRootSignature(c.presentRoot);
        list->SetPipelineState(c.presentPipeline);
    }
    c.device->CopyDescriptorsSimple(1, c.shaderViewHeap.Cpu(slot), c.viewHeap.Cpu(view),
                                    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    list->SetGraphicsRootDescriptorTable(0, c.shaderViewHeap.Gpu(slot));
    // With a height of 720, output row 0 reads source row 719, which turns the bottom-first
    // picture upright.
    list->SetGraphicsRoot32BitConstant(1, static_cast<UINT>(c.height), 0);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    list->DrawInstanced(3, 1, 0, 0);
    // COMMON and PRESENT are the same state, and the back buffer has to be in it when Present is
    // called.
    Transition(back, D3D12_RESOURCE_STATE_COMMON);
}

// The way without shaders or tables: each row is copied on its own to the mirrored place. Copies
// need matching formats and sample counts, which holds because both textures are R8G8B8A8 and
// multisampled colour is resolved beforehand.
void PresentByRows(Resource& source, Resource& back) {
    Context& c = context;
    Transition(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
    Transition(back, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = source.resource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = back.resource;
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    const auto width = static_cast<UINT>(c.width);
    const auto height = static_cast<UINT>(c.height);
    for (UINT y = 0; y < height; ++y) {
        const D3D12_BOX row{0, y, 0, width, y + 1, 1};
        // In a window 720 rows high, row 0 goes to row 719 and row 719 to row 0.
        List()->CopyTextureRegion(&to, 0, height - 1 - y, 0, &from, &row);
    }
    Transition(back, D3D12_RESOURCE_STATE_COMMON);
}

}  // namespace

// Creates the heap and starts its index allocator over with the given capacity. On failure the
// heap pointer is null and the old indices are left alone.
bool DescriptorHeap::Create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type,
                            std::uint32_t capacity, bool shaderVisible) {
    D3D12_DESCRIPTOR_HEAP_DESC d{};
    d.Type = type;
    d.NumDescriptors = capacity;
    d.Flags =
        shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    if (FAILED(device->CreateDescriptorHeap(&d, IID_PPV_ARGS(&heap)))) {
        heap = nullptr;
        return false;
    }
    // The size of a descriptor depends on the device and the heap type, so it has to be asked for.
    increment = device->GetDescriptorHandleIncrementSize(type);
    indices.Reset(capacity);
    cpuStart = heap->GetCPUDescriptorHandleForHeapStart();
    // Only a shader-visible heap has a GPU address; for the others the handle must not be
    // requested.
    if (shaderVisible) gpuStart = heap->GetGPUDescriptorHandleForHeapStart();
    return true;
}

void DescriptorHeap::Destroy() {
    Release(heap);
    indices.Reset(0);
}

Context& Ctx() { return context; }

// True as soon as the device exists, and so also during the later steps of Open.
bool Ready() { return context.device != nullptr; }

void LogFailure(const char* what, HRESULT result) {
    LogMessage(LogLevel::Warning, "DIRECTX 12: %s falhou (HRESULT 0x%08lx)", what,
               static_cast<unsigned long>(result));
}

// Serializes the description and creates the signature from the result. The label goes into the
// failure messages alone, and null leaves it out. The caller owns the returned reference; null
// means failure, which is logged unless the serializer function itself is missing.
ID3D12RootSignature* MakeRootSignature(const D3D12_ROOT_SIGNATURE_DESC& description,
                                       const char* label) {
    const SerializeRootFn serialize = Api().serializeRoot;
    if (serialize == nullptr) return nullptr;
    const auto labelled = [label](const char* call) {
        std::string what = call;
        if (label != nullptr) what.append(" ").append(label);
        return what;
    };
    ID3DBlob* blob = nullptr;
    ID3DBlob* error = nullptr;
    HRESULT hr = serialize(&description, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error);
    if (FAILED(hr) || blob == nullptr) {
        if (error != nullptr) {
            // The blob's size limits the text, so printing does not depend on a terminating zero.
            LogMessage(LogLevel::Warning, "DIRECTX 12: %.*s",
                       static_cast<int>(error->GetBufferSize()),
                       static_cast<const char*>(error->GetBufferPointer()));
        }
        Release(error);
        Release(blob);
        LogFailure(labelled("D3D12SerializeRootSignature").c_str(), hr);
        return nullptr;
    }
    Release(error);
    ID3D12RootSignature* root = nullptr;
    hr = context.device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                             IID_PPV_ARGS(&root));
    blob->Release();
    if (FAILED(hr)) {
        LogFailure(labelled("CreateRootSignature").c_str(), hr);
        return nullptr;
    }
    return root;
}

// A starting description for passes that cover the screen: no culling, no depth test, no input
// layout, one sample. The caller adds the target count and formats, and must keep both blobs alive
// until the pipeline is created.
D3D12_GRAPHICS_PIPELINE_STATE_DESC ScreenPassPipeline(ID3D12RootSignature* root, ID3DBlob* vs,
                                                      ID3DBlob* ps) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC d{};
    d.pRootSignature = root;
    d.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
    d.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
    // In a zeroed description the write mask is 0, which would write no colour channel.
    d.BlendState.RenderTarget[0].RenderTargetWriteMask = 0xF;
    // A zero sample mask would throw away every sample, so all bits are set.
    d.SampleMask = 0xFFFFFFFFu;
    d.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    d.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    d.RasterizerState.DepthClipEnable = TRUE;
    d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    d.SampleDesc.Count = 1;
    return d;
}

// Opens the list when needed, so callers can record at any time. After a SubmitAndWait the pointer
// is the same but the list's state is gone.
ID3D12GraphicsCommandList* List() {
    if (!context.listOpen) OpenList();
    return context.list;
}

// Returns null when there is no copy queue, so the caller has to be ready to record on the frame's
// list. The list opens with the first copy after each flush.
ID3D12GraphicsCommandList* CopyList() {
    Context& c = context;
    if (c.copyQueue == nullptr) return nullptr;
    if (!c.copyListOpen) {
        // Several copy lists in one frame can share this allocator. Its memory is reclaimed later,
        // in BeginFrame or SubmitAndWait, after the GPU has finished.
        const HRESULT hr = c.copyList->Reset(c.frames[c.frameIndex].copyAllocator, nullptr);
        if (FAILED(hr)) LogFailure("Reset da lista de copia", hr);
        c.copyListOpen = true;
    }
    return c.copyList;
}

// Callers report the bytes they recorded on the copy list. From 16 MiB (16777216 bytes) on, the
// list is sent at once, so the copy queue can start on it before the frame ends. The count starts
// again from 0 with each flush.
void Copied(std::uint64_t bytes) {
    Context& c = context;
    c.copyOpenBytes += bytes;
    c.copyBytes += bytes;
    if (c.copyListOpen && c.copyOpenBytes > 0xFFFFFF) FlushCopies();
}

// Records a barrier from the tracked state to the wanted one. The tracked state must be true at
// this point of the list, so other code should not change a resource's state without going through
// here. Null resources and unchanged states cost nothing.
void Transition(Resource& resource, D3D12_RESOURCE_STATES state) {
    if (resource.resource == nullptr || resource.state == state) return;
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = resource.resource;
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = resource.state;
    b.Transition.StateAfter = state;
    List()->ResourceBarrier(1, &b);
    const auto kShaderRead =
        D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    // Counts the moments when a resource stops being readable by shaders: pixel-shader read to
    // render target counts, render target to copy source does not.
    if ((resource.state & kShaderRead) != 0 && (state & kShaderRead) == 0) {
        ++context.transitionGeneration;
    }
    resource.state = state;
}

// Ends the list in the middle of a frame, waits for the GPU and starts again in the same frame
// slot, without presenting. Upload spans and transient slots taken earlier in the frame are no
// longer valid afterwards. It does nothing when no list is open.
void SubmitAndWait() {
    Context& c = context;
    if (!c.listOpen) return;
    Submit();
    SignalAndWait();
    Frame& f = c.frames[c.frameIndex];
    ReleaseDeferred(f);
    // The queue is idle, so the ranges held back by all frames can return, not just those of the
    // current one.
    for (Frame& frame : c.frames) ReturnRanges(frame);
    f.allocator->Reset();
    if (f.copyAllocator != nullptr) f.copyAllocator->Reset();
    ResetRing(c.rings[c.frameIndex]);
    ++c.uploadGeneration;
    ++c.dynamicGeneration;
    c.transient.Begin(c.frameIndex);
    OpenList();
}

ID3D12Resource* CreateBuffer(std::uint64_t size, D3D12_HEAP_TYPE heapType,
                             D3D12_RESOURCE_STATES initial) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = heapType;
    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // A buffer of width 0 would be refused, so an empty request gets one byte.
    d.Width = size == 0 ? 1 : size;
    d.Height = 1;
    d.DepthOrArraySize = 1;
    d.MipLevels = 1;
    d.SampleDesc.Count = 1;
    d.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource* buffer = nullptr;
    const HRESULT hr = context.device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &d, initial, nullptr, IID_PPV_ARGS(&buffer));
    if (FAILED(hr)) {
        LogFailure("CreateCommittedResource (buffer)", hr);
        return nullptr;
    }
    return buffer;
}

// Finds upload memory for this frame: space in an existing block, a new block, or a buffer of its
// own when the plan asks for that or no block can be made. The span stays usable until the frame
// slot is reused or SubmitAndWait runs. If memory runs out, an empty span comes back.
UploadSpan Allocate(std::uint64_t size, std::uint64_t alignment) {
    Context& c = context;
    auto dedicated = [&]() {
        UploadSpan span;
        ID3D12Resource* buffer =
            CreateBuffer(size, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_STATE_GENERIC_READ);
        if (buffer == nullptr) return span;
        void* mapped = nullptr;
        const D3D12_RANGE none{0, 0};
        if (FAILED(buffer->Map(0, &none, &mapped))) {
            buffer->Release();
            return span;
        }
        // The frame takes over the reference, so the caller has nothing to release, and the buffer
        // lives until the GPU is done with the frame.
        ReleaseLater(buffer);
        span = UploadSpan{static_cast<std::uint8_t*>(mapped), buffer->GetGPUVirtualAddress(),
                          buffer, 0};
        return span;
    };
    if (c.rings.empty()) return dedicated();
    UploadRing& ring = c.rings[c.frameIndex];
    UploadPlacement place = ring.plan.Place(size, alignment == 0 ? 1 : alignment, c.presented);
    if (place.kind == UploadPlacement::Dedicated) return dedicated();
    if (place.kind == UploadPlacement::NewBlock) {
        UploadBuffer fresh;
        if (!CreateUploadBlock(fresh)) {
            // The plan has already counted the new block. Taking it back keeps its blocks and
            // ring.buffers the same length, which ResetRing and the index below rely on.
            ring.plan.DropNew();
            return dedicated();
        }
        ring.buffers.push_back(fresh);
    }
    const UploadBuffer& b = ring.buffers[place.block];
    return UploadSpan{b.cpu + place.offset, b.gpu + place.offset, b.resource, place.offset};
}

// Hands one reference over to the current frame. It is given back when that frame slot comes round
// again and its fence has passed, or earlier when the queue is drained.
void ReleaseLater(IUnknown* object) {
    if (object == nullptr) return;
    context.frames[context.frameIndex].releases.push_back(object);
}

// Works out the colour and depth targets of the current framebuffer, puts them in writable states
// and returns their formats, size and sample count. Framebuffer 0 is the window. An id beyond the
// table gives a binding without targets.
TargetBinding BindTarget() {
    Context& c = context;
    std::uint32_t colorId = c.windowColor;
    std::uint32_t depthId = c.windowDepth;
    if (c.draw.framebuffer != 0) {
        colorId = depthId = 0;
        if (c.draw.framebuffer < c.framebuffers.size()) {
            colorId = c.framebuffers[c.draw.framebuffer].color;
            depthId = c.framebuffers[c.draw.framebuffer].depth;
        }
    }
    TargetBinding t;
    TextureRecord* color = TextureAt(colorId);
    if (color != nullptr && color->rtv != kNoIndex) {
        Transition(color->res, D3D12_RESOURCE_STATE_RENDER_TARGET);
        t.colorCount = 1;
        t.rtv = c.rtvHeap.Cpu(color->rtv);
        // A pipeline cannot name a typeless format for a colour target, so this one is reported as
        // unknown.
        t.colorFormat =
            color->format == DXGI_FORMAT_R24G8_TYPELESS ? DXGI_FORMAT_UNKNOWN : color->format;
        t.samples = static_cast<std::uint32_t>(color->samples);
        t.colorTexture = colorId;
        t.width = color->width;
        t.height = color->height;
    }
    TextureRecord* depth = TextureAt(depthId);
    if (depth != nullptr && depth->dsv != kNoIndex) {
        Transition(depth->res, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        t.hasDepth = true;
        t.dsv = c.dsvHeap.Cpu(depth->dsv);
        t.depthFormat = depth->depthViewFormat;
        t.samples = static_cast<std::uint32_t>(depth->samples);
        t.reversed = depth->reversed;
        t.depthTexture = depthId;
        // The depth texture sets the size only when there is no colour target.
        if (t.colorCount == 0) {
            t.width = depth->width;
            t.height = depth->height;
        }
    }
    // Checked after the transitions on purpose: they may open a new list, which raises this flag.
    // Code that switches framebuffers must raise it as well, or the list keeps drawing into the
    // old targets.
    if (c.rebindTargets) {
        List()->OMSetRenderTargets(t.colorCount, t.colorCount > 0 ? &t.rtv : nullptr, FALSE,
                                   t.hasDepth ? &t.dsv : nullptr);
        c.rebindTargets = false;
    }
    return t;
}

// Equal settings share one descriptor through the map, and each new combination takes an index of
// the sampler heap. Entries are not given back before Shutdown, so the heap limits the number of
// different settings.
std::uint32_t SamplerFor(const SamplerSettings& s) {
    Context& c = context;
    std::array<std::uint32_t, 6> key{};
    key[0] = static_cast<std::uint32_t>(s.magnification);
    key[1] = static_cast<std::uint32_t>(s.minification);
    key[2] = static_cast<std::uint32_t>(s.wrapS);
    key[3] = static_cast<std::uint32_t>(s.wrapT);
    // The floats go into the key bit for bit, so comparison is exact, and values that differ
    // slightly get separate samplers.
    std::memcpy(&key[4], &s.anisotropy, 4);
    std::memcpy(&key[5], &s.mipBias, 4);
    const auto found = c.samplers.find(key);
    if (found != c.samplers.end()) return found->second;
    std::uint32_t index = 0;
    if (!c.samplerHeap.Allocate(index)) {
        // A full sampler heap: the texture reads with the default sampler
        // rather than with another texture's settings.
        return c.defaultSampler;
    }
    const SamplerDescription d = DescribeSampler(s);
    D3D12_SAMPLER_DESC desc{};
    desc.Filter = static_cast<D3D12_FILTER>(d.filter);
    desc.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(d.addressU);
    desc.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(d.addressV);
    desc.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(d.addressW);
    desc.MipLODBias = d.mipBias;
    desc.MaxAnisotropy = d.maxAnisotropy;
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    desc.MinLOD = 0.0f;
    desc.MaxLOD = d.maxLod;
    // Draws copy it into their sampler tables.
    c.device->CreateSampler(&desc, c.samplerHeap.Cpu(index));
    c.samplers.emplace(key, index);
    return index;
}

// The textures go to the current frame's deferred list. The ids become 0, which means no target
// until CreateWindowTargets runs again.
void DropWindowTargets() {
    Context& c = context;
    DestroyTexture(c.windowColor);
    DestroyTexture(c.windowDepth);
    DestroyTexture(c.windowResolve);
    c.windowColor = c.windowDepth = c.windowResolve = 0;
}

// The peak is the highest value seen at the moments of asking, here and on every 30th presented
// frame. False means that the current use is not known or reads as 0.
bool VideoMemoryUsage(std::uint64_t& current, std::uint64_t& peak) {
    if (!Ready()) return false;
    current = VideoMemoryNow();
    if (current > context.memoryPeak) context.memoryPeak = current;
    peak = context.memoryPeak;
    return current != 0;
}

std::uint64_t GraphicsContext() { return Ready() ? context.generation : 0; }
std::uint64_t DeviceGeneration() { return context.generation; }
std::string AdapterName() { return context.adapterName; }
std::string DriverVersion() { return context.driverText; }

// The value the next signal will carry. With fenceValue at 41 the mark is 42, and FrameRetired
// turns true once the fence reaches 42. A SubmitAndWait in between also signals, and rightly so,
// since the work before it is then complete.
std::uint64_t FrameMark() { return context.fenceValue + 1; }
bool FrameRetired(std::uint64_t mark) {
    // Without a device no work can be pending, so each mark counts as retired.
    return !Ready() || context.fence->GetCompletedValue() >= mark;
}

}  // namespace quorin::core::rhi::d3d12

namespace quorin::core::rhi {

bool OpenDirect3D12(void* nativeWindow, int width, int height, int samples, bool vsync) {
    using namespace d3d12;
    if (Open(nativeWindow, width, height, samples, vsync)) return true;
    // A failed Open leaves some objects behind; Shutdown releases them, so another attempt starts
    // from an empty context.
    Shutdown();
    return false;
}

// Ends the frame and begins the next: pending shapes are flushed, the picture is resolved if
// needed and written to the back buffer, the list is submitted, and Present and the fence signal
// follow. On return a new list is open on the next frame slot.
void PresentDirect3D12() {
    using namespace d3d12;
    Context& c = context;
    if (!Ready()) return;
    Shapes().Flush();
    List();
    TextureRecord* source = TextureAt(c.windowColor);
    if (source != nullptr && c.samples > 1 && c.windowResolve != 0) {
        TextureRecord* resolve = TextureAt(c.windowResolve);
        // Neither the present shader nor the row copies can read multisampled colour, so it is
        // first averaged into the single-sample texture, which then takes the source's place.
        Transition(source->res, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        Transition(resolve->res, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        List()->ResolveSubresource(resolve->res.resource, 0, source->res.resource, 0,
                                   DXGI_FORMAT_R8G8B8A8_UNORM);
        source = resolve;
    }
    // A temporary record is enough here, because both ways of presenting bring the buffer back to
    // COMMON before the frame ends.
    Resource back{c.backBuffers[c.frameIndex], D3D12_RESOURCE_STATE_COMMON};
    if (source == nullptr || back.resource == nullptr) {
        // No window target or back buffer (their creation failed and was
        // logged): the frame still ends, so the frames in flight go round.
    } else if (c.presentPipeline == nullptr) {
        PresentByRows(source->res, back);
    } else {
        PresentByPass(source->res, source->view, back);
    }
    Submit();
    FlushPartialUnmaps();

    const bool vsync = c.vsync;
    const UINT interval = vsync ? 1 : 0;
    // Tearing is allowed only with interval 0 and a swap chain that was created with the tearing
    // flag.
    const UINT flags = (!vsync && c.tearing) ? DXGI_PRESENT_ALLOW_TEARING : 0;
    // If the first Present fails, a second one tries without the tearing flag. The loss of the
    // device is reported only when both fail and the device gives a reason.
    if (FAILED(c.swapChain->Present(interval, flags)) &&
        FAILED(c.swapChain->Present(interval, 0)) && c.device->GetDeviceRemovedReason() != S_OK) {
        ReportDeviceRemoved();
    }
    DrainValidation();
    ++c.fenceValue;
    // Stored under the old frame index, before it changes below. BeginFrame waits for this value
    // when the slot comes round again.
    c.frames[c.frameIndex].fenceValue = c.fenceValue;
    c.queue->Signal(c.fence, c.fenceValue);
    ++c.presented;
    // Asking on every 30th frame keeps the peak roughly up to date; a short rise in between can go
    // unseen.
    if (c.presented % 30 == 0) {
        const std::uint64_t now = VideoMemoryNow();
        if (now > c.memoryPeak) c.memoryPeak = now;
    }
    c.frameIndex = c.swapChain->GetCurrentBackBufferIndex();
    // The CPU is held back here: when it runs ahead of the GPU, BeginFrame waits until the slot's
    // last frame is finished.
    BeginFrame(c.frameIndex);
    OpenList();
}

// Sizes of zero or less, as a minimized window can give, and an unchanged size are ignored.
// Otherwise the GPU is drained, everything tied to the old size is dropped, and the buffers and
// targets are made anew.
void ResizeDirect3D12(int width, int height) {
    using namespace d3d12;
    Context& c = context;
    if (!Ready() || width <= 0 || height <= 0 || (width == c.width && height == c.height)) return;
    Submit();
    // Submit skips its own copy wait when no list is open, so a pending copy list is dealt with
    // here.
    WaitCopies();
    SignalAndWait();
    for (Frame& f : c.frames) ReleaseDeferred(f);
    // ResizeBuffers fails while any reference to a back buffer is left, so they are released
    // first, after the GPU has gone idle.
    for (ID3D12Resource*& b : c.backBuffers) Release(b);
    DropWindowTargets();
    // The window targets went to the deferred list: the GPU is idle, so they go now.
    for (Frame& f : c.frames) ReleaseDeferred(f);
    c.width = width;
    c.height = height;
    // The buffer count, format and flags repeat those of Open. The tearing flag in particular
    // cannot be added or removed by a resize.
    if (FAILED(c.swapChain->ResizeBuffers(kFramesInFlight, static_cast<UINT>(width),
                                          static_cast<UINT>(height), DXGI_FORMAT_R8G8B8A8_UNORM,
                                          c.tearing ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0))) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: ResizeBuffers falhou");
    }
    TakeBackBuffers();
    // The current index may be a different one after the resize, so it is read again before the
    // frame begins.
    c.frameIndex = c.swapChain->GetCurrentBackBufferIndex();
    BeginFrame(c.frameIndex);
    OpenList();
    CreateWindowTargets();
}

void CloseDirect3D12() { d3d12::Shutdown(); }

}  // namespace quorin::core::rhi
