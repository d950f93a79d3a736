#include "core/gpu_assets/index_bands.h"

#include <algorithm>
#include <limits>

namespace quorin::core {

namespace {

// The vertices of triangle `tri` that the band stamped `band` does not hold
// yet (a vertex named twice counts once).
std::size_t Fresh(const std::uint32_t* tri, const std::vector<std::uint32_t>& stamp,
                  std::uint32_t band) {
    std::size_t count = stamp[tri[0]] != band ? 1 : 0;
    if (tri[1] != tri[0] && stamp[tri[1]] != band) ++count;
    if (tri[2] != tri[0] && tri[2] != tri[1] && stamp[tri[2]] != band) ++count;
    return count;
}

// The greedy cut in file order, given up (false) as soon as its bands hold
// more than `limit` vertices together.
bool CutInFileOrder(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                    std::uint32_t mostVertices, std::size_t limit, std::vector<IndexBand>& bands) {
    constexpr std::uint32_t Unmapped = 0xFFFFFFFFu;
    std::vector<std::uint32_t> local(vertexCount, Unmapped);
    std::size_t closed = 0;  // vertices of the bands already closed
    IndexBand band;
    auto close = [&] {
        for (std::uint32_t v : band.vertices) local[v] = Unmapped;
        closed += band.vertices.size();
        bands.push_back(std::move(band));
        band = IndexBand{};
    };
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t tri[3] = {indices[i], indices[i + 1], indices[i + 2]};
        std::size_t fresh = 0;
        for (int k = 0; k < 3; ++k) {
            bool repeated = false;
            for (int j = 0; j < k; ++j) repeated = repeated || tri[j] == tri[k];
            if (!repeated && local[tri[k]] == Unmapped) ++fresh;
        }
        if (band.vertices.size() + fresh > mostVertices && !band.vertices.empty()) close();
        for (std::uint32_t v : tri) {
            if (local[v] == Unmapped) {
                local[v] = static_cast<std::uint32_t>(band.vertices.size());
                band.vertices.push_back(v);
            }
            band.indices.push_back(static_cast<std::uint16_t>(local[v]));
        }
        if (closed + band.vertices.size() > limit) return false;
    }
    if (!band.vertices.empty()) close();
    return true;
}

// Numbers each band's corners (`corners`, cut into bands at `bandStart`) by
// first use. `local` holds Unmapped for every vertex on entry and on return.
void NumberBands(const std::vector<std::uint32_t>& corners,
                 const std::vector<std::size_t>& bandStart, std::vector<std::uint32_t>& local,
                 std::vector<IndexBand>& bands) {
    constexpr std::uint32_t Unmapped = 0xFFFFFFFFu;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        IndexBand& band = bands[b];
        const std::size_t from = 3 * bandStart[b], to = 3 * bandStart[b + 1];
        band.indices.resize(to - from);
        std::uint16_t* out = band.indices.data();
        for (std::size_t i = from; i < to; ++i) {
            const std::uint32_t v = corners[i];
            std::uint32_t slot = local[v];
            if (slot == Unmapped) {
                slot = local[v] = static_cast<std::uint32_t>(band.vertices.size());
                band.vertices.push_back(v);
            }
            out[i - from] = static_cast<std::uint16_t>(slot);
        }
        for (const std::uint32_t v : band.vertices) local[v] = Unmapped;
    }
}

