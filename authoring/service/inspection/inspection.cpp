// inspect.probe (rays, ground points, measures) and inspect.validate (the
// graded playability report, with doors and stair flights walked).

#include "authoring/service/inspection/inspection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/buildings.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/edits/world_edits.h"
#include "authoring/service/inspection/walk_check.h"
#include "core/partition/streamer.h"
#include "core/partition/window_split.h"
#include "core/physics/collision.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"
#include "core/scene/water_bodies.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Stands for "no hit yet" and "no ceiling"; its negative stands for "no surface below".
constexpr float Unbounded = std::numeric_limits<float>::infinity();
constexpr float DegreesPerRadian = 57.2957795f;

// `t` is a distance only when `d` has length one.
V3 AlongRay(V3 o, V3 d, float t) { return {o.x + t * d.x, o.y + t * d.y, o.z + t * d.z}; }

// A point of the object's local space in the world.
V3 ApplyPose(const Matrix& m, V3 p) {
    // The translation sits in m3, m7 and m11, which is why ValidateWorld reads an object's x from
    // m3 and its z from m11.
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

// The origin is the middle of the terrain and the edges count as inside: with origin 0 and width
// 100, x = 50 is still in.
bool InsideTerrain(const core::Terrain& t, float x, float z) {
    return std::fabs(x - t.originX) <= t.width * 0.5f && std::fabs(z - t.originZ) <= t.depth * 0.5f;
}

// The water body covering (x, z): the highest ranking value wins, ties to
// the smaller id. False when none covers it.
bool WaterAt(const core::Terrain& terrain, float x, float z, float& level, std::int32_t& id) {
    bool found = false;
    float best = 0.0f;
    for (const core::WaterBody& body : terrain.bodies) {
        if (!body.enabled) continue;
        float here = 0.0f, rank = 0.0f;
        if (body.kind == core::WaterBody::River) {
            if (!core::RiverAt(body, x, z, here, rank)) continue;
        } else {
            // A body without an outline covers the whole map.
            bool covered = body.outline.empty();
            const std::size_t n = body.outline.size();
            bool inside = false, onEdge = false;
            // `j` trails `i` by one and starts at the last point, so the closing edge is included.
            // With no points `n - 1` wraps around, but the loop does not run.
            for (std::size_t i = 0, j = n - 1; n > 0 && i < n; j = i++) {
                const core::WaterPoint& c = body.outline[i];
                const core::WaterPoint& p = body.outline[j];
                // Zero when the point lies on the line through the edge. The tolerance grows with
                // the edge's length because the product does too.
                const float cross = (z - c.z) * (p.x - c.x) - (x - c.x) * (p.z - c.z);
                const float tolerance =
                    1e-5f * std::max(1.0f, std::fabs(p.x - c.x) + std::fabs(p.z - c.z));
                if (std::fabs(cross) <= tolerance && x >= std::min(p.x, c.x) - 1e-5f &&
                    x <= std::max(p.x, c.x) + 1e-5f && z >= std::min(p.z, c.z) - 1e-5f &&
                    z <= std::max(p.z, c.z) + 1e-5f) {
                    // The crossing count below can go either way for a point on the outline
                    // itself, so the edge is settled apart and counts as covered.
                    onEdge = true;
                }
                // Even-odd rule: each edge crossed on the way towards +x flips the answer. Using a
                // strict comparison for both ends counts a shared corner once and leaves out level
                // edges, whose z difference would divide by zero.
                if ((c.z > z) != (p.z > z) && (z - c.z) * (p.x - c.x) / (p.z - c.z) + c.x > x) {
                    inside = !inside;
                }
            }
            covered = covered || onEdge || inside;
            if (!covered) continue;
            here = body.level;
            // A lake is ranked by its level, so of two overlapping lakes the higher one answers.
            rank = body.level;
        }
        if (!found || rank > best || (rank == best && body.id < id)) {
            found = true;
            best = rank;
            level = here;
            id = body.id;
        }
    }
    return found;
}

Json HitPointJson(float x, float y, float z) { return Vec3Json(x, y, z); }

}  // namespace

V3 ReadV3(const Json& value) {
    return {RealOr(value.At("x"), 0.0f), RealOr(value.At("y"), 0.0f), RealOr(value.At("z"), 0.0f)};
}

