/*
 * Turns a list of loose triangles into spatial clusters with up to three levels of detail, and
 * stores them in a file that can be loaded instead of cooking again. Cook sorts groups of
 * triangles by an interleaved position code, cuts that order into clusters, builds and welds their
 * levels, possibly in parallel, and then writes the pages from one thread. Given a header,
 * WriteTail adds the cluster table and a trailer behind the pages; LoadCookedGeometry starts from
 * that trailer. CookKey ties a file to its mesh and settings. The byte offsets in WriteTail and
 * the loader must change together.
 */
#include "core/gpu_assets/geometry_cook.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>

#include "core/gpu_assets/geometry_bytes.h"
#include "core/gpu_assets/mesh_lod.h"

namespace quorin::core {

namespace {

// A run of consecutive source vertices, one triangle or eight, that is sorted and assigned as a
// unit and so is not split between clusters.
struct Group {
    std::uint32_t code = 0;
    std::uint64_t first = 0;  // index of the group's first vertex
};

using namespace geometry_bytes;
// Fills 24 bytes, minimum before maximum; GetBox relies on the same order.
void PutBox(unsigned char* at, const BoundingBox& box) {
    PutF32(at, box.min.x);
    PutF32(at + 4, box.min.y);
    PutF32(at + 8, box.min.z);
    PutF32(at + 12, box.max.x);
    PutF32(at + 16, box.max.y);
    PutF32(at + 20, box.max.z);
}
BoundingBox GetBox(const unsigned char* at) {
    BoundingBox box;
    box.min = {GetF32(at), GetF32(at + 4), GetF32(at + 8)};
    box.max = {GetF32(at + 12), GetF32(at + 16), GetF32(at + 20)};
    return box;
}

// Maps a coordinate to one of 1024 steps along the box side, rounding down: with minimum 0 and
// extent 10, 2.5 becomes 255.75 and then 255. The lower limit on the extent avoids dividing by
// zero for a flat box. Clamping precedes the cast because converting an out-of-range float to an
// integer is undefined.
std::uint32_t Quantise(float value, float minimum, float extent) {
    const float e = std::max(extent, 0.0001f);
    float q = (value - minimum) / e * 1023.0f;
    if (!(q > 0.0f)) q = 0.0f;  // also NaN
    if (q > 1023.0f) q = 1023.0f;
    return static_cast<std::uint32_t>(q);
}

// Puts bit i of x, y and z at positions 3i, 3i+1 and 3i+2, so groups with close codes tend to lie
// close together. Ten bits per axis use 30 of the 32 bits; higher input bits are ignored. For x =
// 3, y = 1, z = 0 the result is 1 + 8 + 2 = 11.
std::uint32_t Interleave(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    std::uint32_t code = 0;
    for (std::uint32_t i = 0; i < 10; ++i) {
        code |= ((x >> i) & 1u) << (3 * i);
        code |= ((y >> i) & 1u) << (3 * i + 1);
        code |= ((z >> i) & 1u) << (3 * i + 2);
    }
    return code;
}

// Appends `count` vertices from `first`, with their tangents and second
// coordinates when the source has one of each per vertex.
void Append(Geometry& to, const Geometry& from, std::size_t first, std::size_t count) {
    const std::size_t n = from.vertices.size();
    to.vertices.insert(to.vertices.end(), from.vertices.begin() + std::ptrdiff_t(first),
                       from.vertices.begin() + std::ptrdiff_t(first + count));
    // A stream of any other length is left out rather than copied out of step with the vertices.
    // Successive calls on one target need sources with the same streams, or its streams no longer
    // match its vertex count.
    if (OnePerVertex(from.tangents.size(), n)) {
        to.tangents.insert(to.tangents.end(), from.tangents.begin() + std::ptrdiff_t(first),
                           from.tangents.begin() + std::ptrdiff_t(first + count));
    }
    if (OnePerVertex(from.texcoords2.size(), n)) {
        to.texcoords2.insert(to.texcoords2.end(), from.texcoords2.begin() + std::ptrdiff_t(first),
                             from.texcoords2.begin() + std::ptrdiff_t(first + count));
    }
}

// Merges vertices equal in every stream; first appearances keep their order.
IndexedGeometry Weld(const Geometry& level) {
    IndexedGeometry out;
    const std::size_t n = level.vertices.size();
    const bool tangents = OnePerVertex(level.tangents.size(), n);
    const bool second = OnePerVertex(level.texcoords2.size(), n);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(level.vertices.data());
    // Listing the fields as separate streams limits the comparison to these byte ranges; bytes of
    // Vertex outside them would not keep two vertices apart.
    std::vector<meshopt_Stream> streams = {
        {base + 0, 12, sizeof(Vertex)}, {base + 12, 12, sizeof(Vertex)},
        {base + 24, 4, sizeof(Vertex)}, {base + 28, 8, sizeof(Vertex)},
        {base + 36, 4, sizeof(Vertex)},
    };
    if (tangents) streams.push_back({level.tangents.data(), 16, 16});
    if (second) streams.push_back({level.texcoords2.data(), 8, 8});
    std::vector<unsigned> remap(n);
    // The null index pointer tells meshoptimizer that the input is unindexed, so the index count
    // equals the vertex count. Each remap entry is the slot of that vertex in the welded array.
    const std::size_t unique = meshopt_generateVertexRemapMulti(remap.data(), nullptr, n, n,
                                                                streams.data(), streams.size());
    out.vertices.resize(unique);
    out.tangents.resize(tangents ? unique : 0);
    out.texcoords2.resize(second ? unique : 0);
    out.indices.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.vertices[remap[i]] = level.vertices[i];
        if (tangents) out.tangents[remap[i]] = level.tangents[i];
        if (second) out.texcoords2[remap[i]] = level.texcoords2[i];
        // Indices have 16 bits. Cook limits a cluster to 16384 triangles, so full detail has at
        // most 49152 vertices, below 65536. With a limit above 21845 triangles this cast could
        // lose bits.
        out.indices[i] = static_cast<std::uint16_t>(remap[i]);
    }
    return out;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Appends the header, one record per cluster and the trailer at the current end of the file. The
// pages must be written first, because the records copy the offsets and sizes held in each
// cluster's storage.
void WriteTail(std::ofstream& out, const CookedHeader& header,
               const std::vector<PreparedCluster>& clusters) {
    const std::streamoff position = out.tellp();
    // A negative position means the stream is unusable; the fail bit makes Cook's check after
    // closing treat the file as not written.
    if (position < 0) {
        out.setstate(std::ios::failbit);
        return;
    }
    unsigned char head[kCookedHeaderBytes] = {};
    std::memcpy(head, header.magic, 4);
    PutU32(head + 4, header.version);
    PutU64(head + 8, header.key);
    PutU32(head + 16, static_cast<std::uint32_t>(header.meshVertices));
    PutU32(head + 20, static_cast<std::uint32_t>(header.meshTriangles));
    PutU32(head + 24, header.triangles);
    PutU32(head + 28, header.clusterCount);
    PutBox(head + 32, header.bounds);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    for (const PreparedCluster& cluster : clusters) {
        unsigned char record[kCookedClusterBytes] = {};
        PutBox(record, cluster.bounds);
        PutU32(record + 24, cluster.triangles);
        PutU32(record + 28, static_cast<std::uint32_t>(cluster.lastLevel));
        for (int level = 0; level < 3; ++level) {
            const auto& storage = cluster.storage[std::size_t(level)];
            // A missing level keeps its zeros, and the loader takes a zero at byte 16 of a level
            // record to mean there is no such level. The level records start at bytes 32, 64 and
            // 96.
            if (cluster.levelBytes[std::size_t(level)] == 0 || !storage) continue;
            unsigned char* at = record + 32 + 32 * level;
            PutU64(at, storage->offset);
            PutU64(at + 8, storage->size);
            PutU64(at + 16, cluster.levelBytes[std::size_t(level)]);
            PutU32(at + 24, storage->indexCount);
            PutF32(at + 28, cluster.threshold[std::size_t(level)]);
        }
        out.write(reinterpret_cast<const char*>(record), sizeof record);
    }
    // The header's position depends on the pages before it, so it is recorded here, at a fixed
    // distance from the end. Being written last, the trailer is normally missing from a file that
    // was cut short, and the loader then rejects it.
    unsigned char trailer[kCookedTrailerBytes];
    PutU64(trailer, static_cast<std::uint64_t>(position));
    std::memcpy(trailer + 8, "QLOD", 4);
    PutU32(trailer + 12, 1);
    out.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
}

}  // namespace

BoundingBox Bounds(const Geometry& geometry) { return WindBounds(geometry.vertices); }

BoundingBox GeometryBounds(const Geometry& geometry) {
    // Empty geometry gets a default box and does not reach WindBounds.
    if (geometry.vertices.empty()) return BoundingBox{};
    return Bounds(geometry);
}

// Tangents add 16 bytes per vertex and each index takes 2: 100 vertices with 300 indices come to
// 5000 bytes, or 6600 with tangents. Cook and the loader also use the stored result as a presence
// mark, with zero meaning that the level does not exist.
std::uint64_t LevelGpuBytes(const IndexedGeometry& level) {
    const std::uint64_t n = level.vertices.size();
    const std::uint64_t perVertex = OnePerVertex(level.tangents.size(), n) ? 60 : 44;
    return n * perVertex + 2ull * level.indices.size();
}

// Returns null for empty input, a vertex count that is not a multiple of three, or a job that went
// stale. Clusters are cooked independently, but pages are written afterwards in cluster order, so
// the file layout does not depend on scheduling.
std::shared_ptr<PreparedGeometry> Cook(const Geometry& geometry, const StreamBuild& build,
                                       const std::shared_ptr<CachePack>& pack,
                                       jobs::Scheduler* scheduler, const jobs::JobContext* context,
                                       const CookedHeader* header) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t vertexCount = geometry.vertices.size();
    if (vertexCount == 0 || vertexCount % 3 != 0) return nullptr;
    auto result = std::make_shared<PreparedGeometry>();
    result->bounds = Bounds(geometry);
    result->triangles = static_cast<std::uint32_t>(vertexCount / 3);
    result->keepFullDetail = build.keepFullDetail != 0;

