// The environment panel drawn frame by frame through the left tool panel over
// a real document: every row's edit as one undo step, a slider drag folded
// into one, day and night through their command, the preset box and its
// menu, the rows the light model and the panorama bring, the hints that read
// the values, the editor's rain sound kept out of the map, and the failures
// that leave the map as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/file_pickers.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "studio/assets/environment.h"
#include "tests/studio/library_fixture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/number_field.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
namespace fs = std::filesystem;

// Draws the environment panel into a recording harness and works it like a user, checking what
// reaches the document. Load sets up a map, Frame draws the panel and leaves behind the texts,
// anchors and notes of that frame, and the click helpers turn those rectangles into pointer input
// for further frames. A frame therefore has to be drawn before a control can be looked up or
// clicked. Edits are read back through the scene, the undo history and the document's written
// text, which reveals changes to fields a test did not mean to touch. The width below is shared by
// the panel area and the slider arithmetic of the drag test.
constexpr float kPanelWidth = 340.0f;

class EnvironmentPanelTest : public ::testing::Test {
protected:
    EnvironmentPanelTest() {
        // The area and the canvas are both 3000 high, so the long panel has room for its open
        // groups and their controls can be clicked where they were drawn.
        w.editor.panelAreas = {{"ferramentas", Rectangle{0.0f, 0.0f, kPanelWidth, 3000.0f}}};
        w.editor.environmentMode = true;
        w.editor.measuring = true;
        h.ui.shared->canvasSize = {1200.0f, 3000.0f};
        Load([](qc::Scene&) {});
    }
    ~EnvironmentPanelTest() override {
        w.runtime.render.sky = Texture{};  // never a GPU texture: nothing to release
        // The picker is global, and tests install lambdas that refer to their own locals. Removing
        // it here also covers a test that an ASSERT ended early.
        qc::SetFilePicker({});
    }

    // A fresh map (no undo history) shaped by `shape`.
    void Load(const std::function<void(qc::Scene&)>& shape) {
        qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
        shape(scene);
        // Derived from the hour so that flag and sky agree from the start; otherwise an edit might
        // change the flag as well as the field under test.
        scene.night = SunBelowHorizon(scene.environment);
        // ASSERT leaves only this function: on failure the test goes on with the previous
        // document, so look at the first reported error.
        ASSERT_TRUE(qc::Valid(scene));
        // Reset starts an empty history, which is why tests can compare the number of undo steps
        // with 1 or 2 directly.
        w.world.document.Reset(std::move(scene));
    }
    // What the renderer holds of the panorama; width 0 for none.
    void Loaded(int width, int height) {
        // Only the sizes matter; the id 7 is made up and names no uploaded texture. Load does not
        // touch this value, so it stays from one map to the next until set again.
        w.runtime.render.sky = width > 0 ? Texture{7, width, height, 1, 0} : Texture{};
    }
    EditorContext& Ctx() { return w.context(); }
    qc::SceneDocument& Doc() { return w.world.document; }
    const qc::Environment& Env() { return w.world.document.scene.environment; }

