// The Direct3D 12 draw path: render-state setters that only store values,
// and DrawPrimitives, which turns the stored state, the program in use, the
// current vertex array and the bound target into a cached pipeline and the
// command-list calls that differ from what the list already has.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/api.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/device_plan.h"
#include "core/rhi/d3d12/lines_d3d12_win32.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// What a pipeline was made for; equal snapshots reuse the bound pipeline
// without building its key.
struct PipelineSnapshot {
    // The program's serial, not its id; DrawPrimitives fills it from the record.
    std::uint64_t program = 0;
    std::uint64_t layout = 0;  // serial of the layout entry's build
    std::int32_t blend = 0;
    std::int32_t compare = 0;
    // Packed in DrawPrimitives: 1 depth test, 2 depth write, 4 culling, 8 wireframe, 16 alpha to
    // coverage, 32 line list, 64 depth view, 128 reversed depth. All eight bits are taken, so
    // another switch needs a wider type.
    std::uint8_t flags = 0;
    std::uint8_t colorMask = 0;
    DXGI_FORMAT colorFormat = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT depthFormat = DXGI_FORMAT_UNKNOWN;
    std::uint32_t samples = 0;
    // Compares every field. State that changes what PipelineFor builds must have a field here, or
    // a draw would go on with the pipeline bound for the old state.
    bool operator==(const PipelineSnapshot&) const = default;
};

// What the command list was last given, so that DrawPrimitives records only the differences. It
// holds for one list and one root signature: when rebindRoot is up it is replaced by a fresh
// value, which makes the next draw record its state again.
struct Bound {
    ID3D12PipelineState* pipeline = nullptr;
    PipelineSnapshot snapshot;
    // False until a pipeline has been chosen since the last reset; the snapshot beside it means
    // nothing before that.
    bool pipelineValid = false;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> views;
    D3D12_INDEX_BUFFER_VIEW indices{};
    std::uint64_t vertexAddress = 0;
    std::uint64_t pixelAddress = 0;
    D3D12_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    // The start value is only a filler: rootValid forces the first write of the constants whatever
    // they are.
    float depthMode[4] = {-1, -1, -1, -1};
    std::uint64_t viewTable = 0;
    std::uint64_t samplerTable = 0;
    // False until a draw has set all five root parameters. The comparisons alone would not do: an
    // upload that failed has address 0, which equals the start value here and would leave the
    // parameter unset.
    bool rootValid = false;
};
// Shared by every draw of this file and touched without a lock, so draws must come from one
// thread.
Bound bound;

// The program key, texture-binding, transition and device generations a
// program's textures were last readied (and their constants built) for.
struct TextureStamps {
    std::uint64_t program = 0;
    std::uint64_t units = 0;
    std::uint64_t views = 0;
    std::uint64_t generation = 0;
    bool operator==(const TextureStamps&) const = default;
};
// Written only after the transitions of a draw's textures, and compared at the start of the next
// one.
TextureStamps readyStamps;
// The textures' stamps and the upload generation (which moves with the
// transient range of the shader-visible view heap) the tables were made for.
struct TableStamps {
    TextureStamps textures;
    std::uint64_t upload = 0;
    bool operator==(const TableStamps&) const = default;
};
// Contains the texture stamps too, so readying textures for a new program or binding also makes
// the tables be looked up again.
TableStamps tableStamps;
// Where the program's views (t0 on) and samplers (s0 on) are, 32 entries each.
D3D12_GPU_DESCRIPTOR_HANDLE viewTable{};
D3D12_GPU_DESCRIPTOR_HANDLE samplerTable{};
// The view tables made in the current transient range, by content; views
// written again advance the transition generation.
struct FrameViews {
    std::uint64_t upload = 0;
    std::uint64_t transitions = 0;
    // The key is the 32 view indices in the source heap; the value is the first entry of the
    // copied table in the shader-visible heap.
    std::map<std::array<std::uint32_t, kTableLength>, std::uint32_t> tables;
};
FrameViews frameViews;

void WarnOnce(const char* text) {
    // Grows by one entry per distinct text and is never emptied, not even by ForgetDrawState, so a
    // warning raised on every draw is logged once per run. Texts are compared by content, not by
    // pointer.
    static std::vector<std::string> warned;
    if (std::find(warned.begin(), warned.end(), text) != warned.end()) return;
    warned.emplace_back(text);
    LogMessage(LogLevel::Warning, "DIRECTX 12: %s", text);
}

// Any count other than 1, 2 or 3 reads as four floats.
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

// Three components share the four-byte case, because DXGI has no format of three 8-bit channels.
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

// A slot number packs three things: the vertex location in the low 32 bits, bit 32 for a constant
// value and bit 40 for an integer input. Location 3 read as an integer constant is (1 << 40) | (1
// << 32) | 3; BuildViews takes it apart again with the same masks.
constexpr std::uint64_t kConstantSlot = std::uint64_t{1} << 32;
constexpr std::uint64_t kIntegerSlot = std::uint64_t{1} << 40;

