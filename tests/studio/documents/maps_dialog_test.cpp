// The maps dialog without a window: how the form reads numbers, every refusal
// of the form, typing and paste into its fields, the heights that follow a new
// map's size, dropped heightmaps, the wheel, and what applying does to the
// open map or to a new one.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/documents/map_form.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/input_router.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

// Checks the maps dialog by calling the editor's own methods and reading back its state, so no
// window is opened. The number tests compare the form's reader and writer with the C library. The
// fixture saves a 64 by 64 map in a temporary folder and loads it as the open document. The tests
// then call OpenMaps to fill the five text fields, change them directly or through injected frames
// given to UpdateMaps, and often finish with ApplyMapForm. Outcomes show in the status text, the
// document with its undo list, and mapToOpen, which names a newly created file. OpenMaps has to
// come first, since it resets the form that the later steps work on.
constexpr int kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kControl = 341, kV = 86;

// What the C library reads in the "C" locale: the reference the form follows.
bool StrtofReads(const std::string& text, float& value) {
    std::string copy = text;
    for (char& c : copy) {
        // Only the character changes, so "1,2,3" becomes "1.2.3" and still fails, because strtof
        // stops at the second point.
        if (c == ',') c = '.';
    }
    // strtof sets errno only on a range error and never clears it, so an ERANGE left by an earlier
    // case would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(copy.c_str(), &end);
    // Each test catches something different. ERANGE covers "1e39" and "1e-50", and an end short of
    // the text covers "12 " and "0x", where only the 0 is read. An empty text ends where it
    // starts, so it needs its own test, and "inf" and "nan" are read whole and fall only to
    // isfinite.
    if (errno == ERANGE || end != copy.c_str() + copy.size() || end == copy.c_str() ||
        !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

TEST(MapFormNumbers, ReadsWhatTheCLibraryReadsWithCommasAsPoints) {
    struct Case {
        const char* text;
        bool number;
        float value;
    };
    // Leading blanks pass and trailing ones do not, because strtof skips white space only before
    // the number. Hexadecimal is accepted too: "-0x1p3" is -1 times 2 to the power 3, which is -8.
    const Case cases[] = {
        {"128", true, 128.0f},       {"2048,5", true, 2048.5f},  {"-31.25", true, -31.25f},
        {"  12", true, 12.0f},       {"\t7", true, 7.0f},        {"+9", true, 9.0f},
        {"1e3", true, 1000.0f},      {"0x10", true, 16.0f},      {"-0x1p3", true, -8.0f},
        {",5", true, 0.5f},          {"5,", true, 5.0f},         {"", false, 0.0f},
        {"-", false, 0.0f},          {"1.2.3", false, 0.0f},     {"1,2,3", false, 0.0f},
        {"12 ", false, 0.0f},        {"--5", false, 0.0f},       {"+-5", false, 0.0f},
        {"abc", false, 0.0f},        {"inf", false, 0.0f},       {"nan", false, 0.0f},
        {"1e39", false, 0.0f},       {"1e-50", false, 0.0f},     {"0x", false, 0.0f},
        {"0x-1", false, 0.0f},       {".", false, 0.0f},         {"1e", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A value that no case expects, so a refused text that still wrote to the output would
        // show.
        float value = -777.0f;
        const bool read = ReadMapFormNumber(c.text, value);
        EXPECT_EQ(read, c.number);
        if (c.number) {
            EXPECT_FLOAT_EQ(value, c.value);
        } else {
            EXPECT_EQ(value, -777.0f) << "a refused text leaves the value alone";
        }
        float reference = 0.0f;
        EXPECT_EQ(StrtofReads(c.text, reference), read) << "differs from strtof";
        // Exact equality here, unlike the tolerance above: both readers must round to the same
        // float.
        if (read) EXPECT_EQ(reference, value);
    }
}

TEST(MapFormNumbers, DecimalsAreWrittenAsTheCLibraryWritesThemWithAPoint) {
    EXPECT_EQ(MapFormDecimals(-31.25f), "-31.25");
    EXPECT_EQ(MapFormDecimals(125.0f), "125.00");
    // The values sit on rounding edges: 0.125 and 0.375 are exact halves at two decimals, -0.001
    // rounds to a zero that keeps its sign, and 2047.996 carries over into "2048.00".
    for (const float v : {-12.0f, 0.125f, 0.375f, -0.001f, 2047.996f, 1.0e-7f, -4000.0f, 8000.0f}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.2f", static_cast<double>(v));
        EXPECT_EQ(MapFormDecimals(v), expected) << v;
    }
}

// Holds one editor and one world over a temporary project. Each test gets a fresh fixture, so
// files, undo steps and dialog state do not pass from one test to the next.
class MapsDialogTest : public ::testing::Test {
protected:
    MapsDialogTest() : world(Paths()) {
        map = dir / "maps" / "ilha.scene";
        qc::Scene scene = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(qc::SaveScene(map, scene));
        // The map is read back from disk so that the document starts from what the file holds, and
        // `saved` stays as the reference for later comparisons.
        EXPECT_TRUE(qc::LoadScene(map, saved));
        world.document.Reset(saved);
        editor.mapPath = map;
        // Kept inside the temporary folder, so a run does not touch a real list of recent maps.
        editor.recentMapsPath = dir / "maps" / "recentes.settings";
        ctx = &editor.Context(world);
        // The layout depends on the canvas size, so it is fixed here; the wheel and layout tests
        // change it to get a small dialog.
        harness.ui.shared->canvasSize = {1280.0f, 720.0f};
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    // One injected frame of the dialog.
    void Frame(const EditorInput& input) { editor.UpdateMaps(*ctx, harness.ui, &input); }
    // The input is built anew for each press, so no key stays held from one frame to the next.
    void Press(int key) {
        EditorInput input;
        input.pressed = {key};
        Frame(input);
    }
    // Sends the whole text as code points in a single frame, as if typed at once. The text must be
    // complete UTF-8, since the continuation bytes are read without a check.
    void Type(const std::string& utf8) {
        EditorInput input;
        for (std::size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // The mask drops the length bits of the lead byte. For "é", bytes C3 A9, n is 2 and
            // the mask 0x1F leaves 3; the next line shifts that by 6 and adds 0x29, which gives
            // 0xE9.
            int code = n == 1 ? b : b & (0x3F >> (n - 1));
            for (int k = 1; k < n; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
            input.characters.push_back(code);
            i += static_cast<std::size_t>(n);
        }
        Frame(input);
    }
    void Paste(const std::string& clip) {
        // The text is captured by copy because the dialog keeps this function after Paste has
        // returned.
        editor.mapsDialog.mapsClipboard = [clip] { return clip; };
        EditorInput input;
        input.pressed = {kV};
        input.down = {kControl};
        input.characters = {'x'};  // not read in a paste frame
        Frame(input);
    }
    // The order is name, width, depth, lowest height, highest height. Writing through this
    // reference skips the character filters and the selection that typed input goes through.
    std::string& Field(int i) { return editor.mapsDialog.mapsFields[static_cast<std::size_t>(i)]; }

    test::UiHarness harness;
    ::quorin::test::TempDir dir;
    // Must stay below `dir`: members are built in declaration order, and the constructor makes the
    // world from Paths(), which reads the folder.
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    fs::path map;
    qc::Scene saved;
};

TEST_F(MapsDialogTest, OpeningFillsTheFormForANewMapOrTheOpenOne) {
    ASSERT_TRUE(qc::SaveScene(dir / "maps" / "outro.scene", qc::BlankScene("Outro", 32, 32, true)));
    editor.OpenMaps(*ctx, true);
    EXPECT_TRUE(editor.mapsDialog.mapsOpen);
    // A new map starts with plain whole sizes, while the open map's sizes below are written with
    // two decimals.
    EXPECT_EQ(editor.mapsDialog.mapsFields,
              (std::array<std::string, 5>{"Novo mapa", "128", "128", "-12.00", "30.00"}));
    EXPECT_FALSE(editor.mapsDialog.mapsHeightsEdited);
    ASSERT_EQ(editor.mapsList.size(), 2u);
    EXPECT_EQ(editor.mapsList[0].path.filename(), "ilha.scene");
    EXPECT_EQ(editor.mapsList[0].label, "Ilha");
    EXPECT_EQ(editor.mapsList[1].label, "Outro");

    // Changes go through a copy and Apply, so the form is filled from the document's current state
    // and not from the file, which still has the old values.
    qc::Scene night = world.document.scene;
    night.night = true;
    qc::EnsureMapWater(night).enabled = true;
    ASSERT_TRUE(world.document.Apply(night));
    editor.OpenMaps(*ctx, false);
    EXPECT_EQ(editor.mapsDialog.mapsFields,
              (std::array<std::string, 5>{"Ilha", "64.00", "64.00", "-12.00", "30.00"}));
    EXPECT_TRUE(editor.mapsDialog.mapsNight);
    EXPECT_TRUE(editor.mapsDialog.mapsWater);
    // For the open map the heights count as edited from the start, which keeps them from following
    // a size typed later.
    EXPECT_TRUE(editor.mapsDialog.mapsHeightsEdited);
}

// A refusal must have no side effect: no new revision, no undo step, no map to open, and the
// fields still as typed so the person can correct them.
TEST_F(MapsDialogTest, EveryRefusalLeavesDocumentFormAndDialogAsTheyWere) {
    struct Case {
        std::array<std::string, 5> fields;
        const char* message;
    };
    // Each row breaks one rule, mostly by a little: 2048,5 is just over the largest size, 7.9 just
    // under the smallest, and 10 to 13,9 leaves 3.9 where a range of 4 is accepted. A name of
    // blanks passes the number checks and fails as an invalid map.
    const Case cases[] = {
        {{"Ilha", "2048,5", "64", "-12", "30"}, kMapSizeRefused},
        {{"Ilha", "7.9", "64", "-12", "30"}, kMapSizeRefused},
        {{"Ilha", "64", "4000", "-12", "30"}, kMapSizeRefused},
        {{"Ilha", "", "64", "-12", "30"}, kMapSizeRefused},
        {{"Ilha", "1.2.3", "64", "-12", "30"}, kMapSizeRefused},
        {{"Ilha", "64", "-64", "-12", "30"}, kMapSizeRefused},
        {{"Ilha", "64", "64", "-", "30"}, kMapHeightsMissing},
        {{"Ilha", "64", "64", "-12", ""}, kMapHeightsMissing},
        {{"Ilha", "64", "64", "10", "13,9"}, kMapHeightsRefused},
        {{"Ilha", "64", "64", "-4000,5", "30"}, kMapHeightsRefused},
        {{"Ilha", "64", "64", "-12", "8000.1"}, kMapHeightsRefused},
        {{"Ilha", "64", "64", "30", "-12"}, kMapHeightsRefused},
        {{"   ", "64", "64", "-12", "30"}, kMapInvalidRefused},
    };
    for (const bool create : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(create ? "novo: " : "atual: ") + c.fields[0] + "|" +
                         c.fields[1] + "|" + c.fields[2] + "|" + c.fields[3] + "|" + c.fields[4]);
            editor.OpenMaps(*ctx, create);
            editor.mapsDialog.mapsFields = c.fields;
            // Makes the form differ from the open map in more than the faulty field, so a partly
            // applied form would change the revision.
            editor.mapsDialog.mapsNight = true;
            const std::uint64_t revision = world.document.revision;
            editor.ApplyMapForm(*ctx);
            EXPECT_EQ(editor.status, c.message);
            EXPECT_EQ(world.document.revision, revision);
            EXPECT_TRUE(world.document.undoScenes.empty());
            EXPECT_EQ(editor.mapsDialog.mapsFields, c.fields);
            EXPECT_TRUE(editor.mapsDialog.mapsOpen);
            EXPECT_TRUE(editor.mapToOpen.empty());
        }
    }
}

TEST_F(MapsDialogTest, ObjectsOutsideASmallerSizeAndAnUnreadableMapAreRefused) {
    qc::Scene with = world.document.scene;
    qc::SceneObject object;
    // Taking the id from nextId and advancing it keeps ids unique.
    object.id = with.nextId++;
    object.asset = "caixa";
    object.name = "Caixa";
    // The map is centred on the origin, so 64 metres reach from -32 to 32 and hold 28. At 16 they
    // reach only from -8 to 8, and the object falls outside.
    object.x = 28.0f;
    object.z = 28.0f;
    with.objects.push_back(object);
    ASSERT_TRUE(world.document.Apply(with));
    ASSERT_TRUE(qc::Valid(world.document.scene));
    editor.OpenMaps(*ctx, false);
    Field(1) = "16";
    Field(2) = "16";
    editor.ApplyMapForm(*ctx);
    EXPECT_EQ(editor.status, kMapInvalidRefused);
    EXPECT_EQ(world.document.scene.terrain.width, 64.0f);

    editor.mapWritable = false;
    // 100 by 64 still holds the object, so the refusal can come only from mapWritable. The dialog
    // stayed open after the first refusal and needs no reopening.
    Field(1) = "100";
    Field(2) = "64";
    editor.ApplyMapForm(*ctx);
    EXPECT_EQ(editor.status, kMapUnwritableRefused);
    EXPECT_EQ(world.document.scene.terrain.width, 64.0f);
    EXPECT_TRUE(editor.mapsDialog.mapsOpen);
}

TEST_F(MapsDialogTest, TheEdgesOfSizeAndHeightAreAccepted) {
    // Together the rows touch both ends of the size, 8 and 2048, both ends of the heights, -4000
    // and 8000, and the narrowest range, 10 to 14.
    const std::array<std::array<std::string, 5>, 3> accepted = {{
        {"Ilha", "8", "2048", "-12", "30"},
        {"Ilha", "2048", "8", "-4000", "8000"},
        {"Ilha", "100,5", "64", "10", "14"},
    }};
    for (const auto& fields : accepted) {
        SCOPED_TRACE(fields[1] + " x " + fields[2] + ", " + fields[3] + " a " + fields[4]);
        // Each pass starts from the map the previous one left. The rows all differ, so the status
        // is that of an applied change and not of an unchanged form.
        editor.OpenMaps(*ctx, false);
        editor.mapsDialog.mapsFields = fields;
        editor.ApplyMapForm(*ctx);
        EXPECT_EQ(editor.status, kMapApplied);
        EXPECT_FALSE(editor.mapsDialog.mapsOpen);
        float value = 0.0f;
        // The form's own reader supplies the expected number, so "100,5" is compared as 100.5.
        ASSERT_TRUE(ReadMapFormNumber(fields[1], value));
        EXPECT_EQ(world.document.scene.terrain.width, value);
        ASSERT_TRUE(ReadMapFormNumber(fields[3], value));
        EXPECT_EQ(world.document.scene.terrain.minHeight, value);
    }
}

TEST_F(MapsDialogTest, ApplyingToTheOpenMapIsOneUndoStepAndUnchangedValuesSaySo) {
    // Near a corner of the 64 by 64 map, so that shrinking the width alone leaves x outside and z
    // inside.
    editor.camera.target = {30.0f, 5.0f, -30.0f};
    editor.OpenMaps(*ctx, false);
    // The form is applied just as it was filled, so this also checks that the two-decimal texts
    // read back as the same values.
    editor.ApplyMapForm(*ctx);
    EXPECT_EQ(editor.status, kMapUnchanged);
    EXPECT_FALSE(editor.mapsDialog.mapsOpen) << "closes even when nothing changed";
    EXPECT_TRUE(world.document.undoScenes.empty());

    editor.OpenMaps(*ctx, false);
    // The blanks around the name are trimmed, which the expected "Ilha nova" shows.
    Field(0) = "  Ilha nova  ";
    Field(1) = "32";
    Field(3) = "5";
    Field(4) = "40";
    editor.mapsDialog.mapsNight = true;
    editor.ApplyMapForm(*ctx);
    EXPECT_EQ(editor.status, kMapApplied);
    EXPECT_FALSE(editor.mapsDialog.mapsOpen);
    ASSERT_EQ(world.document.undoScenes.size(), 1u);
    const qc::Scene& s = world.document.scene;
    EXPECT_EQ(s.name, "Ilha nova");
    EXPECT_TRUE(s.night);
    EXPECT_LT(s.environment.SunDirection().y, 0.0f);
    EXPECT_EQ(s.terrain.width, 32.0f);
    EXPECT_EQ(s.terrain.depth, 64.0f);
    EXPECT_EQ(s.terrain.minHeight, 5.0f);
    EXPECT_EQ(s.terrain.maxHeight, 40.0f);
    ASSERT_FALSE(s.terrain.heights.empty());
    for (const float h : s.terrain.heights) ASSERT_EQ(h, 5.0f) << "samples clamped into the range";
    EXPECT_EQ(s.terrain.samples, saved.terrain.samples) << "the relief stretches";
    // With a width of 32 the map ends at x = 16, so 30 is pulled back to 16. The depth is still
    // 64, so z = -30 stays.
    EXPECT_EQ(editor.camera.target.x, 16.0f) << "the orbit target stays on the map";
    EXPECT_EQ(editor.camera.target.z, -30.0f);

    // Water on makes the map-wide body; off keeps it, its level and material.
    editor.OpenMaps(*ctx, false);
    EXPECT_FALSE(editor.mapsDialog.mapsWater);
    Field(3) = "-5";
    editor.mapsDialog.mapsWater = true;
    editor.ApplyMapForm(*ctx);
    EXPECT_EQ(editor.status, kMapApplied);
    ASSERT_EQ(world.document.scene.terrain.bodies.size(), 1u);
    EXPECT_TRUE(world.document.scene.terrain.bodies[0].enabled);
    qc::Scene material = world.document.scene;
    // A level set by hand, to show that turning the water off disables the body without resetting
    // or removing it.
    material.terrain.bodies[0].level = 2.5f;
    ASSERT_TRUE(world.document.Apply(material));
    editor.OpenMaps(*ctx, false);
    EXPECT_TRUE(editor.mapsDialog.mapsWater);
    editor.mapsDialog.mapsWater = false;
    editor.ApplyMapForm(*ctx);
    ASSERT_EQ(world.document.scene.terrain.bodies.size(), 1u);
    EXPECT_FALSE(world.document.scene.terrain.bodies[0].enabled);
    EXPECT_EQ(world.document.scene.terrain.bodies[0].level, 2.5f);

    // Four steps: the first form, water on, the level edit and water off. The unchanged form added
    // none, so four undos lead back to the saved map.
    for (int i = 0; i < 4; ++i) world.document.Undo();
    EXPECT_EQ(world.document.scene.terrain.width, 64.0f);
    EXPECT_EQ(world.document.scene.name, "Ilha");
}

TEST_F(MapsDialogTest, ANewMapIsCreatedBesideTheOpenOneFlatAtItsLowestHeight) {
    editor.OpenMaps(*ctx, true);
    editor.mapsDialog.mapsFields = {"Planalto", "96", "48", "10", "50"};
    editor.mapsDialog.mapsClassicLayers = true;
    editor.ApplyMapForm(*ctx);
    EXPECT_TRUE(editor.mapsDialog.mapsOpen) << "stays open until the new map is loaded";
    EXPECT_EQ(editor.mapsDialog.mapsFocus, -1);
    // The file name is a numbered one and does not come from the typed name, which is stored
    // inside the scene.
    ASSERT_EQ(editor.mapToOpen, dir / "maps" / "mapa_1.scene") << editor.status;
    qc::Scene created;
    ASSERT_TRUE(qc::LoadScene(editor.mapToOpen, created));
    EXPECT_EQ(created.name, "Planalto");
    EXPECT_EQ(created.terrain.width, 96.0f);
    EXPECT_EQ(created.terrain.depth, 48.0f);
    EXPECT_EQ(created.terrain.layers.size(), 4u);
    ASSERT_FALSE(created.terrain.heights.empty());
    for (const float h : created.terrain.heights) ASSERT_EQ(h, 10.0f);
    EXPECT_EQ(world.document.scene.name, "Ilha") << "the open map is untouched";

    // Loading it closes the dialog.
    world.document.Reset(created);
    editor.mapPath = editor.mapToOpen;
    editor.MapLoaded(*ctx);
    EXPECT_FALSE(editor.mapsDialog.mapsOpen);
}

TEST_F(MapsDialogTest, ANewMapOverUnsavedChangesAsksFirst) {
    qc::Scene edited = world.document.scene;
    edited.name = "Mudada";
    ASSERT_TRUE(world.document.Apply(edited));
    editor.OpenMaps(*ctx, true);
    editor.ApplyMapForm(*ctx);
    // The request waits in the session as a pending question, and no file is written before it is
    // answered.
    EXPECT_EQ(editor.session.leave, SessionLeave::NewMap);
    EXPECT_TRUE(editor.mapToOpen.empty());
    EXPECT_FALSE(fs::exists(dir / "maps" / "mapa_1.scene"));
}

TEST_F(MapsDialogTest, TypingRespectsEachFieldsCharactersAndLimits) {
    editor.OpenMaps(*ctx, true);
    // Tab from no field goes to the name and selects it whole.
    Press(kTab);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, 0);
    Type("Ilhé");
    EXPECT_EQ(Field(0), "Ilhé") << "the first character replaced the whole name";
    Press(kBackspace);
    EXPECT_EQ(Field(0), "Ilh") << "Backspace removes the whole accented letter";
    Type(std::string(30, 'a'));
    EXPECT_EQ(Field(0), "Ilh" + std::string(21, 'a')) << "24 code points at most";
    Type("\x7f");
    EXPECT_EQ(Field(0).size(), 24u);

    Press(kTab);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, 1);
    Press(kBackspace);
    EXPECT_EQ(Field(1), "") << "Backspace right after Tab empties the field";
    // The filter judges single characters, not the number, so "12,5." can be typed although the
    // form would refuse it when applied.
    Type("-1a2,5.x");
    EXPECT_EQ(Field(1), "12,5.") << "no minus, letters or blanks in the width";
    Type("12345678");
    // Five characters were there and eight were typed; the field stops at ten.
    EXPECT_EQ(Field(1).size(), 10u);

    Press(kTab);
    Press(kTab);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, 3);
    // Tab selected the whole field, so the typed text replaces the old height instead of being
    // added to it.
    Type("-5");
    EXPECT_EQ(Field(3), "-5") << "a height takes a minus";
    Press(kTab);
    Press(kTab);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, 0) << "Tab wraps from the highest height to the name";

    // Enter leaves the field without applying.
    Press(kEnter);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, -1);
    EXPECT_TRUE(editor.mapsDialog.mapsOpen);
    EXPECT_TRUE(editor.mapToOpen.empty());
    Type("zz");
    EXPECT_EQ(Field(0).find("zz"), std::string::npos) << "nothing is typed without a focus";

    Press(kEscape);
    EXPECT_FALSE(editor.mapsDialog.mapsOpen);
}

