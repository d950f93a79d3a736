// The screen-probe dump: its lines against the frame the editor has just
// drawn (anchors, status bar slots, probes, mode) at a scale where layout
// units and pixels differ, the atomic rewrite, and the real program writing
// the file when the variable names one.

#include "studio/shell/screen_probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/assets/library_layout.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "tests/studio/library_fixture.h"
#include "tests/studio/shell/screen_probe_support.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;
using quorin::test::probes::Fields;
using quorin::test::probes::Find;
using quorin::test::probes::ParseProbes;

long Whole(float v) { return std::lround(v); }

std::vector<std::string> Rect(Rectangle r) {
    return {std::to_string(Whole(r.x)), std::to_string(Whole(r.y)), std::to_string(Whole(r.width)),
            std::to_string(Whole(r.height))};
}

class ScreenProbesTest : public ::testing::Test {
protected:
    ScreenProbesTest() : h(1.5f), world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
        h.ui.shared->canvasSize = {1280.0f, 800.0f};
        editor.screenSize = {1280.0f, 800.0f};
        editor.measuring = true;
        editor.uiScaleSetting = 1.5f;
    }
    // One editor frame as the loop draws it, then its dump.
    std::vector<Fields> Frame(std::uint64_t number = 7) {
        h.painter.Clear();
        h.router().Feed(nullptr);
        editor.Resize(h.ui);
        editor.Draw(*ctx, h.ui);
        h.input.NextFrame();
        text =
            ScreenProbes::Text(editor, *ctx, h.ui, world.document, ProbeFrame{number, 1920, 1200});
        return ParseProbes(text);
    }

    test::UiHarness h;
    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    std::string text;
};

TEST_F(ScreenProbesTest, LinesDescribeTheDrawnFrameInPixels) {
    editor.OpenMaps(*ctx, false);
    const std::vector<Fields> lines = Frame();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), (Fields{"quadro", "7"}));
    EXPECT_EQ(lines[1], (Fields{"janela", "1920", "1200", "1.5"}));
    EXPECT_EQ(lines.back()[0], "modo");

    // Every anchor of the frame, in drawing order, with its pixel rectangle.
    ASSERT_FALSE(editor.anchors.empty());
    std::vector<Fields> anchors;
    for (const Fields& f : lines) {
        if (f[0] == "ancora") anchors.push_back(f);
    }
    ASSERT_EQ(anchors.size(), editor.anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const ControlAnchor& a = editor.anchors[i];
        Fields want{"ancora", a.name, std::to_string(a.index)};
        for (const std::string& v : Rect(a.rect)) want.push_back(v);
        EXPECT_EQ(anchors[i], want) << i;
    }
    EXPECT_TRUE(Find(lines, "ancora", "Mapas/Limpar").has_value()) << text;

    // The status bar's filled slots, layout units turned into pixels.
    int slots = 0;
    for (std::size_t slot = 0; slot < editor.statusTexts.size(); ++slot) {
        if (editor.statusTexts[slot].empty()) continue;
        ++slots;
        const std::optional<Fields> f = Find(lines, "barra", std::to_string(slot));
        ASSERT_TRUE(f.has_value()) << slot << "\n" << text;
        ASSERT_EQ(f->size(), 7u);
        EXPECT_EQ((*f)[2], editor.statusTexts[slot]);
        const Rectangle r = editor.statusRects[slot];
        EXPECT_EQ(Fields(f->begin() + 3, f->end()), Rect(h.ui.R(r.x, r.y, r.width, r.height)));
    }
    EXPECT_GE(slots, 3);

    // The probes, as the editor's own Test* members answer them.
    auto probe = [&](const std::string& name) {
        const std::optional<Fields> f = Find(lines, "sonda", name);
        EXPECT_TRUE(f.has_value()) << name << "\n" << text;
        return f.value_or(Fields{});
    };
    const Vector2 save = editor.TestToolbarSave(h.ui);
    ASSERT_GT(save.x, 0.0f);
    EXPECT_EQ(probe("TestToolbarSave"),
              (Fields{"sonda", "TestToolbarSave", std::to_string(Whole(save.x)),
                      std::to_string(Whole(save.y))}));
    for (int menu : {0, 5, 10, 7, 25}) {
        const Vector2 p = editor.TestMenuTitle(h.ui, menu);
        const std::string name = "TestMenuTitle/" + std::to_string(menu);
        EXPECT_EQ(probe(name),
                  (Fields{"sonda", name, std::to_string(Whole(p.x)), std::to_string(Whole(p.y))}));
    }
    for (int axis = 0; axis < 3; ++axis) {
        const Vector2 p = editor.TestViewAxis(h.ui, axis);
        const std::string name = "TestViewAxis/" + std::to_string(axis);
        EXPECT_EQ(probe(name),
                  (Fields{"sonda", name, std::to_string(Whole(p.x)), std::to_string(Whole(p.y))}));
    }
    EXPECT_TRUE(Find(lines, "sonda", "TestMapsApply").has_value());
}