// Finds the nearest thing a ray meets, ground or object. The ground is searched first, and its
// distance then limits the object search. `d` must have length one for the distances to be right.
// `terrain` comes back true whenever no object was hit, even if the ground was missed too, so
// `hit` has to be read first.
Hit Cast(core::World& world, V3 o, V3 d, float maxDistance, bool solidOnly, bool& terrain) {
    const core::Terrain& t = world.document.scene.terrain;
    Hit ground;
    ground.distance = Unbounded;
    Hit object;
    object.distance = Unbounded;
    // The farthest distance at which an object may still count; a ground hit pulls it in.
    float limit = maxDistance;

    const int n = t.samples;
    // Half the finer spacing of the height grid, the smallest stride of the march below. A 200 m
    // square with 101 samples a side has 2 m spacing and so a 1 m stride.
    const float h = t.heights.empty() || n < 2
                        ? 0.5f
                        : 0.5f * std::min(t.depth / static_cast<float>(n - 1),
                                          t.width / static_cast<float>(n - 1));
    float clearance = o.y - world.Height(o.x, o.z);
    auto groundNormal = [&](Hit& hit) {
        const core::SpatialHit g = world.Ground(hit.px, hit.pz);
        hit.nx = g.normal[0];
        hit.ny = g.normal[1];
        hit.nz = g.normal[2];
    };
    // A ray that starts on or under the ground hits at distance 0. With the limit at 0 too, only
    // an object found at the origin itself can still replace this answer.
    if (clearance <= 0.0f) {
        ground.hit = true;
        ground.distance = 0.0f;
        ground.px = o.x;
        ground.py = o.y;
        ground.pz = o.z;
        ground.start_below_ground = true;
        groundNormal(ground);
        limit = 0.0f;
    } else {
        // The most the clearance can shrink per unit travelled over ground no steeper than 3 to 1.
        const float bound = 3.0f * std::sqrt(d.x * d.x + d.z * d.z) + std::fabs(d.y);
        float at = 0.0f;
        while (maxDistance > at) {
            // Strides in proportion to the clearance, so high rays move fast. A level ray 12 m up
            // has a bound of 3 and steps 4 m. The stride stays at least `h`, so the march gets on
            // near the ground, and at most 16.
            const float step = std::min(16.0f, std::max(h, clearance / std::max(0.001f, bound)));
            const float next = std::min(maxDistance, at + step);
            const V3 p = AlongRay(o, d, next);
            clearance = p.y - world.Height(p.x, p.z);
            if (clearance <= 0.0f) {
                // The surface lies between the last point above it and this one. Halving 24 times
                // narrows even a 16 m stride to about a millionth of a metre, within float
                // precision; `hi` stays on the side at or below the ground.
                float lo = at, hi = next;
                for (int i = 0; i < 24; ++i) {
                    const float mid = (lo + hi) * 0.5f;
                    const V3 q = AlongRay(o, d, mid);
                    if (q.y > world.Height(q.x, q.z)) {
                        lo = mid;
                    } else {
                        hi = mid;
                    }
                }
                const V3 q = AlongRay(o, d, hi);
                ground.hit = true;
                ground.distance = hi;
                ground.px = q.x;
                ground.py = q.y;
                ground.pz = q.z;
                groundNormal(ground);
                // Objects behind the ground hit are no longer of interest.
                limit = hi;
                break;
            }
            at = next;
        }
    }

    const float dir[3] = {d.x, d.y, d.z};
    const float org[3] = {o.x, o.y, o.z};
    for (const core::SceneObject& obj : world.document.scene.objects) {
        if (solidOnly && !obj.solid) continue;
        const BoundingBox box = world.ObjectBounds(obj, nullptr);
        const float lo[3] = {box.min.x, box.min.y, box.min.z};
        const float hi[3] = {box.max.x, box.max.y, box.max.z};
        // Slab test: the ray is inside the box between the last entry and the first exit over the
        // three axes. Starting `exit` at the best distance so far also discards boxes that lie
        // farther away.
        float entry = 0.0f, exit = std::min(object.distance, limit);
        int axis = -1;
        float sign = 0.0f;
        bool missed = false;
        for (int a = 0; a < 3 && !missed; ++a) {
            // Parallel to this pair of faces: the ray crosses neither, so it misses unless its
            // origin already lies between them.
            if (std::fabs(dir[a]) < 1e-12f) {
                if (org[a] < lo[a] || org[a] > hi[a]) missed = true;
                continue;
            }
            const float t1 = (lo[a] - org[a]) / dir[a];
            const float t2 = (hi[a] - org[a]) / dir[a];
            const float near = std::min(t1, t2), far = std::max(t1, t2);
            if (near > entry) {
                entry = near;
                axis = a;
                // The face met first gives the normal. Travelling towards positive, that is the
                // low face, which points to negative.
                sign = t1 <= t2 ? -1.0f : 1.0f;
            }
            exit = std::min(exit, far);
        }
        if (missed || entry > exit || std::fabs(entry) > 3.4028235e38f) continue;

        const core::SceneAsset* asset = world.FindAsset(obj.asset);
        std::shared_ptr<const std::vector<core::physics::Triangle>> collider;
        // Triangles are used only with a runtime and for an asset that the game does not control;
        // otherwise the box itself is the shape that gets hit.
        if (asset != nullptr && !asset->gameControlled && world.runtime != nullptr) {
            collider = world.ColliderOf(*asset);
        }
        if (collider && !collider->empty()) {
            const Matrix pose = world.ObjectPose(obj, nullptr);
            for (const core::physics::Triangle& tri : *collider) {
                // The corners are moved into the world, not the ray into the object, so `at` is a
                // world distance whatever the object's scale.
                const V3 a = ApplyPose(pose, {tri.a.x, tri.a.y, tri.a.z});
                const V3 b = ApplyPose(pose, {tri.b.x, tri.b.y, tri.b.z});
                const V3 c = ApplyPose(pose, {tri.c.x, tri.c.y, tri.c.z});
                const V3 e1{b.x - a.x, b.y - a.y, b.z - a.z};
                const V3 e2{c.x - a.x, c.y - a.y, c.z - a.z};
                const V3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z,
                           d.x * e2.y - d.y * e2.x};
                // Möller-Trumbore: `det` is near zero when the ray runs along the triangle's plane
                // or the triangle has no area. Its sign is not tested, so both faces can be hit.
                const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
                if (std::fabs(det) < 1e-12f) continue;
                const float inv = 1.0f / det;
                const V3 s{o.x - a.x, o.y - a.y, o.z - a.z};
                const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
                // `u` and `v` are the weights of corners b and c; the hit lies inside while
                // neither is negative and their sum is at most 1.
                if (u < 0.0f || u > 1.0f) continue;
                const V3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z,
                           s.x * e1.y - s.y * e1.x};
                const float v = (d.x * q.x + d.y * q.y + d.z * q.z) * inv;
                if (v < 0.0f || u + v > 1.0f) continue;
                const float at = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
                // At an equal distance the triangle or object found earlier stays.
                if (at < 0.0f || at > limit || at >= object.distance) continue;
                V3 nrm{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                       e1.x * e2.y - e1.y * e2.x};
                const float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
                nrm = len <= 1e-12f ? V3{1.0f, 0.0f, 0.0f}
                                    : V3{nrm.x / len, nrm.y / len, nrm.z / len};
                // Turned to face the ray's origin, whichever way the triangle is wound.
                if (nrm.x * d.x + nrm.y * d.y + nrm.z * d.z > 0.0f) {
                    nrm = {-nrm.x, -nrm.y, -nrm.z};
                }
                const V3 hitAt = AlongRay(o, d, at);
                object = Hit{true,  at,    hitAt.x, hitAt.y,   hitAt.z, nrm.x,
                             nrm.y, nrm.z, obj.id,  obj.solid, false,   false};
            }
            // The box only served to rule the object out early; when it has triangles and none was
            // hit, the ray passes through.
            continue;
        }
        if (object.distance > entry) {
            // No axis was recorded when the ray starts inside the box. Entry is then 0 and the
            // normal points up.
            V3 nrm{0.0f, 1.0f, 0.0f};
            if (axis >= 0) {
                nrm = {0.0f, 0.0f, 0.0f};
                (axis == 0 ? nrm.x : axis == 1 ? nrm.y : nrm.z) = sign;
            }
            const V3 hitAt = AlongRay(o, d, entry);
            object = Hit{true,  entry, hitAt.x, hitAt.y,   hitAt.z, nrm.x,
                         nrm.y, nrm.z, obj.id,  obj.solid, true,    false};
        }
    }
    terrain = !object.hit;
    return object.hit ? object : ground;
}

