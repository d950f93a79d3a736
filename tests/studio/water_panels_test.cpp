// The water tab's sections drawn frame by frame: the bodies' list and its
// creation buttons, the selected body's section, the waterfalls group and
// the target water that a map without map water gets at its first edit.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/lakes.h"
#include "studio/map_editor.h"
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

}  // namespace
}  // namespace quorin::editor
