// Popup menus, combo boxes and the tooltip, frame by frame.
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/text_field.h"

namespace {

using namespace quorin::editor;
using quorin::editor::test::DrawCall;
using quorin::editor::test::UiHarness;

tk::MenuEntry Entry(const char* label, bool enabled = true) {
    tk::MenuEntry e;
    e.label = label;
    e.enabled = enabled;
    return e;
}
tk::MenuEntry Separator() {
    tk::MenuEntry e;
    e.separator = true;
    return e;
}
tk::MenuEntry Heading(const char* label) {
    tk::MenuEntry e = Entry(label);
    e.heading = true;
    return e;
}

TEST(MenuLayout, StaysOnTheCanvasEndingAtYWhenItWouldLeaveTheBottom) {
    UiHarness h;
    const std::vector<tk::MenuEntry> menu = {Entry("Abrir"), Separator(), Entry("Sair")};
    const float w = tk::MenuWidth(h.ui, menu, 0.0f);
    EXPECT_EQ(w, std::ceil(h.ui.Width("Abrir", 13.0f) + 48.0f));
    EXPECT_EQ(tk::MenuWidth(h.ui, menu, 300.0f), 300.0f);
    EXPECT_EQ(tk::MenuWidth(h.ui, {}, 0.0f), 48.0f);

    std::vector<Rectangle> rows;
    Rectangle r = tk::MenuLayout(h.ui, menu, 100.0f, 50.0f, 0.0f, &rows);
    EXPECT_EQ(r.x, 100.0f);
    EXPECT_EQ(r.y, 50.0f);
    EXPECT_EQ(r.height, 8.0f + 24.0f + 9.0f + 24.0f);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].y, 78.0f);
    EXPECT_EQ(rows[1].height, 9.0f);
    EXPECT_EQ(rows[2].y, 87.0f);
    EXPECT_EQ(rows[2].width, w - 8.0f);

    r = tk::MenuLayout(h.ui, menu, 100.0f, 580.0f, 0.0f);  // canvas is 800 x 600
    EXPECT_EQ(r.y + r.height, 580.0f) << "placed above, ending at y";
    r = tk::MenuLayout(h.ui, menu, 790.0f, 10.0f, 0.0f);
    EXPECT_EQ(r.x, 800.0f - w - 4.0f);
    r = tk::MenuLayout(h.ui, menu, 50.0f, 10.0f, 0.0f, nullptr, 40.0f, 30.0f);
    EXPECT_EQ(r.x, 4.0f) << "never left of 4";
    EXPECT_EQ(r.y, 4.0f) << "never above 4";
}

// A long menu: `count` entries with a separator after every fifth but the last.
std::vector<tk::MenuEntry> LongMenu(int count) {
    std::vector<tk::MenuEntry> menu;
    static std::vector<std::string> labels;
    labels.clear();
    for (int i = 0; i < count; ++i) labels.push_back("Linha " + std::to_string(i));
    for (int i = 0; i < count; ++i) {
        menu.push_back(Entry(labels[static_cast<std::size_t>(i)].c_str()));
        if (i % 5 == 4 && i + 1 < count) menu.push_back(Separator());
    }
    return menu;
}

bool Whole(const Rectangle& r, const tk::MenuEntry& e) {
    return std::fabs(r.height - (e.separator ? 9.0f : 24.0f)) < 0.01f;
}

