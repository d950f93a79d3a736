// The graphics quality dialog: what each control does to the profile, the
// texts it shows, the level row's warning, the undo button, the ways it
// closes, the scroll of its list, its control probes, and its place in the
// editor's frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/render/quality_profile.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/assets/graphics_panel.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_settings.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
using qc::QualityLevel;
using qc::QualityProfile;

// A probe with no recorded control answers exactly {-1, -1}, so the exact float comparison is
// sound here.
bool Missing(Vector2 p) { return p.x == -1.0f && p.y == -1.0f; }

// Plays the dialog's caller: it owns the profile, the open flag and the scroll offset that the
// panel changes through its arguments. A test draws a frame, reads control positions from the
// probes that frame left behind, clicks there, and then checks both the profile and what was
// painted. Probes and notes describe the last drawn frame, so a Draw must come before the first
// Click, NoteOf or Selected.
class GraphicsDialogTest : public ::testing::Test {
protected:
    // Tall enough that every row can be clicked without scrolling. By the figures in the scroll
    // test, a canvas of 1100 gives a dialog of 1068 and a list of 903, against 892 units of
    // content.
    GraphicsDialogTest() { Canvas(1440.0f, 1100.0f); }
    void Canvas(float w, float hgt) { h.ui.shared->canvasSize = {w, hgt}; }

