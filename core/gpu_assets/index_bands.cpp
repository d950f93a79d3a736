#include "core/gpu_assets/index_bands.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>

namespace quorin::core {

namespace {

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

// Whether the greedy cut in file order holds at most `limit` vertices in all
// its bands together: the cut's own decisions, counted without building the
// bands, and given up as soon as the count passes `limit`. `Checked`: the
// indices are not known to lie below `vertexCount`, and `largest` is the
// largest one read; the count stops (false) at one that does not.
template <bool Checked>
bool FileOrderFits(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                   std::uint32_t mostVertices, std::size_t limit, std::uint32_t& largest) {
    std::vector<std::uint32_t> stamp(vertexCount, 0);  // last band that holds each vertex
    std::uint32_t band = 1;
    std::size_t closed = 0, used = 0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if constexpr (Checked) {
            largest = std::max({largest, a, b, c});
            if (largest >= vertexCount) return false;
        }
        auto fresh = [&] {
            return std::size_t{stamp[a] != band} + std::size_t{b != a && stamp[b] != band} +
                   std::size_t{c != a && c != b && stamp[c] != band};
        };
        std::size_t brought = fresh();
        if (used + brought > mostVertices && used > 0) {
            closed += used;
            used = 0;
            ++band;
            brought = fresh();
        }
        stamp[a] = stamp[b] = stamp[c] = band;
        used += brought;
        if (closed + used > limit) return false;
    }
    return true;
}

// Grouping by shared vertices, whatever numbers the file gives them. Three
// steps, each a pass over the triangles in file order or over a list much
// shorter than that, because a file that lists its triangles in no order
// makes every look-up by vertex a trip to a far part of memory:
//  - The vertices are grown into patches of a few neighbouring vertices: a
//    triangle's vertices not yet in a patch join the patch of one of its
//    other corners that has room, or start a patch together.
//  - The patches are queued breadth first through the triangles they share,
//    starting from the first triangle of the file, and the bands are cut
//    from that queue, so each band is a stretch of the surface a few rings
//    of patches thick and only the vertices where one band gives way to the
//    next are repeated. A triangle belongs to the band of the first of its
//    patches to leave the queue.
//  - Each band takes its triangles in file order and its vertices in the
//    order of their numbers.
// A part of the surface that shares no vertex with what came before starts
// at its first triangle in file order. Empty (false) when the patches waiting
// in the queue alone hold more than `mostVertices` vertices. Needs fewer than
// 2^26 vertices and 2^31 corners.
// `Checked`: as for FileOrderFits, the first pass stopping (false) at an index
// not below `vertexCount`.
template <bool Checked>
bool GroupBySharedVertices(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                           std::uint32_t mostVertices, std::vector<IndexBand>& bands,
                           std::uint32_t& largest) {
    const std::size_t triangles = indices.size() / 3;
    constexpr std::uint32_t None = 0xFFFFFFFFu;
    // A vertex's place is its patch and its number within the patch, in one
    // word. Patches of up to 64 vertices (fewer for small bands) keep the
    // vertices waiting in the queue a small part of a band.
    constexpr unsigned Within = 6;
    constexpr std::uint32_t WithinMask = (1u << Within) - 1;
    const std::uint32_t most = std::clamp<std::uint32_t>(mostVertices / 256, 1, 1u << Within);

    // The patches; each triangle's corners by their places, so that the last
    // step reads them in file order instead of looking each vertex up; and a
    // link between every two patches a triangle joins, counted by patch as
    // they come.
    struct Link {
        std::uint32_t a, b;
    };
    std::vector<std::uint32_t> place(vertexCount, None);
    // Each patch's vertices and links, side by side: the pass looks both up
    // for the same patches.
    struct Count {
        std::uint32_t vertices, links;
    };
    std::vector<Count> counts;
    counts.reserve(vertexCount / 4 + 1);
    std::unique_ptr<std::uint32_t[]> corners(new std::uint32_t[3 * triangles]);
    std::unique_ptr<Link[]> links(new Link[3 * triangles]);
    std::uint32_t patches = 0;
    std::size_t linked = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* tri = indices.data() + 3 * t;
        if constexpr (Checked) {
            largest = std::max({largest, tri[0], tri[1], tri[2]});
            if (largest >= vertexCount) return false;
        }
        // The places a few triangles ahead are fetched now, so that the
        // look-ups of one triangle do not wait on each other (a number past
        // the vertices, which the check will stop at, fetches nothing).
        if (t + 16 < triangles)
            for (std::size_t k = 0; k < 3; ++k)
                __builtin_prefetch(place.data() + std::min<std::size_t>(tri[48 + k], vertexCount));
        std::uint32_t c0 = place[tri[0]], c1 = place[tri[1]], c2 = place[tri[2]];
        if (c0 == None || c1 == None || c2 == None) {
            std::uint32_t into = None;
            if (c0 != None && counts[c0 >> Within].vertices < most)
                into = c0 >> Within;
            else if (c1 != None && counts[c1 >> Within].vertices < most)
                into = c1 >> Within;
            else if (c2 != None && counts[c2 >> Within].vertices < most)
                into = c2 >> Within;
            if (into == None) {
                into = patches++;
                counts.push_back({0, 0});
            }
            for (std::size_t k = 0; k < 3; ++k) {
                std::uint32_t& at = place[tri[k]];
                if (at == None) at = into << Within | counts[into].vertices++;
            }
            c0 = place[tri[0]];
            c1 = place[tri[1]];
            c2 = place[tri[2]];
        }
        corners[3 * t] = c0;
        corners[3 * t + 1] = c1;
        corners[3 * t + 2] = c2;
        const std::uint32_t p0 = c0 >> Within, p1 = c1 >> Within, p2 = c2 >> Within;
        // Written in every case and kept only when the patches differ: which
        // triangles join patches follows no pattern a branch could learn.
        const std::uint32_t j01 = p0 != p1, j02 = p2 != p0 && p2 != p1, j12 = j02 & j01;
        links[linked] = {p0, p1};
        linked += j01;
        links[linked] = {p0, p2};
        linked += j02;
        links[linked] = {p1, p2};
        linked += j12;
        counts[p0].links += j01 + j02;
        counts[p1].links += j01 + j12;
        counts[p2].links += j02 + j12;
    }

