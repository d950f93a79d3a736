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
    {
        std::vector<IndexBand> bands;
        if (CutInFileOrder(indices, vertexCount, mostVertices, vertexCount + vertexCount / 16,
                           bands))
            return bands;
    }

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

    constexpr std::uint32_t Unmapped = 0xFFFFFFFFu;
    std::vector<std::uint32_t> local(vertexCount, Unmapped);
    std::vector<IndexBand> bands(bandCount);
    for (std::size_t b = 0; b < bandCount; ++b) {
        IndexBand& band = bands[b];
        const std::size_t from = 3 * bandStart[b], to = 3 * bandStart[b + 1];
        band.indices.resize(to - from);
        std::size_t vertices = 0;
        for (std::size_t i = from; i < to; ++i) {
            std::uint32_t& slot = local[corners[i]];
            if (slot == Unmapped) slot = static_cast<std::uint32_t>(vertices++);
            band.indices[i - from] = static_cast<std::uint16_t>(slot);
        }
        band.vertices.resize(vertices);
        for (std::size_t i = from; i < to; ++i) {
            std::uint32_t& slot = local[corners[i]];
            if (slot == Unmapped) continue;
            band.vertices[slot] = corners[i];
            slot = Unmapped;
        }
    }
    return bands;
}

}  // namespace quorin::core