    // One frame of the dialog; its answer.
    bool Draw() {
        // The panel runs inside the harness's callback, so its answer is carried out through this
        // captured variable.
        bool changed = false;
        h.Frame(
            [&](UI& ui) { changed = GraphicsPanel(ui, profile, open, scroll, hdr, file, kept); });
        return changed;
    }
    // A probe's click on a control of the last frame, as automation clicks:
    // how many of the two frames drawn reported a change.
    int Click(const std::string& name, int index) {
        // The position is read before the click's frames are drawn, since each of them records the
        // probes anew. An EXPECT is used because ASSERT macros cannot return from a function with
        // a result; after a missing control the click still runs and the caller's count fails too.
        const Vector2 at = GraphicsPanelControl(name, index);
        EXPECT_FALSE(Missing(at)) << name << " " << index;
        // Reports are counted, not merged into one flag, so an edit reported in both frames gives
        // 2 and fails the tests that expect 1.
        int reports = 0;
        h.InjectedClick(at, [&] { reports += Draw() ? 1 : 0; });
        return reports;
    }
    // Matches a whole drawn string; a text cut short with an ellipsis is not found here and needs
    // ShownStarting.
    bool Shown(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    // Compares only the first 12 bytes, so two hints can be told apart only if they differ there.
    // Bytes are not letters: "O mundo é o" already takes all 12 with its closing letter, as é is
    // two bytes in UTF-8.
    bool ShownStarting(const std::string& start) const {
        // Long hints are fitted to their column with an ellipsis.
        const std::string head = start.substr(0, 12);
        // rfind with position 0 can match only at the start of the string, which makes it a prefix
        // test.
        return std::any_of(h.texts.begin(), h.texts.end(),
                           [&](const std::string& t) { return t.rfind(head, 0) == 0; });
    }
    // Gives the first note of that name, or null when the last frame drew no such control. The
    // pointer leads into h.notes, so read it before drawing another frame.
    const UIShared::ControlNote* NoteOf(const std::string& name) const {
        for (const UIShared::ControlNote& n : h.notes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }
    // A segment of a choice is filled in the selection colour.
    bool Selected(const std::string& name, int index) const {
        // Takes the segment's centre from the probe and looks for a selection-coloured fill under
        // it, so the test checks what was painted and not what the profile holds.
        const Vector2 c = GraphicsPanelControl(name, index);
        for (const Rectangle& r : h.painter.Fills(tk::Primary)) {
            if (c.x >= r.x && c.x < r.x + r.width && c.y >= r.y && c.y < r.y + r.height &&
                r.width < 200.0f) {
                // Fills of 200 units or wider are left out, so a broad area in the same colour is
                // not taken for a selected segment.
                return true;
            }
        }
        return false;
    }

    // A glyph in that colour where the footer's icon goes, 24 units inside
    // the dialog's left edge (found from the close icon, 8 + 28 inside its
    // right edge) and centred on the footer's height.
    bool FooterIconIn(Color colour) const {
        // Without both glyphs there is nothing to find, so the check passes on such a machine and
        // the footer test rests on its texts and colours alone.
        if (!h.ui.HasIcon(90) || !h.ui.HasIcon(176)) return true;  // no icon font here
        const float left = GraphicsPanelControl("Fechar X", 0).x + 14.0f - 680.0f + 24.0f;
        const float middle = GraphicsPanelControl("Fechar", 0).y;
        for (const test::DrawCall& c : h.painter.Of(test::DrawCall::Image)) {
            // Colour is tested first, then the place: a loose box 14 wide and 22 high around the
            // expected spot, as a glyph's rectangle need not start exactly at the icon's origin.
            if (!test::RecordingPainter::Same(c.color, colour)) continue;
            if (c.rect.x >= left - 6.0f && c.rect.x <= left + 8.0f && c.rect.y >= middle - 14.0f &&
                c.rect.y <= middle + 8.0f) {
                return true;
            }
        }
        return false;
    }

    test::UiHarness h;
    // The table in the first test depends on this level's values. For instance, its plant distance
    // must be 80: minus gives 55 and plus gives 120, while 80 is itself a listed stop.
    QualityProfile profile = QualityProfile::For(QualityLevel::qualidade);
    bool open = true;
    float scroll = 0.0f;
    // The default hdr, file and kept values keep the dialog free of warning colour, and the tests
    // that expect no warning glyphs at all depend on that.
    bool hdr = true;
    std::filesystem::path file = "maps/editor.graphics.settings";
    bool kept = false;  // the caller will not write the file
};

// Runs each case on a fresh profile: settle it with a frame, click one control, and check the
// stored value, the single report and the level that results.
TEST_F(GraphicsDialogTest, EveryControlChangesItsSetting) {
    using Set = std::function<void(QualityProfile&)>;
    using Check = std::function<bool(const QualityProfile&)>;
    const Set none = [](QualityProfile&) {};
    // The index is a segment's position counted from 0, or -1 and 1 for a stepper's minus and
    // plus. The stored value is often not the index: water reflections store 0, 4 and 2 for
    // segments 0, 1 and 2, and the distant detail stores 3.0, 1.8 and 1.0.
    const struct Case {
        const char* name;
        int index;
        // Moves the profile off the value the click should give. Where the level already holds
        // that value, as with antialiasing 2, the click would otherwise change nothing and report
        // nothing.
        Set before;
        Check after;
    } cases[] = {
        {"Perfil", 0, none,
         [](const QualityProfile& p) {
             return p.level == QualityLevel::desempenho && p.options.viewDistance == 120.0f;
         }},
        {"Perfil", 1, none,
         [](const QualityProfile& p) {
             return p.level == QualityLevel::equilibrado && p.streaming.residentCells == 25;
         }},
        {"Perfil", 2, [](QualityProfile& p) { p.options.antialiasing = 0; },
         [](const QualityProfile& p) {
             // The level field still reads qualidade before this click, because the setup changed
             // only the option. Clicking the level must therefore apply its settings again and not
             // stop at an equal level.
             return p.level == QualityLevel::qualidade && p.options.antialiasing == 2;
         }},
        {"Antisserrilhamento", 0, none,
         [](const QualityProfile& p) { return p.options.antialiasing == 0; }},
        {"Antisserrilhamento", 1, none,
         [](const QualityProfile& p) { return p.options.antialiasing == 1; }},
        {"Antisserrilhamento", 2, [](QualityProfile& p) { p.options.antialiasing = 0; },
         [](const QualityProfile& p) { return p.options.antialiasing == 2; }},
        {"Distância de visão", -1, none,
         [](const QualityProfile& p) { return p.options.viewDistance == 220.0f; }},
        {"Distância de visão", 1, none,
         [](const QualityProfile& p) { return p.options.viewDistance == 500.0f; }},
        {"Distância de visão", 1,
         [](QualityProfile& p) {
             // 100 lies between the listed stops 80 and 120, so plus must land on 120 and the next
             // case's minus on 80. Plants at 50 stay under both results.
             p.options.viewDistance = 100.0f;
             p.options.plantDistance = 50.0f;
         },
         [](const QualityProfile& p) { return p.options.viewDistance == 120.0f; }},
        {"Distância de visão", -1,
         [](QualityProfile& p) {
             p.options.viewDistance = 100.0f;
             p.options.plantDistance = 50.0f;
         },
         [](const QualityProfile& p) { return p.options.viewDistance == 80.0f; }},
        {"Distância das plantas", -1, none,
         [](const QualityProfile& p) { return p.options.plantDistance == 55.0f; }},
        {"Distância das plantas", 1, none,
         [](const QualityProfile& p) { return p.options.plantDistance == 120.0f; }},
        {"Sombras", 0, none, [](const QualityProfile& p) { return p.options.shadowSize == 0; }},
        {"Sombras", 1, none, [](const QualityProfile& p) { return p.options.shadowSize == 512; }},
        {"Sombras", 3, none, [](const QualityProfile& p) { return p.options.shadowSize == 2048; }},
        {"Sombras", 2, [](QualityProfile& p) { p.options.shadowSize = 0; },
         [](const QualityProfile& p) { return p.options.shadowSize == 1024; }},
        {"Cascatas da sombra", 0, none,
         [](const QualityProfile& p) { return p.options.shadowCascades == 1; }},
        {"Cascatas da sombra", 2, none,
         [](const QualityProfile& p) { return p.options.shadowCascades == 3; }},
        {"Distância da sombra", -1, none,
         [](const QualityProfile& p) { return p.options.shadowDistance == 140.0f; }},
        {"Distância da sombra", 1, [](QualityProfile& p) { p.options.shadowDistance = 100.0f; },
         [](const QualityProfile& p) { return p.options.shadowDistance == 140.0f; }},
        {"Distância da sombra", -1, [](QualityProfile& p) { p.options.shadowDistance = 100.0f; },
         [](const QualityProfile& p) { return p.options.shadowDistance == 91.0f; }},
        {"Reflexos da água", 0, none,
         [](const QualityProfile& p) { return p.options.reflectionDivisor == 0; }},
        {"Reflexos da água", 1, none,
         [](const QualityProfile& p) { return p.options.reflectionDivisor == 4; }},
        {"Reflexos da água", 2, [](QualityProfile& p) { p.options.reflectionDivisor = 0; },
         [](const QualityProfile& p) { return p.options.reflectionDivisor == 2; }},
        {"Detalhe distante (LOD)", 0, none,
         [](const QualityProfile& p) { return p.options.lodPixels == 3.0f; }},
        {"Detalhe distante (LOD)", 1, none,
         [](const QualityProfile& p) { return p.options.lodPixels == 1.8f; }},
        {"Detalhe distante (LOD)", 2, [](QualityProfile& p) { p.options.lodPixels = 3.0f; },
         [](const QualityProfile& p) { return p.options.lodPixels == 1.0f; }},
        {"Névoa", 0, none, [](const QualityProfile& p) { return !p.options.fog; }},
        {"Névoa", 1, [](QualityProfile& p) { p.options.fog = false; },
         [](const QualityProfile& p) { return p.options.fog; }},
        {"Memória de geometria", -1, none,
         [](const QualityProfile& p) { return p.options.geometryMemory == 256; }},
        {"Memória de geometria", 1, none,
         [](const QualityProfile& p) { return p.options.geometryMemory == 1024; }},
        {"Memória de geometria", 1, [](QualityProfile& p) { p.options.geometryMemory = 100; },
         [](const QualityProfile& p) { return p.options.geometryMemory == 128; }},
        {"Sincronização vertical", 1, none,
         [](const QualityProfile& p) { return p.options.vsync; }},
        {"Sincronização vertical", 0, [](QualityProfile& p) { p.options.vsync = true; },
         [](const QualityProfile& p) { return !p.options.vsync; }},
        {"Limite de quadros", 1, none,
         [](const QualityProfile& p) { return p.options.frameLimit == 30; }},
        {"Limite de quadros", -1, [](QualityProfile& p) { p.options.frameLimit = 144; },
         [](const QualityProfile& p) { return p.options.frameLimit == 120; }},
        {"Limite de quadros", 1, [](QualityProfile& p) { p.options.frameLimit = 100; },
         [](const QualityProfile& p) { return p.options.frameLimit == 120; }},
        {"Janela do mundo", 0, none,
         [](const QualityProfile& p) {
             // The resident cells stay at the level's 49, since a window of 3 needs only 3 x 3 = 9
             // of them.
             return p.streaming.windowCells == 3 && p.streaming.residentCells == 49;
         }},
        {"Janela do mundo", 1,
         [](QualityProfile& p) {
             // A window of 3 with exactly its 9 resident cells: widening it to 5 must raise them
             // to 5 x 5 = 25, or the window would not fit in what is resident.
             p.streaming.windowCells = 3;
             p.streaming.residentCells = 9;
         },
         [](const QualityProfile& p) {
             return p.streaming.windowCells == 5 && p.streaming.residentCells == 25;
         }},
        {"Janela do mundo", 0, [](QualityProfile& p) { p.streaming.residentCells = 5; },
         [](const QualityProfile& p) {
             // Shrinking the window repairs a resident count that is too low as well: 5 is below 3
             // x 3, so it becomes 9.
             return p.streaming.windowCells == 3 && p.streaming.residentCells == 9;
         }},
        {"Vegetação decorativa", 0, none,
         [](const QualityProfile& p) { return p.vegetation == 0.5f; }},
        {"Vegetação decorativa", 1, none,
         [](const QualityProfile& p) { return p.vegetation == 0.75f; }},
        {"Vegetação decorativa", 2, [](QualityProfile& p) { p.vegetation = 0.5f; },
         [](const QualityProfile& p) { return p.vegetation == 1.0f; }},
        {"Exposição", 1, none, [](const QualityProfile& p) { return p.options.exposure == 0.5f; }},
        {"Exposição", -1, none,
         [](const QualityProfile& p) { return p.options.exposure == -0.5f; }},
        {"Tom", 1, none, [](const QualityProfile& p) { return p.options.toneOperator == 1; }},
        {"Tom", 2, none, [](const QualityProfile& p) { return p.options.toneOperator == 2; }},
        {"Tom", 0, [](QualityProfile& p) { p.options.toneOperator = 2; },
         [](const QualityProfile& p) { return p.options.toneOperator == 0; }},
        {"Bloom", 1, none, [](const QualityProfile& p) { return p.options.bloom == 1; }},
        {"Bloom", 3, none, [](const QualityProfile& p) { return p.options.bloom == 3; }},
        {"Bloom", 0, [](QualityProfile& p) { p.options.bloom = 2; },
         [](const QualityProfile& p) { return p.options.bloom == 0; }},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.index);
        // Starting afresh keeps one case's edit from reaching the next, so the cases can be
        // reordered or extended freely.
        profile = QualityProfile::For(QualityLevel::qualidade);
        c.before(profile);
        open = true;
        // This frame records the probes the click needs, and its false answer shows that the
        // prepared profile counts as unchanged until a control is used.
        EXPECT_FALSE(Draw()) << what;
        EXPECT_EQ(Click(c.name, c.index), 1) << what;
        EXPECT_TRUE(c.after(profile)) << what;
        EXPECT_TRUE(open) << what;
        // The level always follows the settings after a change.
        EXPECT_EQ(profile.level, profile.Matching()) << what;
        // A further frame without input must stay silent, so one click does not go on reporting.
        EXPECT_FALSE(Draw()) << what;
    }
}

// Follows the level row through three states: a matching level, a custom mix, and the level again
// once the edited value is put back.
TEST_F(GraphicsDialogTest, AHandEditShowsTheCustomWarningFromTheNextFrame) {
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Selected("Perfil", 2));
    EXPECT_TRUE(ShownStarting("O mundo é o mesmo nos três; muda o desenho e o streaming"));
    EXPECT_FALSE(ShownStarting("Personalizado: os ajustes abaixo não casam com nenhum perfil"));

