// Direct3D 12 queries: GPU timestamps and binary occlusion queries, each
// resolved as it is recorded into one read-back buffer that stays mapped. A
// result is there once the frame fence has passed the frame that recorded
// it; nothing waits for a query.

#include <windows.h>

#include <cstring>

#include "core/platform/log.h"
#include "core/rhi/d3d12/backend_d3d12.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/query_book.h"

namespace quorin::core::rhi::d3d12 {

namespace {

struct Queries {
    std::uint64_t generation = 0;  // the device the heaps belong to
    ID3D12QueryHeap* timestamps = nullptr;
    ID3D12QueryHeap* occlusion = nullptr;
    ID3D12Resource* readback = nullptr;
    const std::uint64_t* results = nullptr;
    std::uint64_t frequency = 1;
    QueryBook book;
    std::uint32_t open = 0;
};

Queries queries;

template <typename T>
void Release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

ID3D12QueryHeap* MakeHeap(D3D12_QUERY_HEAP_TYPE type) {
    D3D12_QUERY_HEAP_DESC d{};
    d.Type = type;
    d.Count = kQuerySlots;
    ID3D12QueryHeap* heap = nullptr;
    const HRESULT hr = Ctx().device->CreateQueryHeap(&d, IID_PPV_ARGS(&heap));
    if (FAILED(hr)) {
        LogFailure("CreateQueryHeap", hr);
        return nullptr;
    }
    return heap;
}

bool EnsureQueries() {
    Context& c = Ctx();
    if (c.device == nullptr) return false;
    if (queries.generation != c.generation) ReleaseQueries();
    if (queries.timestamps != nullptr) return true;
    Queries& q = queries;
    q.timestamps = MakeHeap(D3D12_QUERY_HEAP_TYPE_TIMESTAMP);
    if (q.timestamps != nullptr) q.occlusion = MakeHeap(D3D12_QUERY_HEAP_TYPE_OCCLUSION);
    if (q.occlusion != nullptr) {
        q.readback = CreateBuffer(kQueryReadbackBytes, D3D12_HEAP_TYPE_READBACK,
                                  D3D12_RESOURCE_STATE_COPY_DEST);
    }
    void* mapped = nullptr;
    if (q.readback != nullptr) {
        const HRESULT hr = q.readback->Map(0, nullptr, &mapped);
        if (FAILED(hr)) {
            LogFailure("Map (consultas)", hr);
            mapped = nullptr;
        }
    }
    if (mapped == nullptr) {
        Release(q.readback);
        Release(q.occlusion);
        Release(q.timestamps);
        return false;
    }
    // Nothing resolved yet reads as zero, not as whatever the memory held.
    std::memset(mapped, 0, kQueryReadbackBytes);
    q.results = static_cast<const std::uint64_t*>(mapped);
    UINT64 frequency = 0;
    q.frequency = c.queue != nullptr && SUCCEEDED(c.queue->GetTimestampFrequency(&frequency)) &&
                          frequency != 0
                      ? frequency
                      : 1;
    q.generation = c.generation;
    return true;
}

// The value the next signal of the frame fence carries.
std::uint64_t NextSignal() { return Ctx().fenceValue + 1; }

void Resolve(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, const QueryRecord& record) {
    ID3D12GraphicsCommandList* list = List();
    list->EndQuery(heap, type, record.slot);
    list->ResolveQueryData(heap, type, record.slot, 1, queries.readback,
                           std::uint64_t{QueryBook::ResultIndex(record)} * 8);
}

std::uint64_t Result(std::uint32_t id) {
    const QueryRecord* record = queries.book.At(id);
    if (record == nullptr || queries.results == nullptr || record->ready == kQueryNeverPlaced)
        return 0;
    return queries.results[QueryBook::ResultIndex(*record)];
}

}  // namespace

void ReleaseQueries() {
    Queries& q = queries;
    if (q.readback != nullptr && q.results != nullptr) q.readback->Unmap(0, nullptr);
    Release(q.readback);
    Release(q.occlusion);
    Release(q.timestamps);
    q = Queries{};
}

bool TimersSupported() { return EnsureQueries(); }
bool OcclusionQueriesSupported() { return EnsureQueries(); }

unsigned CreateQuery() {
    if (!EnsureQueries()) return 0;
    return queries.book.Create();
}

void DestroyQuery(unsigned id) {
    if (queries.open == id) queries.open = 0;
    queries.book.Destroy(id);
}

void WriteTimestamp(unsigned id) {
    if (!EnsureQueries() || !queries.book.Place(id, QueryKind::Timestamp)) return;
    QueryRecord& record = *queries.book.At(id);
    Resolve(queries.timestamps, D3D12_QUERY_TYPE_TIMESTAMP, record);
    record.ready = NextSignal();
}

void BeginOcclusionQuery(unsigned id) {
    if (!EnsureQueries() || !queries.book.Place(id, QueryKind::Occlusion)) return;
    List()->BeginQuery(queries.occlusion, D3D12_QUERY_TYPE_BINARY_OCCLUSION,
                       queries.book.At(id)->slot);
    queries.open = id;
}

void EndOcclusionQuery() {
    const std::uint32_t id = queries.open;
    queries.open = 0;
    QueryRecord* record = queries.book.At(id);
    if (record == nullptr || record->kind != QueryKind::Occlusion || queries.occlusion == nullptr)
        return;
    Resolve(queries.occlusion, D3D12_QUERY_TYPE_BINARY_OCCLUSION, *record);
    record->ready = NextSignal();
}

bool QueryReady(unsigned id) {
    const QueryRecord* record = queries.book.At(id);
    const Context& c = Ctx();
    if (record == nullptr || record->ready == kQueryNeverPlaced || record->ready == 0 ||
        c.fence == nullptr)
        return false;
    return c.fence->GetCompletedValue() >= record->ready;
}

std::uint64_t QueryTime(unsigned id) { return TicksToNanoseconds(Result(id), queries.frequency); }

int QueryValue(unsigned id) { return static_cast<int>(Result(id) & 0xFFFFFFFFu); }

}  // namespace quorin::core::rhi::d3d12