// A menu taller than the room for it takes the side of y with more room, its
// frame inside the canvas, and shows its rows through it; the rows out of
// sight are reported empty and the one cut by the frame's edge only in part.
TEST(MenuLayout, AMenuTallerThanTheCanvasTakesTheLargerSideAndShowsItsRowsThroughIt) {
    UiHarness h;                                           // canvas 800 x 600
    const std::vector<tk::MenuEntry> menu = LongMenu(30);  // 8 + 30 x 24 + 5 x 9 = 773 high
    const struct {
        float y;
        float top, height;
    } cases[] = {
        {56.0f, 56.0f, 600.0f - 4.0f - 56.0f},  // under a menu bar title
        {500.0f, 4.0f, 500.0f - 4.0f},          // near the bottom: above, ending at y
        {300.0f, 300.0f, 600.0f - 4.0f - 300.0f},
    };
    for (const auto& c : cases) {
        std::vector<Rectangle> rows;
        const Rectangle r = tk::MenuLayout(h.ui, menu, 100.0f, c.y, 0.0f, &rows);
        EXPECT_EQ(r.y, c.top) << c.y;
        EXPECT_EQ(r.height, c.height) << c.y;
        ASSERT_EQ(rows.size(), menu.size());
        EXPECT_EQ(rows[0].y, r.y + 4.0f);
        // The rows in sight follow one another from the frame's top to its
        // bottom edge, where the last of them is cut; the rest are empty.
        float next = r.y + 4.0f;
        std::size_t shown = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].height <= 0.0f) {
                EXPECT_EQ(rows[i].width, 0.0f);
                continue;
            }
            ++shown;
            EXPECT_FLOAT_EQ(rows[i].y, next) << c.y << " row " << i;
            next = rows[i].y + rows[i].height;
        }
        EXPECT_LT(shown, rows.size()) << c.y;
        EXPECT_NEAR(next, r.y + r.height - 4.0f, 0.01f) << c.y;
    }
    // A menu that fits neither side but fits the canvas keeps its place.
    const std::vector<tk::MenuEntry> shorter = LongMenu(20);  // 8 + 20 x 24 + 3 x 9 = 515 high
    const Rectangle r = tk::MenuLayout(h.ui, shorter, 100.0f, 300.0f, 0.0f);
    EXPECT_EQ(r.y, 4.0f);
    EXPECT_EQ(r.height, 515.0f);
}

// One menu kept open at (100, 100) across frames, with its highlight.
struct MenuRun {
    MenuRun(UiHarness& harness, std::vector<tk::MenuEntry> entries)
        : h(harness), menu(std::move(entries)) {}
    UiHarness& h;
    std::vector<tk::MenuEntry> menu;
    int highlighted = -1;
    tk::MenuResult result;
    void Frame(const std::vector<int>& keys, bool justOpened = false) {
        EditorInput in;
        in.pressed = keys;
        h.Frame(
            [&](UI& ui) {
                result = tk::MenuPopup(ui, menu, 100.0f, 100.0f, 0.0f, highlighted, justOpened);
            },
            &in);
    }
};

TEST(MenuPopup, ArrowsSkipSeparatorsHeadingsAndDisabledEntriesAndWrap) {
    UiHarness h;
    MenuRun m{h,
              {Heading("Arquivo"), Entry("Novo"), Separator(), Entry("Salvar", false),
               Entry("Abrir"), Heading("Fim"), Entry("Sair")}};
    h.MoveTo(5.0f, 5.0f);
    const int expectedDown[] = {1, 4, 6, 1};
    for (int want : expectedDown) {
        m.Frame({key::Down});
        EXPECT_EQ(m.highlighted, want);
        EXPECT_EQ(m.result.chosen, -1);
    }
    m.Frame({key::Up});
    EXPECT_EQ(m.highlighted, 6) << "wraps backwards";
    m.Frame({key::Up, key::Up});
    EXPECT_EQ(m.highlighted, 1);

    m.highlighted = 3;  // disabled: Enter chooses nothing
    m.Frame({key::Enter});
    EXPECT_EQ(m.result.chosen, -1);
    m.highlighted = 0;  // heading
    m.Frame({key::KeypadEnter});
    EXPECT_EQ(m.result.chosen, -1);
    m.highlighted = 4;
    m.Frame({key::Enter});
    EXPECT_EQ(m.result.chosen, 4);

    // A menu without a choosable entry leaves the highlight alone.
    MenuRun none{h, {Heading("Vazio"), Separator(), Entry("Nada", false)}};
    none.Frame({key::Down, key::Up});
    EXPECT_EQ(none.highlighted, -1);
}

