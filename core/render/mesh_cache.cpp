// The renderer's record of every mesh it was asked to draw: bounds, cooked
// level-of-detail geometry, the background cook in progress and a reduced
// occluder for the software occlusion buffer.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/environment.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/platform/wall_clock.h"
#include "core/render/renderer.h"

namespace quorin::core {

namespace {

constexpr double kStaleSeconds = 10.0;
constexpr std::size_t kOccluderTriangles = 256;
constexpr std::uint64_t kMiB = 1ull << 20;

// An entry still cooking, or whose cook failed without earlier geometry, counts as zero bytes.
std::uint64_t GeometryBytes(const Renderer::CachedMesh& entry) {
    return entry.geometry ? entry.geometry->pinnedBytes : 0;
}

}  // namespace

// Finds or creates the entry for a mesh, drops cooked data that no longer fits it and may release
// the mesh's own GPU buffers, which is why the mesh is not const. The map keeps its nodes in
// place, so the returned pointer holds until that entry is erased, by TrimCache or by a newer
// version of its source arriving here.
Renderer::CachedMesh* Renderer::Cache(Mesh& mesh, std::uint64_t identity, int index) {
    // Without an identity the address of the CPU vertices names the mesh; with one, the index
    // tells apart meshes that share it.
    const CacheKey key =
        identity == 0
            ? CacheKey{0,
                       static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(mesh.vertices))}
            : CacheKey{identity, static_cast<std::uint64_t>(static_cast<std::int64_t>(index))};
    auto found = meshCache.find(key);
    if (found == meshCache.end()) {
        if (identity != 0) {
            // A new version of a source retires every entry of its older versions.
            const std::uint64_t source = identity >> 32;
            // The high 32 bits name the source: when 0x700000002 arrives, entries under
            // 0x700000001 go, while those of source 8 and those without an identity stay.
            for (auto it = meshCache.begin(); it != meshCache.end();) {
                if (it->first.identity != 0 && (it->first.identity >> 32) == source &&
                    it->first.identity != identity)
                    it = meshCache.erase(it);
                else
                    ++it;
            }
        }
        found = meshCache.emplace(key, CachedMesh{}).first;
    }
    CachedMesh& entry = found->second;
    // A different vertex count or vertex array means the cooked data describes other geometry.
    // Clearing the failure mark gives the changed mesh a new attempt.
    if (entry.sourceVertexCount != mesh.vertexCount || entry.sourceVertexArray != mesh.vaoId) {
        entry.geometry.reset();
        entry.pending.reset();
        entry.cookFailed = false;
        entry.bounds = MeshBounds(mesh);
        entry.sourceVertexCount = mesh.vertexCount;
        entry.sourceVertexArray = mesh.vaoId;
    }
    entry.lastUse = frameTime;

    // Outside the editor the cooked geometry replaces the source buffers, so
    // a mesh does not hold GPU memory twice; its CPU arrays stay. A pooled
    // mesh's vertex array is the whole pool's, shared by every other pooled
    // mesh: it is never released from here.
    if (!editing && entry.geometry && mesh.vaoId != 0 && mesh.pool == 0 &&
        mesh.boneIds == nullptr && mesh.boneWeights == nullptr && mesh.boneCount == 0) {
        // Only the two GPU handles go into this temporary, so the CPU arrays stay with the mesh.
        Mesh buffers;
        buffers.vaoId = mesh.vaoId;
        buffers.vboId = mesh.vboId;
        ReleaseMesh(buffers, 0);
        mesh.vaoId = 0;
        mesh.vboId = nullptr;
        // This must follow the mesh's new vertex array of 0. With the old id left here, the next
        // call would see a change and throw away the cooked geometry.
        entry.sourceVertexArray = 0;
    }
    return &entry;
}

// Moves an entry one step towards cooked geometry per call: the first asynchronous call queues a
// build, later ones poll it, and one that finds it done and commits allowed finishes it. Existing
// geometry is not checked, so a call after success starts another cook. A failure sticks until
// Cache sees the mesh change.
void Renderer::Cook(CachedMesh& entry, const Mesh& mesh, const StreamBuild& build,
                    const BoundingBox& bounds) {
    if (entry.cookFailed) return;
    if (!asyncCook) {
        entry.pending.reset();
        entry.geometry = stream.Create(mesh, build);
        entry.cookFailed = !entry.geometry;
        return;
    }
    if (!entry.pending) {
        const Vector3 centre{(bounds.min.x + bounds.max.x) * 0.5f,
                             (bounds.min.y + bounds.max.y) * 0.5f,
                             (bounds.min.z + bounds.max.z) * 0.5f};
        const float dx = viewPosition.x - centre.x;
        const float dy = viewPosition.y - centre.y;
        const float dz = viewPosition.z - centre.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Nearer meshes cook first.
        const int priority = -static_cast<int>(std::min(1000000.0f, distance));
        // A distance of 12.7 gives priority -12 and 300 gives -300. The cap of a million keeps the
        // conversion to int in range.
        entry.pending = stream.CreateAsync(mesh, build, priority);
        entry.requested = platform::WallSeconds();
        return;
    }
    // The acquire load has to precede any read of the build's result. When commits are not allowed
    // the finished build stays pending and a later call tries again.
    if (!entry.pending->done.load(std::memory_order_acquire) || !stream.CommitAllowed()) return;
    // The move empties the entry's pending slot while this local pointer keeps the build alive
    // through the commit.
    std::shared_ptr<GeometryBuild> finished = std::move(entry.pending);
    if (finished->prepared) entry.geometry = stream.Commit(*finished->prepared);
    entry.cookFailed = !entry.geometry;
}