TEST_F(ScreenProbesTest, OpenMenuPaletteAndModeFollowTheEditor) {
    Frame();
    const std::optional<Fields> clean =
        Find(Frame(), "modo", std::to_string(static_cast<int>(editor.CurrentMode())));
    ASSERT_TRUE(clean.has_value()) << text;
    EXPECT_EQ((*clean)[2], "0");
    EXPECT_EQ((*clean)[3], std::to_string(world.document.revision));

    qc::Scene rainy = world.document.scene;
    rainy.environment.rain = 0.5f;
    ASSERT_TRUE(world.document.Apply(rainy));
    // A title probe turns into the rows of its menu once that menu is open.
    editor.menus.openMenu = 0;
    std::vector<Fields> lines = Frame();
    const std::optional<Fields> dirty = Find(lines, "modo", (*clean)[1]);
    ASSERT_TRUE(dirty.has_value());
    EXPECT_EQ((*dirty)[2], "1");
    EXPECT_EQ((*dirty)[3], std::to_string(world.document.revision));
    int rows = 0;
    for (const MenuItem& item : editor.MenuItems(*ctx, 0)) {
        if (item.separator || !item.enabled || item.label.empty()) continue;
        ++rows;
        const std::optional<Fields> f = Find(lines, "sonda", "TestMenuItem/" + item.label);
        ASSERT_TRUE(f.has_value()) << item.label << "\n" << text;
        const Vector2 p = editor.TestMenuItem(*ctx, h.ui, item.command, item.argument);
        EXPECT_EQ((*f)[2], std::to_string(Whole(p.x))) << item.label;
        EXPECT_EQ((*f)[3], std::to_string(Whole(p.y))) << item.label;
        EXPECT_GT(p.x, 0.0f) << item.label;
    }
    EXPECT_GT(rows, 3);
    editor.menus.openMenu = -1;

    editor.OpenPalette(*ctx);
    lines = Frame();
    ASSERT_FALSE(editor.palette.paletteRows.empty());
    const std::optional<Fields> first = Find(lines, "sonda", "TestPaletteRow/0");
    ASSERT_TRUE(first.has_value()) << text;
    EXPECT_EQ((*first)[2], std::to_string(Whole(editor.TestPaletteRow(0).x)));
}

TEST_F(ScreenProbesTest, TextsStayOnTheirLine) {
    editor.status = "Primeira\tcom tab\ne quebra.";
    const std::vector<Fields> lines = Frame();
    for (const Fields& f : lines) {
        if (f[0] == "barra" || f[0] == "ancora") {
            EXPECT_EQ(f.size(), 7u) << text;
        }
    }
    EXPECT_EQ(text.find("Primeira\t"), std::string::npos);
    EXPECT_EQ(text.find("\ne quebra"), std::string::npos);
}