    // Groups of eight triangles are used only when they divide the input evenly: 48 vertices make
    // two groups of 24, while 51 fall back to seventeen single triangles.
    const std::size_t groupSize = (build.groupSize == 24 && vertexCount % 24 == 0) ? 24 : 3;
    const std::size_t groupCount = vertexCount / groupSize;
    const BoundingBox& box = result->bounds;
    std::vector<Group> groups(groupCount);
    for (std::size_t k = 0; k < groupCount; ++k) {
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        for (std::size_t v = 0; v < groupSize; ++v) {
            const Vector3& p = geometry.vertices[k * groupSize + v].position;
            sx += p.x;
            sy += p.y;
            sz += p.z;
        }
        const float count = static_cast<float>(groupSize);
        groups[k].first = k * groupSize;
        groups[k].code = Interleave(Quantise(sx / count, box.min.x, box.max.x - box.min.x),
                                    Quantise(sy / count, box.min.y, box.max.y - box.min.y),
                                    Quantise(sz / count, box.min.z, box.max.z - box.min.z));
    }
    // The sort is stable, so groups with equal codes keep their source order and the same mesh
    // yields the same clusters.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.code < b.code; });

    // Converts a triangle limit into groups: 128 triangles are 128 groups of 3 vertices or 16
    // groups of 24.
    const std::size_t perCluster = std::max<std::size_t>(
        1, std::size_t(std::clamp(build.clusterTriangles, 128, 16384)) * 3 / groupSize);
    // Rounds up so the remainder gets a cluster of its own: 1000 groups at 128 each make 8
    // clusters, the last holding 104.
    const std::size_t clusterCount = (groupCount + perCluster - 1) / perCluster;
    // Both vectors reach their final size before any cluster is cooked. Each cookCluster call then
    // writes only its own element of each, and the two atomics are the only other state it
    // changes.
    result->clusters.resize(clusterCount);
    std::vector<std::array<IndexedGeometry, 3>> slots(clusterCount);
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint32_t> lodClusters{0};