// A miss gives just {"hit": false}. An object hit says in `by` whether real triangles or only the
// bounding box answered, so the client can tell how exact the point is.
Json HitJson(const core::World& world, const Hit& hit, bool terrain) {
    Json j = Json::Object();
    j.Set("hit", Json::Bool(hit.hit));
    if (!hit.hit) return j;
    j.Set("distance", Json::Number(hit.distance));
    j.Set("point", HitPointJson(hit.px, hit.py, hit.pz));
    j.Set("normal", HitPointJson(hit.nx, hit.ny, hit.nz));
    j.Set("kind", Json::Text(terrain ? "terrain" : "object"));
    if (terrain) {
        j.Set("inside_terrain",
              Json::Bool(InsideTerrain(world.document.scene.terrain, hit.px, hit.pz)));
        if (hit.start_below_ground) j.Set("start_below_ground", Json::Bool(true));
        return j;
    }
    j.Set("object_id", Json::Int(hit.object));
    // Name and asset are left out when the document no longer has the object.
    if (const core::SceneObject* o = world.document.Find(hit.object)) {
        j.Set("name", Json::Text(o->name));
        j.Set("asset", Json::Text(o->asset));
    }
    j.Set("solid", Json::Bool(hit.solid));
    j.Set("by", Json::Text(hit.by_bounds ? "bounds" : "collider"));
    return j;
}

