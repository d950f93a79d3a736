#include "ui/bars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"

using quorin::editor::UI;
using quorin::editor::test::UiHarness;
namespace tk = quorin::editor::tk;

namespace {

bool HasText(const UiHarness& h, const std::string& text) {
    return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
}

bool HasNote(const UiHarness& h, const std::string& name) {
    for (const auto& note : h.notes)
        if (note.name == name) return true;
    return false;
}

}  // namespace

TEST(TitleBar, NarrowBarShortensTheTitleAndLeavesNoDragArea) {
    UiHarness h;
    tk::TitleBarResult r;
    const std::string title = "Um mundo com um nome bem comprido demais para a barra";
    h.Frame([&](UI& ui) { r = tk::TitleBar(ui, 300, Texture{}, title, {}, true, false); });
    // The title box is min(max(40, 300 / 4), text width) = 75 wide.
    bool shortened = false;
    for (const std::string& t : h.texts) {
        if (t.size() > 3 && t.compare(t.size() - 3, 3, "…") == 0) {
            shortened = true;
            EXPECT_LE(h.ui.Width(t, 13), 75.0f);
        }
    }
    EXPECT_TRUE(shortened);
    const float x = 10 + h.ui.Width("QUORIN", 13, true) + 8 + 9 + 75 + 8;
    ASSERT_LT(300 - 132 - x, 40);
    EXPECT_EQ(r.dragArea.width, 0);
    EXPECT_FLOAT_EQ(r.buttons[0].x, 168);
    EXPECT_FLOAT_EQ(r.buttons[2].x, 256);
    EXPECT_FLOAT_EQ(r.buttons[2].width, 44);
}

TEST(TitleBar, DragAreaRunsFromTheCaptionsToTheButtons) {
    UiHarness h(1.5f);
    tk::TitleBarResult r;
    const Texture icon{7, 64, 64, 1, 7};
    h.Frame([&](UI& ui) { r = tk::TitleBar(ui, 800, icon, "mapa", {"", "salvo"}, true, false); });
    const float x = 36 + h.ui.Width("QUORIN", 13, true) + 8 + 9 + h.ui.Width("mapa", 13) + 8 + 9 +
                    h.ui.Width("salvo", 13) + 8;
    const Rectangle expected = h.ui.R(x, 0, 800 - 132 - x, 30);
    EXPECT_FLOAT_EQ(r.dragArea.x, expected.x);
    EXPECT_FLOAT_EQ(r.dragArea.width, expected.width);
    EXPECT_FLOAT_EQ(r.dragArea.height, 45);  // pixels
    EXPECT_EQ(h.painter.Of(quorin::editor::test::DrawCall::Image).front().texture, 7u);

    // Without window buttons the bar is free to its end.
    h.Frame([&](UI& ui) { r = tk::TitleBar(ui, 800, Texture{}, "", {}, false, false); });
    EXPECT_FLOAT_EQ(r.dragArea.x + r.dragArea.width, 1200);
    EXPECT_EQ(r.buttons[0].width, 0);
}

// On a narrow bar, as a large interface scale in a small window gives, the
// captions stop before the window buttons: the one that reaches them is cut
// to the room left and the ones after it are not drawn. With the pointer
// away, the buttons' icons are the only glyphs in the captions' colour over
// the buttons.
TEST(TitleBar, CaptionsEndBeforeTheWindowButtons) {
    const std::vector<std::string> captions = {"amostra-do-projeto", "mundo-principal.scene*"};
    for (const float scale : {1.0f, 2.5f}) {
        for (const float width : {240.0f, 300.0f, 384.0f, 460.0f, 560.0f}) {
            UiHarness h(scale);
            h.MoveTo(width / 2, 200);
            tk::TitleBarResult r;
            const Texture icon{7, 64, 64, 1, 7};
            h.Frame([&](UI& ui) {
                r = tk::TitleBar(ui, width, icon, "Editor de mundos", captions, true, false);
            });
            const float buttons = (width - 132) * scale;
            int over = 0;
            for (const auto& c : h.painter.Of(quorin::editor::test::DrawCall::Image)) {
                if (!quorin::editor::test::RecordingPainter::Same(c.color, tk::TextSecondary))
                    continue;
                if (c.rect.x + 4 >= buttons)
                    ++over;
                else
                    EXPECT_LE(c.rect.x + c.rect.width - 4, buttons + 0.5f)
                        << width << " at " << scale;
            }
            EXPECT_EQ(over, 3) << width << " at " << scale;
            EXPECT_FLOAT_EQ(r.buttons[0].x, width - 132);
            if (r.dragArea.width > 0) EXPECT_LE(r.dragArea.x + r.dragArea.width, buttons + 0.5f);
        }
    }
    // With room for every caption they stand as before.
    UiHarness h;
    h.Frame([&](UI& ui) {
        tk::TitleBar(ui, 1200, Texture{}, "Editor de mundos", captions, true, false);
    });
    for (const std::string& c : captions) EXPECT_TRUE(HasText(h, c)) << c;
}

