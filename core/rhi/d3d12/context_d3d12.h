#pragma once
// The Direct3D 12 backend's one device context and the building blocks its
// units share: the frame list, resource transitions, upload memory, deferred
// release, descriptor heaps, samplers and the current render target. Only the
// Windows files (*_d3d12_win32.cpp) include this header. Main thread only.

#include <d3d12.h>
#include <dxgi1_6.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/rhi/d3d12/allocators.h"
#include "core/rhi/types.h"

namespace quorin::core::rhi::d3d12 {

inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
// Entries of a program's view table and of its sampler table: one per unit.
inline constexpr std::uint32_t kTableLength = 32;

struct Resource {
    ID3D12Resource* resource = nullptr;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
};

// One heap and its indices. A full heap refuses the allocation (the
// bookkeeping in allocators.h logs it), so two objects never share a slot.
struct DescriptorHeap {
    ID3D12DescriptorHeap* heap = nullptr;
    std::uint32_t increment = 0;
    DescriptorIndices indices;
    D3D12_CPU_DESCRIPTOR_HANDLE cpuStart{};
    D3D12_GPU_DESCRIPTOR_HANDLE gpuStart{};

    bool Create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, std::uint32_t capacity,
                bool shaderVisible);
    bool Allocate(std::uint32_t& index) { return heap != nullptr && indices.Allocate(index); }
    void Free(std::uint32_t index) { indices.Free(index); }
    void Destroy();
    D3D12_CPU_DESCRIPTOR_HANDLE Cpu(std::uint32_t index) const {
        return D3D12_CPU_DESCRIPTOR_HANDLE{cpuStart.ptr + std::size_t{index} * increment};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE Gpu(std::uint32_t index) const {
        return D3D12_GPU_DESCRIPTOR_HANDLE{gpuStart.ptr + std::uint64_t{index} * increment};
    }
};

struct UploadSpan {
    std::uint8_t* cpu = nullptr;
    std::uint64_t gpu = 0;
    ID3D12Resource* resource = nullptr;
    std::uint64_t offset = 0;
};

struct UploadBuffer {
    ID3D12Resource* resource = nullptr;
    std::uint8_t* cpu = nullptr;
    std::uint64_t gpu = 0;
};

struct UploadRing {
    UploadRingPlan plan;
    std::vector<UploadBuffer> buffers;  // parallel to plan.Blocks()
};

struct RetiredRange {
    std::int32_t page = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct Frame {
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12CommandAllocator* copyAllocator = nullptr;  // null without a copy queue
    std::uint64_t fenceValue = 0;
    std::vector<IUnknown*> releases;
    std::vector<RetiredRange> ranges;
    std::vector<std::uint32_t> views;
    // Instance transforms of this frame's instanced draws, written through
    // the copy list; the used bytes start again at the frame's begin.
    ID3D12Resource* poses = nullptr;
    std::uint64_t poseCapacity = 0;
    std::uint64_t posesUsed = 0;
};

struct TextureRecord {
    Resource res;
    bool live = false;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;      // resource format
    DXGI_FORMAT viewFormat = DXGI_FORMAT_UNKNOWN;  // shader view format
    UINT mapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t levels = 1;
    std::int32_t samples = 1;
    std::int32_t imageFormat = 0;  // pixel format code of Image
    std::uint32_t view = kNoIndex;
    std::uint32_t rtv = kNoIndex;
    std::uint32_t dsv = kNoIndex;
    DXGI_FORMAT depthViewFormat = DXGI_FORMAT_UNKNOWN;
    bool reversed = false;
    float depthMode[4] = {0, 0, 0, 0};
    // The colour the resource was made to clear fastest with, and a newer
    // colour cleared in a row `pendingClears` times (see ClearTarget).
    float clearColor[4] = {0, 0, 0, 1};
    float pendingClear[4] = {0, 0, 0, 0};
    std::int32_t pendingClears = 0;
    SamplerSettings sampler;
    std::uint32_t samplerIndex = kNoIndex;
};

struct BufferPage {
    Resource res;
};

struct BufferRecord {
    Resource res;  // own committed buffer (large static buffers)
    std::int32_t page = -1;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> cpu;
    std::uint64_t capacity = 0;
    bool live = false;
    bool dynamic = false;
    bool dirty = false;
    // The address belongs to someone else (an instanced draw's poses); the
    // record never gives memory back.
    bool borrowed = false;
    std::uint64_t gpu = 0;
    std::uint64_t validLength = 0;
    std::uint64_t uploadStamp = 0;
};

struct VertexAttribute {
    bool enabled = false;
    std::uint32_t buffer = 0;
    std::int32_t components = 4;
    ComponentType type = ComponentType::Float;
    bool normalised = false;
    std::int32_t stride = 0;
    std::int32_t offset = 0;
    std::int32_t divisor = 0;
};

inline constexpr int kVertexLocations = 16;

// One program's input layout and vertex-buffer views on one vertex array,
// built by the draw path. The layout is kept until the program or the vertex
// array's layout generation changes; the views until the static, binding or
// (for views of dynamic, borrowed or constant data) dynamic-data generation
// changes. The elements' semantic names are set from the program when a
// pipeline is made.
struct LayoutCacheEntry {
    std::uint64_t serial = 0;
    std::uint64_t program = 0;
    std::int32_t layoutGeneration = 0;
    bool valid = false;
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    std::vector<std::uint32_t> attributeOf;  // program attribute of each element
    // Bits 0-31 location, 32-39 a constant value, 40-47 an integer input.
    std::vector<std::uint64_t> slots;
    std::string key;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> views;
    std::uint64_t staticGeneration = 0;
    std::uint64_t dynamicGeneration = 0;
    bool dynamicViews = false;
    std::int32_t bindingGeneration = 0;
    bool viewsValid = false;
};

struct VertexArrayRecord {
    bool live = false;
    std::array<VertexAttribute, kVertexLocations> attributes{};
    std::uint32_t elementBuffer = 0;
    // +1 whenever an attribute's enabled flag, components, type, normalised
    // flag, divisor or having a buffer at all changes.
    std::int32_t layoutGeneration = 1;
    // +1 whenever an attribute's buffer, stride or offset changes.
    std::int32_t bindingGeneration = 1;
    std::array<LayoutCacheEntry, 4> layouts{};
    std::uint8_t nextLayout = 0;
};

struct UniformSlot {
    std::string name;
    std::int32_t vertexOffset = -1;
    std::int32_t pixelOffset = -1;
    std::int32_t size = 0;
    std::int32_t stride = 0;
    std::int32_t count = 1;
    std::int32_t element = 0;
    bool sampler = false;
    std::int32_t texture = -1;
};

struct ProgramTexture {
    std::string name;
    std::int32_t slot = 0;
    std::int32_t unit = 0;
};

struct ProgramAttribute {
    std::string name;
    std::string semantic;
    std::string type;
    std::int32_t location = -1;
    std::int32_t slots = 1;
    bool integer = false;
};

struct ProgramRecord {
    std::uint64_t serial = 0;
    ID3DBlob* vertex = nullptr;
    ID3DBlob* pixel = nullptr;
    std::vector<UniformSlot> uniforms;
    std::vector<ProgramTexture> textures;
    std::vector<ProgramAttribute> attributes;
    std::vector<std::uint8_t> vertexConstants;
    std::vector<std::uint8_t> pixelConstants;
    bool vertexChanged = true;
    bool pixelChanged = true;
    std::uint64_t vertexAddress = 0;
    std::uint64_t pixelAddress = 0;
    std::uint64_t uploadStamp = ~std::uint64_t{0};
    // The targets the stages compiled for ("vs_5_1", or "vs_5_0" where the
    // compiler has no shader model 5.1).
    std::string vertexTarget;
    std::string pixelTarget;
};

struct FramebufferRecord {
    bool live = false;
    std::uint32_t color = 0;  // texture ids, 0 = none
    std::uint32_t depth = 0;
};

struct TargetBinding {
    std::uint32_t colorCount = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE rtv{};
    DXGI_FORMAT colorFormat = DXGI_FORMAT_UNKNOWN;
    bool hasDepth = false;
    D3D12_CPU_DESCRIPTOR_HANDLE dsv{};
    DXGI_FORMAT depthFormat = DXGI_FORMAT_UNKNOWN;
    std::uint32_t samples = 1;
    bool reversed = false;
    std::uint32_t depthTexture = 0;
    std::uint32_t colorTexture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct DrawState {
    bool depthTest = false;
    bool depthWrite = true;
    std::int32_t blend = 0;
    std::int32_t compare = 0x203;
    bool culling = true;
    bool wireframe = false;
    bool alphaToCoverage = false;
    std::uint8_t colorMask = 0x0F;
    float viewport[6] = {0, 0, 1, 1, 0, 1};
    std::int32_t scissor[4] = {0, 0, 0, 0};
    bool scissorOn = false;
    bool viewportDirty = true;
    std::uint32_t framebuffer = 0;
    std::uint32_t program = 0;
    std::map<std::string, ID3D12PipelineState*> pipelines;
    ID3D12PipelineState* currentPipeline = nullptr;
    std::array<std::uint32_t, 32> units{};  // texture id bound at each texture slot
    std::int32_t selectedUnit = 0;
    std::uint32_t vertexArray = 0;
    std::uint32_t vertexBuffer = 0;
    std::array<std::array<float, 4>, kVertexLocations> defaults{};
    // The views of the last table a draw made, in unit order (the null view
    // past the program's textures).
    std::array<std::uint32_t, kTableLength> tableViews{};
};

struct Context {
    ID3D12Device* device = nullptr;
    IDXGIFactory4* factory = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    std::uint64_t memoryPeak = 0;

