/*
 * Checks when a PhysicsScene takes a snapshot and what that does to its collision world. The
 * wanted source is set first, then Publish is called: an accepted snapshot replaces the published
 * stamp, the triangles and the terrain together, while a refused one leaves the world alone and is
 * counted. The second test carries one scene through several publications, so its steps cannot be
 * reordered: each is judged against the revisions accepted before it.
 */
#include "core/physics/physics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace quorin::core::physics;

namespace {

// The offset goes in elements 12 to 14, so Translation(10, 2, 0) puts a floor modelled at y = 0 at
// height 2.
std::array<float, 16> Translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

PhysicsSnapshot Snapshot(std::uint64_t document, std::uint64_t generation, std::uint64_t edit,
                         std::uint64_t catalogue) {
    PhysicsSnapshot s;
    s.source = {document, generation};
    s.revisions = {edit, catalogue};
    // A fixed key, so that finding 77 in the published stamp shows it was taken from the snapshot.
    s.key = 77;
    return s;
}

PhysicsScene Wanting(std::uint64_t document, std::uint64_t generation) {
    PhysicsScene scene;
    scene.wanted.source = {document, generation};
    return scene;
}

}  // namespace

TEST(PhysicsScene, AcceptsByWantedSourceAndRevision) {
    struct Step {
        std::uint64_t document;
        std::uint64_t generation;
        std::uint64_t edit;
        std::uint64_t catalogue;
        bool accepted;
    };
    struct Case {
        char const* what;
        std::vector<Step> steps;
    };
    // Neither revision may fall below the published one: after {5, 5}, {9, 4} is refused although
    // its edit is newer, and an equal pair passes. A source other than the wanted one is refused
    // even before anything was published.
    for (Case const& c : {
             Case{"same revisions twice", {{1, 1, 5, 5, true}, {1, 1, 5, 5, true}}},
             Case{"newer revisions", {{1, 1, 5, 5, true}, {1, 1, 6, 5, true}, {1, 1, 6, 9, true}}},
             Case{"older edit revision", {{1, 1, 5, 5, true}, {1, 1, 4, 9, false}}},
             Case{"older catalogue revision", {{1, 1, 5, 5, true}, {1, 1, 9, 4, false}}},
             Case{"other source before anything", {{2, 1, 5, 5, false}, {1, 2, 5, 5, false}}},
             Case{"other source after", {{1, 1, 5, 5, true}, {1, 2, 9, 9, false}}},
         }) {
        PhysicsScene scene = Wanting(1, 1);
        std::uint64_t refusals = 0;
        for (Step const& s : c.steps) {
            EXPECT_EQ(scene.Publish(Snapshot(s.document, s.generation, s.edit, s.catalogue)),
                      s.accepted)
                << c.what;
            refusals += s.accepted ? 0 : 1;
            EXPECT_EQ(scene.refused, refusals) << c.what;
        }
    }

    // A new wanted source is accepted whatever its revisions, and the stamp
    // follows the accepted snapshot.
    PhysicsScene scene = Wanting(1, 1);
    ASSERT_TRUE(scene.Publish(Snapshot(1, 1, 50, 50)));
    EXPECT_TRUE(scene.hasPublished);
    scene.wanted.source = {1, 2};
    // Revisions are held against the published ones only within the same source, so {0, 0} passes
    // after {50, 50} once generation 2 is wanted.
    ASSERT_TRUE(scene.Publish(Snapshot(1, 2, 0, 0)));
    EXPECT_EQ(scene.published.source, (std::array<std::uint64_t, 2>{1, 2}));
    EXPECT_EQ(scene.published.revisions, (std::array<std::uint64_t, 2>{0, 0}));
    EXPECT_EQ(scene.published.key, 77u);
}

TEST(PhysicsScene, PublishingRebuildsTheCollisionWorld) {
    auto const floor = std::make_shared<std::vector<Triangle>>(std::vector<Triangle>{
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
        {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},  // degenerate: dropped by the world
    });
    auto terrain = std::make_shared<int>(0);
    PhysicsScene scene = Wanting(3, 1);
    EXPECT_EQ(scene.collision.CellSize(), 4.0f);

    PhysicsSnapshot first = Snapshot(3, 1, 1, 1);
    first.height = [terrain](float, float) { return -1.0f; };
    first.terrainStep = 0.01f;
    // Each placed floor leaves two triangles once its degenerate one is dropped, and the null mesh
    // adds none: 2 + 2 + 0 = 4.
    first.bodies = {{floor, Translation(10, 2, 0)}, {floor, Translation(-5, 3, -5)}, {nullptr, {}}};
    ASSERT_TRUE(scene.Publish(std::move(first)));
    EXPECT_FALSE(first.height);  // moved into the world
    // One owner is this test, the other the callable now in the world; a copy left behind would
    // make three.
    EXPECT_EQ(terrain.use_count(), 2);
    // A step of 0.01 is raised to 0.05, where the NaN further down ends too; 2.0 is kept as given.
    EXPECT_EQ(scene.collision.terrainStep, 0.05f);
    ASSERT_EQ(scene.collision.Triangles().size(), 4u);
    // Both the floor at 2 and the terrain at -1 lie below height 5 here, and the higher one wins.
    EXPECT_EQ(scene.collision.GroundBelow(10.5f, 0.2f, 5.0f), 2.0f);
    EXPECT_EQ(scene.collision.GroundBelow(-4.5f, -4.8f, 5.0f), 3.0f);
    EXPECT_EQ(scene.collision.GroundBelow(50.0f, 50.0f, 5.0f), -1.0f);

    // A refused snapshot leaves the world as it was.
    PhysicsSnapshot stale = Snapshot(3, 1, 0, 1);
    stale.height = [](float, float) { return 100.0f; };
    EXPECT_FALSE(scene.Publish(std::move(stale)));
    // A refusal comes before anything is moved out, so the caller's snapshot is still whole.
    EXPECT_TRUE(stale.height);
    EXPECT_EQ(scene.collision.Triangles().size(), 4u);
    EXPECT_EQ(scene.collision.GroundBelow(50.0f, 50.0f, 5.0f), -1.0f);

    // The next accepted one replaces triangles and terrain (the old callable
    // is released).
    PhysicsSnapshot second = Snapshot(3, 1, 2, 1);
    second.terrainStep = std::numeric_limits<float>::quiet_NaN();
    second.bodies = {{floor, Translation(0, 7, 0)}};
    ASSERT_TRUE(scene.Publish(std::move(second)));
    EXPECT_EQ(terrain.use_count(), 1);
    EXPECT_FALSE(scene.collision.height);
    EXPECT_EQ(scene.collision.terrainStep, 0.05f);
    EXPECT_EQ(scene.collision.Triangles().size(), 2u);
    // The floor that was here is gone and there is no terrain either; minus infinity stands for no
    // ground.
    EXPECT_EQ(scene.collision.GroundBelow(10.5f, 0.2f, 5.0f),
              -std::numeric_limits<float>::infinity());
    EXPECT_EQ(scene.collision.GroundBelow(0.5f, 0.2f, 8.0f), 7.0f);

    PhysicsSnapshot third = Snapshot(3, 1, 3, 1);
    third.terrainStep = 2.0f;
    ASSERT_TRUE(scene.Publish(std::move(third)));
    EXPECT_EQ(scene.collision.terrainStep, 2.0f);
    EXPECT_TRUE(scene.collision.Triangles().empty());
}