    // Each patch's neighbours.
    std::vector<std::uint32_t> size(patches), first(patches + 1, 0);
    for (std::size_t p = 0; p < patches; ++p) {
        size[p] = counts[p].vertices;
        first[p + 1] = first[p] + counts[p].links;
    }
    counts = {};
    std::vector<std::uint32_t> near(2 * linked);
    {
        std::vector<std::uint32_t> at(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < linked; ++i) {
            near[at[links[i].a]++] = links[i].b;
            near[at[links[i].b]++] = links[i].a;
        }
    }
    links.reset();

    // The walk. A triangle's patches are all queued once the first of them
    // has left the queue, so the vertices of a band's triangles lie in the
    // patches from the band's first one in the queue to the last one queued
    // when it ends: a band is closed before a patch whose neighbours would
    // make those hold more than `mostVertices` vertices. The vertices still
    // waiting when a band ends are the ones the next band repeats.
    // Which patches were queued, a bit each: small enough to stay in the
    // nearest cache while the walk looks up every neighbour.
    std::vector<std::uint64_t> queuedBits((patches + 63) / 64);
    auto isQueued = [&](std::uint32_t p) { return (queuedBits[p / 64] >> (p % 64) & 1) != 0; };
    std::vector<std::uint32_t> queue(patches);
    // For each band: the queue's place of its first patch, the vertices
    // queued before that patch, and the vertices its triangles may use.
    std::vector<std::uint32_t> startHead;
    std::vector<std::size_t> start, room;
    std::uint32_t head = 0, tail = 0;
    // The vertices of the patches queued, and of those that left the queue.
    std::size_t queued = 0, left = 0;
    std::vector<std::uint32_t> last;  // each part's patch queued last
    std::size_t widest = 0;           // the most vertices waiting at once
    auto enqueue = [&](std::uint32_t p) {
        if (isQueued(p)) return;
        queuedBits[p / 64] |= std::uint64_t{1} << (p % 64);
        queue[tail++] = p;
        queued += size[p];
    };
    // Called after queueing the neighbours of a patch (or a new part's
    // first patches), `before` being the vertices queued until then.
    auto fits = [&](std::size_t before) {
        widest = std::max(widest, queued - left);
        if (queued - start.back() <= mostVertices) return true;
        room.push_back(before - start.back());
        start.push_back(left);
        startHead.push_back(head);
        return queued - left <= mostVertices;
    };
    // Each part starts at its first triangle in file order, or at `from`'s
    // patch for it.
    auto walk = [&](const std::vector<std::uint32_t>* from) {
        std::fill(queuedBits.begin(), queuedBits.end(), 0);
        startHead.assign(1, 0);
        start.assign(1, 0);
        room.clear();
        head = tail = 0;
        queued = left = widest = 0;
        std::size_t seed = 0, part = 0;
        for (;;) {
            if (head == tail) {
                if (tail > 0 && from == nullptr) last.push_back(queue[tail - 1]);
                if (tail == patches) break;
                const std::size_t before = queued;
                if (from != nullptr) {
                    if (part == from->size()) return false;
                    enqueue((*from)[part++]);
                } else {
                    // Every triangle of a patch that left the queue has all
                    // its patches queued, so a triangle whose first corner's
                    // patch was never reached starts a part of its own.
                    while (seed < triangles && isQueued(corners[3 * seed] >> Within)) ++seed;
                    if (seed == triangles) return false;
                    for (std::size_t k = 0; k < 3; ++k) enqueue(corners[3 * seed + k] >> Within);
                }
                if (!fits(before)) return false;
            }
            if (head + 8 < tail) __builtin_prefetch(near.data() + first[queue[head + 8]]);
            const std::uint32_t p = queue[head];
            const std::size_t before = queued;
            for (std::uint32_t i = first[p], end = first[p + 1]; i < end; ++i) enqueue(near[i]);
            if (!fits(before)) return false;
            left += size[p];
            ++head;
        }
        room.push_back(queued - start.back());
        return true;
    };
    if (!walk(nullptr)) return false;
    // A walk whose waiting vertices grew past an eighth of a band repeats
    // many of them: it is walked again from where each part ended, a patch
    // far from where it started, from which the rings of the walk are
    // narrower (as on a sheet walked from a corner instead of its middle).
    if (8 * widest > mostVertices && !walk(&last)) return false;
    first = {};
    near = {};

