/*
 * Checks how a SimulationWorld follows a SceneDocument that is edited behind its back. The world
 * is not told about edits: it compares revisions and a collision key when asked, and rebuilds its
 * static triangles if something relevant to collision changed. The tests count rebuilds, triangles
 * and collider builds to show what is reused. Moving bodies and doors are kept beside the static
 * world, and the kind of the last change decides whether their motion is carried over, dropped or
 * reset. Shapes come from an in-memory map, so triangle counts can be worked out by hand.
 */
#include "core/runtime/simulation_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/runtime/collision_catalog.h"
#include "core/scene/scene_document.h"

namespace quorin::core {
namespace {

class MapShapes final : public AssetShapes {
public:
    const AssetShape* Find(const std::string& id) const override {
        const auto it = shapes.find(id);
        return it == shapes.end() ? nullptr : &it->second;
    }
    std::vector<physics::Triangle> BuildCollider(const AssetShape& shape) const override {
        // Mutable because this method is const; the count tells a cached collider from one built
        // again.
        ++builds;
        // Looked up again by id; at() throws if a shape is passed that was not added to this map.
        const AssetShape& s = shapes.at(shape.id);
        return ColliderTriangles(s.collision, s.bounds, {}, s.placement, {}, {});
    }
    std::uint64_t Revision() const override { return revision; }
    const AssetDescriptor* Descriptor(const std::string&) const override { return nullptr; }