// Objects seen from above: each object's box centre, the selected ones, the
// shown gizmo's handles as the editor's own probe answers them, the points
// 100 m out along x and z that tell the metres per pixel, and the open
// gesture. An object outside the viewport is not offered.
TEST_F(ScreenProbesTest, ObjectsGizmoHandlesAndGestureForDrivers) {
    Frame();
    qc::Scene scene = qc::BlankScene("Objetos", 64.0f, 64.0f, false);
    for (const auto& [id, x] : {std::pair{1, 0.0f}, std::pair{2, 6.0f}, std::pair{3, 3000.0f}}) {
        qc::SceneObject o;
        o.id = id;
        o.asset = "caixa";
        o.x = x;
        scene.objects.push_back(o);
    }
    scene.nextId = 4;
    world.document.Reset(std::move(scene));
    editor.camera.target = {0, 0, 0};
    editor.camera.distance = 40.0f;
    editor.camera.orthographic = true;
    editor.camera.ChooseView(1);
    editor.transformTool = 1;
    editor.selection.Add(2);
    std::vector<Fields> lines = Frame();
    const GizmoView view = editor.ViewNow();
    auto at = [](Vector2 p) {
        return std::vector<std::string>{std::to_string(Whole(p.x)), std::to_string(Whole(p.y))};
    };
    auto probe = [&](const std::string& name) {
        const std::optional<Fields> f = Find(lines, "sonda", name);
        return f ? std::vector<std::string>(f->begin() + 2, f->end())
                 : std::vector<std::string>{};
    };
    for (int id : {1, 2}) {
        const BoundingBox b = ctx->ObjectBounds(*world.document.Find(id));
        const Vector2 p = view.Screen({(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2,
                                       (b.min.z + b.max.z) / 2});
        EXPECT_EQ(probe("TestObjectCentre/" + std::to_string(id)), at(p)) << text;
    }
    EXPECT_FALSE(Find(lines, "sonda", "TestObjectCentre/3").has_value()) << text;
    EXPECT_EQ(probe("TestSelected/2"), probe("TestObjectCentre/2"));
    EXPECT_FALSE(Find(lines, "sonda", "TestSelected/1").has_value());

    ASSERT_TRUE(editor.GizmoShown(*ctx));
    for (GizmoHandle h : {GizmoHandle::MoveX, GizmoHandle::MoveZ, GizmoHandle::MoveCenter}) {
        const Vector2 p = editor.TestGizmoHandle(*ctx, h);
        ASSERT_GE(p.x, 0.0f);
        EXPECT_EQ(probe("TestGizmoHandle/" + std::to_string(static_cast<int>(h))), at(p)) << text;
    }
    // Seen from above, +x runs to the right and +z down the screen.
    const Vector2 c = view.Screen(editor.SelectionPivot(*ctx));
    const std::vector<std::string> east = probe("TestGizmoMetres/0");
    const std::vector<std::string> south = probe("TestGizmoMetres/2");
    ASSERT_EQ(east.size(), 2u) << text;
    ASSERT_EQ(south.size(), 2u) << text;
    const Vector3 pivot = editor.SelectionPivot(*ctx);
    EXPECT_EQ(east, at(view.Screen({pivot.x + 100.0f, pivot.y, pivot.z})));
    EXPECT_GT(std::stof(east[0]) - c.x, 1000.0f);
    EXPECT_NEAR(std::stof(east[1]), c.y, 1.0f);
    EXPECT_NEAR(std::stof(south[1]) - c.y, std::stof(east[0]) - c.x, 1.0f);
    EXPECT_NEAR(std::stof(south[0]), c.x, 1.0f);
    EXPECT_TRUE(Find(lines, "sonda", "TestGesture/0").has_value()) << text;

    // A press on the X arrow opens an axis move, which the dump names. The
    // turn tool's rings are offered too.
    ASSERT_TRUE(editor.PressGizmo(*ctx, editor.TestGizmoHandle(*ctx, GizmoHandle::MoveX)));
    lines = Frame();
    EXPECT_TRUE(Find(lines, "sonda", "TestGesture/4").has_value()) << text;
    editor.CancelGesture(*ctx);
    editor.transformTool = 2;
    lines = Frame();
    EXPECT_EQ(probe("TestGizmoHandle/6"), at(editor.TestGizmoHandle(*ctx, GizmoHandle::TurnY)));

    // No selection: no gizmo probes at all.
    editor.selection.ids.clear();
    lines = Frame();
    EXPECT_FALSE(Find(lines, "sonda", "TestGizmoHandle/6").has_value()) << text;
    EXPECT_FALSE(Find(lines, "sonda", "TestGizmoMetres/0").has_value()) << text;
}

TEST(ScreenProbesFile, RewritesWholeAndReportsAFailure) {
    quorin::test::TempDir dir;
    const fs::path file = dir.Path() / "sondas.txt";
    ScreenProbes probes(file);
    std::string error;
    ASSERT_TRUE(probes.Write("quadro\t1\n", error)) << error;
    ASSERT_TRUE(probes.Write("quadro\t2\n", error)) << error;
    EXPECT_EQ(quorin::test::ReadFileBytes(file), "quadro\t2\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "sondas.txt.tmp"));

    ScreenProbes nowhere(dir.Path() / "falta" / "sondas.txt");
    EXPECT_FALSE(nowhere.Write("quadro\t1\n", error));
    EXPECT_NE(error.find("Não foi possível"), std::string::npos) << error;
    EXPECT_EQ(error.back(), '.');

    // The variable names the file; unset or empty, nothing is dumped.
    ::setenv("QUORIN_SONDAS", file.string().c_str(), 1);
    EXPECT_EQ(ScreenProbes::FromEnvironment().File(), file);
    ::setenv("QUORIN_SONDAS", "", 1);
    EXPECT_FALSE(ScreenProbes::FromEnvironment().Active());
    ::unsetenv("QUORIN_SONDAS");
    EXPECT_FALSE(ScreenProbes::FromEnvironment().Active());
}

// The real program under the display: a capture run with the variable set
// leaves the dump of its last frame.
TEST(ScreenProbesProgram, TheRealEditorWritesTheDump) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    quorin::test::TempDir project;
    fs::create_directories(project.Path() / "maps");
    fs::create_directories(project.Path() / "assets");
    const fs::path file = project.Path() / "sondas.txt";
    const fs::path shot = project.Path() / "captura.png";
    const fs::path output = project.Path() / "saida.txt";
    const pid_t pid = quorin::test::probes::StartProgram(
        QUORIN_STUDIO, {"--editor-capture", "--output", shot.string()}, project.Path(), output,
        {{"QUORIN_SONDAS", file.string()}});
    ASSERT_EQ(quorin::test::probes::WaitProgram(pid, 240), 0)
        << quorin::test::ReadFileBytes(output);
    const std::vector<Fields> lines = ParseProbes(quorin::test::ReadFileBytes(file));
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0], "quadro");
    EXPECT_GE(std::stoi(lines[0][1]), 4);
    const std::optional<Fields> window = Find(lines, "janela", "1440");
    ASSERT_TRUE(window.has_value()) << quorin::test::ReadFileBytes(file);
    const std::optional<Fields> save = Find(lines, "sonda", "TestToolbarSave");
    ASSERT_TRUE(save.has_value());
    EXPECT_GT(std::stoi((*save)[2]), 0);
    EXPECT_GT(std::stoi((*save)[3]), 0);
    EXPECT_TRUE(Find(lines, "barra", "9").has_value() || Find(lines, "barra", "1").has_value());
    EXPECT_FALSE(fs::exists(project.Path() / "sondas.txt.tmp"));
}