    // The click must already change the level, but the row's texts and colours are read only after
    // one more frame.
    ASSERT_EQ(Click("Antisserrilhamento", 1), 1);
    EXPECT_EQ(profile.level, QualityLevel::personalizado);
    Draw();
    EXPECT_TRUE(ShownStarting("Personalizado: os ajustes abaixo não casam com nenhum perfil"));
    EXPECT_GT(h.painter.GlyphsIn(tk::Warning), 0);
    // No level segment may stay lit in the custom state, otherwise the row would name a level the
    // settings no longer match.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Selected("Perfil", i)) << i;

    // Going back to the level's value selects the level again.
    ASSERT_EQ(Click("Antisserrilhamento", 2), 1);
    // The level is worked out from the settings, so restoring antialiasing to 2 by hand is enough;
    // the level itself need not be clicked.
    EXPECT_EQ(profile.level, QualityLevel::qualidade);

    // The look of the image and the fog are not part of the level.
    for (const char* name : {"Bloom", "Névoa"}) {
        // name is a plain character pointer, so one side is made a std::string to compare the text
        // and not the addresses. Bloom goes to segment 2 and the fog to 0, both away from the
        // level's values.
        ASSERT_EQ(Click(name, name == std::string("Bloom") ? 2 : 0), 1) << name;
        EXPECT_EQ(profile.level, QualityLevel::qualidade) << name;
        Draw();
        EXPECT_FALSE(ShownStarting("Personalizado: os ajustes")) << name;
        // Relies on the fixture's HDR frame and editor-only file, as the image section and the
        // footer also draw in the warning colour in other cases.
        EXPECT_EQ(h.painter.GlyphsIn(tk::Warning), 0) << name;
        EXPECT_TRUE(Selected("Perfil", 2)) << name;
    }
}

