// Waterfall landings, boxes, impacts and the static meshes the waterfall
// program shapes. Everything here runs without a GPU.

#include "core/render/waterfalls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/libm.h"
#include "core/scene/water_bodies.h"

namespace quorin::core {
namespace {

// Each waterfall goes through the same chain here: Effective moves the outlet onto its source
// body, Receiving finds where that outlet's water lands, and Falling decides whether there is a
// drop worth showing. ActiveBounds and ImpactSources both run this chain and differ in what they
// keep. Landing point and landing level depend on each other, so ResolveFall works them out in
// rounds. Nothing is stored between calls, but a FallTarget points into the scene's body list and
// must not outlive a change to it. The two mesh builders do not read the scene at all.
constexpr float kTwoPi = 6.2831855f;
// An outlet within this height of a surface is under it.
constexpr float kSurfaceSlack = 0.1f;

// The first body with the id wins, and disabled bodies are found too, so a caller that cares must
// check `enabled` itself, as ResolveFall does.
const WaterBody* FindBody(const Scene& scene, int id) {
    for (const WaterBody& body : scene.terrain.bodies) {
        if (body.id == id) return &body;
    }
    return nullptr;
}

// A river's level at a point: on its water the level there, else the level
// of its nearest node (the body's level without nodes).
float LevelAt(const WaterBody& body, float x, float z) {
    if (body.kind != WaterBody::River) return body.level;
    float level = body.level;
    float mean = body.level;
    // After a miss neither local is read again; the result then comes from the nodes or from the
    // body's own level.
    if (RiverAt(body, x, z, level, mean)) return level;
    if (body.nodes.empty()) return body.level;
    float best = 0.0f;
    float bestLevel = body.level;
    bool first = true;
    for (const WaterBody::Node& node : body.nodes) {
        const float d = quorin_libm_hypotf(node.x - x, node.z - z);
        // `first` lets the first node in whatever its distance. The strict comparison keeps the
        // earlier node when two are equally near.
        if (first || d < best) {
            best = d;
            bestLevel = node.level;
            first = false;
        }
    }
    return bestLevel;
}

// Catches points lying on an edge, for which the crossing test in InsideOutline may answer either
// way. An empty outline has no edges and gives false.
bool OnOutline(const std::vector<WaterPoint>& outline, float x, float z) {
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const WaterPoint& p = outline[i];
        const WaterPoint& q = outline[(i + 1) % n];
        const float cross = (z - q.z) * (p.x - q.x) - (x - q.x) * (p.z - q.z);
        // The cross product grows with the edge length, so the tolerance does too. For an edge
        // from (0, 0) to (10, 0) the cross product is -10z and the tolerance 0.0001, so a point
        // passes up to 0.00001 off the line.
        const float tolerance =
            0.00001f * std::max(1.0f, std::fabs(p.x - q.x) + std::fabs(p.z - q.z));
        if (std::fabs(cross) > tolerance) continue;
        const float slack = 0.00001f;
        // The cross product only places the point on the endless line through p and q; these two
        // range checks limit it to the segment between them.
        if (x < std::min(p.x, q.x) - slack || x > std::max(p.x, q.x) + slack) continue;
        if (z < std::min(p.z, q.z) - slack || z > std::max(p.z, q.z) + slack) continue;
        return true;
    }
    return false;
}

// Even-odd rule: each edge crossed on the way towards +x flips the answer. In a square from 0 to
// 4, the point (1, 1) passes only the edge at x = 4, one flip, so it is inside.
bool InsideOutline(const std::vector<WaterPoint>& outline, float x, float z) {
    bool inside = false;
    const std::size_t n = outline.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const WaterPoint& a = outline[i];
        const WaterPoint& b = outline[j];
        // An edge counts only when its ends lie on different sides of z. This skips edges of
        // constant z, so the division is never by zero, and it counts a corner shared by two edges
        // correctly.
        if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

// Whether the body's water covers (x, z); its level there and the value that
// ranks covering bodies (a river's mean level of the strip, else the level).
bool Covers(const WaterBody& body, float x, float z, float& level, float& rank) {
    if (body.kind == WaterBody::River) {
        level = body.level;
        rank = body.level;
        return RiverAt(body, x, z, level, rank);
    }
    level = body.level;
    rank = body.level;
    // A body without an outline covers the whole map. Points on the edge count as covered.
    return body.outline.empty() || OnOutline(body.outline, x, z) ||
           InsideOutline(body.outline, x, z);
}

// The terrain's height at (x, z), or `outside` where the terrain has no
// samples there.
float TerrainGround(const Scene& scene, float x, float z, float outside) {
    const TerrainHeightfield& field = scene.terrain;
    if (field.heights.empty()) return outside;
    // The origin is the middle of the field, so a width of 100 reaches 50 to each side, the border
    // included.
    if (std::fabs(x - field.originX) > 0.5f * field.width ||
        std::fabs(z - field.originZ) > 0.5f * field.depth) {
        return outside;
    }
    return field.Height(x, z);
}

// One point of a ring of radius 1 with its normal pointing outwards. `v` runs from 0 to 1 and
// serves as both height and texture coordinate; the other coordinate maps the cosine from -1..1 to
// 0..1.
Vertex CurtainCorner(float theta, float v) {
    Vertex out;
    const float c = quorin_libm_cosf(theta);
    const float s = quorin_libm_sinf(theta);
    out.position = {c, v, s};
    out.normal = {c, 0.0f, s};
    out.color = {255, 255, 255, 255};
    out.texcoord = {0.5f * c + 0.5f, v};
    out.sway = 0.0f;
    return out;
}

}  // namespace

// The rules below are tried in order and the first that applies decides. The outlet is used as
// passed in, so callers that want it on the source body must apply Effective first.
FallTarget ResolveFall(const Scene& scene, const Waterfall& fall, const FallGround& ground,
                       const FallGround& cover) {
    const std::vector<WaterBody>& bodies = scene.terrain.bodies;
    const float x = fall.x;
    const float y = fall.y;
    const float z = fall.z;

    // 1. A chosen target, when it exists and is enabled.
    if (fall.to != 0) {
        // A chosen body that is missing or disabled is no error: the search below takes over.
        const WaterBody* chosen = FindBody(scene, fall.to);
        if (chosen && chosen->enabled) {
            float h = LevelAt(*chosen, x, z);
            // The landing point depends on the level, and a river's level depends on the point, so
            // three rounds bring the two together. `submerged` stays false even if this level is
            // above the outlet; Falling then rejects the fall by its height.
            for (int i = 0; i < 3; ++i) {
                const Vector2 at = Waterfalls::Landing(fall, h);
                h = LevelAt(*chosen, at.x, at.y);
            }
            FallTarget out;
            out.target = chosen;
            out.level = h;
            return out;
        }
    }

    if (!bodies.empty()) {
        // 2. An outlet under some other body's surface does not fall.
        for (const WaterBody& body : bodies) {
            // The outlet sits on its source's water, so without this skip the source would count
            // as drowning its own fall.
            if (!body.enabled || body.id == fall.from) continue;
            float level = 0.0f;
            float rank = 0.0f;
            // With the outlet at 5.0, a body at 4.95 already counts as covering it, since the
            // limit is 4.9. The first such body in list order is returned.
            if (Covers(body, x, z, level, rank) && level >= y - kSurfaceSlack) {
                FallTarget out;
                out.target = &body;
                out.level = level;
                out.submerged = true;
                return out;
            }
        }

        // 3. The highest water below the outlet that is on top where it lands.
        FallTarget result;
        bool found = false;
        for (const WaterBody& b : bodies) {
            if (!b.enabled || b.id == fall.from) continue;
            const float h = LevelAt(b, x, z);
            // Written as a negation so that a NaN level is rejected as well.
            if (!(h < y - kSurfaceSlack)) continue;
            const Vector2 at = Waterfalls::Landing(fall, h);
            const WaterBody* picked = nullptr;
            float pickedRank = 0.0f;
            // Finds the top water at the landing point. The source body takes part here, so a fall
            // that would land back on its own source does not reach lower water beneath it.
            for (const WaterBody& other : bodies) {
                if (!other.enabled) continue;
                float level = 0.0f;
                float rank = 0.0f;
                if (!Covers(other, at.x, at.y, level, rank)) continue;
                // Equal ranks go to the lower id, so the order of the list does not decide.
                if (!picked || rank > pickedRank || (rank == pickedRank && other.id < picked->id)) {
                    picked = &other;
                    pickedRank = rank;
                }
            }
            if (picked != &b) continue;
            // `h` was the level near the outlet; a river may stand at another level where the
            // water lands.
            const float level = LevelAt(b, at.x, at.y);
            // Water whose surface lies under the ground where the fall would
            // reach it (the sea under a plateau, a lake whose bed was never
            // dug) cannot catch it: the fall meets the ground first. Off the
            // terrain there is no ground to bury it.
            if (cover && cover(at.x, at.y) > level + kSurfaceSlack) continue;
            if (!found || level > result.level) {
                result.target = &b;
                result.level = level;
                found = true;
            }
        }
        if (found) return result;
    }

    // 4. The ground.
    float h = ground ? ground(x, z) : 0.0f;
    // On a slope, each new landing point has another ground height, which in turn moves the
    // landing point; four rounds let them settle. Without a ground function the height is 0.
    for (int i = 0; i < 4; ++i) {
        const Vector2 at = Waterfalls::Landing(fall, h);
        h = ground ? ground(at.x, at.y) : 0.0f;
    }
    FallTarget out;
    out.level = h;
    out.ground = true;
    return out;
}

float Waterfalls::Reach(const Waterfall& fall, float level) {
    return std::min(
        4.0f,
        (0.5f * fall.flow + 0.5f) * 0.45f * std::sqrt(std::max(fall.y - level, 0.0f)) + 0.35f);
}

// Yaw 0 points along +z. The result's `y` holds the world z, which callers must keep in mind.
Vector2 Waterfalls::Landing(const Waterfall& fall, float level) {
    const float reach = Reach(fall, level);
    return {fall.x + quorin_libm_sinf(fall.yaw) * reach,
            fall.z + quorin_libm_cosf(fall.yaw) * reach};
}

Waterfall Waterfalls::Effective(const Scene& scene, const Waterfall& fall) {
    Waterfall out = fall;
    if (fall.from == 0) return out;
    const WaterBody* source = FindBody(scene, fall.from);
    if (!source) return out;
    // A river pours from its downstream end, meaning its last sample, which replaces position, yaw
    // and width. Other bodies change only the outlet's height.
    if (source->kind == WaterBody::River && source->nodes.size() >= 2) {
        const std::vector<RiverSample> samples = SampleRiver(*source);
        if (!samples.empty()) {
            const RiverSample& last = samples.back();
            out.x = last.x;
            out.y = last.level;
            out.z = last.z;
            // The x part comes first because Landing uses the sine for x and the cosine for z;
            // swapped arguments would turn the fall away from the river's direction.
            out.yaw = quorin_libm_atan2f(last.directionX, last.directionZ);
            out.width = std::clamp(last.width, 0.25f, 24.0f);
            return out;
        }
    }
    // Also reached by a river with fewer than two nodes or without samples.
    out.y = source->level;
    return out;
}

FallTarget Waterfalls::Receiving(const Scene& scene, const Waterfall& fall) {
    // The fall lands on 0 off the terrain, but nothing off the terrain
    // buries water: there the cover is NaN, which buries nothing.
    return ResolveFall(
        scene, fall, [&scene](float x, float z) { return TerrainGround(scene, x, z, 0.0f); },
        [&scene](float x, float z) {
            return TerrainGround(scene, x, z, std::numeric_limits<float>::quiet_NaN());
        });
}

// The height test is needed besides `submerged`, because a chosen target may lie level with the
// outlet or above it without that flag being set.
bool Waterfalls::Falling(const Waterfall& effective, const FallTarget& target) {
    return !target.submerged && effective.enabled && effective.y - target.level > kSurfaceSlack;
}

BoundingBox Waterfalls::Bounds(const Waterfall& fall, float level) {
    const Vector2 at = Landing(fall, level);
    // The margin grows with the width: a fall 2 wide gets 0.56 * 2 + 4 = 5.12 on each side of both
    // the outlet and the landing point.
    const float m = 0.56f * fall.width + 4.0f;
    BoundingBox box;
    box.min = {std::fmin(fall.x, at.x) - m, std::fmin(fall.y, level) - 0.5f,
               std::fmin(fall.z, at.y) - m};
    box.max = {std::fmax(fall.x, at.x) + m, std::fmax(fall.y, level) + 4.0f,
               std::fmax(fall.z, at.y) + m};
    return box;
}

Geometry Waterfalls::CurtainGeometry(int level) {
    const int k = std::clamp(level, 0, 2);
    // Each level halves rows and columns, which quarters the mesh: level 1 has 48 * 16 quads of 6
    // vertices, 4,608 in all.
    const int rows = 96 >> k;
    const int columns = 32 >> k;
    Geometry g;
    g.vertices.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 6);
    const auto angle = [columns](int c) {
        return static_cast<float>(c) * kTwoPi / static_cast<float>(columns);
    };
    for (int r = 0; r < rows; ++r) {
        const float p = static_cast<float>(r) / static_cast<float>(rows);
        const float q = static_cast<float>(r + 1) / static_cast<float>(rows);
        for (int c = 0; c < columns; ++c) {
            const float alpha = angle(c);
            // The last column wraps to angle 0 rather than going on to a full turn, so both sides
            // of the seam have identical positions and no gap can open.
            const float beta = angle((c + 1) % columns);
            const Vertex a = CurtainCorner(alpha, p);
            const Vertex b = CurtainCorner(beta, p);
            const Vertex cc = CurtainCorner(beta, q);
            const Vertex d = CurtainCorner(alpha, q);
            for (const Vertex& v : {a, b, cc, a, cc, d}) g.vertices.push_back(v);
        }
    }
    return g;
}