// One input element per program attribute slot, each from its own view: a
// buffer the vertex array names, or a constant value for the location.
void BuildLayout(LayoutCacheEntry& entry, const ProgramRecord& program,
                 const VertexArrayRecord* va) {
    // The entry is reused, so the old content goes first. Elements, attributeOf and slots grow
    // together and share one index; that index is also the input slot, which is why view i built
    // by BuildViews serves element i.
    entry.elements.clear();
    entry.attributeOf.clear();
    entry.slots.clear();
    entry.key.clear();
    for (std::size_t ai = 0; ai < program.attributes.size(); ++ai) {
        const ProgramAttribute& a = program.attributes[ai];
        // An attribute of several slots, such as a matrix, takes consecutive locations with
        // semantic indices 0, 1, 2 and so on. The total stops at 32, the number of vertex input
        // slots Direct3D 12 has.
        for (int j = 0; j < a.slots && entry.elements.size() < 32; ++j) {
            const int location = a.location + j;
            // A location outside the vertex array's table gets no element at all, so later
            // elements move up and the indices stay without gaps.
            if (location < 0 || location >= kVertexLocations) continue;
            D3D12_INPUT_ELEMENT_DESC e{};
            e.SemanticIndex = static_cast<UINT>(j);
            e.InputSlot = static_cast<UINT>(entry.elements.size());
            e.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
            const VertexAttribute* attribute =
                va != nullptr ? &va->attributes[static_cast<std::size_t>(location)] : nullptr;
            // A disabled attribute, or one whose buffer id no longer names a live buffer, falls to
            // the constant path below, as a missing vertex array does.
            const bool usable = attribute != nullptr && attribute->enabled &&
                                BufferAt(attribute->buffer) != nullptr;
            std::uint64_t slot = static_cast<std::uint32_t>(location);
            if (a.integer) slot |= kIntegerSlot;
            if (usable) {
                if (attribute->type == ComponentType::Float) {
                    e.Format = FloatFormat(attribute->components);
                } else {
                    if (!attribute->normalised && !a.integer) {
                        WarnOnce(
                            "um atributo de bytes sem normalizar chega a um float do shader; vai "
                            "normalizado");
                    }
                    // The integer format is taken only when the shader input is an integer and the
                    // data is not normalised. In the other cases the bytes arrive scaled, so 255
                    // reads as 1.0.
                    e.Format =
                        ByteFormat(attribute->components, !attribute->normalised && a.integer);
                }
                if (attribute->divisor > 0) {
                    e.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
                    // The divisor passes straight on as the step rate: 1 advances for each
                    // instance, 3 for every third one.
                    e.InstanceDataStepRate = static_cast<UINT>(attribute->divisor);
                }
            } else {
                // Constants are always four components wide, matching the 16 bytes BuildViews
                // uploads for them.
                e.Format =
                    a.integer ? DXGI_FORMAT_R32G32B32A32_UINT : DXGI_FORMAT_R32G32B32A32_FLOAT;
                slot |= kConstantSlot;
            }
            // The key describes the layout for PipelineFor: one byte for the format, since the
            // formats chosen here all fit in one, then the step rate. Offsets, strides and buffers
            // are left out because they belong to the views, so vertex arrays that differ only in
            // those share a pipeline.
            entry.key.push_back(static_cast<char>(e.Format));
            const std::uint64_t rate =
                e.InputSlotClass == D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA
                    ? std::uint64_t{e.InstanceDataStepRate} + 1
                    : 0;
            // Per-vertex data writes 0 and a divisor of 3 writes 4. From 255 on the byte stays at
            // 255 and the four bytes that follow tell the rates apart: a divisor of 300 gives 301,
            // written as 255, 45, 1, 0, 0.
            entry.key.push_back(static_cast<char>(std::min<std::uint64_t>(rate, 255)));
            if (rate >= 255) {
                // Large step rates still give distinct keys.
                for (int k = 0; k < 4; ++k) entry.key.push_back(static_cast<char>(rate >> (8 * k)));
            }
            entry.elements.push_back(e);
            // Kept as an index, not a pointer to the name; PipelineFor resolves it against the
            // program record at the time of use.
            entry.attributeOf.push_back(static_cast<std::uint32_t>(ai));
            entry.slots.push_back(slot);
        }
    }
}

// Draws without a vertex array keep their one layout here.
LayoutCacheEntry loose;

// The vertex array's entry for this program, its layout built again when the
// program or the vertex array's layout generation changed; four programs per
// vertex array, a fifth replacing the entries in turn.
LayoutCacheEntry& LayoutFor(const ProgramRecord& program, VertexArrayRecord* va) {
    Context& c = Ctx();
    LayoutCacheEntry* entry = &loose;
    if (va != nullptr) {
        entry = nullptr;
        for (LayoutCacheEntry& e : va->layouts) {
            // Entries are matched by the program's serial; whether the layout is still fresh is
            // decided further down, so a stale entry is rebuilt in place and does not use up
            // another one.
            if (e.valid && e.program == program.serial) {
                entry = &e;
                break;
            }
        }
        if (entry == nullptr) {
            entry = &va->layouts[va->nextLayout];
            // The replaced entry belonged to another program; marking it invalid forces the build
            // below. The index then goes 0, 1, 2, 3, 0, whichever entry was used last.
            entry->valid = false;
            va->nextLayout = static_cast<std::uint8_t>((va->nextLayout + 1) % 4);
        }
    }
    const std::int32_t generation = va != nullptr ? va->layoutGeneration : 0;
    if (!entry->valid || entry->program != program.serial ||
        entry->layoutGeneration != generation) {
        BuildLayout(*entry, program, va);
        entry->program = program.serial;
        entry->layoutGeneration = generation;
        // A new serial for every build makes the snapshot of the bound pipeline differ, even when
        // the same entry is filled again. PipelineFor can still find the old pipeline through its
        // key.
        entry->serial = ++c.layoutSerial;
        entry->valid = true;
        // The stored views follow the old slots, in number and in meaning, so they cannot outlive
        // the layout.
        entry->viewsValid = false;
    }
    return *entry;
}

// The latest upload of a location's constant value. There is one per location, so programs that
// read the same location in turn as float and as integer make it upload again at each change.
struct ConstantUpload {
    std::uint64_t generation = 0;
    float value[4] = {};
    bool integer = false;
    std::uint64_t address = 0;
};
std::array<ConstantUpload, kVertexLocations> genericUploads;

// Whether the entry's stored views still describe what the vertex array and
// its buffers hold.
bool ViewsCurrent(const LayoutCacheEntry& entry, const VertexArrayRecord* va) {
    // The static and binding generations count for every entry; the dynamic one only when some
    // view came from a dynamic or borrowed buffer or from a constant. Entries with none of those
    // keep their views while dynamic buffers move.
    const Context& c = Ctx();
    return entry.viewsValid && entry.staticGeneration == c.staticGeneration &&
           entry.bindingGeneration == (va != nullptr ? va->bindingGeneration : 0) &&
           (!entry.dynamicViews || entry.dynamicGeneration == c.dynamicGeneration);
}

