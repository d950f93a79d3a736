// Direct3D 12 buffers and vertex arrays. Static buffers live in default-heap
// memory: up to 8 MiB in a best-fit range of a shared 32 MiB page, larger ones
// in a buffer of their own. Dynamic buffers live in a CPU copy that goes into
// the frame's upload memory the first time a draw needs it after a change or
// after that memory was recycled.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// Vertex, constant and index reads in one combined state, since the same page or buffer may be
// bound for more than one of them. The direct-list path of WriteStatic leaves its target in this
// state.
const D3D12_RESOURCE_STATES kBufferRead =
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER | D3D12_RESOURCE_STATE_INDEX_BUFFER;

// Gives out the most recently freed id first and grows the table otherwise. A reused slot is not
// cleared here; CreateBufferRecord does that. Take references into c.buffers after this call,
// since growth may move the records.
std::uint32_t NewBuffer() {
    Context& c = Ctx();
    if (!c.freeBuffers.empty()) {
        const std::uint32_t id = c.freeBuffers.back();
        c.freeBuffers.pop_back();
        return id;
    }
    c.buffers.emplace_back();
    return static_cast<std::uint32_t>(c.buffers.size() - 1);
}

// The resource and byte offset a static buffer's bytes live at.
Resource* StaticHome(BufferRecord& r, std::uint64_t& base) {
    Context& c = Ctx();
    // A page of -1 means the buffer is not in a shared page. Inside a page the base has to be
    // added to each buffer-relative offset, or a write lands in a neighbour's bytes.
    if (r.page >= 0) {
        base = r.offset;
        return &c.pages[static_cast<std::size_t>(r.page)].res;
    }
    base = 0;
    return r.res.resource != nullptr ? &r.res : nullptr;
}

// Copies the bytes into upload memory at once, so the caller's data may go away after the call,
// and records a GPU copy from there. The offset counts from the start of the buffer and is not
// checked here: callers keep offset + size within the capacity. With no home, no bytes or no
// upload memory the write is dropped silently.
void WriteStatic(BufferRecord& r, const void* data, std::uint64_t size, std::uint64_t offset) {
    std::uint64_t base = 0;
    Resource* home = StaticHome(r, base);
    if (home == nullptr || size == 0) return;
    const UploadSpan span = Allocate(size, 16);
    if (span.cpu == nullptr) return;
    if (data != nullptr) {
        std::memcpy(span.cpu, data, size);
    } else {
        std::memset(span.cpu, 0, size);
    }
    if (ID3D12GraphicsCommandList* copy = CopyList()) {
        // Buffers stay in the common state: the copy queue writes them and
        // draws read them through implicit promotion, with no transition.
        copy->CopyBufferRegion(home->resource, base + offset, span.resource, span.offset, size);
        Copied(size);
        return;
    }
    // The state belongs to the whole resource, so for a paged buffer this moves all its neighbours
    // too. The two transitions order the copy after earlier reads in the list and before later
    // ones.
    Transition(*home, D3D12_RESOURCE_STATE_COPY_DEST);
    List()->CopyBufferRegion(home->resource, base + offset, span.resource, span.offset, size);
    Transition(*home, kBufferRead);
}

bool CreateStatic(BufferRecord& r, const void* data, std::uint64_t size) {
    Context& c = Ctx();
    // Views that draws keep may name the memory this takes.
    ++c.staticGeneration;
    const std::uint64_t rounded = RoundedBufferSize(size);
    int page = -1;
    std::uint64_t offset = 0;
    if (rounded <= kPagedBufferLimit) {
        // Take fills page and offset when an existing page has room. Otherwise a page is added and
        // this buffer becomes its first range, at offset 0.
        if (!c.pagePlan.Take(size, page, offset)) {
            ID3D12Resource* resource =
                CreateBuffer(kBufferPageSize, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COMMON);
            // Returning before AddPage keeps the plan and c.pages in step when the allocation
            // fails. The plan's page number is used as an index into c.pages, so the two must grow
            // together.
            if (resource == nullptr) return false;
            page = c.pagePlan.AddPage(size);
            offset = 0;
            c.pages.push_back(BufferPage{Resource{resource, D3D12_RESOURCE_STATE_COMMON}});
        }
        r.page = page;
        r.offset = offset;
        r.gpu =
            c.pages[static_cast<std::size_t>(page)].res.resource->GetGPUVirtualAddress() + offset;
    } else {
        ID3D12Resource* resource =
            CreateBuffer(rounded, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COMMON);
        if (resource == nullptr) return false;
        r.res = Resource{resource, D3D12_RESOURCE_STATE_COMMON};
        r.gpu = resource->GetGPUVirtualAddress();
    }
    // New memory may hold another buffer's old bytes: the whole range is written.
    std::vector<std::uint8_t> bytes(size, 0);
    if (data != nullptr && size > 0) std::memcpy(bytes.data(), data, size);
    WriteStatic(r, bytes.data(), size, 0);
    return true;
}

