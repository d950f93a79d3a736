// Direct3D 12 GPU culling: after the depth pass a compute pass builds a
// pyramid of the farthest depths of the bound depth texture; each box of the
// renderer's runs is then tested on the GPU against the frustum and the
// pyramid, and every draw gets a DrawIndexed argument record whose instance
// count is 0 when hidden. Each run is drawn by one ExecuteIndirect over its
// records (draw_d3d12_win32.cpp). Any failure answers false and the renderer
// draws its runs whole.

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/cull_plan.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// All bits set, a value the presented-frame counter does not reach in practice, so a fresh pass
// matches no frame.
constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};
// Both read states together, so a texture moved here can be sampled by compute and by pixel
// shaders without another transition.
const D3D12_RESOURCE_STATES kShaderRead =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// Everything the culling keeps between calls, valid for one device generation only. A
// default-constructed value means nothing has been tried, built or allocated, and the code resets
// by assigning one.
struct CullPass {
    std::uint64_t generation = 0;
    bool tried = false;
    bool supported = false;
    ID3D12RootSignature* root = nullptr;
    ID3D12PipelineState* first = nullptr;
    ID3D12PipelineState* firstMultisample = nullptr;
    ID3D12PipelineState* down = nullptr;
    ID3D12PipelineState* cull = nullptr;
    Resource pyramid;
    PyramidShape size;
    // Size of the depth texture the pyramid was last built from. CullRuns hands it to the shader
    // as the screen size, while `size` is that of the pyramid's level 0.
    std::int32_t depthWidth = 0;
    std::int32_t depthHeight = 0;
    bool built = false;
    // Value of the presented counter when the pyramid was built; CullRuns refuses a pyramid whose
    // stamp differs from the current one.
    std::uint64_t builtFrame = kNoFrame;
    Resource arguments;
    // Size of `arguments` in bytes, not in records.
    std::uint64_t capacity = 0;
    CulledRunTable runs;
};

CullPass pass;

void ReleaseObject(IUnknown* object) {
    if (object != nullptr) object->Release();
}

// Drops the references at once instead of through ReleaseLater, so the GPU must have finished with
// them. The pointers are left as they were; the caller has to reset `pass` afterwards.
void ReleasePass() {
    ReleaseObject(pass.root);
    ReleaseObject(pass.first);
    ReleaseObject(pass.firstMultisample);
    ReleaseObject(pass.down);
    ReleaseObject(pass.cull);
    ReleaseObject(pass.pyramid.resource);
    ReleaseObject(pass.arguments.resource);
}

