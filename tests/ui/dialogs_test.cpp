// Modal dialogs: placement, shading and blocking of the panels below, the
// keyboard focus and the keys they report.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

using namespace quorin::editor;
using quorin::editor::test::UiHarness;

// The numbers follow from a 16 unit margin on each side and from centring: the frame height of 100
// fits the 200 high canvas, so y is (200 - 100) / 2 = 50.
TEST(Dialog, ShrinksToTheCanvasAndCentresOnWholeUnits) {
    UiHarness h;
    h.ui.shared->canvasSize = {301.0f, 200.0f};
    tk::Dialog d;
    h.Frame([&](UI& ui) { d = tk::BeginDialog(ui, "Exportar", 500.0f, 100.0f, 40.0f); });
    // 500 wide does not fit: 301 - 32 = 269, centred at (301 - 269) / 2 = 16.
    EXPECT_EQ(d.frame.x, 16.0f);
    EXPECT_EQ(d.frame.y, 50.0f);
    EXPECT_EQ(d.frame.width, 269.0f);
    EXPECT_EQ(d.frame.height, 100.0f);
    EXPECT_EQ(d.width, 269.0f);
    // The content is inset by 16 on both sides, so x is 16 + 16 and the width 269 - 32 = 237. It
    // starts 56 below the frame's top and ends where the footer begins, at 150 - 40 = 110, which
    // leaves a height of 4.
    EXPECT_EQ(d.content.x, 32.0f);
    EXPECT_EQ(d.content.y, 106.0f);
    EXPECT_EQ(d.content.width, 237.0f);
    EXPECT_EQ(d.content.height, 4.0f);
    EXPECT_EQ(d.footer.x, 16.0f);
    EXPECT_EQ(d.footer.y, 110.0f);
    EXPECT_EQ(d.footerHeight, 40.0f);
    EXPECT_EQ(d.ui.layer, kLayerDialogs);
    // The whole canvas is shaded first.
    const auto scrim = h.painter.Fills(tk::Scrim);
    ASSERT_FALSE(scrim.empty());
    EXPECT_EQ(scrim[0].width, 301.0f);
    EXPECT_EQ(scrim[0].height, 200.0f);
    ASSERT_FALSE(h.texts.empty());
    EXPECT_EQ(h.texts[0], "Exportar");

    h.ui.shared->canvasSize = {300.0f, 201.0f};
    h.Frame([&](UI& ui) { d = tk::BeginDialog(ui, "Exportar", 100.0f, 100.0f, 0.0f); });
    EXPECT_EQ(d.frame.x, 100.0f);
    EXPECT_EQ(d.frame.y, 51.0f) << "50.5 rounds away from zero";
}

TEST(Dialog, BlocksThePanelsFromTheNextFrameUntilItCloses) {
    UiHarness h;
    h.MoveTo(20.0f, 20.0f);
    bool panelHovered = false;
    // The panel asks for hover before the dialog is begun, so within one frame it can only be
    // blocked by a dialog from the frame before. The pointer at (20, 20) stays inside the panel
    // throughout.
    auto frame = [&](bool open, bool closing) {
        h.Frame([&](UI& ui) {
            panelHovered = ui.Hover(0.0f, 0.0f, 100.0f, 100.0f);
            if (open) {
                tk::Dialog d = tk::BeginDialog(ui, "Salvar", 300.0f, 200.0f, 0.0f);
                tk::EndDialog(d, closing);
            }
        });
    };
    frame(true, false);
    EXPECT_TRUE(panelHovered) << "blocking starts in the next frame";
    frame(true, false);
    EXPECT_FALSE(panelHovered);
    frame(true, true);  // closes in this frame
    EXPECT_FALSE(panelHovered);
    frame(false, false);
    EXPECT_TRUE(panelHovered) << "the closing frame dropped its blocking";
}

TEST(Dialog, TakesTheFocusOnlyWhenNothingHasIt) {
    UiHarness h;
    // The dialog's focus id is its title hashed in the "dialog" scope, so the title here must
    // equal the one given to BeginDialog.
    const std::uint64_t dialogId = HashId("Salvar", HashId("dialog", kDefaultIdScope));
    // Set beforehand so that the false expected below proves that taking the focus clears it.
    h.router().focusVisible = true;
    h.Frame([](UI& ui) { tk::BeginDialog(ui, "Salvar", 300.0f, 200.0f, 0.0f); });
    EXPECT_EQ(h.router().focusId, dialogId);
    EXPECT_FALSE(h.router().focusText);
    EXPECT_FALSE(h.router().focusVisible);

    // A button that has the focus keeps it.
    const std::uint64_t button = tk::WidgetId(h.ui, "Ok", 10.0f);
    // Set before the frame, so BeginDialog already finds a focus holder and must leave it alone.
    h.router().focusId = button;
    h.Frame([](UI& ui) {
        tk::Dialog d = tk::BeginDialog(ui, "Salvar", 300.0f, 200.0f, 0.0f);
        tk::Button(d.ui, "Ok", 10.0f, 10.0f, 60.0f, 24.0f);
    });
    EXPECT_EQ(h.router().focusId, button);
}

TEST(Dialog, KeysAreReportedButCloseNothing) {
    UiHarness h;
    struct Case {
        std::vector<int> pressed;
        int expected;
    } cases[] = {
        {{key::Escape}, -1},     {{key::Enter}, 1},
        {{key::KeypadEnter}, 1}, {{key::Enter, key::Escape}, -1},
        {{key::Space}, 0},       {{}, 0},
    };
    for (const Case& c : cases) {
        EditorInput keys;
        keys.pressed = c.pressed;
        // 99 is not a value any case expects, so a callback that never ran would fail the check.
        int reported = 99;
        bool stillOpen = false;
        h.Frame(
            [&](UI& ui) {
                tk::Dialog d = tk::BeginDialog(ui, "Salvar", 300.0f, 200.0f, 0.0f);
                // DialogKeys returns -1 for Escape, 1 for either Enter key and 0 otherwise; Escape
                // wins when both are pressed. Closing is left to the caller, who passes it to
                // EndDialog.
                reported = tk::DialogKeys(d.ui);
                stillOpen = d.frame.width > 0.0f;
                tk::EndDialog(d, false);
            },
            &keys);
        EXPECT_EQ(reported, c.expected);
        EXPECT_TRUE(stillOpen);
    }
}

}  // namespace