TEST(MenuPopup, EscapeDismissesAndSwallowsTheKeysButTab) {
    UiHarness h;
    MenuRun m{h, {Entry("Novo"), Entry("Abrir")}};
    std::vector<int> left;
    EditorInput in;
    in.pressed = {key::Escape, key::Tab, key::A};
    in.characters = {'a'};
    h.Frame(
        [&](UI& ui) {
            m.result = tk::MenuPopup(ui, m.menu, 100.0f, 100.0f, 0.0f, m.highlighted, false);
            left = ui.shared->router.keys.pressed;
            EXPECT_TRUE(ui.shared->router.keys.characters.empty());
        },
        &in);
    EXPECT_TRUE(m.result.dismissed);
    EXPECT_EQ(left, std::vector<int>{key::Tab});
}

TEST(MenuPopup, PointerHighlightsChoosesAndAPressOutsideDismisses) {
    UiHarness h;
    MenuRun m{h, {Entry("Novo"), Entry("Abrir", false), Entry("Sair")}};
    std::vector<Rectangle> rows;
    tk::MenuLayout(h.ui, m.menu, 100.0f, 100.0f, 0.0f, &rows);
    h.MoveTo(rows[2].x + 5.0f, rows[2].y + 5.0f);
    h.Press();
    m.Frame({}, true);
    EXPECT_EQ(m.highlighted, 2);
    EXPECT_EQ(m.result.chosen, -1) << "the press that opened the menu chooses nothing";
    EXPECT_FALSE(m.result.dismissed);

    h.Release();
    m.Frame({});
    h.MoveTo(rows[1].x + 5.0f, rows[1].y + 5.0f);  // disabled: no highlight, no choice
    h.Press();
    m.Frame({});
    EXPECT_EQ(m.highlighted, 2);
    EXPECT_EQ(m.result.chosen, -1);
    EXPECT_FALSE(m.result.dismissed);

    h.Release();
    m.Frame({});
    h.MoveTo(rows[0].x + 5.0f, rows[0].y + 5.0f);
    h.Press();
    m.Frame({});
    EXPECT_EQ(m.result.chosen, 0);
    EXPECT_EQ(h.painter.Fills(tk::Primary).size(), 1u) << "one lit row";

    h.Release();
    m.Frame({});
    h.MoveTo(20.0f, 20.0f);
    h.input.PressMouseButton(1);
    m.Frame({});
    EXPECT_TRUE(m.result.dismissed) << "a right press outside dismisses too";
    EXPECT_EQ(m.result.chosen, -1);
}

TEST(ComboBox, OpensChoosesReportsAtTheNextDrawAndDismisses) {
    UiHarness h;
    const std::vector<std::string> items = {"Alta", "Média", "Baixa"};
    const std::uint64_t id = HashId("qualidade", h.ui.idScope);
    int selected = 0;
    bool changed = false;
    auto frame = [&] {
        h.Frame([&](UI& ui) {
            changed = tk::ComboBox(ui, id, items, selected, 50.0f, 50.0f, 150.0f, 24.0f);
            tk::DrawPopups(ui);
        });
        // The button goes up in a frame of its own, so that the next press is a new one.
        h.Release();
        h.Frame([](UI&) {});
    };
    h.MoveTo(60.0f, 60.0f);
    h.Press();
    frame();
    ASSERT_TRUE(tk::ComboOpen(h.ui, id)) << "the opening press does not close the list";
    const Vector2 second = tk::ComboItemPoint(h.ui, id, 1);
    EXPECT_EQ(tk::ComboItemPoint(h.ui, id, 3).x, -1.0f);
    EXPECT_EQ(tk::ComboItemPoint(h.ui, id + 1, 0).x, -1.0f);
    // The list hangs 2 units below the box, as wide as it.
    EXPECT_EQ(second.y, 50.0f + 24.0f + 2.0f + 4.0f + 24.0f + 12.0f);

    h.input.MoveMouse(second);
    h.Press();
    frame();
    EXPECT_FALSE(tk::ComboOpen(h.ui, id));
    EXPECT_FALSE(changed) << "the choice reaches the box at its next draw";
    EXPECT_EQ(selected, 0);
    h.MoveTo(400.0f, 400.0f);
    frame();
    EXPECT_TRUE(changed);
    EXPECT_EQ(selected, 1);

    // Choosing the entry already selected reports no change.
    h.MoveTo(60.0f, 60.0f);
    h.Press();
    frame();
    h.input.MoveMouse(tk::ComboItemPoint(h.ui, id, 1));
    h.Press();
    frame();
    frame();
    EXPECT_FALSE(changed);
    EXPECT_EQ(selected, 1);

    // A press outside closes the list without a choice; so does Escape.
    h.MoveTo(60.0f, 60.0f);
    h.Press();
    frame();
    h.MoveTo(600.0f, 500.0f);
    h.Press();
    frame();
    EXPECT_FALSE(tk::ComboOpen(h.ui, id));
    frame();
    EXPECT_FALSE(changed);
    h.MoveTo(60.0f, 60.0f);
    h.Press();
    frame();
    EditorInput esc;
    esc.pressed = {key::Escape};
    h.Frame(
        [&](UI& ui) {
            tk::ComboBox(ui, id, items, selected, 50.0f, 50.0f, 150.0f, 24.0f);
            tk::DrawPopups(ui);
        },
        &esc);
    EXPECT_FALSE(tk::ComboOpen(h.ui, id));
    EXPECT_EQ(selected, 1);
}