// One root signature serves all four pipelines: constants at b0, candidates at t0, a table for
// t1-t2, a table for u0-u1 and the argument buffer at u2. It costs 32 + 2 + 1 + 1 + 2 = 38 of the
// 64 DWORDs Direct3D 12 allows. The parameter indices 0 to 4 are repeated as literals where the
// passes are recorded, so both must change together.
bool MakeRoot() {
    D3D12_DESCRIPTOR_RANGE ranges[2] = {};
    ranges[0].RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    // t1 is the depth texture and t2 the whole pyramid. Each pass uses one of them and fills the
    // other slot with the null view.
    ranges[0].NumDescriptors = 2;
    ranges[0].BaseShaderRegister = 1;
    ranges[1].RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    // u0 is the level read from and u1 the level written to while the pyramid is reduced.
    ranges[1].NumDescriptors = 2;
    ranges[1].BaseShaderRegister = 0;
    D3D12_ROOT_PARAMETER parameters[5] = {};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameters[0].Constants.Num32BitValues = 32;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
    parameters[1].Descriptor.ShaderRegister = 0;
    parameters[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[2].DescriptorTable.NumDescriptorRanges = 1;
    parameters[2].DescriptorTable.pDescriptorRanges = &ranges[0];
    parameters[3].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[3].DescriptorTable.NumDescriptorRanges = 1;
    parameters[3].DescriptorTable.pDescriptorRanges = &ranges[1];
    parameters[4].ParameterType = D3D12_ROOT_PARAMETER_TYPE_UAV;
    parameters[4].Descriptor.ShaderRegister = 2;
    for (D3D12_ROOT_PARAMETER& p : parameters) p.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_SIGNATURE_DESC d{};
    d.NumParameters = 5;
    d.pParameters = parameters;
    pass.root = MakeRootSignature(d, "(descarte)");
    return pass.root != nullptr;
}

// Compiles one entry of the culling text against pass.root, which must already exist. Returns null
// when either the compile or the creation fails; otherwise the caller owns the reference.
ID3D12PipelineState* ComputePipeline(const char* entry, bool multisample) {
    // The define has to come before the text for the preprocessor to see it.
    std::string text = multisample ? "#define MULTISAMPLE 1\n" : "";
    text += CullShaderText();
    ID3DBlob* code = CompileText(text.c_str(), entry, "cs_5_1");
    if (code == nullptr) return nullptr;
    D3D12_COMPUTE_PIPELINE_STATE_DESC d{};
    d.pRootSignature = pass.root;
    d.CS = {code->GetBufferPointer(), code->GetBufferSize()};
    ID3D12PipelineState* pipeline = nullptr;
    if (FAILED(Ctx().device->CreateComputePipelineState(&d, IID_PPV_ARGS(&pipeline)))) {
        pipeline = nullptr;
    }
    // Released on success and failure alike, since pipeline creation does not keep the bytecode
    // blob.
    code->Release();
    return pipeline;
}

// Builds the root signature and pipelines on the first call for a device generation and remembers
// the outcome. A failure is not retried until the generation changes or ReleaseCulling resets the
// pass.
bool EnsurePass() {
    Context& c = Ctx();
    if (pass.generation != c.generation) {
        // The objects of an earlier device went with it at its shutdown.
        pass = CullPass{};
        pass.generation = c.generation;
    }
    if (pass.tried) return pass.supported;
    // Set before any work, so each early return below leaves `supported` false and later calls
    // answer at once.
    pass.tried = true;
    if (CullingSwitchedOff(std::getenv("QUORIN_D3D12_DESCARTE"))) return false;
    // The pass reads the depth and writes the pyramid through descriptor tables.
    if (!c.tablesBind || !MakeRoot()) return false;
    pass.first = ComputePipeline("first", false);
    pass.firstMultisample = ComputePipeline("first", true);
    pass.down = ComputePipeline("down", false);
    pass.cull = ComputePipeline("cull", false);
    // All four are required. If one is missing, those that were made stay in `pass` until
    // ReleasePass drops them.
    pass.supported = pass.first != nullptr && pass.firstMultisample != nullptr &&
                     pass.down != nullptr && pass.cull != nullptr;
    if (!pass.supported) {
        LogMessage(LogLevel::Warning,
                   "DIRECTX 12: o descarte na GPU nao foi montado; os lotes saem inteiros");
    }
    return pass.supported;
}

// Depth texture of the framebuffer being drawn to: index 0 stands for the window, and an index
// past the table gives null.
TextureRecord* BoundDepth() {
    Context& c = Ctx();
    const std::uint32_t framebuffer = c.draw.framebuffer;
    if (framebuffer == 0) return TextureAt(c.windowDepth);
    if (framebuffer >= c.framebuffers.size()) return nullptr;
    return TextureAt(c.framebuffers[framebuffer].depth);
}

// A view of the pyramid written straight into the shader-visible heap:
// level >= 0 an unordered-access view of that level, -1 a shader view of all.
void PyramidView(std::uint32_t index, int level) {
    Context& c = Ctx();
    // Descriptor writes happen immediately, not when the list executes, so `index` must be an
    // entry that no pending GPU work reads. Callers take it from TakeTransient.
    const D3D12_CPU_DESCRIPTOR_HANDLE where = c.shaderViewHeap.Cpu(index);
    if (level < 0) {
        D3D12_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = DXGI_FORMAT_R32_FLOAT;
        v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        v.Texture2D.MipLevels = pass.size.levels;
        c.device->CreateShaderResourceView(pass.pyramid.resource, &v, where);
        return;
    }
    D3D12_UNORDERED_ACCESS_VIEW_DESC v{};
    v.Format = DXGI_FORMAT_R32_FLOAT;
    v.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
    v.Texture2D.MipSlice = static_cast<UINT>(level);
    c.device->CreateUnorderedAccessView(pass.pyramid.resource, nullptr, &v, where);
}

// Keeps the present texture while width and height match. Otherwise the old one goes through
// ReleaseLater, because lists already recorded may still use it.
bool EnsurePyramid(const PyramidShape& size) {
    if (pass.pyramid.resource != nullptr && pass.size.width == size.width &&
        pass.size.height == size.height) {
        return true;
    }
    if (pass.pyramid.resource != nullptr) ReleaseLater(pass.pyramid.resource);
    // Emptied before the creation, so after a failure the null resource forces a new attempt even
    // if the same size is asked for again.
    pass.pyramid = Resource{};
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    d.Width = size.width;
    d.Height = size.height;
    d.DepthOrArraySize = 1;
    d.MipLevels = static_cast<UINT16>(size.levels);
    d.Format = DXGI_FORMAT_R32_FLOAT;
    d.SampleDesc.Count = 1;
    d.Flags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    ID3D12Resource* resource = nullptr;
    const HRESULT hr = Ctx().device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d,
                                                             D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                                                             nullptr, IID_PPV_ARGS(&resource));
    if (FAILED(hr)) {
        LogFailure("CreateCommittedResource (piramide)", hr);
        return false;
    }
    // The recorded state must equal the one the texture was created in, as Transition starts from
    // it.
    pass.pyramid = Resource{resource, D3D12_RESOURCE_STATE_UNORDERED_ACCESS};
    pass.size = size;
    return true;
}