    // One frame as the editor draws the tools panel, with its closing
    // bookkeeping: a drag released or never moved ends its stroke.
    void Frame() {
        // Anchors and notes are emptied first, so a control missing from them really was not drawn
        // in this frame. It also means that pointers from Anchor and Note do not survive the next
        // Frame.
        w.editor.anchors.clear();
        h.notes.clear();
        h.Frame([&](UI& ui) {
            tk::WidgetsFrameStart(ui, w.editor.widgets);
            w.editor.DrawLeftPanel(Ctx(), ui);
            tk::WidgetsFrameEnd(ui, w.editor.widgets);
        });
        // While a widget is held and has moved, the stroke stays open and its changes are not yet
        // an undo step. Once nothing is held, or the press never moved, the stroke is closed and
        // becomes at most one step.
        if (w.editor.widgets.draggedId < 0 || !w.editor.widgets.dragMoved) {
            w.editor.FinishFieldStroke(Ctx());
        }
    }
    // The drawn texts joined by blanks, so a hint wrapped on several lines
    // still reads whole.
    std::string Shown() const {
        // The joined string also lets a search run across two neighbouring texts, so phrases
        // searched for should be distinctive.
        std::string all;
        for (const std::string& t : h.texts) all += t + " ";
        return all;
    }
    bool Says(const std::string& text) const { return Shown().find(text) != std::string::npos; }
    // Index picks one option of a choice row, counted from 0; -1 is for controls without options,
    // such as checks and buttons. Returns null when the last frame did not draw the control, which
    // tests use to prove absence.
    const ControlAnchor* Anchor(const std::string& name, int index = -1) const {
        return quorin::test::FindAnchor(w.editor.anchors, name, index);
    }
    // Number fields are found here by names such as "numero:452". The first note of that name
    // wins, and null means it was not drawn.
    const UIShared::ControlNote* Note(const std::string& name) const {
        for (const UIShared::ControlNote& n : h.notes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }
    // An injected click as the editor's probes click, then a quiet frame; a
    // second later, so two clicks never make a double click.
    void ClickAt(Vector2 point) {
        h.InjectedClick(point, [&] { Frame(); });
        h.clock.now += 1.0;
    }
    void Click(const std::string& name, int index = -1) {
        const ControlAnchor* a = Anchor(name, index);
        ASSERT_NE(a, nullptr) << "no control " << name << " " << index;
        // The centre is worked out before ClickAt draws again, since that frame clears the anchors
        // a points into.
        ClickAt({a->rect.x + 0.5f * a->rect.width, a->rect.y + 0.5f * a->rect.height});
    }
    // The step arrow at one end of a row's number field (its id is the row's plus 50).
    void Step(int row, bool up) {
        // Row 402 thus looks for "numero:452".
        const UIShared::ControlNote* n = Note("numero:" + std::to_string(row + 50));
        ASSERT_NE(n, nullptr) << "no field " << row;
        const Rectangle r = n->rect;
        // Three units inside the right edge hits the arrow up, three inside the left edge the
        // arrow down; the middle of the field is avoided.
        ClickAt({up ? r.x + r.width - 3.0f : r.x + 3.0f, r.y + 0.5f * r.height});
    }
    // The edit since `before` is exactly one undo step.
    void ExpectOneStep(const std::string& before, const std::string& what) {
        // Needs a document whose history was empty before the edit, since it counts all steps and
        // not the difference. It undoes to prove that the step restores the old text exactly, then
        // redoes, so the caller continues with the edit in place and one step in the history.
        EXPECT_EQ(Doc().undoScenes.size(), 1u) << what;
        const std::string after = Doc().Text();
        EXPECT_NE(after, before) << what;
        ASSERT_TRUE(Doc().Undo()) << what;
        EXPECT_EQ(Doc().Text(), before) << what;
        ASSERT_TRUE(Doc().Redo()) << what;
    }

    test_library::LibraryWorld w;
    test::UiHarness h;
};

using Field = float& (*)(qc::Environment&);

// The whole text a document holding that scene writes.
std::string TextOf(const qc::Scene& scene) {
    // Going through a document uses the same writer as Doc().Text(), so the two strings can be
    // compared directly.
    qc::SceneDocument document;
    document.Reset(scene);
    return document.Text();
}

TEST_F(EnvironmentPanelTest, EveryNumberRowStepsItsFieldAsOneUndoStep) {
    // Lambdas without captures become plain function pointers, and returning a reference lets one
    // entry serve both to shift the expected scene and to read the real one, also for fields
    // nested in haze.
    struct Case {
        int row;
        Field field;
        float step;
    } cases[] = {
        {402, [](qc::Environment& e) -> float& { return e.hour; }, 0.5f},
        {401, [](qc::Environment& e) -> float& { return e.sunIntensity; }, 0.1f},
        {416, [](qc::Environment& e) -> float& { return e.sunTemperature; }, 250.0f},
        {417, [](qc::Environment& e) -> float& { return e.ambientLight; }, 0.1f},
        {420, [](qc::Environment& e) -> float& { return e.exposure_ev; }, 0.25f},
        {400, [](qc::Environment& e) -> float& { return e.atmosphere; }, 0.05f},
        {405, [](qc::Environment& e) -> float& { return e.fog; }, 0.1f},
        {409, [](qc::Environment& e) -> float& { return e.fogHeight; }, 10.0f},
        {421, [](qc::Environment& e) -> float& { return e.haze.density; }, 0.1f},
        {422, [](qc::Environment& e) -> float& { return e.haze.aerial; }, 0.05f},
        {423, [](qc::Environment& e) -> float& { return e.haze.sun_scatter; }, 0.05f},
        {414, [](qc::Environment& e) -> float& { return e.windStrength; }, 0.1f},
        {415, [](qc::Environment& e) -> float& { return e.windDirection; }, 15.0f},
        {410, [](qc::Environment& e) -> float& { return e.rain; }, 0.05f},
        {406, [](qc::Environment& e) -> float& { return e.sunDirection; }, 5.0f},
        {413, [](qc::Environment& e) -> float& { return e.moonPhase; }, 0.05f},
        {411, [](qc::Environment& e) -> float& { return e.skyboxRotation; }, 5.0f},
        {412, [](qc::Environment& e) -> float& { return e.skyboxExposure; }, 0.25f},
    };
    // Every row shown at once: the physical model, a panorama, "Avançado" open.
    w.editor.environmentPanel.advancedOpen = true;
    // Each row starts from a freshly loaded map, so one row's steps cannot hide or spoil the next
    // one's.
    for (const Case& c : cases) {
        Load([](qc::Scene& s) {
            s.environment.lighting_model = 1;
            s.environment.skybox = "ceu.png";
        });
        Frame();
        const std::string before = Doc().Text();
        qc::Scene expected = Doc().scene;
        // The step is added to a copy of the scene first, for example 0.5 on the hour of row 402,
        // and the panel then has to arrive at the same value.
        c.field(expected.environment) += c.step;
        Step(c.row, true);
        EXPECT_FLOAT_EQ(c.field(Doc().scene.environment), c.field(expected.environment)) << c.row;
        // Nothing else of the map moved: the step lands exactly, and an air
        // row also leaves the classic haze, as it says.
        c.field(expected.environment) = c.field(Doc().scene.environment);
        if (c.row >= 421 && c.row <= 423) expected.environment.haze.legacy = false;
        // The field itself was just copied from the document, so a rounding difference in its last
        // digit cannot fail the text comparison; a change in another written field still does.
        EXPECT_EQ(TextOf(expected), Doc().Text()) << c.row;
        ExpectOneStep(before, std::to_string(c.row));
        // The arrow down brings it back as a step of its own.
        Frame();
        // The frame before this is needed because undo and redo changed the document after the
        // panel was last drawn.
        Step(c.row, false);
        // Expected holds the raised value, so subtracting the step gives the starting one. The
        // tolerance covers floats such as 0.1 that do not add and subtract exactly.
        EXPECT_NEAR(c.field(Doc().scene.environment), c.field(expected.environment) - c.step, 1e-4f)
            << c.row;
        EXPECT_EQ(Doc().undoScenes.size(), 2u) << c.row;
    }
}

TEST_F(EnvironmentPanelTest, ChoicesChecksAndRemovalWriteTheirFieldsAsOneStep) {
    // Shape prepares the map so that the click has something to change, and holds is asked about
    // the environment afterwards; name only labels failures.
    struct Case {
        const char* name;
        std::function<void(qc::Scene&)> shape;
        const char* control;
        int index;
        std::function<bool(const qc::Environment&)> holds;
    } cases[] = {
        {"modelo físico", [](qc::Scene&) {}, "Modelo de luz", 1,
         [](const qc::Environment& e) { return e.lighting_model == 1; }},
        {"modelo clássico", [](qc::Scene& s) { s.environment.lighting_model = 1; }, "Modelo de luz",
         0, [](const qc::Environment& e) { return e.lighting_model == 0; }},
        {"curva neutra", [](qc::Scene& s) { s.environment.lighting_model = 1; }, "Curva", 0,
         [](const qc::Environment& e) { return e.tone == 0; }},
        {"curva ACES", [](qc::Scene& s) { s.environment.lighting_model = 1; }, "Curva", 1,
         [](const qc::Environment& e) { return e.tone == 1; }},
        {"rebate neutro", [](qc::Scene& s) { s.environment.lighting_model = 1; },
         "Rebate do chão automático", -1,
         [](const qc::Environment& e) {
             // Unticking writes one fixed colour. The exact comparison works because the channels
             // are expected as these same literals, not as the result of arithmetic.
             return e.ground_bounce == std::array<float, 3>{0.2f, 0.19f, 0.17f};
         }},
        {"rebate automático",
         [](qc::Scene& s) {
             s.environment.lighting_model = 1;
             // A colour set by hand counts as not automatic, so this click ticks the check.
             s.environment.ground_bounce = {0.5f, 0.5f, 0.5f};
         },
         "Rebate do chão automático", -1,
         [](const qc::Environment& e) {
             // Automatic is stored as -1 in all three channels. The hand-set 0.5 is overwritten by
             // that, and only undo brings it back.
             return e.ground_bounce == std::array<float, 3>{-1.0f, -1.0f, -1.0f};
         }},
        {"ar do céu", [](qc::Scene&) {}, "Ar com a cor do céu", -1,
         [](const qc::Environment& e) { return !e.haze.legacy; }},
        {"névoa clássica", [](qc::Scene& s) { s.environment.haze.legacy = false; },
         "Ar com a cor do céu", -1, [](const qc::Environment& e) { return e.haze.legacy; }},
        {"trovões", [](qc::Scene&) {}, "Trovões", -1,
         [](const qc::Environment& e) { return e.thunder; }},
        {"sem panorama", [](qc::Scene& s) { s.environment.skybox = "ceu.png"; }, "Remover", -1,
         [](const qc::Environment& e) { return e.skybox.empty(); }},
    };
    for (const Case& c : cases) {
        Load(c.shape);
        Frame();
        const std::string before = Doc().Text();
        Click(c.control, c.index);
        EXPECT_TRUE(c.holds(Env())) << c.name;
        // This also demands that the text changed, so a case must not start where its click leads.
        // Both curve cases start from the blank map's tone, which therefore has to be neither 0
        // nor 1.
        ExpectOneStep(before, c.name);
    }
}

TEST_F(EnvironmentPanelTest, ADragOfTheHourIsOneStepThatTurnsTheMapToNight) {
    Load([](qc::Scene& s) { s.environment.hour = 17.0f; });
    Frame();
    EXPECT_TRUE(Says("Dia: o sol nasce às 6 h e se põe às 18 h."));
    const std::string before = Doc().Text();
    // The slider runs from the control column to 6 units before its field.
    const UIShared::ControlNote* field = Note("numero:452");
    ASSERT_NE(field, nullptr);
    // For the width of 340 this is round(136) = 136, within 96 to 140, plus 12, so the slider
    // starts at 148. It must follow the panel's own layout, or the pointer lands on the wrong
    // hours.
    const float start = std::clamp(std::round(0.4f * kPanelWidth), 96.0f, 140.0f) + 12.0f;
    const float length = field->rect.x - 6.0f - start;
    const float y = field->rect.y + 0.5f * field->rect.height;
    // The hours 0 to 24 spread evenly over the length, so 18 h lies at three quarters of it.
    const auto at = [&](float hour) { return start + hour / 24.0f * length; };
    // The press lands on the current value, so grabbing the slider does not itself move the hour.
    h.input.MoveMouse({at(17.0f), y});
    h.Press();
    Frame();
    // The moves cross sunset at 18 h, so the drag passes from day to night while the button is
    // held.
    for (float hour : {17.5f, 18.0f, 18.5f, 19.0f}) {
        h.input.MoveMouse({at(hour), y});
        Frame();
    }
    // The scene follows the pointer during the drag, before there is an undo step for it.
    EXPECT_FLOAT_EQ(Env().hour, 19.0f);
    EXPECT_TRUE(Doc().undoScenes.empty()) << "the drag is still under way";
    h.Release();
    // This frame sees the release, so nothing is held any more and Frame closes the stroke.
    Frame();
    EXPECT_FLOAT_EQ(Env().hour, 19.0f);
    EXPECT_TRUE(Doc().scene.night);
    EXPECT_TRUE(Says("Noite: a lua ilumina e as estrelas aparecem."));
    ExpectOneStep(before, "arrasto");
    // ExpectOneStep left the edit redone. A single undo must bring back both the hour and the day
    // flag, which proves that they travel in the same step.
    ASSERT_TRUE(Doc().Undo());
    EXPECT_FLOAT_EQ(Env().hour, 17.0f);
    EXPECT_FALSE(Doc().scene.night);
}

// Source rectangle of the icon glyph drawn around a point, or an empty one.
Rectangle GlyphAt(const test::RecordingPainter& painter, Vector2 centre) {
    // If nothing matches, the width stays 0, and callers test for that.
    Rectangle best{};
    // A glyph counts only if its centre is less than 8 units away on both axes, which keeps icons
    // of neighbouring rows out.
    float nearest = 8.0f;
    for (const test::DrawCall& c : painter.calls) {
        if (c.kind != test::DrawCall::Image ||
            !test::RecordingPainter::Same(c.color, tk::TextSecondary)) {
            continue;
        }
        // The larger of the two axis distances: a centre off by 3 across and 5 down is 5 away and
        // still accepted.
        const float d = std::max(std::fabs(c.rect.x + 0.5f * c.rect.width - centre.x),
                                 std::fabs(c.rect.y + 0.5f * c.rect.height - centre.y));
        if (d < nearest) {
            nearest = d;
            best = c.source;
        }
    }
    return best;
}

TEST_F(EnvironmentPanelTest, ThePresetBoxNamesTheMatchingSkyShowsTheSunOrMoonAndOpensItsMenu) {
    // The glyphs of the sun and the moon as this harness draws them.
    Rectangle glyph[2];
    // Icons 30 and 31 are drawn alone at a known point, so their source rectangles serve as
    // references without writing font coordinates into the test.
    for (int i = 0; i < 2; ++i) {
        h.Frame([&](UI& ui) { ui.Icon(30 + i, 100.0f, 100.0f, 14.0f, tk::TextSecondary); });
        glyph[i] = GlyphAt(h.painter, {100.0f, 100.0f});
        ASSERT_GT(glyph[i].width, 0.0f) << "no icon font";
    }
    // If both icons came from the same place in the image, the comparisons below could not tell
    // sun from moon.
    ASSERT_FALSE(glyph[0].x == glyph[1].x && glyph[0].y == glyph[1].y);
    const auto boxIcon = [&] {
        const ControlAnchor* box = Anchor("Predefinição");
        EXPECT_NE(box, nullptr);
        // EXPECT records the failure but carries on, and ASSERT cannot be used in a lambda that
        // returns a value, so the null case needs this return of its own.
        if (box == nullptr) return -1;
        // The icon's centre is looked for 16 units right of and 12 below the box's corner.
        const Rectangle g = GlyphAt(h.painter, {box->rect.x + 16.0f, box->rect.y + 12.0f});
        for (int i = 0; i < 2; ++i) {
            if (g.x == glyph[i].x && g.y == glyph[i].y && g.width > 0.0f) return 30 + i;
        }
        return -1;
    };
    // All three cases start from preset 2. Wind is not a matched field, so the name stays; 0.1
    // more fog is far beyond the thousandth allowed; at 20 h the name is lost as well, and the
    // icon turns to the moon because it follows the hour and not the preset.
    struct Case {
        const char* name;
        std::function<void(qc::Environment&)> shape;
        const char* shown;
        int icon;
    } cases[] = {
        {"chuva com vento", [](qc::Environment& e) { e.windStrength = 2.0f; }, "Chuva", 30},
        {"chuva com mais névoa", [](qc::Environment& e) { e.fog += 0.1f; }, "Personalizado", 30},
        {"chuva às 20 h", [](qc::Environment& e) { e.hour = 20.0f; }, "Personalizado", 31},
    };
    for (const Case& c : cases) {
        Load([&](qc::Scene& s) {
            s.environment = SkyPresetValues()[2];
            c.shape(s.environment);
        });
        Frame();
        EXPECT_TRUE(std::find(h.texts.begin(), h.texts.end(), c.shown) != h.texts.end()) << c.name;
        EXPECT_EQ(boxIcon(), c.icon) << c.name;
    }
    Load([](qc::Scene& s) { s.environment = SkyPresetValues()[3]; });
    Frame();
    EXPECT_TRUE(std::find(h.texts.begin(), h.texts.end(), "Noite") != h.texts.end());
    EXPECT_EQ(boxIcon(), 31);

    // Pressing it opens the preset menu under the box, as wide as the box.
    const ControlAnchor box = *Anchor("Predefinição");
    Click("Predefinição");
    EXPECT_EQ(w.editor.menus.openMenu, 13);
    EXPECT_FLOAT_EQ(w.editor.menuPlace.anchor.x, box.rect.x);
    EXPECT_FLOAT_EQ(w.editor.menuPlace.anchor.y, box.rect.y + box.rect.height);
    EXPECT_FLOAT_EQ(w.editor.menuPlace.width, box.rect.width);
    // Opening the menu is no edit; the map would change only by a choice made in it.
    EXPECT_TRUE(Doc().undoScenes.empty());
}

TEST_F(EnvironmentPanelTest, PeriodRunsDayAndNightAndTheRowsFollowInTheSameFrame) {
    Load([](qc::Scene& s) { s.environment.hour = 10.0f; });
    Frame();
    const std::string day = Doc().Text();
    // The click's own frame already shows the night hour and its hint.
    const ControlAnchor* night = Anchor("Período", 1);
    ASSERT_NE(night, nullptr);
    // Clicked by hand instead of through Click, whose extra quiet frame would hide whether the
    // rows already follow in the frame of the click.
    const Vector2 point{night->rect.x + 0.5f * night->rect.width,
                        night->rect.y + 0.5f * night->rect.height};
    h.input.MoveMouse(point);
    h.ui.injectedLeft = true;
    h.ui.injectedMouse = point;
    Frame();
    // Cleared at once, or the next frame would take it for another click.
    h.ui.injectedLeft = false;
    EXPECT_TRUE(Doc().scene.night);
    EXPECT_FLOAT_EQ(Env().hour, 23.0f);
    // The field writes its number with a decimal comma.
    EXPECT_TRUE(Says("23,0"));
    EXPECT_TRUE(Says("Noite: a lua ilumina e as estrelas aparecem."));
    EXPECT_EQ(w.editor.status, "Noite: céu, luz e água mudam no editor e no jogo. Ctrl Z desfaz.");
    Frame();
    ExpectOneStep(day, "noite");
    // The pause that ClickAt would have added, so the next click does not count as a double click.
    h.clock.now += 1.0;

    Click("Período", 0);
    EXPECT_FALSE(Doc().scene.night);
    // Day does not bring back the earlier 10 h: the night hour replaced it, and noon is chosen
    // instead. Only undo returns to 10 h.
    EXPECT_FLOAT_EQ(Env().hour, 12.0f);
    EXPECT_EQ(w.editor.status, "Dia. Ctrl Z desfaz.");
    EXPECT_EQ(Doc().undoScenes.size(), 2u);
    // The period already shown changes nothing.
    Click("Período", 0);
    EXPECT_EQ(Doc().undoScenes.size(), 2u);
}

TEST_F(EnvironmentPanelTest, TheLightModelBringsItsRowsAndTheAirFollowsIt) {
    Frame();
    // Field 470 belongs to row 420, the exposure. It goes with the curve and the ground bounce,
    // and all three are absent while the model is the classic one.
    EXPECT_EQ(Note("numero:470"), nullptr);
    EXPECT_EQ(Anchor("Curva", 0), nullptr);
    EXPECT_EQ(Anchor("Rebate do chão automático"), nullptr);
    EXPECT_NE(Anchor("Ar com a cor do céu"), nullptr);
    EXPECT_EQ(Note("numero:471"), nullptr) << "the classic haze has no air rows";

    // Ticking the sky-coloured air brings the three air rows, still classic.
    Click("Ar com a cor do céu");
    EXPECT_NE(Note("numero:471"), nullptr);
    EXPECT_NE(Note("numero:473"), nullptr);
    Step(422, true);
    // Moving an air row must not put the classic haze back, or the rows would vanish under the
    // pointer.
    EXPECT_FALSE(Env().haze.legacy) << "the check stays ticked";
    // One step of 0.05 up from the blank map's 0.5.
    EXPECT_FLOAT_EQ(Env().haze.aerial, 0.55f);

    Click("Modelo de luz", 1);
    EXPECT_NE(Note("numero:470"), nullptr);
    EXPECT_NE(Anchor("Curva", 2), nullptr);
    EXPECT_NE(Anchor("Rebate do chão automático"), nullptr);
    // With the physical model the check goes away while the air rows stay, so the choice between
    // the two hazes is no longer offered there.
    EXPECT_EQ(Anchor("Ar com a cor do céu"), nullptr);
    EXPECT_NE(Note("numero:471"), nullptr);
    EXPECT_TRUE(
        Says("O céu ilumina pelo panorama (ou pelo céu desenhado) e o ar ganha a cor dele."));

    // Under the physical model the air rows show over the classic haze too,
    // and moving one leaves it.
    Load([](qc::Scene& s) { s.environment.lighting_model = 1; });
    Frame();
    // Makes sure that the map really starts with the classic haze; without it the next check would
    // prove nothing.
    ASSERT_TRUE(Env().haze.legacy);
    Step(421, true);
    EXPECT_FALSE(Env().haze.legacy);
    EXPECT_FLOAT_EQ(Env().haze.density, 1.1f);
}

TEST_F(EnvironmentPanelTest, HintsReadTheValuesAtTheirBounds) {
    // The values sit on both sides of a limit. For the sun's temperature 6000 and 7000 still read
    // as neutral, while one step of 250 outside, 5750 or 7250, already reads as warm or cold; for
    // the ambient light 0.5 is normal and 0.4 dark.
    struct Case {
        std::function<void(qc::Environment&)> shape;
        const char* hint;
    } cases[] = {
        {[](qc::Environment& e) { e.hour = 10.0f; }, "Dia: o sol nasce às 6 h e se põe às 18 h."},
        {[](qc::Environment& e) { e.hour = 5.5f; }, "Noite: a lua ilumina e as estrelas aparecem."},
        {[](qc::Environment& e) { e.sunTemperature = 5750.0f; },
         "Luz quente: sol e brilho alaranjados."},
        {[](qc::Environment& e) { e.sunTemperature = 6000.0f; },
         "Neutra: a luz de sempre. Menos esquenta, mais esfria."},
        {[](qc::Environment& e) { e.sunTemperature = 7000.0f; },
         "Neutra: a luz de sempre. Menos esquenta, mais esfria."},
        {[](qc::Environment& e) { e.sunTemperature = 7250.0f; },
         "Luz fria: sol e brilho azulados."},
        {[](qc::Environment& e) { e.ambientLight = 0.4f; },
         "Sombras escuras: pouca luz rebatida do céu e do chão."},
        {[](qc::Environment& e) { e.ambientLight = 0.5f; },
         "A luz que o céu e o chão rebatem nas sombras."},
        {[](qc::Environment& e) { e.ambientLight = 1.6f; }, "Sombras claras: muita luz rebatida."},
        {[](qc::Environment& e) { e.windStrength = 0.1f; },
         "Balança as plantas e inclina a chuva. 0° sopra para +X, 90° para +Z."},
        {[](qc::Environment& e) { e.windStrength = 0.0f; },
         "Sem vento: plantas paradas e chuva reta."},
    };
    // Openings of the hints outside the middle bands. Fields a case leaves alone keep the blank
    // map's values, so those have to lie in a middle band or this list would report them.
    const char* const others[] = {"Luz quente", "Luz fria", "Sombras escuras", "Sombras claras",
                                  "Sem vento"};
    for (const Case& c : cases) {
        Load([&](qc::Scene& s) { c.shape(s.environment); });
        Frame();
        EXPECT_TRUE(Says(c.hint)) << c.hint;
        // A hint of one band never shows beside another band's.
        for (const char* other : others) {
            // A hint that starts with this opening is the expected one, so it is passed over.
            if (std::string(c.hint).rfind(other, 0) == 0) continue;
            EXPECT_FALSE(Says(other)) << c.hint << " / " << other;
        }
    }
}

TEST_F(EnvironmentPanelTest, ThePanoramaRowsSayWhatTheRendererHolds) {
    const std::string small = "Panorama pequeno: com 4096 px de largura fica nítido.";
    const std::string failed = "O panorama não carregou: confira assets/terrain e o log.";
    const std::string replaces =
        "O panorama substitui o céu; sol, lua, névoa e estrelas continuam. Girar e Exposição "
        "ficam em Avançado.";
    // The small note is expected at 2048 and 2999 wide and gone at 3000, although its text
    // recommends 4096. The name "ceu_hdr.png" shows that the extension decides between HDR and
    // Imagem, not the letters hdr elsewhere in the name. A width of 0 stands for a panorama the
    // renderer does not hold.
    struct Case {
        const char* name;
        int width, height;
        const char* value;
        const std::string* note;
    } cases[] = {
        {"noite.hdr", 2048, 1024, "HDR 2048×1024", &small},
        {"ceu.png", 4096, 2048, "Imagem 4096×2048", &replaces},
        {"x.hdr", 2999, 1500, "HDR 2999×1500", &small},
        {"ceu_hdr.png", 3000, 1500, "Imagem 3000×1500", &replaces},
        {"falta.png", 0, 0, "não carregado", &failed},
    };
    for (const Case& c : cases) {
        Load([&](qc::Scene& s) { s.environment.skybox = c.name; });
        // Set after the map, because Load changes only the document and leaves the previous case's
        // texture in place.
        Loaded(c.width, c.height);
        Frame();
        EXPECT_TRUE(std::find(h.texts.begin(), h.texts.end(), c.value) != h.texts.end()) << c.name;
        for (const std::string* note : {&small, &failed, &replaces}) {
            // Comparing addresses picks out the one expected note, so this also proves that the
            // other two are absent.
            EXPECT_EQ(Says(*note), note == c.note) << c.name << ": " << *note;
        }
        EXPECT_NE(Anchor("Trocar..."), nullptr) << c.name;
        EXPECT_NE(Anchor("Remover"), nullptr) << c.name;
        EXPECT_EQ(Anchor("Importar panorama..."), nullptr) << c.name;
    }
    // Without a name, the drawn sky and the import button.
    Load([](qc::Scene&) {});
    Loaded(0, 0);
    Frame();
    // With no name in the map, the missing texture is the normal state and must not read as a
    // failed load.
    EXPECT_TRUE(Says("Céu desenhado"));
    EXPECT_NE(Anchor("Importar panorama..."), nullptr);
    EXPECT_EQ(Anchor("Remover"), nullptr);
    EXPECT_TRUE(
        Says("PNG, JPG, BMP, TGA ou HDR equiretangular; também aceita arrastar. Sol e "
             "lua continuam por cima."));
}

TEST_F(EnvironmentPanelTest, ImportingThroughThePanelIsOneStepAndAFailedPickChangesNothing) {
    const fs::path file = w.dir / "Por do Sol.png";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is imported.
    std::ofstream(file, std::ios::binary) << "png";
    qc::PickerAnswer answer;
    // Answer is held by reference, so each part below only changes its status and paths.
    qc::SetFilePicker([&](qc::NativeWindow, const qc::PickerRequest&) { return answer; });
    Frame();
    // Taken once, before the failed and the cancelled pick, so the single step checked at the end
    // also proves that neither of them left one.
    const std::string before = Doc().Text();

    answer.status = qc::PickerAnswer::Status::Failed;
    Click("Importar panorama...");
    EXPECT_FALSE(w.editor.status.empty());
    EXPECT_EQ(w.editor.status.find("Skybox aplicado"), std::string::npos) << w.editor.status;
    // The written text is compared as well as the history, which would not show a change made
    // without an undo step.
    EXPECT_EQ(Doc().Text(), before);
    EXPECT_TRUE(Doc().undoScenes.empty());

    answer.status = qc::PickerAnswer::Status::Cancelled;
    // Cancelling is the user's own choice and must stay silent, unlike the failure above, which
    // has to say something.
    w.editor.status = "antes";
    Click("Importar panorama...");
    EXPECT_EQ(w.editor.status, "antes");
    EXPECT_TRUE(Doc().undoScenes.empty());

    answer.status = qc::PickerAnswer::Status::Chosen;
    answer.paths = {file};
    Click("Importar panorama...");
    EXPECT_EQ(Env().skybox, "por_do_sol.png");
    EXPECT_EQ(w.editor.status.rfind("Skybox aplicado:", 0), 0u) << w.editor.status;
    ExpectOneStep(before, "importar");
    // The panel shows the new panorama's rows right away.
    EXPECT_NE(Anchor("Trocar..."), nullptr);
}

TEST_F(EnvironmentPanelTest, TheRainSoundIsTheEditorsAndNoStepOfTheMap) {
    ASSERT_TRUE(w.editor.viewportSound);
    Frame();
    // The revision is compared besides the undo history, so a change that reached the document
    // without a step would still be noticed.
    const std::uint64_t revision = Doc().revision;
    Click("Som no editor");
    EXPECT_FALSE(w.editor.viewportSound);
    // The second click returns the switch to where it was, so both directions are covered.
    Click("Som no editor");
    EXPECT_TRUE(w.editor.viewportSound);
    EXPECT_EQ(Doc().revision, revision);
    EXPECT_TRUE(Doc().undoScenes.empty());
}

TEST_F(EnvironmentPanelTest, AClosedGroupDrawsNothingAndTheOthersStillCommit) {
    Frame();
    // "Avançado" starts closed; the other five open.
    EXPECT_EQ(Note("numero:456"), nullptr);
    EXPECT_FALSE(Says("0 nova · 0,25 crescente"));
    // One row for each of the five groups that start open.
    for (int row : {402, 400, 405, 414, 410})
        EXPECT_NE(Note("numero:" + std::to_string(row + 50)), nullptr);
    // The height of the last drawn frame with five groups open, kept as the measure for the two
    // comparisons below.
    const float open = w.editor.toolContentHeight;
    Step(410, true);
    EXPECT_FLOAT_EQ(Env().rain, 0.05f);
    EXPECT_EQ(Doc().undoScenes.size(), 1u);

    Click("grupo:Avançado");
    EXPECT_NE(Note("numero:456"), nullptr);
    EXPECT_TRUE(Says("0 nova · 0,25 crescente · 0,5 cheia · 0,75 minguante · 1 nova."));
    // Row 411 needs two things, the open group and a panorama. Only the first holds here, so a
    // hint takes its place.
    EXPECT_EQ(Note("numero:461"), nullptr) << "no panorama, no turn";
    EXPECT_TRUE(Says("Girar e Exposição do skybox aparecem com um panorama importado."));
    EXPECT_GT(w.editor.toolContentHeight, open);

    for (const char* group : {"grupo:Sol e luz", "grupo:Céu", "grupo:Névoa", "grupo:Vento",
                              "grupo:Chuva", "grupo:Avançado"}) {
        // Each click toggles, and by now all six groups are open, so one pass closes them all.
        // Click draws again each time, so the next heading is found where it moved after the group
        // above it closed.
        Click(group);
    }
    for (int row : {402, 400, 405, 414, 410, 406})
        EXPECT_EQ(Note("numero:" + std::to_string(row + 50)), nullptr);
    EXPECT_EQ(Anchor("Som no editor"), nullptr);
    EXPECT_LT(w.editor.toolContentHeight, open);
    // The one step is still the rain edit from before the groups were touched.
    EXPECT_EQ(Doc().undoScenes.size(), 1u) << "opening and closing groups is no edit";
}

TEST_F(EnvironmentPanelTest, OnlyTheEnvironmentReachesTheMapAndAStepAtTheBoundIsNone) {
    // Another panel's edit still held in the shared working copy.
    w.editor.pointerOverPanels = false;
    Frame();
    // The name is changed in the working copy and never committed, as a half-finished edit
    // elsewhere would be.
    w.editor.PanelScene(Ctx()).name = "Outro nome";
    Step(405, true);
    EXPECT_FLOAT_EQ(Env().fog, 1.1f);
    // Committing the fog takes just the environment out of the working copy; taking the whole
    // scene would have carried the foreign name into the map within the same undo step.
    EXPECT_EQ(Doc().scene.name, "Teste");
    EXPECT_EQ(Doc().undoScenes.size(), 1u);

    // At the top of its range the arrow up changes nothing and makes no step.
    Load([](qc::Scene& s) { s.environment.rain = 1.0f; });
    Frame();
    const std::uint64_t revision = Doc().revision;
    // Rain is already at its upper limit of 1, so the raised value is held there and equals the
    // old one. A commit that did not compare first would leave an undo step that does nothing.
    Step(410, true);
    EXPECT_FLOAT_EQ(Env().rain, 1.0f);
    EXPECT_EQ(Doc().revision, revision);
    EXPECT_TRUE(Doc().undoScenes.empty());
}

// An editor without a world runtime has no renderer to ask: a map with a
// panorama reads as not loaded instead of failing the frame.
TEST(EnvironmentPanelHeadless, APanoramaWithoutARuntimeReadsAsNotLoaded) {
    quorin::test::TempDir dir;
    qc::World world(quorin::test::ScratchPaths(dir));
    qc::Scene scene = qc::BlankScene("Teste", 64.0f, 64.0f, false);
    scene.environment.skybox = "ceu.png";
    world.document.Reset(std::move(scene));
    // The context is made straight from this editor and world, without the fixture's world and its
    // runtime.
    MapEditor editor;
    editor.environmentMode = true;
    test::UiHarness h;
    h.ui.shared->canvasSize = {1200.0f, 3000.0f};
    // Asked directly first, so that a failure points at the query and not at the drawing.
    EXPECT_FALSE(editor.Context(world).Skybox().loaded);
    // A single frame is enough, since nothing is clicked and only the drawn texts are read.
    h.Frame([&](UI& ui) { editor.DrawLeftPanel(editor.Context(world), ui); });
    EXPECT_TRUE(std::find(h.texts.begin(), h.texts.end(), "não carregado") != h.texts.end());
}

}  // namespace
}  // namespace quorin::editor