TEST_F(MapsDialogTest, PasteKeepsAccentsAndMarksBytesThatAreNotUtf8) {
    editor.OpenMaps(*ctx, true);
    Press(kTab);
    // FF is never valid in UTF-8, and C3 needs a continuation byte that J is not. Each bad byte
    // becomes one question mark, and the J is kept.
    Paste("São\xff\xc3João");
    EXPECT_EQ(Field(0), "São??João") << "typed characters are not read in a paste frame";
    Press(kTab);
    // The literal is split because a hex escape takes every hex digit after it, so the 2 would
    // otherwise become part of the escape.
    Paste("1\xff" "2,5");
    EXPECT_EQ(Field(1), "12,5") << "a number field skips what is not UTF-8";
    Paste("3\xc3\xa9" "4");
    // A second paste adds to the end, since the selection made by Tab was used up by the first.
    // The é is valid UTF-8 but not a number character, so it is dropped.
    EXPECT_EQ(Field(1), "12,534");
}

TEST_F(MapsDialogTest, HeightsFollowANewMapsSizeUntilOneIsEdited) {
    editor.OpenMaps(*ctx, true);
    Press(kTab);
    Press(kTab);
    Type("1000");
    // The expected heights fit the longer side divided by 32 and by 8: 1000 gives -31.25 and 125,
    // and 2048 gives -64 and 256. A side of 128 would give only -4 and 16, and the form shows -12
    // and 30 instead.
    EXPECT_EQ(Field(3), "-31.25");
    EXPECT_EQ(Field(4), "125.00");
    Press(kTab);
    Type("2048");
    EXPECT_EQ(Field(3), "-64.00");
    EXPECT_EQ(Field(4), "256.00");
    Press(kTab);
    Press(kBackspace);
    EXPECT_EQ(Field(3), "");
    EXPECT_TRUE(editor.mapsDialog.mapsHeightsEdited);
    Press(kTab);
    Press(kTab);
    Press(kTab);
    EXPECT_EQ(editor.mapsDialog.mapsFocus, 1);
    Type("16");
    EXPECT_EQ(Field(1), "16");
    EXPECT_EQ(Field(3), "") << "an edited height no longer follows";
    // Editing one height stops both from following, so the highest keeps the value it got from
    // 2048.
    EXPECT_EQ(Field(4), "256.00");

    editor.OpenMaps(*ctx, true);
    EXPECT_FALSE(editor.mapsDialog.mapsHeightsEdited) << "reopening follows the size again";
    editor.OpenMaps(*ctx, false);
    Press(kTab);
    Press(kTab);
    Type("1000");
    EXPECT_EQ(Field(3), "-12.00") << "the open map's heights never follow";
}

