// Planning a composite from a placed group (merged pieces, kept objects and
// why, the refusals) and swapping the group for the composite's object.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/compose/composite.h"
#include "core/scene/object_pose.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {
namespace {

// Exercises PlanComposite, which sorts a placed group into merged pieces and kept objects, and
// ReplaceWithComposite, which swaps the group for one object. The fixture fills an asset library
// in memory, and tests build a scene with Add and Object, hand it to the world with Commit, and
// then plan. The swap works on a draft scene and relies on the snapshot taken at planning time, so
// tests that swap must plan first and set the package id in between. Refusals are compared by
// their full text, object numbers included.
core::Geometry Box() {
    core::Geometry g;
    for (Vector3 p : {Vector3{-0.5f, 0, -0.5f}, Vector3{0.5f, 0, -0.5f}, Vector3{0.5f, 1, 0.5f}}) {
        core::Vertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    return g;
}

// The members are public because the case tables hold plain function pointers that reach the
// fixture through a Composite reference, which protected access would not allow even inside a
// derived test.
class Composite : public ::testing::Test {
public:
    Composite() {
        runtime = std::make_unique<core::RuntimeHost>(world);
        auto& library = runtime->Runtime().library;
        for (const char* id : {"mesa", "cadeira", "velho"}) {
            library.AddNative(id, id, "moveis", Box());
            core::SceneAsset& entry = library.entries.back();
            entry.loaded = true;
            // The planner joins this folder with the manifest's "modelo" value to get a piece's
            // bundle path. The fixture writes no such files, so planning has to succeed from the
            // library entry alone.
            entry.manifestPath = std::filesystem::path("biblioteca") / id / "asset.quorin";
            // "velho" gets a .glb model and stands for a package in the legacy format, which
            // cannot be baked.
            entry.manifest.Set(
                "modelo", std::string(id) == "velho" ? "velho.glb" : std::string(id) + ".qrnasset");
        }
        scene.terrain.legacyField = false;
        scene.terrain.width = scene.terrain.depth = 64.0f;
    }

    // Parent 0 puts the object at the top level, and x is relative to the parent. The returned id
    // is what later calls use to find it.
    int Add(const char* asset, int parent, float x, const char* name = "") {
        core::SceneObject o;
        o.id = scene.nextId++;
        o.asset = asset;
        o.name = name;
        o.parent = parent;
        o.x = x;
        scene.objects.push_back(o);
        return o.id;
    }
    // Looks the object up by id on each call, since a reference kept across Add may no longer be
    // valid. An unknown id throws, which fails the test at once.
    core::SceneObject& Object(int id) {
        for (core::SceneObject& o : scene.objects) {
            if (o.id == id) return o;
        }
        throw std::logic_error("Composite::Object");
    }
    // PlanComposite reads the world and not this scene, so edits count only once they are
    // committed.
    void Commit() { world.document.Reset(scene); }

    // The order matters: runtime is built on world, and members are destroyed in reverse, so it
    // goes away while world still exists.
    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;
    core::Scene scene;
};

// The lamp is dynamic and stays an object, taking along the shade and the bulb below it. The ghost
// is not solid but is still drawn, so it merges without adding collision.
TEST_F(Composite, PlansPiecesKeptObjectsAndCollision) {
    const int root = Add("mesa", 0, 1.0f, "Mesa");
    const int chair = Add("cadeira", root, 1.0f);
    const int hidden = Add("cadeira", root, -1.0f);
    const int lamp = Add("mesa", root, 0.5f, "Lampiao");
    const int shade = Add("cadeira", lamp, 0.1f);
    const int bulb = Add("cadeira", shade, 0.1f);
    const int ghost = Add("mesa", chair, 0.2f);
    Object(hidden).visible = false;
    Object(lamp).body = core::SceneObject::BodyDynamic;
    Object(ghost).solid = false;
    core::SceneBuilding first, second;
    first.id = 50;
    first.root = root;
    second.id = 60;
    second.root = root;
    // Two buildings name the same root; the plan is expected to record the later one, 60.
    scene.buildings = {first, second};
    Commit();
    ComposePlan plan;
    std::string error;
    ASSERT_TRUE(PlanComposite(world, root, "composta", plan, error)) << error;
    ASSERT_EQ(plan.pieces.size(), 4u);
    EXPECT_EQ(plan.pieces[0].object, root);
    // merged leaves out the root, which survives the swap as the composite's own object, while
    // pieces includes it.
    EXPECT_EQ(plan.merged, (std::vector<int>{chair, hidden, ghost}));
    // A hidden object is still planned as a piece, marked not visible.
    EXPECT_FALSE(plan.pieces[2].visible);
    EXPECT_EQ(plan.pieces[1].bundle,
              std::filesystem::path("biblioteca") / "cadeira" / "cadeira.qrnasset");
    ASSERT_EQ(plan.kept.size(), 3u);
    EXPECT_EQ(plan.kept[0].object, lamp);
    EXPECT_EQ(plan.kept[0].reason, "corpo fisico");
    // The reason names the direct parent and not the object that started the chain: the shade
    // points to the lamp, the bulb to the shade.
    EXPECT_EQ(plan.kept[1].reason, "dentro de " + std::to_string(lamp) + ", que fica objeto");
    EXPECT_EQ(plan.kept[2].object, bulb);
    EXPECT_EQ(plan.kept[2].reason, "dentro de " + std::to_string(shade) + ", que fica objeto");
    // Four pieces and three kept objects: the snapshot covers the whole group, so the swap can
    // notice a change in any of them.
    EXPECT_EQ(plan.snapshot.size(), 7u);
    EXPECT_EQ(plan.building, 60);
    EXPECT_EQ(plan.collision, "composta");
    // Three solid merged boxes give collision; the non-solid one gives none.
    EXPECT_FALSE(plan.collision_triangles.empty());
    EXPECT_EQ(plan.collision_triangles.size() % 3, 0u);
    // The frame is the root's: its own piece sits at the composite's origin.
    EXPECT_FLOAT_EQ(plan.pieces[0].model[12], 0.0f);
    // The root stands at x = 1 in the world and the chair at 2, but the plan holds the chair's
    // offset from the root, 1.
    EXPECT_FLOAT_EQ(plan.pieces[1].model[12], 1.0f);
}

// The composite's object is placed with scale 1, so the root's scale of 2 has to go into the
// matrices. The chair's offset of 1 becomes 2, and its own size doubles.
TEST_F(Composite, RootScaleIsCarriedByThePieces) {
    const int root = Add("mesa", 0, 0.0f);
    Add("cadeira", root, 1.0f);
    Object(root).scaleX = Object(root).scaleY = Object(root).scaleZ = 2.0f;
    Commit();
    ComposePlan plan;
    std::string error;
    ASSERT_TRUE(PlanComposite(world, root, "caixa", plan, error)) << error;
    EXPECT_FLOAT_EQ(plan.pieces[0].model[0], 2.0f);
    EXPECT_FLOAT_EQ(plan.pieces[1].model[0], 2.0f);
    EXPECT_FLOAT_EQ(plan.pieces[1].model[12], 2.0f);
}

TEST_F(Composite, PlanningRefusals) {
    struct Case {
        const char* what;
        void (*prepare)(Composite&, int root, int child);
        std::string message;
    };
    // The locked case adds a fourth object, giving the group two bakeable pieces, so the lock is
    // the only ground for refusal; it applies even below an object that would be kept. An object
    // without a name is shown by its asset, as in "3 (mesa)". In the last case only the root is
    // hidden, and the child counts as hidden with it.
    const Case cases[] = {
        {"root alone", [](Composite& c, int, int child) { c.Object(child).parent = 0; },
         "O grupo de 1 ('Mesa') tem 1 peca para assar: um composto junta pelo menos duas."},
        {"only a door besides the root",
         [](Composite& c, int, int child) { c.Object(child).door = core::SceneDoor{}; },
         "O grupo de 1 ('Mesa') tem 1 peca para assar: um composto junta pelo menos duas."},
        {"locked below a kept object",
         [](Composite& c, int root, int child) {
             c.Object(child).body = core::SceneObject::BodyDynamic;
             const int deep = c.Add("mesa", child, 0.0f);
             c.Object(deep).locked = true;
             c.Add("cadeira", root, 2.0f);
         },
         "O objeto 3 (mesa) do grupo esta travado: so a pessoa destrava."},
        {"legacy root", [](Composite& c, int root, int) { c.Object(root).asset = "velho"; },
         "A raiz 1 ('Mesa') nao pode virar o composto (pacote legado (.glb): recompile com "
         "assets_reprocess para ele entrar): escolha como raiz uma peca de cenario do grupo."},
        {"nothing shown", [](Composite& c, int root, int) { c.Object(root).visible = false; },
         "Nada do grupo de 1 ('Mesa') esta visivel: o composto nao teria malha."},
    };
    for (const Case& c : cases) {
        // A fresh scene starts numbering at 1 again, which the ids written in the expected
        // messages depend on.
        scene = core::Scene();
        scene.terrain.legacyField = false;
        const int root = Add("mesa", 0, 0.0f, "Mesa");
        const int child = Add("cadeira", root, 1.0f);
        c.prepare(*this, root, child);
        Commit();
        ComposePlan plan;
        std::string error;
        EXPECT_FALSE(PlanComposite(world, root, "composta", plan, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // A refused plan still lists what it kept and why, so the caller can explain the low piece
        // count.
        if (std::string(c.what) == "only a door besides the root") {
            ASSERT_EQ(plan.kept.size(), 1u);
            EXPECT_EQ(plan.kept[0].reason, "porta: o sistema de portas move a folha");
        }
    }
    ComposePlan plan;
    std::string error;
    EXPECT_FALSE(PlanComposite(world, 99, "composta", plan, error));
    EXPECT_EQ(error, "O objeto 99 nao existe.");
}

TEST_F(Composite, SwapLeavesTheRootAndKeptObjectsWhereTheyWere) {
    const int root = Add("mesa", 0, 3.0f, "Mesa");
    const int chair = Add("cadeira", root, 1.0f);
    const int lamp = Add("mesa", chair, 0.5f);
    const int shade = Add("cadeira", lamp, 0.25f);
    Object(root).scaleX = Object(root).scaleY = Object(root).scaleZ = 2.0f;
    Object(root).yaw = 0.5f;
    // The lamp hangs from the chair, which is about to be merged away, so it needs a new parent
    // and a new local pose to stay in place.
    Object(lamp).body = core::SceneObject::BodyDynamic;
    core::SceneBuilding house, other;
    house.id = 40;
    house.root = root;
    house.pieces = {chair};
    other.id = 41;
    // Added before Commit, so the second building's root is part of the planned world but outside
    // the group.
    other.root = Add("mesa", 0, -9.0f);
    scene.buildings = {house, other};
    Commit();
    ComposePlan plan;
    std::string error;
    ASSERT_TRUE(PlanComposite(world, root, "composta", plan, error)) << error;
    plan.package_id = "mesa_composta";
    const core::ObjectIndex before_index(world.document.scene);
    const Matrix lamp_before = world.ObjectPose(*before_index.Find(lamp), &before_index);
    // A copy and not a reference, because the world's scene is replaced further down.
    const core::SceneObject shade_before = *before_index.Find(shade);

    core::Scene draft = world.document.scene;
    ASSERT_TRUE(ReplaceWithComposite(world, draft, plan, error)) << error;
    // Of five objects only the chair disappears: the root, the lamp, the shade and the other
    // building's root remain.
    ASSERT_EQ(draft.objects.size(), 4u);
    const core::SceneObject& new_root = draft.objects[0];
    EXPECT_EQ(new_root.asset, "mesa_composta");
    EXPECT_EQ(new_root.scaleX, 1.0f);
    EXPECT_EQ(new_root.yaw, 0.5f);
    EXPECT_EQ(draft.objects[1].id, lamp);
    // With the chair gone the lamp moves up to the root. Its offset was (1 + 0.5) x 2 = 3 along
    // the root's turned x axis, and the root no longer supplies the factor of 2.
    EXPECT_EQ(draft.objects[1].parent, root);
    EXPECT_EQ(draft.objects[2].parent, lamp);
    // The shade's parent stays the same object, so its local values need no change.
    EXPECT_EQ(draft.objects[2].x, shade_before.x);
    // The building rooted at the composite is dropped; the unrelated one stays.
    ASSERT_EQ(draft.buildings.size(), 1u);
    EXPECT_EQ(draft.buildings[0].id, 41);

    world.document.Reset(draft);
    const core::ObjectIndex after_index(world.document.scene);
    const Matrix lamp_after = world.ObjectPose(*after_index.Find(lamp), &after_index);
    // Both matrices are walked in memory order, so i in a failure is a position in memory and need
    // not match the field's number. The tolerance allows for rounding in the recomputed local
    // pose.
    const float* a = &lamp_before.m0;
    const float* b = &lamp_after.m0;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST_F(Composite, SwapRefusesAGroupThatChanged) {
    const int root = Add("mesa", 0, 0.0f, "Mesa");
    const int chair = Add("cadeira", root, 1.0f, "Cadeira");
    const int outside = Add("cadeira", 0, 5.0f);
    Commit();
    ComposePlan plan;
    std::string error;
    ASSERT_TRUE(PlanComposite(world, root, "composta", plan, error)) << error;
    plan.package_id = "composto";
    struct Case {
        const char* what;
        void (*change)(core::Scene&, int chair, int outside);
        std::string message;
    };
    // Indices 1 and 2 are the chair and the outside object, in the order they were added. A change
    // of mass passes, while a new name or visibility does not. The rename message shows "Cadeira",
    // the name from the snapshot and not the current one.
    const Case cases[] = {
        {"mass only", [](core::Scene& s, int chair, int) { s.objects[1].mass = 9.0f, (void)chair; },
         ""},
        {"renamed", [](core::Scene& s, int, int) { s.objects[1].name = "Banco"; },
         "O objeto 2 ('Cadeira') mudou enquanto o composto era assado"},
        {"hidden", [](core::Scene& s, int, int) { s.objects[1].visible = false; },
         "O objeto 2 ('Cadeira') mudou enquanto o composto era assado"},
        {"deleted", [](core::Scene& s, int, int) { s.objects.erase(s.objects.begin() + 1); },
         "O objeto 2 ('Cadeira') saiu do mundo enquanto o composto era assado"},
        {"joined", [](core::Scene& s, int chair, int) { s.objects[2].parent = chair; },
         "O objeto 3 (cadeira) entrou no grupo enquanto o composto era assado"},
    };
    for (const Case& c : cases) {
        // Each case starts from the committed scene, so changes do not add up from one case to the
        // next.
        core::Scene changed = scene;
        c.change(changed, chair, outside);
        world.document.Reset(changed);
        core::Scene draft = changed;
        std::string failure;
        // An empty expected message means the swap must succeed and leave the error text empty.
        EXPECT_EQ(ReplaceWithComposite(world, draft, plan, failure), c.message.empty()) << c.what;
        EXPECT_EQ(failure, c.message) << c.what;
        if (!c.message.empty()) {
            // A refused swap must not have removed objects from the draft.
            EXPECT_EQ(draft.objects.size(), changed.objects.size());
        }
    }
}

}  // namespace
}  // namespace quorin::authoring
