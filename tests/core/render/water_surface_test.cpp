// The refined water surface: how triangles are split around the eye, the
// vertex budget and its retries, and the hand-over of meshes from the job to
// the drawn surface, with GPU geometry kept for sectors that did not change.

#include "core/render/water_surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/foundation/jobs.h"
#include "core/foundation/sha256.h"
#include "core/gpu_assets/geometry_stream.h"

namespace quorin::core {
namespace {

Vertex V(float x, float z, unsigned char tag = 0, float depth = 1.0f) {
    Vertex v;
    v.position = {x, 0.0f, z};
    v.normal = {0.5f, 0.0f, -0.25f};
    v.color = {static_cast<unsigned char>(255 - tag), tag, 7, 255};
    v.texcoord = {depth, 0.0f};
    v.sway = static_cast<float>(tag);
    return v;
}

void Tri(Geometry& g, Vertex a, Vertex b, Vertex c) {
    g.vertices.push_back(a);
    g.vertices.push_back(b);
    g.vertices.push_back(c);
}

// Two triangles covering [x0, x1] x [z0, z1], counter-clockwise seen from above.
Geometry Square(float x0, float z0, float x1, float z1) {
    Geometry g;
    Tri(g, V(x0, z0, 1), V(x0, z1, 2), V(x1, z1, 3));
    Tri(g, V(x0, z0, 1), V(x1, z1, 3), V(x1, z0, 4));
    return g;
}

// Signed area seen from above; positive for the winding of Square.
float SignedArea(const Vertex& a, const Vertex& b, const Vertex& c) {
    return 0.5f * ((b.position.z - a.position.z) * (c.position.x - a.position.x) -
                   (b.position.x - a.position.x) * (c.position.z - a.position.z));
}

bool Same(const Vertex& a, const Vertex& b) { return std::memcmp(&a, &b, sizeof(Vertex)) == 0; }

TEST(WaterSurface, SpacingGrowsWithDistance) {
    struct Case {
        float distance, scale, spacing;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.32f}, {12.8f, 1.0f, 0.32f}, {40.0f, 1.0f, 1.0f},
                          {60.0f, 2.0f, 3.0f}, {120.0f, 1.0f, 6.0f}, {5.0f, 4.0f, 1.28f}};
    for (const Case& k : cases) {
        EXPECT_FLOAT_EQ(
            WaterSurface::Spacing({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f + k.distance}, k.scale),
            k.spacing)
            << k.distance;
    }
}

TEST(WaterSurface, RefineLeavesShortAndFarTrianglesAlone) {
    Geometry out;
    out.vertices.push_back(V(9, 9));
    Geometry two;
    two.vertices = {V(0, 0), V(1, 1)};
    EXPECT_TRUE(WaterSurface::Refine(two, out, {0, 0, 0}, 1.0f, nullptr));
    EXPECT_TRUE(out.vertices.empty());

    struct Case {
        const char* what;
        Geometry input;
        Vector3 eye;
        float scale;
    };
    Geometry small;
    Tri(small, V(0, 0, 1), V(0, 0.2f, 2), V(0.2f, 0, 3));
    Tri(small, V(5, 5, 1), V(5, 5.2f, 2), V(5.2f, 5.2f, 3));  // and one left-over vertex:
    small.vertices.push_back(V(1, 1));
    const Case cases[] = {
        {"edges under 0.32", small, {0.1f, 0.0f, 0.1f}, 1.0f},
        {"beyond the horizon", Square(300, 0, 350, 50), {0, 0, 0}, 1.0f},
        {"scale 16", Square(-50, -50, 50, 50), {0, 0, 0}, 16.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(WaterSurface::Refine(k.input, out, k.eye, k.scale, nullptr));
        const std::size_t whole = k.input.vertices.size() / 3 * 3;
        ASSERT_EQ(out.vertices.size(), whole);
        for (std::size_t i = 0; i < whole; ++i)
            EXPECT_TRUE(Same(out.vertices[i], k.input.vertices[i]));
    }
}

TEST(WaterSurface, SplitsIntoFourWithMidpointsThatCopyTheFirstEnd) {
    // Edges of 0.4 to 0.57 m at the eye: one split of all three, then none.
    const Vertex p0 = V(0, 0, 10, 1.0f), p1 = V(0, 0.4f, 20, 2.0f), p2 = V(0.4f, 0.4f, 30, 4.0f);
    Geometry in;
    Tri(in, p0, p1, p2);
    Geometry out;
    ASSERT_TRUE(WaterSurface::Refine(in, out, {0.2f, 0.0f, 0.2f}, 1.0f, nullptr));
    ASSERT_EQ(out.vertices.size(), 12u);
    const auto mid = [](const Vertex& a, const Vertex& b) {
        Vertex m = a;
        m.position = {(a.position.x + b.position.x) * 0.5f, 0.0f,
                      (a.position.z + b.position.z) * 0.5f};
        m.texcoord = {(a.texcoord.x + b.texcoord.x) * 0.5f, 0.0f};
        return m;
    };
    const Vertex m01 = mid(p0, p1), m12 = mid(p1, p2), m20 = mid(p2, p0);
    const Vertex expected[12] = {p0, m01, m20, m01, p1, m12, m20, m12, p2, m01, m12, m20};
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(Same(out.vertices[i], expected[i])) << i;
    EXPECT_EQ(out.vertices[5].color.g, 20);  // M12 carries P1's colour and last word
    EXPECT_EQ(out.vertices[5].sway, 20.0f);
    EXPECT_FLOAT_EQ(out.vertices[5].texcoord.x, 3.0f);
}

TEST(WaterSurface, RefinementKeepsAreaAndWinding) {
    Geometry water = Square(-30, -20, 50, 40);
    Tri(water, V(50, -20, 5), V(50, 40, 6), V(90, 10, 7));
    Geometry out;
    ASSERT_TRUE(WaterSurface::Refine(water, out, {1.0f, 0.0f, 2.0f}, 1.0f, nullptr));
    ASSERT_GT(out.vertices.size(), water.vertices.size() * 100);
    double area = 0.0;
    for (std::size_t i = 0; i < out.vertices.size(); i += 3) {
        const float a = SignedArea(out.vertices[i], out.vertices[i + 1], out.vertices[i + 2]);
        ASSERT_GT(a, 0.0f);
        area += a;
    }
    double expected = 0.0;
    for (std::size_t i = 0; i < water.vertices.size(); i += 3)
        expected += SignedArea(water.vertices[i], water.vertices[i + 1], water.vertices[i + 2]);
    EXPECT_NEAR(area, expected, expected * 1e-5);
}

TEST(WaterSurface, SplittingStopsSixteenLevelsDeep) {
    // The eye a third of the way along a 42 km edge: the piece of the edge
    // that holds the eye always has its midpoint a sixth of its length away,
    // so it keeps asking to be split. After 16 halvings it is 0.64 m long,
    // still above the 0.32 m spacing at the eye, and stays so.
    Geometry in;
    Tri(in, V(0, 0, 1), V(14000, 5000, 2), V(42000, 0, 3));
    const Vector3 eye{14000.0f, 0.0f, 0.0f};
    Geometry out;
    ASSERT_TRUE(WaterSurface::Refine(in, out, eye, 1.0f, nullptr));
    float shortestOnEdge = 1e30f;
    float longestNearEye = 0.0f;
    for (std::size_t i = 0; i < out.vertices.size(); i += 3) {
        for (int e = 0; e < 3; ++e) {
            const Vector3 p = out.vertices[i + e].position;
            const Vector3 q = out.vertices[i + (e + 1) % 3].position;
            const float length = std::hypot(p.x - q.x, p.z - q.z);
            if (p.z == 0.0f && q.z == 0.0f) shortestOnEdge = std::min(shortestOnEdge, length);
            const float mx = 0.5f * (p.x + q.x) - eye.x;
            const float mz = 0.5f * (p.z + q.z) - eye.z;
            if (std::hypot(mx, mz) < 1.0f) longestNearEye = std::max(longestNearEye, length);
        }
    }
    EXPECT_NEAR(shortestOnEdge, 42000.0f / 65536.0f, 0.004f);  // positions near 42 km round
    EXPECT_GT(longestNearEye, 0.32f);
}

// 400 copies of a 4 m right triangle at the eye: 1536 vertices each at scale 1
// (614,400, past 1200 + 600,000), 384 each at scale 2. The whole stack is
// refined by the job, which must fail at scale 1 and retry at scale 2.
Geometry Stack() {
    Geometry g;
    for (int i = 0; i < 400; ++i) Tri(g, V(0, 0), V(0, 4), V(4, 0));
    return g;
}

TEST(WaterSurface, OneTriangleOfTheStackAndCancelStopsEarly) {
    const Geometry stack = Stack();
    Geometry one;
    one.vertices.assign(stack.vertices.begin(), stack.vertices.begin() + 3);
    Geometry out;
    const Vector3 eye{1.3f, 0.0f, 1.3f};
    ASSERT_TRUE(WaterSurface::Refine(one, out, eye, 1.0f, nullptr));
    EXPECT_EQ(out.vertices.size(), 1536u);
    ASSERT_TRUE(WaterSurface::Refine(one, out, eye, 2.0f, nullptr));
    EXPECT_EQ(out.vertices.size(), 384u);

    std::atomic<bool> cancel{true};
    EXPECT_FALSE(WaterSurface::Refine(stack, out, eye, 2.0f, &cancel));
    EXPECT_TRUE(out.vertices.empty());
}

TEST(WaterSurface, BoundsRiseWithStyleAndWaves) {
    const BoundingBox box{{-1.0f, 0.0f, -2.0f}, {3.0f, 1.0f, 4.0f}};
    struct Case {
        int style;
        float waves, lift, margin, rise;
    };
    const Case cases[] = {{2, 3.0f, -1.0f, 0.0f, 2 * 0.071f},
                          {1, 1.0f, 0.5f, 0.0f, 0.563f},
                          {3, 0.5f, 0.0f, 2.0f, 0.0385f},
                          {0, 2.0f, 0.0f, -1.0f, 0.146f},
                          {7, -4.0f, 0.25f, 0.0f, 0.25f}};
    for (const Case& k : cases) {
        const BoundingBox b = WaterSurface::Bounds(box, k.style, k.waves, k.lift, k.margin);
        SCOPED_TRACE(k.style);
        EXPECT_FLOAT_EQ(b.min.y, -k.rise);
        EXPECT_FLOAT_EQ(b.max.y, 1.0f + k.rise);
        const float m = k.margin > 0.0f ? k.margin : 0.0f;
        EXPECT_EQ(b.min.x, -1.0f - m);
        EXPECT_EQ(b.max.z, 4.0f + m);
    }
}

// Polls Update until the job's result is staged.
bool WaitStaged(WaterSurface& s, const Geometry& water, const void* source, std::uint64_t revision,
                Vector3 camera) {
    for (int i = 0; i < 4000 && !s.ready; ++i) {
        s.Update(water, source, revision, camera, 8.0f, 1);
        if (!s.ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s.ready;
}

// What the renderer does over the frames after staging.
void CommitStaged(WaterSurface& s) {
    for (auto& [key, sector] : s.staged.mesh.sectors) {
        if (sector.stream) continue;
        sector.stream = std::make_shared<StreamGeometry>();
        sector.prepared.reset();
        sector.pending = Geometry{};
    }
}

TEST(WaterSurface, JobRetriesWithTwiceTheScaleAndPreparesSectors) {
    jobs::Scheduler scheduler;
    WaterSurface surface(scheduler);
    const Geometry stack = Stack();
    const int source = 0;
    ASSERT_TRUE(WaitStaged(surface, stack, &source, 1, {1.3f, 0.0f, 1.3f}));
    EXPECT_EQ(surface.staged.scale, 2.0f);
    EXPECT_EQ(surface.staged.eye.x, 1.3f);
    EXPECT_EQ(surface.staged.mesh.vertexCount, 400 * 384);
    ASSERT_EQ(surface.staged.mesh.sectors.size(), 1u);
    const MeshSector& sector = surface.staged.mesh.sectors.begin()->second;
    EXPECT_TRUE(sector.prepared);
    EXPECT_TRUE(sector.pending.vertices.empty());
    EXPECT_FALSE(surface.Swap());
}

TEST(WaterSurface, UpdateStagesSwapsAndKeepsCommittedSectors) {
    jobs::Scheduler scheduler;
    WaterSurface surface(scheduler);
    const Geometry water = Square(-14, -14, 14, 14);
    const int world = 0;
    const Vector3 camera{-12.0f, 1.0f, -12.0f};

    ASSERT_TRUE(WaitStaged(surface, water, &world, 5, camera));
    EXPECT_FALSE(surface.dirty);
    EXPECT_FALSE(surface.Swap());  // nothing committed yet
    CommitStaged(surface);
    ASSERT_TRUE(surface.Swap());
    EXPECT_FALSE(surface.ready);
    EXPECT_TRUE(surface.staged.mesh.sectors.empty());
    const std::size_t sectors = surface.current.mesh.sectors.size();
    ASSERT_GT(sectors, 4u);

    // Same camera, same water: nothing to do.
    surface.Update(water, &world, 5, camera, 8.0f, 1);
    EXPECT_FALSE(surface.job);
    surface.Update(water, &world, 5, {-9.0f, 1.0f, -12.0f}, 8.0f, 1);  // 3 m
    EXPECT_FALSE(surface.job);

    // 6 m away: refined again; sectors far from both eyes come out the same
    // and share the GPU geometry they already have.
    const Vector3 moved{-6.0f, 1.0f, -12.0f};
    ASSERT_TRUE(WaitStaged(surface, water, &world, 5, moved));
    int shared = 0;
    for (const auto& [key, sector] : surface.staged.mesh.sectors) {
        const auto old = surface.current.mesh.sectors.find(key);
        if (old == surface.current.mesh.sectors.end()) continue;
        if (old->second.fingerprint != sector.fingerprint) {
            EXPECT_NE(sector.stream, old->second.stream);
            continue;
        }
        ++shared;
        EXPECT_EQ(sector.stream, old->second.stream);
        EXPECT_TRUE(sector.pending.vertices.empty());
        EXPECT_FALSE(sector.prepared);
    }
    EXPECT_GT(shared, 0);
    EXPECT_LT(shared, static_cast<int>(surface.staged.mesh.sectors.size()));

    // Staged, camera far from the staged eye: no job until Swap.
    surface.Update(water, &world, 5, {10.0f, 1.0f, 10.0f}, 8.0f, 1);
    EXPECT_FALSE(surface.job);
    // Staged, camera near it, water changed: refined again for the staged eye.
    surface.Update(water, &world, 6, {-5.0f, 1.0f, -12.0f}, 8.0f, 1);
    ASSERT_TRUE(surface.job);
    EXPECT_FALSE(surface.dirty);
    scheduler.Drain(surface.jobOwner);

    // Empty water: both meshes go only when the water changed.
    WaterSurface other(scheduler);
    ASSERT_TRUE(WaitStaged(other, water, &world, 5, camera));
    other.Update(Geometry{}, &world, 5, camera, 8.0f, 1);
    EXPECT_TRUE(other.ready);
    other.Update(Geometry{}, &world, 7, camera, 8.0f, 1);
    EXPECT_FALSE(other.ready);
    EXPECT_TRUE(other.staged.mesh.sectors.empty());

    // Another world forgets everything.
    const int another = 0;
    surface.Release();
    ASSERT_TRUE(WaitStaged(surface, water, &world, 5, camera));
    surface.Update(Geometry{}, &another, 5, camera, 8.0f, 1);
    EXPECT_EQ(surface.source, &another);
    EXPECT_TRUE(surface.staged.mesh.sectors.empty());
    EXPECT_FALSE(surface.ready);
}

TEST(WaterSurface, ReleaseWaitsForTheJobAndTheNextUpdateStartsAfresh) {
    jobs::Scheduler scheduler;
    WaterSurface surface(scheduler);
    const int world = 0;
    surface.Update(Stack(), &world, 1, {1.3f, 0.0f, 1.3f}, 8.0f, 1);
    ASSERT_TRUE(surface.job);
    const std::shared_ptr<WaterSurface::Cook> running = surface.job;
    surface.Release();
    EXPECT_FALSE(surface.job);
    EXPECT_EQ(surface.source, nullptr);
    EXPECT_EQ(surface.revision, ~std::uint64_t{0});
    // Drained: the job was taken off the queue or has stopped, cancelled
    // long before its first refinement could end, so it stays as it is.
    const bool done = running->done.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(running->done.load(), done);
    if (done) {
        EXPECT_FALSE(running->ok);
    }
    ASSERT_TRUE(WaitStaged(surface, Square(0, 0, 4, 4), &world, 1, {0, 0, 0}));
    EXPECT_EQ(surface.staged.scale, 1.0f);
}

TEST(WaterSurface, RefusedSubmissionKeepsTheWaterDirty) {
    jobs::Scheduler scheduler;
    scheduler.Shutdown();
    WaterSurface surface(scheduler);
    const int world = 0;
    surface.Update(Square(0, 0, 4, 4), &world, 1, {0, 0, 0}, 8.0f, 1);
    EXPECT_FALSE(surface.job);
    EXPECT_TRUE(surface.dirty);
}

// The refined mesh of a lake and a river bend for a fixed eye: the digest is
// pinned, so a second process and the debug and optimised builds agree.
TEST(WaterSurface, RefinementIsTheSameBitsEverywhere) {
    Geometry water = Square(-14, -9, 11, 16);
    Tri(water, V(11, -9, 9, 0.3f), V(30, 4, 8, 0.7f), V(11, 16, 7, 1.1f));
    Geometry out;
    ASSERT_TRUE(WaterSurface::Refine(water, out, {3.7f, 1.6f, -2.9f}, 1.0f, nullptr));
    const std::string digest =
        ToHex(HashSha256(out.vertices.data(), out.vertices.size() * sizeof(Vertex)));
    EXPECT_EQ(digest, "2808136b5a67432c3fa10e010e08b1b97f87e5bebe6735890f0cce64fafe8aa9");
}

}  // namespace
}  // namespace quorin::core