TEST_F(MapsDialogTest, ADroppedFileIsChosenAndCheckedOnlyWhenApplying) {
    editor.OpenMaps(*ctx, false);
    EditorInput two;
    two.droppedFiles = {"a.png", "b.png"};
    Frame(two);
    EXPECT_EQ(editor.status, kMapHeightmapsDropped);
    EXPECT_TRUE(editor.mapsDialog.mapsHeightmap.empty());

    const fs::path text = dir / "notas.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the dialog gets its path.
    std::ofstream(text) << "isto não é uma imagem";
    EditorInput one;
    one.droppedFiles = {text.string()};
    Frame(one);
    EXPECT_EQ(editor.status, kMapHeightmapDropped);
    EXPECT_EQ(editor.mapsDialog.mapsHeightmap, text);

    // A valid change beside the bad heightmap: if the size were applied before the import failed,
    // the width would no longer be 64.
    Field(1) = "80";
    editor.ApplyMapForm(*ctx);
    // The import's own message is not fixed here; it only has to say something other than success.
    EXPECT_NE(editor.status, kMapApplied);
    EXPECT_FALSE(editor.status.empty());
    EXPECT_TRUE(editor.mapsDialog.mapsOpen);
    EXPECT_EQ(world.document.scene.terrain.width, 64.0f) << "a failed import changes nothing";
    EXPECT_TRUE(world.document.undoScenes.empty());
}