    // Each patch's band and the vertices queued before it. The vertices in
    // queue order, patch by patch, are laid out in `inQueue`; a vertex's
    // place there less start[b] is its candidate number in band b, below
    // room[b].
    struct Patch {
        std::uint32_t band, before;
    };
    const std::size_t bandCount = room.size();
    std::vector<Patch> patch(patches);
    for (std::uint32_t q = 0, b = 0, before = 0; q < tail; ++q) {
        if (b + 1 < bandCount && q == startHead[b + 1]) ++b;
        patch[queue[q]] = {b, before};
        before += size[queue[q]];
    }
    queuedBits = {};
    queue = {};
    size = {};
    std::vector<std::uint32_t> inQueue(queued);
    for (std::size_t v = 0; v < vertexCount; ++v)
        if (place[v] != None)
            inQueue[patch[place[v] >> Within].before + (place[v] & WithinMask)] =
                static_cast<std::uint32_t>(v);
    place = {};

    // Each triangle, in file order, goes to the lowest band of its patches
    // with its corners' candidate numbers. A band starts with room for two
    // triangles for each vertex that left the queue in it, as a closed
    // surface has, and grows by half when full.
    bands.assign(bandCount, IndexBand{});
    std::vector<std::uint16_t*> written(bandCount), ends(bandCount);
    for (std::size_t b = 0; b < bandCount; ++b) {
        const std::size_t own = (b + 1 < bandCount ? start[b + 1] : left) - start[b];
        bands[b].indices.resize(6 * own + 3 * 1024);
        written[b] = bands[b].indices.data();
        ends[b] = written[b] + bands[b].indices.size();
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* c = corners.get() + 3 * t;
        if (t + 16 < triangles)
            for (std::size_t k = 0; k < 3; ++k) __builtin_prefetch(&patch[c[48 + k] >> Within]);
        const Patch& a = patch[c[0] >> Within];
        const Patch& b = patch[c[1] >> Within];
        const Patch& d = patch[c[2] >> Within];
        const std::uint32_t band = std::min({a.band, b.band, d.band});
        const auto from = static_cast<std::uint32_t>(start[band]);
        std::uint16_t*& to = written[band];
        if (to + 3 > ends[band]) [[unlikely]] {
            std::vector<std::uint16_t>& all = bands[band].indices;
            const auto used = static_cast<std::size_t>(to - all.data());
            all.resize(all.size() + all.size() / 2);
            to = all.data() + used;
            ends[band] = all.data() + all.size();
        }
        to[0] = static_cast<std::uint16_t>(a.before - from + (c[0] & WithinMask));
        to[1] = static_cast<std::uint16_t>(b.before - from + (c[1] & WithinMask));
        to[2] = static_cast<std::uint16_t>(d.before - from + (c[2] & WithinMask));
        to += 3;
    }
    corners.reset();

