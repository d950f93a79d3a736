// The editor's four bars and its popup menus at every interface scale the
// Janela menu offers and at window sizes from the smallest the editor allows
// to a large monitor: no two controls of the title, menu, tool and status
// bars overlap or leave the window, and every row of every menu the bars open
// lies inside the window, or comes into it when the menu is scrolled.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

struct WindowSize {
    float width, height;  // pixels
};

// From the smallest window the editor allows to a large monitor.
constexpr WindowSize kWindows[] = {
    {960.0f, 600.0f}, {1280.0f, 800.0f}, {1366.0f, 768.0f}, {1920.0f, 1080.0f}, {2560.0f, 1440.0f}};

// The interface scales of the Janela menu's steps, 100 % to 250 %.
std::vector<float> Scales() {
    std::vector<float> out;
    for (int step = 0; step <= 12; ++step) out.push_back(1.0f + 0.125f * static_cast<float>(step));
    return out;
}

struct Control {
    std::string name;
    Rectangle r;  // window pixels, as drawn
};

bool Empty(Rectangle r) { return !(r.width > 0.0f) || !(r.height > 0.0f); }

bool Overlap(Rectangle a, Rectangle b) {
    constexpr float kHair = 0.01f;
    return a.x < b.x + b.width - kHair && b.x < a.x + a.width - kHair &&
           a.y < b.y + b.height - kHair && b.y < a.y + a.height - kHair;
}

bool SameRows(const std::vector<Rectangle>& a, const std::vector<Rectangle>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
            a[i].height != b[i].height)
            return false;
    }
    return true;
}

std::string Describe(Rectangle r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           ", " + std::to_string(r.height) + ")";
}

class BarLayoutTest : public ::testing::Test {
protected:
    BarLayoutTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Vale da amostra", 64.0f, 64.0f, false));
        editor.mapPath = "maps/mundo.scene";
        ctx = &editor.Context(world);
    }
    // The editor at that interface scale in a window of that many pixels.
    void Window(WindowSize size, float scale) {
        editor.uiScaleSetting = scale;
        W = size.width / scale;
        H = size.height / scale;
        h.ui.shared->canvasSize = {W, H};
        editor.screenSize = {W, H};
        label = std::to_string(static_cast<int>(size.width)) + "x" +
                std::to_string(static_cast<int>(size.height)) + " at " +
                std::to_string(static_cast<int>(std::lround(scale * 100.0f))) + " %";
    }
    // One whole editor frame as the loop draws it: layout, then the 2D pass.
    void Frame() {
        h.painter.Clear();
        h.texts.clear();
        h.router().Feed(nullptr);
        editor.Resize(h.ui);
        editor.Draw(*ctx, h.ui);
        h.input.NextFrame();
    }
    void ClickAt(Rectangle r) {
        h.MoveTo(r.x + r.width / 2, r.y + r.height / 2);
        h.Press();
        Frame();
        h.Release();
        Frame();
    }

    // Every control of the four bars drawn in the last frame, in the window
    // pixels it covers.
    std::vector<Control> BarControls() const {
        const MapEditor::BarRects& b = editor.barRects;
        std::vector<Control> out;
        auto add = [&](const std::string& name, Rectangle r) {
            if (!Empty(r)) out.push_back({name, h.ui.R(r.x, r.y, r.width, r.height)});
        };
        static const char* const kButtons[3] = {"minimizar", "tela cheia", "fechar"};
        for (int i = 0; i < 3; ++i) add(kButtons[i], b.windowButtons[static_cast<std::size_t>(i)]);
        if (!Empty(b.dragArea)) out.push_back({"area de arrastar", b.dragArea});
        for (int i = 0; i < 6; ++i)
            add("titulo " + std::to_string(i), b.menuTitles[static_cast<std::size_t>(i)]);
        add("salvar", b.save);
        add("desfazer", b.undo);
        add("refazer", b.redo);
        add("modo", b.openers[3]);
        for (int i = 0; i < 4; ++i)
            add("ferramenta " + std::to_string(i), b.tools[static_cast<std::size_t>(i)]);
        add("adicionar", b.openers[5]);
        add("encaixe", b.snap);
        add("passo da grade", b.openers[4]);
        add("busca", b.search);
        add("executar", b.run);
        add("opcoes de execucao", b.runOptions);
        for (std::size_t slot = 0; slot < editor.statusRects.size(); ++slot)
            add("status " + std::to_string(slot), editor.statusRects[slot]);
        add("parar IA", editor.statusStopAi);
        return out;
    }

    // Each control lies wholly in the window and in its own bar, and no two
    // of them share a point.
    void ExpectBarsApart() const {
        const std::vector<Control> controls = BarControls();
        const Rectangle bars[] = {h.ui.R(0.0f, 0.0f, W, 30.0f), h.ui.R(0.0f, 30.0f, W, 26.0f),
                                  h.ui.R(0.0f, 56.0f, W, 38.0f), h.ui.R(0.0f, H - 24.0f, W, 24.0f)};
        for (const Control& c : controls) {
            const bool status = c.name.rfind("status", 0) == 0 || c.name == "parar IA";
            const Rectangle bar = status              ? bars[3]
                                  : c.r.y < bars[1].y ? bars[0]
                                  : c.r.y < bars[2].y ? bars[1]
                                                      : bars[2];
            EXPECT_TRUE(c.r.x >= bar.x && c.r.x + c.r.width <= bar.x + bar.width &&
                        c.r.y >= bar.y && c.r.y + c.r.height <= bar.y + bar.height)
                << c.name << " " << Describe(c.r) << " leaves its bar at " << label;
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(Overlap(controls[i].r, controls[j].r))
                    << controls[i].name << " " << Describe(controls[i].r) << " and "
                    << controls[j].name << " " << Describe(controls[j].r) << " at " << label;
            }
        }
        // The title bar's captions are labels, not rectangles the editor
        // keeps: none of their glyphs may reach the window buttons. With the
        // pointer away the buttons' three icons are the only glyphs in the
        // captions' colour from there on.
        const float buttons = editor.barRects.windowButtons[0].x * h.ui.scale;
        int past = 0;
        for (const test::DrawCall& c : h.painter.Of(test::DrawCall::Image)) {
            if (!test::RecordingPainter::Same(c.color, tk::TextSecondary)) continue;
            if (c.rect.y >= 30.0f * h.ui.scale) continue;
            if (c.rect.x + 4.0f >= buttons) {
                ++past;
            } else {
                EXPECT_LE(c.rect.x + c.rect.width - 4.0f, buttons + 0.5f)
                    << "a caption runs under the window buttons at " << label;
            }
        }
        EXPECT_EQ(past, 3) << "caption glyphs beside the window buttons' icons at " << label;
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
    float W = 0.0f, H = 0.0f;
    std::string label;
};