    void Add(const std::string& id, bool gameControlled = false) {
        AssetShape s;
        s.id = id;
        // A 2 m box standing on y = 0. It yields 12 triangles, the number the counts in the tests
        // are built from.
        s.bounds = {{-1, 0, -1}, {1, 2, 1}};
        s.gameControlled = gameControlled;
        shapes[id] = s;
    }
    std::map<std::string, AssetShape> shapes;
    std::uint64_t revision = 1;
    mutable int builds = 0;
};

SceneObject Thing(int id, const std::string& asset, float x) {
    SceneObject o;
    o.id = id;
    o.asset = asset;
    o.name = "coisa";
    o.x = x;
    return o;
}

// Edits the scene in place as the document would, counting one revision.
void Edit(SceneDocument& doc, DocumentChange kind, const std::function<void(Scene&)>& change) {
    change(doc.scene);
    // The revision is the trace an edit leaves; changing the scene without raising it would give
    // the world no sign that its data is old.
    ++doc.revision;
    if (kind == DocumentChange::Reset) ++doc.resetGeneration;
    doc.lastChange = kind;
}

class SimulationWorldTest : public testing::Test {
protected:
    SimulationWorldTest() {
        shapes_.Add("rocha");
        shapes_.Add("bola", true);
        doc_.scene.objects = {Thing(1, "rocha", 0), Thing(2, "rocha", 10)};
        // Of the two starting objects just the first is part of the static world, so making the
        // second solid is a visible change.
        doc_.scene.objects[1].solid = false;
    }
    SimulationWorld& World() {
        // Built on first use, so a test can edit the document before the world sees it. The ground
        // function is flat at height 0.
        if (!world_) {
            world_ = std::make_unique<SimulationWorld>(
                doc_, shapes_, [](float, float) { return 0.0f; }, nullptr);
        }
        return *world_;
    }
    MapShapes shapes_;
    SceneDocument doc_;
    // Declared after the shapes and the document it is built on, so it is destroyed before them.
    std::unique_ptr<SimulationWorld> world_;
};

TEST_F(SimulationWorldTest, EditsOutsideTheKeyNeverRebuild) {
    SimulationWorld& w = World();
    const physics::CollisionWorld* first = &w.Collision();
    EXPECT_EQ(w.statistics.rebuilds, 1u);
    // Twelve triangles is one box: the object that is not solid adds nothing.
    EXPECT_EQ(w.statistics.triangles, 12u);
    const std::uint64_t key = w.CollisionKey();

    const std::vector<std::pair<const char*, std::function<void(Scene&)>>> harmless = {
        {"rename", [](Scene& s) { s.objects[0].name = "outra"; }},
        {"move a non-solid object", [](Scene& s) { s.objects[1].x = 30.0f; }},
        {"hide", [](Scene& s) { s.objects[0].visible = false; }},
    };
    for (const auto& [what, change] : harmless) {
        Edit(doc_, DocumentChange::Apply, change);
        EXPECT_EQ(w.CollisionKey(), key) << what;
        EXPECT_EQ(&w.Collision(), first) << what;
        EXPECT_EQ(w.statistics.rebuilds, 1u) << what;
        // The published revision has to follow the document even when the geometry is kept, so a
        // reader can tell that the edit was seen.
        EXPECT_EQ(w.Physics().published.revisions[0], doc_.revision) << what;
    }

    // These edits pile up on the same scene, so their order matters: the body in the last one goes
    // to the object made solid two steps earlier. Each key is compared with the one just before
    // it, since undoing the door may well lead back to an older key.
    const std::vector<std::pair<const char*, std::function<void(Scene&)>>> changes = {
        {"move a solid object", [](Scene& s) { s.objects[0].x = 1.0f; }},
        {"make it a door", [](Scene& s) { s.objects[0].door = SceneDoor{}; }},
        {"a door again an object", [](Scene& s) { s.objects[0].door.reset(); }},
        {"another asset", [](Scene& s) { s.objects[0].asset = "pedra"; }},
        {"make the other solid", [](Scene& s) { s.objects[1].solid = true; }},
        {"raise the terrain", [](Scene& s) { s.terrain.originX = 2.0f; }},
        {"give it a body", [](Scene& s) { s.objects[1].body = 1; }},
    };
    std::uint64_t rebuilds = 1;
    std::uint64_t previous = key;
    for (const auto& [what, change] : changes) {
        Edit(doc_, DocumentChange::Apply, change);
        EXPECT_NE(w.CollisionKey(), previous) << what;
        previous = w.CollisionKey();
        w.Collision();
        // One Collision call after an edit must cost exactly one rebuild.
        EXPECT_EQ(w.statistics.rebuilds, ++rebuilds) << what;
    }
    // A door stays out of the static world; the overlay has it.
    EXPECT_EQ(w.PhysicsSource().key, w.CollisionKey());
    // The document's address identifies the source, so equal keys from different documents can
    // still be told apart.
    EXPECT_EQ(w.PhysicsSource().source[0], reinterpret_cast<std::uintptr_t>(&doc_));
}

TEST_F(SimulationWorldTest, CollisionKeyOfKnownScenes) {
    // Worked by hand from the key's word layout: terrain 88 x 88 m, the legacy
    // field, no height samples; then one box "rocha" at x = 2 (the second
    // object is not solid and stays out). The pose matrix is the identity with
    // x = 2, except that the unturned rotation leaves -0 as its sixth float.
    Edit(doc_, DocumentChange::Apply, [](Scene& s) { s.objects[0].x = 2.0f; });
    // The constants below hold only without height samples, so the test stops here if the default
    // terrain gains some.
    ASSERT_TRUE(doc_.scene.terrain.heights.empty());
    EXPECT_EQ(World().CollisionKey(), 0xf078a420027cf23cull);
    Edit(doc_, DocumentChange::Apply, [](Scene& s) { s.objects.clear(); });
    // With the objects gone, just the terrain part of the key is left.
    EXPECT_EQ(World().CollisionKey(), 0xf4a3608ec0cd8a2full);
}

TEST_F(SimulationWorldTest, UnknownAssetIsAMetreCubeAndGameControlledStaysOut) {
    Edit(doc_, DocumentChange::Apply, [](Scene& s) {
        // "sumiu" is not in the shape map and becomes a 1 m cube centred on x = 5, from 4.5 to 5.5
        // and up to y = 1. "bola" is known but game controlled and adds no triangles, so the total
        // stays at 12.
        s.objects = {Thing(1, "sumiu", 5), Thing(2, "bola", 0)};
    });
    SimulationWorld& w = World();
    const auto& tris = w.Collision().Triangles();
    ASSERT_EQ(tris.size(), 12u);
    float lo = 1e9f, hi = -1e9f, top = -1e9f;
    for (const auto& t : tris) {
        for (const physics::Vec3& v : {t.triangle.a, t.triangle.b, t.triangle.c}) {
            lo = std::min(lo, v.x);
            hi = std::max(hi, v.x);
            top = std::max(top, v.y);
        }
    }
    EXPECT_EQ(lo, 4.5f);
    EXPECT_EQ(hi, 5.5f);
    EXPECT_EQ(top, 1.0f);
    const auto unit = w.Collider(nullptr);
    // The cube used for a null shape is cached too: asking twice gives the same vector.
    EXPECT_EQ(unit, w.Collider(nullptr));
    EXPECT_EQ(unit->size(), 12u);
}

TEST_F(SimulationWorldTest, ColliderCacheFollowsTheShapesRevision) {
    SimulationWorld& w = World();
    const AssetShape* rock = shapes_.Find("rocha");
    const auto a = w.Collider(rock);
    const auto b = w.Collider(rock);
    EXPECT_EQ(a, b);
    EXPECT_EQ(shapes_.builds, 1);  // the static build above shares the same vector
    // Raising the revision alone makes the cached collider stale, even though the shape is the
    // same.
    shapes_.revision = 2;
    const auto c = w.Collider(rock);
    EXPECT_NE(a, c);
    EXPECT_EQ(shapes_.builds, 2);
    // The content is equal, so the difference above is one of identity. The earlier collider is
    // still held here and remains readable after the cache has moved on.
    ASSERT_EQ(a->size(), c->size());
    EXPECT_EQ(a->front().a.x, c->front().a.x);
}

TEST_F(SimulationWorldTest, WallsAndCellSize) {
    SimulationWorld& w = World();
    // Each segment is x, z to x, z and gives four triangles, so two walls add 8.
    w.walls = {{0, 0, 10, 0}, {10, 0, 10, 10}};
    EXPECT_EQ(w.Collision().Triangles().size(), 12u + 8u);
    const auto& tris = w.Collision().Triangles();
    float lo = 1e9f, hi = -1e9f;
    // The wall triangles follow those of the objects, so starting at 12 skips the box.
    for (std::size_t i = 12; i < tris.size(); ++i) {
        for (const physics::Vec3& v :
             {tris[i].triangle.a, tris[i].triangle.b, tris[i].triangle.c}) {
            lo = std::min(lo, v.y);
            hi = std::max(hi, v.y);
        }
    }
    // Walls reach 64 m below the lowest and 256 m above the highest terrain height.
    EXPECT_EQ(lo, doc_.scene.terrain.minHeight - 64.0f);
    EXPECT_EQ(hi, doc_.scene.terrain.maxHeight + 256.0f);

    // 88 m of terrain over 176 cells gives 0.5 m, the step used when there is no override.
    const float spacing = 88.0f / 176.0f;
    // Zero and negative values mean no override; a positive one is used as given but not below
    // 0.05, so 0.01 is raised.
    const struct {
        float override_;
        float cell;
    } cases[] = {{0.0f, spacing}, {-3.0f, spacing}, {2.0f, 2.0f}, {0.01f, 0.05f}};
    for (const auto& c : cases) {
        w.cellSizeOverride = c.override_;
        // No edit comes between the cases: changing the override by itself has to reach the next
        // Collision call.
        EXPECT_FLOAT_EQ(w.Collision().terrainStep, c.cell) << c.override_;
    }
}

TEST_F(SimulationWorldTest, BoundaryWallsCloseTheTerrainUnlessWallsAreGiven) {
    SimulationWorld& w = World();
    const std::uint64_t open = w.CollisionKey();
    // Moving the terrain off the origin makes the four edges differ: at 88 m wide and deep, x runs
    // from 56 to 144 and z from -94 to -6. A border that ignored the origin would then fail the
    // checks below.
    Edit(doc_, DocumentChange::Apply, [](Scene& s) {
        s.terrain.originX = 100.0f;
        s.terrain.originZ = -50.0f;
    });
    // Taken after the move, so the next comparison shows the effect of the flag alone.
    const std::uint64_t moved = w.CollisionKey();
    EXPECT_NE(moved, open);
    Edit(doc_, DocumentChange::Apply, [](Scene& s) { s.terrain.boundaryWalls = true; });
    EXPECT_NE(w.CollisionKey(), moved);

    const auto& tris = w.Collision().Triangles();
    // The border has two triangles per side, 8 in all, while a listed wall segment has four.
    ASSERT_EQ(tris.size(), 12u + 8u);
    const Terrain& t = doc_.scene.terrain;
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, lo = 1e9f, hi = -1e9f;
    for (std::size_t i = 12; i < tris.size(); ++i) {
        for (const physics::Vec3& v :
             {tris[i].triangle.a, tris[i].triangle.b, tris[i].triangle.c}) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minZ = std::min(minZ, v.z);
            maxZ = std::max(maxZ, v.z);
            lo = std::min(lo, v.y);
            hi = std::max(hi, v.y);
        }
    }
    EXPECT_EQ(minX, 100.0f - t.width / 2.0f);
    EXPECT_EQ(maxX, 100.0f + t.width / 2.0f);
    EXPECT_EQ(minZ, -50.0f - t.depth / 2.0f);
    EXPECT_EQ(maxZ, -50.0f + t.depth / 2.0f);
    EXPECT_EQ(lo, t.minHeight - 64.0f);
    EXPECT_EQ(hi, t.maxHeight + 256.0f);