// Answers the three lists independently, each under its own key and in the order asked. A ray
// without direction fails the whole call, not just its own entry.
Outcome Probe(core::World& world, const Json& arguments) {
    const Json& rays = arguments.At("rays");
    const Json& points = arguments.At("points");
    const Json& measure = arguments.At("measure");
    // A value that is not an array counts as empty here and is passed over below.
    auto entries = [](const Json& list) {
        return list.type == Json::TypeArray ? list.items.size() : std::size_t{0};
    };
    if (entries(rays) + entries(points) + entries(measure) == 0) {
        return Outcome::Failure("invalid_argument", "Nada a sondar: passe rays, points ou measure.",
                                "Veja o inputSchema de inspect_probe.");
    }
    const bool solidOnly = arguments.At("solid_only").BoolOr(false);
    const core::physics::Body body = BodyFrom(arguments.At("body"));
    Json result = Json::Object();

    if (rays.type == Json::TypeArray) {
        Json out = Json::Array();
        for (const Json& ray : rays.items) {
            const V3 origin = ReadV3(ray.At("origin"));
            const V3 d = ReadV3(ray.At("direction"));
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Written as a negation so that a NaN length is refused as well.
            if (!(length >= 1e-6f)) {
                return Outcome::Failure("invalid_argument", "Um raio tem direcao nula.",
                                        "direction precisa de comprimento maior que zero.");
            }
            bool terrain = true;
            // Scaled to length one, so `max_distance` and the reported distance are in world
            // units, however long the given direction was.
            const Hit hit = Cast(world, origin, {d.x / length, d.y / length, d.z / length},
                                 RealOr(ray.At("max_distance"), 1000.0f), solidOnly, terrain);
            out.Add(HitJson(world, hit, terrain));
        }
        result.Set("rays", std::move(out));
    }
    if (points.type == Json::TypeArray) {
        const core::Terrain& t = world.document.scene.terrain;
        Json out = Json::Array();
        for (const Json& point : points.items) {
            const float x = RealOr(point.At("x"), 0.0f);
            const float z = RealOr(point.At("z"), 0.0f);
            // With `from_y` the surface is sought from that height down, which finds a floor under
            // a roof; without it the search begins above everything.
            const float ceiling =
                point.Has("from_y") ? RealOr(point.At("from_y"), 0.0f) : Unbounded;
            const core::SpatialHit g = world.Ground(x, z);
            const float height = g.position[1];
            Json p = Json::Object();
            p.Set("x", Json::Number(x));
            p.Set("z", Json::Number(z));
            p.Set("inside_terrain", Json::Bool(InsideTerrain(t, x, z)));
            p.Set("terrain_height", Json::Number(height));
            p.Set("normal", Vec3Json(g.normal[0], g.normal[1], g.normal[2]));
            // The normal's y is the cosine of the slope: 0.866 is about 30 degrees. The clamp
            // keeps a value rounded to just over 1 from giving NaN.
            p.Set("slope_degrees",
                  Json::Number(std::acos(std::clamp(g.normal[1], -1.0f, 1.0f)) * DegreesPerRadian));
            if (g.material >= 0 && static_cast<std::size_t>(g.material) < t.layers.size()) {
                p.Set("material", Json::Text(t.layers[static_cast<std::size_t>(g.material)].name));
            }
            // Without a runtime there is no collision to stand on: only the terrain answers.
            const float surface = world.runtime != nullptr
                                      ? world.Collision().GroundBelow(x, z, ceiling)
                                      : -Unbounded;
            // Only minus infinity is below the lowest float, so this means no surface was found or
            // there is no runtime. The other branch calls Collision(), which relies on the runtime
            // being there.
            if (surface < -3.4028235e38f) {
                p.Set("surface_height", Json());
            } else {
                p.Set("surface_height", Json::Number(surface));
                // A centimetre of tolerance, so that rounding does not make bare ground look like
                // an object.
                p.Set("on_object", Json::Bool(surface > height + 0.01f));
                p.Set("blocked", Json::Bool(world.Collision().Blocked({x, surface, z}, body)));
            }
            float level = 0.0f;
            std::int32_t id = 0;
            if (WaterAt(t, x, z, level, id)) {
                Json water = Json::Object();
                water.Set("level", Json::Number(level));
                water.Set("body", Json::Int(id));
                // WaterAt looks at x and z only, so the level may lie below the ground; the depth
                // is then 0.
                water.Set("depth", Json::Number(std::max(level - height, 0.0f)));
                p.Set("water", std::move(water));
            } else {
                p.Set("water", Json());
            }
            p.Set("standable", Json::Bool(world.Standable(x, z)));
            out.Add(std::move(p));
        }
        result.Set("points", std::move(out));
    }
    if (measure.type == Json::TypeArray) {
        Json out = Json::Array();
        for (const Json& pair : measure.items) {
            const V3 a = ReadV3(pair.At("from"));
            const V3 b = ReadV3(pair.At("to"));
            const V3 d{b.x - a.x, b.y - a.y, b.z - a.z};
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
            Json m = Json::Object();
            m.Set("distance", Json::Number(distance));
            m.Set("horizontal", Json::Number(horizontal));
            m.Set("vertical", Json::Number(d.y));
            // A vertical pair has no grade and gets null, while the angle below still reads 90 or
            // -90. A rise of 1 over 10 gives 10% and about 5.7 degrees.
            m.Set("grade_percent",
                  horizontal > 1e-6f ? Json::Number(100.0f * d.y / horizontal) : Json());
            m.Set("angle_degrees",
                  Json::Number(std::atan2(d.y, std::max(1e-9f, horizontal)) * DegreesPerRadian));
            // Points that nearly coincide give no ray direction, so the line of sight is left out.
            if (distance > 1e-4f) {
                bool terrain = true;
                const Hit hit = Cast(world, a, {d.x / distance, d.y / distance, d.z / distance},
                                     distance, solidOnly, terrain);
                // A hit within the last centimetre counts as the target itself, so measuring up to
                // a wall's surface is not blocked by that wall. Over 10 m, a hit at 9.995 is clear
                // and one at 9.5 blocks.
                const bool sight = !hit.hit || hit.distance >= distance - 0.01f;
                m.Set("line_of_sight", Json::Bool(sight));
                if (!sight) m.Set("blocked_by", HitJson(world, hit, terrain));
            }
            out.Add(std::move(m));
        }
        result.Set("measure", std::move(out));
    }
    // The body that the "blocked" answers were tested with, after reading its arguments.
    result.Set("body", BodyJson(body));
    return Outcome::Success(std::move(result));
}

// ---------------------------------------------------------------------------
// World validation