// Retires the memory instead of freeing it, because draws already recorded may still read it. A
// paged range waits in the current frame's list until ReturnRanges; a buffer of its own goes
// through ReleaseLater. The range size comes from r.capacity, so call this before the capacity
// changes.
void DropStatic(BufferRecord& r) {
    Context& c = Ctx();
    ++c.staticGeneration;
    if (r.page >= 0) {
        c.frames[c.frameIndex].ranges.push_back(
            RetiredRange{r.page, r.offset, RoundedBufferSize(r.capacity)});
    } else if (r.res.resource != nullptr) {
        ReleaseLater(r.res.resource);
    }
    r.res = Resource{};
    r.page = -1;
    r.offset = 0;
    r.gpu = 0;
}

// Returns the new id, or 0 when a static buffer gets no memory. A dynamic buffer needs no GPU
// memory here; BufferAddress uploads it on first use. A negative size counts as 0.
std::uint32_t CreateBufferRecord(const void* data, int size, bool dynamic) {
    Context& c = Ctx();
    const std::uint32_t id = NewBuffer();
    BufferRecord& r = c.buffers[id];
    r = BufferRecord{};
    r.live = true;
    r.dynamic = dynamic;
    r.capacity = static_cast<std::uint64_t>(std::max(size, 0));
    if (dynamic) {
        r.cpu.assign(r.capacity, 0);
        if (data != nullptr && size > 0) {
            std::memcpy(r.cpu.data(), data, static_cast<std::size_t>(size));
            r.validLength = r.capacity;
        }
        r.dirty = true;
        // An attribute may have named this id before it was live.
        ++c.dynamicGeneration;
    } else if (!CreateStatic(r, data, r.capacity)) {
        // Clearing the record also clears live, so BufferAt rejects the id while it waits for
        // reuse.
        r = BufferRecord{};
        c.freeBuffers.push_back(id);
        LogMessage(LogLevel::Warning, "DIRECTX 12: o buffer de %d bytes nao foi criado", size);
        return 0;
    }
    return id;
}

}  // namespace

// Turns an id into its record, or null for 0, an id out of range or a destroyed buffer. Don't keep
// the pointer across the creation of another buffer, which can grow the table.
BufferRecord* BufferAt(std::uint32_t id) {
    Context& c = Ctx();
    if (id == 0 || id >= c.buffers.size() || !c.buffers[id].live) return nullptr;
    return &c.buffers[id];
}

// Gives a frame's retired ranges and view slots back for reuse. The GPU must be done with that
// frame: a range returned earlier could go to a new buffer while old draws still read it.
void ReturnRanges(Frame& frame) {
    Context& c = Ctx();
    for (const RetiredRange& r : frame.ranges) c.pagePlan.Return(r.page, r.offset, r.size);
    frame.ranges.clear();
    for (const std::uint32_t view : frame.views) c.viewHeap.Free(view);
    frame.views.clear();
}

// Returns the GPU address for a draw and puts the readable length in size. A static address is
// fixed until the memory is renewed. A dynamic one holds for the current upload generation only,
// so ask again for each use rather than storing it.
std::uint64_t BufferAddress(BufferRecord& r, std::uint64_t& size) {
    Context& c = Ctx();
    if (!r.dynamic) {
        size = r.capacity;
        return r.gpu;
    }
    // A changed buffer gets a new span instead of overwriting the last one, so draws recorded
    // earlier keep the bytes they were given. Unchanged data is shared by later draws of the same
    // generation.
    if (r.dirty || r.uploadStamp != c.uploadGeneration) {
        // At least 16 bytes are taken so that an empty buffer still has an address. With 10 valid
        // bytes, 16 are allocated and zeroed, 10 are copied, and size reports 10.
        const std::uint64_t length = std::max<std::uint64_t>(r.validLength, 16);
        const UploadSpan span = Allocate(length, 16);
        // The record stays marked as out of date, so the next draw tries the upload again.
        if (span.cpu == nullptr) {
            size = 0;
            return 0;
        }
        std::memset(span.cpu, 0, length);
        if (r.validLength > 0) std::memcpy(span.cpu, r.cpu.data(), r.validLength);
        r.gpu = span.gpu;
        r.dirty = false;
        r.uploadStamp = c.uploadGeneration;
    }
    size = r.validLength;
    return r.gpu;
}