// The water and layout tabs' handles appear only while their tab is shown,
// each where the editor's own probe puts it: every vertex and edge middle of
// the selected lake, the water tab's plus steps and its new-body buttons,
// then every point and segment middle of the selected road.
TEST_F(ScreenProbesTest, WaterAndLayoutHandlesFollowTheirTab) {
    // The layout tab reads the library's table through the world's runtime.
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    struct Runtime {
        qc::WorldRuntime runtime;
        ~Runtime() { runtime.Release(); }
    } held{qc::WorldRuntime(world, scheduler)};
    qc::Scene scene = world.document.scene;
    ASSERT_FALSE(scene.terrain.heights.empty());
    int lake = 0;
    ASSERT_TRUE(lakes::Create(scene, 0.0f, 0.0f, lakes::GroundOf(scene.terrain, 0.0f, 0.0f), lake));
    qc::SceneRoad road;
    road.id = scene.nextId++;
    road.name = "Estrada 1";
    for (float x : {-10.0f, 0.0f, 10.0f}) {
        qc::RoadNode n;
        n.x = x;
        n.z = 4.0f;
        n.width = 6.0f;
        road.nodes.push_back(n);
    }
    scene.roads.push_back(road);
    ASSERT_TRUE(world.document.Apply(scene));
    const qc::WaterBody* body = nullptr;
    for (const qc::WaterBody& b : world.document.scene.terrain.bodies)
        if (b.id == lake) body = &b;
    ASSERT_NE(body, nullptr);
    const std::size_t vertices = body->outline.size();
    ASSERT_GE(vertices, 3u);
    auto expectAt = [&](const std::vector<Fields>& lines, const std::string& name, Vector2 p) {
        const std::optional<Fields> f = Find(lines, "sonda", name);
        ASSERT_TRUE(f.has_value()) << name << "\n" << text;
        EXPECT_EQ((*f)[2], std::to_string(Whole(p.x))) << name;
        EXPECT_EQ((*f)[3], std::to_string(Whole(p.y))) << name;
    };

    // Objects mode: neither tab's probes.
    editor.terrain.selectedWater = lake;
    std::vector<Fields> lines = Frame();
    EXPECT_FALSE(Find(lines, "sonda", "TestLakeHandle/0").has_value()) << text;
    EXPECT_FALSE(Find(lines, "sonda", "TestWaterPlus/0").has_value()) << text;

    editor.SetMode(*ctx, MapEditor::Mode::Water);
    editor.terrain.selectedWater = lake;
    Frame();
    lines = Frame();
    int shown = 0;
    for (std::size_t i = 0; i < vertices; ++i) {
        const Vector2 p = editor.TestLakeHandle(*ctx, h.ui, i, false);
        if (p.x >= 0.0f) ++shown;
        expectAt(lines, "TestLakeHandle/" + std::to_string(i), p);
        expectAt(lines, "TestLakeHandle/m" + std::to_string(i),
                 editor.TestLakeHandle(*ctx, h.ui, i, true));
    }
    EXPECT_GT(shown, 0) << "the lake under the camera shows no handle";
    EXPECT_FALSE(Find(lines, "sonda", "TestLakeHandle/" + std::to_string(vertices)).has_value());
    EXPECT_FALSE(Find(lines, "sonda", "TestFeatureHandle/0").has_value());
    const Vector2 plus = editor.TestWaterPlus(h.ui, 0);
    ASSERT_GE(plus.x, 0.0f) << "the level row has no plus step";
    expectAt(lines, "TestWaterPlus/0", plus);
    for (const char* name : {"Novo lago", "Novo rio"}) {
        EXPECT_NE(quorin::test::FindAnchor(editor.anchors, name), nullptr) << name;
    }
    // The waterfalls' add button, when the water tab's scroll shows it, is
    // where the group drew it; scrolled out of sight it has no probe.
    const Vector2 add = editor.waterfallPanel.controls[2];
    if (add.x >= 0.0f) {
        expectAt(lines, "TestWaterfallAdd", add);
    } else {
        EXPECT_FALSE(Find(lines, "sonda", "TestWaterfallAdd").has_value()) << text;
    }
    editor.terrain.waterBodyOpen = false;
    editor.terrain.waterMaterialOpen = false;
    editor.terrain.waterListOpen = false;
    Frame();
    lines = Frame();
    ASSERT_GE(editor.waterfallPanel.controls[2].x, 0.0f) << "the add button is out of sight";
    expectAt(lines, "TestWaterfallAdd", editor.waterfallPanel.controls[2]);

    editor.SetMode(*ctx, MapEditor::Mode::Layout);
    editor.features.kind = FeaturesPanelState::Kind::Road;
    editor.features.selected = road.id;
    Frame();
    lines = Frame();
    for (std::size_t i = 0; i < 3; ++i) {
        expectAt(lines, "TestFeatureHandle/" + std::to_string(i),
                 editor.TestFeatureHandle(*ctx, h.ui, i, false));
        EXPECT_GE(editor.TestFeatureHandle(*ctx, h.ui, i, false).x, 0.0f) << i;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        expectAt(lines, "TestFeatureHandle/m" + std::to_string(i),
                 editor.TestFeatureHandle(*ctx, h.ui, i, true));
    }
    EXPECT_FALSE(Find(lines, "sonda", "TestFeatureHandle/3").has_value());
    EXPECT_FALSE(Find(lines, "sonda", "TestFeatureHandle/m2").has_value());
    EXPECT_FALSE(Find(lines, "sonda", "TestLakeHandle/0").has_value());
    EXPECT_FALSE(Find(lines, "sonda", "TestWaterfallAdd").has_value());
    // The layout tab's list rows are anchored by name for a click from outside.
    EXPECT_NE(quorin::test::FindAnchor(editor.anchors, "linha:Estrada 1"), nullptr);
}

