// Greedy edge collapse: each vertex may move onto a neighbour; the cheapest
// valid move goes first. A move's cost is the squared distance of the target
// position to the planes the vertex and its target have absorbed (averaged by
// area) plus the squared weighted attribute difference, all measured with the
// mesh scaled to a unit largest extent so the target error means the same on
// a pebble and on a cliff.
//
// Million-triangle imports go through here, so the working state is flat:
// hash tables for places and edges, per-vertex triangle lists in one pool that
// a collapse rewrites without the triangles it removed, and one heap whose
// stale entries are recognised by vertex versions instead of being searched for.
#include "core/gpu_assets/mesh_simplify.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

namespace quorin::core {
namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }

// Symmetric 4 x 4 plane quadric with its accumulated weight.
struct Quadric {
    double a00 = 0, a01 = 0, a02 = 0, a03 = 0, a11 = 0, a12 = 0, a13 = 0, a22 = 0, a23 = 0, a33 = 0;
    double weight = 0;

    // `area` counts toward the averaging weight; the planes standing on open
    // edges do not, or their heavy weight would dilute the face error.
    void AddPlane(Vec n, double d, double w, bool area = true) {
        a00 += w * n.x * n.x, a01 += w * n.x * n.y, a02 += w * n.x * n.z, a03 += w * n.x * d;
        a11 += w * n.y * n.y, a12 += w * n.y * n.z, a13 += w * n.y * d;
        a22 += w * n.z * n.z, a23 += w * n.z * d, a33 += w * d * d;
        if (area) weight += w;
    }
    void Add(const Quadric& q) {
        a00 += q.a00, a01 += q.a01, a02 += q.a02, a03 += q.a03, a11 += q.a11, a12 += q.a12;
        a13 += q.a13, a22 += q.a22, a23 += q.a23, a33 += q.a33, weight += q.weight;
    }
    // Squared distance of p to the absorbed planes, averaged over the faces.
    double Error(Vec p) const {
        const double e = a00 * p.x * p.x + 2 * a01 * p.x * p.y + 2 * a02 * p.x * p.z +
                         2 * a03 * p.x + a11 * p.y * p.y + 2 * a12 * p.y * p.z + 2 * a13 * p.y +
                         a22 * p.z * p.z + 2 * a23 * p.z + a33;
        return std::max(0.0, weight > 0 ? e / weight : e);
    }
};

// The cheapest move of one vertex, as kept in the queue.
struct alignas(16) Move {
    double cost;
    unsigned from, to;
};

// Smallest cost first; ties by vertex numbers so every run collapses alike.
bool Before(const Move& a, const Move& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.from != b.from ? a.from < b.from : a.to < b.to;
}

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

std::size_t TableSize(std::size_t entries) {
    std::size_t size = 16;
    while (size < entries * 2) size *= 2;
    return size;
}

constexpr unsigned None = 0xFFFFFFFFu;

// Asks for a cache line ahead of its use: a collapse visits a handful of
// vertices at a random spot of the mesh, and fetching their records together
// overlaps the misses instead of taking them one after another.
inline void Prefetch(const void* address) {
#if defined(_MSC_VER) && !defined(__clang__)
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    __builtin_prefetch(address);
#endif
}

class Simplifier {
public:
    Simplifier(const SimplifyRequest& r) : r_(r) {}

    std::size_t Run(unsigned* destination, float* resultError) {
        const std::size_t triangles = r_.indexCount / 3;
        tris_.assign(r_.indices, r_.indices + triangles * 3);
        liveIndices_ = triangles * 3;
        for (unsigned v : tris_) {
            if (v >= r_.vertexCount) return CopyThrough(destination, resultError);
        }
        Normalise();
        Classify();
        BuildQuadrics();
        if (r_.prune && liveIndices_ > r_.targetIndexCount) Prune();
        Collapse();

        std::size_t written = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            if (Removed(t)) continue;
            for (int c = 0; c < 3; ++c) destination[written++] = tris_[3 * t + std::size_t(c)];
        }
        if (resultError != nullptr) *resultError = float(std::sqrt(worst_));
        return written;
    }

