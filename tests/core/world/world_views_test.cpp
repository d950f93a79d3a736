// The renderer's view of the world: which objects it visits and with what,
// where doors, bodies and walking characters stand, the render contributors'
// callbacks, the object index cache, and the characters' posed instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/foundation/libm.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/gpu_assets/model.h"
#include "core/render/world_view.h"
#include "core/runtime/game_module.h"
#include "core/runtime/rain_audio.h"
#include "core/world/character_models.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/core/gpu_assets/gltf_fixture.h"

namespace quorin::core {

// The renderer's draw list; the views only pass it through to the contributors.
struct RenderSubmission {};

namespace {

Geometry Box() {
    Geometry g;
    for (Vector3 p : {Vector3{-1, 0, -1}, Vector3{1, 0, -1}, Vector3{1, 2, 1}}) {
        Vertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    return g;
}

SceneObject Object(int id, const std::string& asset, float x = 0.0f, float z = 0.0f) {
    SceneObject object;
    object.id = id;
    object.asset = asset;
    object.x = x;
    object.z = z;
    return object;
}

bool SameMatrix(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Visit {
    Model* model;
    int object;
    std::uint64_t key;
    bool look;
    float colour;
};

TEST(WorldViews, EachObjectModelVisitsShownObjectsWithTheirEntrysModelAndKey) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    runtime.library.AddNative("outro", "Outro", "estrutura", Box());
    runtime.library.AddNative("casa", "Casa", "estrutura", Box());
    runtime.library.AddNative("npc", "Npc", "estrutura", Box());
    SceneAsset& casa = runtime.library.entries[1];
    casa.loaded = true;
    casa.loadGeneration = 7;
    casa.colourVariation = 0.25f;
    runtime.library.entries[2].gameControlled = true;
    runtime.library.entries[0].loaded = false;

    Scene scene;
    SceneObject hidden = Object(4, "sumido");
    hidden.visible = false;
    scene.objects = {Object(1, "casa"), Object(2, "sumido"), Object(3, "npc"), hidden,
                     Object(5, "outro")};
    scene.nextId = 6;
    world.document.Reset(scene);

    const RenderWorldView view = runtime.RenderView();
    EXPECT_EQ(view.scene, &world.document.scene);
    EXPECT_EQ(view.world, &world);
    EXPECT_EQ(view.revision, world.document.revision);
    EXPECT_EQ(view.resetGeneration, world.document.resetGeneration);
    EXPECT_EQ(view.libraryRevision, runtime.library.revision);
    EXPECT_EQ(view.renderState, &runtime.render);

    std::vector<Visit> visits;
    view.eachObjectModel(
        [&](Model* model, const SceneObject& object, std::uint64_t key, const AssetLook* look) {
            visits.push_back({model, object.id, key, look != nullptr,
                              look != nullptr ? look->colourVariation : -1.0f});
        });
    ASSERT_EQ(visits.size(), 3u);
    // A loaded entry: its model, (catalogue index + 1) << 32 | load generation, its look.
    EXPECT_EQ(visits[0].model, &casa.model);
    EXPECT_EQ(visits[0].object, 1);
    EXPECT_EQ(visits[0].key, (std::uint64_t{2} << 32) | 7u);
    EXPECT_TRUE(visits[0].look);
    EXPECT_EQ(visits[0].colour, 0.25f);
    // Unknown to the library: still visited, without model, key or look.
    EXPECT_EQ(visits[1].model, nullptr);
    EXPECT_EQ(visits[1].object, 2);
    EXPECT_EQ(visits[1].key, 0u);
    EXPECT_FALSE(visits[1].look);
    // Listed but not loaded: no model and key 0, but the look.
    EXPECT_EQ(visits[2].model, nullptr);
    EXPECT_EQ(visits[2].object, 5);
    EXPECT_EQ(visits[2].key, 0u);
    EXPECT_TRUE(visits[2].look);

    int models = 0;
    view.eachModel([&](Model&) { ++models; });
    EXPECT_EQ(models, 3);
    EXPECT_THROW(view.eachObjectModel(nullptr), std::bad_function_call);
    EXPECT_THROW(view.eachModel(nullptr), std::bad_function_call);
}

TEST(WorldViews, ObjectIndexIsKeptUntilTheDocumentOrItsObjectsChange) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    Scene scene;
    scene.objects = {Object(1, "a"), Object(2, "b")};
    scene.nextId = 3;
    world.document.Reset(scene);
    const ObjectIndex* index = runtime.Objects();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(runtime.Objects(), index);
    ASSERT_NE(index->Find(2), nullptr);
    EXPECT_EQ(index->Find(2)->asset, "b");
    // A new map: the index answers for its objects.
    scene.objects = {Object(7, "c")};
    world.document.Reset(scene);
    ASSERT_NE(runtime.Objects()->Find(7), nullptr);
    EXPECT_EQ(runtime.Objects()->Find(2), nullptr);
    // An object added in place, without a revision: the count still tells.
    world.document.scene.objects.push_back(Object(8, "d"));
    ASSERT_NE(runtime.Objects()->Find(8), nullptr);
}

TEST(WorldViews, AudioViewCarriesTheMapsRainAndShelter) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    Scene scene;
    scene.environment.rain = 0.7f;
    scene.environment.thunder = true;
    world.document.Reset(scene);
    const RainAudioView view = runtime.AudioView();
    EXPECT_EQ(view.rainAmount, 0.7f);
    EXPECT_TRUE(view.thunder);
    EXPECT_EQ(view.worldIdentity, reinterpret_cast<std::uintptr_t>(&world));
    EXPECT_EQ(view.resetGeneration, world.document.resetGeneration);
    ASSERT_TRUE(view.shelter);
    EXPECT_EQ(view.shelter({0.0f, 0.05f, 0.0f}), 1.0f);  // at the ground
    EXPECT_EQ(view.shelter({0.0f, 2.0f, 0.0f}), 0.0f);   // in the open
}

class Contributor final : public RenderContributor {
public:
    explicit Contributor(bool wades, std::vector<std::string>& log) : wades_(wades), log_(log) {}
    void DrawActors(RenderSubmission&, float time, bool flag) override {
        log_.push_back("actors " + std::to_string(static_cast<int>(time)) + (flag ? " 1" : " 0"));
    }
    void DrawEffects(RenderSubmission&, float time) override {
        log_.push_back("effects " + std::to_string(static_cast<int>(time)));
    }
    bool WaterWader(Vector2& point, float& value) const override {
        log_.push_back("wader");
        if (!wades_) return false;
        point = {3.0f, 4.0f};
        value = 0.5f;
        return true;
    }

private:
    bool wades_;
    std::vector<std::string>& log_;
};

TEST(WorldViews, ContributorCallbacksWalkTheRegistryAtCallTime) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    const RenderWorldView view = runtime.RenderView();
    Vector2 point{0.0f, 0.0f};
    float value = 0.0f;
    EXPECT_FALSE(view.waterWader(point, value));
    EXPECT_FALSE(view.actorsShown());

