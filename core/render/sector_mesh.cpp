// Sector meshes, fingerprints and instanced plant cells.

#include "core/render/sector_mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/geometry_cook.h"
#include "core/render/content_hash.h"

namespace quorin::core {
namespace {

constexpr Matrix Identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// Clearing the handles afterwards makes a second call do nothing. The session is passed on before
// it is zeroed because the release needs to know which one the mesh belongs to.
void ReleaseSectorMesh(MeshSector& s) {
    // A sector that never reached the GPU owns nothing to release.
    if (s.mesh.vaoId != 0 || s.mesh.vertices != nullptr || s.mesh.vboId != nullptr) {
        ReleaseMesh(s.mesh, s.gpuSession);
    }
    s.mesh = Mesh{};
    s.gpuSession = 0;
}

// Floor rather than truncation keeps cells equally wide around the origin: with side 32, x = -1
// gives cell -1 and x = 1 gives cell 0.
SectorKey CellOf(float x, float z, float side) {
    return {SectorIndex(x / side), SectorIndex(z / side)};
}

// body(i) for every i below count: on the scheduler's parallel-for when there
// is one, else in order on this thread. Each i writes only its own results.
void ForEach(jobs::Scheduler* scheduler, std::size_t count,
             const std::function<void(std::uint64_t)>& body) {
    if (scheduler != nullptr && count > 1) {
        scheduler->ParallelFor(count, body);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) body(i);
}

}  // namespace

// Drops CPU data and GPU mesh alike but leaves fingerprint and vertexCount as they are. SectorMesh
// corrects its own total and erases the sector afterwards.
void MeshSector::Release() {
    pending.vertices = {};
    pending.tangents = {};
    pending.texcoords2 = {};
    pending.transform = Identity;
    prepared.reset();
    stream.reset();
    ReleaseSectorMesh(*this);
}

// The result depends on buildFlag and primitiveVertices, which is why Place compares both besides
// the fingerprint before it keeps a sector.
StreamBuild MeshSector::Build() const {
    StreamBuild build;
    build.lods = buildFlag ? 1 : 0;
    build.keepFullDetail = 1;
    build.tangents = 0;
    build.prune = 0;
    build.groupSize = primitiveVertices;
    build.clusterTriangles = 2048;
    return build;
}

// Converting a float outside the range of int32 is undefined in C++, so far-off positions are
// clamped to the end sectors instead. A quotient of -0.25 gives -1.
std::int32_t SectorIndex(float quotient) {
    const float whole = std::floor(quotient);
    // Both ends are powers of two, exact in float; NaN fails the first test.
    if (!(whole >= -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    // The largest int32, 2147483647, has no exact float, so the test is against the next power of
    // two; the largest float below it, 2147483520, still converts.
    if (whole >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(whole);
}

// A primitive belongs whole to the sector of its vertices' mean, even when it crosses a border.
// With side 32 and x of 30, 31 and 38 the mean is 33, so it lands in sector 1 although two corners
// lie in sector 0. Count must be above zero because of the division.
SectorKey SectorMesh::KeyOf(const Vertex* v, std::uint64_t count, float side) {
    float sx = 0.0f;
    float sz = 0.0f;
    for (std::uint64_t i = 0; i < count; ++i) {
        sx += v[i].position.x;
        sz += v[i].position.z;
    }
    const float r = 1.0f / static_cast<float>(count);
    return {SectorIndex(sx * r / side), SectorIndex(sz * r / side)};
}

// Splits the vertices by sector in three passes: find runs of primitives in parallel, number and
// sort the runs on this thread, then fill the groups in parallel. Vertices keep their order from g
// within each group, with or without a scheduler. Only vertices are carried over, and an empty
// input gives an empty map.
std::map<SectorKey, Geometry> SectorMesh::Group(const Geometry& g, float side, int k,
                                                jobs::Scheduler* scheduler) {
    std::map<SectorKey, Geometry> out;
    const std::size_t n = g.vertices.size();
    if (n == 0) return out;
    // A k below 1 counts as 1. The division rounds up, so leftover vertices form a last, shorter
    // primitive: n = 10 with k = 3 gives 4 primitives, the last of one vertex.
    const std::size_t step = static_cast<std::size_t>(std::max(1, k));
    const std::size_t primitives = (n + step - 1) / step;
    // Neighbouring primitives mostly share a sector (a row of ground cells
    // crosses one in dozens of triangles), so the list is read as runs of
    // primitives with one key: a few thousand runs instead of an array entry
    // per primitive, which on a large bake was tens of megabytes of fresh
    // memory to fault in and walk on one thread.
    struct Run {
        SectorKey key;
        std::size_t first;  // primitive
        std::size_t count;  // primitives
    };
    constexpr std::size_t kChunk = 1u << 14;
    std::vector<std::vector<Run>> chunkRuns((primitives + kChunk - 1) / kChunk);
    // Each chunk appends to its own vector, so no lock is needed. 40000 primitives make 3 chunks
    // of up to 16384.
    ForEach(scheduler, chunkRuns.size(), [&](std::uint64_t chunk) {
        const std::size_t begin = static_cast<std::size_t>(chunk) * kChunk;
        const std::size_t end = std::min(primitives, begin + kChunk);
        std::vector<Run>& runs = chunkRuns[static_cast<std::size_t>(chunk)];
        for (std::size_t p = begin; p < end; ++p) {
            const std::size_t first = p * step;
            const SectorKey key = KeyOf(g.vertices.data() + first, std::min(step, n - first), side);
            // Runs are joined only inside a chunk. A run that crosses a chunk border becomes two,
            // which costs an entry but changes no output, since both stay in order.
            if (!runs.empty() && runs.back().key == key) {
                runs.back().count += 1;
            } else {
                runs.push_back({key, p, 1});
            }
        }
    });
    // Each run's group, numbered as first met, and each group's exact size:
    // every group is then filled in one allocation instead of growing by
    // doubling. The map is searched only when the key changes.
    std::size_t runCount = 0;
    for (const std::vector<Run>& runs : chunkRuns) runCount += runs.size();
    // Points into chunkRuns, whose vectors must not grow or move from here on.
    std::vector<const Run*> allRuns;
    allRuns.reserve(runCount);
    std::vector<std::uint32_t> groupOf;
    groupOf.reserve(runCount);
    std::map<SectorKey, std::uint32_t> numbers;
    std::vector<std::size_t> sizes;
    // The cached iterator stays valid while keys are added, because std::map does not move its
    // nodes on insertion.
    auto number = numbers.end();
    for (const std::vector<Run>& runs : chunkRuns) {
        for (const Run& run : runs) {
            if (number == numbers.end() || number->first != run.key) {
                number =
                    numbers.try_emplace(run.key, static_cast<std::uint32_t>(sizes.size())).first;
                // A new key is given the number sizes.size(), while known keys have smaller ones,
                // so equality means the key was just inserted and needs a size entry.
                if (number->second == sizes.size()) sizes.push_back(0);
            }
            const std::size_t from = run.first * step;
            // The last run may end in a short primitive, so its end is cut to n; the filling pass
            // below cuts it the same way to match the reserved size.
            const std::size_t to = std::min(n, (run.first + run.count) * step);
            allRuns.push_back(&run);
            groupOf.push_back(number->second);
            sizes[number->second] += to - from;
        }
    }
    // The runs of each group in their order, group after group.
    std::vector<std::size_t> start(sizes.size() + 1, 0);
    // A counting sort: runs are counted one slot ahead, then summed into start offsets. Groups 0,
    // 1, 0 give counts 0, 2, 1 and offsets 0, 2, 3, so members holds runs 0, 2, 1.
    for (const std::uint32_t group : groupOf) start[group + 1] += 1;
    for (std::size_t i = 0; i < sizes.size(); ++i) start[i + 1] += start[i];
    std::vector<const Run*> members(runCount);
    {
        // A copy of the offsets serves as write cursors, since start itself is still needed to
        // bound each group.
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t r = 0; r < runCount; ++r) members[next[groupOf[r]]++] = allRuns[r];
    }
    std::vector<Geometry*> targets(sizes.size());
    // All map entries are made before the parallel part, as inserting into a std::map from several
    // threads is a data race. Numbers is walked in key order, so each entry goes at the end, and
    // the pointers to the nodes stay good.
    for (const auto& [key, index] : numbers) {
        targets[index] = &out.emplace_hint(out.end(), key, Geometry{})->second;
    }
    ForEach(scheduler, targets.size(), [&](std::uint64_t index) {
        auto& list = targets[index]->vertices;
        ReserveVertices(list, sizes[index]);
        for (std::size_t m = start[index]; m < start[index + 1]; ++m) {
            const std::size_t from = members[m]->first * step;
            const std::size_t to = std::min(n, (members[m]->first + members[m]->count) * step);
            list.insert(list.end(), g.vertices.begin() + static_cast<std::ptrdiff_t>(from),
                        g.vertices.begin() + static_cast<std::ptrdiff_t>(to));
        }
    });
    return out;
}

// Does the grouping, hashing and, if asked, the measuring ahead of Update, without touching the
// sectors. With withBounds false the bounds map stays empty and Place measures the groups it takes
// in.
SectorMesh::Prepared SectorMesh::Prepare(const Geometry& g, float side, int k, bool withBounds,
                                         jobs::Scheduler* scheduler) {
    Prepared p;
    p.ready = true;
    p.groups = Group(g, side, k, scheduler);
    // A map cannot be indexed, so the parallel loop works on a list of pointers in key order and
    // writes to plain arrays under the same index.
    std::vector<const Geometry*> groups;
    groups.reserve(p.groups.size());
    for (const auto& [key, group] : p.groups) groups.push_back(&group);
    std::vector<std::uint64_t> prints(groups.size());
    std::vector<BoundingBox> boxes(withBounds ? groups.size() : 0);
    ForEach(scheduler, groups.size(), [&](std::uint64_t i) {
        prints[i] = GeometryFingerprint(*groups[i]);
        if (withBounds) boxes[i] = GeometryBounds(*groups[i]);
    });
    // This walk meets the groups in the same order as the list above, which is what lets i pair
    // each key with its own print and box.
    std::size_t i = 0;
    for (const auto& [key, group] : p.groups) {
        p.fingerprints.emplace_hint(p.fingerprints.end(), key, prints[i]);
        if (withBounds) p.bounds.emplace_hint(p.bounds.end(), key, boxes[i]);
        ++i;
    }
    return p;
}

// Puts one group into its sector, creating the sector if needed, or keeps what is there when
// nothing changed. New content waits in pending, with the old mesh already released. A null box
// means the bounds are measured here.
void SectorMesh::Place(SectorKey key, Geometry&& g, bool flag, int k, std::uint64_t print,
                       const BoundingBox* box) {
    MeshSector& s = sectors[key];
    const auto n = static_cast<std::int32_t>(g.vertices.size());
    // The total moves by the difference, so a sector going from 900 to 600 vertices takes 300 off.
    // A new sector has to start at zero for this to hold.
    vertexCount += n - s.vertexCount;
    s.vertexCount = n;
    // The fingerprint outlives MeshSector::Release, so a match alone does not prove that the
    // sector still holds something; one of the three places must have data.
    const bool hasContent = s.stream || s.prepared || !s.pending.vertices.empty();
    if (print == s.fingerprint && hasContent && flag == s.buildFlag && k == s.primitiveVertices) {
        return;
    }
    ReleaseSectorMesh(s);
    s.prepared.reset();
    s.buildFlag = flag;
    s.primitiveVertices = k;
    s.pending = std::move(g);
    // Measured on s.pending because g has just been moved from.
    s.bounds = box ? *box : GeometryBounds(s.pending);
    s.fingerprint = print;
}

void SectorMesh::Place(SectorKey key, Geometry&& g, bool flag, int k) {
    // Hashed before the group is handed on, while its vertices are certain to be in place.
    const std::uint64_t print = GeometryFingerprint(g);
    Place(key, std::move(g), flag, k, print, nullptr);
}

// Makes the sectors match groups exactly: those without a group go, the rest pass through Place.
// The vertices of groups are moved out, so the caller cannot use them afterwards.
template <class Groups, class PrintOf, class BoxOf>
void SectorMesh::UpdateFrom(Groups& groups, bool flag, int k, PrintOf&& printOf, BoxOf&& boxOf) {
    for (auto it = sectors.begin(); it != sectors.end();) {
        if (groups.count(it->first)) {
            ++it;
            continue;
        }
        // Release comes before erase so that the mesh is given back with the session it was made
        // in.
        it->second.Release();
        it = sectors.erase(it);
    }
    // Recounted from the survivors, because the loop above does not subtract what it erased; Place
    // then adds only differences.
    vertexCount = 0;
    for (const auto& [key, s] : sectors) vertexCount += s.vertexCount;
    for (auto& [key, group] : groups) {
        const std::uint64_t print = printOf(key, group);
        Place(key, std::move(group), flag, k, print, boxOf(key));
    }
}

void SectorMesh::Update(const Geometry& g, float side, bool flag, int k) {
    std::map<SectorKey, Geometry> groups = Group(g, side, k);
    UpdateFrom(
        groups, flag, k,
        [](const SectorKey&, const Geometry& group) { return GeometryFingerprint(group); },
        [](const SectorKey&) -> const BoundingBox* { return nullptr; });
}

// k should equal the one given to Prepare, since the groups were already cut into primitives of
// that size.
void SectorMesh::Update(Prepared&& prepared, bool flag, int k) {
    UpdateFrom(
        prepared.groups, flag, k,
        [&](const SectorKey& key, const Geometry&) { return prepared.fingerprints[key]; },
        [&](const SectorKey& key) -> const BoundingBox* {
            auto found = prepared.bounds.find(key);
            return found == prepared.bounds.end() ? nullptr : &found->second;
        });
}

// Touches only the sectors named in keys: a listed key with vertices is placed, a listed key with
// no group or an empty one is removed, and groups outside keys are ignored. Prints may be null or
// incomplete; a missing print is computed.
void SectorMesh::Replace(std::map<SectorKey, Geometry>&& groups, const std::set<SectorKey>& keys,
                         bool flag, int k, const std::map<SectorKey, std::uint64_t>* prints) {
    for (const SectorKey& key : keys) {
        auto group = groups.find(key);
        if (group != groups.end() && !group->second.vertices.empty()) {
            std::uint64_t print = 0;
            auto given =
                prints ? prints->find(key) : std::map<SectorKey, std::uint64_t>::const_iterator{};
            if (prints && given != prints->end()) {
                print = given->second;
            } else {
                print = GeometryFingerprint(group->second);
            }
            Place(key, std::move(group->second), flag, k, print, nullptr);
            continue;
        }
        auto sector = sectors.find(key);
        if (sector == sectors.end()) continue;
        // The count must be read before the sector is erased.
        vertexCount -= sector->second.vertexCount;
        sector->second.Release();
        sectors.erase(sector);
    }
}

void SectorMesh::Release() {
    for (auto& [key, s] : sectors) s.Release();
    sectors.clear();
    vertexCount = 0;
}

// Hashes the raw bytes of 40 bytes per vertex, in pieces of 12, 12, 4 and 12. The offsets are
// fixed here, so a change to the layout of Vertex has to be followed in this function. Comparison
// is by bits: 0.0 and -0.0 are different input.
std::uint64_t GeometryFingerprint(const Geometry& g) {
    ContentHash h;
    for (const Vertex& v : g.vertices) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        h.Bytes(b, 12).Bytes(b + 12, 12).Bytes(b + 24, 4).Bytes(b + 28, 12);
    }
    return h.Finish();
}

// Covers the first 24 bytes of each instance with fixed offsets, so it is tied to the layout of
// PlantInstance in the same way.
std::uint64_t PlantInstanceFingerprint(const std::vector<PlantInstance>& list) {
    ContentHash h;
    for (const PlantInstance& p : list) {
        const auto* b = reinterpret_cast<const unsigned char*>(&p);
        h.Bytes(b, 12).Bytes(b + 12, 4).Bytes(b + 16, 4).Bytes(b + 20, 4);
    }
    return h.Finish();
}

// Cells appear only for positions that occur, so no group is empty, and instances keep their list
// order within a cell.
std::map<SectorKey, std::vector<PlantInstance>> GroupPlantInstances(
    const std::vector<PlantInstance>& list, float side) {
    std::map<SectorKey, std::vector<PlantInstance>> out;
    for (const PlantInstance& p : list) out[CellOf(p.position.x, p.position.z, side)].push_back(p);
    return out;
}

void InstancedPlants::Place(SectorKey key, std::vector<PlantInstance>&& instances, float reach) {
    const std::uint64_t print = PlantInstanceFingerprint(instances);
    PlantInstanceSector& cell = sectors[key];
    // Adjusted by the difference before the early return; when the sizes are equal this adds zero.
    instanceCount += static_cast<std::int32_t>(instances.size()) -
                     static_cast<std::int32_t>(cell.instances.size());
    if (cell.fingerprint == print && cell.instances.size() == instances.size()) return;
    BoundingBox box;
    if (!instances.empty()) {
        // Starting from a real position keeps the origin out of the box when the plants stand far
        // from it.
        box.min = box.max = instances.front().position;
        for (const PlantInstance& p : instances) {
            // The box grows sideways and upwards but not below the plant's position. With reach 2
            // and scale 1.5 at x = 10, y = 5, it spans x from 7 to 13 and y from 5 to 8.
            const float r = reach * p.scale;
            box.min.x = std::fmin(box.min.x, p.position.x - r);
            box.min.y = std::fmin(box.min.y, p.position.y);
            box.min.z = std::fmin(box.min.z, p.position.z - r);
            box.max.x = std::fmax(box.max.x, p.position.x + r);
            box.max.y = std::fmax(box.max.y, p.position.y + r);
            box.max.z = std::fmax(box.max.z, p.position.z + r);
        }
    }
    cell.bounds = box;
    cell.instances = std::move(instances);
    cell.fingerprint = print;
}

// Cells without plants are erased first and the total is recounted from the rest, so that the
// differences added by Place start from the right number.
void InstancedPlants::Update(const std::vector<PlantInstance>& all, float side, float reach) {
    std::map<SectorKey, std::vector<PlantInstance>> groups = GroupPlantInstances(all, side);
    for (auto it = sectors.begin(); it != sectors.end();) {
        it = groups.count(it->first) ? std::next(it) : sectors.erase(it);
    }
    instanceCount = 0;
    for (const auto& [key, cell] : sectors)
        instanceCount += static_cast<std::int32_t>(cell.instances.size());
    for (auto& [key, group] : groups) Place(key, std::move(group), reach);
}

// The partial form of Update: cells outside keys stay as they are, and a listed key with no
// instances loses its cell, with its count taken off first.
void InstancedPlants::Replace(std::map<SectorKey, std::vector<PlantInstance>>&& groups,
                              const std::set<SectorKey>& keys, float reach) {
    for (const SectorKey& key : keys) {
        auto group = groups.find(key);
        if (group != groups.end() && !group->second.empty()) {
            Place(key, std::move(group->second), reach);
            continue;
        }
        auto cell = sectors.find(key);
        if (cell == sectors.end()) continue;
        instanceCount -= static_cast<std::int32_t>(cell->second.instances.size());
        sectors.erase(cell);
    }
}

}  // namespace quorin::core
