// The layout tab's generator buttons pressed frame by frame on the panels'
// working copy of the map: a region applied to the relief, a scatter rule run
// and run again with one instance adjusted by the person, and the building
// kit installed into the project's library, then a house made under the
// camera and regenerated after a change of size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/jobs.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

class LayoutActionsTest : public ::testing::Test {
protected:
    LayoutActionsTest() : world(quorin::test::ScratchPaths(dir)), runtime(world, scheduler) {
        world.document.Reset(qc::Scene{});
        // The kit installs into the project the editor works in.
        editor.workingFolder = dir.Path();
        scene.terrain.width = scene.terrain.depth = 256.0f;
        scene.terrain.samples = 65;
        scene.terrain.Fill([](float, float) { return 1.0f; });
        editor.camera.target = {0.0f, 1.0f, 0.0f};
        // The editor's library: new packages are only listed, and load when
        // something asks for them (no graphics device here).
        runtime.library.onDemand = true;
        runtime.library.listFromIndex = true;
        runtime.library.uploadMeshes = false;
        runtime.library.SetFolders(dir.Path() / "assets" / "biblioteca",
                                   dir.Path() / "assets" / "models" / "arvores", dir.Path());
    }
    ~LayoutActionsTest() override { runtime.Release(); }

    bool Draw() {
        bool changed = false;
        commit = false;
        h.Frame([&](UI& ui) {
            float y = 0.0f;
            changed = editor.DrawFeaturesPanel(editor.Context(world), ui, scene, y, commit);
        });
        return changed;
    }
    // Presses the control noted under that name in the last frame; `commit`
    // tells afterwards whether the press asked for a commit.
    bool Click(const std::string& name) {
        const auto it = std::find_if(h.notes.begin(), h.notes.end(),
                                     [&](const auto& n) { return n.name == name; });
        if (it == h.notes.end()) {
            ADD_FAILURE() << "no control " << name;
            return false;
        }
        h.input.MoveMouse(
            {it->rect.x + 0.5f * it->rect.width, it->rect.y + 0.5f * it->rect.height});
        h.Press();
        const bool r = Draw();
        const bool requested = commit;
        h.Release();
        Draw();
        commit = requested;
        return r;
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    bool StartsWith(const std::string& text, const std::string& head) const {
        return text.rfind(head, 0) == 0;
    }
    // Installs the building kit by the panel's own button: its pieces are
    // usable at once, not only once something else happens to load them.
    void InstallKit() {
        Draw();
        ASSERT_TRUE(Drawn("Instalar o kit de construção"));
        EXPECT_FALSE(Click("Instalar o kit de construção"));
        ASSERT_TRUE(StartsWith(editor.status, "Kit instalado: ")) << editor.status;
        EXPECT_NE(editor.status.find(" peças em assets/biblioteca/quorin_kit."), std::string::npos);
        Draw();
        ASSERT_TRUE(Drawn("Nova casa"));
    }
    const qc::SceneObject* Object(int id) const {
        for (const qc::SceneObject& o : scene.objects)
            if (o.id == id) return &o;
        return nullptr;
    }

    quorin::test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    MapEditor editor;
    test::UiHarness h{1.0f};
    qc::Scene scene;
    bool commit = false;
};

TEST_F(LayoutActionsTest, ApplyingARegionRaisesReliefOnlyInsideIt) {
    Draw();
    ASSERT_TRUE(Click("Nova região"));
    ASSERT_EQ(scene.regions.size(), 1u);
    // A square of half-size 32 (an eighth of the map) around the camera.
    EXPECT_FLOAT_EQ(scene.regions[0].polygon[0].x, -32.0f);
    EXPECT_FLOAT_EQ(scene.regions[0].polygon[2].z, 32.0f);
    scene.regions[0].amplitude = 6.0f;
    scene.regions[0].transition = 0.0f;
    const auto before = scene.terrain.heights;
    Draw();
    EXPECT_FALSE(Click("Aplicar"));
    EXPECT_TRUE(commit);
    EXPECT_TRUE(StartsWith(editor.status, "Região aplicada")) << editor.status;
    EXPECT_NE(editor.status.find(". Ctrl Z desfaz."), std::string::npos) << editor.status;
    // Samples 4 m apart: the region covers columns 24..40; the map's rim is
    // far outside and stays as it was.
    const int n = scene.terrain.samples;
    int inside = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const std::size_t i = static_cast<std::size_t>(z) * n + x;
            const bool far = x < 20 || x > 44 || z < 20 || z > 44;
            if (far) {
                EXPECT_FLOAT_EQ(scene.terrain.heights[i], before[i]) << x << "," << z;
            } else if (std::fabs(scene.terrain.heights[i] - before[i]) > 0.01f) {
                ++inside;
            }
        }
    }
    EXPECT_GT(inside, 20);
}