// Grouping by runs of vertex numbers: every triangle belongs to the run of
// its lowest vertex, and a band is a span of whole runs. A vertex is counted
// in every band whose span meets the runs between the first and the last
// run that use it, which is never fewer than the band really uses, so a band
// planned within `mostVertices` stays within it. Costs two passes over the
// triangles and none of the scattered writes a sort would make. Empty
// (false) when one run alone may take more than `mostVertices` vertices,
// as when vertex numbers say nothing about which triangles meet.
bool GroupByRuns(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                 std::uint32_t mostVertices, std::vector<IndexBand>& bands) {
    const std::size_t triangles = indices.size() / 3;
    // Runs of a power of two near a 256th of a band's vertices: a band spans
    // a few hundred runs, so closing only between runs wastes little room.
    unsigned shift = 0;
    while ((std::size_t{2} << shift) <= std::max<std::size_t>(1, mostVertices / 256)) ++shift;
    const std::size_t runs = (vertexCount >> shift) + 1;
    constexpr std::uint32_t Unused = 0xFFFFFFFFu;

    // Each vertex's first and last run, and each run's triangles.
    std::vector<std::uint32_t> first(vertexCount, Unused), last(vertexCount, 0);
    std::vector<std::size_t> runTriangles(runs, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* tri = indices.data() + 3 * t;
        const std::uint32_t run = std::min({tri[0], tri[1], tri[2]}) >> shift;
        ++runTriangles[run];
        for (int k = 0; k < 3; ++k) {
            std::uint32_t& f = first[tri[k]];
            std::uint32_t& l = last[tri[k]];
            f = std::min(f, run);
            l = std::max(l, run);
        }
    }
    // upTo[r]: vertices first used at run r or before; before[r]: vertices
    // last used before run r. A span a..b meets upTo[b] - before[a] of them.
    std::vector<std::size_t> upTo(runs + 1, 0), before(runs + 1, 0);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (first[v] == Unused) continue;
        ++upTo[first[v]];
        ++before[static_cast<std::size_t>(last[v]) + 1];
    }
    first = {};
    last = {};
    for (std::size_t r = 0; r < runs; ++r) {
        upTo[r + 1] += upTo[r];
        before[r + 1] += before[r];
    }

    // Spans cut greedily in run order. A span is closed only when the next
    // run brings vertices (and so triangles) of its own, so every span but
    // the first starts with triangles; a first span without any would mean
    // that the next run alone overflows, and the plan is given up.
    std::vector<std::uint32_t> bandOfRun(runs);
    std::vector<std::size_t> bandStart(1, 0);  // first triangle of each band, then the end
    std::vector<std::size_t> bandRoom;         // each band's counted vertices
    std::size_t a = 0;
    auto close = [&](std::size_t end) {
        std::size_t count = 0;
        for (std::size_t r = a; r < end; ++r) count += runTriangles[r];
        const auto band = static_cast<std::uint32_t>(bandRoom.size());
        for (std::size_t r = a; r < end; ++r) bandOfRun[r] = band;
        bandStart.push_back(bandStart.back() + count);
        bandRoom.push_back(upTo[end - 1] - before[a]);
    };
    for (std::size_t b = 0; b < runs; ++b) {
        if (upTo[b] - before[a] <= mostVertices) continue;
        if (b == a) return false;
        close(b);
        a = b;
        if (upTo[b] - before[a] > mostVertices) return false;
    }
    close(runs);
    upTo = {};
    before = {};
    runTriangles = {};

    // Each band's corners, its triangles in file order.
    std::vector<std::uint32_t> corners(3 * triangles);
    {
        std::vector<std::size_t> at(bandStart.begin(), bandStart.end() - 1);
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::uint32_t* tri = indices.data() + 3 * t;
            const std::uint32_t run = std::min({tri[0], tri[1], tri[2]}) >> shift;
            std::uint32_t* to = corners.data() + 3 * at[bandOfRun[run]]++;
            to[0] = tri[0];
            to[1] = tri[1];
            to[2] = tri[2];
        }
    }
    bands.assign(bandRoom.size(), IndexBand{});
    for (std::size_t b = 0; b < bands.size(); ++b) bands[b].vertices.reserve(bandRoom[b]);
    std::vector<std::uint32_t> local(vertexCount, 0xFFFFFFFFu);
    NumberBands(corners, bandStart, local, bands);
    return true;
}