    ID3D12CommandQueue* queue = nullptr;
    IDXGISwapChain3* swapChain = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12Fence* fence = nullptr;
    HANDLE fenceEvent = nullptr;
    std::uint64_t fenceValue = 0;

    // Uploads of static buffers go on their own queue; the direct queue
    // waits for them before each frame list it runs.
    ID3D12CommandQueue* copyQueue = nullptr;
    ID3D12GraphicsCommandList* copyList = nullptr;
    ID3D12Fence* copyFence = nullptr;
    std::uint64_t copyFenceValue = 0;
    std::uint64_t copyWaited = 0;
    std::uint64_t copyOpenBytes = 0;
    std::uint64_t copyLists = 0;
    std::uint64_t copyBytes = 0;
    bool copyListOpen = false;

    std::array<Frame, kFramesInFlight> frames{};
    std::uint32_t frameIndex = 0;
    std::uint64_t presented = 0;
    bool listOpen = false;

    void* window = nullptr;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t samples = 1;
    bool vsync = false;
    bool tearing = false;

    std::array<ID3D12Resource*, kFramesInFlight> backBuffers{};
    std::array<std::uint32_t, kFramesInFlight> backBufferViews{};

    std::string adapterName;
    std::string driverText;
    std::uint64_t generation = 0;