// Choosing a level replaces everything except exposure, tone and bloom, which must survive the
// click.
TEST_F(GraphicsDialogTest, ALevelKeepsTheLookAndTakesEverythingElse) {
    profile = QualityProfile::For(QualityLevel::desempenho);
    profile.options.exposure = 1.5f;
    profile.options.toneOperator = 2;
    profile.options.bloom = 3;
    profile.options.vsync = true;
    profile.options.frameLimit = 60;
    profile.options.fog = false;
    Draw();
    ASSERT_EQ(Click("Perfil", 2), 1);
    QualityProfile expected = QualityProfile::For(QualityLevel::qualidade);
    // The expected profile is the plain level with the three kept values laid over it; all other
    // fields must equal the level's own.
    expected.options.exposure = 1.5f;
    expected.options.toneOperator = 2;
    expected.options.bloom = 3;
    EXPECT_EQ(profile.level, QualityLevel::qualidade);
    EXPECT_TRUE(profile.streaming == expected.streaming);
    EXPECT_EQ(profile.vegetation, expected.vegetation);
    const qc::GraphicsOptions& o = profile.options;
    const qc::GraphicsOptions& e = expected.options;
    EXPECT_EQ(o.antialiasing, e.antialiasing);
    EXPECT_EQ(o.viewDistance, e.viewDistance);
    EXPECT_EQ(o.plantDistance, e.plantDistance);
    EXPECT_EQ(o.shadowSize, e.shadowSize);
    EXPECT_EQ(o.geometryMemory, e.geometryMemory);
    EXPECT_EQ(o.vsync, e.vsync);
    EXPECT_EQ(o.frameLimit, e.frameLimit);
    // The fog is ignored when a level is matched, yet choosing a level does set it. The two rules
    // differ, so a change to one should not be carried over to the other.
    EXPECT_EQ(o.fog, e.fog);
    EXPECT_EQ(o.exposure, 1.5f);
    EXPECT_EQ(o.toneOperator, 2);
    EXPECT_EQ(o.bloom, 3);
}

// Covers how a stepper moves from listed and unlisted values, how the two distances limit each
// other, and how a button at its end is disabled and takes no click.
TEST_F(GraphicsDialogTest, SteppersShowTheirValuesAndStopAtTheirEnds) {
    // The view distance pulls the plants down with it.
    profile.options.viewDistance = 220.0f;
    // Plants at 200 fit under a view of 220 but not under the next stop down. One click on the
    // view distance therefore changes two settings, both ending at 120, and still counts as one
    // report.
    profile.options.plantDistance = 200.0f;
    Draw();
    EXPECT_TRUE(Shown("220 m"));
    EXPECT_TRUE(Shown("200 m"));
    ASSERT_EQ(Click("Distância de visão", -1), 1);
    EXPECT_EQ(profile.options.viewDistance, 120.0f);
    EXPECT_EQ(profile.options.plantDistance, 120.0f);
    ASSERT_NE(NoteOf("Mais: Distância das plantas"), nullptr);
    // Plus is disabled although 200 is listed above 120, because the plants already reach as far
    // as the view. The disabled button keeps its probe, so the click below lands on it and reports
    // nothing.
    EXPECT_FALSE(NoteOf("Mais: Distância das plantas")->enabled);
    EXPECT_EQ(Click("Distância das plantas", 1), 0);
    EXPECT_EQ(profile.options.plantDistance, 120.0f);

    // A value between the listed ones; plus never passes the view distance.
    const struct {
        // With a view of 110, plus takes plants from 100 to 110: the next stop is 120, and the
        // view distance cuts it short, even though 110 is not a listed value. With a view of 320
        // the same click reaches 120.
        float view, plants;
        int direction;
        float expected;
    } plants[] = {{320.0f, 100.0f, 1, 120.0f},
                  {320.0f, 100.0f, -1, 80.0f},
                  {110.0f, 100.0f, 1, 110.0f},
                  {2000.0f, 200.0f, -1, 120.0f}};
    for (const auto& c : plants) {
        profile.options.viewDistance = c.view;
        profile.options.plantDistance = c.plants;
        Draw();
        EXPECT_TRUE(Shown(Number(c.plants, 0) + " m")) << c.plants;
        ASSERT_EQ(Click("Distância das plantas", c.direction), 1) << c.view;
        EXPECT_EQ(profile.options.plantDistance, c.expected) << c.view << " " << c.direction;
    }

    // Each stepper's ends, as texts and disabled buttons.
    const struct {
        // Sets only what the row needs, on top of a fresh level. Where both distances matter, both
        // are set.
        std::function<void(QualityProfile&)> set;
        const char* label;
        // The exact text, unit included. The exposure has a sign and a decimal comma, but plain
        // zero reads "0 EV"; a frame limit of 0 is shown as the word "Livre".
        const char* text;
        // Whether each button should be enabled. At the lowest value only plus is, at the highest
        // only minus; the exposure at 0 has both.
        bool minus, plus;
    } ends[] = {
        {[](QualityProfile& p) {
             p.options.viewDistance = 80.0f;
             p.options.plantDistance = 20.0f;
         },
         "Distância de visão", "80 m", false, true},
        {[](QualityProfile& p) { p.options.viewDistance = 2000.0f; }, "Distância de visão",
         "2000 m", true, false},
        {[](QualityProfile& p) { p.options.plantDistance = 20.0f; }, "Distância das plantas",
         "20 m", false, true},
        {[](QualityProfile& p) {
             // The view is opened to 2000 so that plus is disabled by the plants' own end at 200,
             // and not by the view distance.
             p.options.viewDistance = 2000.0f;
             p.options.plantDistance = 200.0f;
         },
         "Distância das plantas", "200 m", true, false},
        {[](QualityProfile& p) { p.options.shadowDistance = 40.0f; }, "Distância da sombra", "40 m",
         false, true},
        {[](QualityProfile& p) { p.options.shadowDistance = 400.0f; }, "Distância da sombra",
         "400 m", true, false},
        {[](QualityProfile& p) { p.options.geometryMemory = 16; }, "Memória de geometria", "16 MiB",
         false, true},
        {[](QualityProfile& p) { p.options.geometryMemory = 2048; }, "Memória de geometria",
         "2048 MiB", true, false},
        {[](QualityProfile& p) { p.options.frameLimit = 0; }, "Limite de quadros", "Livre", false,
         true},
        {[](QualityProfile& p) { p.options.frameLimit = 144; }, "Limite de quadros", "144 FPS",
         true, false},
        {[](QualityProfile& p) { p.options.exposure = -3.0f; }, "Exposição", "-3,0 EV", false,
         true},
        {[](QualityProfile& p) { p.options.exposure = 3.0f; }, "Exposição", "+3,0 EV", true, false},
        {[](QualityProfile& p) { p.options.exposure = 0.0f; }, "Exposição", "0 EV", true, true},
    };
    for (const auto& c : ends) {
        profile = QualityProfile::For(QualityLevel::qualidade);
        c.set(profile);
        Draw();
        EXPECT_TRUE(Shown(c.text)) << c.text;
        const UIShared::ControlNote* minus = NoteOf(std::string("Menos: ") + c.label);
        const UIShared::ControlNote* plus = NoteOf(std::string("Mais: ") + c.label);
        // Both pointers are dereferenced next, so a missing button has to end the test here.
        ASSERT_TRUE(minus != nullptr && plus != nullptr) << c.label;
        EXPECT_EQ(minus->enabled, c.minus) << c.text;
        EXPECT_EQ(plus->enabled, c.plus) << c.text;
    }

    // The exposure steps by half an EV, within -3 .. 3. A value between the
    // half steps lands on the next one in the pressed direction: only half
    // steps can be saved, so a step never leaves a profile that cannot be.
    const struct {
        // From 0.3, plus gives 0.5 and not 0.8, and minus gives 0.0 and not -0.2. From 2.8, plus
        // gives 3.0, which is also the upper end.
        float from;
        const char* shown;
        int direction;
        // Compared exactly, which is sound because multiples of one half have exact float values.
        float expected;
    } exposures[] = {{0.3f, "+0,3 EV", 1, 0.5f},    {0.3f, "+0,3 EV", -1, 0.0f},
                     {-0.3f, "-0,3 EV", -1, -0.5f}, {-0.3f, "-0,3 EV", 1, 0.0f},
                     {1.0f, "+1,0 EV", 1, 1.5f},    {1.0f, "+1,0 EV", -1, 0.5f},
                     {2.8f, "+2,8 EV", 1, 3.0f},    {2.8f, "+2,8 EV", -1, 2.5f},
                     {-2.8f, "-2,8 EV", -1, -3.0f}, {0.0f, "0 EV", -1, -0.5f}};
    // Declared outside the loop, so each case writes the same file in one temporary folder.
    const quorin::test::TempDir saves;
    for (const auto& c : exposures) {
        profile = QualityProfile::For(QualityLevel::qualidade);
        profile.options.exposure = c.from;
        Draw();
        EXPECT_TRUE(Shown(c.shown)) << c.from;
        ASSERT_EQ(Click("Exposição", c.direction), 1) << c.from << " " << c.direction;
        EXPECT_EQ(profile.options.exposure, c.expected) << c.from << " " << c.direction;
        // Saving must succeed straight after the step, which proves that the new exposure is one
        // the settings file accepts.
        EXPECT_TRUE(qc::SaveQualityProfile(saves.Path() / "graphics.settings", profile))
            << c.from << " " << c.direction;
    }
    profile.options.exposure = 3.0f;
    Draw();
    // At the upper end the click reports nothing and the value holds, so the button is inert and
    // not merely drawn as disabled.
    EXPECT_EQ(Click("Exposição", 1), 0);
    EXPECT_EQ(profile.options.exposure, 3.0f);
}

