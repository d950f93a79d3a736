/*
 * Checks how a World finds, bounds and collides with the assets its runtime's library holds, and
 * how roofs shelter a point from rain. The helpers build an object's geometry, a one-object scene
 * and a measure of the collision triangles. Without a runtime, asset lookup gives null and the
 * library-backed calls throw. With one, the tests edit library entries directly, then raise the
 * library's revision by hand so that results derived from the old entries are renewed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::core {
namespace {

// Six unshared vertices make the two triangles, so a collider of twelve triangles can only come
// from the bounds and not from this geometry.
Geometry Beam() {
    // Two triangles spanning x -2..2, y 0..1, z -0.25..0.25.
    Geometry g;
    for (Vector3 p : {Vector3{-2, 0, -0.25f}, Vector3{2, 0, -0.25f}, Vector3{2, 1, 0.25f},
                      Vector3{-2, 0, -0.25f}, Vector3{2, 1, 0.25f}, Vector3{-2, 1, 0.25f}}) {
        Vertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    return g;
}

Scene OneObject(const std::string& asset) {
    Scene scene;
    SceneObject object;
    object.id = 1;
    object.asset = asset;
    scene.objects = {object};
    // Stays above the id already used, 1, so the next object cannot repeat it.
    scene.nextId = 2;
    return scene;
}

// The furthest x tells which shape is in use: 0.5 for the 1 m box, 2 for the beam's box. With no
// triangles it returns -1e9.
float MaxX(const physics::CollisionWorld& collision) {
    float most = -1e9f;
    for (const auto& stored : collision.Triangles()) {
        const physics::Triangle& t = stored.triangle;
        for (const physics::Vec3& p : {t.a, t.b, t.c}) most = p.x > most ? p.x : most;
    }
    return most;
}

TEST(WorldAssets, WithoutRuntimeLibraryCallsThrowAndLookupsAreEmpty) {
    World world(ProjectPaths{});
    EXPECT_EQ(world.FindAsset("viga"), nullptr);
    const SceneAsset asset;
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"Assets", [&] { world.Assets(); }},
        {"ColliderOf", [&] { world.ColliderOf(asset); }},
        {"Render", [&] { world.Render(); }},
        {"RebuildTerrain", [&] { world.RebuildTerrain(); }},
        {"UpdateTerrain", [&] { world.UpdateTerrain(); }},
        {"SyncTerrain", [&] { world.SyncTerrain(); }},
        {"SyncSky", [&] { world.SyncSky(); }},
    };
    // Each name must match its method exactly, because the expected message is built from it.
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << c.name << " without a runtime";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("World::") + c.name +
                          " sem WorldRuntime: crie um core::WorldRuntime para este mundo");
        }
    }
}

TEST(WorldAssets, SimulationCollidesWithTheLibrarysShapes) {
    World world(ProjectPaths{});
    world.document.Reset(OneObject("viga"));
    RuntimeHost host(world);
    WorldRuntime& runtime = host.Runtime();
    EXPECT_EQ(&host.Context().assets, &runtime.library);
    EXPECT_EQ(&world.Assets(), &runtime.library);

    // Unknown to the library: the 1 m box.
    EXPECT_FLOAT_EQ(MaxX(world.Collision()), 0.5f);

    runtime.library.AddNative("viga", "Viga", "estrutura", Beam());
    const SceneAsset* viga = world.FindAsset("viga");
    ASSERT_NE(viga, nullptr);
    // The same address, not merely an equal entry: the world hands out the library's own.
    EXPECT_EQ(viga, runtime.library.Find("viga"));
    // The box of the entry's bounds, 4 m long.
    EXPECT_FLOAT_EQ(MaxX(world.Collision()), 2.0f);
    EXPECT_FLOAT_EQ(world.ObjectBounds(world.document.scene.objects[0], nullptr).max.x, 2.0f);

    // The shapes see a changed collision kind even before the library's
    // revision moves; once it moves, a passage leaves the static world.
    runtime.library.entries[0].collision = kCollisionPassage;
    const AssetShape* shape = runtime.shapes.Find("viga");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->collision, kCollisionPassage);
    // Writing to an entry's field leaves the revision alone, so the test moves it by hand.
    ++runtime.library.revision;
    EXPECT_TRUE(world.Collision().Triangles().empty());

    // The collider is built once and shared until the library changes.
    runtime.library.entries[0].collision = kCollisionBox;
    const auto first = world.ColliderOf(*viga);
    EXPECT_EQ(world.ColliderOf(*viga), first);
    // Two triangles for each of the box's six faces.
    EXPECT_EQ(first->size(), 12u);
    runtime.library.AddNative("outra", "Outra", "estrutura", Beam());
    // The entry is looked up afresh after the addition, and its collider must be a new one
    // although the beam itself did not change.
    EXPECT_NE(world.ColliderOf(*world.FindAsset("viga")), first);
    EXPECT_EQ(runtime.shapes.Find("nada"), nullptr);
    EXPECT_EQ(runtime.shapes.Descriptor("outra"), world.FindAsset("outra"));
}

// A horizontal roof of half-width `half` at height `y`, as a loaded model.
struct Roof {
    // Owns the vertex data that mesh.vertices points into, so a copied Roof would still point at
    // the first one's corners.
    std::vector<float> corners;
    Mesh mesh;

    Roof(float half, float y) {
        // Both triangles wind so that their normals point down, towards a point under the roof.
        corners = {-half, y, -half, half, y, -half, half,  y, half,
                   -half, y, -half, half, y, half,  -half, y, half};
        mesh.vertexCount = 6;
        mesh.triangleCount = 2;
        mesh.vertices = corners.data();
    }

    // The asset only borrows the mesh, so this Roof must outlive its use there.
    void Into(SceneAsset& asset) {
        asset.loaded = true;
        asset.model.meshCount = 1;
        asset.model.meshes = &mesh;
        // corners[3] is the half-width and corners[1] the height. The 0.1 m either way gives the
        // flat roof a box with thickness: at height 3 it spans 2.9 to 3.1.
        asset.bounds = {{-corners[3], corners[1] - 0.1f, -corners[3]},
                        {corners[3], corners[1] + 0.1f, corners[3]}};
    }
};

TEST(WorldAssets, RainShelterCountsTheRaysARoofStops) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    world.document.Reset(OneObject("telhado"));
    runtime.library.AddNative("telhado", "Telhado", "estrutura", Beam());
    // This reference is used in every case below, so no entry is added after it is taken.
    SceneAsset& roofAsset = runtime.library.entries[0];

    const Vector3 below{0.0f, 1.0f, 0.0f};
    const struct {
        float half;
        float height;
        bool loaded;
        int kind;
        Vector3 point;
        // Expected share of the three rays that the roof stops, from 0 in the open to 1 in full
        // shelter.
        float shelter;
    } cases[] = {
        {0.1f, 3.0f, true, 0, below, 1.0f / 3.0f},         // only the middle ray
        {1.0f, 3.0f, true, 0, below, 1.0f},                // all three
        {1.0f, 3.0f, false, 0, below, 0.0f},               // not loaded yet
        {1.0f, 3.0f, true, 1, below, 0.0f},                // a tree lets rain through
        {1.0f, 81.5f, true, 0, below, 0.0f},               // 80 m or more above
        {1.0f, 1.02f, true, 0, below, 0.0f},               // within 3 cm above
        {1.0f, 3.0f, true, 0, {5.0f, 1.0f, 0.0f}, 0.0f},   // in the open
        {1.0f, 3.0f, true, 0, {5.0f, 0.05f, 0.0f}, 1.0f},  // at the ground
    };
    for (const auto& c : cases) {
        Roof roof(c.half, c.height);
        roof.Into(roofAsset);
        // Must follow Into, which sets loaded to true and would undo the case that is not loaded.
        roofAsset.loaded = c.loaded;
        roofAsset.kind = c.kind;
        roofAsset.solid = c.kind != 1;  // the library marks trees as not solid
        ++runtime.library.revision;     // as the library does when it loads a package
        EXPECT_FLOAT_EQ(RainShelter(world, c.point), c.shelter)
            << c.half << " " << c.height << " " << c.point.x << "," << c.point.y;
        const RainAudioView view = runtime.AudioView();
        ASSERT_TRUE(view.shelter);
        // The audio view must agree with the direct call for the same point.
        EXPECT_FLOAT_EQ(view.shelter(c.point), c.shelter);
        // Drops the borrowed mesh pointer before roof is destroyed at the end of this pass, or the
        // entry would be left pointing at freed corners.
        roofAsset.model = Model{};
    }
}

}  // namespace
}  // namespace quorin::core