private:
    // A removed triangle's first corner names no vertex: the check then
    // reads the triangle itself, which the caller needs next anyway.
    bool Removed(std::size_t t) const { return tris_[3 * t] == None; }

    // Input naming vertices that do not exist is returned unchanged.
    std::size_t CopyThrough(unsigned* destination, float* resultError) {
        std::memcpy(destination, r_.indices, (r_.indexCount / 3) * 3 * sizeof(unsigned));
        if (resultError != nullptr) *resultError = 0.0f;
        return (r_.indexCount / 3) * 3;
    }

    Vec RawPosition(std::size_t v) const {
        const auto* base =
            reinterpret_cast<const unsigned char*>(r_.positions) + v * r_.positionStride;
        float p[3];
        std::memcpy(p, base, sizeof(p));
        return {p[0], p[1], p[2]};
    }

    void RawBits(std::size_t v, std::uint32_t (&bits)[3]) const {
        std::memcpy(bits,
                    reinterpret_cast<const unsigned char*>(r_.positions) + v * r_.positionStride,
                    sizeof(bits));
    }

    void Normalise() {
        pos_.resize(r_.vertexCount);
        quad_.assign(r_.vertexCount, PaddedQuadric{});
        Vec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        for (std::size_t v = 0; v < r_.vertexCount; ++v) {
            const Vec p = RawPosition(v);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        if (!(extent > 0) || !std::isfinite(extent)) extent = 1;
        for (std::size_t v = 0; v < r_.vertexCount; ++v) {
            const Vec p = RawPosition(v);
            pos_[v] = {(p.x - lo.x) / extent, (p.y - lo.y) / extent, (p.z - lo.z) / extent};
        }
    }

    // Vertices whose positions are equal bit for bit share a place, numbered
    // in order of first appearance.
    void FindPlaces() {
        const std::size_t n = r_.vertexCount;
        place_.resize(n);
        placeSharing_.clear();
        placeSharing_.reserve(n);
        std::vector<unsigned> firstOfSlot(TableSize(n), None);
        const std::size_t mask = firstOfSlot.size() - 1;
        for (std::size_t v = 0; v < n; ++v) {
            std::uint32_t bits[3];
            RawBits(v, bits);
            std::size_t slot =
                Mix((std::uint64_t(bits[0]) << 32 | bits[1]) ^ Mix(bits[2] + 0x9e3779b9ull)) & mask;
            while (true) {
                const unsigned first = firstOfSlot[slot];
                if (first == None) {
                    firstOfSlot[slot] = unsigned(v);
                    place_[v] = unsigned(placeSharing_.size());
                    placeSharing_.push_back(1);
                    break;
                }
                std::uint32_t other[3];
                RawBits(first, other);
                if (std::memcmp(bits, other, sizeof(bits)) == 0) {
                    place_[v] = place_[first];
                    ++placeSharing_[place_[v]];
                    break;
                }
                slot = (slot + 1) & mask;
            }
        }
    }

    // Index of the edge between two places in the edge table, or None when
    // no triangle has it. Each place lists the edges to higher places, sorted.
    unsigned EdgeIndex(unsigned placeA, unsigned placeB) const {
        const auto [lo, hi] = std::minmax(placeA, placeB);
        const unsigned* first = edgeOther_.data() + edgeStart_[lo];
        const unsigned* last = first + edgeUnique_[lo];
        const unsigned* it = std::lower_bound(first, last, hi);
        return it != last && *it == hi ? unsigned(it - edgeOther_.data()) : None;
    }

    // Topology is judged on positions, not vertex numbers: two vertices at one
    // place with different attributes form a seam, not an opening.
    void Classify() {
        const std::size_t n = r_.vertexCount;
        const std::size_t triangles = tris_.size() / 3;
        FindPlaces();
        flags_.assign(n, 0);
        for (std::size_t v = 0; v < n; ++v) {
            if (placeSharing_[place_[v]] > 1) flags_[v] |= Locked;
        }

        // Every corner's outgoing edge, counted once per triangle using it.
        const std::size_t places = placeSharing_.size();
        auto ends = [&](std::size_t i) {
            const std::size_t next = i % 3 == 2 ? i - 2 : i + 1;
            return std::minmax(place_[tris_[i]], place_[tris_[next]]);
        };
        edgeStart_.assign(places + 1, 0);
        for (std::size_t i = 0; i < tris_.size(); ++i) {
            const auto [lo, hi] = ends(i);
            if (lo != hi) ++edgeStart_[lo + 1];
        }
        for (std::size_t p = 0; p < places; ++p) edgeStart_[p + 1] += edgeStart_[p];
        edgeOther_.resize(edgeStart_[places]);
        edgeUses_.assign(edgeOther_.size(), 0);
        edgeUnique_.assign(places, 0);
        for (std::size_t i = 0; i < tris_.size(); ++i) {
            const auto [lo, hi] = ends(i);
            if (lo != hi) edgeOther_[edgeStart_[lo] + edgeUnique_[lo]++] = hi;
        }
        for (std::size_t p = 0; p < places; ++p) {
            unsigned* first = edgeOther_.data() + edgeStart_[p];
            unsigned* last = first + edgeUnique_[p];
            std::sort(first, last);
            unsigned unique = 0;
            for (const unsigned* it = first; it != last; ++it) {
                if (unique == 0 || first[unique - 1] != *it) first[unique++] = *it;
                std::uint8_t& uses = edgeUses_[edgeStart_[p] + unique - 1];
                if (uses < 255) ++uses;
            }
            edgeUnique_[p] = unique;
        }
        cornerUses_.assign(tris_.size(), 0);
        for (std::size_t i = 0; i < tris_.size(); ++i) {
            const auto [lo, hi] = ends(i);
            if (lo == hi) continue;
            const std::uint8_t uses = edgeUses_[EdgeIndex(lo, hi)];
            cornerUses_[i] = uses;
            const std::size_t next = i % 3 == 2 ? i - 2 : i + 1;
            if (uses == 1) {
                flags_[tris_[i]] |= Border;
                flags_[tris_[next]] |= Border;
            } else if (uses > 2) {
                flags_[tris_[i]] |= Locked;
                flags_[tris_[next]] |= Locked;
            }
        }
        if (r_.lockBorder) {
            for (std::size_t v = 0; v < n; ++v) {
                if ((flags_[v] & Border) != 0) flags_[v] |= Locked;
            }
        }

        // Triangle lists per vertex, one run each in a shared pool; a
        // collapse writes the target's new run at the pool's end.
        listStart_.assign(n + 1, 0);
        for (unsigned v : tris_) ++listStart_[v + 1];
        for (std::size_t v = 0; v < n; ++v) listStart_[v + 1] += listStart_[v];
        listSize_.assign(n, 0);
        pool_.clear();
        pool_.reserve(tris_.size() * 3);
        pool_.resize(tris_.size());
        for (std::size_t t = 0; t < triangles; ++t) {
            for (int c = 0; c < 3; ++c) {
                const unsigned v = tris_[3 * t + std::size_t(c)];
                pool_[listStart_[v] + listSize_[v]++] = unsigned(t);
            }
        }
        listStart_.resize(n);
    }

    bool BorderEdge(unsigned a, unsigned b) const {
        if (place_[a] == place_[b]) return false;
        const unsigned edge = EdgeIndex(place_[a], place_[b]);
        return edge != None && edgeUses_[edge] == 1;
    }

    void BuildQuadrics() {
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            const unsigned* c = &tris_[3 * t];
            const Vec p0 = pos_[c[0]], p1 = pos_[c[1]], p2 = pos_[c[2]];
            Vec n = Cross(Sub(p1, p0), Sub(p2, p0));
            const double twiceArea = Length(n);
            if (!(twiceArea > 0)) continue;
            n = {n.x / twiceArea, n.y / twiceArea, n.z / twiceArea};
            const double d = -Dot(n, p0);
            for (int k = 0; k < 3; ++k) quad_[c[k]].q.AddPlane(n, d, twiceArea * 0.5);
            // An open edge also gets a plane standing on it across the face,
            // so moving along the opening is cheap and pulling it in is not.
            for (int k = 0; k < 3; ++k) {
                if (cornerUses_[3 * t + std::size_t(k)] != 1) continue;
                const unsigned a = c[k], b = c[(k + 1) % 3];
                const Vec e = Sub(pos_[b], pos_[a]);
                Vec side = Cross(e, n);
                const double len = Length(side);
                if (!(len > 0)) continue;
                side = {side.x / len, side.y / len, side.z / len};
                const double w = Dot(e, e) * 10.0;
                quad_[a].q.AddPlane(side, -Dot(side, pos_[a]), w, false);
                quad_[b].q.AddPlane(side, -Dot(side, pos_[a]), w, false);
            }
        }
    }

    double AttributeCost(unsigned a, unsigned b) const {
        double sum = 0;
        const float* pa = r_.attributes + std::size_t(a) * r_.attributeCount;
        const float* pb = r_.attributes + std::size_t(b) * r_.attributeCount;
        for (std::size_t k = 0; k < r_.attributeCount; ++k) {
            const double w = r_.weights != nullptr ? r_.weights[k] : 1.0;
            const double diff = double(pa[k]) - double(pb[k]);
            sum += w * w * diff * diff;
        }
        return sum;
    }

    double Cost(unsigned from, unsigned to) const {
        Quadric q = quad_[from].q;
        q.Add(quad_[to].q);
        const double cost = q.Error(pos_[to]) + AttributeCost(from, to);
        // A cost that is not a number would break the heap's order; such a
        // move is never worth making.
        return std::isnan(cost) ? std::numeric_limits<double>::infinity() : cost;
    }

    bool Movable(unsigned from, unsigned to) const {
        if ((flags_[from] & (Locked | Gone)) != 0 || (flags_[to] & Gone) != 0) return false;
        // An open edge may only shorten along itself.
        if ((flags_[from] & Border) != 0 && !((flags_[to] & Border) != 0 && BorderEdge(from, to))) {
            return false;
        }
        return true;
    }

    // Marks (with the current stamp) and lists every vertex sharing a live
    // triangle with v, v itself included.
    void MarkNeighbours(unsigned v, std::vector<unsigned>& out) {
        if (state_[v].seen != stamp_) {
            state_[v].seen = stamp_;
            out.push_back(v);
        }
        const unsigned* list = &pool_[listStart_[v]];
        for (unsigned i = 0; i < listSize_[v]; ++i) {
            const unsigned t = list[i];
            if (Removed(t)) continue;
            for (int c = 0; c < 3; ++c) {
                const unsigned w = tris_[3 * t + std::size_t(c)];
                if (state_[w].seen == stamp_) continue;
                state_[w].seen = stamp_;
                out.push_back(w);
                FetchVertex(w);
            }
        }
    }

    // The next collapse is most likely one of the queue's runners-up, the
    // four children of its head: their records are fetched while this one
    // works, one step of indirection per stage as the previous step arrives.
    void FetchAhead(int stage) const {
        for (std::size_t k = 1; k < 5 && k < heapSize_; ++k) {
            const unsigned from = heap_[k].from, to = heap_[k].to;
            if (stage == 0) {
                Prefetch(&listStart_[from]);
                Prefetch(&listSize_[from]);
                Prefetch(&pos_[from]);
                Prefetch(&pos_[to]);
                Prefetch(&flags_[from]);
                Prefetch(&state_[from]);
                Prefetch(&state_[to]);
                FetchCostInputs(to);
            } else if (stage == 1) {
                Prefetch(pool_.data() + listStart_[from]);
            } else {
                const unsigned* list = pool_.data() + listStart_[from];
                for (unsigned i = 0, n = std::min(listSize_[from], 8u); i < n; ++i) {
                    Prefetch(&tris_[3 * std::size_t(list[i])]);
                }
            }
        }
    }

    // Starts loading what a cost reads of vertex v.
    void FetchCostInputs(unsigned v) const {
        const auto* quadric = reinterpret_cast<const char*>(&quad_[v]);
        Prefetch(quadric);
        Prefetch(quadric + 64);
        if (r_.attributeCount > 0) Prefetch(r_.attributes + std::size_t(v) * r_.attributeCount);
    }

    // Starts loading what a cost and a queue update read of vertex v.
    void FetchVertex(unsigned v) const {
        FetchCostInputs(v);
        const unsigned at = state_[v].heapAt;
        if (at != None) Prefetch(&heap_[at]);
        Prefetch(&listStart_[v]);
    }

    std::uint64_t PairKey(unsigned from, unsigned to) const {
        return std::uint64_t(from) << 32 | to;
    }
    std::uint64_t PairVersions(unsigned from, unsigned to) const {
        return std::uint64_t(state_[from].version) << 32 | state_[to].version;
    }

    // A move that failed the face test stays refused until one of its two
    // vertices absorbs another.
    bool Refused(unsigned from, unsigned to) const {
        if ((flags_[from] & Refusals) == 0) return false;
        const auto it = refused_.find(PairKey(from, to));
        return it != refused_.end() && it->second == PairVersions(from, to);
    }

    bool Candidate(unsigned from, unsigned to) const {
        return from != to && Movable(from, to) && !Refused(from, to);
    }

    // The cheapest move of `from` among all its neighbours (to None if none).
    Move BestMove(unsigned from) {
        Move best{0.0, from, None};
        if ((flags_[from] & (Locked | Gone)) == 0) {
            ++stampRefresh_;
            state_[from].seenRefresh = stampRefresh_;
            // The candidates first, their records fetched together; then
            // the costs. The order of the costs cannot change the pick: no
            // two moves compare equal.
            candidates_.clear();
            const unsigned* list = &pool_[listStart_[from]];
            for (unsigned i = 0; i < listSize_[from]; ++i) {
                const unsigned t = list[i];
                if (Removed(t)) continue;
                for (int c = 0; c < 3; ++c) {
                    const unsigned w = tris_[3 * t + std::size_t(c)];
                    if (state_[w].seenRefresh == stampRefresh_) continue;
                    state_[w].seenRefresh = stampRefresh_;
                    if (!Candidate(from, w)) continue;
                    candidates_.push_back(w);
                    FetchCostInputs(w);
                }
            }
            for (unsigned w : candidates_) {
                const Move move{Cost(from, w), from, w};
                if (best.to == None || Before(move, best)) best = move;
            }
        }
        return best;
    }

    void Refresh(unsigned from) { Set(BestMove(from)); }

    // The queue holds at most one move per vertex, at the place its state
    // says. It is a four-way heap, half as deep as a binary one, laid out so
    // the four children of an entry share one cache line.
    void Place(std::size_t i, const Move& move) {
        heap_[i] = move;
        state_[move.from].heapAt = unsigned(i);
    }
    void SiftUp(std::size_t i) {
        const Move move = heap_[i];
        while (i > 0) {
            const std::size_t parent = (i - 1) / 4;
            if (!Before(move, heap_[parent])) break;
            Place(i, heap_[parent]);
            i = parent;
        }
        Place(i, move);
    }
    void SiftDown(std::size_t i) {
        const Move move = heap_[i];
        const std::size_t size = heapSize_;
        while (true) {
            const std::size_t first = 4 * i + 1;
            if (first >= size) break;
            std::size_t child = first;
            const std::size_t last = std::min(first + 4, size);
            for (std::size_t k = first + 1; k < last; ++k) {
                if (Before(heap_[k], heap_[child])) child = k;
            }
            if (!Before(heap_[child], move)) break;
            Place(i, heap_[child]);
            i = child;
        }
        Place(i, move);
    }
    void Remove(unsigned vertex) {
        const unsigned i = state_[vertex].heapAt;
        if (i == None) return;
        state_[vertex].heapAt = None;
        const Move last = heap_[--heapSize_];
        if (i == heapSize_) return;
        Place(i, last);
        SiftUp(i);
        SiftDown(state_[last.from].heapAt);
    }
    // Replaces the vertex's queued move (none when `to` is None).
    void Set(const Move& move) {
        if (move.to == None) {
            Remove(move.from);
            return;
        }
        unsigned i = state_[move.from].heapAt;
        if (i == None) {
            i = unsigned(heapSize_++);
        }
        Place(i, move);
        SiftUp(i);
        SiftDown(state_[move.from].heapAt);
    }

    // Moving `from` onto `to` must not turn any remaining face over or flatten
    // it to a sliver.
    bool KeepsFaces(unsigned from, unsigned to) const {
        const unsigned* list = &pool_[listStart_[from]];
        for (unsigned i = 0; i < listSize_[from]; ++i) {
            const unsigned t = list[i];
            if (Removed(t)) continue;
            const unsigned* c = &tris_[3 * t];
            if (c[0] == to || c[1] == to || c[2] == to) continue;
            Vec before[3], after[3];
            for (int k = 0; k < 3; ++k) {
                before[k] = pos_[c[k]];
                after[k] = c[k] == from ? pos_[to] : before[k];
            }
            const Vec nb = Cross(Sub(before[1], before[0]), Sub(before[2], before[0]));
            const Vec na = Cross(Sub(after[1], after[0]), Sub(after[2], after[0]));
            if (Dot(na, nb) <= 0.25 * Length(na) * Length(nb)) return false;
        }
        return true;
    }

    void Prune() {
        // Pieces are joined through shared places, so a seam does not split one.
        std::vector<unsigned> parent(r_.vertexCount);
        for (unsigned i = 0; i < parent.size(); ++i) parent[i] = i;
        auto find = [&](unsigned v) {
            while (parent[v] != v) v = parent[v] = parent[parent[v]];
            return v;
        };
        std::vector<unsigned> firstAt(r_.vertexCount, None);
        for (unsigned v = 0; v < r_.vertexCount; ++v) {
            unsigned& first = firstAt[place_[v]];
            if (first == None) {
                first = v;
            } else {
                parent[find(v)] = find(first);
            }
        }
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            parent[find(tris_[3 * t + 1])] = find(tris_[3 * t]);
            parent[find(tris_[3 * t + 2])] = find(tris_[3 * t]);
        }
        std::vector<Vec> lo(r_.vertexCount), hi(r_.vertexCount);
        std::vector<std::uint8_t> hasBox(r_.vertexCount, 0);
        std::size_t pieces = 0;
        for (unsigned v : tris_) {
            const unsigned root = find(v);
            const Vec p = pos_[v];
            if (hasBox[root] == 0) {
                hasBox[root] = 1;
                lo[root] = hi[root] = p;
                ++pieces;
                continue;
            }
            lo[root] = {std::min(lo[root].x, p.x), std::min(lo[root].y, p.y),
                        std::min(lo[root].z, p.z)};
            hi[root] = {std::max(hi[root].x, p.x), std::max(hi[root].y, p.y),
                        std::max(hi[root].z, p.z)};
        }
        // A piece whose half diagonal is within the error budget may vanish.
        std::vector<double> radius(r_.vertexCount, -1.0);
        std::size_t small = 0;
        for (unsigned v = 0; v < r_.vertexCount; ++v) {
            if (hasBox[v] == 0) continue;
            const double half = 0.5 * Length(Sub(hi[v], lo[v]));
            if (half <= double(r_.targetError) && pieces > 1) {
                radius[v] = half;
                ++small;
            }
        }
        if (small == pieces) return;  // keep something of the mesh
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            const double half = radius[find(tris_[3 * t])];
            if (half < 0) continue;
            tris_[3 * t] = None;
            liveIndices_ -= 3;
            worst_ = std::max(worst_, half * half);
        }
    }

    // Moves every list's live triangles to the front of the pool, so the
    // runs abandoned by earlier collapses do not grow it without end.
    void CompactPool() {
        std::size_t write = 0;
        std::vector<unsigned> order(r_.vertexCount);
        for (unsigned v = 0; v < order.size(); ++v) order[v] = v;
        // Runs are moved in pool order so none is overwritten before it moves.
        std::sort(order.begin(), order.end(),
                  [&](unsigned a, unsigned b) { return listStart_[a] < listStart_[b]; });
        for (unsigned v : order) {
            const std::size_t start = listStart_[v];
            listStart_[v] = write;
            for (std::size_t i = start, end = start + listSize_[v]; i < end; ++i) {
                const unsigned t = pool_[i];
                if (!Removed(t)) pool_[write++] = t;
            }
            listSize_[v] = unsigned(write - listStart_[v]);
        }
        pool_.resize(write);
        if (write > pool_.capacity() / 2) pool_.reserve(pool_.capacity() * 2);
    }

    void Collapse() {
        const std::size_t n = r_.vertexCount;
        state_.assign(n, VertexState{});
        stamp_ = stampRefresh_ = 0;
        // Entry i lives at slot i + 3 of a 64-byte aligned run, so entries
        // 4k + 1 to 4k + 4 fill one line.
        heapStore_.assign(n + 8, Move{});
        const auto address = reinterpret_cast<std::uintptr_t>(heapStore_.data());
        heap_ = heapStore_.data() + ((64 - address % 64) % 64) / sizeof(Move) + 3;
        heapSize_ = 0;
        const double limit = double(r_.targetError) * double(r_.targetError);
        // Built whole, then ordered bottom-up: cheaper than one insertion each.
        for (unsigned v = 0; v < n; ++v) {
            const Move move = BestMove(v);
            if (move.to == None) continue;
            state_[v].heapAt = unsigned(heapSize_);
            heap_[heapSize_++] = move;
        }
        for (std::size_t i = (heapSize_ + 2) / 4; i-- > 0;) SiftDown(i);

        std::vector<unsigned> merged, near;
        merged.reserve(64);
        near.reserve(64);
        while (liveIndices_ > r_.targetIndexCount && heapSize_ > 0) {
            const Move next = heap_[0];
            if (next.cost > limit) break;
            const unsigned from = next.from, to = next.to;
            FetchAhead(0);
            if (!KeepsFaces(from, to)) {
                refused_[PairKey(from, to)] = PairVersions(from, to);
                flags_[from] |= Refusals;
                Refresh(from);
                continue;
            }

            // Every vertex whose moves may change: the neighbours of both.
            near.clear();
            ++stamp_;
            MarkNeighbours(from, near);
            MarkNeighbours(to, near);

            FetchAhead(1);
            // The triangles spanning the edge vanish; the rest of `from`'s
            // join `to`'s list, which keeps only its live ones.
            merged.clear();
            const unsigned* fromList = &pool_[listStart_[from]];
            for (unsigned i = 0; i < listSize_[from]; ++i) {
                const unsigned t = fromList[i];
                if (Removed(t)) continue;
                unsigned* c = &tris_[3 * t];
                if (c[0] == to || c[1] == to || c[2] == to) {
                    tris_[3 * t] = None;
                    liveIndices_ -= 3;
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    if (c[k] == from) c[k] = to;
                }
                merged.push_back(t);
            }
            listSize_[from] = 0;
            if (pool_.size() + listSize_[to] + merged.size() > pool_.capacity()) CompactPool();
            if (listStart_[to] + listSize_[to] != pool_.size()) {
                const std::size_t start = pool_.size();
                for (std::size_t i = listStart_[to], end = i + listSize_[to]; i < end; ++i) {
                    const unsigned t = pool_[i];
                    if (!Removed(t)) pool_.push_back(t);
                }
                listStart_[to] = start;
            }
            pool_.insert(pool_.end(), merged.begin(), merged.end());
            listSize_[to] = unsigned(pool_.size() - listStart_[to]);

            FetchAhead(2);
            flags_[from] |= Gone;
            Remove(from);
            quad_[to].q.Add(quad_[from].q);
            ++state_[to].version;
            worst_ = std::max(worst_, next.cost);
            Refresh(to);

            // A neighbour's moves changed only toward `from` (gone) and `to`
            // (new cost). The new move wins when it undercuts the old best;
            // a search over all its moves is needed only when that best was
            // one of the changed ones and nothing undercuts it.
            const std::size_t before = near.size();
            ++stamp_;
            MarkNeighbours(to, near);
            near.resize(before);
            for (unsigned w : near) {
                if (w == from || w == to || (flags_[w] & (Gone | Locked)) != 0) continue;
                const unsigned at = state_[w].heapAt;
                if (at == None) {
                    Refresh(w);
                    continue;
                }
                const Move best = heap_[at];
                const bool changed = best.to == from || best.to == to;
                if (state_[w].seen == stamp_ && Candidate(w, to)) {
                    const Move move{Cost(w, to), w, to};
                    // Every other move of w comes after `best`; the new one
                    // replaces it when cheaper, or when it is `best` itself
                    // at an unchanged cost.
                    if (move.cost < best.cost || (best.to == to && move.cost == best.cost) ||
                        (!changed && Before(move, best))) {
                        Set(move);
                        continue;
                    }
                }
                if (changed) Refresh(w);
            }
        }
    }

    const SimplifyRequest& r_;
    std::vector<unsigned> tris_;
    std::size_t liveIndices_ = 0;
    // Positions apart, densely packed: the face test reads only them, for
    // many vertices. A quadric is padded to 96 bytes so it never spans more
    // than two cache lines.
    std::vector<Vec> pos_;
    struct alignas(32) PaddedQuadric {
        Quadric q;
    };
    std::vector<PaddedQuadric> quad_;
    std::vector<unsigned> place_, placeSharing_;
    // Per-vertex bits, one byte so a test reads one place.
    enum : std::uint8_t { Locked = 1, Border = 2, Gone = 4, Refusals = 8 };
    std::vector<std::uint8_t> flags_;
    // What the collapse loop reads of a vertex together, in one record.
    struct VertexState {
        std::uint32_t seen = 0;         // stamp of the last neighbour marking
        std::uint32_t seenRefresh = 0;  // stamp of the last best-move search
        unsigned heapAt = None;         // place in the queue
        std::uint32_t version = 0;      // moves absorbed so far
    };
    std::vector<VertexState> state_;
    std::vector<std::size_t> edgeStart_;
    std::vector<unsigned> edgeOther_, edgeUnique_;
    // Triangles using each edge, and the edge of each corner (0 for a corner
    // whose edge joins one place to itself), counted up to 255: only one,
    // two or more matter. Bytes, because fresh memory is costly to touch.
    std::vector<std::uint8_t> edgeUses_, cornerUses_;
    std::vector<std::size_t> listStart_;
    std::vector<unsigned> listSize_;
    std::vector<unsigned> pool_;
    std::uint32_t stamp_ = 0;
    std::uint32_t stampRefresh_ = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> refused_;
    std::vector<unsigned> candidates_;
    std::vector<Move> heapStore_;
    Move* heap_ = nullptr;
    std::size_t heapSize_ = 0;
    double worst_ = 0;
};

}  // namespace

std::size_t SimplifyWithAttributes(unsigned* destination, const SimplifyRequest& request,
                                   float* resultError) {
    if (resultError != nullptr) *resultError = 0.0f;
    if (destination == nullptr || request.indices == nullptr || request.indexCount < 3) return 0;
    if (request.positions == nullptr || request.positionStride < 12) return 0;
    if (request.attributeCount > 0 && request.attributes == nullptr) return 0;
    Simplifier simplifier(request);
    return simplifier.Run(destination, resultError);
}

}  // namespace quorin::core