    DescriptorHeap rtvHeap, dsvHeap, viewHeap, samplerHeap, shaderViewHeap, shaderSamplerHeap;
    TransientRange transient;
    std::uint32_t nullView = kNoIndex;
    std::uint32_t nullViews16 = kNoIndex;
    std::map<std::array<std::uint32_t, 6>, std::uint32_t> samplers;
    std::uint32_t defaultSampler = 0;
    // Sampler tables of the draws by content, each at its first entry of the
    // shader-visible sampler heap, which they fill from the start.
    std::map<std::array<std::uint32_t, kTableLength>, std::uint32_t> samplerTables;
    std::uint32_t samplerTableNext = 0;

    std::vector<UploadRing> rings;

    std::vector<BufferPage> pages;
    BufferPages pagePlan;
    // +1 at every allocation or release of static buffer memory.
    std::uint64_t staticGeneration = 1;
    std::uint64_t dynamicGeneration = 1;
    std::uint64_t uploadGeneration = 1;
    std::uint64_t textureGeneration = 1;
    std::uint64_t programSerial = 0;

    ID3D12CommandSignature* drawSignature = nullptr;
    // Multisampled lines as narrow quadrilaterals (second rasterizer
    // description and narrow lines both reported by the driver).
    bool narrowLines = false;
    std::uint64_t layoutSerial = 0;
    // How often draws built vertex-buffer views, put a program's textures
    // into the shader-read state and rebuilt its texture constants; the
    // caches of the draw path are seen working through them.
    std::uint64_t viewBuilds = 0;
    std::uint64_t textureReadies = 0;
    std::uint64_t textureConstantBuilds = 0;
    std::int32_t batchLimit = 32;