// Drawing a choice row whose stored value matches no segment rewrites that value to the segment
// shown, without reporting a change or touching the level.
TEST_F(GraphicsDialogTest, AStoredValueNoOptionMatchesTakesTheShownOneUnreported) {
    const struct {
        std::function<void(QualityProfile&)> set;
        const char* row;
        // The segment that must be lit. Detail and vegetation go up to the next option, not to the
        // nearest: 0.6 is closer to 0.5 but becomes 0.75. A shadow size of 256 and a reflection
        // divisor of 3 fall to segment 0.
        int shown;
        std::function<bool(const QualityProfile&)> stored;
    } cases[] = {
        {[](QualityProfile& p) { p.options.shadowSize = 256; }, "Sombras", 0,
         [](const QualityProfile& p) { return p.options.shadowSize == 0; }},
        {[](QualityProfile& p) { p.options.shadowCascades = 7; }, "Cascatas da sombra", 3,
         [](const QualityProfile& p) { return p.options.shadowCascades == 4; }},
        {[](QualityProfile& p) { p.options.shadowCascades = 0; }, "Cascatas da sombra", 0,
         [](const QualityProfile& p) { return p.options.shadowCascades == 1; }},
        {[](QualityProfile& p) { p.options.reflectionDivisor = 3; }, "Reflexos da água", 0,
         [](const QualityProfile& p) { return p.options.reflectionDivisor == 0; }},
        {[](QualityProfile& p) { p.options.lodPixels = 1.5f; }, "Detalhe distante (LOD)", 1,
         [](const QualityProfile& p) { return p.options.lodPixels == 1.8f; }},
        {[](QualityProfile& p) { p.options.lodPixels = 0.5f; }, "Detalhe distante (LOD)", 2,
         [](const QualityProfile& p) { return p.options.lodPixels == 1.0f; }},
        {[](QualityProfile& p) { p.options.lodPixels = 2.5f; }, "Detalhe distante (LOD)", 0,
         [](const QualityProfile& p) { return p.options.lodPixels == 3.0f; }},
        {[](QualityProfile& p) { p.vegetation = 0.3f; }, "Vegetação decorativa", 0,
         [](const QualityProfile& p) { return p.vegetation == 0.5f; }},
        {[](QualityProfile& p) { p.vegetation = 0.6f; }, "Vegetação decorativa", 1,
         [](const QualityProfile& p) { return p.vegetation == 0.75f; }},
        {[](QualityProfile& p) { p.streaming.windowCells = 4; }, "Janela do mundo", 0,
         [](const QualityProfile& p) {
             // A window of 4 becomes 3 and leaves the 49 resident cells alone, as they already
             // cover the 9 it needs.
             return p.streaming.windowCells == 3 && p.streaming.residentCells == 49;
         }},
    };
    for (const auto& c : cases) {
        profile = QualityProfile::For(QualityLevel::qualidade);
        c.set(profile);
        const QualityLevel before = profile.level;
        EXPECT_FALSE(Draw()) << c.row;
        EXPECT_TRUE(c.stored(profile)) << c.row;
        // The level stays as it was even where the stored value now differs from that level's,
        // because only a reported change works the level out again.
        EXPECT_EQ(profile.level, before) << c.row;
        // Read from the same single frame, so the value is replaced and its segment lit in one
        // pass.
        EXPECT_TRUE(Selected(c.row, c.shown)) << c.row << " " << c.shown;
    }
}