// Terrain mode: the ground's centre where a stroke is aimed, the brush of an
// open stroke only while it is open, the tab probes, and the panel's recorded
// controls with the two import buttons that open the file picker.
TEST_F(ScreenProbesTest, TerrainModeAimsStrokesAndImportButtons) {
    std::vector<Fields> lines = Frame();
    for (const char* name : {"TestTerrainCentre", "TestTerrainTab/0", "TestTerrainStroke"}) {
        EXPECT_FALSE(Find(lines, "sonda", name).has_value()) << name << " outside terrain mode";
    }
    auto at = [&](const std::string& name) {
        const std::optional<Fields> f = Find(lines, "sonda", name);
        EXPECT_TRUE(f.has_value()) << name << "\n" << text;
        if (!f) return Vector2{-9.0f, -9.0f};
        return Vector2{std::stof((*f)[2]), std::stof((*f)[3])};
    };
    auto same = [](Vector2 a, Vector2 b) {
        return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y);
    };

    // The blank map has no material layer; a layer is what the import fills.
    qc::Scene layered = world.document.scene;
    layered.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
    ASSERT_TRUE(world.document.Apply(layered));
    editor.ToggleTerrain(*ctx, 1);
    Frame();
    lines = Frame();
    for (int tab = 0; tab < 5; ++tab) {
        EXPECT_TRUE(same(at("TestTerrainTab/" + std::to_string(tab)), {-1.0f, -1.0f})) << tab;
    }
    const qc::Terrain& ground = world.document.scene.terrain;
    const Vector2 centre = editor.Project(
        h.ui, {ground.originX, ground.Height(ground.originX, ground.originZ), ground.originZ});
    const Rectangle v = h.ui.R(editor.viewportRect.x, editor.viewportRect.y,
                               editor.viewportRect.width, editor.viewportRect.height);
    ASSERT_TRUE(centre.x > v.x && centre.x < v.x + v.width && centre.y > v.y &&
                centre.y < v.y + v.height)
        << "the map's centre should be in view at the start";
    EXPECT_TRUE(same(at("TestTerrainCentre"), centre));
    EXPECT_FALSE(Find(lines, "sonda", "TestTerrainStroke").has_value()) << "no stroke is open";
    // Every recorded control of the panel, at its centre; the materials tab's
    // "Importar material completo..." among them.
    ASSERT_FALSE(editor.terrain.records.empty());
    for (const TerrainPanelState::FormRecord& r : editor.terrain.records) {
        EXPECT_TRUE(same(at("TestTerrainRow/" + std::to_string(r.id)),
                         {r.screen.x + r.screen.width * 0.5f, r.screen.y + r.screen.height * 0.5f}))
            << r.id;
    }
    EXPECT_TRUE(Find(lines, "sonda", "TestTerrainRow/911").has_value()) << text;

    // A stroke open at a point off the centre: its brush is listed, and no
    // longer once the stroke has ended.
    editor.brushPoint = Vector3{ground.originX + 6.0f, 0.0f, ground.originZ - 4.0f};
    editor.BeginStroke(*ctx);
    ASSERT_TRUE(editor.brushes.stroke.open);
    lines = Frame();
    const Vector2 brush = editor.Project(h.ui, editor.brushPoint);
    EXPECT_TRUE(same(at("TestTerrainStroke"), brush));
    EXPECT_FALSE(same(brush, centre));
    editor.EndStroke(*ctx);
    lines = Frame();
    EXPECT_FALSE(Find(lines, "sonda", "TestTerrainStroke").has_value()) << text;

    // The plants tab's "Criar planta..." is the other picker button.
    editor.ToggleTerrain(*ctx, 2);
    Frame();
    lines = Frame();
    EXPECT_TRUE(Find(lines, "sonda", "TestTerrainRow/910").has_value()) << text;
    EXPECT_FALSE(Find(lines, "sonda", "TestTerrainRow/911").has_value()) << text;
    EXPECT_FALSE(Find(lines, "sonda", "TestTerrainRow/912").has_value()) << text;

    // The relief tab's brush presets box: a press on its probe opens the
    // presets menu, whose save row is then listed too.
    editor.ToggleTerrain(*ctx, 0);
    Frame();
    lines = Frame();
    const Vector2 presets = at("TestTerrainRow/912");
    h.input.MoveMouse(presets);
    h.input.PressMouseButton(0);
    Frame();
    h.input.ReleaseMouseButton(0);
    lines = Frame();
    EXPECT_EQ(editor.menus.openMenu, 21);
    EXPECT_TRUE(
        Find(lines, "sonda", "TestMenuItem/Salvar ajustes atuais como preset...").has_value())
        << text;
}