Geometry Waterfalls::ParticleGeometry(int level) {
    const int k = std::clamp(level, 0, 2);
    const int counts[3] = {48 >> k, 64 >> k, 32 >> k};
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Geometry g;
    g.vertices.reserve(static_cast<std::size_t>(counts[0] + counts[1] + counts[2]) * 6);
    for (int kind = 1; kind <= 3; ++kind) {
        for (int i = 0; i < counts[kind - 1]; ++i) {
            // All six corners of a quad share one seed, stored in the position's z, while the
            // normal's x carries the kind. Seeds start at 197, 394 and 591, and with at most 64
            // quads per kind the ranges never meet.
            const float seed = static_cast<float>(197 * kind + i);
            for (const auto& corner : kCorners) {
                Vertex v;
                v.position = {corner[0], corner[1], seed};
                v.normal = {static_cast<float>(kind), 0.0f, 0.0f};
                v.color = {255, 255, 255, 255};
                v.texcoord = {corner[0], corner[1]};
                v.sway = 0.0f;
                g.vertices.push_back(v);
            }
        }
    }
    return g;
}

std::vector<BoundingBox> Waterfalls::ActiveBounds(const Scene& scene) {
    std::vector<BoundingBox> out;
    for (const Waterfall& fall : scene.waterfalls) {
        const Waterfall effective = Effective(scene, fall);
        const FallTarget target = Receiving(scene, effective);
        if (Falling(effective, target)) out.push_back(Bounds(effective, target.level));
    }
    return out;
}