// The views of the entry's elements: buffers as the vertex array describes
// them, constants from 16 bytes of upload memory shared by the draws of one
// upload generation that read the same value. False when the layout no
// longer fits the buffers (one was destroyed, or an id read as a constant
// came alive); such a slot's view stays empty.
bool BuildViews(const LayoutCacheEntry& entry, const VertexArrayRecord* va,
                std::vector<D3D12_VERTEX_BUFFER_VIEW>& views, bool& dynamic) {
    Context& c = Ctx();
    ++c.viewBuilds;
    // Starts with every view empty, so a slot skipped below leaves address 0 and size 0 and never
    // a view from an earlier build.
    views.assign(entry.slots.size(), D3D12_VERTEX_BUFFER_VIEW{});
    dynamic = false;
    bool fits = true;
    for (std::size_t i = 0; i < entry.slots.size(); ++i) {
        const std::uint64_t slot = entry.slots[i];
        const auto location = static_cast<std::size_t>(slot & 0xFFFFFFFFu);
        D3D12_VERTEX_BUFFER_VIEW& view = views[i];
        const VertexAttribute* attribute = va != nullptr ? &va->attributes[location] : nullptr;
        // The same test as in BuildLayout: if the answer here differs from the one stored in the
        // slot, the layout is out of date.
        BufferRecord* buffer =
            attribute != nullptr && attribute->enabled ? BufferAt(attribute->buffer) : nullptr;
        if ((slot & kConstantSlot) == 0) {
            // The rest of the slots are still filled, since ViewsFor may have to draw with what
            // this build gives.
            if (buffer == nullptr) {
                fits = false;
                continue;
            }
            // Ties the entry to the dynamic generation, so that ViewsCurrent asks for new views
            // when it moves.
            if (buffer->dynamic || buffer->borrowed) dynamic = true;
            std::uint64_t size = 0;
            const std::uint64_t address = BufferAddress(*buffer, size);
            // A negative offset counts as 0.
            const auto offset = static_cast<std::uint64_t>(std::max(attribute->offset, 0));
            // No memory for the bytes: an empty view, never a made-up address.
            view.BufferLocation = address != 0 ? address + offset : 0;
            // The view covers the rest of the buffer: 1000 bytes with an offset of 200 leave 800.
            // An offset at or past the end gives size 0, where the unsigned subtraction would have
            // wrapped round.
            view.SizeInBytes = address != 0 && offset < size ? static_cast<UINT>(size - offset) : 0;
            // A stride of 0 means tightly packed, as in OpenGL: three floats give 12 bytes, four
            // byte components give 4.
            view.StrideInBytes =
                attribute->stride > 0
                    ? static_cast<UINT>(attribute->stride)
                    : static_cast<UINT>(attribute->components *
                                        (attribute->type == ComponentType::Float ? 4 : 1));
            continue;
        }
        // The element was built with a constant's format, which need not match the buffer now
        // found there, so the slot is not filled from it.
        if (buffer != nullptr) {
            fits = false;
            continue;
        }
        // Constants lie in upload memory that lasts one generation, and their values can change;
        // both make the view dynamic.
        dynamic = true;
        const bool integer = (slot & kIntegerSlot) != 0;
        const auto& value = c.draw.defaults[location];
        ConstantUpload& upload = genericUploads[location];
        // The value is compared bit by bit together with its integer flag, because the same four
        // floats are stored as different bytes for an integer input.
        if (upload.generation != c.uploadGeneration || upload.integer != integer ||
            std::memcmp(upload.value, value.data(), 16) != 0) {
            // Cleared before the allocation, so that a failure leaves address 0 and an empty view
            // instead of the address of an older value.
            upload = ConstantUpload{};
            const UploadSpan span = Allocate(16, 16);
            if (span.cpu != nullptr) {
                if (integer) {
                    std::uint32_t integers[4];
                    for (int k = 0; k < 4; ++k) {
                        // Defaults are kept as floats. An integer input needs the number itself,
                        // so 3.0 is stored as the integer 3 and not as the bits of the float.
                        integers[k] =
                            static_cast<std::uint32_t>(value[static_cast<std::size_t>(k)]);
                    }
                    std::memcpy(span.cpu, integers, 16);
                } else {
                    std::memcpy(span.cpu, value.data(), 16);
                }
                upload.generation = c.uploadGeneration;
                upload.integer = integer;
                std::memcpy(upload.value, value.data(), 16);
                upload.address = span.gpu;
            }
        }
        view.BufferLocation = upload.address;
        view.SizeInBytes = upload.address != 0 ? 16 : 0;
        // A stride of 0 gives every vertex the one value.
        view.StrideInBytes = 0;
    }
    return fits;
}

// The entry's views, built again only when a generation they depend on
// moved. A buffer that went away makes the layout be built again once; if
// the views still do not fit, this draw uses them unstored in `scratch`.
const std::vector<D3D12_VERTEX_BUFFER_VIEW>& ViewsFor(
    LayoutCacheEntry*& entry, const ProgramRecord& program, VertexArrayRecord* va,
    std::vector<D3D12_VERTEX_BUFFER_VIEW>& scratch) {
    // `entry` is a reference to a pointer because the rebuild below may lead to another entry; the
    // caller must read its layout after this call. The result refers either to the entry's own
    // views or to `scratch`, so `scratch` has to live as long as the result is used.
    Context& c = Ctx();
    if (ViewsCurrent(*entry, va)) return entry->views;
    bool dynamic = false;
    bool fits = BuildViews(*entry, va, scratch, dynamic);
    if (!fits && va != nullptr) {
        // Moving the generation on makes LayoutFor rebuild, and it also marks the entries of the
        // other programs on this vertex array as stale, since they read the same attributes.
        ++va->layoutGeneration;
        entry = &LayoutFor(program, va);
        fits = BuildViews(*entry, va, scratch, dynamic);
    }
    // Nothing is marked as valid here, so the next draw builds the views again.
    if (!fits) return scratch;
    LayoutCacheEntry& stored = *entry;
    // Swapping hands over the new views without copying; `scratch` is left with the old ones,
    // which nobody reads.
    stored.views.swap(scratch);
    // The generations are noted after the build, and viewsValid last, so the entry counts as
    // current only with a complete set of stamps.
    stored.staticGeneration = c.staticGeneration;
    stored.dynamicGeneration = c.dynamicGeneration;
    stored.bindingGeneration = va != nullptr ? va->bindingGeneration : 0;
    stored.dynamicViews = dynamic;
    stored.viewsValid = true;
    return stored.views;
}

