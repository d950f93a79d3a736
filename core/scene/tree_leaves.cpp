#include "core/scene/tree_leaves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/foundation/vector_ops.h"
#include "core/scene/scene_math.h"

namespace quorin::core {
namespace {

// The five draws of an accepted point are spaced by this odd constant, so they
// stay independent of each other and of the neighbouring points' draws.
constexpr uint32_t kDrawStep = 668265263u;
using vector_ops::Add;
using vector_ops::Cross;
using vector_ops::kPi;
using vector_ops::Length;
using vector_ops::Scale;
using vector_ops::Sub;

uint32_t LeafHash(uint32_t m) {
    const uint32_t mixed = (m ^ (m >> 13)) * 1274126177u;
    return mixed ^ (mixed >> 16);
}

// A float in [0, 1) from the low 24 bits of the hash, which a float holds exactly.
float Unit(uint32_t m) { return static_cast<float>(LeafHash(m) & 0xFFFFFFu) * 0x1p-24f; }

bool Finite(const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A branch point far outside any tree must not make the conversion undefined;
// only the low bits of the cell index matter, so saturating is harmless.
int64_t FloorToInt(float v) {
    const float f = std::floor(v);
    if (f != f) return 0;
    if (f >= 0x1p63f) return std::numeric_limits<int64_t>::max();
    if (f < -0x1p63f) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(f);
}

uint64_t CellKey(const Vector3& p, float spacing) {
    constexpr uint64_t kMask = 0xFFFFFu;
    const uint64_t ix = static_cast<uint64_t>(FloorToInt(p.x / spacing)) & kMask;
    const uint64_t iy = static_cast<uint64_t>(FloorToInt(p.y / spacing)) & kMask;
    const uint64_t iz = static_cast<uint64_t>(FloorToInt(p.z / spacing)) & kMask;
    return (ix << 40) | (iy << 20) | iz;
}

// A leaf place the planner may accept: the branch point and how much it wants
// a leaf (high and far out first).
struct Candidate {
    int32_t index = 0;
    float score = 0.0f;
};

// The points accepted so far, bucketed so that a candidate is compared only
// with its neighbours instead of with the whole crown. Buckets are one spacing
// wide, wider than the 0.8 spacing reach, so everything within reach lies in
// the 27 buckets around a point. Indices are computed in double and clamped
// where the quotient is still exact to a small fraction of a bucket; below a
// micrometre of spacing every point shares one bucket, where float rounding of
// the distance could otherwise reach further than the buckets assume.
class AcceptedPoints {
public:
    explicit AcceptedPoints(float spacing)
        : bucket_(spacing >= 1e-6f ? static_cast<double>(spacing)
                                   : std::numeric_limits<double>::infinity()) {}

    bool AnyWithin(const Vector3& p, float reach) const {
        const int64_t i = Index(p.x), j = Index(p.y), k = Index(p.z);
        for (int64_t di = -1; di <= 1; ++di) {
            for (int64_t dj = -1; dj <= 1; ++dj) {
                for (int64_t dk = -1; dk <= 1; ++dk) {
                    const auto found = buckets_.find(Key(i + di, j + dj, k + dk));
                    if (found == buckets_.end()) continue;
                    for (const Vector3& q : found->second) {
                        if (Length(Sub(p, q)) < reach) return true;
                    }
                }
            }
        }
        return false;
    }

    void Add(const Vector3& p) { buckets_[Key(Index(p.x), Index(p.y), Index(p.z))].push_back(p); }

private:
    int64_t Index(float v) const {
        const double q = std::floor(static_cast<double>(v) / bucket_);
        return static_cast<int64_t>(std::clamp(q, -0x1p40, 0x1p40));
    }

    // Two buckets sharing a key only cost a few extra distance tests.
    static uint64_t Key(int64_t i, int64_t j, int64_t k) {
        return static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15u ^
               static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Fu ^
               static_cast<uint64_t>(k) * 0x165667B19E3779F9u;
    }

    double bucket_;
    std::unordered_map<uint64_t, std::vector<Vector3>> buckets_;
};

unsigned char ShadeByte(float shade) {
    const float v = 255.0f * shade;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

}  // namespace

std::vector<LeafAnchor> PlanLeaves(const std::vector<Vector3>& points, const TreeRecipe& recipe,
                                   int variants) {
    std::vector<LeafAnchor> anchors;
    const float spacing = recipe.spacing;
    if (points.empty() || variants <= 0 || !(spacing > 0.0f)) return anchors;

    float top = 0.0f;
    for (const Vector3& p : points) {
        if (Finite(p) && p.y > top) top = p.y;
    }
    if (top <= 0.0f) return anchors;

    // The low quarter of the tree is taken as trunk; its centre and width tell
    // which points sit inside the trunk column and where "outwards" points.
    const float trunkTop = 0.25f * top;
    double sumX = 0.0, sumZ = 0.0;
    size_t trunkCount = 0;
    for (const Vector3& p : points) {
        if (!Finite(p) || !(p.y < trunkTop)) continue;
        sumX += p.x;
        sumZ += p.z;
        ++trunkCount;
    }
    float cx = 0.0f, cz = 0.0f, radius = 0.02f * top;
    if (trunkCount > 0) {
        cx = static_cast<float>(sumX / static_cast<double>(trunkCount));
        cz = static_cast<float>(sumZ / static_cast<double>(trunkCount));
        double sumR = 0.0;
        for (const Vector3& p : points) {
            if (!Finite(p) || !(p.y < trunkTop)) continue;
            sumR += quorin_libm_hypotf(p.x - cx, p.z - cz);
        }
        radius = static_cast<float>(sumR / static_cast<double>(trunkCount));
    }
    const float thr = std::max(0.015f * top, 2.0f * radius);

    // One candidate per spacing cell keeps dense branch meshes from piling
    // cards on top of each other before the distance test even starts.
    const float crownFloor = recipe.crownStart * top;
    const float columnTop = 0.93f * top;
    std::vector<Candidate> candidates;
    std::unordered_map<uint64_t, size_t> slotOfCell;
    for (size_t k = 0; k < points.size(); ++k) {
        const Vector3& p = points[k];
        if (!Finite(p) || p.y < crownFloor) continue;
        const float out = quorin_libm_hypotf(p.x - cx, p.z - cz);
        if (out < thr && p.y < columnTop) continue;
        const Candidate c{static_cast<int32_t>(k), p.y * 0.35f + out};
        const auto [slot, fresh] = slotOfCell.try_emplace(CellKey(p, spacing), candidates.size());
        if (fresh) {
            candidates.push_back(c);
        } else if (c.score > candidates[slot->second].score) {
            candidates[slot->second] = c;
        }
    }
    // Scores are never NaN (finite points only), so this order is total.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.index < b.index;
    });