// The hierarchy's rows and the details panel's number fields, as a driver
// outside the window aims at them: every whole row with its name, its drop
// edges, eye and lock; which rows are selected and renamed; and the anchors of
// the transform fields, one per axis.
TEST_F(ScreenProbesTest, HierarchyRowsAndDetailsFieldsForDrivers) {
    qc::Scene scene = qc::BlankScene("Linhas", 64.0f, 64.0f, false);
    for (int id = 1; id <= 60; ++id) {
        qc::SceneObject o;
        o.id = id;
        o.asset = "caixa";
        o.name = "Caixa " + std::to_string(id);
        o.x = static_cast<float>(id % 8);
        if (id == 2) o.parent = 1;
        scene.objects.push_back(o);
    }
    scene.nextId = 61;
    world.document.Reset(std::move(scene));
    editor.selection.ids = {1, 3};
    std::vector<Fields> lines = Frame();
    lines = Frame();  // the rows are walked once the panel has its size
    auto probe = [&](const std::string& name) {
        const std::optional<Fields> f = Find(lines, "sonda", name);
        return f ? std::vector<std::string>(f->begin() + 2, f->end()) : std::vector<std::string>{};
    };
    auto at = [](Vector2 p) {
        return std::vector<std::string>{std::to_string(Whole(p.x)), std::to_string(Whole(p.y))};
    };
    const Vector2 first = editor.TestHierarchyRow(1);
    ASSERT_GE(first.x, 0.0f) << text;
    EXPECT_EQ(probe("TestHierarchyRow/1"), at(first)) << text;
    EXPECT_EQ(probe("TestHierarchyRow/2"), at(editor.TestHierarchyRow(2)));
    // A drop point lies inside its row's quarter band; the eye sits left of the lock.
    for (const auto& [id, r] : editor.outliner.rowRects) {
        if (id != 1) continue;
        const std::vector<std::string> before = probe("TestHierarchyBefore/1");
        const std::vector<std::string> after = probe("TestHierarchyAfter/1");
        ASSERT_EQ(before.size(), 2u) << text;
        ASSERT_EQ(after.size(), 2u) << text;
        EXPECT_LT(std::stof(before[1]), r.y + r.height * 0.25f);
        EXPECT_GT(std::stof(before[1]), r.y);
        EXPECT_GT(std::stof(after[1]), r.y + r.height * 0.75f);
        EXPECT_LT(std::stof(after[1]), r.y + r.height);
    }
    const std::vector<std::string> eye = probe("TestHierarchyEye/1");
    const std::vector<std::string> lock = probe("TestHierarchyLock/1");
    ASSERT_EQ(eye.size(), 2u) << text;
    ASSERT_EQ(lock.size(), 2u) << text;
    EXPECT_LT(std::stoi(eye[0]), std::stoi(lock[0]));
    EXPECT_EQ(eye[1], lock[1]);
    EXPECT_EQ(eye[1], probe("TestHierarchyRow/1")[1]);
    // Only the selected rows are marked; rows under the panel's edge are not listed.
    EXPECT_EQ(probe("TestHierarchySelected/1"), at(first));
    EXPECT_EQ(probe("TestHierarchySelected/3"), at(editor.TestHierarchyRow(3)));
    EXPECT_TRUE(probe("TestHierarchySelected/2").empty()) << text;
    EXPECT_LT(editor.TestHierarchyRow(60).x, 0.0f);
    EXPECT_TRUE(probe("TestHierarchyRow/60").empty()) << text;
    EXPECT_TRUE(probe("TestHierarchyBefore/60").empty()) << text;
    EXPECT_TRUE(probe("TestHierarchyRenaming/1").empty()) << text;

    // One object: its transform fields are anchored per axis, inside the
    // details panel; a rename in the row is named by the dump.
    editor.selection.ids = {3};
    editor.BeginRename(*ctx, 3, true);
    lines = Frame();
    EXPECT_EQ(probe("TestHierarchyRenaming/3"), at(editor.TestHierarchyRow(3))) << text;
    std::vector<Fields> position;
    for (const Fields& f : lines) {
        if (f.size() == 7 && f[0] == "ancora" && f[1] == "Detalhes/Posição") position.push_back(f);
    }
    ASSERT_EQ(position.size(), 3u) << text;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(position[static_cast<std::size_t>(axis)][2], std::to_string(axis));
        EXPECT_GT(std::stoi(position[static_cast<std::size_t>(axis)][5]), 0);
    }
    // The axes stack downwards in one column.
    EXPECT_EQ(position[0][3], position[2][3]);
    EXPECT_LT(std::stoi(position[0][4]), std::stoi(position[1][4]));
    EXPECT_LT(std::stoi(position[1][4]), std::stoi(position[2][4]));
    EXPECT_TRUE(probe("TestHierarchyBelow").empty()) << text;  // the rows fill the list

    // A short list leaves a band under its last row, where a drop goes to the root.
    editor.CommitRename(*ctx);
    qc::Scene few = qc::BlankScene("Poucos", 64.0f, 64.0f, false);
    for (int id = 1; id <= 2; ++id) {
        qc::SceneObject o;
        o.id = id;
        o.asset = "caixa";
        few.objects.push_back(o);
    }
    few.nextId = 3;
    world.document.Reset(std::move(few));
    editor.selection.ids.clear();
    Frame();
    lines = Frame();
    const std::vector<std::string> below = probe("TestHierarchyBelow");
    ASSERT_EQ(below.size(), 2u) << text;
    EXPECT_GT(std::stoi(below[1]), std::stoi(probe("TestHierarchyAfter/2")[1]));
}