bool SameViews(const std::vector<D3D12_VERTEX_BUFFER_VIEW>& a,
               const std::vector<D3D12_VERTEX_BUFFER_VIEW>& b) {
    // Comparing bytes is exact here: a view is a 64-bit address and two 32-bit numbers, with no
    // padding between them.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// The pipeline description as a stream: a run of subobjects, each a type tag followed by its
// value, which the runtime walks in memory. Each item must therefore keep its tag and its
// alignment; members cannot be replaced by bare values.
struct LineStream {
    StreamItem<kStreamRootSignature, ID3D12RootSignature*> root;
    StreamItem<kStreamVertexShader, D3D12_SHADER_BYTECODE> vertex;
    StreamItem<kStreamPixelShader, D3D12_SHADER_BYTECODE> pixel;
    StreamItem<kStreamBlend, D3D12_BLEND_DESC> blend;
    StreamItem<kStreamSampleMask, UINT> sampleMask;
    StreamItem<kStreamRasterizer2, RasterizerDesc2> rasterizer;
    StreamItem<kStreamDepthStencil, D3D12_DEPTH_STENCIL_DESC> depth;
    StreamItem<kStreamInputLayout, D3D12_INPUT_LAYOUT_DESC> layout;
    StreamItem<kStreamTopology, D3D12_PRIMITIVE_TOPOLOGY_TYPE> topology;
    StreamItem<kStreamTargetFormats, TargetFormats> formats;
    StreamItem<kStreamDepthFormat, DXGI_FORMAT> depthFormat;
    StreamItem<kStreamSampleDesc, DXGI_SAMPLE_DESC> sample;
};
// 0x260 is 608 bytes. A change in a member's size or alignment stops the build here instead of
// giving the runtime a stream it cannot walk.
static_assert(sizeof(LineStream) == 0x260, "the stream's subobjects are pointer-aligned");

// Multisampled lines drawn as narrow quadrilaterals, through ID3D12Device2's
// stream CreatePipelineState; null when the device has no such interface or
// refuses, and the ordinary description is used instead.
ID3D12PipelineState* NarrowLinePipeline(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& d) {
    // QueryInterface adds a reference, which is given back after the create call whether that
    // succeeded or not.
    StreamDevice* device = nullptr;
    if (FAILED(Ctx().device->QueryInterface(__uuidof(StreamDevice),
                                            reinterpret_cast<void**>(&device))) ||
        device == nullptr) {
        return nullptr;
    }
    LineStream stream;
    stream.root.value = d.pRootSignature;
    stream.vertex.value = d.VS;
    stream.pixel.value = d.PS;
    stream.blend.value = d.BlendState;
    stream.sampleMask.value = d.SampleMask;
    // This rasterizer description has a line mode in place of the multisample flag, so
    // MultisampleEnable is not carried over. The other fields are copied one by one because the
    // two structures differ.
    RasterizerDesc2& r = stream.rasterizer.value;
    r.fillMode = d.RasterizerState.FillMode;
    r.cullMode = d.RasterizerState.CullMode;
    r.frontCounterClockwise = d.RasterizerState.FrontCounterClockwise;
    // The depth bias is an integer in the ordinary description and a float in this one.
    r.depthBias = static_cast<FLOAT>(d.RasterizerState.DepthBias);
    r.depthBiasClamp = d.RasterizerState.DepthBiasClamp;
    r.slopeScaledDepthBias = d.RasterizerState.SlopeScaledDepthBias;
    r.depthClipEnable = d.RasterizerState.DepthClipEnable;
    r.lineRasterizationMode = kLineQuadrilateralNarrow;
    r.conservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
    stream.depth.value = d.DepthStencilState;
    stream.layout.value = d.InputLayout;
    stream.topology.value = d.PrimitiveTopologyType;
    stream.formats.value.count = d.NumRenderTargets;
    for (UINT i = 0; i < 8; ++i) stream.formats.value.formats[i] = d.RTVFormats[i];
    stream.depthFormat.value = d.DSVFormat;
    stream.sample.value = d.SampleDesc;
    // The stream and the arrays it points to, such as the input elements held by the caller, need
    // to live only until the create call returns.
    const StreamDesc desc{sizeof stream, &stream};
    ID3D12PipelineState* pipeline = nullptr;
    // A refusal is not logged: null sends PipelineFor on to the ordinary description.
    if (FAILED(device->CreatePipelineState(&desc, IID_PPV_ARGS(&pipeline)))) pipeline = nullptr;
    device->Release();
    return pipeline;
}

// Finds the pipeline for the current state by key, or builds and stores it. DrawPrimitives comes
// here only when its snapshot differs from the bound one, so the cost of building the key falls on
// state changes.
ID3D12PipelineState* PipelineFor(const ProgramRecord& program, std::uint32_t programId,
                                 const LayoutCacheEntry& layout, const TargetBinding& target,
                                 bool lines) {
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
    // Formats count only when the target has that attachment. Writing 0 otherwise keeps a leftover
    // format in the target record from splitting equal pipelines into two keys.
    in.colorFormat =
        target.colorCount > 0 ? static_cast<std::uint8_t>(target.colorFormat) : std::uint8_t{0};
    in.depthFormat =
        target.hasDepth ? static_cast<std::uint8_t>(target.depthFormat) : std::uint8_t{0};
    const std::string key = PipelineKey(in, layout.key);
    auto found = c.draw.pipelines.find(key);
    // An entry that holds null is treated as absent and built again.
    if (found != c.draw.pipelines.end() && found->second != nullptr) return found->second;

    // Starts from all zeros, so fields not set below stay off. Among them is independent blending,
    // which means that the blend of target 0 applies to every color target.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC d{};
    d.pRootSignature = c.root;
    d.VS = {program.vertex->GetBufferPointer(), program.vertex->GetBufferSize()};
    d.PS = {program.pixel->GetBufferPointer(), program.pixel->GetBufferSize()};
    d.BlendState.AlphaToCoverageEnable = s.alphaToCoverage;
    D3D12_RENDER_TARGET_BLEND_DESC& b = d.BlendState.RenderTarget[0];
    const BlendFactors f = BlendFor(s.blend);
    // Blending is on for every mode; how the source and target colors mix is decided by the
    // factors BlendFor gives.
    b.BlendEnable = TRUE;
    b.LogicOp = D3D12_LOGIC_OP_NOOP;
    b.SrcBlend = static_cast<D3D12_BLEND>(f.source);
    b.DestBlend = static_cast<D3D12_BLEND>(f.destination);
    b.BlendOp = static_cast<D3D12_BLEND_OP>(f.operation);
    b.SrcBlendAlpha = static_cast<D3D12_BLEND>(f.sourceAlpha);
    // Only the source factor has a separate alpha value; destination factor and operation are the
    // same for color and alpha.
    b.DestBlendAlpha = static_cast<D3D12_BLEND>(f.destination);
    b.BlendOpAlpha = static_cast<D3D12_BLEND_OP>(f.operation);
    b.RenderTargetWriteMask = s.colorMask;
    d.SampleMask = 0xFFFFFFFFu;
    d.RasterizerState.FillMode = s.wireframe ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
    d.RasterizerState.CullMode = s.culling ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
    d.RasterizerState.FrontCounterClockwise = FALSE;
    d.RasterizerState.DepthClipEnable = TRUE;
    d.RasterizerState.MultisampleEnable = target.samples > 1;
    // Without a depth view the test is off whatever the stored state says. With the test off
    // Direct3D 12 writes no depth either, as in OpenGL, so the write mask below matters only when
    // the test is on.
    d.DepthStencilState.DepthEnable = s.depthTest && target.hasDepth;
    d.DepthStencilState.DepthWriteMask =
        s.depthWrite ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    // The stored comparison is the one the caller asked for; the direction of the target's depth
    // is applied only here.
    d.DepthStencilState.DepthFunc =
        static_cast<D3D12_COMPARISON_FUNC>(DepthComparison(s.compare, target.reversed));
    // The semantic names live in the program; its record may have moved since
    // the layout was built.
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements = layout.elements;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The names are pointers into the program's strings. They go into a local copy, so the
        // cached layout never holds a pointer that could go stale, and the copy lives until the
        // pipeline has been created.
        elements[i].SemanticName = program.attributes[layout.attributeOf[i]].semantic.c_str();
    }
    d.InputLayout = {elements.data(), static_cast<UINT>(elements.size())};
    d.PrimitiveTopologyType =
        lines ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    d.NumRenderTargets = target.colorCount;
    if (target.colorCount > 0) d.RTVFormats[0] = target.colorFormat;
    d.DSVFormat = target.hasDepth ? target.depthFormat : DXGI_FORMAT_UNKNOWN;
    // A sample count of 0 is taken as 1, the lowest count Direct3D 12 accepts.
    d.SampleDesc.Count = target.samples == 0 ? 1 : target.samples;
    HRESULT hr = S_OK;
    ID3D12PipelineState* pipeline = nullptr;
    // Narrow lines matter only for multisampled line lists. If that path gives null, the ordinary
    // description below is tried with the same state, so such lines are still drawn.
    if (lines && target.samples > 1 && c.narrowLines) pipeline = NarrowLinePipeline(d);
    if (pipeline == nullptr) pipeline = CreatePipelineState(d, &hr);
    if (pipeline == nullptr) {
        LogMessage(LogLevel::Warning,
                   "DIRECTX 12: o pipeline nao pode ser criado (HRESULT 0x%08lx)",
                   static_cast<unsigned long>(hr));
        // The next draw with the same key tries again.
        c.draw.pipelines.erase(key);
        return nullptr;
    }
    c.draw.pipelines[key] = pipeline;
    return pipeline;
}