TEST_F(LayoutActionsTest, RunningAgainRedrawsTheFreeInstancesAndKeepsTheAdjusted) {
    InstallKit();
    // The rule takes the asset last chosen in the library.
    editor.library.recent = {"quorin_kit_degrau"};
    Draw();
    ASSERT_TRUE(Click("Nova distribuição"));
    ASSERT_EQ(scene.scatters.size(), 1u);
    const int rule = scene.scatters[0].id;
    Draw();
    EXPECT_FALSE(Click("Rodar"));
    EXPECT_TRUE(commit);
    ASSERT_TRUE(StartsWith(editor.status, "Distribuição rodada: ")) << editor.status;
    const long made = std::count_if(scene.scattered.begin(), scene.scattered.end(),
                                    [&](const qc::SceneScattered& s) { return s.rule == rule; });
    ASSERT_GT(made, 2);
    EXPECT_EQ(editor.status, "Distribuição rodada: " + std::to_string(made) +
                                 " criado(s), 0 movido(s), 0 removido(s). Ctrl Z desfaz.");
    EXPECT_TRUE(Drawn(std::to_string(made) + " instâncias"));
    for (const qc::SceneScattered& s : scene.scattered) {
        const qc::SceneObject* o = Object(s.object);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->asset, "quorin_kit_degrau");
        EXPECT_LE(std::fabs(o->x), 32.0f);
        EXPECT_LE(std::fabs(o->z), 32.0f);
    }

    // The person moved one: it is adjusted and stays where it was put.
    qc::SceneScattered& kept = scene.scattered[0];
    kept.state = 1;
    const int keptObject = kept.object;
    qc::SceneObject* moved = nullptr;
    for (qc::SceneObject& o : scene.objects)
        if (o.id == keptObject) moved = &o;
    ASSERT_NE(moved, nullptr);
    moved->x = 5.25f;
    moved->z = -7.5f;
    std::vector<std::pair<float, float>> freeBefore;
    for (const qc::SceneScattered& s : scene.scattered)
        if (s.state == 0) freeBefore.emplace_back(s.x, s.z);
    scene.scatters[0].seed += 17;
    Draw();
    EXPECT_FALSE(Click("Rodar"));
    EXPECT_TRUE(commit);
    EXPECT_TRUE(StartsWith(editor.status, "Distribuição rodada")) << editor.status;
    const qc::SceneObject* still = Object(keptObject);
    ASSERT_NE(still, nullptr);
    EXPECT_FLOAT_EQ(still->x, 5.25f);
    EXPECT_FLOAT_EQ(still->z, -7.5f);
    const auto adjusted = std::find_if(scene.scattered.begin(), scene.scattered.end(),
                                       [&](const qc::SceneScattered& s) {
                                           return s.object == keptObject;
                                       });
    ASSERT_NE(adjusted, scene.scattered.end());
    EXPECT_EQ(adjusted->state, 1);
    std::vector<std::pair<float, float>> freeAfter;
    for (const qc::SceneScattered& s : scene.scattered)
        if (s.state == 0) freeAfter.emplace_back(s.x, s.z);
    ASSERT_FALSE(freeAfter.empty());
    EXPECT_NE(freeAfter, freeBefore) << "another seed drew the same free instances";
    // Every free instance still has its object.
    for (const qc::SceneScattered& s : scene.scattered) EXPECT_NE(Object(s.object), nullptr);
}

TEST_F(LayoutActionsTest, TheKitMakesAHouseUnderTheCameraAndRegeneratingResizesIt) {
    InstallKit();
    editor.camera.target = {20.0f, 1.0f, -30.0f};
    Draw();
    EXPECT_FALSE(Click("Nova casa"));
    EXPECT_TRUE(commit);
    ASSERT_EQ(scene.buildings.size(), 1u);
    ASSERT_TRUE(StartsWith(editor.status, "Casa criada sob a câmera: ")) << editor.status;
    EXPECT_NE(editor.status.find(". Ctrl Z desfaz."), std::string::npos);
    const qc::SceneBuilding house = scene.buildings[0];
    EXPECT_EQ(house.name, "Casa 1");
    EXPECT_EQ(editor.features.kind, FeaturesPanelState::Kind::Building);
    EXPECT_EQ(editor.features.selected, house.id);
    const qc::SceneObject* root = Object(house.root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->asset, "quorin_kit_marco");
    EXPECT_FLOAT_EQ(root->x, 20.0f);
    EXPECT_FLOAT_EQ(root->z, -30.0f);
    ASSERT_FALSE(house.pieces.empty());
    // The pieces hang under the root: their extent along x is the house's.
    auto reach = [&](const qc::SceneBuilding& b) {
        float r = 0.0f;
        for (int piece : b.pieces) {
            const qc::SceneObject* o = Object(piece);
            EXPECT_NE(o, nullptr) << piece;
            if (o != nullptr) r = std::max(r, std::fabs(o->x));
        }
        return r;
    };
    const float narrow = reach(house);
    EXPECT_GT(narrow, 2.0f);
    EXPECT_LE(narrow, 0.5f * house.width + 0.5f);
    const bool doors = std::any_of(house.pieces.begin(), house.pieces.end(), [&](int piece) {
        const qc::SceneObject* o = Object(piece);
        return o != nullptr && o->door.has_value();
    });
    EXPECT_TRUE(doors);
    Draw();
    EXPECT_TRUE(Drawn("8,0 × 6,0 m · 1 andar"));

    scene.buildings[0].width = 14.0f;
    Draw();
    EXPECT_TRUE(Drawn("14,0 × 6,0 m · 1 andar"));
    EXPECT_FALSE(Click("Regerar"));
    EXPECT_TRUE(commit);
    EXPECT_TRUE(StartsWith(editor.status, "Casa regerada")) << editor.status;
    EXPECT_NE(editor.status.find(". Ctrl Z desfaz."), std::string::npos);
    ASSERT_EQ(scene.buildings.size(), 1u);
    const float wide = reach(scene.buildings[0]);
    EXPECT_GT(wide, narrow + 2.0f);
    EXPECT_LE(wide, 7.5f);
    EXPECT_EQ(scene.buildings[0].root, house.root);
    // The pieces the regeneration dropped are gone from the map.
    for (int piece : house.pieces) {
        const bool still = std::find(scene.buildings[0].pieces.begin(),
                                     scene.buildings[0].pieces.end(),
                                     piece) != scene.buildings[0].pieces.end();
        if (!still) EXPECT_EQ(Object(piece), nullptr) << piece;
    }
}

}  // namespace
}  // namespace quorin::editor
