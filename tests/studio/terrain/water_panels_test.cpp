// The water tab's sections drawn frame by frame: the bodies' list and its
// creation buttons, the selected body's section, the waterfalls group and
// the target water that a map without map water gets at its first edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/foundation/jobs.h"
#include "core/platform/file_pickers.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

class WaterPanelsTest : public ::testing::Test {
protected:
    WaterPanelsTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::Scene{});
        editor.camera.target = {0.0f, 0.0f, 0.0f};
    }
    // One frame of a section on the scene; returns its result.
    template <class Draw>
    bool Frame(Draw draw) {
        bool result = false;
        h.Frame([&](UI& ui) {
            float y = 0.0f;
            result = draw(ui, y);
        });
        return result;
    }
    bool Lakes() {
        return Frame([&](UI& ui, float& y) { return editor.DrawLakesPanel(ui, scene, y); });
    }
    bool Section() {
        return Frame([&](UI& ui, float& y) { return editor.DrawWaterBodyEditing(ui, scene, y); });
    }
    bool Falls() {
        return Frame([&](UI& ui, float& y) { return editor.DrawWaterfallsPanel(ui, scene, y); });
    }
    bool Tab() {
        return Frame([&](UI& ui, float& y) {
            bool falls = false;
            return editor.DrawWaterTab(ui, scene, y, falls);
        });
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    // Presses the control noted under that name in the last frame, then draws.
    template <class Draw>
    bool Click(const std::string& name, Draw draw) {
        const auto it = std::find_if(h.notes.begin(), h.notes.end(),
                                     [&](const auto& n) { return n.name == name; });
        if (it == h.notes.end()) {
            ADD_FAILURE() << "no control " << name;
            return false;
        }
        h.input.MoveMouse(
            {it->rect.x + 0.5f * it->rect.width, it->rect.y + 0.5f * it->rect.height});
        h.Press();
        h.notes.clear();
        const bool r = draw();
        h.Release();
        draw();
        return r;
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    test::UiHarness h;
    qc::Scene scene;
};

TEST_F(WaterPanelsTest, TheListShowsTheMapWaterAndListableBodies) {
    Lakes();
    EXPECT_TRUE(Drawn("0 / 16"));
    EXPECT_TRUE(Drawn("sem água"));
    qc::WaterBody map;
    map.id = 1;
    map.kind = qc::WaterBody::Sea;
    map.enabled = false;
    qc::WaterBody second = map;
    second.id = 2;
    qc::WaterBody river;
    river.id = 3;
    river.name = "Rio 1";
    river.kind = qc::WaterBody::River;
    river.nodes.resize(5);
    qc::WaterBody lake;
    lake.id = 4;
    lake.name = "Lago 1";
    lake.level = 1.5f;
    lake.enabled = false;
    lake.outline = {{0, 0}, {1, 0}, {0, 1}};
    scene.terrain.bodies = {map, second, river, lake};
    h.notes.clear();
    Lakes();
    EXPECT_TRUE(Drawn("4 / 16"));
    EXPECT_TRUE(Drawn("-0.17 m · mar · desligada"));
    EXPECT_TRUE(Drawn("5 nós"));
    EXPECT_TRUE(Drawn("1.50 m · desligado"));
    EXPECT_TRUE(Drawn("Rio 1"));
}

TEST_F(WaterPanelsTest, NewLakeIsSelectedAndARefusedOneLeavesNothing) {
    Lakes();
    EXPECT_TRUE(Click("Novo lago", [&] { return Lakes(); }));
    ASSERT_EQ(scene.terrain.bodies.size(), 1u);
    EXPECT_EQ(editor.terrain.selectedWater, scene.terrain.bodies[0].id);
    EXPECT_EQ(editor.status,
              "Lago criado sob a câmera. Arraste os vértices no viewport; Ctrl Z desfaz.");
    Section();
    EXPECT_TRUE(Drawn("Excluir lago"));

    // A bounded terrain whose bounds leave the square out: the document
    // would refuse the map, so nothing is made or selected.
    qc::Scene bounded;
    bounded.terrain.bounded = true;
    bounded.terrain.boundsMinX = -2.0f;
    bounded.terrain.boundsMaxX = 2.0f;
    bounded.terrain.boundsMinZ = -2.0f;
    bounded.terrain.boundsMaxZ = 2.0f;
    scene = bounded;
    editor.terrain.selectedWater = 0;
    Lakes();
    EXPECT_FALSE(Click("Novo lago", [&] { return Lakes(); }));
    EXPECT_TRUE(scene.terrain.bodies.empty());
    EXPECT_EQ(editor.terrain.selectedWater, 0);
    EXPECT_EQ(editor.status.rfind("O mapa recusou a mudança", 0), 0u) << editor.status;
    // The river does not fit there either, and says so rather than the limit.
    EXPECT_FALSE(Click("Novo rio", [&] { return Lakes(); }));
    EXPECT_NE(editor.status, "Limite de 16 corpos d'água por mapa.");
}

TEST_F(WaterPanelsTest, DeletingARiverSendsItsWaterfallsBackToAutomatic) {
    int id = 0;
    ASSERT_TRUE(lakes::CreateRiver(scene, 0, 0, nullptr, id));
    qc::Waterfall a, b;
    a.id = 50;
    a.to = id;
    b.id = 51;
    b.from = id;
    scene.waterfalls = {a, b};
    scene.nextId = 52;
    editor.terrain.selectedWater = id;
    Section();
    EXPECT_TRUE(Drawn("Excluir rio"));
    EXPECT_TRUE(Click("Excluir rio", [&] { return Section(); }));
    EXPECT_TRUE(scene.terrain.bodies.empty());
    EXPECT_EQ(scene.waterfalls[0].to, 0);
    EXPECT_EQ(scene.waterfalls[1].from, 0);
    EXPECT_EQ(editor.status, "Rio excluído. Ctrl Z desfaz.");
    EXPECT_EQ(editor.terrain.selectedWater, 0);
}

TEST_F(WaterPanelsTest, ALakeOverLowGroundWarnsWithItsShare) {
    scene.terrain.Fill([](float x, float) { return x < 0.0f ? -5.0f : 5.0f; });
    int id = 0;
    ASSERT_TRUE(lakes::Create(scene, 0.0f, 0.0f, 0.0f, id));
    editor.terrain.selectedWater = id;
    Section();
    // Half the outline stands over ground 5 m below the water; the notice
    // wraps, so its first line is looked for.
    const auto warning = std::find_if(h.texts.begin(), h.texts.end(), [](const std::string& t) {
        return t.rfind("50% do contorno", 0) == 0;
    });
    EXPECT_NE(warning, h.texts.end());
}

TEST_F(WaterPanelsTest, AddingAWaterfallArmsPlacementUnlessTheMapRefusesIt) {
    Falls();
    EXPECT_TRUE(Drawn("Queda procedural, sem texturas externas."));
    EXPECT_TRUE(Click("Adicionar cachoeira", [&] { return Falls(); }));
    ASSERT_EQ(scene.waterfalls.size(), 1u);
    EXPECT_EQ(editor.waterfallPanel.selectedWaterfall, scene.waterfalls[0].id);
    EXPECT_TRUE(editor.waterfallPanel.placingWaterfall);
    EXPECT_TRUE(qc::Valid(scene));

    // Sixteen lakes and no map water: the fall would need a 17th body.
    qc::Scene full;
    for (int i = 0; i < 16; ++i) {
        int id = 0;
        ASSERT_TRUE(lakes::Create(full, 0.0f, 0.0f, 0.0f, id));
    }
    scene = full;
    editor.waterfallPanel = WaterfallPanelState{};
    EXPECT_FALSE(Click("Adicionar cachoeira", [&] { return Falls(); }));
    EXPECT_TRUE(scene.waterfalls.empty());
    EXPECT_FALSE(editor.waterfallPanel.placingWaterfall);
    EXPECT_EQ(editor.waterfallPanel.selectedWaterfall, 0);
}

TEST_F(WaterPanelsTest, TickingTheMapWaterOnCreatesItOnce) {
    scene.nextId = 7;
    Tab();
    EXPECT_TRUE(Click("Ligada", [&] { return Tab(); }));
    ASSERT_EQ(scene.terrain.bodies.size(), 1u);
    EXPECT_EQ(scene.terrain.bodies[0].id, 7);
    EXPECT_TRUE(scene.terrain.bodies[0].enabled);
    EXPECT_FLOAT_EQ(scene.terrain.bodies[0].level, -0.17f);
    EXPECT_EQ(scene.nextId, 8);
}

// Every row's plus control, found by the probe, steps its own value by its
// own step: a wrong id, step or record shows here.
TEST_F(WaterPanelsTest, ThePlusProbeOfEachRowStepsThatRow) {
    qc::WaterBody sea;
    sea.id = 1;
    sea.kind = qc::WaterBody::Sea;
    sea.level = 0.0f;
    sea.swellHeight = 1.0f;
    sea.swellPeriod = 8.0f;
    sea.swellDirection = 90.0f;
    scene.terrain.bodies = {sea};
    scene.nextId = 2;
    struct Row {
        int row;
        float qc::WaterBody::*field;
        float step;
    } rows[] = {{0, &qc::WaterBody::level, 0.1f},        {1, &qc::WaterBody::clarity, 0.2f},
                {2, &qc::WaterBody::waves, 0.1f},        {3, &qc::WaterBody::speed, 0.25f},
                {4, &qc::WaterBody::foam, 0.1f},         {5, &qc::WaterBody::swellHeight, 0.1f},
                {6, &qc::WaterBody::swellPeriod, 0.5f},  {7, &qc::WaterBody::swellDirection, 5.0f},
                {8, &qc::WaterBody::textureScale, 0.25f}};
    for (const Row& r : rows) {
        Tab();
        const Vector2 plus = editor.TestWaterPlus(h.ui, r.row);
        ASSERT_GE(plus.x, 0.0f) << r.row;
        const float before = scene.terrain.bodies[0].*r.field;
        h.input.MoveMouse(plus);
        h.Press();
        EXPECT_TRUE(Tab()) << r.row;
        h.Release();
        Tab();
        EXPECT_NEAR(scene.terrain.bodies[0].*r.field, before + r.step, 1e-4f) << r.row;
    }
    // No row past the last, and the sea's rows go with the sea.
    EXPECT_EQ(editor.TestWaterPlus(h.ui, 9).x, -1.0f);
    scene.terrain.bodies[0].kind = qc::WaterBody::Lake;
    Tab();
    EXPECT_EQ(editor.TestWaterPlus(h.ui, 5).x, -1.0f);
    EXPECT_GE(editor.TestWaterPlus(h.ui, 4).x, 0.0f);
    EXPECT_EQ(scene.terrain.bodies.size(), 1u);
}

// The material importers of the tab, with the dialog answered by the test.
class WaterMaterialTest : public ::testing::Test {
protected:
    WaterMaterialTest() : world(quorin::test::ScratchPaths(dir)), runtime(world, scheduler) {
        qc::Scene scene = qc::BlankScene("Mapa", 64.0f, 64.0f, false);
        scene.terrain.bodies.clear();
        world.document.Reset(scene);
        ctx = &editor.Context(world);
        editor.ToggleTerrain(*ctx, 3);
        quorin::test::WriteFileBytes(dir / "agua.png",
                                     quorin::test::SolidPng(4, 4, 128, 128, 255, 255));
        qc::SetFilePicker([this](qc::NativeWindow, const qc::PickerRequest& request) {
            asked.push_back(request.multiple);
            qc::PickerAnswer answer;
            answer.status = answerWith.empty() ? qc::PickerAnswer::Status::Cancelled
                                               : qc::PickerAnswer::Status::Chosen;
            answer.paths = answerWith;
            return answer;
        });
    }
    ~WaterMaterialTest() override {
        qc::SetFilePicker({});
        runtime.Release();
    }
    void Panel() {
        h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
    }
    bool Click(const std::string& name) {
        Panel();
        const auto it = std::find_if(h.notes.begin(), h.notes.end(),
                                     [&](const auto& n) { return n.name == name; });
        if (it == h.notes.end()) return false;
        h.input.MoveMouse(
            {it->rect.x + 0.5f * it->rect.width, it->rect.y + 0.5f * it->rect.height});
        h.Press();
        h.notes.clear();
        Panel();
        h.Release();
        Panel();
        return true;
    }
    const qc::WaterBody* MapWater() const {
        for (const qc::WaterBody& b : world.document.scene.terrain.bodies)
            if (b.kind != qc::WaterBody::River && b.outline.empty()) return &b;
        return nullptr;
    }

    quorin::test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;  // the layout tab lists the library through it
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
    std::vector<std::filesystem::path> answerWith;
    std::vector<bool> asked;
};

TEST_F(WaterMaterialTest, TheNormalImportCreatesAHiddenMapWaterAsOneStep) {
    // A cancelled dialog changes nothing.
    ASSERT_TRUE(Click("Importar normal"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0]);  // one file for one slot
    EXPECT_EQ(MapWater(), nullptr);

    answerWith = {dir / "agua.png"};
    ASSERT_TRUE(Click("Importar normal"));
    const qc::WaterBody* water = MapWater();
    ASSERT_NE(water, nullptr);
    EXPECT_FALSE(water->enabled);
    EXPECT_TRUE(water->maps[0].empty());
    EXPECT_FALSE(water->maps[1].empty());
    EXPECT_EQ(editor.status.rfind("Material de água aplicado. Ctrl S salva; Ctrl Z desfaz.", 0), 0u)
        << editor.status;
    EXPECT_TRUE(std::filesystem::exists(world.paths.Terrain() / water->maps[1]));
    // One undo takes the whole import back.
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(MapWater(), nullptr);
}

TEST_F(WaterMaterialTest, TheWholeMaterialImportAsksForSeveralFiles) {
    answerWith = {dir / "agua.png"};
    ASSERT_TRUE(Click("Importar material de água..."));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0]);
    ASSERT_NE(MapWater(), nullptr);
    // Drawn on its own, without a context, the tab shows the importers
    // disabled: a press opens no dialog.
    qc::Scene scene = world.document.scene;
    bool falls = false;
    h.Frame([&](UI& ui) {
        float y = 0.0f;
        editor.DrawWaterTab(ui, scene, y, falls);
    });
    const auto it = std::find_if(h.notes.begin(), h.notes.end(), [](const auto& n) {
        return n.name == "Importar material de água...";
    });
    ASSERT_NE(it, h.notes.end());
    h.input.MoveMouse({it->rect.x + 4.0f, it->rect.y + 4.0f});
    h.Press();
    h.Frame([&](UI& ui) {
        float y = 0.0f;
        editor.DrawWaterTab(ui, scene, y, falls);
    });
    h.Release();
    EXPECT_EQ(asked.size(), 1u);
}

// The tool panel's body hands the water and layout tabs to the terrain panel:
// its rows are recorded for the probes, and leaving the water tab disarms the
// waterfall placement in the next frame.
TEST_F(WaterMaterialTest, TheToolPanelDrawsTheWaterAndLayoutTabsThroughTheTerrainPanel) {
    auto body = [&] { h.Frame([&](UI& ui) { editor.DrawShapeTabs(*ctx, ui); }); };
    body();
    EXPECT_GE(editor.TestWaterPlus(h.ui, 1).x, 0.0f);
    EXPECT_GT(editor.toolContentHeight, 300.0f);
    editor.waterfallPanel.placingWaterfall = true;
    editor.ToggleTerrain(*ctx, 4);
    body();
    EXPECT_FALSE(editor.waterfallPanel.placingWaterfall);
    EXPECT_EQ(editor.TestWaterPlus(h.ui, 1).x, -1.0f);
    // The relief, materials and plants tabs are the frame's own call.
    editor.ToggleTerrain(*ctx, 0);
    editor.terrain.records.push_back({301, Rectangle{1.0f, 1.0f, 10.0f, 10.0f}});
    body();
    EXPECT_EQ(editor.terrain.records.size(), 1u);
}

}  // namespace
}  // namespace quorin::editor