// Grouping by single triangles: the triangles ordered by their lowest vertex
// and that order cut greedily. Slower than the runs, but it holds for any
// numbering of the vertices.
std::vector<IndexBand> GroupBySortedTriangles(std::span<const std::uint32_t> indices,
                                              std::size_t vertexCount, std::uint32_t mostVertices) {
    const std::size_t triangles = indices.size() / 3;
    // The triangles ordered by their lowest vertex, in runs of a 256th of a
    // band's vertex numbers (file order inside a run): triangles that share a
    // vertex land close together, and a band cut from this order covers one
    // range of vertex numbers, so mostly the vertices along its edges are
    // repeated in the next band. Runs rather than single vertices keep the
    // sort's writes in few places at a time.
    const std::size_t run = std::max<std::size_t>(1, mostVertices / 256);
    struct Sorted {
        std::uint32_t triangle, a, b, c;
    };
    std::vector<Sorted> sorted(triangles);
    {
        std::vector<std::size_t> at(vertexCount / run + 2, 0);
        auto runOf = [&](std::size_t t) {
            return std::min({indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]}) / run;
        };
        for (std::size_t t = 0; t < triangles; ++t) ++at[runOf(t) + 1];
        for (std::size_t r = 0; r + 1 < at.size(); ++r) at[r + 1] += at[r];
        for (std::size_t t = 0; t < triangles; ++t)
            sorted[at[runOf(t)]++] = {static_cast<std::uint32_t>(t), indices[3 * t],
                                      indices[3 * t + 1], indices[3 * t + 2]};
    }

    // That order cut greedily: each triangle's band.
    std::vector<std::uint32_t> bandOf(triangles);
    std::uint32_t bandCount = 1;
    {
        std::vector<std::uint32_t> stamp(vertexCount, 0);
        std::size_t used = 0;
        for (const Sorted& s : sorted) {
            const std::uint32_t tri[3] = {s.a, s.b, s.c};
            std::size_t fresh = Fresh(tri, stamp, bandCount);
            if (used + fresh > mostVertices && used > 0) {
                ++bandCount;
                used = 0;
                fresh = Fresh(tri, stamp, bandCount);
            }
            stamp[s.a] = stamp[s.b] = stamp[s.c] = bandCount;
            used += fresh;
            bandOf[s.triangle] = bandCount - 1;
        }
    }
    sorted = {};

    // Each band's corners, its triangles back in file order.
    std::vector<std::size_t> bandStart(static_cast<std::size_t>(bandCount) + 1, 0);
    for (const std::uint32_t b : bandOf) ++bandStart[b + 1];
    for (std::size_t b = 0; b < bandCount; ++b) bandStart[b + 1] += bandStart[b];
    std::vector<std::uint32_t> corners(3 * triangles);
    {
        std::vector<std::size_t> at(bandStart.begin(), bandStart.end() - 1);
        for (std::size_t t = 0; t < triangles; ++t) {
            std::uint32_t* to = corners.data() + 3 * at[bandOf[t]]++;
            to[0] = indices[3 * t];
            to[1] = indices[3 * t + 1];
            to[2] = indices[3 * t + 2];
        }
    }
    bandOf = {};

    std::vector<IndexBand> bands(bandCount);
    std::vector<std::uint32_t> local(vertexCount, 0xFFFFFFFFu);
    NumberBands(corners, bandStart, local, bands);
    return bands;
}

}  // namespace

std::vector<IndexBand> CutIntoBands(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                                    std::uint32_t mostVertices) {
    std::vector<IndexBand> bands;
    CutInFileOrder(indices, vertexCount, mostVertices, std::numeric_limits<std::size_t>::max(),
                   bands);
    return bands;
}

std::vector<IndexBand> GroupIntoBands(std::span<const std::uint32_t> indices,
                                      std::size_t vertexCount, std::uint32_t mostVertices) {
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0) return {};
    // Triangle numbers are kept in 32 bits; a list past that could not be
    // held in memory by the callers anyway, but it still gets a cut.
    if (triangles >= std::numeric_limits<std::uint32_t>::max() ||
        vertexCount >= std::numeric_limits<std::uint32_t>::max())
        return CutIntoBands(indices, vertexCount, mostVertices);
    // File order is kept when its cut repeats at most one vertex in sixteen;
    // the cut is given up as soon as it repeats more, so a scattered file
    // costs only its first few bands.
    std::vector<IndexBand> bands;
    if (CutInFileOrder(indices, vertexCount, mostVertices, vertexCount + vertexCount / 16, bands))
        return bands;
    bands.clear();
    if (GroupByRuns(indices, vertexCount, mostVertices, bands)) return bands;
    return GroupBySortedTriangles(indices, vertexCount, mostVertices);
}

}  // namespace quorin::core