void ApplyViewport(ID3D12GraphicsCommandList* list) {
    DrawState& s = Ctx().draw;
    // Viewport and scissor share one flag and are sent together; SetViewport, BeginScissor,
    // EndScissor and a rebound root signature raise it.
    if (!s.viewportDirty) return;
    const D3D12_VIEWPORT v{s.viewport[0], s.viewport[1], s.viewport[2],
                           s.viewport[3], s.viewport[4], s.viewport[5]};
    list->RSSetViewports(1, &v);
    // Direct3D 12 always applies the scissor rectangle, so "off" is a rectangle larger than any
    // render target.
    const D3D12_RECT r = s.scissorOn
                             ? D3D12_RECT{s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]}
                             : D3D12_RECT{0, 0, 32767, 32767};
    list->RSSetScissorRects(1, &r);
    s.viewportDirty = false;
}

std::uint64_t UploadConstants(std::vector<std::uint8_t>& constants) {
    // Constant buffer views need sizes and addresses in steps of 256. 300 bytes become (300 + 255)
    // / 256 * 256 = 512, and an empty set still takes 256 so that the root parameter has an
    // address.
    const std::uint64_t size = constants.empty() ? 256 : (constants.size() + 255) / 256 * 256;
    const UploadSpan span = Allocate(size, 256);
    // Address 0 tells DrawPrimitives that there is no upload; it tries again on the next draw with
    // this program.
    if (span.cpu == nullptr) return 0;
    // Clears the padding too, so a shader that reads past the stored constants within the block
    // sees zeros.
    std::memset(span.cpu, 0, size);
    if (!constants.empty()) std::memcpy(span.cpu, constants.data(), constants.size());
    return span.gpu;
}

// The texture bound at the unit the program's texture j reads, when a
// sampler2D can read it: it has a view and one sample.
TextureRecord* SampledTexture(const ProgramRecord& program, std::uint32_t j) {
    // The mask keeps the index within the 32 units: unit 33 reads unit 1.
    const std::uint32_t slot = static_cast<std::uint32_t>(program.textures[j].unit) & 31u;
    TextureRecord* t = TextureAt(Ctx().draw.units[slot]);
    // Null means that the table keeps the null view and the default sampler for this texture;
    // DrawPrimitives also skips its transition.
    if (t == nullptr || t->view == kNoIndex) return nullptr;
    if (t->samples > 1) {
        WarnOnce(
            "uma textura multiamostrada nao e lida por um sampler2D; o shader le a textura "
            "nula");
        return nullptr;
    }
    return t;
}

// Gathers 32 descriptors scattered over the source heap into one run: a single destination range
// of 32, and 32 source ranges of one descriptor each. The order of `indices` is the order the
// shader sees.
void CopyTable(D3D12_DESCRIPTOR_HEAP_TYPE type, D3D12_CPU_DESCRIPTOR_HANDLE to,
               const DescriptorHeap& from, const std::array<std::uint32_t, kTableLength>& indices) {
    std::array<D3D12_CPU_DESCRIPTOR_HANDLE, kTableLength> sources;
    std::array<UINT, kTableLength> ones;
    ones.fill(1);
    for (std::size_t i = 0; i < kTableLength; ++i) sources[i] = from.Cpu(indices[i]);
    const UINT length = kTableLength;
    Ctx().device->CopyDescriptors(1, &to, &length, kTableLength, sources.data(), ones.data(), type);
}

// A table of 32 samplers with this content in the shader-visible sampler
// heap. Tables are kept by content, since samplers never change; when the
// heap has no room for another, the GPU is let finish and they start over.
D3D12_GPU_DESCRIPTOR_HANDLE SamplerTable(const std::array<std::uint32_t, kTableLength>& samplers) {
    Context& c = Ctx();
    const auto found = c.samplerTables.find(samplers);
    if (found != c.samplerTables.end()) return c.shaderSamplerHeap.Gpu(found->second);
    // Tables are handed out one after another and never freed singly, so only a restart makes
    // room.
    if (c.samplerTableNext + kTableLength > c.shaderSamplerHeap.indices.Capacity()) {
        // The wait must come before the restart, since lists already submitted may still read the
        // tables that will be overwritten. It also ends the current frame list, so callers must
        // not hold a list pointer across this call.
        SubmitAndWait();
        c.samplerTables.clear();
        c.samplerTableNext = 0;
    }
    const std::uint32_t first = c.samplerTableNext;
    c.samplerTableNext += kTableLength;
    CopyTable(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, c.shaderSamplerHeap.Cpu(first), c.samplerHeap,
              samplers);
    // Stored by its first entry, so the same 32 samplers find it again until the next restart.
    c.samplerTables.emplace(samplers, first);
    return c.shaderSamplerHeap.Gpu(first);
}

// The program's views and samplers in unit order; units past its textures
// read the null view and the default sampler. The samplers come first:
// making their table may finish the frame list, which begins the transient
// range again.
void MakeTextureTables(const ProgramRecord& program, std::uint32_t textureCount) {
    Context& c = Ctx();
    std::array<std::uint32_t, kTableLength> views;
    std::array<std::uint32_t, kTableLength> samplers;
    // Every entry gets a valid descriptor before the program's textures are filled in, so a
    // program with two textures still has 32 readable entries.
    views.fill(c.nullView);
    samplers.fill(c.defaultSampler);
    for (std::uint32_t j = 0; j < textureCount; ++j) {
        TextureRecord* t = SampledTexture(program, j);
        if (t == nullptr) continue;
        // Entry j follows the program's own order of textures; the unit only chooses which bound
        // texture goes there. Textures 0 and 1 reading units 5 and 2 still land in entries 0 and
        // 1.
        views[j] = t->view;
        // The sampler index is looked up on first use and kept in the texture record until
        // something sets it back to kNoIndex.
        if (t->samplerIndex == kNoIndex) t->samplerIndex = SamplerFor(t->sampler);
        samplers[j] = t->samplerIndex;
    }
    // If this call waited for the GPU, the upload generation has moved and the check below drops
    // the view tables of the old range. Made the other way round, the new view table could already
    // be out of date.
    samplerTable = SamplerTable(samplers);
    c.draw.tableViews = views;
    // Draws that bind and unbind the same textures in turn share one table
    // while the transient range lasts and no view was written again.
    if (frameViews.upload != c.uploadGeneration ||
        frameViews.transitions != c.transitionGeneration) {
        frameViews.tables.clear();
        frameViews.upload = c.uploadGeneration;
        frameViews.transitions = c.transitionGeneration;
    }
    const auto found = frameViews.tables.find(views);
    if (found != frameViews.tables.end()) {
        viewTable = c.shaderViewHeap.Gpu(found->second);
        return;
    }
    std::uint32_t first = 0;
    if (!c.transient.Take(kTableLength, first)) {
        // A full range: finish the frame rather than write over entries the
        // GPU may still read.
        SubmitAndWait();
        frameViews.tables.clear();
        frameViews.upload = c.uploadGeneration;
        frameViews.transitions = c.transitionGeneration;
        c.transient.Take(kTableLength, first);
    }
    CopyTable(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, c.shaderViewHeap.Cpu(first), c.viewHeap,
              views);
    frameViews.tables.emplace(views, first);
    viewTable = c.shaderViewHeap.Gpu(first);
}