// The panel takes its snapshot on the first frame it is drawn, and undo returns to that, not to
// the previous edit.
TEST_F(GraphicsDialogTest, UndoRestoresTheOpeningProfileOnce) {
    // Set before the first frame so that it belongs to the snapshot. An undo that merely applied
    // the level again would lose this value, as the level's own exposure is 0.
    profile.options.exposure = 1.0f;
    const QualityProfile opening = profile;
    Draw();
    ASSERT_NE(NoteOf("Desfazer alterações"), nullptr);
    EXPECT_FALSE(NoteOf("Desfazer alterações")->enabled);
    // Four edits in different parts of the profile, a level, the look, a distance and the
    // streaming, so that one undo has to restore them all together.
    ASSERT_EQ(Click("Perfil", 0), 1);
    ASSERT_EQ(Click("Bloom", 2), 1);
    ASSERT_EQ(Click("Distância da sombra", 1), 1);
    ASSERT_EQ(Click("Janela do mundo", 1), 1);
    EXPECT_TRUE(NoteOf("Desfazer alterações")->enabled);

    EXPECT_EQ(Click("Desfazer alterações", 0), 1);
    EXPECT_EQ(profile.level, opening.level);
    EXPECT_TRUE(profile.streaming == opening.streaming);
    EXPECT_EQ(profile.vegetation, opening.vegetation);
    EXPECT_EQ(profile.options.viewDistance, opening.options.viewDistance);
    EXPECT_EQ(profile.options.shadowDistance, opening.options.shadowDistance);
    EXPECT_EQ(profile.options.shadowSize, opening.options.shadowSize);
    EXPECT_EQ(profile.options.exposure, 1.0f);
    EXPECT_EQ(profile.options.bloom, opening.options.bloom);
    // The button is enabled only while the profile differs from the snapshot, so it turns itself
    // off once the undo is done, and a second click reports nothing.
    EXPECT_FALSE(NoteOf("Desfazer alterações")->enabled);
    EXPECT_EQ(Click("Desfazer alterações", 0), 0);

    // The next edit enables it again.
    ASSERT_EQ(Click("Tom", 1), 1);
    // The undo keeps its snapshot, so a later edit has something to go back to again.
    EXPECT_TRUE(NoteOf("Desfazer alterações")->enabled);
}

// A press outside ends the dialog before its rows are drawn, so that frame can neither show nor
// change a setting. Opening it again starts a new undo snapshot.
TEST_F(GraphicsDialogTest, AClickOutsideClosesBeforeAnyRowAndReopeningSnapshotsAfresh) {
    Draw();
    ASSERT_EQ(Click("Sombras", 1), 1);
    // Works as a tracer: if the shadow row were drawn in the closing frame, it would turn 256 into
    // 0, so finding 256 afterwards proves that no row ran.
    profile.options.shadowSize = 256;  // would be stored as 0 by a drawn row
    h.MoveTo(4.0f, 4.0f);
    h.Press();
    // Closing is not a change to the profile, so the answer is false and the caller has nothing to
    // apply.
    EXPECT_FALSE(Draw());
    h.Release();
    EXPECT_FALSE(open);
    EXPECT_FALSE(Shown("Antisserrilhamento"));
    EXPECT_FALSE(Shown("Desfazer alterações"));
    EXPECT_EQ(profile.options.shadowSize, 256);

    // A press inside leaves it open.
    open = true;
    // Must be set before the next Draw, since that frame takes the new snapshot and 512 is what
    // undo should return to.
    profile.options.shadowSize = 512;
    Draw();
    const Vector2 inside = GraphicsPanelControl("Perfil", 0);
    // 200 units left of the first level segment is still inside the dialog but on none of its
    // segments, so the press tests only the closing rule.
    h.input.MoveMouse({inside.x - 200.0f, inside.y});
    h.Press();
    Draw();
    h.Release();
    EXPECT_TRUE(open);

    // The profile at the reopening is what undo goes back to.
    EXPECT_FALSE(NoteOf("Desfazer alterações")->enabled);
    ASSERT_EQ(Click("Sombras", 3), 1);
    ASSERT_EQ(Click("Desfazer alterações", 0), 1);
    EXPECT_EQ(profile.options.shadowSize, 512);
}

// The open flag stays true throughout, so a frame in which the panel was not drawn is enough by
// itself to make the next one a fresh opening.
TEST_F(GraphicsDialogTest, ADialogLeftUndrawnSnapshotsAfresh) {
    Draw();
    ASSERT_EQ(Click("Bloom", 1), 1);
    h.Frame([](UI&) {});  // a frame without the dialog
    Draw();
    EXPECT_FALSE(NoteOf("Desfazer alterações")->enabled);
    ASSERT_EQ(Click("Bloom", 3), 1);
    ASSERT_EQ(Click("Desfazer alterações", 0), 1);
    // Undo gives 1, the value when the dialog came back, and not the bloom from before the first
    // edit.
    EXPECT_EQ(profile.options.bloom, 1);
}

// Unlike a press outside, these two controls let the closing frame be drawn in full, footer
// included.
TEST_F(GraphicsDialogTest, TheCloseIconAndButtonCloseAfterDrawingTheFrame) {
    for (const char* name : {"Fechar X", "Fechar"}) {
        open = true;
        Draw();
        const Vector2 at = GraphicsPanelControl(name, 0);
        ASSERT_FALSE(Missing(at)) << name;
        h.input.MoveMouse(at);
        // The click is injected by hand because Click draws two frames, while the texts checked
        // below must come from the very frame that closes the dialog.
        h.ui.injectedLeft = true;
        h.ui.injectedMouse = at;
        EXPECT_FALSE(Draw()) << name;
        // Cleared before the next round, or the held click would act on the frame drawn there.
        h.ui.injectedLeft = false;
        EXPECT_FALSE(open) << name;
        EXPECT_TRUE(Shown("Bloom")) << name;
        EXPECT_TRUE(Shown("Desfazer alterações")) << name;
    }
    // Their tooltips.
    open = true;
    Draw();
    for (const auto& [name, tip] :
         {std::pair{"Fechar X", "Fechar · F8 ou Esc"},
          std::pair{"Fechar", "F8 ou Esc também fecham"},
          std::pair{"Desfazer alterações", "Volta às opções de quando este diálogo abriu"}}) {
        // The probes come from the frame before, so each name is looked up just ahead of moving
        // the pointer onto it; the next frame then sets the tooltip.
        h.input.MoveMouse(GraphicsPanelControl(name, 0));
        Draw();
        EXPECT_EQ(h.router().tipText, tip) << name;
    }
}