    ID3D12RootSignature* root = nullptr;
    std::uint32_t windowColor = 0;
    std::uint32_t windowDepth = 0;
    std::uint32_t windowResolve = 0;
    ID3D12RootSignature* presentRoot = nullptr;
    ID3D12PipelineState* presentPipeline = nullptr;
    // Whether descriptor tables reach the shaders (tried at open): false on
    // Wine 8's vkd3d over a Vulkan without VK_EXT_descriptor_indexing, where
    // no shader reads a texture and the passes that need one are left out.
    bool tablesBind = true;

    std::vector<TextureRecord> textures = std::vector<TextureRecord>(1);
    std::vector<BufferRecord> buffers = std::vector<BufferRecord>(1);
    std::vector<std::uint32_t> freeBuffers;
    std::vector<VertexArrayRecord> vertexArrays = std::vector<VertexArrayRecord>(1);
    std::vector<std::uint32_t> freeVertexArrays;
    std::vector<ProgramRecord> programs = std::vector<ProgramRecord>(1);
    std::vector<FramebufferRecord> framebuffers = std::vector<FramebufferRecord>(1);

    DrawState draw;
    bool rebindTargets = true;
    bool rebindRoot = true;

    std::int32_t bindingTier = 1;
    std::uint64_t transitionGeneration = 1;
    bool reversedDepth = true;
    std::uint32_t defaultProgram = 0;
    std::uint32_t defaultTexture = 0;
};

Context& Ctx();
bool Ready();
ID3D12GraphicsCommandList* List();
// The copy list, opened when closed; null without a copy queue.
ID3D12GraphicsCommandList* CopyList();
// Called after each copy recorded on the copy list: past 16 MiB it runs.
void Copied(std::uint64_t bytes);
void Transition(Resource& resource, D3D12_RESOURCE_STATES state);
void SubmitAndWait();
ID3D12Resource* CreateBuffer(std::uint64_t size, D3D12_HEAP_TYPE heap,
                             D3D12_RESOURCE_STATES initial);
// Upload memory valid until this frame slot is reused; `cpu` is null when
// not even a dedicated buffer could be made.
UploadSpan Allocate(std::uint64_t size, std::uint64_t alignment);
void ReleaseLater(IUnknown* object);
TargetBinding BindTarget();
std::uint32_t SamplerFor(const SamplerSettings& settings);
// Logs "DIRECTX 12: %s falhou (HRESULT 0x%08lx)".
void LogFailure(const char* what, HRESULT result);
// Serializes `description` and makes its root signature; null on failure,
// logged with `label` (such as "(copia)"; null for none) after the call that
// failed, with the serializer's own text first when it gives one.
ID3D12RootSignature* MakeRootSignature(const D3D12_ROOT_SIGNATURE_DESC& description,
                                       const char* label);
// The pipeline description of a pass that draws screen triangles from `vs`
// and `ps` under `root`: every colour channel written, no blending, no culling,
// no depth, one sample; the caller adds its targets.
D3D12_GRAPHICS_PIPELINE_STATE_DESC ScreenPassPipeline(ID3D12RootSignature* root, ID3DBlob* vs,
                                                      ID3DBlob* ps);

// Textures (texture_d3d12_win32.cpp).
TextureRecord* TextureAt(std::uint32_t id);
// Creates a texture of the given formats; views as its flags allow. 0 on failure.
// A colour target clears fastest with `clearColor` (four floats; null: opaque black).
std::uint32_t CreateTextureResource(std::int32_t width, std::int32_t height, std::int32_t levels,
                                    DXGI_FORMAT format, DXGI_FORMAT viewFormat,
                                    std::int32_t samples, D3D12_RESOURCE_FLAGS flags,
                                    std::int32_t imageFormat, const float* clearColor = nullptr);
void DestroyTexture(std::uint32_t id);
void DropWindowTargets();
// Writes the texture's shader view (its format, component mapping and levels,
// or a multisampled view) into both view heaps at its slot.
void WriteTextureView(TextureRecord& t);
// The block-compressed format of an OpenGL compressed format; unknown for others.
DXGI_FORMAT CompressedFormat(unsigned glFormat);
// One level's source bytes (null: zeros) and their count.
struct LevelSource {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};
// Copies the levels into subresources `first` on: each footprint row takes the
// next source row (the level's bytes over its row count). Render targets, a
// texture not in the common state, `frameList` and a backend without copy queue
// go on the frame list and end in the shader-read state; others on the copy
// list, in the common state, without transition. False without upload memory.
bool UploadLevels(TextureRecord& t, std::uint32_t first, const std::vector<LevelSource>& levels,
                  bool frameList);

// Buffers (buffer_d3d12_win32.cpp).
void ReturnRanges(Frame& frame);
BufferRecord* BufferAt(std::uint32_t id);
// The address to draw from and the bytes there; 0 when the buffer has none.
std::uint64_t BufferAddress(BufferRecord& record, std::uint64_t& size);
VertexArrayRecord* CurrentVertexArray();

// Programs (program_d3d12_win32.cpp).
ProgramRecord* ProgramAt(std::uint32_t id);
// Compiles one HLSL text with entry `entry` and `target`, naming the source
// `sourceName` in the compiler's messages; null on failure (logged). The
// caller owns the returned reference.
ID3DBlob* CompileText(const char* text, const char* entry, const char* target,
                      const char* sourceName = "quorin");
void ForgetPrograms();

// Mipmaps (mipmaps_d3d12_win32.cpp): fills levels 1 to n - 1 from level 0,
// making the texture again with n levels as a render target when needed.
bool GenerateMipChain(std::uint32_t id, int n);
// Releases the mipmap pass's objects; at shutdown, with the GPU idle.
void ReleaseMipPass();

// Render targets (target_d3d12_win32.cpp): releases the copy pass's root
// signature and pipelines; at shutdown, with the GPU idle.
void ReleaseCopyPass();

// Partially resident textures (residency_d3d12_win32.cpp).
// Gives every tile of the texture back (at its destruction).
void ForgetPartial(std::uint32_t id);
// Maps the levels dropped this frame to null; at present, after the frame's list.
void FlushPartialUnmaps();
// Releases the heaps and held resources; at shutdown, with the GPU idle.
void ReleasePartials();
// Whether the texture is a tiled one (false for the ordinary fallback).
bool PartialTexture(unsigned id);
std::uint32_t PartialHeapCount();

// Queries (query_d3d12_win32.cpp): releases the heaps and the read-back buffer.
void ReleaseQueries();

// Draws (draw_d3d12_win32.cpp).
void ForgetDrawState();
// Reads the options-19 query into `narrowLines`; a failed query keeps it.
void ReadLineSupport();

// GPU culling (cull_d3d12_win32.cpp): run `run`'s slice of the argument
// buffer; false out of range, without buffer or for an empty run.
bool CulledRunArguments(int run, ID3D12Resource*& buffer, std::uint64_t& offset,
                        std::uint32_t& count);
// Releases the pass's objects; at shutdown, with the GPU idle.
void ReleaseCulling();

}  // namespace quorin::core::rhi::d3d12