VertexArrayRecord* CurrentVertexArray() {
    Context& c = Ctx();
    const std::uint32_t id = c.draw.vertexArray;
    if (id == 0 || id >= c.vertexArrays.size() || !c.vertexArrays[id].live) return nullptr;
    return &c.vertexArrays[id];
}

// The new buffer also becomes the bound one, as SetVertexAttribute expects; on failure the binding
// becomes 0.
unsigned CreateVertexBuffer(const void* data, int size, bool dynamic) {
    if (!Ready()) {
        Ctx().draw.vertexBuffer = 0;
        return 0;
    }
    const std::uint32_t id = CreateBufferRecord(data, size, dynamic);
    Ctx().draw.vertexBuffer = id;
    return id;
}

// Index buffers are static. The id is stored in the bound vertex array, if there is one, so bind
// the array first; a failed creation stores 0 there.
unsigned CreateIndexBuffer(const void* data, int size) {
    if (!Ready()) return 0;
    const std::uint32_t id = CreateBufferRecord(data, size, false);
    if (VertexArrayRecord* va = CurrentVertexArray()) va->elementBuffer = id;
    return id;
}

// Binds the id even when the write itself is rejected. A write that does not fit is dropped whole,
// not cut short. The sum is made in 64 bits: offset 2147483000 plus size 1000 would overflow an
// int.
void WriteVertexBuffer(unsigned id, const void* data, int size, int offset) {
    Context& c = Ctx();
    BufferRecord* r = BufferAt(id);
    c.draw.vertexBuffer = id;
    if (r == nullptr || data == nullptr || size <= 0 || offset < 0 ||
        static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > r->capacity) {
        return;
    }
    if (r->dynamic) {
        std::memcpy(r->cpu.data() + offset, data, static_cast<std::size_t>(size));
        const auto end = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size);
        // A write at offset 0 starts new contents, and later ones can only extend them. From a
        // valid length of 300, writing 100 bytes at 0 gives 100, then 50 at 100 gives 150, then 20
        // at 40 leaves 150.
        r->validLength = offset == 0 ? end : std::max(r->validLength, end);
        r->dirty = true;
        ++c.dynamicGeneration;
        return;
    }
    WriteStatic(*r, data, static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(offset));
}

void WriteFreshBuffer(unsigned id, const void* data, int size, int offset) {
    WriteVertexBuffer(id, data, size, offset);
}

// Replaces the storage under the same id, so attributes that name the buffer stay attached. The
// old contents no longer count: a static buffer is zeroed, a dynamic one gets a valid length of 0.
void RenewVertexBuffer(unsigned id, int size) {
    Context& c = Ctx();
    c.draw.vertexBuffer = id;
    BufferRecord* r = BufferAt(id);
    if (r == nullptr) return;
    const std::uint64_t n = static_cast<std::uint64_t>(std::max(size, 0));
    if (r->dynamic) {
        r->capacity = n;
        r->cpu.resize(n, 0);
        r->validLength = 0;
        r->dirty = true;
        ++c.dynamicGeneration;
        return;
    }
    // The old range must be retired while r->capacity still holds its size.
    DropStatic(*r);
    r->capacity = n;
    CreateStatic(*r, nullptr, n);
}

void DestroyVertexBuffer(unsigned id) {
    Context& c = Ctx();
    BufferRecord* r = BufferAt(id);
    if (r == nullptr) return;
    ++c.dynamicGeneration;
    // A dynamic buffer's upload memory belongs to the frame, and a borrowed buffer's memory is not
    // this record's to retire. The id can be reused at once, while static memory waits for its
    // frame.
    if (!r->dynamic && !r->borrowed) DropStatic(*r);
    *r = BufferRecord{};
    c.freeBuffers.push_back(id);
    if (c.draw.vertexBuffer == id) c.draw.vertexBuffer = 0;
}