namespace {

struct Issue {
    // The order matters: the report is sorted by this number and the totals are indexed by it.
    int severity = 0;  // 0 error, 1 warning, 2 info
    std::string code;
    std::string message;
    // 0 means no object, and the field is then left out of the report.
    std::int32_t object = 0;
    std::int32_t other = 0;
    bool has_position = false;
    float x = 0.0f, z = 0.0f;
};

// Applies to doors and to stair flights separately. One door or flight may take two simulated
// walks of up to ten seconds each, so a large map would otherwise hold the call up for long.
constexpr int MaxWalks = 64;

// Six decimals. The largest float needs 39 digits before the point, so 64 characters hold any
// value.
std::string Fixed(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

std::string Labelled(const char* prefix, const core::SceneObject& o) {
    std::string label = prefix + std::to_string(o.id);
    if (!o.name.empty()) label += " (" + o.name + ")";
    return label;
}

// Walks from `from` to `to` with the walk check; the reason says where and why
// it stopped when it did not arrive.
bool WalkBetween(core::World& world, V3 from, V3 to, const char* policy, std::string& reason) {
    // Goes through WalkCheck with the same kind of arguments a client would send, so the report
    // and the walk check agree on what is passable.
    Json args = Json::Object();
    args.Set("from", Vec3Json(from.x, from.y, from.z));
    Json points = Json::Array();
    points.Add(Vec3Json(to.x, to.y, to.z));
    args.Set("waypoints", std::move(points));
    args.Set("doors", Json::Text(policy));
    args.Set("max_seconds", Json::Int(10));
    const Outcome walked = WalkCheck(world, args);
    // The walk could not be run at all; below, it ran but stopped short. Both count as not
    // passable and differ only in the reason.
    if (!walked.ok) {
        reason = walked.error.At("message").TextOr("");
        return false;
    }
    if (walked.result.At("reached").BoolOr(false)) return true;
    const Json& at = walked.result.At("stopped_at");
    char where[96];
    std::snprintf(where, sizeof where, "parou em (%.2f, %.2f, %.2f)",
                  static_cast<double>(RealOr(at.At("x"), 0.0f)),
                  static_cast<double>(RealOr(at.At("y"), 0.0f)),
                  static_cast<double>(RealOr(at.At("z"), 0.0f)));
    reason = std::string(where) + ", " + walked.result.At("reason").TextOr("sem motivo");
    return false;
}

Json NotChecked(const std::string& check, const std::string& reason) {
    Json j = Json::Object();
    j.Set("check", Json::Text(check));
    j.Set("reason", Json::Text(reason));
    return j;
}

}  // namespace

// Runs every check into one list of issues, then counts, sorts and cuts it for the report. Checks
// that need collision are skipped without a runtime and named under `not_checked`, so silence is
// not taken for success. `cells` is null for a map that is not split into cells. The bounds narrow
// the object, door and stair checks; the document, limit, cell and water checks still cover
// everything.
Outcome ValidateWorld(core::World& world, const Json& arguments, const CellsCheck* cells) {
    const std::int64_t asked = arguments.At("max_issues").IntOr(200);
    // Limits only how many issues are listed; the counts include those cut off.
    const std::size_t maxIssues = static_cast<std::size_t>(std::clamp<std::int64_t>(asked, 1, 500));
    const Json& bounds = arguments.At("bounds");
    const bool boundsOn = bounds.type == Json::TypeObject;
    const float minX = RealOr(bounds.At("min_x"), 0.0f), minZ = RealOr(bounds.At("min_z"), 0.0f);
    const float maxX = RealOr(bounds.At("max_x"), 0.0f), maxZ = RealOr(bounds.At("max_z"), 0.0f);
    auto inBounds = [&](float x, float z) {
        return !boundsOn || (minX <= x && x <= maxX && minZ <= z && z <= maxZ);
    };
    const bool runtime = world.runtime != nullptr;
    const core::Scene& scene = world.document.scene;
    std::vector<Issue> issues;
    // The reference points into the vector and holds only until the next add, so each caller hands
    // it straight to `at`.
    auto add = [&](int severity, const char* code, std::string message, std::int32_t object = 0,
                   std::int32_t other = 0) -> Issue& {
        Issue issue;
        issue.severity = severity;
        issue.code = code;
        issue.message = std::move(message);
        issue.object = object;
        issue.other = other;
        issues.push_back(std::move(issue));
        return issues.back();
    };
    auto at = [](Issue& issue, float x, float z) {
        issue.has_position = true;
        issue.x = x;
        issue.z = z;
    };

    if (!core::Valid(scene)) {
        add(0, "invalid_document",
            "O documento nao passa na validacao do formato: " + Explain(scene) + ".");
    }
    // Whole-number form of 90%: with a limit of 600 the warning starts at 540 objects.
    if (10 * static_cast<std::int64_t>(scene.objects.size()) >=
        9 * static_cast<std::int64_t>(scene.objectLimit)) {
        add(1, "near_object_limit",
            std::to_string(scene.objects.size()) + " de " + std::to_string(scene.objectLimit) +
                " objetos: perto do limite " +
                (scene.objectLimit >= 601 ? "da janela." : "do mapa monolitico."));
    }

    // Built before the main pass, because an object's parent may come later in the list.
    std::map<std::int32_t, std::int32_t> parents;
    for (const core::SceneObject& o : scene.objects) parents[o.id] = o.parent;
    struct SolidBox {
        std::int32_t id, root;
        BoundingBox box;
        float volume;
    };
    std::vector<SolidBox> solids;
    std::int64_t examined = 0;
    const core::Terrain& t = scene.terrain;
    const core::physics::CollisionWorld* collision = runtime ? &world.Collision() : nullptr;
    for (const core::SceneObject& o : scene.objects) {
        const Matrix pose = world.ObjectPose(o, nullptr);
        // The object's own origin decides whether it is in bounds, not its box: a large object
        // that merely reaches into the rectangle is passed over.
        const float x = pose.m3, z = pose.m11;
        if (!inBounds(x, z)) continue;
        const std::string label = Labelled("Objeto ", o);
        const core::SceneAsset* asset = world.FindAsset(o.asset);
        // Reported, but the other checks go on with the bounds the world gives for it.
        if (asset == nullptr) {
            at(add(0, "missing_asset",
                   label + " usa o asset '" + o.asset +
                       "', que nao esta na biblioteca: aparece e colide como uma caixa de 1 m.",
                   o.id),
               x, z);
        }
        if (std::fabs(x - t.originX) > t.width * 0.5f ||
            std::fabs(z - t.originZ) > t.depth * 0.5f) {
            at(add(1, "outside_terrain", label + " esta fora do relevo do mapa.", o.id), x, z);
        }
        const BoundingBox box = world.ObjectBounds(o, nullptr);
        const float h = world.Height(x, z);
        // The box's top must be over 5 cm below the ground at the object's origin. With the ground
        // at 2 and the top at 1.5 the message says 0.5 m.
        if (h - 0.05f > box.max.y) {
            at(add(1, "buried",
                   label + " esta inteiro abaixo do chao (" + Fixed(h - box.max.y) + " m).", o.id),
               x, z);
        } else if (collision != nullptr && o.parent == 0 && o.body == core::SceneObject::BodyNone &&
                   box.min.y - h > 0.5f) {
            // Searched from 1 cm under the object's own bottom, so that its own collision is not
            // taken for support. A box 3 m up with a table top at 2.9 below it is not floating;
            // over bare ground it is. Children and objects with a physics body were left out by
            // the condition above.
            const float g = collision->GroundBelow(x, z, box.min.y - 0.01f);
            // The drop is measured to the higher of surface and terrain, so with nothing found
            // below, the terrain's height is used.
            if (g == -Unbounded || box.min.y - g > 0.5f) {
                at(add(2, "floating",
                       label + " flutua " + Fixed(box.min.y - std::max(g, h)) +
                           " m acima do que esta embaixo.",
                       o.id),
                   x, z);
            }
        }
        // Collects what really blocks the way, for the overlap check below. Objects with a physics
        // body are left out because they can move.
        if (o.solid && o.body == core::SceneObject::BodyNone && asset != nullptr &&
            asset->collision != core::kCollisionPassage) {
            std::int32_t root = o.id;
            // Climbs to the top of the hierarchy, so that parts of one assembly share a root. The
            // step count ends the climb even if the parents form a loop.
            for (int step = 0; step < 10; ++step) {
                const auto found = parents.find(root);
                if (found == parents.end() || found->second == 0) break;
                root = found->second;
            }
            const float volume = std::max(0.0f, box.max.x - box.min.x) *
                                 std::max(0.0f, box.max.y - box.min.y) *
                                 std::max(0.0f, box.max.z - box.min.z);
            solids.push_back({o.id, root, box, volume});
        }
        ++examined;
    }

    // Each pair is weighed once. The cheap test along x comes first, since most work in a large
    // map is throwing out pairs that are far apart.
    for (std::size_t i = 0; i < solids.size(); ++i) {
        const SolidBox& a = solids[i];
        for (std::size_t j = i + 1; j < solids.size(); ++j) {
            const SolidBox& b = solids[j];
            // Apart along x, or parts of one hierarchy: no overlap to weigh.
            const float ox0 = std::max(a.box.min.x, b.box.min.x),
                        ox1 = std::min(a.box.max.x, b.box.max.x);
            if (!(ox1 > ox0) || a.root == b.root) continue;
            const float m = std::min(a.volume, b.volume);
            // A flat box has no volume to compare with, and the percentage below divides by it.
            if (m <= 1e-6f) continue;
            const float oy0 = std::max(a.box.min.y, b.box.min.y),
                        oy1 = std::min(a.box.max.y, b.box.max.y);
            const float oz0 = std::max(a.box.min.z, b.box.min.z),
                        oz1 = std::min(a.box.max.z, b.box.max.z);
            const float overlap =
                (ox1 - ox0) * std::max(0.0f, oy1 - oy0) * std::max(0.0f, oz1 - oz0);
            // Measured against the smaller of the two: a 1 m³ crate with 0.6 m³ inside an 8 m³
            // block is reported at 60%. The boxes are aligned to the axes, so this compares bounds
            // and not the true shapes.
            if (overlap > 0.5f * m) {
                const int percent = static_cast<int>(overlap * 100.0f / m);
                // Placed at the middle of the shared region, where the problem can be seen.
                at(add(1, "solid_overlap",
                       "Os objetos solidos " + std::to_string(a.id) + " e " + std::to_string(b.id) +
                           " se atravessam (" + std::to_string(percent) + "% do menor).",
                       a.id, b.id),
                   (ox0 + ox1) * 0.5f, (oz0 + oz1) * 0.5f);
            }
        }
    }

    std::int64_t doorsWalked = 0, doorsSkipped = 0;
    for (const core::SceneObject& o : scene.objects) {
        if (!o.door) continue;
        const Matrix pose = world.ObjectPose(o, nullptr);
        const float x = pose.m3, z = pose.m11;
        if (!inBounds(x, z)) continue;
        const core::SceneAsset* asset = world.FindAsset(o.asset);
        // The missing asset was already reported in the first pass.
        if (asset == nullptr) continue;
        const std::string label = Labelled("A porta ", o);
        if (!o.solid || asset->collision == core::kCollisionPassage) {
            at(add(1, "door_without_collision",
                   label + " tem a folha sem colisao: fechada, nao barra ninguem.", o.id),
               x, z);
            continue;
        }
        if (o.door->locked) {
            at(add(2, "door_locked",
                   label + " esta trancada: quem anda nao a abre (o script pode destrancar).",
                   o.id),
               x, z);
            continue;
        }
        // Only doors that could have been walked are counted as skipped; those without collision
        // or locked were dealt with above.
        if (doorsWalked >= MaxWalks || !runtime) {
            ++doorsSkipped;
            continue;
        }
        const BoundingBox& mb = asset->bounds;
        const float cx = (mb.min.x + mb.max.x) * 0.5f, cz = (mb.min.z + mb.max.z) * 0.5f;
        const float bottom = mb.min.y;
        // The middle of the leaf's underside and of its four sides, taken to the world so that the
        // object's turn and scale are included.
        const V3 c = ApplyPose(pose, {cx, bottom, cz});
        const V3 x0 = ApplyPose(pose, {mb.min.x, bottom, cz});
        const V3 x1 = ApplyPose(pose, {mb.max.x, bottom, cz});
        const V3 z0 = ApplyPose(pose, {cx, bottom, mb.min.z});
        const V3 z1 = ApplyPose(pose, {cx, bottom, mb.max.z});
        const float a = std::hypot(x1.x - x0.x, x1.z - x0.z);
        const float b = std::hypot(z1.x - z0.x, z1.z - z0.z);
        // People pass through a door along its thinner side. A leaf 0.9 wide in x and 0.05 deep in
        // z has a = 0.9 and b = 0.05, so the way through is along its local z.
        const bool thinZ = b <= a;
        float ox = thinZ ? z1.x - z0.x : x1.x - x0.x;
        float oz = thinZ ? z1.z - z0.z : x1.z - x0.z;
        float length = std::hypot(ox, oz);
        if (length <= 1e-12f) {
            // A leaf modelled without thickness: its sides lie along the
            // door's own turn.
            ox = thinZ ? std::sin(o.yaw) : std::cos(o.yaw);
            oz = thinZ ? std::cos(o.yaw) : -std::sin(o.yaw);
            length = 1.0f;
        }
        ox /= length;
        oz /= length;
        // One metre to each side of the leaf's middle, at the height of its underside.
        const V3 one{c.x + ox, c.y, c.z + oz};
        const V3 two{c.x - ox, c.y, c.z - oz};
        std::string first, second;
        // One passable direction is enough. The second walk runs only when the first fails, so
        // both reasons are filled whenever the issue is added.
        if (!WalkBetween(world, one, two, "interact", first) &&
            !WalkBetween(world, two, one, "interact", second)) {
            at(add(1, "door_impassable",
                   label + " nao deixa passar quem a abre: de um lado " + first + "; do outro " +
                       second + ".",
                   o.id),
               x, z);
        }
        ++doorsWalked;
    }

    std::int64_t flightsWalked = 0, flightsSkipped = 0;
    for (const core::SceneBuilding& building : scene.buildings) {
        const core::SceneObject* root = nullptr;
        for (const core::SceneObject& o : scene.objects) {
            if (o.id == building.root) root = &o;
        }
        // Without its root object a building has no pose to place the flights with.
        if (root == nullptr) continue;
        const Matrix pose = world.ObjectPose(*root, nullptr);
        if (!inBounds(pose.m3, pose.m11)) continue;
        std::string label = "A escada da construcao " + std::to_string(building.id);
        if (!building.name.empty()) label += " (" + building.name + ")";
        const float H = building.floor_height;
        for (const generators::StairFlight& run : generators::StairFlights(building)) {
            if (flightsWalked >= MaxWalks || !runtime) {
                ++flightsSkipped;
                continue;
            }
            const float f = static_cast<float>(run.floor);
            const float L = run.length;
            const float dx = run.direction_x, dz = run.direction_z;
            // Starts 0.4 before the first step and slightly above the floor, so the body does not
            // begin inside it. On floor 1 with a height of 3 the start is at 3.1 and the top at
            // 6.1, in the building's own space.
            const V3 start = ApplyPose(pose, {run.x - 0.4f * dx, f * H + 0.1f, run.z - 0.4f * dz});
            const V3 top = ApplyPose(pose, {run.x + L * dx, (f + 1) * H + 0.1f, run.z + L * dz});
            V3 target = top;
            // Looks for a free place to arrive, from 0.5 past the last step back to its edge. The
            // farthest free spot is preferred so the walk really leaves the stairs; if all are
            // blocked, the edge is the target.
            for (int k = 5; k >= 0; --k) {
                const float s = L + 0.1f * static_cast<float>(k);
                const V3 p = ApplyPose(pose, {run.x + s * dx, (f + 1) * H + 0.1f, run.z + s * dz});
                if (!world.Collision().Blocked({p.x, p.y, p.z}, InspectionBody)) {
                    target = p;
                    break;
                }
            }
            std::string reason;
            // Walked up first, and down only when that worked, so a flight adds one issue at most.
            // The "open" policy is used here, unlike the "interact" of the door check.
            if (!WalkBetween(world, start, target, "open", reason)) {
                at(add(1, "stairs_unwalkable",
                       label + " nao leva do andar " + std::to_string(run.floor) + " ao " +
                           std::to_string(run.floor + 1) + ": " + reason + ".",
                       root->id),
                   pose.m3, pose.m11);
            } else if (!WalkBetween(world, target, start, "open", reason)) {
                at(add(1, "stairs_unwalkable",
                       label + " sobe do andar " + std::to_string(run.floor) + " ao " +
                           std::to_string(run.floor + 1) + ", mas nao desce: " + reason + ".",
                       root->id),
                   pose.m3, pose.m11);
            }
            ++flightsWalked;
        }
    }

    if (cells != nullptr) {
        for (const auto& [key, error] : cells->failed_cells) {
            // A cell's indices times 256 give its place in the world: index 3 lies at 768.
            at(add(0, "cell_failed",
                   "A celula " + core::partition::CellName(key) + " nao carregou (" + error +
                       "): a janela mostra relevo plano e nenhum objeto no lugar dela."),
               static_cast<float>(key.x) * 256.0f, static_cast<float>(key.z) * 256.0f);
        }
        if (cells->border_mismatches > 0) {
            add(1, "cell_border_mismatch",
                std::to_string(cells->border_mismatches) +
                    " amostras de borda entre celulas da janela nao batiam na composicao; valeu a "
                    "da celula de menor indice.");
        }
        std::map<core::partition::CellKey, std::int64_t, core::WorldStreamer::KeyOrder> counts;
        for (const auto& [id, key] : core::partition::ObjectOwners(scene)) {
            (void)id;
            // Objects owned by a cell outside the window are not counted. The far side is
            // exclusive: origin 2 and size 3 cover the cells 2, 3 and 4.
            if (key.x >= cells->origin.x && key.x < cells->origin.x + cells->size &&
                key.z >= cells->origin.z && key.z < cells->origin.z + cells->size) {
                ++counts[key];
            }
        }
        for (const auto& [key, count] : counts) {
            // True from 540 objects on, 90% of the 600 a cell may hold.
            if (10 * count > 5399) {
                at(add(1, "cell_near_object_limit",
                       "A celula " + core::partition::CellName(key) + " tem " +
                           std::to_string(count) + " de 600 objetos: perto do limite por celula."),
                   static_cast<float>(key.x) * 256.0f, static_cast<float>(key.z) * 256.0f);
            }
        }
    }

    for (const core::WaterBody& body : t.bodies) {
        // Only a note, since WaterAt treats such a lake as covering the whole map, which may be
        // what is wanted.
        if (body.kind == core::WaterBody::Lake && body.enabled && body.outline.empty()) {
            add(2, "water_without_outline",
                "O corpo d'agua " + std::to_string(body.id) + " (" + body.name +
                    ") e a agua do mapa inteiro, sem contorno.");
        }
    }

    std::int64_t counted[3] = {0, 0, 0};
    // Counted before the list is cut, so the totals and `playable` do not depend on `max_issues`.
    for (const Issue& issue : issues) ++counted[std::clamp(issue.severity, 0, 2)];
    // Errors come first and so are the last to be cut off. The stable sort keeps the order of
    // discovery within a severity, which makes equal worlds give equal reports.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const Issue& a, const Issue& b) { return a.severity < b.severity; });
    Json list = Json::Array();
    for (std::size_t i = 0; i < issues.size() && i < maxIssues; ++i) {
        const Issue& issue = issues[i];
        Json j = Json::Object();
        j.Set("severity", Json::Text(issue.severity == 0   ? "error"
                                     : issue.severity == 1 ? "warning"
                                                           : "info"));
        j.Set("code", Json::Text(issue.code));
        j.Set("message", Json::Text(issue.message));
        if (issue.object != 0) j.Set("object_id", Json::Int(issue.object));
        if (issue.other != 0) j.Set("other_id", Json::Int(issue.other));
        if (issue.has_position) {
            j.Set("x", Json::Number(issue.x));
            j.Set("z", Json::Number(issue.z));
        }
        list.Add(std::move(j));
    }
    Json counts = Json::Object();
    counts.Set("errors", Json::Int(counted[0]));
    counts.Set("warnings", Json::Int(counted[1]));
    counts.Set("info", Json::Int(counted[2]));
    counts.Set("objects_examined", Json::Int(examined));
    counts.Set("doors_walked", Json::Int(doorsWalked));
    counts.Set("stair_flights_walked", Json::Int(flightsWalked));

    Json checked = Json::Array();
    // These checks need no collision and run in any world; "flutuando", "portas" and "escadas" are
    // added only with a runtime.
    for (const char* name : {"documento", "limites", "assets", "extensao", "enterrados"}) {
        checked.Add(Json::Text(name));
    }
    if (runtime) checked.Add(Json::Text("flutuando"));
    checked.Add(Json::Text("sobreposicao_solida"));
    checked.Add(Json::Text("agua"));
    if (runtime) {
        checked.Add(Json::Text("portas"));
        checked.Add(Json::Text("escadas"));
    }
    if (cells != nullptr) checked.Add(Json::Text("celulas"));
    Json notChecked = Json::Array();
    if (!runtime) {
        notChecked.Add(
            NotChecked("flutuando",
                       "Este mundo nao tem runtime: nao ha colisao para medir o que esta embaixo "
                       "dos objetos."));
        notChecked.Add(NotChecked(
            "portas", "Este mundo nao tem runtime: nao da para simular quem anda pelas portas."));
        notChecked.Add(NotChecked(
            "escadas", "Este mundo nao tem runtime: nao da para simular quem sobe as escadas."));
    } else {
        // With a runtime the doors and flights appear under both lists when the limit was reached:
        // part of them was checked, the rest only counted.
        if (doorsSkipped > 0) {
            notChecked.Add(NotChecked("portas", std::to_string(doorsSkipped) + " portas alem das " +
                                                    std::to_string(MaxWalks) +
                                                    " conferidas; use bounds para conferir por "
                                                    "partes."));
        }
        if (flightsSkipped > 0) {
            notChecked.Add(NotChecked("escadas", std::to_string(flightsSkipped) +
                                                     " lances alem dos " +
                                                     std::to_string(MaxWalks) +
                                                     " conferidos; use bounds para conferir por "
                                                     "partes."));
        }
    }
    if (cells != nullptr) {
        notChecked.Add(NotChecked("fora_da_janela",
                                  "So a janela composta e conferida (as celulas dela); para outra "
                                  "parte do mundo, world_focus e valide de novo."));
    } else {
        notChecked.Add(NotChecked("celulas", "O aberto e um mapa monolitico: nao ha celulas."));
    }

    Json report = Json::Object();
    // Warnings do not count against it: a world with an impassable door is still reported as
    // playable.
    report.Set("playable", Json::Bool(counted[0] == 0));
    report.Set("counts", std::move(counts));
    report.Set("issues", std::move(list));
    // How many issues were left out: 230 found with a limit of 200 gives 30. Absent when the list
    // is complete.
    if (issues.size() > maxIssues) {
        report.Set("truncated", Json::Int(static_cast<std::int64_t>(issues.size() - maxIssues)));
    }
    report.Set("checked", std::move(checked));
    report.Set("not_checked", std::move(notChecked));
    return Outcome::Success(std::move(report));
}

}  // namespace quorin::authoring