TEST_F(MapsDialogTest, TheWheelScrollsTheListAndTheFormWithinTheirEnds) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(qc::SaveScene(dir / "maps" / ("m" + std::to_string(10 + i) + ".scene"),
                                  qc::BlankScene("M", 16, 16, false)));
    }
    editor.OpenMaps(*ctx, false);
    ASSERT_EQ(editor.mapsList.size(), 21u);
    const MapEditor::MapsLayout layout = editor.LayoutMaps(&harness.ui);
    // The largest scroll, which puts the last map in the bottom row: 21 maps less the rows that
    // fit.
    const int last = 21 - layout.visibleRows;
    ASSERT_GT(last, 0);
    EditorInput wheel;
    // The wheel acts on the part under the mouse, so the point is placed inside the list and
    // turned into screen coordinates by P.
    wheel.mouse = harness.ui.P(layout.list.x + 10.0f, layout.list.y + 10.0f);
    wheel.wheel = -2.7f;
    Frame(wheel);
    // The list moves by whole rows, so 2.7 notches count as 2.
    EXPECT_EQ(editor.mapsDialog.mapsScroll, 2.0f);
    wheel.wheel = -100.0f;
    Frame(wheel);
    EXPECT_EQ(editor.mapsDialog.mapsScroll, static_cast<float>(last));
    EXPECT_EQ(editor.TestMapRow(harness.ui, 0).x, -1.0f) << "scrolled out";
    EXPECT_GT(editor.TestMapRow(harness.ui, last).x, 0.0f);
    EXPECT_EQ(editor.TestMapRow(harness.ui, 21).x, -1.0f) << "no such row";
    wheel.wheel = 100.0f;
    Frame(wheel);
    EXPECT_EQ(editor.mapsDialog.mapsScroll, 0.0f);

    // The form scrolls only by what does not fit.
    harness.ui.shared->canvasSize = {1280.0f, 420.0f};
    // The form for a new map is taller than the one for the open map, so the dialog is opened
    // before its layout is measured.
    editor.OpenMaps(*ctx, true);
    const MapEditor::MapsLayout small = editor.LayoutMaps(&harness.ui);
    EditorInput form;
    form.mouse = harness.ui.P(small.form.x + 10.0f, small.form.y + 10.0f);
    form.wheel = -1.0f;
    Frame(form);
    EXPECT_EQ(editor.mapsDialog.mapsFormScroll, 42.0f);
    form.wheel = -50.0f;
    Frame(form);
    // The end of the scroll is the content's height less the visible height, so the last control
    // stops at the bottom edge.
    EXPECT_EQ(editor.mapsDialog.mapsFormScroll, small.contentHeight - small.form.height);
    form.wheel = 50.0f;
    Frame(form);
    EXPECT_EQ(editor.mapsDialog.mapsFormScroll, 0.0f);
}

