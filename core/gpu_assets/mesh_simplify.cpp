// Greedy edge collapse: each vertex may move onto a neighbour; cheaper moves
// go first. A move's cost is the squared distance of the target position to
// the planes the vertex and its target have absorbed (averaged by area) plus
// the squared weighted attribute difference, all measured with the mesh
// scaled to a unit largest extent so the target error means the same on a
// pebble and on a cliff.
//
// Million-triangle imports go through here, so the working state is flat:
// hash tables for places and edges, and collapses made in passes over plain
// arrays (see Collapse) rather than one at a time from a queue.
#include "core/gpu_assets/mesh_simplify.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

// One vertex moving onto a neighbour, with what it costs.
struct Move {
    double cost;
    unsigned from, to;
};

// Smallest cost first; ties by vertex numbers.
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

    bool Movable(unsigned from, unsigned to) const {
        if ((flags_[from] & (Locked | Gone)) != 0 || (flags_[to] & Gone) != 0) return false;
        // An open edge may only shorten along itself.
        if ((flags_[from] & Border) != 0 && !((flags_[to] & Border) != 0 && BorderEdge(from, to))) {
            return false;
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

    // Moving `from` onto `to` must not turn any remaining face over or flatten
    // it to a sliver. Corners are read through this pass's moves; `vanishing`
    // receives how many live faces the move removes (those spanning the edge).
    bool KeepsFaces(unsigned from, unsigned to, std::size_t& vanishing) const {
        vanishing = 0;
        for (unsigned i = adjStart_[from], end = adjStart_[from + 1]; i < end; ++i) {
            const unsigned* c = &tris_[3 * std::size_t(adj_[i])];
            const unsigned r[3] = {remap_[c[0]], remap_[c[1]], remap_[c[2]]};
            // Flat already (collapsed earlier in this pass, or so in the input).
            if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) continue;
            if (r[0] == to || r[1] == to || r[2] == to) {
                ++vanishing;
                continue;
            }
            Vec before[3], after[3];
            for (int k = 0; k < 3; ++k) {
                before[k] = pos_[r[k]];
                after[k] = r[k] == from ? pos_[to] : before[k];
            }
            const Vec nb = Cross(Sub(before[1], before[0]), Sub(before[2], before[0]));
            const Vec na = Cross(Sub(after[1], after[0]), Sub(after[2], after[0]));
            if (Dot(na, nb) <= 0.25 * Length(na) * Length(nb)) return false;
        }
        return true;
    }

    // The live faces of each vertex, rebuilt at the start of every pass.
    void BuildAdjacency() {
        const std::size_t n = r_.vertexCount;
        std::fill(adjStart_.begin(), adjStart_.end(), 0u);
        for (unsigned t : live_) {
            const unsigned* c = &tris_[3 * std::size_t(t)];
            ++adjStart_[c[0] + 1], ++adjStart_[c[1] + 1], ++adjStart_[c[2] + 1];
        }
        for (std::size_t v = 0; v < n; ++v) adjStart_[v + 1] += adjStart_[v];
        adjFill_.assign(adjStart_.begin(), adjStart_.end() - 1);
        for (unsigned t : live_) {
            const unsigned* c = &tris_[3 * std::size_t(t)];
            for (int k = 0; k < 3; ++k) adj_[adjFill_[c[k]]++] = t;
        }
    }

    // The cheaper direction of every edge worth a move, within the error
    // bound. An edge inside the surface is met twice, once each way round;
    // it is taken where its first corner is the lower, and edges at openings
    // or locked vertices wherever met (a repeat only finds its ends taken).
    void GatherMoves(double limit) {
        moves_.clear();
        for (unsigned t : live_) {
            const unsigned* c = &tris_[3 * std::size_t(t)];
            for (int k = 0; k < 3; ++k) {
                const unsigned a = c[k], b = c[k == 2 ? 0 : k + 1];
                if (a == b) continue;
                if (a > b && ((flags_[a] | flags_[b]) & (Border | Locked)) == 0) continue;
                const bool ab = Movable(a, b), ba = Movable(b, a);
                if (!ab && !ba) continue;
                Quadric q = quad_[a].q;
                q.Add(quad_[b].q);
                const double attributes = AttributeCost(a, b);
                Move best{std::numeric_limits<double>::infinity(), None, None};
                if (ab) best = {Checked(q.Error(pos_[b]) + attributes), a, b};
                if (ba) {
                    const Move other{Checked(q.Error(pos_[a]) + attributes), b, a};
                    if (best.to == None || Before(other, best)) best = other;
                }
                if (best.cost <= limit) moves_.push_back(best);
            }
        }
    }

    // Orders the moves by cost, cheapest first, through a counting sort on
    // the leading bits of the cost as a float: 8 bits of mantissa, so moves
    // within 0.4 % of each other keep the order they were gathered in.
    void SortMoves() {
        constexpr int Shift = 15;
        std::fill(buckets_.begin(), buckets_.end(), 0u);
        keys_.resize(moves_.size());
        for (std::size_t i = 0; i < moves_.size(); ++i) {
            const float cost = float(moves_[i].cost);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &cost, sizeof(bits));
            keys_[i] = std::uint16_t(bits >> Shift);
            ++buckets_[keys_[i]];
        }
        unsigned sum = 0;
        for (unsigned& b : buckets_) {
            const unsigned count = b;
            b = sum;
            sum += count;
        }
        order_.resize(moves_.size());
        for (std::size_t i = 0; i < moves_.size(); ++i) order_[buckets_[keys_[i]]++] = unsigned(i);
    }

    // Collapses in passes: each pass gathers every edge's cheaper move, sorts
    // them and makes them in order, a vertex taking part in at most one move
    // per pass, so the costs gathered stay exact while the pass lasts. A pass
    // stops at the triangle target and, past a share of its goal, at moves
    // much dearer than its goal's, so cheap moves found in later passes still
    // go first. Every pass walks its arrays in order instead of chasing a
    // queue through memory, which is what makes million-triangle models fast.
    void Collapse() {
        const std::size_t n = r_.vertexCount;
        const double limit = double(r_.targetError) * double(r_.targetError);
        const std::size_t triangles = tris_.size() / 3;
        live_.clear();
        live_.reserve(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            if (!Removed(t)) live_.push_back(unsigned(t));
        }
        remap_.resize(n);
        for (unsigned v = 0; v < n; ++v) remap_[v] = v;
        taken_.assign(n, 0);
        adjStart_.assign(n + 1, 0);
        adj_.resize(live_.size() * 3);
        moves_.reserve(live_.size() * 2);
        buckets_.assign(std::size_t(1) << 16, 0);
        std::vector<unsigned> moved;

        std::uint32_t pass = 0;
        while (liveIndices_ > r_.targetIndexCount) {
            ++pass;
            GatherMoves(limit);
            if (moves_.empty()) break;
            SortMoves();
            BuildAdjacency();

            const std::size_t goal =
                std::max<std::size_t>((liveIndices_ - r_.targetIndexCount) / 3, 1);
            std::size_t edgeGoal = goal / 2;
            std::size_t removed = 0;
            moved.clear();
            for (std::size_t i = 0; i < order_.size(); ++i) {
                if (liveIndices_ <= r_.targetIndexCount) break;
                const Move& move = moves_[order_[i]];
                // Each move locks about six others: past a sixth of the goal,
                // a move well above the goal's own cost waits for a later pass.
                const double goalCost = edgeGoal < order_.size()
                                            ? 1.5 * moves_[order_[edgeGoal]].cost
                                            : std::numeric_limits<double>::infinity();
                if (move.cost > goalCost && removed > goal / 6) break;
                const unsigned from = move.from, to = move.to;
                if (taken_[from] == pass || taken_[to] == pass) continue;
                std::size_t vanishing = 0;
                if (!KeepsFaces(from, to, vanishing)) {
                    ++edgeGoal;  // refused moves do not count toward the goal's cost
                    continue;
                }
                taken_[from] = taken_[to] = pass;
                remap_[from] = to;
                moved.push_back(from);
                flags_[from] |= Gone;
                quad_[to].q.Add(quad_[from].q);
                liveIndices_ -= 3 * vanishing;
                removed += vanishing;
                worst_ = std::max(worst_, move.cost);
            }
            if (moved.empty()) break;

            // Faces renamed through the moves; those the moves flattened go.
            std::size_t kept = 0;
            for (unsigned t : live_) {
                unsigned* c = &tris_[3 * std::size_t(t)];
                const unsigned r[3] = {remap_[c[0]], remap_[c[1]], remap_[c[2]]};
                if (r[0] != c[0] || r[1] != c[1] || r[2] != c[2]) {
                    const bool flatBefore = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
                    const bool flatAfter = r[0] == r[1] || r[1] == r[2] || r[0] == r[2];
                    if (flatAfter && !flatBefore) {
                        c[0] = None;
                        continue;
                    }
                    c[0] = r[0], c[1] = r[1], c[2] = r[2];
                }
                live_[kept++] = t;
            }
            live_.resize(kept);
            for (unsigned v : moved) remap_[v] = v;
        }
    }

    // A cost that is not a number would break the order of moves; such a
    // move is never worth making.
    static double Checked(double cost) {
        return std::isnan(cost) ? std::numeric_limits<double>::infinity() : cost;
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
    enum : std::uint8_t { Locked = 1, Border = 2, Gone = 4 };
    std::vector<std::uint8_t> flags_;
    std::vector<std::size_t> edgeStart_;
    std::vector<unsigned> edgeOther_, edgeUnique_;
    // Triangles using each edge, and the edge of each corner (0 for a corner
    // whose edge joins one place to itself), counted up to 255: only one,
    // two or more matter. Bytes, because fresh memory is costly to touch.
    std::vector<std::uint8_t> edgeUses_, cornerUses_;
    // The collapse passes' working arrays, sized once.
    std::vector<unsigned> live_;        // triangles still standing, in order
    std::vector<unsigned> remap_;       // where each vertex went this pass
    std::vector<std::uint32_t> taken_;  // the last pass a vertex took part in
    std::vector<unsigned> adjStart_, adjFill_, adj_;
    std::vector<Move> moves_;
    std::vector<std::uint16_t> keys_;
    std::vector<unsigned> buckets_, order_;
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