// `n` consecutive entries of the frame's transient range; a full range ends
// the frame's list first, so nothing the GPU may still read is overwritten.
bool TakeTransient(std::uint32_t n, std::uint32_t& first) {
    Context& c = Ctx();
    if (c.transient.Take(n, first)) return true;
    SubmitAndWait();
    return c.transient.Take(n, first);
}

// Makes later dispatches wait for earlier unordered-access writes to the resource. Its state stays
// the same, so the tracked state needs no update.
void UavBarrier(ID3D12GraphicsCommandList* list, ID3D12Resource* resource) {
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    b.UAV.pResource = resource;
    list->ResourceBarrier(1, &b);
}

}  // namespace

void ReleaseCulling() {
    // With another generation the pointers belong to a device that is already gone, so they are
    // only forgotten, not released.
    if (pass.generation == Ctx().generation) ReleasePass();
    pass = CullPass{};
}

// The first call that finds the backend ready also compiles the shaders, so it can be slow.
bool GpuCullingSupported() { return Ready() && EnsurePass(); }

// Records one dispatch per pyramid level into the current list, each level reading the one before
// it. It has to run after the depth is drawn and before CullRuns in the same frame.
bool BuildDepthPyramid() {
    // Cleared first, so any early return makes CullRuns refuse instead of testing against an older
    // pyramid.
    pass.built = false;
    if (!Ready() || !EnsurePass()) return false;
    Context& c = Ctx();
    TextureRecord* depth = BoundDepth();
    if (depth == nullptr || depth->view == kNoIndex) return false;
    const PyramidShape size = PyramidFor(depth->width, depth->height);
    if (!EnsurePyramid(size)) return false;
    std::uint32_t slots = 0;
    // Two shader views shared by all levels, then a source and target pair for each level. With 3
    // levels that is 8 entries: slots + 0 and + 1 are shared, and level 2 uses + 6 and + 7.
    if (!TakeTransient(2 + 2 * size.levels, slots)) return false;
    // Taking the entries may have begun a new list: everything is recorded after it.
    depth = BoundDepth();
    if (depth == nullptr) return false;
    ID3D12GraphicsCommandList* list = List();
    Transition(depth->res, kShaderRead);
    Transition(pass.pyramid, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    list->SetComputeRootSignature(pass.root);
    c.device->CopyDescriptorsSimple(1, c.shaderViewHeap.Cpu(slots), c.viewHeap.Cpu(depth->view),
                                    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // The table declares two descriptors, and the pyramid cannot be the second here because it is
    // in the unordered-access state while being written.
    c.device->CopyDescriptorsSimple(1, c.shaderViewHeap.Cpu(slots + 1), c.viewHeap.Cpu(c.nullView),
                                    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    CullParams params;
    params.screen[0] = static_cast<float>(depth->width);
    params.screen[1] = static_cast<float>(depth->height);
    params.samples = static_cast<std::uint32_t>(depth->samples);
    params.mips = size.levels;
    if (depth->reversed) {
        std::memcpy(params.reverse, depth->depthMode, sizeof params.reverse);
        // Reversed depth that no draw has described yet (only cleared) still
        // holds 1 - standard depth.
        if (params.reverse[0] == 0.0f) params.reverse[0] = 1.0f;
    }
    std::uint32_t width = size.width;
    std::uint32_t height = size.height;
    for (std::uint32_t level = 0; level < size.levels; ++level) {
        const std::uint32_t at = slots + 2 + 2 * level;
        // Level 0 reads the depth texture, so its source slot is just filled with level 0 itself.
        // Level 2 gets level 1 as source and level 2 as target.
        PyramidView(at, level == 0 ? 0 : static_cast<int>(level) - 1);
        PyramidView(at + 1, static_cast<int>(level));
        if (level == 0) {
            list->SetPipelineState(depth->samples >= 2 ? pass.firstMultisample : pass.first);
            params.sourceSize[0] = static_cast<std::uint32_t>(depth->width);
            params.sourceSize[1] = static_cast<std::uint32_t>(depth->height);
        } else {
            // Set once; the pipeline stays bound for the remaining levels.
            if (level == 1) list->SetPipelineState(pass.down);
            params.sourceSize[0] = width * 2;
            params.sourceSize[1] = height * 2;
        }
        params.targetSize[0] = width;
        params.targetSize[1] = height;
        // The values are copied into the list as the call is recorded, so changing `params` for
        // the next level does not disturb this one.
        list->SetComputeRoot32BitConstants(0, 32, &params, 0);
        list->SetComputeRootDescriptorTable(2, c.shaderViewHeap.Gpu(slots));
        list->SetComputeRootDescriptorTable(3, c.shaderViewHeap.Gpu(at));
        // Rounds up to whole groups of 8 by 8 texels: a width of 20 gives 27 / 8 = 3 groups, the
        // last one partly outside the level.
        list->Dispatch((width + 7) / 8, (height + 7) / 8, 1);
        // The next level reads what this dispatch wrote; without the barrier the two could overlap
        // on the GPU.
        UavBarrier(list, pass.pyramid.resource);
        // The smaller side stops at 1 while the other keeps halving, so 4 by 1 is followed by 2 by
        // 1.
        width = std::max<std::uint32_t>(width / 2, 1);
        height = std::max<std::uint32_t>(height / 2, 1);
    }
    Transition(pass.pyramid, kShaderRead);
    // A compute pipeline has replaced the one the draw code remembers. Forgetting it makes the
    // next draw bind its own again.
    c.draw.currentPipeline = nullptr;
    pass.depthWidth = depth->width;
    pass.depthHeight = depth->height;
    pass.built = true;
    pass.builtFrame = c.presented;
    return true;
}

// Uploads one candidate per draw, records the dispatch that writes the argument records, then
// publishes where each run's records lie. `draws` and `boxes` must hold as many entries as the run
// starts add up to. On false no culling was recorded, and the caller draws the runs itself.
bool CullRuns(const IndexedDraw* draws, const CullBox* boxes, const int* runStarts, int runCount,
              const float* viewProjection) {
    Context& c = Ctx();
    if (!Ready() || !pass.supported || pass.generation != c.generation) return false;
    if (!pass.built || pass.builtFrame != c.presented) return false;
    if (draws == nullptr || boxes == nullptr || runCount <= 0 || viewProjection == nullptr)
        return false;
    const std::int64_t total = CulledRunTable::TotalOf(runStarts, runCount);
    if (total <= 0) return false;
    const std::uint64_t needed = static_cast<std::uint64_t>(total) * kCullArgumentBytes;
    // The buffer only grows; a smaller total reuses it.
    if (pass.capacity < needed) {
        const std::uint64_t capacity = ArgumentCapacity(pass.capacity, needed);
        D3D12_HEAP_PROPERTIES heap{};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC d{};
        d.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        d.Width = capacity;
        d.Height = 1;
        d.DepthOrArraySize = 1;
        d.MipLevels = 1;
        d.SampleDesc.Count = 1;
        d.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        d.Flags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        ID3D12Resource* resource = nullptr;
        const HRESULT hr = c.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d,
                                                             D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                             IID_PPV_ARGS(&resource));
        if (FAILED(hr)) {
            LogFailure("CreateCommittedResource (argumentos)", hr);
            return false;
        }
        // Swapped only after the new buffer exists, so a failed creation leaves the old buffer and
        // its runs intact. Lists recorded earlier may still read the old one, hence the delayed
        // release.
        if (pass.arguments.resource != nullptr) ReleaseLater(pass.arguments.resource);
        pass.arguments = Resource{resource, D3D12_RESOURCE_STATE_COMMON};
        pass.capacity = capacity;
        // The table describes records in the buffer just replaced. Clearing it stops
        // CulledRunArguments from offering ranges of the new, still unwritten buffer if a later
        // step returns false.
        pass.runs.Clear();
    }
    std::uint32_t slots = 0;
    if (!TakeTransient(2, slots)) return false;
    // A full transient range ends the list, and with it this frame's pyramid.
    if (pass.builtFrame != c.presented) return false;
    const UploadSpan candidates =
        Allocate(static_cast<std::uint64_t>(total) * kCullCandidateBytes, 256);
    if (candidates.cpu == nullptr) return false;
    // Candidates keep the order of `draws` and carry their own index.
    for (std::int64_t i = 0; i < total; ++i) {
        const CullCandidate record =
            CandidateFor(draws[i], boxes[i], static_cast<std::uint32_t>(i));
        std::memcpy(candidates.cpu + i * kCullCandidateBytes, &record, sizeof record);
    }
    ID3D12GraphicsCommandList* list = List();
    Transition(pass.arguments, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    list->SetComputeRootSignature(pass.root);
    list->SetPipelineState(pass.cull);
    CullParams params;
    // `viewProjection` must point to at least as many floats as `params.matrix` holds.
    std::memcpy(params.matrix, viewProjection, sizeof params.matrix);
    params.screen[0] = static_cast<float>(pass.depthWidth);
    params.screen[1] = static_cast<float>(pass.depthHeight);
    params.targetSize[0] = pass.size.width;
    params.targetSize[1] = pass.size.height;
    params.count = static_cast<std::uint32_t>(total);
    params.mips = pass.size.levels;
    // The mirror of the build pass: here the depth slot t1 gets the null view and t2 the whole
    // pyramid.
    c.device->CopyDescriptorsSimple(1, c.shaderViewHeap.Cpu(slots), c.viewHeap.Cpu(c.nullView),
                                    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    PyramidView(slots + 1, -1);
    list->SetComputeRoot32BitConstants(0, 32, &params, 0);
    list->SetComputeRootShaderResourceView(1, candidates.gpu);
    list->SetComputeRootDescriptorTable(2, c.shaderViewHeap.Gpu(slots));
    list->SetComputeRootUnorderedAccessView(4, pass.arguments.resource->GetGPUVirtualAddress());
    // One group per 64 candidates, rounded up: 65 draws give 128 / 64 = 2 groups. `params.count`
    // carries the true number, as the last group may be partly empty.
    list->Dispatch(static_cast<UINT>((total + 63) / 64), 1, 1);
    // Besides allowing ExecuteIndirect to read the buffer, this transition makes it wait for the
    // dispatch's writes.
    Transition(pass.arguments, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    c.draw.currentPipeline = nullptr;
    // Done last, so the new ranges appear only once the dispatch that fills them is recorded.
    pass.runs.Replace(runStarts, runCount);
    return true;
}

// Looks up the byte range and record count of one run from the last CullRuns. The buffer is lent
// without adding a reference, so the caller must not release it; on false `buffer` is left
// untouched.
bool CulledRunArguments(int run, ID3D12Resource*& buffer, std::uint64_t& offset,
                        std::uint32_t& count) {
    if (pass.generation != Ctx().generation || pass.arguments.resource == nullptr) return false;
    if (!pass.runs.Arguments(run, offset, count)) return false;
    buffer = pass.arguments.resource;
    return true;
}

}  // namespace quorin::core::rhi::d3d12
