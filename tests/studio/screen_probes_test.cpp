// The screen-probe dump: its lines against the frame the editor has just
// drawn (anchors, status bar slots, probes, mode) at a scale where layout
// units and pixels differ, the atomic rewrite, and the real program writing
// the file when the variable names one.

#include "studio/screen_probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/screen_probe_support.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

// Never read: the initialiser is run for its effect, before main and so before any fixture is
// built.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;
using quorin::test::probes::Fields;
using quorin::test::probes::Find;
using quorin::test::probes::ParseProbes;

// lround takes halves away from zero, 2.5 to 3 and -2.5 to -3. Expected values must be rounded as
// the dump's are, or the comparisons can miss by one.
long Whole(float v) { return std::lround(v); }

// Width and height are rounded on their own, not derived from rounded edges: x 10.4 with width
// 20.4 gives 10 and 20, though the right edge at 30.8 would round to 31.
std::vector<std::string> Rect(Rectangle r) {
    return {std::to_string(Whole(r.x)), std::to_string(Whole(r.y)), std::to_string(Whole(r.width)),
            std::to_string(Whole(r.height))};
}

// Member order matters: the world is built from paths inside dir, so dir is declared before it,
// which also means it is destroyed after it. ctx points at what the editor returns for this world
// and is set once both exist.
class ScreenProbesTest : public ::testing::Test {
protected:
    // The scale of 1.5 goes to the harness and the editor alike and ties the sizes together: 1280
    // x 800 layout units become the 1920 x 1200 pixels that Frame reports. Changing one of these
    // alone makes the window line disagree with the drawing.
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
        // Taken after Draw because the dump describes what drawing leaves in the editor, such as
        // anchors and status texts. The raw text stays in a member so that failed checks can print
        // it.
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
        // Anchor rectangles are compared as they are, already in pixels, while the status
        // rectangles further down go through ui.R first. Mixing up the two units shows here as a
        // factor of 1.5, which a scale of 1 would hide.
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
    // Empty slots are skipped above, so without a minimum the loop could pass having compared
    // nothing.
    EXPECT_GE(slots, 3);

    // The probes, as the editor's own Test* members answer them.
    auto probe = [&](const std::string& name) {
        // A missing probe is recorded and becomes an empty list, so the comparison at the call
        // fails too and no empty optional is read. ASSERT cannot be used in a lambda that returns
        // a value.
        const std::optional<Fields> f = Find(lines, "sonda", name);
        EXPECT_TRUE(f.has_value()) << name << "\n" << text;
        return f.value_or(Fields{});
    };
    const Vector2 save = editor.TestToolbarSave(h.ui);
    // Dump and editor could agree on a button that was never placed; a positive x excludes that.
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
    // The mode line is looked up by the current mode's number; after it come a changed flag and
    // the document revision. The number is used again below, so the edit must not alter the mode.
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
        // Separators, disabled items and items without a label are not compared. For the others
        // the probe is found by label, but the expected position is asked for by command and
        // argument, so both routes must reach the same row.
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
    // Tabs part the fields and line breaks the entries. Written raw, a seven-field bar line with
    // this text would split into four fields (barra, slot, Primeira, com tab) and a stray line of
    // five.
    editor.status = "Primeira\tcom tab\ne quebra.";
    const std::vector<Fields> lines = Frame();
    for (const Fields& f : lines) {
        if (f[0] == "barra" || f[0] == "ancora") {
            EXPECT_EQ(f.size(), 7u) << text;
        }
    }
    // The loop looks at two keys only, so a stray line beginning with the second half of the text
    // would pass it; searching the raw dump catches that.
    EXPECT_EQ(text.find("Primeira\t"), std::string::npos);
    EXPECT_EQ(text.find("\ne quebra"), std::string::npos);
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

    // The folder falta is never created, so this write has to fail and explain itself: Write does
    // not make missing folders.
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
    // The environment belongs to the whole process, so ending with the variable unset also keeps
    // it from reaching later tests.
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
    // A lower number would mean that the dump stopped being renewed early in the run.
    EXPECT_GE(std::stoi(lines[0][1]), 4);
    const std::optional<Fields> window = Find(lines, "janela", "1440");
    ASSERT_TRUE(window.has_value()) << quorin::test::ReadFileBytes(file);
    const std::optional<Fields> save = Find(lines, "sonda", "TestToolbarSave");
    ASSERT_TRUE(save.has_value());
    EXPECT_GT(std::stoi((*save)[2]), 0);
    EXPECT_GT(std::stoi((*save)[3]), 0);
    // Either of two slots is enough, so the check does not depend on one particular text being
    // shown.
    EXPECT_TRUE(Find(lines, "barra", "9").has_value() || Find(lines, "barra", "1").has_value());
    EXPECT_FALSE(fs::exists(project.Path() / "sondas.txt.tmp"));
}

}  // namespace
}  // namespace quorin::editor