TEST_F(GraphicsDialogTest, TheImageSectionTellsWhetherTheFrameIsHdr) {
    for (const bool frameHdr : {true, false}) {
        hdr = frameHdr;
        Draw();
        EXPECT_EQ(Shown("HDR, 16 bits por canal"), frameHdr);
        EXPECT_EQ(Shown("Esta placa desenha em 8 bits: sem curva"), !frameHdr);
        // The level matches and the file is the editor's own, so any warning glyph in this frame
        // comes from the 8-bit message.
        EXPECT_EQ(h.painter.GlyphsIn(tk::Warning) > 0, !frameHdr);
        // Its rows are there either way.
        EXPECT_TRUE(Shown("Exposição"));
        EXPECT_TRUE(Shown("Tom"));
        EXPECT_FALSE(Missing(GraphicsPanelControl("Bloom", 3)));
    }
}

// A file the start could not read is named as not written: the change holds
// for this run only.
TEST_F(GraphicsDialogTest, TheFooterNamesTheFileTheProfileGoesTo) {
    // The same file changes tone with kept: the editor's own file is normally muted, but shows a
    // warning once it could not be read. The project's file warns either way, as the game reads it
    // too.
    const struct {
        std::filesystem::path file;
        bool kept;
        const char* text;
        int icon;
        bool warning;
    } cases[] = {
        {"", false, "(nenhum arquivo)", 90, true},
        {"/projeto/maps/editor.graphics.settings", false,
         "maps/editor.graphics.settings (só o editor)", 176, false},
        {"/projeto/graphics.settings", false, "graphics.settings do projeto, que o jogo também lê",
         90, true},
        {"/projeto/graphics.settings", true, "graphics.settings não pôde ser lido", 90, true},
        {"/projeto/maps/editor.graphics.settings", true,
         "maps/editor.graphics.settings não pôde ser lido", 90, true},
    };
    for (const auto& c : cases) {
        file = c.file;
        kept = c.kept;
        Draw();
        EXPECT_TRUE(Shown(c.kept ? "Aplicado só nesta sessão, sem gravar:"
                                 : "Aplicado na hora e gravado em"))
            << c.text;
        EXPECT_TRUE(Shown(c.text)) << c.text;
        EXPECT_EQ(h.painter.GlyphsIn(tk::Warning) > 0, c.warning) << c.text;
        EXPECT_TRUE(FooterIconIn(c.warning ? tk::Warning : tk::TextMuted)) << c.text;
    }
    // The whole path shows when the pointer rests on the file's name.
    file = "/projeto/graphics.settings";
    kept = false;
    const Vector2 undo = GraphicsPanelControl("Desfazer alterações", 0);
    // The file's name has no probe of its own, so the pointer is placed from the undo button: 200
    // units to its left and 8 below its centre.
    h.input.MoveMouse({undo.x - 200.0f, undo.y + 8.0f});
    Draw();
    EXPECT_EQ(h.router().tipText, "/projeto/graphics.settings");
}

// Checks the list's geometry through its probes: which rows can be clicked at a given offset, how
// far the wheel moves it, and where the offset is held.
TEST_F(GraphicsDialogTest, TheListScrollsAndOnlyWhollyVisibleRowsAreProbed) {
    // 600 high: the dialog is 568, its list 568 - 109 - 56 units, far less
    // than its 4 sections of 34 and 17 rows of 44, plus 8.
    Canvas(1440.0f, 600.0f);
    // 403 units of list are visible, against 136 + 748 + 8 = 892 units of content, so the largest
    // offset is 489.
    const float view = 568.0f - 109.0f - 56.0f;
    const float content = 4.0f * 34.0f + 17.0f * 44.0f + 8.0f;
    Draw();
    // This row ends 386 units down, just inside the 403 visible, so it is the last one that can be
    // probed before scrolling.
    EXPECT_FALSE(Missing(GraphicsPanelControl("Detalhe distante (LOD)", 0)));
    // "Névoa" starts 386 down the list: its segments end past the view.
    EXPECT_TRUE(Missing(GraphicsPanelControl("Névoa", 1)));
    EXPECT_TRUE(Missing(GraphicsPanelControl("Bloom", 0)));
    // The level row and the footer stay put.
    EXPECT_FALSE(Missing(GraphicsPanelControl("Perfil", 1)));
    EXPECT_FALSE(Missing(GraphicsPanelControl("Fechar", 0)));

    // One notch of the wheel over the list.
    const Vector2 lod = GraphicsPanelControl("Detalhe distante (LOD)", 0);
    // One notch towards the user moves the list 48 units down. The wheel acts where the injected
    // pointer is, so the pointer is put over a visible row first.
    h.ui.injectedWheel = -1.0f;
    h.ui.injectedMouse = lod;
    Draw();
    h.ui.injectedWheel = 0.0f;
    EXPECT_FLOAT_EQ(scroll, 48.0f);
    Draw();
    // The fog row now ends at 386 + 44 - 48 = 382, inside the 403 visible.
    EXPECT_FALSE(Missing(GraphicsPanelControl("Névoa", 1)));

    // An offset past the end is brought back to it, and the last row shows.
    scroll = 10000.0f;
    Draw();
    EXPECT_FLOAT_EQ(scroll, content - view);
    EXPECT_FALSE(Missing(GraphicsPanelControl("Bloom", 3)));
    // The rule holds at the top edge too: the first row has scrolled out above the view and can no
    // longer be probed.
    EXPECT_TRUE(Missing(GraphicsPanelControl("Antisserrilhamento", 0)));
    // A click in the scrolled list must reach the row where it is now drawn, not where it stood at
    // offset 0.
    ASSERT_EQ(Click("Bloom", 3), 1);
    EXPECT_EQ(profile.options.bloom, 3);

    // Closed and reopened, the caller's offset is where the list starts.
    EXPECT_EQ(Click("Fechar", 0), 0);
    EXPECT_FALSE(open);
    open = true;
    Draw();
    // Undo snapshots start afresh at a reopening, but the offset does not: it belongs to the
    // caller and is kept through the close.
    EXPECT_FLOAT_EQ(scroll, content - view);
    EXPECT_FALSE(Missing(GraphicsPanelControl("Bloom", 3)));
}