// Takes the id unchecked; BufferAt sorts out dead ones when the buffer is used.
void BindVertexBuffer(unsigned id) { Ctx().draw.vertexBuffer = id; }
void UnbindVertexBuffer() { Ctx().draw.vertexBuffer = 0; }

unsigned CreateVertexArray() {
    Context& c = Ctx();
    if (!Ready()) return 0;
    std::uint32_t id = 0;
    if (!c.freeVertexArrays.empty()) {
        id = c.freeVertexArrays.back();
        c.freeVertexArrays.pop_back();
    } else {
        c.vertexArrays.emplace_back();
        id = static_cast<std::uint32_t>(c.vertexArrays.size() - 1);
    }
    c.vertexArrays[id] = VertexArrayRecord{};
    c.vertexArrays[id].live = true;
    return id;
}

void DestroyVertexArray(unsigned id) {
    Context& c = Ctx();
    if (id == 0 || id >= c.vertexArrays.size() || !c.vertexArrays[id].live) return;
    c.vertexArrays[id] = VertexArrayRecord{};
    c.freeVertexArrays.push_back(id);
    if (c.draw.vertexArray == id) c.draw.vertexArray = 0;
}

// Id 0 is accepted and unbinds. A dead id returns false and leaves the current binding as it was.
bool BindVertexArray(unsigned id) {
    Context& c = Ctx();
    if (id != 0 && (id >= c.vertexArrays.size() || !c.vertexArrays[id].live)) return false;
    c.draw.vertexArray = id;
    return true;
}

void UnbindVertexArray() { Ctx().draw.vertexArray = 0; }

void EnableVertexAttribute(unsigned location) {
    VertexArrayRecord* va = CurrentVertexArray();
    if (va == nullptr || location >= kVertexLocations) return;
    VertexAttribute& a = va->attributes[location];
    if (a.enabled) return;
    a.enabled = true;
    ++va->layoutGeneration;
}

// Ties the attribute to the vertex buffer bound at this moment; binding another one later does not
// change it. Layout changes and binding changes are counted apart, so that a mere buffer swap need
// not look like a new input layout.
void SetVertexAttribute(unsigned location, int components, ComponentType type, bool normalised,
                        int stride, int offset) {
    VertexArrayRecord* va = CurrentVertexArray();
    if (va == nullptr || location >= kVertexLocations) return;
    VertexAttribute& a = va->attributes[location];
    const std::uint32_t buffer = Ctx().draw.vertexBuffer;
    // Having a buffer or not is part of the layout. Going from buffer 5 to 7 in the same format
    // raises only bindingGeneration; going from 0 to 7 raises both counters.
    if (a.components != components || a.type != type || a.normalised != normalised ||
        (buffer == 0) != (a.buffer == 0)) {
        ++va->layoutGeneration;
    }
    if (a.buffer != buffer || a.stride != stride || a.offset != offset) ++va->bindingGeneration;
    a.buffer = buffer;
    a.components = components;
    a.type = type;
    a.normalised = normalised;
    a.stride = stride;
    a.offset = offset;
}

// The divisor counts as layout because Direct3D 12 keeps the instance step rate in the pipeline's
// input layout.
void SetAttributeDivisor(unsigned location, int divisor) {
    VertexArrayRecord* va = CurrentVertexArray();
    if (va == nullptr || location >= kVertexLocations) return;
    VertexAttribute& a = va->attributes[location];
    if (a.divisor == divisor) return;
    a.divisor = divisor;
    ++va->layoutGeneration;
}

// The constant is four floats, kept in the draw state and not in the vertex array, so it is stored
// even with no array bound and is shared between arrays. Null keeps the previous constant.
void DisableVertexAttribute(unsigned location, const float* constant) {
    Context& c = Ctx();
    if (location >= kVertexLocations) return;
    if (constant != nullptr) {
        std::copy(constant, constant + 4, c.draw.defaults[location].begin());
        ++c.dynamicGeneration;
    }
    if (VertexArrayRecord* va = CurrentVertexArray()) {
        va->attributes[location].enabled = false;
        ++va->layoutGeneration;
    }
}

}  // namespace quorin::core::rhi::d3d12