    // Registered after the view was made: the view still reaches them.
    std::vector<std::string> log;
    Contributor dry(false, log), wet(true, log), last(true, log);
    runtime.registry.renderContributors = {&dry, &wet, &last};
    EXPECT_TRUE(view.actorsShown());
    RenderSubmission submission;
    view.drawActors(submission, 2.0f, true);
    view.drawEffects(submission, 3.0f);
    EXPECT_TRUE(view.waterWader(point, value));
    EXPECT_EQ(point.x, 3.0f);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"actors 2 1", "actors 2 1", "actors 2 1", "effects 3",
                                             "effects 3", "effects 3", "wader", "wader"}));
}

// A world of one placed character on an 80 m terrain square, walking
// unless a case says otherwise.
struct Walk {
    World world{ProjectPaths{}};
    WorldRuntime runtime{world, jobs::SharedScheduler()};
    SceneObject walker = Object(1, "npc", 10.0f, 5.0f);

    Walk() {
        walker.character = true;
        walker.roamRadius = 2.0f;
        walker.walkSpeed = 1.0f;
        walker.yaw = 0.3f;
    }
    void Open(bool legacy = false) {
        Scene scene;
        scene.terrain.legacyField = legacy;
        scene.terrain.width = scene.terrain.depth = 80.0f;
        scene.objects = {walker};
        scene.nextId = 2;
        world.document.Reset(scene);
    }
    void Clock(float walkTime, float lastTime = 0.0f) {
        WorldRuntime::CharacterInstance& instance = runtime.characters[walker.id];
        instance.walkTime = walkTime;
        instance.lastTime = lastTime;
    }
    Matrix Placed(const SceneObject& object) { return world.ObjectPlacement(object, nullptr); }
};

