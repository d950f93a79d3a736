/*
 * Packs unskinned indexed meshes into large shared vertex and index buffers, so that many meshes
 * use one vertex array. Creating a mesh first recovers ranges whose frames have retired, then
 * takes a vertex range and an index range from a pool with the same tangent layout, making a new
 * pool if none has room, and copies the data there. Releasing a mesh queues its ranges under the
 * current frame mark instead of freeing them at once. Pools last for one device generation, and a
 * mesh refers to its pool by index plus one, so 0 means not pooled.
 */
#include "core/rhi/geometry_pool.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/api.h"

namespace quorin::core::rhi {
namespace detail {

// Best fit: picks the shortest free range that is long enough, hands out its front and keeps the
// rest free. Taking 30 from a range of 100 at 0 returns first = 0 and leaves 70 at 30. Both maps
// describe the same ranges and must change together.
bool Ranges::Take(int length, int& first) {
    auto it = byLength_.lower_bound(length);
    if (it == byLength_.end()) return false;
    const int size = it->first;
    first = it->second;
    byLength_.erase(it);
    byStart_.erase(first);
    if (size > length) {
        byStart_[first + length] = size - length;
        byLength_.emplace(size - length, first + length);
    }
    return true;
}

// Several free ranges can share a length, so the start decides which entry goes; erasing by length
// alone would lose the others.
void Ranges::EraseLength(int length, int first) {
    auto [lo, hi] = byLength_.equal_range(length);
    for (auto it = lo; it != hi; ++it) {
        if (it->second == first) {
            byLength_.erase(it);
            return;
        }
    }
}

// Joins the returned range with free neighbours on both sides, so no two free ranges ever touch.
// With 0..10 and 20..25 free, giving back 10..20 first absorbs the right one, then extends the
// left one to length 25. The range must not already be free.
void Ranges::Give(int first, int length) {
    auto next = byStart_.lower_bound(first);
    if (next != byStart_.end() && next->first == first + length) {
        length += next->second;
        EraseLength(next->second, next->first);
        next = byStart_.erase(next);
    }
    if (next != byStart_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == first) {
            EraseLength(previous->second, previous->first);
            previous->second += length;
            byLength_.emplace(previous->second, previous->first);
            return;
        }
    }
    byStart_[first] = length;
    byLength_.emplace(length, first);
}

void Ranges::Reset(int length) {
    byStart_.clear();
    byLength_.clear();
    Give(0, length);
}

}  // namespace detail

namespace {

using detail::kPoolIndices;
using detail::kPoolVertices;
using detail::Ranges;

struct Stream {
    unsigned location;
    int components;
    ComponentType type;
    bool normalised;
    int bytesPerVertex;
};

// The position in this table is also the index into Pool::buffers and the case in StreamData, so
// the three must change together.
constexpr Stream kStreams[6] = {
    {0, 3, ComponentType::Float, false, 12}, {1, 2, ComponentType::Float, false, 8},
    {2, 3, ComponentType::Float, false, 12}, {3, 4, ComponentType::UnsignedByte, true, 4},
    {4, 4, ComponentType::Float, false, 16}, {5, 2, ComponentType::Float, false, 8},
};
constexpr int kTangentStream = 4;

struct Pool {
    bool hasTangents = false;
    unsigned vertexArray = 0;
    unsigned indexBuffer = 0;
    unsigned buffers[6] = {0, 0, 0, 0, 0, 0};
    Ranges freeVertices;
    Ranges freeIndices;
};

// A released mesh's ranges, held back until the frame that may still draw from them has retired.
// pool counts from 1, as in Mesh.
struct RetiredRange {
    int pool = 0;
    int firstVertex = 0;
    int vertexCount = 0;
    int firstIndex = 0;
    int indexCount = 0;
    std::uint64_t frame = 0;
};

// Meshes hold positions in this vector, so single pools are never removed; the whole vector is
// cleared when the device generation changes.
std::vector<Pool> pools;
std::deque<RetiredRange> retired;
std::uint64_t generation = 0;

// On unless the variable starts with 0. It is read once, so later changes to the environment have
// no effect.
bool Enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("QUORIN_DEPOSITO");
        return !(value != nullptr && value[0] == '0');
    }();
    return enabled;
}