    // Each band on its own: the candidates its triangles use are its
    // vertices, in the order of their numbers, so that copying their
    // attributes out of the whole list reads it from start to end. `used`
    // sorts them (a bit a vertex, cleared again as it is read) and `rank`
    // holds each one's place in the band.
    std::vector<std::uint16_t> number;
    std::vector<std::uint64_t> used((vertexCount + 63) / 64, 0);
    std::unique_ptr<std::uint32_t[]> rank(new std::uint32_t[vertexCount]);
    for (std::size_t b = 0; b < bandCount; ++b) {
        IndexBand& band = bands[b];
        band.indices.resize(static_cast<std::size_t>(written[b] - band.indices.data()));
        if (band.indices.empty()) continue;
        number.assign(room[b], 0);
        for (const std::uint16_t c : band.indices) number[c] = 1;
        const std::uint32_t* candidates = inQueue.data() + start[b];
        std::size_t lowest = used.size(), highest = 0, count = 0;
        for (std::size_t c = 0; c < room[b]; ++c) {
            if (number[c] == 0) continue;
            const std::uint32_t v = candidates[c];
            used[v / 64] |= std::uint64_t{1} << (v % 64);
            lowest = std::min<std::size_t>(lowest, v / 64);
            highest = std::max<std::size_t>(highest, v / 64);
            ++count;
        }
        band.vertices.resize(count);
        std::uint32_t n = 0;
        for (std::size_t w = lowest; w <= highest; ++w) {
            for (std::uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
                const auto v = static_cast<std::uint32_t>(64 * w + std::countr_zero(bits));
                rank[v] = n;
                band.vertices[n++] = v;
            }
            used[w] = 0;
        }
        for (std::size_t c = 0; c < room[b]; ++c)
            if (number[c] != 0) number[c] = static_cast<std::uint16_t>(rank[candidates[c]]);
        for (std::uint16_t& index : band.indices) index = number[index];
    }
    // A band whose patches brought no triangle of their own stays empty.
    bands.erase(std::remove_if(bands.begin(), bands.end(),
                               [](const IndexBand& band) { return band.indices.empty(); }),
                bands.end());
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

namespace {

// GroupIntoBands; `Checked`: the indices are not known to lie below
// `vertexCount`, `largest` is set to the largest of them, and when one does
// not there are no bands.
template <bool Checked>
std::vector<IndexBand> Group(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                             std::uint32_t mostVertices, std::uint32_t& largest) {
    largest = 0;
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0) return {};
    // The ways below that do not read every index before they cut check them
    // in a pass of their own.
    auto within = [&] {
        if constexpr (Checked) {
            for (std::size_t i = 0; i < 3 * triangles; ++i) largest = std::max(largest, indices[i]);
            return largest < vertexCount;
        }
        return true;
    };
    // Triangle and corner numbers are kept in 32 bits; a list past that could
    // not be held in memory by the callers anyway, but it still gets a cut.
    if (indices.size() >= std::numeric_limits<std::uint32_t>::max() ||
        vertexCount >= std::numeric_limits<std::uint32_t>::max()) {
        if (!within()) return {};
        return CutIntoBands(indices, vertexCount, mostVertices);
    }
    // File order is kept when its cut repeats at most one vertex in sixteen;
    // the count is given up as soon as it repeats more, so a scattered file
    // costs only its first few bands.
    if (FileOrderFits<Checked>(indices, vertexCount, mostVertices, vertexCount + vertexCount / 16,
                               largest))
        return CutIntoBands(indices, vertexCount, mostVertices);
    if (Checked && largest >= vertexCount) return {};
    std::vector<IndexBand> bands;
    if (vertexCount < (std::size_t{1} << 26) - 1 && indices.size() < (std::size_t{1} << 31)) {
        // The grouping's first pass reads every index again.
        largest = 0;
        if (GroupBySharedVertices<Checked>(indices, vertexCount, mostVertices, bands, largest))
            return bands;
        if (Checked && largest >= vertexCount) return {};
    } else if (!within()) {
        return {};
    }
    // Bands too small for the queue's waiting vertices (a vertex whose fan
    // alone fills a band), or a list too large to number in one word.
    return CutIntoBands(indices, vertexCount, mostVertices);
}

}  // namespace

std::vector<IndexBand> GroupIntoBands(std::span<const std::uint32_t> indices,
                                      std::size_t vertexCount, std::uint32_t mostVertices) {
    std::uint32_t largest = 0;
    return Group<false>(indices, vertexCount, mostVertices, largest);
}

std::vector<IndexBand> GroupIntoBandsChecked(std::span<const std::uint32_t> indices,
                                             std::size_t vertexCount, std::uint32_t mostVertices,
                                             std::uint32_t& largest) {
    return Group<true>(indices, vertexCount, mostVertices, largest);
}

}  // namespace quorin::core