// The selection bar's recycle button, as a driver outside the window aims at
// it: only while the bar shows; a click on the point arms the recycle, and the
// armed label, wider, keeps the button's right end, so its middle moves left.
TEST(ScreenProbesLibrary, TheRecycleButtonOfTheSelectionBar) {
    test::UiHarness h(1.5f);
    test_library::LibraryWorld w;
    h.ui.shared->canvasSize = {900.0f, 420.0f};
    w.editor.panelAreas.push_back({"conteudo", Rectangle{0.0f, 0.0f, 900.0f, 420.0f}});
    for (const char* id : {"a", "b", "c"}) w.Add({.id = id, .name = id, .folder = "Objetos"});
    std::string text;
    auto frame = [&] {
        h.Frame([&](UI& ui) { w.editor.DrawAssets(w.context(), w.editor.AssetsUI(ui)); });
        text = ScreenProbes::Text(w.editor, w.context(), h.ui, w.world.document,
                                  ProbeFrame{3, 1350, 630});
        return Find(ParseProbes(text), "sonda", "TestAssetRecycle");
    };
    // A plain pick shows no bar.
    w.editor.library.selected = {"a"};
    w.editor.librarySelecting = false;
    EXPECT_FALSE(frame().has_value()) << text;

    w.editor.library.selected = {"a", "b"};
    w.editor.librarySelecting = true;
    frame();
    const std::optional<Fields> idle = frame();
    ASSERT_TRUE(idle.has_value()) << text;
    ASSERT_EQ(idle->size(), 4u) << text;
    const Vector2 point{std::stof((*idle)[2]), std::stof((*idle)[3])};
    h.input.MoveMouse(point);
    frame();
    h.Press();
    frame();
    h.Release();
    frame();
    EXPECT_EQ(w.editor.status, RecycleArmText(2, 0));
    EXPECT_GE(w.editor.library.recycleConfirmTime, 0.0);
    const std::optional<Fields> armed = frame();
    ASSERT_TRUE(armed.has_value()) << text;
    EXPECT_LT(std::stoi((*armed)[2]), std::stoi((*idle)[2])) << text;
    EXPECT_EQ((*armed)[3], (*idle)[3]) << text;

    w.editor.library.selected.clear();
    EXPECT_FALSE(frame().has_value()) << text;
}