TEST_F(MapsDialogTest, TheLayoutCentresTheDialogAndNarrowsTheListOnSmallCanvases) {
    editor.OpenMaps(*ctx, false);
    MapEditor::MapsLayout l = editor.LayoutMaps(&harness.ui);
    // Centred: (1280 - 900) / 2 is 190, and (720 - 516) / 2 is 102.
    EXPECT_EQ(l.dialog.x, 190.0f);
    EXPECT_EQ(l.dialog.y, 102.0f);
    EXPECT_EQ(l.dialog.width, 900.0f);
    EXPECT_EQ(l.dialog.height, 516.0f);
    EXPECT_EQ(l.list.width, 248.0f);
    EXPECT_EQ(l.form.height, 404.0f);
    EXPECT_EQ(l.visibleRows, 11);
    EXPECT_EQ(l.contentHeight, 404.0f);
    // The button is 200 wide and ends 16 before the dialog's right edge, which makes 216. Its
    // centre is therefore 100 across and 16 down, as checked below.
    EXPECT_EQ(l.apply.x, 190.0f + 900.0f - 216.0f);
    const Vector2 apply = editor.TestMapsApply(harness.ui);
    const Vector2 centre = harness.ui.P(l.apply.x + 100.0f, l.apply.y + 16.0f);
    EXPECT_EQ(apply.x, centre.x);
    EXPECT_EQ(apply.y, centre.y);

    harness.ui.shared->canvasSize = {600.0f, 300.0f};
    editor.OpenMaps(*ctx, true);
    l = editor.LayoutMaps(&harness.ui);
    // On a small canvas the dialog keeps 16 free on each side: 600 - 32 is 568, and 300 - 32 is
    // 268.
    EXPECT_EQ(l.dialog.width, 568.0f);
    EXPECT_EQ(l.dialog.height, 268.0f);
    EXPECT_EQ(l.list.width, 200.0f);
    EXPECT_EQ(l.contentHeight, 440.0f);
    EXPECT_EQ(l.visibleRows, 3);
    EXPECT_GT(l.form.width, 0.0f);
}

}  // namespace
}  // namespace quorin::editor
