// Greedy edge collapse: each vertex may move onto a neighbour; the cheapest
// valid move goes first. A move's cost is the squared distance of the target
// position to the planes the vertex and its target have absorbed (averaged by
// area) plus the squared weighted attribute difference, all measured with the
// mesh scaled to a unit largest extent so the target error means the same on
// a pebble and on a cliff.
#include "core/gpu_assets/mesh_simplify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <queue>
#include <tuple>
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

struct Candidate {
    double cost;
    unsigned from, to;
    std::uint32_t fromVersion, toVersion;
    // Smallest cost first; ties by vertex numbers so every run collapses alike.
    bool operator>(const Candidate& o) const {
        return std::tie(cost, from, to) > std::tie(o.cost, o.from, o.to);
    }
};

class Simplifier {
public:
    Simplifier(const SimplifyRequest& r) : r_(r) {}

    std::size_t Run(unsigned* destination, float* resultError) {
        const std::size_t triangles = r_.indexCount / 3;
        tris_.assign(r_.indices, r_.indices + triangles * 3);
        alive_.assign(triangles, true);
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
            if (!alive_[t]) continue;
            for (int c = 0; c < 3; ++c) destination[written++] = tris_[3 * t + std::size_t(c)];
        }
        if (resultError != nullptr) *resultError = float(std::sqrt(worst_));
        return written;
    }