    const float reach = 0.8f * spacing;
    const uint32_t s = recipe.seed * 382889545u;
    AcceptedPoints accepted(spacing);
    uint32_t acceptedCount = 0;
    for (const Candidate& c : candidates) {
        const Vector3& p = points[static_cast<size_t>(c.index)];
        if (accepted.AnyWithin(p, reach)) continue;
        accepted.Add(p);
        ++acceptedCount;
        // A point left bare still keeps its neighbours away, so the density
        // thins the crown without changing where the leaves may sit.
        const uint32_t b = acceptedCount * 374761393u;
        if (!(Unit(b + s + kDrawStep) < recipe.density)) continue;

        LeafAnchor anchor;
        anchor.position = p;
        anchor.direction = {0.0f, 1.0f, 0.0f};
        const float dx = p.x - cx;
        const float dz = p.z - cz;
        const float out = quorin_libm_hypotf(dx, dz);
        if (out > 0.5f * thr) {
            const float up = 0.25f * out;
            const float len = std::sqrt((dx * dx + up * up) + dz * dz);
            anchor.direction =
                len != 0.0f ? Vector3{dx / len, up / len, dz / len} : Vector3{dx, up, dz};
        }
        anchor.variant =
            static_cast<int32_t>(Unit(b + s + 2u * kDrawStep) * static_cast<float>(variants)) %
            variants;
        anchor.size = (Unit(b + s + 3u * kDrawStep) * 0.4f + 0.8f) * recipe.tuft;
        const float u = Unit(b + s + 4u * kDrawStep);
        anchor.angle = (u + u) * kPi;
        anchor.shade = Unit(b + s + 5u * kDrawStep) * 0.18f + 0.86f;
        anchors.push_back(anchor);
    }
    return anchors;
}

void LeafCards(Geometry& geometry, const std::vector<LeafAnchor>& anchors, int variant,
               float aspect, const TreeRecipe& recipe) {
    const float lean = recipe.tilt;
    for (const LeafAnchor& a : anchors) {
        if (a.variant != variant) continue;

        // Card axis: straight up blended towards the anchor's direction.
        Vector3 n{lean * a.direction.x, lean * a.direction.y + (1.0f - lean), lean * a.direction.z};
        const float nLen = Length(n);
        bool upright = nLen == 0.0f;
        if (!upright) {
            n = Scale(n, 1.0f / nLen);
            upright = Length(n) < 1e-4f;
        }
        Vector3 t{1.0f, 0.0f, 0.0f};
        if (upright) {
            n = {0.0f, 1.0f, 0.0f};
        } else {
            const Vector3 across{n.z, 0.0f, -n.x};  // straight up crossed with the axis
            const float acrossLen = Length(across);
            if (!(acrossLen < 0.001f)) {
                t = {across.x / acrossLen, across.y / acrossLen, across.z / acrossLen};
            }
        }

        const float cosA = quorin_libm_cosf(a.angle);
        const float sinA = quorin_libm_sinf(a.angle);
        const Vector3 turned = Add(Scale(t, cosA), Scale(Cross(n, t), sinA));
        const Vector3 second = Cross(n, turned);

        // The card starts a little inside the branch so no gap shows at its foot.
        const Vector3 base = Sub(a.position, Scale(n, 0.12f * a.size));
        const Vector3 along = Scale(n, a.size);
        const float halfWidth = std::max(aspect, 0.05f) * a.size * 0.5f;

        // Light falls on every card as on a surface facing mostly up, so both
        // sides and all turns of a tuft shade alike.
        Vector3 normal{a.direction.x, a.direction.y + 0.9f, a.direction.z};
        const float normalLen = Length(normal);
        if (normalLen != 0.0f) {
            normal = {normal.x / normalLen, normal.y / normalLen, normal.z / normalLen};
        }
        const unsigned char k = ShadeByte(a.shade);
        const Color color{k, k, k, 255};
        const float sway = 0.6f * a.size;

        for (const Vector3& axis : {turned, second}) {
            const Vector3 offset = Scale(axis, halfWidth);
            const Vector3 left = Sub(base, offset);
            const Vector3 right = Add(base, offset);
            const Vertex c0{left, normal, color, {0.0f, 1.0f}, 0.0f};
            const Vertex c1{right, normal, color, {1.0f, 1.0f}, 0.0f};
            const Vertex c2{Add(right, along), normal, color, {1.0f, 0.0f}, sway};
            const Vertex c3{Add(left, along), normal, color, {0.0f, 0.0f}, sway};
            // The quad and its reverse, so the card shows from both sides.
            for (const Vertex* v : {&c0, &c1, &c2, &c0, &c2, &c3, &c0, &c2, &c1, &c0, &c3, &c2}) {
                geometry.vertices.push_back(*v);
            }
        }
    }
}

}  // namespace quorin::core