const void* StreamData(const Mesh& mesh, int stream) {
    switch (stream) {
        case 0:
            return mesh.vertices;
        case 1:
            return mesh.texcoords;
        case 2:
            return mesh.normals;
        case 3:
            return mesh.colors;
        case 4:
            return mesh.tangents;
        default:
            return mesh.texcoords2;
    }
}

// Accepts meshes not yet uploaded that have every stream except tangents, which are optional, and
// no bone or animation data. The size limits ensure that an accepted mesh fits an empty pool.
bool Eligible(const Mesh& mesh) {
    if (!Enabled()) return false;
    if (mesh.vaoId != 0 || mesh.pool != 0) return false;
    if (mesh.indices == nullptr || mesh.vertices == nullptr || mesh.texcoords == nullptr ||
        mesh.normals == nullptr || mesh.colors == nullptr || mesh.texcoords2 == nullptr) {
        return false;
    }
    if (mesh.boneIds != nullptr || mesh.boneWeights != nullptr || mesh.animVertices != nullptr ||
        mesh.boneCount >= 1) {
        return false;
    }
    if (mesh.vertexCount < 1 || mesh.vertexCount > kPoolVertices) return false;
    // Comparing before multiplying keeps triangleCount * 3 from overflowing.
    if (mesh.triangleCount <= 0 || mesh.triangleCount > kPoolIndices / 3) return false;
    const int indexCount = mesh.triangleCount * 3;
    return ((indexCount + 1) & ~1) <= kPoolIndices;
}

bool MakePool(bool hasTangents) {
    Pool pool;
    pool.hasTangents = hasTangents;
    pool.vertexArray = CreateVertexArray();
    if (pool.vertexArray == 0) return false;
    // The attributes and the index buffer are set up while this vertex array is bound, so that it
    // records them for every mesh in the pool.
    BindVertexArray(pool.vertexArray);
    for (int s = 0; s < 6; ++s) {
        if (s == kTangentStream && !hasTangents) continue;
        const Stream& stream = kStreams[s];
        pool.buffers[s] = CreateVertexBuffer(nullptr, stream.bytesPerVertex * kPoolVertices, false);
        SetVertexAttribute(stream.location, stream.components, stream.type, stream.normalised, 0,
                           0);
        EnableVertexAttribute(stream.location);
    }
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Attributes without a buffer in this pool are switched off, and the tangent one reads as
    // zeros.
    if (!hasTangents) DisableVertexAttribute(4, zero);
    DisableVertexAttribute(6, zero);
    DisableVertexAttribute(7, nullptr);
    pool.indexBuffer = CreateIndexBuffer(nullptr, kPoolIndices * 2);
    UnbindVertexArray();
    UnbindVertexBuffer();
    pool.freeVertices.Reset(kPoolVertices);
    pool.freeIndices.Reset(kPoolIndices);
    pools.push_back(std::move(pool));
    platform::LogMessage(platform::LogLevel::Info,
                         "DEPOSITO: [%u] novo, %s tangentes (%i vertices, %i indices)",
                         static_cast<unsigned>(pools.size()), hasTangents ? "com" : "sem",
                         kPoolVertices, kPoolIndices);
    return true;
}

}  // namespace

namespace detail {
int PoolCount() { return static_cast<int>(pools.size()); }
}  // namespace detail