    // A wall list replaces the borders: four triangles per segment, no border.
    w.walls = {{0, 0, 10, 0}};
    EXPECT_EQ(w.Collision().Triangles().size(), 12u + 4u);
}

TEST_F(SimulationWorldTest, RoamingCharactersLeaveTheStaticWorldUnlessTheEditorSaysNo) {
    // The object is solid, so without roaming it would count as a second box. Being a character
    // with a roam radius and a walking speed is what takes it out of the static world.
    Edit(doc_, DocumentChange::Apply, [](Scene& s) {
        s.objects[1].solid = true;
        s.objects[1].character = true;
        s.objects[1].roamRadius = 5.0f;
        s.objects[1].walkSpeed = 1.0f;
    });
    SimulationWorld& w = World();
    EXPECT_TRUE(w.Roaming(doc_.scene.objects[1]));
    EXPECT_EQ(w.Collision().Triangles().size(), 12u);
    const std::uint64_t roaming = w.CollisionKey();
    Edit(doc_, DocumentChange::Apply, [](Scene& s) { s.objects[1].x = 12.0f; });
    EXPECT_EQ(w.CollisionKey(), roaming);  // a walker moving changes nothing

    w.roamingAllowed = false;
    // The empty edit changes nothing in the scene but raises the revision, so the world looks
    // again with the new setting.
    Edit(doc_, DocumentChange::Apply, [](Scene&) {});
    EXPECT_FALSE(w.Roaming(doc_.scene.objects[1]));
    EXPECT_EQ(w.Collision().Triangles().size(), 24u);
}

TEST_F(SimulationWorldTest, ReplaceCarriesMotionResetDoesNot) {
    Edit(doc_, DocumentChange::Reset, [](Scene& s) {
        s.objects = {Thing(1, "rocha", 0), Thing(2, "rocha", 10)};
        s.objects[0].body = 1;
        s.objects[0].y = 5.0f;
        s.objects[1].door = SceneDoor{};
    });
    SimulationWorld& w = World();
    for (int i = 0; i < 10; ++i) w.StepDynamics(1.0f / 60.0f, nullptr);
    const physics::DynamicBody moving = w.Dynamics().world.Get(w.Dynamics().BodyOf(1));
    // Ten steps are a sixth of a second, long enough for the fall to pass 1 m/s.
    EXPECT_LT(moving.velocity.y, -1.0f);  // falling
    std::string error;
    ASSERT_TRUE(w.Doors().SetOpen(2, true, error));
    w.StepDynamics(1.0f / 60.0f, nullptr);
    const float doorAngle = w.Doors().Find(2)->angle;
    EXPECT_GT(doorAngle, 0.0f);
    // Read again after the last step: the copy taken earlier is one step old and would not match
    // what is carried over.
    const physics::DynamicBody before = w.Dynamics().world.Get(w.Dynamics().BodyOf(1));

    // A streamed window replaces the scene; a third object comes in.
    Edit(doc_, DocumentChange::Replace,
         [](Scene& s) { s.objects.push_back(Thing(3, "rocha", 20)); });
    w.SyncDynamics();
    w.SyncDoors();
    const physics::DynamicBody carried = w.Dynamics().world.Get(w.Dynamics().BodyOf(1));
    // Exact equality is right here, as no step runs in between and the state must be handed over
    // unchanged.
    EXPECT_EQ(carried.position.y, before.position.y);
    EXPECT_EQ(carried.velocity.y, before.velocity.y);
    EXPECT_EQ(w.Doors().Find(2)->angle, doorAngle);
    EXPECT_TRUE(w.Doors().Find(2)->open);
    // What was set aside has been used up, so a later rebuild cannot apply it a second time.
    EXPECT_TRUE(w.carriedBodies.empty());
    EXPECT_TRUE(w.carriedDoors.empty());

    // An ordinary edit rebuilds at the scene pose without carrying.
    Edit(doc_, DocumentChange::Apply, [](Scene& s) { s.objects[2].x = 21.0f; });
    w.SyncDynamics();
    // A body loses its motion on an ordinary edit, unlike the door below.
    EXPECT_EQ(w.Dynamics().world.Get(w.Dynamics().BodyOf(1)).velocity.y, 0.0f);
    EXPECT_EQ(w.Doors().Find(2)->angle, doorAngle);  // same map: the door keeps its state

    // Gives the body speed again, since a zero velocity after the reset would otherwise prove
    // nothing.
    for (int i = 0; i < 5; ++i) w.StepDynamics(1.0f / 60.0f, nullptr);
    Edit(doc_, DocumentChange::Reset, [](Scene&) {});
    w.SyncDynamics();
    w.SyncDoors();
    const physics::DynamicBody reset = w.Dynamics().world.Get(w.Dynamics().BodyOf(1));
    EXPECT_EQ(reset.velocity.y, 0.0f);
    EXPECT_EQ(reset.position.y, 6.0f);  // scene pose: 5 m up plus half the 2 m bounds
    // A reset also closes the door, although the scene itself was not altered.
    EXPECT_EQ(w.Doors().Find(2)->angle, 0.0f);
    EXPECT_FALSE(w.Doors().Find(2)->open);
}

TEST_F(SimulationWorldTest, ReleaseDropsTheBuiltWorldAndTheBodies) {
    Edit(doc_, DocumentChange::Apply, [](Scene& s) { s.objects[1].body = 1; });
    SimulationWorld& w = World();
    w.StepDynamics(1.0f / 60.0f, nullptr);
    EXPECT_EQ(w.statistics.rebuilds, 1u);
    EXPECT_EQ(w.Dynamics().entries.size(), 1u);
    w.Release();
    EXPECT_FALSE(w.Dynamics().built);
    // Asking for the collision after a release builds it afresh, hence the second rebuild. The
    // object with a body is not solid, so the static world is again a single box.
    EXPECT_TRUE(w.Collision().Triangles().size() == 12u);
    EXPECT_EQ(w.statistics.rebuilds, 2u);

    CanonicalWriter writer;
    // Release threw the bodies away, so they are synced again before their state is written.
    w.SyncDynamics();
    w.WriteDynamicsState(writer);
    w.WriteDoorState(writer);
    EXPECT_TRUE(writer.error.empty());
    EXPECT_FALSE(writer.bytes.empty());
    EXPECT_EQ(&w.CurrentScene(), &doc_.scene);
}

TEST(SimulationWorldPose, MatrixFromAxesAndBrokenParents) {
    // The fields run along rows: m0 to m3 read 1, 4, 7, 10. So each axis is a column and the
    // position sits in m3, m7 and m11.
    const Matrix m = PoseMatrix({Vector3{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12});
    EXPECT_EQ(m.m0, 1);
    EXPECT_EQ(m.m1, 4);
    EXPECT_EQ(m.m2, 7);
    EXPECT_EQ(m.m3, 10);
    EXPECT_EQ(m.m4, 2);
    EXPECT_EQ(m.m11, 12);
    EXPECT_EQ(m.m15, 1);

    Scene scene;
    SceneObject orphan = Thing(5, "rocha", 3);
    orphan.parent = 99;  // not in the scene
    orphan.y = 1.0f;
    scene.objects.push_back(orphan);
    // The ground here is as high as x, so at x = 3 a lift by the terrain would give y = 4 instead
    // of 1.
    const Matrix placed = ObjectPoseMatrix(
        scene, scene.objects[0], [](float x, float) { return x; }, nullptr);
    EXPECT_EQ(placed.m3, 3.0f);
    EXPECT_EQ(placed.m7, 1.0f);  // its own local pose: a child is not lifted by the ground
}

}  // namespace
}  // namespace quorin::core