    auto cookCluster = [&](std::uint64_t i) {
        if (context != nullptr && context->Stale()) {
            // One stale cluster abandons the whole cook: the flag makes Cook return null, so
            // half-filled clusters do not reach the caller.
            cancelled.store(true);
            return;
        }
        PreparedCluster& cluster = result->clusters[i];
        std::array<Geometry, 3> levels;
        const std::size_t begin = i * perCluster;
        const std::size_t end = std::min(begin + perCluster, groupCount);
        for (std::size_t k = begin; k < end; ++k) {
            Append(levels[0], geometry, groups[k].first, groupSize);
        }
        cluster.bounds = Bounds(levels[0]);
        cluster.triangles = static_cast<std::uint32_t>(levels[0].vertices.size() / 3);
        std::array<float, 3> errors{0.0f, 0.0f, 0.0f};
        if (groupSize == 24) {
            const std::size_t n = levels[0].vertices.size();
            // The coarser level keeps the first 12 of every 24 vertices, four triangles of eight,
            // so the vertex order inside a group matters. Its error is half the largest distance
            // between the first two vertices of a group. Level 2 stays empty on this path.
            for (std::size_t first = 0; first < n; first += 24) {
                Append(levels[1], levels[0], first, 12);
                const Vector3& a = levels[0].vertices[first].position;
                const Vector3& b = levels[0].vertices[first + 1].position;
                const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                errors[1] = std::max(errors[1], 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        } else if (build.lods != 0) {
            std::array<Geometry, 2> coarser;
            std::array<float, 2> coarserErrors{0.0f, 0.0f};
            BuildGeometryLods(levels[0], coarser, coarserErrors, build.groupSize == 3,
                              build.prune != 0);
            levels[1] = std::move(coarser[0]);
            levels[2] = std::move(coarser[1]);
            errors[1] = coarserErrors[0];
            errors[2] = coarserErrors[1];
            lodClusters.fetch_add(1);
        }
        float below = 0.0f;
        for (std::size_t level = 0; level < 3; ++level) {
            // lastLevel ends up as the coarsest level that has vertices, and an empty one below it
            // stays marked by zero levelBytes. Level 0 holds at least one group, so every cluster
            // has a level.
            if (levels[level].vertices.empty()) continue;
            slots[i][level] = Weld(levels[level]);
            cluster.levelBytes[level] = LevelGpuBytes(slots[i][level]);
            // Thresholds must not fall as levels get coarser: errors of 0.5 and 0.3 give
            // thresholds of 0.5 and 0.5.
            const float threshold = level == 0 ? 0.0f : std::max(errors[level], below);
            cluster.threshold[level] = threshold;
            below = threshold;
            cluster.lastLevel = static_cast<std::int32_t>(level);
        }
    };
    if (scheduler != nullptr && clusterCount > 1) {
        scheduler->ParallelFor(clusterCount, cookCluster);
    } else {
        for (std::size_t i = 0; i < clusterCount && !cancelled.load(); ++i) cookCluster(i);
    }
    if (cancelled.load()) return nullptr;

    std::ofstream out;
    if (pack) {
        bool anyFiner = false;
        for (const PreparedCluster& cluster : result->clusters) anyFiner |= cluster.lastLevel > 0;
        // Without a header only levels finer than the coarsest go to disk, so when no cluster has
        // one, no file is opened and the path is cleared. A header forces the file, since it must
        // then hold the coarsest pages as well.
        if (header != nullptr || anyFiner) {
            if (!pack->path.empty()) {
                out.open(pack->path, std::ios::binary | std::ios::out | std::ios::trunc);
            }
        } else {
            pack->path.clear();
        }
    }
    for (std::size_t i = 0; i < clusterCount; ++i) {
        PreparedCluster& cluster = result->clusters[i];
        for (std::size_t level = 0; level <= std::size_t(cluster.lastLevel); ++level) {
            if (cluster.levelBytes[level] == 0) continue;
            IndexedGeometry& data = slots[i][level];
            // The coarsest level stays in memory. It gets a page only when a header is given,
            // because the loader has to read it back from the file.
            if (level == std::size_t(cluster.lastLevel)) {
                if (header != nullptr) cluster.storage[level] = WritePage(out, pack, data);
                cluster.coarse = std::move(data);
            } else {
                cluster.storage[level] = WritePage(out, pack, data);
                // Finer levels leave memory once passed to WritePage, except level 0 when full
                // detail is kept. If level 0 is also the coarsest, it is already in coarse and
                // fine stays empty.
                if (level == 0 && build.keepFullDetail != 0) {
                    cluster.fine = std::move(data);
                } else {
                    data = IndexedGeometry{};
                }
            }
        }
    }
    if (header != nullptr && out.is_open() && out.good()) {
        CookedHeader filled = *header;
        filled.triangles = result->triangles;
        filled.clusterCount = static_cast<std::uint32_t>(clusterCount);
        filled.bounds = result->bounds;
        WriteTail(out, filled, result->clusters);
    }
    // Closing flushes the buffer, so good() is asked afterwards and also sees a late write error.
    // Closing a stream that was never opened sets the fail bit, which makes pagesWritten false in
    // that case too.
    out.close();
    result->pagesWritten = pack != nullptr && out.good();
    if (pack && !out.good()) {
        // No cluster may refer to pages that did not reach the disk. What remains is coarse, plus
        // fine where it was kept; data of other levels was released above.
        for (PreparedCluster& cluster : result->clusters) cluster.storage = {};
    }
    result->lodClusters = lodClusters.load();
    result->cookMs = MillisecondsSince(start);
    return result;
}

// Hashes the settings and then each array, with every result seeding the next step, so the order
// is part of the key. keepFullDetail is left out because it changes what stays in memory and not
// what is written.
std::uint64_t CookKey(const Mesh& mesh, const StreamBuild& build) {
    // The cluster size is clamped as in Cook, so 50 and 128, which cook alike, share a key.
    const std::int64_t record[10] = {mesh.vertexCount,
                                     mesh.triangleCount,
                                     build.lods != 0,
                                     build.prune != 0,
                                     build.tangents != 0,
                                     build.groupSize,
                                     std::clamp(build.clusterTriangles, 128, 16384),
                                     1000,
                                     1,
                                     40};
    unsigned char bytes[80];
    for (int i = 0; i < 10; ++i) PutU64(bytes + 8 * i, static_cast<std::uint64_t>(record[i]));
    std::uint64_t h = HashBytes(0x51524E434F4F4B31ull, bytes, sizeof bytes);
    const std::uint64_t n = mesh.vertexCount > 0 ? std::uint64_t(mesh.vertexCount) : 0;
    const std::uint64_t t = mesh.triangleCount > 0 ? std::uint64_t(mesh.triangleCount) : 0;
    auto chain = [&h](const void* data, std::uint64_t bytes) {
        // An absent array is hashed as zero bytes, so its pointer is not read.
        h = HashBytes(h, data, data != nullptr ? bytes : 0);
    };
    chain(mesh.vertices, n * 12);
    chain(mesh.normals, n * 12);
    chain(mesh.texcoords, n * 8);
    chain(mesh.texcoords2, n * 8);
    chain(mesh.colors, n * 4);
    // Tangents count only when the build uses them; otherwise changing them leaves the key as it
    // was.
    chain(build.tangents != 0 ? mesh.tangents : nullptr, n * 16);
    chain(mesh.indices, t * 6);
    return h;
}

// Leading zeros give every key 16 digits, so 255 becomes 00000000000000ff. The 17th character is
// the terminator, which the returned string omits.
std::string CookKeyDigits(std::uint64_t key) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return std::string(text, 16);
}

std::string CookFileName(std::uint64_t key) { return CookKeyDigits(key) + ".qrnlod"; }

// Gives up with null at the first check that fails. Page data of the coarsest level, and of level
// 0 on request, is read at once; other levels are only described by their storage.
std::shared_ptr<PreparedGeometry> LoadCookedGeometry(std::istream& in,
                                                     const std::filesystem::path& path,
                                                     std::uint64_t key, std::int32_t meshVertices,
                                                     std::int32_t meshTriangles,
                                                     bool keepFullDetail) {
    const std::uint64_t tail = kCookedHeaderBytes + kCookedTrailerBytes;
    // Flags left by an earlier read would make the seek fail, so they are cleared first.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (!in || end < 0) return nullptr;
    const std::uint64_t length = static_cast<std::uint64_t>(end);
    // Must come before the subtractions from length below, which would wrap around for a shorter
    // file.
    if (length < tail) return nullptr;
    unsigned char trailer[kCookedTrailerBytes];
    in.seekg(static_cast<std::streamoff>(length - kCookedTrailerBytes));
    in.read(reinterpret_cast<char*>(trailer), sizeof trailer);
    if (!in || std::memcmp(trailer + 8, "QLOD", 4) != 0 || GetU32(trailer + 12) != 1) {
        return nullptr;
    }
    const std::uint64_t headerOffset = GetU64(trailer);
    if (headerOffset > length - tail) return nullptr;
    unsigned char head[kCookedHeaderBytes];
    in.seekg(static_cast<std::streamoff>(headerOffset));
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || std::memcmp(head, "QLOD", 4) != 0 || GetU32(head + 4) != 1) return nullptr;
    if (GetU64(head + 8) != key) return nullptr;
    // Comparing the counts as well catches two meshes of different size whose keys happen to
    // collide.
    if (static_cast<std::int32_t>(GetU32(head + 16)) != meshVertices ||
        static_cast<std::int32_t>(GetU32(head + 20)) != meshTriangles) {
        return nullptr;
    }
    const std::uint32_t clusterCount = GetU32(head + 28);
    if (clusterCount < 1) return nullptr;
    if (length != headerOffset + tail + kCookedClusterBytes * clusterCount) return nullptr;
    std::vector<unsigned char> table(std::size_t(kCookedClusterBytes) * clusterCount);
    in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size()));
    if (!in) return nullptr;

    auto pack = std::make_shared<CachePack>();
    pack->path = path;
    pack->keep = true;
    auto result = std::make_shared<PreparedGeometry>();
    result->bounds = GetBox(head + 32);
    result->triangles = GetU32(head + 24);
    result->keepFullDetail = keepFullDetail;
    result->pagesWritten = true;
    result->fromCache = true;
    result->clusters.resize(clusterCount);
    for (std::uint32_t i = 0; i < clusterCount; ++i) {
        const unsigned char* record = table.data() + std::size_t(i) * kCookedClusterBytes;
        PreparedCluster& cluster = result->clusters[i];
        cluster.bounds = GetBox(record);
        cluster.triangles = GetU32(record + 24);
        const std::int32_t lastLevel = static_cast<std::int32_t>(GetU32(record + 28));
        // A negative level would index before the level records.
        if (lastLevel < 0 || lastLevel > 2) return nullptr;
        cluster.lastLevel = lastLevel;
        for (std::size_t level = 0; level < 3; ++level) {
            const unsigned char* at = record + 32 + 32 * level;
            const std::uint64_t gpuBytes = GetU64(at + 16);
            if (gpuBytes == 0) continue;
            const std::uint64_t offset = GetU64(at);
            const std::uint64_t size = GetU64(at + 8);
            // A page must end at or before the header. Subtracting instead of adding offset and
            // size avoids wrapping on huge values: with the header at 1000, offset 900 and size
            // 200 are refused because 200 exceeds 100.
            if (offset > headerOffset || size > headerOffset - offset) return nullptr;
            auto storage = std::make_shared<GeometryPageStorage>();
            storage->pack = pack;
            storage->offset = offset;
            storage->size = size;
            storage->indexCount = GetU32(at + 24);
            cluster.storage[level] = std::move(storage);
            cluster.levelBytes[level] = gpuBytes;
            cluster.threshold[level] = GetF32(at + 28);
        }
        const std::size_t coarsest = std::size_t(lastLevel);
        // Storage was created only for levels with a non-zero size, so this test has to precede
        // the dereference in the next step.
        if (cluster.levelBytes[coarsest] == 0) return nullptr;
        if (!ReadPage(in, *cluster.storage[coarsest], cluster.coarse)) return nullptr;
        // With a single level, coarse already holds full detail and fine stays empty, as it does
        // after Cook.
        if (keepFullDetail && lastLevel > 0) {
            if (cluster.levelBytes[0] == 0) return nullptr;
            if (!ReadPage(in, *cluster.storage[0], cluster.fine)) return nullptr;
        }
    }
    return result;
}

}  // namespace quorin::core