TEST(TitleBar, WindowButtonsReportOnlyThePressedOne) {
    UiHarness h;
    tk::TitleBarResult r;
    auto frame = [&](bool fullscreen) {
        h.Frame([&](UI& ui) { r = tk::TitleBar(ui, 800, Texture{}, "", {}, true, fullscreen); });
    };
    h.MoveTo(800 - 22, 15);
    frame(false);
    EXPECT_FALSE(r.close);  // hovered, not pressed
    EXPECT_EQ(h.painter.Fills(tk::Error).size(), 1u);
    EXPECT_TRUE(HasNote(h, "Tela cheia · F11"));

    h.Press();
    frame(false);
    EXPECT_TRUE(r.close);
    EXPECT_FALSE(r.minimize);
    EXPECT_FALSE(r.fullscreen);
    h.Release();
    frame(false);

    h.MoveTo(800 - 132 + 44 + 22, 15);
    h.Press();
    frame(true);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_FALSE(r.close);
    EXPECT_TRUE(HasNote(h, "Sair da tela cheia · F11"));
    EXPECT_TRUE(HasNote(h, "Minimizar"));
    EXPECT_TRUE(HasNote(h, "Fechar"));
    EXPECT_EQ(h.painter.Fills(tk::HoverBg).size(), 1u);
}

TEST(MenuBar, OpenMenuSwitchesUnderThePointerAndAPressClicks) {
    UiHarness h;
    const std::vector<std::string> titles = {"Arquivo", "Editar", "Exibir"};
    std::vector<Rectangle> rects;
    tk::MenuBarResult r;
    h.Frame([&](UI& ui) { r = tk::MenuBar(ui, titles, -1, 0, 30, 26, &rects); });
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_FLOAT_EQ(rects[0].width, h.ui.Width("Arquivo", 13) + 24);
    EXPECT_FLOAT_EQ(rects[1].x, rects[0].width);
    EXPECT_TRUE(HasNote(h, "barra:Editar"));

    const Vector2 over2{rects[2].x + 5, 40};
    h.MoveTo(over2.x, over2.y);
    h.Frame([&](UI& ui) { r = tk::MenuBar(ui, titles, 1, 0, 30, 26, &rects); });
    EXPECT_EQ(r.switchTo, 2);
    EXPECT_EQ(r.clicked, -1);
    EXPECT_EQ(h.painter.Fills(tk::Raised).size(), 1u);  // the open title
    EXPECT_EQ(h.painter.Fills(tk::HoverBg).size(), 1u);

    h.Frame([&](UI& ui) { r = tk::MenuBar(ui, titles, -1, 0, 30, 26, &rects); });
    EXPECT_EQ(r.switchTo, -1);
    EXPECT_EQ(r.clicked, -1);
    h.Press();
    h.Frame([&](UI& ui) { r = tk::MenuBar(ui, titles, -1, 0, 30, 26, &rects); });
    EXPECT_EQ(r.clicked, 2);
}

// Each title's box is measured for its whole text, so at every interface scale
// the label drawn in it is that text, never shortened with "…".
TEST(MenuBar, TitlesFitTheirBoxesAtEveryScale) {
    const std::vector<std::string> titles = {"Arquivo",  "Editar",   "Janela", "Ferramentas",
                                             "Executar", "Ajuda",    "Exibir", "Objetos",
                                             "Terreno",  "Materiais"};
    for (const float scale : {1.0f, 1.125f, 1.25f, 1.375f, 1.5f, 1.625f, 1.75f, 1.875f, 2.0f,
                              2.125f, 2.25f, 2.375f, 2.5f, 1.1f, 1.3f, 1.333f, 3.0f, 4.0f}) {
        UiHarness h(scale);
        std::vector<Rectangle> rects;
        h.Frame([&](UI& ui) { tk::MenuBar(ui, titles, -1, 0, 30, 26, &rects); });
        ASSERT_EQ(rects.size(), titles.size());
        for (const std::string& title : titles)
            EXPECT_TRUE(HasText(h, title)) << title << " at " << scale;
        for (const std::string& text : h.texts)
            EXPECT_EQ(text.find("…"), std::string::npos) << text << " at " << scale;
    }
}