void Renderer::BuildOccluder(CachedMesh& entry, const Mesh& mesh) {
    // Set before the early return, so a mesh with no usable triangles also counts as built, with
    // empty lists.
    entry.occluderBuilt = true;
    entry.occluderVertices.clear();
    entry.occluderAreas.clear();
    entry.occluderIndices.clear();
    if (mesh.vertices == nullptr || mesh.vertexCount < 3) return;

    const bool indexed = mesh.indices != nullptr;
    // Without indices each three vertices form a triangle and a remainder is dropped: 8 vertices
    // give 2 triangles.
    const int triangles = indexed ? mesh.triangleCount : mesh.vertexCount / 3;
    auto corner = [&](int triangle, int k) -> int {
        const int at = triangle * 3 + k;
        return indexed ? static_cast<int>(mesh.indices[at]) : at;
    };
    auto position = [&](int vertex) {
        return Vector3{mesh.vertices[vertex * 3], mesh.vertices[vertex * 3 + 1],
                       mesh.vertices[vertex * 3 + 2]};
    };

    std::vector<std::pair<float, int>> candidates;
    candidates.reserve(static_cast<std::size_t>(std::max(triangles, 0)));
    for (int t = 0; t < triangles; ++t) {
        const int i0 = corner(t, 0), i1 = corner(t, 1), i2 = corner(t, 2);
        // A corner beyond the vertex count would read past the position array, so the whole
        // triangle is left out.
        if (i0 >= mesh.vertexCount || i1 >= mesh.vertexCount || i2 >= mesh.vertexCount) continue;
        const Vector3 a = position(i0), b = position(i1), c = position(i2);
        const Vector3 u{b.x - a.x, b.y - a.y, b.z - a.z};
        const Vector3 v{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        // Half the length of the cross product is the area: perpendicular edges of 3 and 4 give a
        // length of 12 and an area of 6.
        const float area = 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // This drops degenerate triangles and also NaN areas, which would break the ordering the
        // sorts below rely on.
        if (area > 0.0f) candidates.emplace_back(area, t);
    }
    auto larger = [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
        return a.first > b.first;
    };
    // The partial selection moves the 256 largest to the front, so the full sort afterwards
    // handles at most that many.
    if (candidates.size() > kOccluderTriangles) {
        std::nth_element(candidates.begin(), candidates.begin() + kOccluderTriangles,
                         candidates.end(), larger);
        candidates.resize(kOccluderTriangles);
    }
    std::sort(candidates.begin(), candidates.end(), larger);

    std::vector<std::pair<int, std::uint32_t>> mapped;  // source vertex -> occluder vertex
    for (const auto& [area, t] : candidates) {
        // Areas run from largest to smallest, and area i belongs to the three indices starting at
        // 3 * i.
        entry.occluderAreas.push_back(area);
        for (int k = 0; k < 3; ++k) {
            const int source = corner(t, k);
            std::uint32_t number = 0;
            bool known = false;
            // At most 256 triangles reach this point, so the scan covers no more than 768
            // vertices.
            for (const auto& [from, to] : mapped)
                if (from == source) {
                    number = to;
                    known = true;
                    break;
                }
            if (!known) {
                number = static_cast<std::uint32_t>(entry.occluderVertices.size());
                entry.occluderVertices.push_back(position(source));
                mapped.emplace_back(source, number);
            }
            entry.occluderIndices.push_back(number);
        }
    }
}

// Entries used within the last ten seconds count towards the total but are never erased, so the
// total can stay above the budget. Stale ones without an identity go at once, and other stale ones
// only while the budget is exceeded.
void Renderer::TrimCache(double now) {
    std::uint64_t total = 0;
    // Erasing from a map leaves iterators to other entries valid, so these survive both loops.
    std::vector<std::pair<double, std::map<CacheKey, CachedMesh>::iterator>> candidates;
    for (auto it = meshCache.begin(); it != meshCache.end();) {
        if (now <= it->second.lastUse + kStaleSeconds) {
            total += GeometryBytes(it->second);
            ++it;
        } else if (it->first.identity == 0) {
            it = meshCache.erase(it);
        } else {
            total += GeometryBytes(it->second);
            candidates.emplace_back(it->second.lastUse, it);
            ++it;
        }
    }
    // Twice the option, but at least 512 MiB: a setting of 128 gives 512 and a setting of 512
    // gives 1024.
    const std::uint64_t budget =
        static_cast<std::uint64_t>(std::max(512, 2 * options.geometryMemory)) * kMiB;
    if (total <= budget || candidates.empty()) return;
    // Oldest use first, so the entries unused for longest are given up before the rest.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [lastUse, it] : candidates) {
        if (total <= budget) break;
        // The minimum keeps the unsigned total from wrapping below zero.
        total -= std::min(total, GeometryBytes(it->second));
        meshCache.erase(it);
    }
}

std::filesystem::path Renderer::DefaultGeometryCache() {
    // The per-user cache folder, never the shared temporary one.
    std::filesystem::path base;
    const std::string local = EnvironmentVariable("LOCALAPPDATA");
    const std::string xdg = EnvironmentVariable("XDG_CACHE_HOME");
    const std::string home = EnvironmentVariable("HOME");
    // The first usable variable wins. A relative XDG_CACHE_HOME is passed over in favour of HOME,
    // and with none usable the result is an empty path.
    if (!local.empty())
        base = PathFromUtf8(local);
    else if (!xdg.empty() && PathFromUtf8(xdg).is_absolute())
        base = PathFromUtf8(xdg);
    else if (!home.empty())
        base = PathFromUtf8(home) / ".cache";
    else
        return {};
    return base / "QUORIN" / "cache" / "geometria";
}

}  // namespace quorin::core