// The content panel's controls reach the dump as anchors, in both forms of
// its header, and each anchor's middle is where a click works that control.
TEST(ScreenProbesLibrary, TheContentPanelsControlsAreAnchoredWhereTheyAct) {
    struct Case {
        const char* name;
        float width;  // the panel's, in layout units: below 560 the narrow form
        std::function<void(MapEditor&)> before;
        std::function<bool(const MapEditor&)> done;  // null: drawn, not clicked
    } cases[] = {
        {"Conteúdo/Importar", 900.0f, nullptr, nullptr},
        {"Conteúdo/Importar", 500.0f, nullptr, nullptr},
        {"Conteúdo/Ver em lista", 900.0f, [](MapEditor& e) { e.library.listView = false; },
         [](const MapEditor& e) { return e.library.listView; }},
        {"Conteúdo/Ver em miniaturas", 500.0f, [](MapEditor& e) { e.library.listView = true; },
         [](const MapEditor& e) { return !e.library.listView; }},
        {"Conteúdo/Tamanho das miniaturas", 900.0f,
         [](MapEditor& e) { e.library.tileSize = 64.0f; },
         [](const MapEditor& e) { return e.library.tileSize > 96.0f; }},
        {"Conteúdo/Tamanho das miniaturas", 500.0f,
         [](MapEditor& e) { e.library.tileSize = 160.0f; },
         [](const MapEditor& e) { return e.library.tileSize < 160.0f; }},
        {"Conteúdo/Pasta", 500.0f, nullptr,
         [](const MapEditor& e) { return e.menus.openMenu == 11; }},
        {"Conteúdo/Visualizar", 900.0f, [](MapEditor& e) { e.library.currentAsset = "b"; },
         [](const MapEditor& e) { return e.viewer.viewerIndex == 1; }},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.name) + " / " + std::to_string(Whole(c.width));
        test::UiHarness h(1.5f);
        test_library::LibraryWorld w;
        h.ui.shared->canvasSize = {c.width, 420.0f};
        w.editor.measuring = true;
        w.editor.panelAreas.push_back({"conteudo", Rectangle{0.0f, 0.0f, c.width, 420.0f}});
        for (const char* id : {"a", "b", "c"}) w.Add({.id = id, .name = id, .folder = "Objetos"});
        if (c.before) c.before(w.editor);
        std::string text;
        auto frame = [&] {
            w.editor.anchors.clear();
            h.Frame([&](UI& ui) { w.editor.DrawAssets(w.context(), w.editor.AssetsUI(ui)); });
            text = ScreenProbes::Text(w.editor, w.context(), h.ui, w.world.document,
                                      ProbeFrame{3, 1350, 630});
            return Find(ParseProbes(text), "ancora", c.name);
        };
        frame();
        const std::optional<Fields> a = frame();
        ASSERT_TRUE(a.has_value()) << where << "\n" << text;
        ASSERT_EQ(a->size(), 7u) << where;
        EXPECT_EQ((*a)[2], "-1") << where;
        const float x = std::stof((*a)[3]), y = std::stof((*a)[4]);
        const float wide = std::stof((*a)[5]), high = std::stof((*a)[6]);
        EXPECT_GT(wide, 0.0f) << where;
        EXPECT_GT(high, 0.0f) << where;
        EXPECT_LE(x + wide, c.width * 1.5f + 1.0f) << where;
        if (!c.done) continue;
        EXPECT_FALSE(c.done(w.editor)) << where;
        h.input.MoveMouse({x + wide / 2.0f, y + high / 2.0f});
        frame();
        h.Press();
        frame();
        h.Release();
        frame();
        EXPECT_TRUE(c.done(w.editor)) << where;
    }
}

}  // namespace
}  // namespace quorin::editor