std::vector<Waterfalls::ImpactSource> Waterfalls::ImpactSources(const Scene& scene) {
    std::vector<ImpactSource> out;
    out.reserve(std::min<std::size_t>(scene.waterfalls.size(), kMaxImpacts));
    // Base for turning a target pointer into a body index. With no bodies every target is null, so
    // it is never used.
    const WaterBody* first = scene.terrain.bodies.data();
    for (const Waterfall& fall : scene.waterfalls) {
        const Waterfall effective = Effective(scene, fall);
        const FallTarget target = Receiving(scene, effective);
        if (!target.target || !Falling(effective, target)) continue;
        // The limit is checked after the filter, so falls onto the ground or without a drop take
        // no place among the impacts.
        if (out.size() >= static_cast<std::size_t>(kMaxImpacts)) continue;
        const Vector2 at = Landing(effective, target.level);
        ImpactSource source;
        source.x = at.x;
        source.z = at.y;
        // A width of 2 gives a radius of 1.3; narrow falls are held at 0.5.
        source.radius = std::max(0.5f, 0.65f * effective.width);
        source.foam = effective.foam;
        source.flow = effective.flow;
        source.body = static_cast<std::int32_t>(target.target - first);
        source.level = target.level;
        out.push_back(source);
    }
    return out;
}

}  // namespace quorin::core