bool CreatePooledMesh(Mesh& mesh) {
    if (!Eligible(mesh)) return false;
    const int n = mesh.vertexCount;
    // Index counts are rounded up to even, 9 becoming 10. As ranges start at 0 and have even
    // lengths, every offset and size in 16-bit indices is a multiple of four bytes.
    const int k = (mesh.triangleCount * 3 + 1) & ~1;
    const bool tangents = mesh.tangents != nullptr;

    const std::uint64_t current = DeviceGeneration();
    // A new device generation makes the recorded pools and pending ranges meaningless, so they are
    // dropped before anything is taken from them.
    if (current != generation) {
        generation = current;
        pools.clear();
        retired.clear();
    }
    // Ranges are queued in release order, so the loop can stop at the first whose frame has not
    // retired.
    while (!retired.empty() && FrameRetired(retired.front().frame)) {
        const RetiredRange range = retired.front();
        retired.pop_front();
        if (range.pool >= 1 && range.pool <= static_cast<int>(pools.size())) {
            Pool& pool = pools[static_cast<std::size_t>(range.pool - 1)];
            pool.freeVertices.Give(range.firstVertex, range.vertexCount);
            pool.freeIndices.Give(range.firstIndex, range.indexCount);
        }
    }

    int poolNumber = 0, firstVertex = 0, firstIndex = 0;
    for (std::size_t i = 0; i < pools.size() && poolNumber == 0; ++i) {
        Pool& pool = pools[i];
        if (pool.hasTangents != tangents) continue;
        if (!pool.freeVertices.Take(n, firstVertex)) continue;
        // The mesh needs both ranges in the same pool, so the vertices go back before the next
        // pool is tried.
        if (!pool.freeIndices.Take(k, firstIndex)) {
            pool.freeVertices.Give(firstVertex, n);
            continue;
        }
        poolNumber = static_cast<int>(i) + 1;
    }
    if (poolNumber == 0) {
        if (!MakePool(tangents)) return false;
        Pool& pool = pools.back();
        if (!pool.freeVertices.Take(n, firstVertex)) return false;
        if (!pool.freeIndices.Take(k, firstIndex)) return false;
        poolNumber = static_cast<int>(pools.size());
    }

    const Pool& pool = pools[static_cast<std::size_t>(poolNumber - 1)];
    for (int s = 0; s < 6; ++s) {
        if (pool.buffers[s] == 0) continue;
        const int bytes = kStreams[s].bytesPerVertex;
        WriteFreshBuffer(pool.buffers[s], StreamData(mesh, s), n * bytes, firstVertex * bytes);
    }
    // Indices keep their own values; the draw adds the first vertex as base vertex.
    if ((mesh.triangleCount * 3) % 2 == 0) {
        WriteFreshBuffer(pool.indexBuffer, mesh.indices, mesh.triangleCount * 6, firstIndex * 2);
    } else {
        // An odd count is copied and padded with one zero, because writing k indices straight from
        // the mesh would read past its array. The draw count still comes from triangleCount.
        std::vector<unsigned short> padded(mesh.indices, mesh.indices + mesh.triangleCount * 3);
        padded.push_back(0);
        WriteFreshBuffer(pool.indexBuffer, padded.data(), k * 2, firstIndex * 2);
    }
    // Written after the uploads, so a false return leaves the mesh unchanged. The vertex array is
    // shared with the rest of the pool and must not be deleted with one mesh.
    mesh.vboId = nullptr;
    mesh.vaoId = pool.vertexArray;
    mesh.pool = poolNumber;
    mesh.poolFirstVertex = firstVertex;
    mesh.poolFirstIndex = firstIndex;
    return true;
}

void ReleasePooledMesh(Mesh mesh) {
    // Ranges from an earlier device generation no longer exist and are not queued. The vertex and
    // triangle counts must still be those used at creation, as they give the lengths to return.
    if (mesh.pool != 0 && DeviceGeneration() == generation) {
        RetiredRange range;
        range.pool = mesh.pool;
        range.firstVertex = mesh.poolFirstVertex;
        range.vertexCount = mesh.vertexCount;
        range.firstIndex = mesh.poolFirstIndex;
        range.indexCount = (mesh.triangleCount * 3 + 1) & ~1;
        range.frame = FrameMark();
        retired.push_back(range);
    }
    // The CPU arrays are freed whether or not ranges were queued. The mesh came by value, so the
    // caller's copy keeps pointers that must not be used again.
    std::free(mesh.vertices);
    std::free(mesh.texcoords);
    std::free(mesh.normals);
    std::free(mesh.colors);
    std::free(mesh.tangents);
    std::free(mesh.texcoords2);
    std::free(mesh.indices);
}

}  // namespace quorin::core::rhi
