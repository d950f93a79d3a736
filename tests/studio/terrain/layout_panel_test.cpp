// The layout tab drawn frame by frame: features made under the camera and
// selected, the limits, generator reports on the status line, refusals that
// leave the map as it was, the building kit and houses, and the compose button.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/foundation/jobs.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drives the features panel one frame at a time and checks both the map it edits and the text it
// shows. The fixture hands the panel its own `scene`, which the tests fill and read directly,
// while the world's document stays the empty scene it was reset to. Click finds a control among
// the notes of the last frame, so a test draws before the first press and again after it changes
// the scene or selection by hand.
qc::Scene Relief(float size) {
    qc::Scene scene;
    scene.terrain.width = scene.terrain.depth = size;
    // 65 samples make 64 steps along a side, so a 1024 m map has one every 16 m.
    scene.terrain.samples = 65;
    scene.terrain.Fill([](float, float) { return 1.0f; });
    return scene;
}

class LayoutPanelTest : public ::testing::Test {
protected:
    LayoutPanelTest() : world(quorin::test::ScratchPaths(dir)), runtime(world, scheduler) {
        world.document.Reset(qc::Scene{});
        editor.files.workingFolder = dir.Path();
        scene = Relief(1024.0f);
        editor.camera.target = {0.0f, 1.0f, 0.0f};
    }
    bool Draw() {
        bool changed = false;
        // Cleared before each frame, so a request left from an earlier one cannot pass for this
        // frame's.
        commit = false;
        h.Frame([&](UI& ui) {
            float y = 0.0f;
            changed = editor.DrawFeaturesPanel(editor.Context(world), ui, scene, y, commit);
            // The panel advances y from zero as it lays out its rows, which leaves the height it
            // used.
            height = y;
        });
        return changed;
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    // Presses the control noted under that name in the last frame.
    bool Click(const std::string& name) {
        // The notes hold the rectangles of the frame already drawn; a control that was not in it
        // fails the test here instead of pressing at some arbitrary point.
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
        // The release frame goes through Draw, which clears `commit`, so the press frame's answer
        // is set aside and put back. The texts that Drawn searches afterwards are those of the
        // release frame, already showing the result of the press.
        const bool requested = commit;
        h.Release();
        Draw();
        commit = requested;
        return r;
    }

    // Runs before the members are destroyed, so the runtime is released while the world and
    // scheduler it was built on still exist.
    ~LayoutPanelTest() override { runtime.Release(); }

    // Declaration order matters: the world takes its paths from this folder and the runtime takes
    // the world and scheduler, and destruction runs in reverse, so the folder goes last.
    quorin::test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    MapEditor editor;
    test::UiHarness h{1.0f};
    qc::Scene scene;
    bool commit = false;
    float height = 0.0f;
};

TEST_F(LayoutPanelTest, AMapWithoutReliefShowsOnlyTheNotice) {
    // Replaces the filled relief with a fresh scene whose terrain was never filled.
    scene = qc::Scene{};
    EXPECT_FALSE(Draw());
    // The two bounds bracket a short notice: something was laid out, but far less than the feature
    // groups would take.
    EXPECT_GT(height, 30.0f);
    EXPECT_LT(height, 120.0f);
    EXPECT_FALSE(Drawn("Estradas"));
}

TEST_F(LayoutPanelTest, ANewRoadRunsThroughTheCameraAndIsSelected) {
    Draw();
    // A true return goes with an edit of the scene's lists. Baking, further down, returns false
    // and raises `commit` instead, so the two signals are checked apart.
    EXPECT_TRUE(Click("Nova estrada"));
    ASSERT_EQ(scene.roads.size(), 1u);
    // Refers into scene.roads, so it must not be read after the delete below empties that list.
    const qc::SceneRoad& road = scene.roads[0];
    ASSERT_EQ(road.nodes.size(), 3u);
    EXPECT_FLOAT_EQ(road.nodes[0].x, -100.0f);
    EXPECT_FLOAT_EQ(road.nodes[1].x, 0.0f);
    EXPECT_FLOAT_EQ(road.nodes[2].x, 100.0f);
    EXPECT_FLOAT_EQ(road.nodes[0].width, 6.0f);
    EXPECT_EQ(road.name, "Estrada 1");
    EXPECT_EQ(editor.features.selected, road.id);
    EXPECT_EQ(editor.features.kind, FeaturesPanelState::Kind::Road);
    // The nodes at -100, 0 and 100 lie on one line, which gives the 200 m.
    EXPECT_TRUE(Drawn("3 nós · 200 m"));
    EXPECT_TRUE(Drawn("Largura (nó 1)"));

    // Baking reports on the status line and asks for a commit.
    EXPECT_FALSE(Click("Assar no relevo"));
    EXPECT_TRUE(commit);
    EXPECT_EQ(editor.status.rfind("Estrada assada", 0), 0u) << editor.status;
    EXPECT_NE(editor.status.find(". Ctrl Z desfaz."), std::string::npos);

    EXPECT_TRUE(Click("Excluir"));
    EXPECT_TRUE(scene.roads.empty());
    // Zero means that nothing is selected.
    EXPECT_EQ(editor.features.selected, 0);
    EXPECT_EQ(editor.status, "Estrada excluída; o relevo assado fica. Ctrl Z desfaz.");
}

TEST_F(LayoutPanelTest, LimitsRefuseTheNextFeature) {
    // Fills the list exactly to the limit without the button, so the single press below asks for
    // road 65.
    for (int i = 0; i < 64; ++i) {
        qc::SceneRoad r;
        r.id = scene.nextId++;
        r.name = "E";
        r.nodes = {{0, 0}, {1, 0}};
        scene.roads.push_back(r);
    }
    Draw();
    EXPECT_FALSE(Click("Nova estrada"));
    EXPECT_EQ(scene.roads.size(), 64u);
    EXPECT_EQ(editor.status, "Limite de 64 estradas por mapa.");
}

TEST_F(LayoutPanelTest, ARegionInUseIsNotDeletedAndScatterNeedsARecentAsset) {
    Draw();
    EXPECT_TRUE(Click("Nova região"));
    ASSERT_EQ(scene.regions.size(), 1u);
    // A square of half-size 100 around the camera's point.
    EXPECT_FLOAT_EQ(scene.regions[0].polygon[0].x, -100.0f);
    EXPECT_FLOAT_EQ(scene.regions[0].polygon[2].z, 100.0f);
    // No asset was put in the library's recent list, so the press is refused and the scene keeps
    // no half-made rule.
    EXPECT_FALSE(Click("Nova distribuição"));
    EXPECT_TRUE(scene.scatters.empty());
    EXPECT_EQ(editor.status,
              "Escolha um asset na biblioteca primeiro: ele vira o da distribuição.");
    // Built by hand because the button refused. Its `region` holds the new region's id, and that
    // link is what blocks the delete; the region itself is still the selected feature.
    qc::SceneScatter rule;
    rule.id = scene.nextId++;
    rule.name = "D";
    rule.region = scene.regions[0].id;
    rule.assets = {{"pedra", 1.0f}};
    scene.scatters.push_back(rule);
    const auto before = scene.regions;
    Draw();
    EXPECT_FALSE(Click("Excluir"));
    EXPECT_TRUE(scene.regions == before);
    EXPECT_EQ(editor.status.rfind("A regra de distribuicao ", 0), 0u) << editor.status;
}

TEST_F(LayoutPanelTest, HousesNeedTheKitAndListTheirSize) {
    // Width, depth and floors are left at their defaults, which the row prints as 8,0 × 6,0 m and
    // one floor. The house is listed even though the kit is not installed.
    qc::SceneBuilding b;
    b.id = scene.nextId++;
    b.name = "Casa 1";
    scene.buildings.push_back(b);
    Draw();
    EXPECT_TRUE(Drawn("Instalar o kit de construção"));
    EXPECT_FALSE(Drawn("Nova casa"));
    EXPECT_TRUE(Drawn("8,0 × 6,0 m · 1 andar"));
}

TEST_F(LayoutPanelTest, ComposingNeedsOneRootWithChildren) {
    // The group has to be open for Click to find its button. Two selected ids can never be a
    // single root, whatever they refer to.
    editor.features.compositesOpen = true;
    editor.selection.ids = {1, 2};
    Draw();
    EXPECT_FALSE(Click("Juntar em asset composto"));
    EXPECT_EQ(editor.status,
              "Selecione na Hierarquia só a raiz de um grupo (um objeto com "
              "filhos) para juntar num asset composto.");
}

// While the editor measures, the panel's controls leave anchors for outside
// probes: the group headers, the delete button of the selected feature and the
// remove button of each asset of a rule with several; none otherwise.
TEST_F(LayoutPanelTest, AnchorsAreRecordedOnlyWhileMeasuring) {
    qc::SceneRegion region;
    region.id = scene.nextId++;
    region.name = "Campo";
    region.polygon = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}, {-5.0f, 5.0f}};
    qc::SceneScatter rule;
    rule.id = scene.nextId++;
    rule.name = "Pedras";
    rule.polygon = region.polygon;
    rule.assets = {{"pedra", 1.0f}, {"tronco", 0.5f}};
    scene.regions = {region};
    scene.scatters = {rule};
    // Selecting the rule brings up its delete button and the remove button of each asset.
    editor.features.kind = FeaturesPanelState::Kind::Scatter;
    editor.features.selected = rule.id;
    auto anchored = [&](const std::string& name) {
        return std::any_of(editor.anchors.begin(), editor.anchors.end(),
                           [&](const ControlAnchor& a) { return a.name == name; });
    };
    Draw();
    EXPECT_TRUE(editor.anchors.empty());
    EXPECT_TRUE(Drawn("1 / 64"));  // the regions' count beside their header

    editor.measuring = true;
    Draw();
    for (const char* name :
         {"grupo:Estradas", "grupo:Regiões", "grupo:Distribuição", "grupo:Construções",
          "grupo:Compostos", "Excluir", "Tirar pedra", "Tirar tronco"}) {
        EXPECT_TRUE(anchored(name)) << name;
    }
    // The remove anchor lies where the button takes the press.
    const auto it = std::find_if(editor.anchors.begin(), editor.anchors.end(),
                                 [](const ControlAnchor& a) { return a.name == "Tirar pedra"; });
    ASSERT_NE(it, editor.anchors.end());
    // Pressed by hand instead of through Click, because the position has to come from the anchor
    // and not from the harness's note.
    h.input.MoveMouse({it->rect.x + 0.5f * it->rect.width, it->rect.y + 0.5f * it->rect.height});
    h.Press();
    // Clearing invalidates `it`, so the pointer is placed first. The test empties the list itself
    // before a frame, so a stale anchor cannot satisfy or spoil a later check.
    editor.anchors.clear();
    EXPECT_TRUE(Draw());
    h.Release();
    ASSERT_EQ(scene.scatters[0].assets.size(), 1u);
    EXPECT_EQ(scene.scatters[0].assets[0].asset, "tronco");
    // One asset left: it cannot be removed, so it has no anchor.
    editor.anchors.clear();
    Draw();
    EXPECT_FALSE(anchored("Tirar tronco"));
}

}  // namespace
}  // namespace quorin::editor