TEST(WorldViews, WalkingCharactersTraceAFigureEightInsideTheMap) {
    Walk w;
    w.Open();
    w.Clock(1.5f);
    const RenderWorldView view = w.runtime.RenderView();
    ASSERT_EQ(w.runtime.characters.count(1), 0u);  // no entry for "npc": pruned
    w.Clock(1.5f);

    // e = v w / max(r, 0.1) = 0.75: x + 0.7 r sin e, z + 0.5 r sin 2e, facing
    // the direction of travel.
    const float e = 0.75f;
    SceneObject expected = w.walker;
    expected.x += 0.7f * 2.0f * quorin_libm_sinf(e);
    expected.z += 0.5f * 2.0f * quorin_libm_sinf(2.0f * e);
    expected.yaw = quorin_libm_atan2f(0.7f * quorin_libm_cosf(e), quorin_libm_cosf(2.0f * e));
    const Matrix walked = view.placementOf(w.world.document.scene.objects[0]);
    EXPECT_TRUE(SameMatrix(walked, w.Placed(expected)));
    EXPECT_NEAR(walked.m3, 10.0f + 1.4f * std::sin(0.75f), 1e-5f);
    EXPECT_NEAR(walked.m11, 5.0f + std::sin(1.5f), 1e-5f);
    // The box stays the placed one.
    const BoundingBox box = view.boundsOf(w.world.document.scene.objects[0]);
    const BoundingBox placedBox = w.world.ObjectBounds(w.walker, nullptr);
    EXPECT_EQ(std::memcmp(&box, &placedBox, sizeof box), 0);

    // A radius below 0.1 m divides by 0.1.
    SceneObject& small = w.world.document.scene.objects[0];
    small.roamRadius = 0.05f;
    SceneObject tiny = small;
    tiny.x += 0.7f * 0.05f * quorin_libm_sinf(15.0f);
    tiny.z += 0.5f * 0.05f * quorin_libm_sinf(30.0f);
    tiny.yaw = quorin_libm_atan2f(0.7f * quorin_libm_cosf(15.0f), quorin_libm_cosf(30.0f));
    EXPECT_TRUE(SameMatrix(view.placementOf(small), w.Placed(tiny)));
}

TEST(WorldViews, CharactersThatDoNotWalkNowStandWherePlaced) {
    struct Case {
        const char* what;
        std::function<void(Walk&)> change;
    };
    const Case cases[] = {
        {"radius 0", [](Walk& w) { w.walker.roamRadius = 0.0f; }},
        {"speed 0", [](Walk& w) { w.walker.walkSpeed = 0.0f; }},
        {"a parent", [](Walk& w) { w.walker.parent = 9; }},
        {"not animated", [](Walk& w) { w.walker.animate = false; }},
        {"not a character", [](Walk& w) { w.walker.character = false; }},
        {"walking switched off", [](Walk& w) { w.runtime.walking = false; }},
        {"never shown yet", [](Walk& w) { w.Clock(1.5f, -1.0f); }},
        {"leaves the square", [](Walk& w) { w.walker.x = 39.5f; }},
        {"leaves the legacy field",
         [](Walk& w) {
             w.walker.x = 37.0f;
             w.Open(true);
         }},
    };
    for (const Case& c : cases) {
        Walk w;
        w.Clock(1.5f);
        c.change(w);
        if (w.world.document.scene.objects.empty()) w.Open();
        const RenderWorldView view = w.runtime.RenderView();
        if (w.runtime.characters.count(1) == 0) w.Clock(1.5f);
        c.change(w);  // again, in case the change was to the clock the view dropped
        const SceneObject& object = w.world.document.scene.objects[0];
        EXPECT_TRUE(SameMatrix(view.placementOf(object), w.Placed(object))) << c.what;
    }
}

TEST(WorldViews, BodiesAndDoorsStandWhereTheSimulationHasThem) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    Scene scene;
    SceneObject body = Object(1, "caixa", 0.0f, 0.0f);
    body.y = 5.0f;
    body.body = SceneObject::BodyDynamic;
    SceneObject door = Object(2, "porta", 5.0f, 0.0f);
    door.door = SceneDoor{};
    scene.objects = {body, door};
    scene.nextId = 3;
    world.document.Reset(scene);
    runtime.SyncDynamics();
    runtime.SyncDoors();
    for (int i = 0; i < 20; ++i) runtime.StepDynamics(1.0f / 60.0f);

    const RenderWorldView view = runtime.RenderView();
    const SceneObject& falling = world.document.scene.objects[0];
    Matrix pose;
    ASSERT_TRUE(runtime.dynamics->Placement(1, runtime.interpolation, pose));
    const Matrix placed = view.placementOf(falling);
    EXPECT_TRUE(SameMatrix(placed, world.PlacementAt(falling, pose)));
    EXPECT_LT(placed.m7, 5.0f);
    EXPECT_LT(view.boundsOf(falling).max.y, world.ObjectBounds(falling, nullptr).max.y);

    const SceneObject& leaf = world.document.scene.objects[1];
    ASSERT_TRUE(runtime.doors->Placement(2, pose));
    EXPECT_TRUE(SameMatrix(view.placementOf(leaf), world.PlacementAt(leaf, pose)));

    // Moved in the document after the view was made: the view follows.
    SceneObject still = Object(3, "caixa", 20.0f, 0.0f);
    world.document.scene.objects.push_back(still);
    EXPECT_EQ(view.placementOf(world.document.scene.objects[2]).m3, 20.0f);
}