// An idle, saved map; then the longest texts the bars show: a map that
// cannot be saved, two imports and a replay running, the AI at work with its
// stop button, and a status message.
TEST_F(BarLayoutTest, NoTwoBarControlsOverlapAtAnyScaleOrWindowSize) {
    editor.shellRequests.customFrame = true;  // the title bar's window buttons
    const struct {
        const char* name;
        bool busy;
    } states[] = {{"ocioso", false}, {"ocupado", true}};
    for (const auto& state : states) {
        editor.mapWritable = !state.busy;
        editor.importJobs.clear();
        if (state.busy) editor.importJobs = {1, 2};
        editor.replays.pending = state.busy ? "replays/a.qrnreplay" : "";
        editor.aiActivity = state.busy ? "objects.add" : "";
        editor.status = state.busy ? "Mapa salvo em maps/mundo.scene." : "";
        editor.pointerOnGround = state.busy;
        editor.pointerGround = {-120.4f, 12.5f, 300.25f};
        for (const WindowSize& size : kWindows) {
            for (float scale : Scales()) {
                Window(size, scale);
                h.MoveTo(W / 2, H / 2);
                Frame();
                SCOPED_TRACE(state.name);
                ExpectBarsApart();
            }
        }
    }
}

// The run button stays on the tool bar where the bar has room for its icon,
// as on a 1920 x 1080 window at 250 %; the search box is the first to give
// way, and the left group keeps the places its table gives it.
TEST_F(BarLayoutTest, TheToolBarsRightGroupGivesWayToTheLeftGroup) {
    Window({1920.0f, 1080.0f}, 2.5f);
    Frame();
    const MapEditor::BarRects& b = editor.barRects;
    const Rectangle grid = b.openers[4];
    ASSERT_FALSE(Empty(grid));
    EXPECT_FALSE(Empty(b.run));
    EXPECT_FALSE(Empty(b.runOptions));
    EXPECT_GE(b.run.x, grid.x + grid.width + 4.0f);
    EXPECT_LE(b.runOptions.x + b.runOptions.width, W - 8.0f);
    EXPECT_TRUE(Empty(b.search));
    // The run options still open the run menu.
    ClickAt(b.runOptions);
    EXPECT_EQ(editor.menus.openMenu, 4);
    editor.menus.openMenu = -1;

    // With room the group stands where its table puts it.
    Window({1920.0f, 1080.0f}, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(b.search.width, 240.0f);
    EXPECT_FLOAT_EQ(b.search.x, W - 8.0f - 240.0f);
    EXPECT_FLOAT_EQ(b.run.x, b.search.x - 160.0f);
    EXPECT_FLOAT_EQ(b.run.width, 118.0f);
}

// Every row of each menu the bars open lies inside the window; a menu taller
// than the window scrolls, and the wheel brings each of its rows into it.
TEST_F(BarLayoutTest, EveryMenuRowLiesInsideTheWindowOrScrollsIntoIt) {
    for (const WindowSize& size : {kWindows[0], kWindows[3]}) {
        for (float scale : {1.0f, 1.5f, 2.0f, 2.25f, 2.375f, 2.5f}) {
            Window(size, scale);
            h.MoveTo(W / 2, H / 2);
            Frame();
            struct Opener {
                int menu;
                Rectangle r;
            };
            std::vector<Opener> openers;
            for (int i = 0; i < 6; ++i)
                openers.push_back({i, editor.barRects.menuTitles[static_cast<std::size_t>(i)]});
            openers.push_back({6, editor.barRects.openers[3]});
            openers.push_back({7, editor.barRects.openers[5]});
            openers.push_back({8, editor.barRects.openers[4]});
            openers.push_back({4, editor.barRects.runOptions});
            for (const Opener& o : openers) {
                if (Empty(o.r)) continue;
                const std::string what = "menu " + std::to_string(o.menu) + " at " + label;
                ClickAt(o.r);
                ASSERT_EQ(editor.menus.openMenu, o.menu) << what;
                const std::vector<MenuItem> items = editor.MenuItems(*ctx, o.menu);
                std::vector<bool> seen(items.size(), false);
                // Over the menu's first row, the wheel scrolls it to its end.
                const Rectangle first = editor.menus.rows.front();
                h.MoveTo(first.x + 10.0f, first.y + first.height / 2);
                Frame();
                // A wheel turn moves the rows from the next frame on: two
                // frames alike mean the menu is at its end.
                std::vector<Rectangle> before;
                int still = 0;
                for (int turn = 0; turn < 40 && still < 2; ++turn) {
                    const std::vector<Rectangle> rows = editor.menus.rows;
                    still = turn > 0 && SameRows(rows, before) ? still + 1 : 0;
                    before = rows;
                    ASSERT_EQ(rows.size(), items.size()) << what;
                    for (std::size_t i = 0; i < rows.size(); ++i) {
                        const Rectangle& r = rows[i];
                        if (Empty(r)) continue;
                        EXPECT_TRUE(r.x >= 0.0f && r.y >= 0.0f && r.x + r.width <= W &&
                                    r.y + r.height <= H)
                            << items[i].label << " " << Describe(r) << " in " << what;
                        if (std::fabs(r.height - (items[i].separator ? 9.0f : 24.0f)) < 0.01f)
                            seen[i] = true;
                    }
                    h.input.ScrollWheel(-1.0f);
                    Frame();
                }
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (items[i].separator) continue;
                    EXPECT_TRUE(seen[i]) << items[i].label << " never whole in " << what;
                }
                editor.menus.openMenu = -1;
                h.MoveTo(W / 2, H / 2);
                Frame();
            }
        }
    }
}

// A menu taller than the window scrolls below its title, which stays in
// sight: a second click on the title closes the menu.
TEST_F(BarLayoutTest, AMenuTallerThanTheWindowLeavesItsTitleInSight) {
    Window({1920.0f, 1080.0f}, 2.5f);
    Frame();
    const Rectangle title = editor.barRects.menuTitles[2];
    ClickAt(title);
    ASSERT_EQ(editor.menus.openMenu, 2);
    for (const Rectangle& r : editor.menus.rows) {
        if (Empty(r)) continue;
        EXPECT_GE(r.y, title.y + title.height) << Describe(r);
        EXPECT_LE(r.y + r.height, H - 4.0f) << Describe(r);
    }
    // The last rows ("Desempenho", "Histórico de mensagens") are out of
    // sight until the menu scrolls, and their probe says so.
    const std::vector<MenuItem> items = editor.MenuItems(*ctx, 2);
    ASSERT_EQ(items.back().label, "Histórico de mensagens");
    EXPECT_LT(editor.TestMenuItem(*ctx, h.ui, items.back().command, items.back().argument).x, 0.0f);
    ClickAt(title);
    EXPECT_EQ(editor.menus.openMenu, -1);
}

}  // namespace
}  // namespace quorin::editor