private:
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

    void Normalise() {
        pos_.resize(r_.vertexCount);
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

    // Topology is judged on positions, not vertex numbers: two vertices at one
    // place with different attributes form a seam, not an opening.
    void Classify() {
        const std::size_t n = r_.vertexCount;
        place_.resize(n);
        std::map<std::array<std::uint32_t, 3>, unsigned> places;
        std::vector<unsigned> sharing;
        for (std::size_t v = 0; v < n; ++v) {
            const Vec p = RawPosition(v);
            std::array<float, 3> f{float(p.x), float(p.y), float(p.z)};
            std::array<std::uint32_t, 3> key{};
            std::memcpy(key.data(), f.data(), sizeof(key));
            auto [it, added] = places.emplace(key, unsigned(sharing.size()));
            if (added) sharing.push_back(0);
            place_[v] = it->second;
            ++sharing[it->second];
        }
        locked_.assign(n, false);
        border_.assign(n, false);
        for (std::size_t v = 0; v < n; ++v) {
            if (sharing[place_[v]] > 1) locked_[v] = true;
        }
        edgeUses_.clear();
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            for (int c = 0; c < 3; ++c) {
                const unsigned a = place_[tris_[3 * t + std::size_t(c)]];
                const unsigned b = place_[tris_[3 * t + std::size_t((c + 1) % 3)]];
                if (a != b) ++edgeUses_[std::minmax(a, b)];
            }
        }
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            for (int c = 0; c < 3; ++c) {
                const unsigned va = tris_[3 * t + std::size_t(c)];
                const unsigned vb = tris_[3 * t + std::size_t((c + 1) % 3)];
                const auto it = edgeUses_.find(std::minmax(place_[va], place_[vb]));
                if (it == edgeUses_.end()) continue;
                if (it->second == 1) {
                    border_[va] = border_[vb] = true;
                } else if (it->second > 2) {
                    locked_[va] = locked_[vb] = true;
                }
            }
        }
        if (r_.lockBorder) {
            for (std::size_t v = 0; v < n; ++v) {
                if (border_[v]) locked_[v] = true;
            }
        }
        adjacency_.assign(n, {});
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            for (int c = 0; c < 3; ++c)
                adjacency_[tris_[3 * t + std::size_t(c)]].push_back(unsigned(t));
        }
    }

    bool BorderEdge(unsigned a, unsigned b) const {
        const auto it = edgeUses_.find(std::minmax(place_[a], place_[b]));
        return it != edgeUses_.end() && it->second == 1;
    }

    void BuildQuadrics() {
        quadrics_.assign(r_.vertexCount, Quadric{});
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            const unsigned* c = &tris_[3 * t];
            const Vec p0 = pos_[c[0]], p1 = pos_[c[1]], p2 = pos_[c[2]];
            Vec n = Cross(Sub(p1, p0), Sub(p2, p0));
            const double twiceArea = Length(n);
            if (!(twiceArea > 0)) continue;
            n = {n.x / twiceArea, n.y / twiceArea, n.z / twiceArea};
            const double d = -Dot(n, p0);
            for (int k = 0; k < 3; ++k) quadrics_[c[k]].AddPlane(n, d, twiceArea * 0.5);
            // An open edge also gets a plane standing on it across the face,
            // so moving along the opening is cheap and pulling it in is not.
            for (int k = 0; k < 3; ++k) {
                const unsigned a = c[k], b = c[(k + 1) % 3];
                if (!BorderEdge(a, b)) continue;
                const Vec e = Sub(pos_[b], pos_[a]);
                Vec side = Cross(e, n);
                const double len = Length(side);
                if (!(len > 0)) continue;
                side = {side.x / len, side.y / len, side.z / len};
                const double w = Dot(e, e) * 10.0;
                quadrics_[a].AddPlane(side, -Dot(side, pos_[a]), w, false);
                quadrics_[b].AddPlane(side, -Dot(side, pos_[a]), w, false);
            }
        }
    }

    double AttributeCost(unsigned a, unsigned b) const {
        double sum = 0;
        for (std::size_t k = 0; k < r_.attributeCount; ++k) {
            const double w = r_.weights != nullptr ? r_.weights[k] : 1.0;
            const double diff = double(r_.attributes[a * r_.attributeCount + k]) -
                                double(r_.attributes[b * r_.attributeCount + k]);
            sum += w * w * diff * diff;
        }
        return sum;
    }

    double Cost(unsigned from, unsigned to) const {
        Quadric q = quadrics_[from];
        q.Add(quadrics_[to]);
        return q.Error(pos_[to]) + AttributeCost(from, to);
    }

    bool Movable(unsigned from, unsigned to) const {
        if (locked_[from] || dead_[from] || dead_[to]) return false;
        // An open edge may only shorten along itself.
        if (border_[from] && !(border_[to] && BorderEdge(from, to))) return false;
        return true;
    }

    void Push(unsigned from, unsigned to) {
        if (from == to || !Movable(from, to)) return;
        queue_.push(Candidate{Cost(from, to), from, to, version_[from], version_[to]});
    }

    void PushAround(unsigned v) {
        for (unsigned t : adjacency_[v]) {
            if (!alive_[t]) continue;
            for (int c = 0; c < 3; ++c) {
                const unsigned w = tris_[3 * t + std::size_t(c)];
                if (w == v) continue;
                Push(w, v);
                Push(v, w);
            }
        }
    }

    // Moving `from` onto `to` must not turn any remaining face over or flatten
    // it to a sliver.
    bool KeepsFaces(unsigned from, unsigned to) const {
        for (unsigned t : adjacency_[from]) {
            if (!alive_[t]) continue;
            const unsigned* c = &tris_[3 * t];
            if (c[0] == to || c[1] == to || c[2] == to) continue;
            Vec before[3], after[3];
            for (int k = 0; k < 3; ++k) {
                before[k] = pos_[c[k]];
                after[k] = c[k] == from ? pos_[to] : pos_[c[k]];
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
        std::vector<unsigned> firstAt(r_.vertexCount, ~0u);
        for (unsigned v = 0; v < r_.vertexCount; ++v) {
            unsigned& first = firstAt[place_[v]];
            if (first == ~0u) {
                first = v;
            } else {
                parent[find(v)] = find(first);
            }
        }
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            parent[find(tris_[3 * t + 1])] = find(tris_[3 * t]);
            parent[find(tris_[3 * t + 2])] = find(tris_[3 * t]);
        }
        std::map<unsigned, std::pair<Vec, Vec>> boxes;
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            for (int c = 0; c < 3; ++c) {
                const unsigned v = tris_[3 * t + std::size_t(c)];
                const Vec p = pos_[v];
                auto [it, added] = boxes.emplace(find(v), std::pair{p, p});
                Vec& lo = it->second.first;
                Vec& hi = it->second.second;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
        // A piece whose half diagonal is within the error budget may vanish.
        std::map<unsigned, double> small;
        for (const auto& [root, box] : boxes) {
            const double radius = 0.5 * Length(Sub(box.second, box.first));
            if (radius <= double(r_.targetError) && boxes.size() > 1) small[root] = radius;
        }
        if (small.size() == boxes.size()) return;  // keep something of the mesh
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            const auto it = small.find(find(tris_[3 * t]));
            if (it == small.end()) continue;
            alive_[t] = false;
            liveIndices_ -= 3;
            worst_ = std::max(worst_, it->second * it->second);
        }
    }

    void Collapse() {
        dead_.assign(r_.vertexCount, false);
        version_.assign(r_.vertexCount, 0);
        const double limit = double(r_.targetError) * double(r_.targetError);
        for (std::size_t t = 0; t < tris_.size() / 3; ++t) {
            if (!alive_[t]) continue;
            for (int c = 0; c < 3; ++c) {
                const unsigned a = tris_[3 * t + std::size_t(c)];
                const unsigned b = tris_[3 * t + std::size_t((c + 1) % 3)];
                Push(a, b);
                Push(b, a);
            }
        }
        while (liveIndices_ > r_.targetIndexCount && !queue_.empty()) {
            const Candidate next = queue_.top();
            queue_.pop();
            if (next.cost > limit) break;
            if (dead_[next.from] || dead_[next.to] || version_[next.from] != next.fromVersion ||
                version_[next.to] != next.toVersion) {
                continue;
            }
            if (!KeepsFaces(next.from, next.to)) continue;
            const unsigned from = next.from, to = next.to;
            for (unsigned t : adjacency_[from]) {
                if (!alive_[t]) continue;
                unsigned* c = &tris_[3 * t];
                if (c[0] == to || c[1] == to || c[2] == to) {
                    alive_[t] = false;
                    liveIndices_ -= 3;
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    if (c[k] == from) c[k] = to;
                }
                adjacency_[to].push_back(t);
            }
            adjacency_[from].clear();
            dead_[from] = true;
            quadrics_[to].Add(quadrics_[from]);
            ++version_[to];
            worst_ = std::max(worst_, next.cost);
            PushAround(to);
        }
    }

    const SimplifyRequest& r_;
    std::vector<unsigned> tris_;
    std::vector<bool> alive_;
    std::size_t liveIndices_ = 0;
    std::vector<Vec> pos_;
    std::vector<unsigned> place_;
    std::vector<bool> locked_, border_, dead_;
    std::map<std::pair<unsigned, unsigned>, int> edgeUses_;
    std::vector<std::vector<unsigned>> adjacency_;
    std::vector<Quadric> quadrics_;
    std::vector<std::uint32_t> version_;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> queue_;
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