// ---- characters ------------------------------------------------------------

constexpr int kU8 = 5121, kF32 = 5126;

// One bone moving along x over "andar" (1 s, 59 frames) and up over "parado"
// (0.2 s, 12 frames); the mesh's three vertices follow it.
std::string RigFile(quorin::test::GltfFixture& f) {
    const int pos = f.Data(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, kF32, 3, "VEC3");
    const int joints =
        f.Data(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kU8, 3, "VEC4");
    const int weights =
        f.Data(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, kF32, 3, "VEC4");
    const int long_ = f.Data(std::vector<float>{0, 1}, kF32, 2, "SCALAR");
    const int short_ = f.Data(std::vector<float>{0, 0.2f}, kF32, 2, "SCALAR");
    const int along = f.Data(std::vector<float>{0, 0, 0, 1, 0, 0}, kF32, 2, "VEC3");
    const int up = f.Data(std::vector<float>{0, 0, 0, 0, 2, 0}, kF32, 2, "VEC3");
    auto s = [](int v) { return std::to_string(v); };
    return f.Text(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + s(pos) +
        ",\"JOINTS_0\":" + s(joints) + ",\"WEIGHTS_0\":" + s(weights) +
        "}}]}],"
        "\"nodes\":[{\"name\":\"osso\"},{\"mesh\":0,\"skin\":0}],"
        "\"skins\":[{\"joints\":[0]}],"
        "\"animations\":[{\"name\":\"andar\",\"samplers\":[{\"input\":" +
        s(long_) + ",\"output\":" + s(along) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]},"
        "{\"name\":\"parado\",\"samplers\":[{\"input\":" +
        s(short_) + ",\"output\":" + s(up) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}]");
}

// A library with the packaged rig "npc" (a character) and "estatua" (the
// same rig, not a character), and a map with two copies of the character.
struct Cast {
    World world{ProjectPaths{}};
    WorldRuntime runtime{world, jobs::SharedScheduler()};
    Model passed{};
    std::string text;