// One description for every kind of draw. By default it is a single instance of a triangle list
// without indices; each public function changes only what it needs.
struct DrawCall {
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    bool indexed = false;
    int count = 0;
    int firstVertex = 0;
    // In bytes, not in indices; DrawPrimitives divides it by the width of the index format.
    std::uint64_t indexOffset = 0;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
    int instances = 1;
    int baseVertex = 0;
    int baseInstance = 0;
    // When set, this list replaces the single draw's counts and offsets, and firstIndex of each
    // entry is already in indices.
    const IndexedDraw* draws = nullptr;
    int drawCount = 0;
    // From 0 on it names a run of the cull pass and takes precedence over `draws`; -1 means no
    // run.
    int culledRun = -1;
};

// The order here matters. Textures are readied and tables made first, because that may finish the
// frame list; only then are the list, target, layout and views fetched. The pipeline comes next,
// then the root parameters and buffers, and the draw itself last. Each step compares with `bound`
// and records only what changed.
void DrawPrimitives(const DrawCall& call) {
    Context& c = Ctx();
    // Multi-draws and culled runs pass this check with a count and instance number of 1, which are
    // not their real ones.
    if (!Ready() || call.count <= 0 || call.instances <= 0) return;
    ProgramRecord* program = ProgramAt(c.draw.program);
    if (program == nullptr) return;

    // A table has 32 entries, so textures past that number are neither readied nor put in a table.
    const std::uint32_t textureCount =
        static_cast<std::uint32_t>(std::min<std::size_t>(program->textures.size(), 32));
    // The same four values are built again after the transitions, because readying a texture can
    // itself move the transition generation.
    const TextureStamps stamps{program->serial, c.textureGeneration, c.transitionGeneration,
                               c.generation};
    // The program's textures go to the shader-read state once per change of
    // program, slot bindings or texture states: a texture that leaves that
    // state advances the transition generation. Depth textures are read
    // like any other; a multisampled one is no sampler2D and reads the null
    // view, as OpenGL reads nothing through a renderbuffer's id.
    if (stamps != readyStamps) {
        for (std::uint32_t j = 0; j < textureCount; ++j) {
            if (TextureRecord* t = SampledTexture(*program, j)) {
                Transition(t->res, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                       D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
            }
        }
        ++c.textureReadies;
        // Read after the transitions: none of them may have moved it on.
        readyStamps = TextureStamps{program->serial, c.textureGeneration, c.transitionGeneration,
                                    c.generation};
    }
    // The two tables the program reads its units from, made again when the
    // textures or the frame's transient range changed.
    if (TableStamps{readyStamps, c.uploadGeneration} != tableStamps) {
        MakeTextureTables(*program, textureCount);
        ++c.textureConstantBuilds;
        // Making them may have finished the frame list and begun another.
        tableStamps = TableStamps{readyStamps, c.uploadGeneration};
    }

    // Fetched only now; a pointer taken before the tables were made could belong to a list already
    // submitted.
    ID3D12GraphicsCommandList* list = List();
    const TargetBinding target = BindTarget();
    VertexArrayRecord* va = CurrentVertexArray();
    LayoutCacheEntry* entry = &LayoutFor(*program, va);
    std::vector<D3D12_VERTEX_BUFFER_VIEW> scratch;
    const std::vector<D3D12_VERTEX_BUFFER_VIEW>& views = ViewsFor(entry, *program, va, scratch);
    // Taken after ViewsFor, which may have moved `entry` to a rebuilt layout. The pipeline must
    // match the layout the views were built for.
    const LayoutCacheEntry& layout = *entry;

    // Nothing in `bound` can be relied on for this list any more. The root signature is set first,
    // as the root parameters below depend on it, and then viewport, pipeline and the rest are
    // marked as not sent.
    if (c.rebindRoot) {
        list->SetGraphicsRootSignature(c.root);
        c.draw.viewportDirty = true;
        c.draw.currentPipeline = nullptr;
        bound = Bound{};
        c.rebindRoot = false;
    }
    const bool lines = call.topology == D3D_PRIMITIVE_TOPOLOGY_LINELIST;
    const DrawState& s = c.draw;
    PipelineSnapshot snapshot;
    snapshot.program = program->serial;
    snapshot.layout = layout.serial;
    snapshot.blend = s.blend;
    snapshot.compare = s.compare;
    // For example, depth test and culling on a target with a depth view give 1 + 4 + 64 = 69.
    snapshot.flags = static_cast<std::uint8_t>(
        (s.depthTest ? 1 : 0) | (s.depthWrite ? 2 : 0) | (s.culling ? 4 : 0) |
        (s.wireframe ? 8 : 0) | (s.alphaToCoverage ? 16 : 0) | (lines ? 32 : 0) |
        (target.hasDepth ? 64 : 0) | (target.reversed ? 128 : 0));
    snapshot.colorMask = s.colorMask;
    snapshot.colorFormat = target.colorCount > 0 ? target.colorFormat : DXGI_FORMAT_UNKNOWN;
    snapshot.depthFormat = target.hasDepth ? target.depthFormat : DXGI_FORMAT_UNKNOWN;
    snapshot.samples = target.samples;
    ID3D12PipelineState* pipeline = nullptr;
    // The pipeline bound last must also be the one the context names as current; clearing
    // currentPipeline is thus enough to make the next draw choose again.
    if (c.draw.currentPipeline != nullptr && bound.pipelineValid &&
        bound.pipeline == c.draw.currentPipeline && bound.snapshot == snapshot) {
        pipeline = bound.pipeline;
    } else {
        pipeline = PipelineFor(*program, c.draw.program, layout, target, lines);
        // Leaves before `bound` takes the new snapshot, so the next draw with this state asks
        // PipelineFor again instead of reusing an older pipeline.
        if (pipeline == nullptr) return;
    }
    // Different snapshots can lead to the same pipeline, for instance after a layout was rebuilt
    // with the same key; then only the snapshot is updated.
    if (pipeline != c.draw.currentPipeline) {
        list->SetPipelineState(pipeline);
        c.draw.currentPipeline = pipeline;
    }
    bound.pipeline = pipeline;
    bound.snapshot = snapshot;
    bound.pipelineValid = true;
    ApplyViewport(list);
    if (bound.topology != call.topology) {
        list->IASetPrimitiveTopology(call.topology);
        bound.topology = call.topology;
    }
    // Constants uploaded in an earlier generation no longer count, even if their values are the
    // same. Both sets are marked as changed so that each gets memory of the current generation.
    if (program->uploadStamp != c.uploadGeneration) {
        program->vertexChanged = program->pixelChanged = true;
        program->uploadStamp = c.uploadGeneration;
    }
    // New memory is taken at every change instead of writing over the old block, which draws
    // already recorded may still read.
    if (program->vertexChanged || program->vertexAddress == 0) {
        program->vertexAddress = UploadConstants(program->vertexConstants);
        program->vertexChanged = false;
    }
    if (program->pixelChanged || program->pixelAddress == 0) {
        program->pixelAddress = UploadConstants(program->pixelConstants);
        program->pixelChanged = false;
    }
    // Root parameters 0 and 1 are the vertex and pixel constants, 2 is the four depth-mode
    // numbers, 3 the view table and 4 the sampler table. These indices must agree with the root
    // signature in the context.
    if (!bound.rootValid || bound.vertexAddress != program->vertexAddress) {
        list->SetGraphicsRootConstantBufferView(0, program->vertexAddress);
        bound.vertexAddress = program->vertexAddress;
    }
    if (!bound.rootValid || bound.pixelAddress != program->pixelAddress) {
        list->SetGraphicsRootConstantBufferView(1, program->pixelAddress);
        bound.pixelAddress = program->pixelAddress;
    }
    if (!bound.rootValid || bound.viewTable != viewTable.ptr) {
        list->SetGraphicsRootDescriptorTable(3, viewTable);
        bound.viewTable = viewTable.ptr;
    }
    if (!bound.rootValid || bound.samplerTable != samplerTable.ptr) {
        list->SetGraphicsRootDescriptorTable(4, samplerTable);
        bound.samplerTable = samplerTable.ptr;
    }
    float mode[4];
    const Matrix& projection = detail::drawState.projection;
    DepthMode(target.reversed, &projection.m0, mode);
    // The mode depends on the projection, so a new projection can send these numbers again while
    // the pipeline stays as it is.
    if (!bound.rootValid || std::memcmp(bound.depthMode, mode, 16) != 0) {
        list->SetGraphicsRoot32BitConstants(2, 4, mode, 0);
        std::memcpy(bound.depthMode, mode, 16);
    }
    // Set only after all five parameters were written, so from here on the comparisons alone
    // decide.
    bound.rootValid = true;
    // The depth texture keeps the mode of the latest draw that had depth writes on under reversed
    // depth; a later draw with writes on replaces it.
    if (target.reversed && c.draw.depthWrite) {
        if (TextureRecord* depth = TextureAt(target.depthTexture)) {
            std::memcpy(depth->depthMode, mode, 16);
        }
    }
    // Slots bound by an earlier draw beyond this number stay bound, but the current input layout
    // does not read them.
    if (!views.empty() && !SameViews(views, bound.views)) {
        list->IASetVertexBuffers(0, static_cast<UINT>(views.size()), views.data());
        bound.views = views;
    }
    // The draw calls take unsigned numbers, so a negative base instance counts as 0 instead of
    // turning into a huge one.
    const UINT baseInstance = static_cast<UINT>(std::max(call.baseInstance, 0));
    if (call.indexed) {
        BufferRecord* indices = va != nullptr ? BufferAt(va->elementBuffer) : nullptr;
        // Indexed draws take their indices from the vertex array's element buffer; without one
        // nothing is drawn, though the state recorded above stays in `bound` and remains true of
        // the list.
        if (indices == nullptr) return;
        std::uint64_t size = 0;
        const std::uint64_t address = BufferAddress(*indices, size);
        const D3D12_INDEX_BUFFER_VIEW view{address, static_cast<UINT>(size), call.indexFormat};
        // As with vertex views, the structure has no padding, so comparing its bytes is exact.
        if (std::memcmp(&view, &bound.indices, sizeof view) != 0) {
            list->IASetIndexBuffer(&view);
            bound.indices = view;
        }
        if (call.culledRun >= 0) {
            // The cull pass wrote one record per draw of the run, hidden
            // draws with no instances.
            ID3D12Resource* arguments = nullptr;
            std::uint64_t offset = 0;
            std::uint32_t n = 0;
            // Without a draw signature, or when there are no arguments for this run, the run draws
            // nothing; there is no direct fallback because the draw list is not known here.
            if (c.drawSignature != nullptr &&
                CulledRunArguments(call.culledRun, arguments, offset, n)) {
                list->ExecuteIndirect(c.drawSignature, n, arguments, offset, nullptr, 0);
            }
            return;
        }
        if (call.draws != nullptr) {
            const std::vector<IndexedDraw> draws = DrawsWithWork(call.draws, call.drawCount);
            if (draws.empty()) return;
            // The limit counts draws left after filtering. With a limit of 32, a batch of 40 with
            // 10 empty draws leaves 30 and is drawn directly, while 32 full draws become one
            // indirect call.
            if (static_cast<std::int32_t>(draws.size()) >= c.batchLimit &&
                c.drawSignature != nullptr) {
                // Twenty bytes per draw: five 32-bit numbers. If no memory is given, the code goes
                // on to the loop of direct draws below.
                const UploadSpan span = Allocate(draws.size() * 20, 16);
                if (span.cpu != nullptr) {
                    for (std::size_t i = 0; i < draws.size(); ++i) {
                        // The order is fixed by D3D12_DRAW_INDEXED_ARGUMENTS: index count,
                        // instance count, first index, base vertex, first instance. The base
                        // vertex is signed there, and the cast keeps its bits: -4 travels as
                        // 0xFFFFFFFC.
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
        // Turns the byte offset into a first index: 12 bytes are index 6 with 16-bit indices and
        // index 3 with 32-bit ones. An offset that is no multiple of the width is rounded down.
        const std::uint64_t width = call.indexFormat == DXGI_FORMAT_R32_UINT ? 4 : 2;
        list->DrawIndexedInstanced(static_cast<UINT>(call.count), static_cast<UINT>(call.instances),
                                   static_cast<UINT>(call.indexOffset / width), call.baseVertex,
                                   baseInstance);
        return;
    }
    list->DrawInstanced(static_cast<UINT>(call.count), static_cast<UINT>(call.instances),
                        static_cast<UINT>(std::max(call.firstVertex, 0)), baseInstance);
}

// Draws the shapes still waiting in the immediate batch. Blend and scissor changes call it before
// they store anything, so that shapes queued earlier are drawn with the state they were queued
// under.
void FlushBatch() { Shapes().Flush(); }

}  // namespace

void ForgetDrawState() {
    // Drops every address, table and stamp this file keeps between draws, all together: a table
    // handle cleared while its stamp stayed would look current, and DrawPrimitives would bind a
    // null table. The pipelines live in the context and are not touched here.
    bound = Bound{};
    genericUploads = {};
    loose = LayoutCacheEntry{};
    readyStamps = TextureStamps{};
    tableStamps = TableStamps{};
    viewTable = samplerTable = D3D12_GPU_DESCRIPTOR_HANDLE{};
    frameViews = FrameViews{};
}

void ReadLineSupport() {
    Context& c = Ctx();
    FeatureOptions19 options{};
    // If the query fails, narrowLines keeps the value it had. Both options are needed: one for the
    // rasterizer description used in the stream, the other for the line mode itself.
    if (c.device != nullptr &&
        SUCCEEDED(c.device->CheckFeatureSupport(kFeatureOptions19, &options, sizeof options))) {
        c.narrowLines = options.rasterizerDesc2Supported != FALSE &&
                        options.narrowQuadrilateralLinesSupported != FALSE;
    }
}

// Only stores the rectangle, with the full depth range 0 to 1; ApplyViewport sends it at the next
// draw. The immediate batch is not flushed.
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

// This setter and those after it change only stored state, without flushing the batch. The next
// DrawPrimitives sees the difference in its snapshot and picks another pipeline, so setting a
// value and setting it back between draws costs nothing on the list.
void SetCulling(bool enabled) { Ctx().draw.culling = enabled; }
void SetDepthWrite(bool enabled) { Ctx().draw.depthWrite = enabled; }
void SetDepthTest(bool enabled) { Ctx().draw.depthTest = enabled; }
void SetWireframe(bool enabled) { Ctx().draw.wireframe = enabled; }
void SetAlphaToCoverage(bool enabled) { Ctx().draw.alphaToCoverage = enabled; }
void SetColorWrite(bool r, bool g, bool b, bool a) {
    // The bits are those of Direct3D's own write mask, so PipelineFor passes the value on
    // unchanged: red, green and blue without alpha give 7.
    Ctx().draw.colorMask =
        static_cast<std::uint8_t>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
}
void SetDepthCompare(DepthCompare compare) {
    // Kept as the caller gave it, so DepthCompareInUse returns the same value on a reversed target
    // too.
    Ctx().draw.compare = static_cast<std::int32_t>(compare);
}
DepthCompare DepthCompareInUse() { return static_cast<DepthCompare>(Ctx().draw.compare); }

void BeginBlend(Blend mode) {
    const auto value = static_cast<std::int32_t>(mode);
    // The mode is held twice, in the shared draw state and in this device's state. The shared one
    // decides whether anything changes, so both must be written together, as here and in EndBlend.
    if (value == detail::drawState.blendMode) return;
    // Must come before the two writes; afterwards the waiting shapes would be drawn with the new
    // mode.
    FlushBatch();
    detail::drawState.blendMode = value;
    Ctx().draw.blend = value;
}

void EndBlend() {
    if (detail::drawState.blendMode == 0) return;
    FlushBatch();
    // Goes back to mode 0, not to the mode before BeginBlend: blend modes do not nest.
    detail::drawState.blendMode = 0;
    Ctx().draw.blend = 0;
}

void BeginScissor(int x, int y, int width, int height) {
    FlushBatch();
    DrawState& s = Ctx().draw;
    s.scissor[0] = x;
    s.scissor[1] = y;
    // Stored as edges, the form D3D12_RECT wants: x 10, y 20, width 100 and height 50 become 10,
    // 20, 110, 70.
    s.scissor[2] = x + width;
    s.scissor[3] = y + height;
    s.scissorOn = true;
    s.viewportDirty = true;
}

void EndScissor() {
    FlushBatch();
    // The rectangle itself stays stored; with the flag down, ApplyViewport sends the large one in
    // its place.
    Ctx().draw.scissorOn = false;
    Ctx().draw.viewportDirty = true;
}

void PrepareContext(int width, int height) {
    // Puts the stored state at its starting values and clears the target. The values are written
    // straight into the state, with no flush of the batch.
    Context& c = Ctx();
    DrawState& s = c.draw;
    s.depthTest = false;
    s.depthWrite = true;
    // Taken from the shared state instead of reset, so the two copies of the blend mode agree from
    // the start.
    s.blend = detail::drawState.blendMode;
    s.compare = static_cast<std::int32_t>(DepthCompare::LessEqual);
    s.culling = true;
    s.wireframe = false;
    s.alphaToCoverage = false;
    s.colorMask = 0x0F;
    // The value OpenGL gives an attribute without an array: x, y and z at 0 and w at 1.
    for (auto& value : s.defaults) value = {0.0f, 0.0f, 0.0f, 1.0f};
    // Views of constant values read the defaults.
    ++c.dynamicGeneration;
    // Framebuffer 0 is chosen and a rebind requested before the clear, so that the clear does not
    // go to a target bound earlier.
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
    // Called for their effect; the ids they return are not needed here.
    DefaultProgramId();
    DefaultTextureId();
    // Waiting shapes are drawn before the projection and the model view change further down.
    FlushBatch();
    int width = 0, height = 0;
    // When the surface gives no size, the one the context last had is used.
    if (!detail::SurfaceSize(width, height)) {
        width = c.width;
        height = c.height;
    }
    // With no area there is no projection to compute, so the shared state keeps its earlier sizes
    // and matrices.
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
    // The index format stays at its 16-bit default, so the first index becomes bytes by a factor
    // of 2, which DrawPrimitives divides out again: 6 becomes 12 and then 6. A negative first
    // index counts as 0.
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
    // Passed on unchecked; DrawPrimitives raises a negative value to 0, while a negative base
    // vertex is kept.
    d.baseInstance = baseInstance;
    DrawPrimitives(d);
}

void MultiDrawElementsBase(const IndexedDraw* draws, int count) {
    if (draws == nullptr || count <= 0) return;
    // A single draw skips the filter and the copy of the list; if it is empty, the checks at the
    // start of DrawPrimitives drop it.
    if (count == 1) {
        DrawElementsBase(draws[0].firstIndex, draws[0].indexCount, draws[0].baseVertex,
                         draws[0].instanceCount, draws[0].baseInstance);
        return;
    }
    // Every draw of the batch is checked on its own: an empty one is skipped
    // and the others still draw, as on OpenGL.
    DrawCall d;
    d.indexed = true;
    // These two only let the call through the check in DrawPrimitives; the real numbers are in the
    // list, which is read during this call and not kept.
    d.count = 1;
    d.instances = 1;
    d.draws = draws;
    d.drawCount = count;
    DrawPrimitives(d);
}

void DrawCulledRun(int run) {
    DrawCall d;
    d.indexed = true;
    // A placeholder to pass the check on the count; how many draws there are comes from the cull
    // pass's arguments.
    d.count = 1;
    d.culledRun = run;
    DrawPrimitives(d);
}

void Draw(Primitive primitive, int first, int count) {
    DrawCall d;
    // Any primitive other than lines is drawn as a triangle list.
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
    // Already in bytes, unlike the `first` of the DrawElements functions, so it is not scaled by
    // the index width here.
    d.indexOffset = offset;
    DrawPrimitives(d);
}

}  // namespace quorin::core::rhi::d3d12