// A bar narrower than the titles with their 24-unit margins shrinks the
// margins alike, down to 8, so that each title stays whole and on the bar;
// one that still does not fit is left out with the ones after it.
TEST(MenuBar, OnANarrowBarTheMarginsShrinkAndNoTitleLeavesIt) {
    const std::vector<std::string> titles = {"Arquivo",     "Editar",   "Janela",
                                             "Ferramentas", "Executar", "Ajuda"};
    UiHarness h;
    float texts = 0;
    for (const std::string& t : titles) texts += h.ui.Width(t, 13);
    const struct {
        float canvas;
        std::size_t drawn;
        float margin;
    } cases[] = {
        {4 + texts + 6 * 24 + 50, 6, 24},  // room to spare: the 24 of the bar
        {4 + texts + 6 * 16, 6, 16},       // margins of 16
        {4 + texts + 6 * 8, 6, 8},         // the least margin, and all fit
        {4 + texts + 6 * 8 - 10, 5, 8},    // the last title is left out
    };
    for (const auto& c : cases) {
        h.ui.shared->canvasSize = {c.canvas, 600};
        std::vector<Rectangle> rects;
        h.Frame([&](UI& ui) { tk::MenuBar(ui, titles, -1, 4, 30, 26, &rects); });
        ASSERT_EQ(rects.size(), c.drawn) << c.canvas;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects[i].width, h.ui.Width(titles[i], 13) + c.margin, 0.01f) << c.canvas;
            EXPECT_LE(rects[i].x + rects[i].width, c.canvas + 0.01f) << c.canvas;
            EXPECT_TRUE(HasText(h, titles[i])) << titles[i] << " at " << c.canvas;
        }
        if (c.drawn < titles.size()) EXPECT_FALSE(HasText(h, titles.back()));
        for (const std::string& text : h.texts) EXPECT_EQ(text.find("…"), std::string::npos);
    }
}

TEST(ToolAndStatusBars, WidthsAndDividers) {
    UiHarness h;
    float squareWidth = 0, labelWidth = 0, separator = 0, plain = 0, withIcon = 0;
    bool clicked = false;
    h.MoveTo(10, 10);
    h.Press();
    h.Frame([&](UI& ui) {
        clicked = tk::ToolbarButton(ui, 5, "", 0, 0, 28, squareWidth, false, true, "Mover");
        tk::ToolbarButton(ui, 5, "Salvar", 40, 0, 28, labelWidth, true, true, "Salvar tudo");
        separator = tk::ToolbarSeparator(ui, 200, 0, 28);
        plain = tk::StatusItem(ui, 300, 500, 24, -1, "Pronto", tk::TextSecondary, "Estado");
        withIcon = tk::StatusItem(ui, 400, 500, 24, 3, "Pronto", tk::TextSecondary, "");
        tk::StatusDivider(ui, 600, 500, 24);
    });
    EXPECT_TRUE(clicked);
    EXPECT_FLOAT_EQ(squareWidth, 28);
    EXPECT_FLOAT_EQ(labelWidth, tk::ButtonWidth(h.ui, "Salvar", 5, 13) - 4);
    EXPECT_FLOAT_EQ(separator, 9);
    EXPECT_FLOAT_EQ(plain, h.ui.Width("Pronto", 12));
    EXPECT_FLOAT_EQ(withIcon, 18 + plain);
    // The separator and the divider are one-pixel lines in the border colour.
    const std::vector<Rectangle> lines = h.painter.Fills(tk::ControlBorder);
    auto has = [&](Rectangle want) {
        for (const Rectangle& r : lines)
            if (r.x == want.x && r.y == want.y && r.width == want.width && r.height == want.height)
                return true;
        return false;
    };
    EXPECT_TRUE(has({204, 6, 1, 16}));
    EXPECT_TRUE(has({600, 505, 1, 14}));
    EXPECT_TRUE(HasText(h, "Pronto"));
}