TEST(ComboBox, SelectionOutsideTheListShowsADash) {
    UiHarness h;
    int selected = 7;
    h.Frame([&](UI& ui) {
        tk::ComboBox(ui, 9, {"Um", "Dois"}, selected, 0.0f, 0.0f, 120.0f, 24.0f, -1, true,
                     "Escolha");
    });
    ASSERT_FALSE(h.texts.empty());
    EXPECT_EQ(h.texts[0], "\xe2\x80\x94");
    ASSERT_FALSE(h.notes.empty());
    EXPECT_EQ(h.notes.back().name, "lista:Escolha");
}

// A tooltip request over (x, y, 40, 20), and the tooltip drawn after it.
void TipFrame(UiHarness& h, const std::string& text, float x, float y) {
    h.Frame([&](UI& ui) {
        ui.Tip(text, x, y, 40.0f, 20.0f);
        tk::DrawTooltip(ui);
    });
}

TEST(Tooltip, ShowsAfterTheDelayOnOneAnchorAndRestartsOnAnother) {
    UiHarness h;
    h.MoveTo(110.0f, 110.0f);
    h.clock.now = 10.0;
    TipFrame(h, "Salvar", 100.0f, 100.0f);
    EXPECT_TRUE(h.router().tipShownText.empty());
    EXPECT_DOUBLE_EQ(h.router().wakeAt, 10.45);
    h.clock.now = 10.4;
    TipFrame(h, "Salvar", 100.0f, 100.0f);
    EXPECT_TRUE(h.router().tipShownText.empty());
    h.clock.now = 10.5;
    TipFrame(h, "Salvar", 100.0f, 100.0f);
    EXPECT_EQ(h.router().tipShownText, "Salvar");
    // Centred under the anchor, 6 units below it.
    const Rectangle shown = h.router().tipShownRect;
    EXPECT_EQ(shown.y, 126.0f);
    EXPECT_NEAR(shown.x + shown.width / 2.0f, 120.0f, 1.0f);

    h.MoveTo(210.0f, 110.0f);
    TipFrame(h, "Abrir", 200.0f, 100.0f);
    EXPECT_TRUE(h.router().tipShownText.empty()) << "another anchor restarts the delay";
    h.MoveTo(5.0f, 5.0f);
    TipFrame(h, "Abrir", 200.0f, 100.0f);  // not hovered: no request
    EXPECT_TRUE(h.router().tipShownText.empty());
    EXPECT_EQ(h.router().tipPrevAnchor.width, 0.0f);
}