// Compares the probes with the notes of the same controls, then checks which names and indices
// have no probe, and which controls are left unrecorded.
TEST_F(GraphicsDialogTest, ProbesGiveTheCentreOfTheControl) {
    Draw();
    const Vector2 balanced = GraphicsPanelControl("Perfil", 1);
    const UIShared::ControlNote* segment = NoteOf("Equilibrado");
    ASSERT_NE(segment, nullptr);
    EXPECT_FLOAT_EQ(balanced.x, segment->rect.x + segment->rect.width / 2.0f);
    EXPECT_FLOAT_EQ(balanced.y, segment->rect.y + segment->rect.height / 2.0f);
    // The level row has the three segments 0 to 2, so index 3 counts as missing and does not fall
    // back to the last one.
    EXPECT_TRUE(Missing(GraphicsPanelControl("Perfil", 3)));
    EXPECT_TRUE(Missing(GraphicsPanelControl("Sem controle", 0)));
    const Vector2 minus = GraphicsPanelControl("Exposição", -1);
    const Vector2 plus = GraphicsPanelControl("Exposição", 1);
    EXPECT_LT(minus.x, plus.x);
    EXPECT_FLOAT_EQ(minus.y, plus.y);
    // A stepper records only -1 and 1; index 0 names neither button.
    EXPECT_TRUE(Missing(GraphicsPanelControl("Exposição", 0)));

    // The recording rules: a positive width, wholly inside a clip's height.
    UI ui = h.ui;
    Note(ui, "vazio", 0, 10.0f, 10.0f, 0.0f, 20.0f);
    EXPECT_TRUE(Missing(GraphicsPanelControl("vazio", 0)));
    ui.PushClip(0.0f, 100.0f, 400.0f, 50.0f);
    // The clip covers heights 100 to 150 and this control 140 to 160, so it sticks out by 10 and
    // is not recorded. The next one, 110 to 130, lies wholly inside.
    Note(ui, "cortado", 0, 10.0f, 140.0f, 40.0f, 20.0f);
    Note(ui, "dentro", 0, 10.0f, 110.0f, 40.0f, 20.0f);
    ui.PopClip();
    EXPECT_TRUE(Missing(GraphicsPanelControl("cortado", 0)));
    const Vector2 in = GraphicsPanelControl("dentro", 0);
    // The centre of a control at 10, 110 that is 40 wide and 20 high: 10 + 20 = 30 across and 110
    // + 10 = 120 down.
    EXPECT_FLOAT_EQ(in.x, 30.0f);
    EXPECT_FLOAT_EQ(in.y, 120.0f);
}

// Number rounds to the given decimals, so 90.6 becomes 91, and writes a decimal point. The comma
// in the exposure's text is therefore not its doing.
TEST(GraphicsDialogNumber, PrintsWithTheGivenDecimals) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{80.0, 0, "80"},
                 {2000.0, 0, "2000"},
                 {90.6, 0, "91"},
                 {1.25, 2, "1.25"},
                 {-3.0, 1, "-3.0"}};
    for (const auto& c : cases) EXPECT_EQ(Number(c.value, c.decimals), c.text) << c.text;
    // Written in full, 1e300 has 301 digits. The result is cut to 63 characters, so an extreme
    // value gives a shortened text and not an overrun.
    EXPECT_EQ(Number(1e300, 0).size(), 63u);
}

// With null pointers and an empty path the change still succeeds, while the status text and the
// disk stay untouched.
TEST(GraphicsDialogSave, AnUnattendedChangeIsAppliedWithoutWritingAFile) {
    quorin::test::TempDir dir;
    // Makes the empty temporary folder the current one, so that a file written under a relative
    // name would turn up in the check below. Declared after dir, it is destroyed first, before the
    // folder it points into goes away.
    const quorin::test::WorkingFolder here(dir.Path());
    std::string status = "Pronto.";
    EXPECT_TRUE(ApplyGraphicsChange(QualityProfile::For(QualityLevel::equilibrado), nullptr,
                                    nullptr, nullptr, std::filesystem::path(), status));
    EXPECT_EQ(status, "Pronto.");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The dialog joins the editor's frame through its hook: its tooltips show and
// its layer keeps the panels from the pointer.
class GraphicsDialogInTheEditorTest : public ::testing::Test {
protected:
    // The world is built from paths in dir, so dir must stay declared before world: members are
    // built in declaration order and destroyed in reverse, which also keeps the folder until the
    // world is gone.
    GraphicsDialogInTheEditorTest() : world(quorin::test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
        // The canvas and the editor's screen get the same size, so pointer positions taken from
        // the probes fit the editor's own layout.
        h.ui.shared->canvasSize = {1440.0f, 900.0f};
        editor.screenSize = {1440.0f, 900.0f};
        editor.dialogHook = [this] {
            // The flag is tested here, so once closed the panel is not called at all. Its answer
            // is dropped, as no setting is edited in these tests.
            if (open) GraphicsPanel(h.ui, profile, open, scroll, true, "editor.graphics.settings");
        };
    }
    // Replaces the harness's own frame, because here the editor draws everything and reaches the
    // dialog through its hook. The recordings are cleared first, so the texts are this frame's
    // alone, and the input advances last, after the editor has read it.
    void Frame() {
        h.painter.Clear();
        h.texts.clear();
        h.router().Feed(nullptr);
        editor.Resize(h.ui);
        editor.Draw(*ctx, h.ui);
        h.input.NextFrame();
    }

    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    test::UiHarness h;
    QualityProfile profile = QualityProfile::For(QualityLevel::equilibrado);
    bool open = true;
    float scroll = 0.0f;
};

TEST_F(GraphicsDialogInTheEditorTest, ItsTooltipShowsAndItBlocksThePanels) {
    Frame();
    EXPECT_NE(std::find(h.texts.begin(), h.texts.end(), "Renderização"), h.texts.end());
    EXPECT_EQ(h.router().previousBlockAll, kLayerDialogs);
    h.input.MoveMouse(GraphicsPanelControl("Fechar X", 0));
    Frame();
    // The tooltip waits for the pointer to rest: the frame above starts the hover, the clock then
    // moves on by 1.0, and the frame below shows the text.
    h.clock.now += 1.0;
    Frame();
    EXPECT_EQ(editor.tooltipText, "Fechar · F8 ou Esc");

    // Closed by its icon, it lets the panels have the pointer again.
    h.ui.injectedLeft = true;
    h.ui.injectedMouse = GraphicsPanelControl("Fechar X", 0);
    // A single frame takes the click, so the layer checked below is already free after the frame
    // that closes the dialog, with no extra frame in between.
    Frame();
    h.ui.injectedLeft = false;
    EXPECT_FALSE(open);
    EXPECT_LT(h.router().previousBlockAll, kLayerDialogs);
}

}  // namespace
}  // namespace quorin::editor