    Cast() {
        quorin::test::GltfFixture f;
        text = RigFile(f);
        for (const char* id : {"npc", "estatua"}) {
            runtime.library.AddNative(id, id, "personagem", Box());
            SceneAsset& entry = runtime.library.entries.back();
            Load(entry);
            entry.character = std::string(id) == "npc";
        }
        SceneObject a = Object(1, "npc", 2.0f, 0.0f);
        a.character = true;
        a.initialAnimation = "parado";
        a.walkAnimation = "andar";
        a.roamRadius = 0.0f;
        SceneObject b = a;
        b.id = 2;
        b.x = -2.0f;
        b.initialAnimation = "andar";
        SceneObject statue = a;
        statue.id = 3;
        statue.asset = "estatua";
        Scene scene;
        scene.objects = {a, b, statue};
        scene.nextId = 4;
        world.document.Reset(scene);
    }
    ~Cast() {
        runtime.Release();  // the instances go before the models they share
    }
    void Load(SceneAsset& entry) {
        if (entry.animations != nullptr) {
            UnloadModelFileAnimations(entry.animations, entry.animationCount);
        }
        if (entry.model.meshCount > 0 || entry.model.materialCount > 0) {
            ReleaseModel(entry.model, 0);
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        entry.model = detail::ReadGltfModelBytes(bytes, text.size(), "rig.gltf", false);
        entry.animations =
            detail::ReadGltfAnimationsBytes(bytes, text.size(), "rig.gltf", &entry.animationCount);
        entry.loaded = true;
        entry.loadGeneration = NextLoadGeneration();
    }
    SceneObject& At(int i) { return world.document.scene.objects[static_cast<std::size_t>(i)]; }
    Model* Pose(int i, float time) { return runtime.CharacterModel(At(i), &passed, time); }

    // The bone matrices a fresh copy of the rig has on that clip and frame.
    std::vector<Matrix> Expected(int clip, int frame) {
        const SceneAsset& entry = runtime.library.entries[0];
        Model copy = ShareSkinnedModel(entry.model);
        if (SkinsOnGpu(copy)) {
            PoseModelBones(copy, entry.animations[clip], frame);
        } else {
            PoseModel(copy, entry.animations[clip], frame);
        }
        std::vector<Matrix> bones(copy.meshes[0].boneMatrices,
                                  copy.meshes[0].boneMatrices + copy.meshes[0].boneCount);
        ReleaseSharedModel(copy);
        return bones;
    }
    bool Shows(int object, int clip, int frame) {
        const Model& model = runtime.characters.at(object).model;
        const std::vector<Matrix> bones = Expected(clip, frame);
        return std::memcmp(model.meshes[0].boneMatrices, bones.data(),
                           bones.size() * sizeof(Matrix)) == 0;
    }
};

TEST(CharacterModels, EachCopyOfACharacterGetsItsOwnPosedInstance) {
    Cast cast;
    ASSERT_EQ(cast.runtime.library.entries[0].animationCount, 2);
    ASSERT_EQ(cast.runtime.library.entries[0].animations[0].frameCount, 59);
    ASSERT_EQ(cast.runtime.library.entries[0].animations[1].frameCount, 12);

    // The statue's asset is no character: the passed model, no instance.
    EXPECT_EQ(cast.Pose(2, 0.0f), &cast.passed);
    SceneObject plain = cast.At(0);
    plain.character = false;
    EXPECT_EQ(cast.runtime.CharacterModel(plain, &cast.passed, 0.0f), &cast.passed);
    EXPECT_TRUE(cast.runtime.characters.empty());

    Model* a = cast.Pose(0, 0.0f);
    Model* b = cast.Pose(1, 0.0f);
    ASSERT_NE(a, &cast.passed);
    ASSERT_NE(b, a);
    const WorldRuntime::CharacterInstance& first = cast.runtime.characters.at(1);
    EXPECT_TRUE(first.shared);
    EXPECT_EQ(first.clip, 1);                          // "parado"
    EXPECT_EQ(cast.runtime.characters.at(2).clip, 0);  // "andar"
    // Shared meshes, own bone matrices.
    EXPECT_EQ(a->meshes[0].vertices, cast.runtime.library.entries[0].model.meshes[0].vertices);
    EXPECT_NE(a->meshes[0].boneMatrices, b->meshes[0].boneMatrices);

    // The two copies advance on their own clips: 0.5 s is frame 29 of
    // "andar" (29.41 truncated) and wraps to frame 5 of the 12-frame "parado".
    cast.Pose(0, 0.5f);
    cast.Pose(1, 0.5f);
    EXPECT_TRUE(cast.Shows(1, 1, 29 % 12));
    EXPECT_TRUE(cast.Shows(2, 0, 29));

    // The editor's clip preview overrides that object only, and restarts it.
    cast.runtime.previewObject = 1;
    cast.runtime.previewClip = "andar";
    cast.Pose(0, 0.6f);
    cast.Pose(1, 0.6f);
    EXPECT_EQ(cast.runtime.characters.at(1).clip, 0);
    EXPECT_TRUE(cast.Shows(1, 0, 0));
    EXPECT_EQ(cast.runtime.characters.at(1).clipTime, 0.0f);
    EXPECT_TRUE(cast.Shows(2, 0, 35));  // 0.6 s: 35.29 truncated
}

TEST(CharacterModels, FramesFollowTheClipClockAndTheAnimationSpeed) {
    struct Case {
        const char* what;
        float speed;
        float seconds;  // of clip time after the first pose
        int frame;      // of "andar"
    };
    const Case cases[] = {
        {"17 ms advance one frame", 1.0f, 0.017f, 1},
        {"half a second", 1.0f, 0.5f, 29},
        {"double speed", 2.0f, 0.25f, 29},
        {"wraps at the clip's end", 1.0f, 1.2f, 70 % 59},
        {"negative speed stays on frame 0", -1.0f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        Cast cast;
        cast.At(0).initialAnimation = "andar";
        cast.At(0).animationSpeed = c.speed;
        cast.Pose(0, 0.0f);
        cast.Pose(0, c.seconds);
        EXPECT_TRUE(cast.Shows(1, 0, c.frame)) << c.what;
    }
}

TEST(CharacterModels, ClocksStopWhileNotAnimatedAndClipChangesRestart) {
    Cast cast;
    SceneObject& a = cast.At(0);
    a.initialAnimation = "andar";
    cast.Pose(0, 1.0f);
    cast.Pose(0, 1.5f);
    const WorldRuntime::CharacterInstance& instance = cast.runtime.characters.at(1);
    EXPECT_FLOAT_EQ(instance.walkTime, 0.5f);
    ASSERT_TRUE(cast.Shows(1, 0, 29));

    // Not animated in the editor: the pose and both clocks stay.
    a.animate = false;
    cast.Pose(0, 2.0f);
    cast.Pose(0, 3.0f);
    EXPECT_FLOAT_EQ(instance.walkTime, 0.5f);
    EXPECT_TRUE(cast.Shows(1, 0, 29));
    // The same time twice poses nothing new.
    a.animate = true;
    cast.Pose(0, 3.0f);
    EXPECT_TRUE(cast.Shows(1, 0, 29));

    // Walking now: the walk clip starts over at frame 0; an unknown idle clip
    // plays the first animation.
    a.roamRadius = 1.0f;
    a.walkSpeed = 1.0f;
    a.walkAnimation = "parado";
    cast.Pose(0, 3.1f);
    EXPECT_EQ(instance.clip, 1);
    EXPECT_TRUE(cast.Shows(1, 1, 0));
    a.body = SceneObject::BodyDynamic;  // bodies do not walk
    a.initialAnimation = "nenhum";
    cast.Pose(0, 3.2f);
    EXPECT_EQ(instance.clip, 0);
    EXPECT_TRUE(cast.Shows(1, 0, 0));
}

TEST(CharacterModels, InstancesAreRemadeOnNewKeysAndDroppedWithTheirObjects) {
    Cast cast;
    cast.Pose(0, 0.0f);
    cast.Pose(0, 0.4f);
    cast.Pose(1, 0.0f);
    EXPECT_FLOAT_EQ(cast.runtime.characters.at(1).walkTime, 0.4f);

    // Reloaded with a new load generation: remade, clocks from zero.
    cast.Load(cast.runtime.library.entries[0]);
    cast.Pose(0, 1.0f);
    const WorldRuntime::CharacterInstance& remade = cast.runtime.characters.at(1);
    EXPECT_EQ(remade.loadGeneration, cast.runtime.library.entries[0].loadGeneration);
    EXPECT_EQ(remade.walkTime, 0.0f);
    EXPECT_EQ(remade.lastTime, 1.0f);
    EXPECT_EQ(remade.model.meshes[0].vertices,
              cast.runtime.library.entries[0].model.meshes[0].vertices);

    // A character file that cannot be read: the passed model, keys kept.
    cast.runtime.library.entries[0].characterModel = "/nao/existe/npc.glb";
    EXPECT_EQ(cast.Pose(0, 1.1f), &cast.passed);
    EXPECT_EQ(cast.runtime.characters.at(1).modelPath, "/nao/existe/npc.glb");
    EXPECT_EQ(cast.runtime.characters.at(1).model.meshCount, 0);
    cast.runtime.library.entries[0].characterModel.clear();
    cast.Pose(0, 1.2f);

    // The next view drops the instance of a deleted object, of one that is no
    // longer a character, and of one that names another asset.
    cast.Pose(1, 1.2f);
    cast.runtime.RenderView();
    EXPECT_EQ(cast.runtime.characters.size(), 2u);
    // A package unloaded since: both dropped, made again once it is back.
    cast.runtime.library.entries[0].loaded = false;
    cast.runtime.RenderView();
    EXPECT_TRUE(cast.runtime.characters.empty());
    cast.runtime.library.entries[0].loaded = true;
    cast.Pose(0, 1.3f);
    cast.Pose(1, 1.3f);
    EXPECT_EQ(cast.runtime.characters.size(), 2u);
    cast.At(0).character = false;
    cast.At(1).asset = "estatua";
    cast.runtime.RenderView();
    EXPECT_TRUE(cast.runtime.characters.empty());

    cast.At(0).character = true;
    cast.Pose(0, 2.0f);
    ASSERT_EQ(cast.runtime.characters.size(), 1u);
    cast.world.document.scene.objects.erase(cast.world.document.scene.objects.begin());
    cast.runtime.RenderView();
    EXPECT_TRUE(cast.runtime.characters.empty());
}

}  // namespace
}  // namespace quorin::core