TEST(Tooltip, LongTextWrapsAndNearTheBottomGoesAboveTheAnchor) {
    UiHarness h;
    h.ui.injectedMouseSet = true;  // shown at once
    h.ui.injectedMouse = h.ui.P(110.0f, 575.0f);
    const std::string text =
        "Esta dica é longa o bastante para ser quebrada em várias linhas, pois passa de "
        "trezentas e sessenta unidades de largura no tamanho doze da fonte.";
    ASSERT_GT(h.ui.Width(text, 12.0f), 360.0f);
    TipFrame(h, text, 100.0f, 570.0f);
    const auto lines = h.ui.Wrap(text, 360.0f, 12.0f);
    ASSERT_GE(lines.size(), 2u);
    const Rectangle shown = h.router().tipShownRect;
    EXPECT_EQ(shown.height, 16.0f * lines.size() + 8.0f);
    EXPECT_LE(shown.width, 360.0f + 16.0f);
    EXPECT_EQ(shown.y + shown.height, 570.0f - 6.0f) << "above the anchor";
    EXPECT_GE(shown.x, 4.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(h.texts[i], lines[i]);
}

bool Overlap(const Rectangle& a, const Rectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The tooltip of a combo box goes off its open list, and a field's off its
// error line: below is the first choice, then above, then right and left;
// with no clear place it is not shown. A tooltip away from both stays where
// it always was.
TEST(Tooltip, NeverCoversAnOpenListOrItsControlsErrorLine) {
    enum class Control { Combo, Field, FieldWithoutError };
    struct Case {
        const char* what;
        Control control;
        Rectangle box;  // layout units of an 800 x 600 canvas
        const char* where;
    };
    const Case cases[] = {
        {"lista aberta", Control::Combo, {300, 300, 140, 32}, "above"},
        {"linha de erro", Control::Field, {300, 300, 200, 32}, "above"},
        {"linha de erro no topo", Control::Field, {300, 10, 200, 32}, "right"},
        {"linha de erro no topo, à direita", Control::Field, {590, 10, 200, 32}, "left"},
        {"sem lugar livre", Control::Field, {4, 10, 792, 32}, "none"},
        {"campo sem erro", Control::FieldWithoutError, {300, 300, 200, 32}, "below"},
    };
    const std::vector<std::string> items = {"90 %", "100 %", "125 %"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiHarness h;
        h.ui.injectedMouseSet = true;  // shown at once
        h.ui.injectedMouse = h.ui.P(c.box.x + 10.0f, c.box.y + 10.0f);
        h.MoveTo(c.box.x + 10.0f, c.box.y + 10.0f);
        int selected = 0;
        std::string text = "Jogo";
        tk::TextFieldOptions options;
        options.tooltip = "Vira o nome da pasta e o nome do projeto";
        if (c.control == Control::Field) options.error = "Já existe um arquivo com esse nome.";
        auto frame = [&] {
            h.Frame([&](UI& ui) {
                if (c.control == Control::Combo)
                    tk::ComboBox(ui, 5, items, selected, c.box.x, c.box.y, c.box.width,
                                 c.box.height, -1, true, "Multiplica a escala");
                else
                    tk::TextField(ui, 6, text, c.box.x, c.box.y, c.box.width, c.box.height,
                                  options);
                tk::DrawPopups(ui);
                tk::DrawTooltip(ui);
            });
        };
        if (c.control == Control::Combo) {
            h.Press();
            frame();
            h.Release();
            ASSERT_TRUE(tk::ComboOpen(h.ui, 5));
        }
        frame();
        const InputRouter& router = h.router();
        const Rectangle shown = router.tipShownRect;
        const std::string where = c.where;
        if (where == "none") {
            EXPECT_TRUE(router.tipShownText.empty());
            continue;
        }
        ASSERT_FALSE(router.tipShownText.empty());
        const Rectangle anchor = h.ui.R(c.box.x, c.box.y, c.box.width, c.box.height);
        EXPECT_FALSE(Overlap(shown, anchor));
        if (c.control == Control::Combo) {
            ASSERT_TRUE(tk::ComboOpen(h.ui, 5));
            for (int i = 0; i < 3; ++i) {
                const Vector2 p = tk::ComboItemPoint(h.ui, 5, i);
                EXPECT_FALSE(p.x >= shown.x && p.x < shown.x + shown.width && p.y >= shown.y &&
                             p.y < shown.y + shown.height)
                    << items[static_cast<std::size_t>(i)] << " is covered";
            }
        }
        if (c.control == Control::Field)
            EXPECT_FALSE(Overlap(shown, h.ui.R(c.box.x, c.box.y + c.box.height, c.box.width, 18)))
                << "the error line is covered";
        if (where == "below") EXPECT_EQ(shown.y, c.box.y + c.box.height + 6.0f);
        if (where == "above") EXPECT_EQ(shown.y + shown.height, c.box.y - 6.0f);
        if (where == "right") EXPECT_EQ(shown.x, c.box.x + c.box.width + 6.0f);
        if (where == "left") EXPECT_EQ(shown.x + shown.width, c.box.x - 6.0f);
    }
}

// A button's tooltip goes off a destructive control next to it (a danger
// button, or one that waits to settle before it takes a click), so the next
// click is aimed at what the person sees; over any other control it stays
// below its anchor as ever.
TEST(Tooltip, NeverCoversADestructiveControl) {
    enum class Below { Danger, Settling, SettlingIcon, Standard };
    struct Case {
        const char* what;
        Below below;
        const char* where;
    };
    const Case cases[] = {
        {"botão de perigo", Below::Danger, "above"},
        {"botão de perigo que espera assentar", Below::Settling, "above"},
        {"ícone que espera assentar", Below::SettlingIcon, "above"},
        {"botão comum", Below::Standard, "below"},
    };
    const Rectangle compile{300.0f, 300.0f, 200.0f, 28.0f};
    const Rectangle remove{300.0f, 336.0f, 200.0f, 24.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiHarness h;
        h.ui.injectedMouseSet = true;  // shown at once
        h.ui.injectedMouse = h.ui.P(compile.x + 20.0f, compile.y + 10.0f);
        h.MoveTo(compile.x + 20.0f, compile.y + 10.0f);
        h.Frame([&](UI& ui) {
            tk::ButtonStyle primary;
            primary.kind = 1;
            tk::Button(ui, "Recompilar para a engine", compile.x, compile.y, compile.width,
                       compile.height, primary, "Recompila o pacote a partir de fonte/ · Ctrl+B");
            tk::ButtonStyle style;
            if (c.below == Below::Danger || c.below == Below::Settling) style.kind = 3;
            if (c.below == Below::Settling) style.settleKey = 7;
            if (c.below == Below::SettlingIcon) {
                tk::Settled(ui, 7, remove.x, remove.y, 28.0f, 28.0f);
                tk::IconButton(ui, 21, remove.x, remove.y, 28.0f, 28.0f, "Lixeira");
            } else {
                tk::Button(ui, "Apagar pacote · Delete", remove.x, remove.y, remove.width,
                           remove.height, style);
            }
            tk::DrawTooltip(ui);
        });
        const InputRouter& router = h.router();
        ASSERT_EQ(router.tipShownText, "Recompila o pacote a partir de fonte/ · Ctrl+B");
        const Rectangle shown = router.tipShownRect;
        EXPECT_FALSE(Overlap(shown, h.ui.R(compile.x, compile.y, compile.width, compile.height)));
        const std::string where = c.where;
        if (where == "above") {
            EXPECT_EQ(shown.y + shown.height, compile.y - 6.0f);
            EXPECT_FALSE(Overlap(shown, h.ui.R(remove.x, remove.y, remove.width, remove.height)));
        } else {
            EXPECT_EQ(shown.y, compile.y + compile.height + 6.0f);
        }
    }
}

// A menu longer than the canvas, kept open at (100, 56) as under a menu bar
// title.
struct LongMenuRun {
    explicit LongMenuRun(UiHarness& harness) : h(harness), menu(LongMenu(40)) {}
    UiHarness& h;
    std::vector<tk::MenuEntry> menu;
    int highlighted = -1;
    std::vector<Rectangle> rows;
    tk::MenuResult result;
    void Frame(const std::vector<int>& keys = {}, bool justOpened = false) {
        EditorInput in;
        in.pressed = keys;
        h.Frame(
            [&](UI& ui) {
                result =
                    tk::MenuPopup(ui, menu, 100.0f, 56.0f, 0.0f, highlighted, justOpened, &rows);
            },
            &in);
    }
    float FirstY() const { return rows.front().height > 0.0f ? rows.front().y : -1.0f; }
};

// The arrow keys bring each entry they reach into sight, to the last one and
// round to the first again; the wheel scrolls to the end and no further, a
// row brought into sight by it is chosen by a click where it shows, and a
// menu opened again starts at its top.
TEST(MenuPopup, AMenuTallerThanTheCanvasScrollsToEveryEntry) {
    UiHarness h;
    LongMenuRun m(h);
    h.MoveTo(700.0f, 300.0f);  // away from the menu
    m.Frame({}, true);
    EXPECT_EQ(m.result.rect.y, 56.0f);
    EXPECT_EQ(m.result.rect.y + m.result.rect.height, 596.0f);
    int choosable = 0;
    for (const tk::MenuEntry& e : m.menu) choosable += e.separator ? 0 : 1;
    for (int step = 0; step < choosable; ++step) {
        m.Frame({key::Down});
        ASSERT_GE(m.highlighted, 0);
        const std::size_t i = static_cast<std::size_t>(m.highlighted);
        EXPECT_TRUE(Whole(m.rows[i], m.menu[i])) << "entry " << i << " out of sight";
    }
    EXPECT_EQ(m.highlighted, static_cast<int>(m.menu.size()) - 1);
    EXPECT_LT(m.FirstY(), 0.0f) << "the first entry scrolled away";
    m.Frame({key::Down});
    EXPECT_EQ(m.highlighted, 0);
    EXPECT_EQ(m.FirstY(), 60.0f) << "back at the top";

    // The wheel over the menu: 48 units a notch, up to the end.
    h.MoveTo(150.0f, 200.0f);
    m.Frame();
    float offset = 0.0f;
    for (int turn = 0; turn < 40; ++turn) {
        h.input.ScrollWheel(-1.0f);
        m.Frame();
        m.Frame();
        ASSERT_EQ(h.ui.shared->menuScrolls.size(), 1u) << "the menu keeps no scroll";
        offset = h.ui.shared->menuScrolls.front().offset;
    }
    const float content = 40.0f * 24.0f + 7.0f * 9.0f;
    EXPECT_FLOAT_EQ(offset, content - (596.0f - 56.0f - 8.0f));
    EXPECT_TRUE(Whole(m.rows.back(), m.menu.back()));
    EXPECT_EQ(m.rows.back().y + m.rows.back().height, 596.0f - 4.0f);
    const Rectangle last = m.rows.back();
    h.MoveTo(last.x + 10.0f, last.y + last.height / 2.0f);
    h.Press();
    m.Frame();
    EXPECT_EQ(m.result.chosen, static_cast<int>(m.menu.size()) - 1);
    h.Release();

    // Opened again, it starts at its top; a menu not drawn for a frame leaves
    // nothing behind.
    m.Frame({}, true);
    EXPECT_EQ(m.FirstY(), 60.0f);
    h.Frame([](UI&) {});
    h.Frame([](UI&) {});
    m.menu.push_back(Entry("Outra"));  // another menu at the same place
    m.Frame();
    EXPECT_EQ(h.ui.shared->menuScrolls.size(), 1u);
}

// A combo list longer than the canvas scrolls like a menu; its entries out of
// sight have no point to aim at.
TEST(ComboBox, ALongListScrollsAndItsHiddenEntriesHaveNoPoint) {
    UiHarness h;
    std::vector<std::string> items;
    for (int i = 0; i < 40; ++i) items.push_back("Opção " + std::to_string(i));
    const std::uint64_t id = HashId("longa", h.ui.idScope);
    int selected = 0;
    h.MoveTo(60.0f, 60.0f);
    h.Press();
    h.Frame([&](UI& ui) {
        tk::ComboBox(ui, id, items, selected, 50.0f, 50.0f, 150.0f, 24.0f);
        tk::DrawPopups(ui);
    });
    h.Release();
    ASSERT_TRUE(tk::ComboOpen(h.ui, id));
    const Vector2 first = tk::ComboItemPoint(h.ui, id, 0);
    EXPECT_GT(first.y, 0.0f);
    EXPECT_EQ(tk::ComboItemPoint(h.ui, id, 39).x, -1.0f);
    const Vector2 canvas = tk::CanvasSize(h.ui);
    for (int i = 0; i < 40; ++i) {
        const Vector2 p = tk::ComboItemPoint(h.ui, id, i);
        if (p.x < 0.0f) continue;
        EXPECT_LT(p.y, canvas.y) << i;
    }
}

}  // namespace
