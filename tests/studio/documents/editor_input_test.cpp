// The editor's frame update driven frame by frame with injected input: modal
// order, typing and its limits, number fields, dropped files, the viewer, the
// shortcuts and the Esc chain, the right click and the wheel, the ramp
// readout and the panels' scene copy; the search key and the message log;
// the terrain panel's renames ended with their panel.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/platform/application_input.h"
#include "core/platform/virtual_input_device.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/documents/search_key.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drives the editor's per-frame update with hand-built input and checks the state it leaves
// behind. The tests put fields in place directly, run one or more frames, then compare the
// selection, modes, status text and document. Two input routes are in play: a filled input record
// passed to the update, and a virtual device installed for the application, which text fields read
// when no record is passed. The same editor and document live through a whole test, so many checks
// depend on what the frames before them left. A press, a hold and a release are separate frames,
// and document edits are followed by the revision counter and undo.
constexpr int kEsc = 256, kEnter = 257, kTab = 258, kBackspace = 259, kF1 = 290, kLeftCtrl = 341;

// Gives each test a blank 128 by 128 map with three objects, a viewport of 800 by 600 and an
// editor already entered. Object names and ids are relied on by the search, rename and selection
// tests, so a change here moves their expected results.
class EditorInputTest : public ::testing::Test {
protected:
    EditorInputTest() : world(Paths()) {
        qc::Scene scene = qc::BlankScene("Novo mundo", 128.0f, 128.0f, false);
        for (int i = 1; i <= 3; ++i) {
            // Names 1 and 3 differ in accents and case but start with the same search key, "acao",
            // while the three share the asset "caixa". A search can thus match two objects by name
            // or all of them by asset.
            qc::SceneObject o;
            o.id = i;
            o.name = i == 1 ? "Ação da praça" : (i == 2 ? "Casa azul" : "Acao lateral");
            o.asset = "caixa";
            scene.objects.push_back(o);
        }
        // Ids 1 to 3 are taken above, so the next free one is 4.
        scene.nextId = 4;
        world.document.Reset(std::move(scene));
        ui.scale = 1.0f;
        editor.viewportRect = Rectangle{0.0f, 0.0f, 800.0f, 600.0f};
        ctx = &editor.Context(world);
        editor.Enter(*ctx);
    }
    // Runs from the constructor's initializer list, before world and the members after it exist,
    // so it may use only dir.
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    // Passing the record's address makes the update take this input; the device tests pass nullptr
    // instead. The step is a fixed 0.016 s, so results do not hang on the real clock.
    void Frame(const EditorInput& in) { editor.Update(*ctx, ui, 0.016f, &in); }
    // Separates keys that went down in this frame from keys merely held, which is how modifiers
    // such as Ctrl are given. The pointer rests at (400, 300), the middle of the viewport, so a
    // test that wants it over a panel must move it.
    static EditorInput Keys(std::vector<int> pressed, std::vector<int> down = {}) {
        EditorInput in;
        in.pressed = std::move(pressed);
        in.down = std::move(down);
        in.mouse = {400.0f, 300.0f};
        return in;
    }

    // The order of these members matters: dir is built before world, whose paths come from it, and
    // is destroyed after world and editor, so the folder outlives both.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    UI ui;
    EditorContext* ctx = nullptr;
};

// The table covers what is folded and what passes through: Latin letters with Portuguese accents
// lose case and accent, while "æß", "Ø", "ā" and a lone lead byte come back unchanged.
TEST(SearchKeyTest, FoldsCaseAndPortugueseAccents) {
    struct Case {
        const char* in;
        const char* key;
    } cases[] = {
        {"Câmera", "camera"},
        {"CAMERA", "camera"},
        {"ÁGUA Ção", "agua cao"},
        {"Ñandú ÜÏ", "nandu ui"},
        {"æß", "æß"},
        {"Øx", "Øx"},
        {"ā", "ā"},
        {"\xC3", "\xC3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string key = SearchKey(c.in);
        EXPECT_EQ(key, c.key) << c.in;
        // Folding may shorten the text in bytes but must not lengthen it: "Câmera" is 7 bytes in
        // UTF-8 and its key is 6.
        EXPECT_LE(key.size(), std::string(c.in).size());
    }
}

// Follows the log as the status changes: NoteMessage compares the status with the last one it saw
// and puts a new entry at the front only when it differs.
TEST_F(EditorInputTest, MessageLogTakesChangedStatusTextsNewestFirst) {
    editor.NoteMessage();
    ASSERT_EQ(editor.messages.size(), 1u);
    EXPECT_EQ(editor.messages[0].text, "Selecione um objeto ou escolha um asset no catálogo.");
    EXPECT_EQ(editor.messages[0].time.size(), 8u);
    EXPECT_EQ(editor.messages[0].time[2], ':');
    editor.messages.clear();
    // Traced: A is added, the second A is skipped, B is added, the empty text adds nothing but
    // counts as a change, so the next B is added again, then A. That makes four entries, newest
    // first A, B, B, A.
    for (const char* text : {"A", "A", "B", "", "B", "A"}) {
        editor.status = text;
        editor.NoteMessage();
    }
    ASSERT_EQ(editor.messages.size(), 4u);
    EXPECT_EQ(editor.messages[0].text, "A");
    EXPECT_EQ(editor.messages[1].text, "B");
    EXPECT_EQ(editor.messages[2].text, "B");
    EXPECT_EQ(editor.messages[3].text, "A");

    // An empty note leaves the status as it was, so it cannot wipe a message still on show.
    editor.Note("");
    EXPECT_EQ(editor.status, "A");
    editor.Note("Nota");
    editor.NoteMessage();
    EXPECT_EQ(editor.messages.size(), 5u);
    EXPECT_EQ(editor.status, "Nota");

    // 101 different texts against a limit of 100: m0 and the older entries drop off the back,
    // leaving m100 in front and m1 last.
    for (int i = 0; i < 101; ++i) {
        editor.status = "m" + std::to_string(i);
        editor.NoteMessage();
    }
    ASSERT_EQ(editor.messages.size(), 100u);
    EXPECT_EQ(editor.messages.front().text, "m100");
    EXPECT_EQ(editor.messages.back().text, "m1");
}

TEST_F(EditorInputTest, MessageLogCopyClearAndProbe) {
    // Entries are stored newest first, and the copied text keeps that order, one line each with
    // the time, two spaces and the message.
    editor.messages = {{"B", "10:00:02"}, {"A", "10:00:01"}};
    EXPECT_EQ(editor.MessageLogText(), "10:00:02  B\n10:00:01  A\n");
    editor.CopyMessageLog();
    EXPECT_EQ(editor.status, "Histórico de mensagens copiado.");
    editor.NoteMessage();
    EXPECT_EQ(editor.messages.front().text, "Histórico de mensagens copiado.");
    editor.logScroll.scrollTop = 40.0f;
    editor.ClearMessageLog();
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_EQ(editor.logScroll.scrollTop, 0.0f);
    // The status still holds the copied notice, but it was already noted before the clear, so an
    // unchanged status does not refill the emptied log.
    editor.NoteMessage();
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_EQ(editor.TestMessageBox().x, -1.0f);
    // Until a box is set the probe answers -1; after that it gives the centre: 10 + 100 / 2 = 60
    // and 20 + 20 / 2 = 30.
    editor.messageBox = Rectangle{10.0f, 20.0f, 100.0f, 20.0f};
    EXPECT_EQ(editor.TestMessageBox().x, 60.0f);
    EXPECT_EQ(editor.TestMessageBox().y, 30.0f);
}

// The limit counts bytes and never splits a character. "abc" with a limit of 4 has one byte left,
// so the two-byte é is passed over and the x after it still goes in.
TEST_F(EditorInputTest, TypeIntoKeepsWholeCharactersWithinTheLimit) {
    const Rectangle box{100.0f, 100.0f, 200.0f, 24.0f};
    std::string text = "abc";
    EditorInput in;
    in.characters = {0xE9, 'x'};  // é is two bytes: refused; x fits
    EXPECT_EQ(editor.TypeInto(text, 4, box, &in), 0);
    EXPECT_EQ(text, "abcx");

    text = "pã";
    in = EditorInput{};
    // Control codes 7 and 127 and a value past Unicode's last code point, 0x10FFFF, add nothing.
    // The backspace in the same frame removes a whole character: two bytes for ã, three for €.
    in.characters = {7, 127, 0x110000};
    in.pressed = {kBackspace};
    EXPECT_EQ(editor.TypeInto(text, 64, box, &in), 0);
    EXPECT_EQ(text, "p");
    text = "a€";
    EXPECT_EQ(editor.TypeInto(text, 64, box, &in), 0);
    EXPECT_EQ(text, "a");

    // Results: 0 goes on typing, 1 commits, 2 cancels, 3 is a click outside the box. Esc wins when
    // Enter is pressed with it, and key 335 commits as Enter does. The box spans 100 to 300 across
    // and 100 to 124 down, with its left and top edges inside and its right and bottom edges
    // outside.
    struct Case {
        std::vector<int> pressed;
        bool click;
        Vector2 at;
        int result;
    } cases[] = {
        {{kEsc, kEnter}, false, {}, 2}, {{kEnter}, false, {}, 1},  {{335}, false, {}, 1},
        {{kTab}, false, {}, 0},         {{}, true, {150, 110}, 0}, {{}, true, {300, 110}, 3},
        {{}, true, {100, 100}, 0},      {{}, true, {150, 124}, 3},
    };
    for (const Case& c : cases) {
        EditorInput k;
        k.pressed = c.pressed;
        k.leftPressed = c.click;
        k.mouse = c.at;
        k.characters = {'z'};
        std::string t;
        EXPECT_EQ(editor.TypeInto(t, 8, box, &k), c.result);
        EXPECT_EQ(t, "z");  // typed even in the frame that commits or cancels
    }
}

TEST_F(EditorInputTest, NumberFieldTakesDigitsFromTheDevice) {
    qc::platform::VirtualInputDevice device;
    // The installed pointer refers to a local device, so it must be taken out again before the
    // test returns.
    qc::platform::InstallApplicationInput(&device);
    editor.widgets.typingId = 4;
    // With the whole text selected, the first accepted character replaces "7,25"; the letter a is
    // dropped and the rest gives "1.5".
    editor.widgets.typingSelectAll = true;
    editor.widgets.typedText = "7,25";
    device.NextFrame();
    for (int c : {'a', '1', '.', '5'}) device.TypeCharacter(c);
    editor.TypeNumber();
    EXPECT_EQ(editor.widgets.typedText, "1.5");
    // Twelve characters fill the field, so the 3 is refused, and Tab commits in that same frame.
    // The selection ended with the earlier typing; otherwise the 3 would have replaced the text.
    editor.widgets.typedText = "123456789012";
    device.NextFrame();
    device.TypeCharacter('3');
    device.PressKey(kTab);
    editor.TypeNumber();
    EXPECT_EQ(editor.widgets.typedText, "123456789012");
    EXPECT_TRUE(editor.widgets.commitTyping);
    qc::platform::InstallApplicationInput(nullptr);
}

// Goes through the states that take the keyboard before the shortcuts do: the leave question, the
// palette and the physics lab. Selected object 1 is the witness, since an Esc that slipped through
// would clear the selection.
TEST_F(EditorInputTest, QuestionsAndModalPanelsTakeTheWholeFrame) {
    editor.selection.ids = {1};
    // An orbit under way when the question appears has to be ended, or the camera would go on
    // turning once the question is answered.
    editor.orbiting = true;
    editor.session.leave = quorin::editor::SessionLeave::CloseEditor;
    Frame(Keys({kEsc, kF1, 'T'}));
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
    EXPECT_FALSE(editor.shortcuts.shortcutsOpen);
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_FALSE(editor.orbiting);
    editor.session.leave = quorin::editor::SessionLeave::None;

    editor.palette.paletteOpen = true;
    Frame(Keys({kEsc}));
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
    editor.palette.paletteOpen = false;

    editor.labOpen = true;
    editor.lab = std::make_unique<PhysicsLab>();
    Frame(Keys({' '}));
    EXPECT_FALSE(editor.lab->running);
    editor.lab->running = true;
    // The lab is running, so a tick in the next frame would raise this count. An equal count
    // afterwards shows that Esc closed the lab before it was stepped.
    const std::uint64_t steps = editor.lab->steps;
    Frame(Keys({kEsc}));
    EXPECT_FALSE(editor.labOpen);
    EXPECT_EQ(editor.status, "Laboratório fechado.");
    EXPECT_EQ(editor.lab->steps, steps);  // not ticked in the frame that closed it
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});

    // With nothing modal left, the same key reaches the Esc chain and clears the selection, which
    // shows the earlier checks had something to guard.
    Frame(Keys({kEsc}));
    EXPECT_TRUE(editor.selection.ids.empty());
}

TEST_F(EditorInputTest, TypingFieldsTakeTheKeyboardAndEndAsTheirTableSays) {
    editor.outliner.outlinerSearchTyping = true;
    // Set away from zero so the test can see typing in the search put the list back at its top.
    editor.outliner.outlinerScroll = 50.0f;
    EditorInput in = Keys({'T'});
    // These code points spell "Ação". The T pressed in the same frame must not switch to terrain,
    // because the field has the keyboard.
    in.characters = {'A', 0xE7, 0xE3, 'o'};
    Frame(in);
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_EQ(editor.outliner.search, "Ação");
    EXPECT_EQ(editor.outliner.outlinerScroll, 0.0f);
    Frame(Keys({kEnter}));
    EXPECT_FALSE(editor.outliner.outlinerSearchTyping);
    // Enter selects by search key, so "Ação" finds both "Ação da praça" and "Acao lateral", ids 1
    // and 3.
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 3}));
    EXPECT_EQ(editor.status, "2 objetos encontrados e selecionados.");
    // A leading # asks for an exact id: "#2" finds object 2, and "#20" finds nothing and empties
    // the selection. "CAIXA" matches no name but matches the asset of the three objects, ignoring
    // case.
    struct Search {
        const char* text;
        std::vector<int> ids;
        const char* status;
    } searches[] = {
        {"#2", {2}, "1 objeto encontrado e selecionado."},
        {"#20", {}, "Nada encontrado para \"#20\"."},
        {"CAIXA", {1, 2, 3}, "3 objetos encontrados e selecionados."},
    };
    for (const Search& c : searches) {
        editor.outliner.search = c.text;
        editor.outliner.outlinerSearchTyping = true;
        Frame(Keys({kEnter}));
        EXPECT_EQ(editor.selection.ids, c.ids) << c.text;
        EXPECT_EQ(editor.status, c.status);
    }
    editor.outliner.search = "casa";
    // Chosen so that it differs from what "casa" would select. Esc has to clear the search text
    // without running it and without touching the selection.
    editor.selection.ids = {1, 3};

    editor.outliner.outlinerSearchTyping = true;
    Frame(Keys({kEsc}));
    EXPECT_EQ(editor.status, "Busca limpa.");
    EXPECT_TRUE(editor.outliner.search.empty());
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 3}));  // Esc used by the field

    editor.gesture.renameTarget = 2;
    editor.textBuffer = "Casa";
    Frame(Keys({kEsc}));
    EXPECT_EQ(editor.status, "Nome mantido.");
    EXPECT_EQ(editor.gesture.renameTarget, 0);
    editor.gesture.renameTarget = 2;
    in = Keys({kEnter});
    // The buffer still holds "Casa" from the cancelled rename, so typing goes on from there. The
    // result is "Casa Verde": the inner space stays and the two at the end are trimmed.
    in.characters = {' ', 'V', 'e', 'r', 'd', 'e', ' ', ' '};
    Frame(in);
    EXPECT_EQ(world.document.Find(2)->name, "Casa Verde");
    EXPECT_EQ(editor.status, "Objeto renomeado para Casa Verde. Ctrl Z desfaz.");
    // A click outside the field commits, and the frame goes on.
    editor.gesture.renameTarget = 2;
    // Seventy characters are more than a name may have. The rename still ends, and the status says
    // that the name does not fit.
    editor.textBuffer = std::string(70, 'x');
    in = Keys({});
    in.leftPressed = 1;
    in.mouse = {2.0f, 2.0f};  // outside the field and the viewport: no click selection
    Frame(in);
    EXPECT_EQ(editor.gesture.renameTarget, 0);
    EXPECT_EQ(editor.status, "Esse nome não cabe no mapa.");
    editor.gesture.renameTarget = 2;
    // An empty buffer is a valid commit: it removes the name instead of being refused or keeping
    // the old one.
    editor.textBuffer.clear();
    Frame(Keys({kEnter}));
    EXPECT_EQ(editor.status, "Nome removido: o objeto volta a aparecer pelo asset. Ctrl Z desfaz.");

    editor.terrain.namingPreset = true;
    Frame(Keys({kEsc}));
    EXPECT_EQ(editor.status, "Preset não salvo.");
}

TEST_F(EditorInputTest, DroppedFilesGoByModeAndExtension) {
    EditorInput in = Keys({});
    // The upper-case extension is still taken as a model, and the text file beside it does not
    // stop the import. Getting as far as the message about the authoring service shows that the
    // import was started.
    in.droppedFiles = {"/tmp/Carro.GLB", "/tmp/notas.txt"};
    Frame(in);  // the model import starts, here without the authoring service
    EXPECT_EQ(editor.status,
              "A importação precisa do serviço de autoria do editor, que ainda não está pronto.");
    in.droppedFiles = {"/tmp/relevo.png"};
    Frame(in);
    EXPECT_EQ(editor.status,
              "Solte na vista um modelo (GLB, glTF, OBJ, FBX ou ZIP) para importar na biblioteca. "
              "Relevo, materiais e plantas entram pelas abas de Terreno.");
    // On the relief tab the image goes to the heightmap import at once.
    editor.terrainMode = true;
    // The same image that was turned away in objects mode is now taken. The test writes no such
    // file, so the heightmap import's own failure message is the sign that it was reached.
    editor.terrainTool = 0;
    Frame(in);
    EXPECT_EQ(editor.status, "Não foi possível abrir o heightmap.");
}

// Covers the asset viewer, which is open while viewerIndex is 0 or more and closed at -1. While
// open it has the keys and pointer to itself, and the Esc that closes it leaves the scene's
// selection alone.
TEST_F(EditorInputTest, TheViewerTakesItsKeysAndThePointer) {
    editor.viewer.viewerIndex = 0;
    editor.viewerStage = Rectangle{100.0f, 100.0f, 300.0f, 300.0f};
    editor.viewer.viewerYaw = 2.0f;
    editor.selection.ids = {1};
    Frame(Keys({'M', 'T'}));
    EXPECT_TRUE(editor.viewer.viewerWireframe);
    EXPECT_FALSE(editor.terrainMode);  // the viewer ends the frame
    EditorInput in = Keys({});
    in.mouse = {200.0f, 200.0f};
    in.wheel = 1.0f;
    in.leftPressed = 1;
    Frame(in);
    EXPECT_NEAR(editor.viewer.viewerZoom, 0.88f, 1e-6f);
    EXPECT_TRUE(editor.viewer.viewerOrbiting);
    in = Keys({});
    // An orbit starts only from a press, and then follows the held button wherever the pointer
    // goes. Moving 100 pixels across takes 0.8 off the yaw, which is 0.008 per pixel.
    in.mouse = {500.0f, 200.0f};  // outside the stage, the orbit goes on
    in.leftDown = 1;
    in.mouseDelta = {100.0f, 100.0f};
    Frame(in);
    EXPECT_NEAR(editor.viewer.viewerYaw, 2.0f - 0.8f, 1e-5f);
    EXPECT_NEAR(editor.viewer.viewerPitch, 0.95f, 1e-5f);
    Frame(Keys({'R'}));
    EXPECT_EQ(editor.viewer.viewerYaw, 0.6f);
    EXPECT_EQ(editor.viewer.viewerZoom, 1.0f);
    Frame(Keys({kEsc}));
    EXPECT_EQ(editor.viewer.viewerIndex, -1);
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
}

// Each case sets one state that Esc can end, with two objects selected. Only when no such state is
// set does Esc reach the last link and clear the selection.
TEST_F(EditorInputTest, EscChainTakesTheFirstThatApplies) {
    struct Case {
        // A null status with the selection kept accepts whatever text the status has; a null
        // status with the selection cleared requires "antes", that is, no new message.
        const char* name;
        std::function<void(MapEditor&)> arrange;
        const char* status;
        bool selectionKept;
    } cases[] = {
        {"walking", [](MapEditor& e) { e.walking = true; }, nullptr, true},
        {"ramp", [](MapEditor& e) { e.terrain.rampActive = true; }, "Rampa cancelada.", true},
        {"placement", [](MapEditor& e) { e.gesture.placing.push_back(qc::SceneObject{}); },
         "Operação cancelada.", true},
        {"awaited",
         [](MapEditor& e) {
             e.library.awaitedAsset = "caixa";
             e.library.awaitingAsset = true;
         },
         "Colocação cancelada.", true},
        {"terrain", [](MapEditor& e) { e.terrainMode = true; }, "Modo objetos.", true},
        {"nothing", [](MapEditor&) {}, nullptr, false},
    };
    for (const Case& c : cases) {
        editor.selection.ids = {1, 2};
        editor.status = "antes";
        c.arrange(editor);
        Frame(Keys({kEsc}));
        EXPECT_EQ(editor.selection.ids.size() == 2, c.selectionKept) << c.name;
        EXPECT_EQ(editor.status, c.status ? c.status : (c.selectionKept ? editor.status : "antes"))
            << c.name;
        // The states are checked together after each case, so one left on cannot pass into the
        // next case and take its Esc.
        EXPECT_FALSE(editor.walking || editor.terrain.rampActive || editor.terrainMode ||
                     !editor.gesture.placing.empty() || editor.library.awaitingAsset)
            << c.name;
    }
}

// Typing into the library search reads the device's queue, so it does not
// take the keyboard from an injected frame.
TEST_F(EditorInputTest, InjectedEscReachesTheShortcutsWhileTheLibrarySearchTypes) {
    editor.library.librarySearchTyping = true;
    editor.selection.ids = {2};
    Frame(Keys({kEsc}));
    EXPECT_TRUE(editor.selection.ids.empty());
    // The field stays open because the injected Esc is not in the queue it reads.
    EXPECT_TRUE(editor.library.librarySearchTyping);
}

// A drag of an outliner row or of library assets ends the update before the shortcuts, stopping an
// orbit on the way. For assets, Esc cancels the drag itself and keeps both the library's and the
// scene's selection.
TEST_F(EditorInputTest, DragsOfRowsAndAssetsEndTheFrame) {
    editor.selection.ids = {1};
    editor.outliner.rowDrag = true;
    editor.orbiting = true;
    Frame(Keys({kEsc, 'T'}));
    EXPECT_FALSE(editor.orbiting);
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
    editor.outliner.rowDrag = false;
    editor.library.assetDrag = true;
    editor.library.selected = {"caixa"};
    Frame(Keys({kEsc}));
    EXPECT_FALSE(editor.library.assetDrag);
    EXPECT_EQ(editor.status, "Arrastar cancelado: os assets ficaram onde estavam.");
    EXPECT_EQ(editor.library.selected, std::vector<std::string>{"caixa"});
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
}

TEST_F(EditorInputTest, ShortcutsOfTheTable) {
    // Set first to show that T puts terrain over the characters mode without switching that mode
    // off.
    editor.charactersMode = true;
    editor.selection.ids = {1};
    Frame(Keys({'T'}));
    EXPECT_TRUE(editor.terrainMode);
    EXPECT_TRUE(editor.charactersMode);
    EXPECT_TRUE(editor.selection.ids.empty());
    EXPECT_EQ(editor.status,
              "Terreno: escolha Relevo, Materiais, Plantas ou Água. Arraste para pintar; Shift "
              "inverte.");
    // In terrain mode the digits pick a tool counted from zero: 3 gives index 2, and 0 stands for
    // the tenth, index 9.
    Frame(Keys({'3'}));
    EXPECT_EQ(editor.terrain.tool, 2);
    Frame(Keys({'0'}));
    EXPECT_EQ(editor.terrain.tool, 9);
    Frame(Keys({'T'}));
    EXPECT_FALSE(editor.terrainMode);
    EXPECT_EQ(editor.status, "Modo objetos.");

    Frame(Keys({kF1}));
    EXPECT_TRUE(editor.shortcuts.shortcutsOpen);
    editor.shortcuts.shortcutsOpen = false;
    Frame(Keys({'K'}, {kLeftCtrl}));
    EXPECT_TRUE(editor.palette.paletteOpen);
    // Closed by hand because an open palette would take the next frame, and the plain K is there
    // to show that only Ctrl K opens it.
    editor.palette.paletteOpen = false;
    Frame(Keys({'K'}));
    EXPECT_FALSE(editor.palette.paletteOpen);

    // A menu being open with an injected frame takes no key.
    editor.charactersMode = false;
    editor.menus.openMenu = 2;
    editor.selection.ids = {1};
    Frame(Keys({kEsc}));
    EXPECT_TRUE(editor.selection.ids.empty());
}

TEST_F(EditorInputTest, NudgeScalesToFourAtMost) {
    qc::Scene next = world.document.scene;
    // Starts just under the limit, so the scale has to stop at 4 while the other key in the same
    // frame still brings y to 0.5.
    next.objects[0].scaleX = next.objects[0].scaleY = next.objects[0].scaleZ = 3.95f;
    ASSERT_TRUE(world.document.Apply(std::move(next)));
    editor.selection.ids = {1};
    Frame(Keys({'=', 266}, {340}));
    const qc::SceneObject* o = world.document.Find(1);
    EXPECT_NEAR(o->scaleX, 4.0f, 1e-5f);
    EXPECT_NEAR(o->y, 0.5f, 1e-5f);
}

TEST_F(EditorInputTest, RightClickOpensTheContextMenuWithinFourPixels) {
    // From the press at (400, 300), a release at (402, 302) is about 2.8 pixels away and opens the
    // menu; (405, 300) is 5 away and does not. In terrain mode even a still click opens none.
    struct Case {
        bool terrain;
        Vector2 release;
        bool menu;
    } cases[] = {
        {false, {402.0f, 302.0f}, true},
        {false, {405.0f, 300.0f}, false},
        {true, {400.0f, 300.0f}, false},
    };
    for (const Case& c : cases) {
        editor.terrainMode = c.terrain;
        editor.contextMenuRequested = false;
        editor.menus.openMenu = -1;  // the last case's menu would take the pointer
        const float yaw = editor.camera.yaw;
        // A click takes three frames: the press, a held frame with movement, and a frame in which
        // the button is no longer down, which counts as the release.
        EditorInput press = Keys({});
        press.rightPressed = 1;
        Frame(press);
        EditorInput move = Keys({});
        move.rightDown = 1;
        move.mouse = c.release;
        move.mouseDelta = {c.release.x - 400.0f, c.release.y - 300.0f};
        Frame(move);
        EditorInput release = Keys({});
        release.mouse = c.release;
        Frame(release);
        EXPECT_EQ(editor.contextMenuRequested, c.menu);
        EXPECT_EQ(editor.menus.openMenu == 17 || editor.menus.openMenu == 18, c.menu);
        if (c.menu) {
            // The menu belongs to the point of the press, so it stays at 400 though the pointer
            // was let go at 402.
            EXPECT_EQ(editor.contextMenuPoint.x, 400.0f);
        }
        // The camera turns with any movement while the button is held, including the small one
        // that still ends in a menu.
        EXPECT_EQ(editor.camera.yaw != yaw, c.release.x != 400.0f);
        EXPECT_FALSE(editor.orbiting);
    }
    // A right press over a panel does not turn the camera.
    EditorInput outside = Keys({});
    // The viewport is 800 wide, so 900 is outside it.
    outside.mouse = {900.0f, 300.0f};
    outside.rightPressed = 1;
    Frame(outside);
    EXPECT_FALSE(editor.orbiting);
}

TEST_F(EditorInputTest, WheelCases) {
    EditorInput in = Keys({});
    in.wheel = 1.0f;
    const float distance = editor.camera.distance;
    Frame(in);
    EXPECT_NEAR(editor.camera.distance, distance * 0.88f, 1e-4f);

    // With Ctrl held in terrain mode the wheel belongs to the brush: the radius goes from 5 to 5 *
    // 1.25 = 6.25 and the camera distance stays where the first roll left it.
    editor.terrainMode = true;
    editor.terrain.radius = 5.0f;
    in.down = {kLeftCtrl};
    Frame(in);
    EXPECT_NEAR(editor.terrain.radius, 6.25f, 1e-5f);  // one quarter step up
    EXPECT_NEAR(editor.camera.distance, distance * 0.88f, 1e-4f);

    editor.terrainMode = false;
    // While flying with the right button held, the wheel changes the flight speed and not the
    // distance: one step takes the factor from 1 to 1.25. The button is pressed in a frame of its
    // own before the roll.
    editor.camera.flying = true;
    editor.camera.speedFactor = 1.0f;
    EditorInput press = Keys({});
    press.rightPressed = 1;
    Frame(press);
    EditorInput roll = Keys({});
    roll.rightDown = 1;
    roll.wheel = 1.0f;
    Frame(roll);
    EXPECT_NEAR(editor.camera.speedFactor, 1.25f, 1e-5f);
}

// An ordinary frame lifts a low pitch to 0.2, while the environment mode lets the camera look up
// to -1. A chosen view is also let off, but the first turn sets cameraView back to 0 and the floor
// applies again.
TEST_F(EditorInputTest, PitchFloorAndRampReadout) {
    editor.camera.pitch = 0.05f;
    Frame(Keys({}));
    EXPECT_FLOAT_EQ(editor.camera.pitch, 0.2f);
    editor.environmentMode = true;
    editor.camera.pitch = -1.0f;
    Frame(Keys({}));
    EXPECT_FLOAT_EQ(editor.camera.pitch, -1.0f);
    editor.environmentMode = false;

    // The front view keeps its low pitch until the first turn.
    editor.ChooseCameraView(3);
    Frame(Keys({}));
    EXPECT_FLOAT_EQ(editor.camera.pitch, 0.0f);
    EditorInput press = Keys({});
    press.rightPressed = 1;
    Frame(press);
    EditorInput turn = Keys({});
    turn.rightDown = 1;
    turn.mouse = {420.0f, 300.0f};
    turn.mouseDelta = {20.0f, 0.0f};
    Frame(turn);
    EXPECT_EQ(editor.cameraView, 0);
    EXPECT_FLOAT_EQ(editor.camera.pitch, 0.2f);

    qc::Scene next = world.document.scene;
    next.terrain.samples = 65;
    next.terrain.Fill([](float x, float) { return 0.1f * x; });
    world.document.Replace(std::move(next));
    // The readout gives the length along the ground: 10.00 m for these ends, where the sloped
    // distance would be about 10.05. The angle is atan(1 / 10), about 5.7 degrees, shown as 6.
    editor.terrain.rampStart = {0.0f, 0.0f, 0.0f};
    editor.terrain.rampEnd = {10.0f, 1.0f, 0.0f};
    EXPECT_EQ(editor.RampReadout(*ctx),
              "Rampa: 10.00 m, desnível 1.00 m (6°). Solte para aplicar; Esc cancela.");
}

// Panels are handed a copy of the scene that they may change, and it is copied afresh only when
// needed. With the pointer over the panels the copy is not marked as matching the document; with
// it away, one call marks it and later calls reuse it.
TEST_F(EditorInputTest, PanelSceneIsCachedUntilTheRevisionMoves) {
    editor.pointerOverPanels = true;
    qc::Scene& first = editor.PanelScene(*ctx);
    EXPECT_FALSE(editor.panelSceneClean);
    editor.pointerOverPanels = false;
    editor.PanelScene(*ctx);
    EXPECT_TRUE(editor.panelSceneClean);
    // Written through the first reference, so finding it in a later call proves that no new copy
    // was made.
    first.objects[0].name = "mexido";
    EXPECT_EQ(editor.PanelScene(*ctx).objects[0].name, "mexido");  // the cached copy

    qc::Scene next = world.document.scene;
    next.objects[0].x = 4.0f;
    // Applying and undoing brings back the same content under a moved revision. The cache goes by
    // the revision, so the copy is renewed and the name written by hand disappears.
    ASSERT_TRUE(world.document.Apply(std::move(next)));
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(editor.PanelScene(*ctx).objects[0].name, "Ação da praça");
    EXPECT_EQ(editor.PanelScene(*ctx).objects[0].x, 0.0f);
    editor.brushes.stroke.open = true;  // an open edit copies every call
    editor.PanelScene(*ctx).objects[0].name = "outra";
    EXPECT_EQ(editor.PanelScene(*ctx).objects[0].name, "Ação da praça");
    editor.brushes.stroke.open = false;
}

TEST_F(EditorInputTest, UpdateSynchronisesAndTrimsTheSelection) {
    // Id 9 belongs to no object and object 1 is removed below, so the frame must drop both and
    // keep 3. The same frame brings syncedRevision up to the document's and cuts the brush radius
    // to 64.
    editor.selection.ids = {3, 9, 1};
    qc::Scene next = world.document.scene;
    next.objects.erase(next.objects.begin());
    ASSERT_TRUE(world.document.Apply(std::move(next)));
    editor.terrain.radius = 500.0f;
    Frame(Keys({}));
    EXPECT_EQ(editor.selection.ids, std::vector<int>{3});
    EXPECT_EQ(editor.syncedRevision, world.document.revision);
    EXPECT_FLOAT_EQ(editor.terrain.radius, 64.0f);
}

// During a field drag the edits show in the document at once but leave the revision alone, and
// FinishFieldStroke turns them into a single undo step.
TEST_F(EditorInputTest, SixtyFrameFieldDragIsOneUndoStep) {
    const std::uint64_t revision = world.document.revision;
    editor.widgets.draggedId = 7;
    editor.fieldDrag = true;
    EXPECT_TRUE(editor.DocumentGestureOpen());
    for (int frame = 1; frame <= 60; ++frame) {
        // A copy is changed and handed to EditObject, so the document is altered only through the
        // editor.
        qc::SceneObject o = *world.document.Find(1);
        o.x = 0.1f * static_cast<float>(frame);
        editor.EditObject(*ctx, o);
        // EditObject only asks for the world to be brought up to date; the frame's update does it
        // and clears the request.
        EXPECT_TRUE(editor.syncRequested);
        Frame(Keys({}));
        EXPECT_FALSE(editor.syncRequested);  // the world followed this frame
        EXPECT_EQ(world.document.revision, revision);
    }
    EXPECT_NEAR(world.document.Find(1)->x, 6.0f, 1e-4f);
    // The drag is marked as over before the stroke is finished, as on a mouse release. Only then
    // does the revision move, once for the sixty edits.
    editor.widgets.draggedId = -1;
    editor.fieldDrag = false;
    editor.FinishFieldStroke(*ctx);
    EXPECT_EQ(world.document.revision, revision + 1);
    EXPECT_NEAR(world.document.Find(1)->x, 6.0f, 1e-4f);
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.Find(1)->x, 0.0f);
    // A second undo finds nothing, so the sixty frames left exactly one step in the history.
    EXPECT_FALSE(world.document.Undo());
}

// Without a drag, an edit is checked and committed at once. 5000 lies far outside the 128-unit
// map, so the edit is refused with a message and no new revision; 3 is accepted as one revision
// and the status is left alone.
TEST_F(EditorInputTest, EditObjectOutsideADragIsOneCheckedStep) {
    qc::SceneObject o = *world.document.Find(2);
    o.x = 5000.0f;
    const std::uint64_t revision = world.document.revision;
    editor.EditObject(*ctx, o);
    EXPECT_EQ(editor.status, "A posição deve ficar dentro da área do mapa.");
    EXPECT_EQ(world.document.revision, revision);
    o.x = 3.0f;
    editor.status = "antes";
    editor.EditObject(*ctx, o);
    EXPECT_EQ(world.document.revision, revision + 1);
    EXPECT_EQ(world.document.Find(2)->x, 3.0f);
    EXPECT_EQ(editor.status, "antes");
}

TEST_F(EditorInputTest, KeyboardOwnersForTheShell) {
    struct Case {
        const char* name;
        std::function<void(MapEditor&)> set;
    } cases[] = {
        {"lab", [](MapEditor& e) { e.labOpen = true; }},
        {"outliner", [](MapEditor& e) { e.outliner.outlinerSearchTyping = true; }},
        {"preset", [](MapEditor& e) { e.terrain.namingPreset = true; }},
        {"library", [](MapEditor& e) { e.library.librarySearchTyping = true; }},
        {"viewer", [](MapEditor& e) { e.viewer.viewerIndex = 0; }},
        {"number", [](MapEditor& e) { e.widgets.typingId = 2; }},
        {"menu", [](MapEditor& e) { e.menus.openMenu = 0; }},
        {"ui", [](MapEditor& e) { e.uiTextFocus = true; }},
    };
    EXPECT_FALSE(editor.OwnsKeyboard());
    for (const Case& c : cases) {
        // Each case gets an editor of its own, so one flag alone must be enough to claim the
        // keyboard. Index 0 is already an open viewer or menu, since -1 is the closed value.
        MapEditor e;
        c.set(e);
        EXPECT_TRUE(e.OwnsKeyboard()) << c.name;
    }
    // A dragged control alone is not a document gesture; it becomes one when fieldDrag is set as
    // well.
    editor.widgets.draggedId = 3;
    EXPECT_FALSE(editor.DocumentGestureOpen());
    editor.fieldDrag = true;
    EXPECT_TRUE(editor.DocumentGestureOpen());
}

// Without an injected frame the device is read: the library search and panel
// name fields type from its character queue, and an Esc that closes a menu
// is used up there.
TEST_F(EditorInputTest, DeviceTypingLimitsAndTheMenuEsc) {
    qc::platform::VirtualInputDevice device;
    qc::platform::InstallApplicationInput(&device);
    editor.library.librarySearchTyping = true;
    // The device queues 16 characters a frame.
    for (int frame = 0; frame < 3; ++frame) {
        device.NextFrame();
        for (int i = 0; i < 10; ++i) device.TypeCharacter('a');
        editor.Update(*ctx, ui, 0.016f, nullptr);
    }
    device.NextFrame();
    // The text already has 30 bytes. Two euro signs bring it to 36 and fit; a third would make 39
    // and is refused whole, as are those after it.
    for (int i = 0; i < 10; ++i) device.TypeCharacter(0x20AC);  // three bytes each
    editor.Update(*ctx, ui, 0.016f, nullptr);
    EXPECT_EQ(editor.library.librarySearch, std::string(30, 'a') + "€€");
    EXPECT_TRUE(editor.OwnsKeyboard());
    device.NextFrame();
    device.PressKey(kBackspace);
    editor.Update(*ctx, ui, 0.016f, nullptr);
    EXPECT_EQ(editor.library.librarySearch, std::string(30, 'a') + "€");
    device.NextFrame();
    device.ReleaseKey(kBackspace);
    device.PressKey(kEnter);
    editor.Update(*ctx, ui, 0.016f, nullptr);
    EXPECT_FALSE(editor.library.librarySearchTyping);
    device.ReleaseKey(kEnter);
    // The release shows in a frame of its own before Enter is pressed again.
    device.NextFrame();

    editor.textField = 0;
    editor.terrain.renamingLayer = true;
    editor.textBuffer.clear();
    device.NextFrame();
    // The int conversions give the list one element type; plain characters mixed with 0xE7 would
    // not compile in this loop.
    for (int c : {int('R'), int('o'), int('c'), int('h'), 0xE7, int('a')}) device.TypeCharacter(c);
    device.PressKey(kEnter);
    editor.Update(*ctx, ui, 0.016f, nullptr);
    // The characters queued in the same frame as Enter are typed before the commit closes the
    // field. The buffer keeps its text after the field is closed.
    EXPECT_EQ(editor.textField, -1);
    EXPECT_EQ(editor.textBuffer, "Rochça");
    device.ReleaseKey(kEnter);

    editor.selection.ids = {1};
    editor.menus.openMenu = 1;
    device.NextFrame();
    device.PressKey(kEsc);
    EXPECT_TRUE(editor.OwnsKeyboard());
    editor.Update(*ctx, ui, 0.016f, nullptr);
    // The menu uses up this Esc, so the selection survives it. The escUsed mark is back to false
    // when the update returns, so it cannot swallow a later frame's key.
    EXPECT_EQ(editor.menus.openMenu, -1);
    EXPECT_EQ(editor.selection.ids, std::vector<int>{1});
    EXPECT_FALSE(editor.escUsed);
    qc::platform::InstallApplicationInput(nullptr);
}

// A layer or plant rename open in the terrain panel ends when the panel goes
// away: the keys typed next reach no field nobody sees, and their Enter
// renames nothing.
TEST_F(EditorInputTest, APanelRenameEndsWithThePanelThatShowsIt) {
    qc::platform::VirtualInputDevice device;
    qc::platform::InstallApplicationInput(&device);
    qc::Scene named = world.document.scene;
    named.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
    ASSERT_FALSE(named.terrain.layers.empty());
    qc::TerrainVegetation::PlantSpecies capim;
    capim.name = "Capim";
    named.terrain.species.push_back(capim);
    // Kept as a separate copy, because the document is reset in each case and its layers are
    // replaced.
    const std::string layerName = named.terrain.layers[0].name;
    struct Case {
        const char* name;
        bool layer;  // a layer rename on the materials tab, else a plant's on the plants tab
        std::function<void()> leave;
    } cases[] = {
        {"Objetos", true, [&] { editor.SetMode(*ctx, MapEditor::Mode::Objects); }},
        {"Personagens", false, [&] { editor.SetMode(*ctx, MapEditor::Mode::Characters); }},
        {"Ambiente", true, [&] { editor.SetMode(*ctx, MapEditor::Mode::Environment); }},
        {"laboratorio", false,
         [&] {
             // Opening and closing the lab leaves the editor where it was, yet the terrain panel
             // was hidden in between, and that is enough to end the rename.
             editor.OpenPhysicsLab(*ctx);
             editor.ClosePhysicsLab();
         }},
        {"T injetado", true, [&] { Frame(Keys({'T'})); }},
        {"Esc injetado", false, [&] { Frame(Keys({kEsc})); }},
    };
    for (const Case& c : cases) {
        // Each case starts from the same named scene, so a rename that slipped through in one
        // could not hide in the next.
        world.document.Reset(named);
        editor.ToggleTerrain(*ctx, c.layer ? 1 : 2);
        editor.textField = 0;
        editor.terrain.renamingLayer = c.layer;
        editor.textBuffer = c.layer ? layerName : "Capim";
        // Taken after the terrain panel is opened and before leaving it, so anything the later
        // typing commits would show as a new revision.
        const std::uint64_t revision = world.document.revision;
        c.leave();
        EXPECT_EQ(editor.textField, -1) << c.name;
        // The typing goes through the device, since that is the queue the rename field reads. If
        // the rename were still open, "Zz" and Enter would commit to the layer or the plant.
        device.NextFrame();
        for (int ch : {int('Z'), int('z')}) device.TypeCharacter(ch);
        device.PressKey(kEnter);
        editor.Update(*ctx, ui, 0.016f, nullptr);
        // The release gets a frame of its own, so that Enter counts as newly pressed in the next
        // case.
        device.NextFrame();
        device.ReleaseKey(kEnter);
        editor.Update(*ctx, ui, 0.016f, nullptr);
        EXPECT_EQ(world.document.revision, revision) << c.name;
        EXPECT_EQ(world.document.scene.terrain.layers[0].name, layerName) << c.name;
        EXPECT_EQ(world.document.scene.terrain.species[0].name, "Capim") << c.name;
    }
    qc::platform::InstallApplicationInput(nullptr);
}

TEST_F(EditorInputTest, PlacementPointSnapsUnlessCtrlInvertsIt) {
    qc::SceneObject preview;
    preview.asset = "caixa";
    editor.BeginPlacement({preview}, {});
    editor.camera.target = {0.0f, 0.0f, 0.0f};
    editor.camera.pitch = 1.2f;
    editor.camera.distance = 40.0f;
    // Ctrl turns the snapping setting round for as long as it is held, so the point is snapped
    // exactly when snapping and ctrl differ.
    struct Case {
        bool snapping;
        bool ctrl;
        bool snapped;
    } cases[] = {
        {true, false, true}, {true, true, false}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        editor.snapping = c.snapping;
        EditorInput in = Keys({}, c.ctrl ? std::vector<int>{kLeftCtrl} : std::vector<int>{});
        // Away from the middle of the view, where the camera target (0, 0, 0) would lie on the
        // grid even without snapping.
        in.mouse = {413.0f, 287.0f};
        Frame(in);
        ASSERT_TRUE(editor.placementOnGround);
        const float x = editor.placementPoint.x, z = editor.placementPoint.y;
        // The grid step is half a unit, so doubled coordinates must be whole numbers within a
        // small tolerance. The point is two-dimensional: its y holds the map's z.
        const bool onGrid = std::fabs(x * 2.0f - std::round(x * 2.0f)) < 1e-4f &&
                            std::fabs(z * 2.0f - std::round(z * 2.0f)) < 1e-4f;
        EXPECT_EQ(onGrid, c.snapped) << c.snapping << c.ctrl;
    }
}

TEST_F(EditorInputTest, UiKeysAreConsumedUnlessAControlHasTheFocus) {
    ui.shared = std::make_shared<UIShared>();
    ui.shared->canvasSize = {1440.0f, 900.0f};
    editor.session.leave = quorin::editor::SessionLeave::CloseEditor;  // also after an early end
    EditorInput in = Keys({'A', kTab});
    in.characters = {'a'};
    Frame(in);
    EXPECT_TRUE(ui.shared->router.keys.characters.empty());
    // Letters are taken out before the interface sees them, but Tab is left in.
    EXPECT_EQ(ui.shared->router.keys.pressed, std::vector<int>{kTab});
    editor.session.leave = quorin::editor::SessionLeave::None;

    ui.shared->router.focusId = 42;
    ui.shared->router.focusText = true;
    Frame(in);
    EXPECT_TRUE(editor.uiTextFocus);
    EXPECT_EQ(ui.shared->router.keys.characters, std::vector<int>{'a'});
    EXPECT_TRUE(editor.OwnsKeyboard());

    // focusText is still set, so clearing focusId is what ends the text focus. The open menu then
    // keeps the characters for the interface, though no control has the focus.
    ui.shared->router.focusId = 0;
    editor.menus.openMenu = 0;
    Frame(in);
    EXPECT_FALSE(editor.uiTextFocus);
    EXPECT_EQ(ui.shared->router.keys.characters, std::vector<int>{'a'});
}

// The left button is followed frame by frame: a press opens a stroke or a ramp, and holding
// carries it on. Release ends either; Ctrl or leaving the viewport ends a stroke.
TEST_F(EditorInputTest, BrushStrokesAndTheRampFollowTheLeftButton) {
    editor.terrainMode = true;
    editor.terrainTool = 0;
    // Looks steeply down at the map's centre, so the pointer in the middle of the view falls on
    // the ground and the brush has a place to work.
    editor.camera.target = {0.0f, 0.0f, 0.0f};
    editor.camera.pitch = 1.2f;
    editor.camera.distance = 40.0f;
    EditorInput press = Keys({});
    press.leftPressed = 1;
    Frame(press);
    EXPECT_TRUE(editor.brushHover);
    EXPECT_TRUE(editor.brushes.stroke.open);
    EditorInput held = Keys({});
    held.leftDown = 1;
    Frame(held);
    EXPECT_TRUE(editor.brushes.stroke.open);
    held.down = {kLeftCtrl};  // Ctrl held ends the stroke
    Frame(held);
    EXPECT_FALSE(editor.brushes.stroke.open);
    Frame(press);
    EXPECT_TRUE(editor.brushes.stroke.open);
    held.down.clear();
    held.mouse = {1200.0f, 300.0f};  // out of the viewport
    Frame(held);
    EXPECT_FALSE(editor.brushes.stroke.open);

    // The materials and plants tabs paint with strokes too; the water tab
    // does not.
    for (int tab : {1, 2, 3}) {
        editor.terrainTool = tab;
        Frame(press);
        EXPECT_EQ(editor.brushes.stroke.open, tab != 3) << tab;
        // A frame without the left button held ends the stroke, so the next tab starts from none.
        Frame(Keys({}));
        EXPECT_FALSE(editor.brushes.stroke.open);
    }
    editor.terrainTool = 0;
    // Within the relief tab, this tool makes the left button draw a ramp.
    editor.terrain.tool = 6;
    Frame(press);
    EXPECT_TRUE(editor.terrain.rampActive);
    // Thirty pixels to the right of the press. The readout appears in the status while the button
    // is held, and the ramp's end moves towards larger x.
    held.mouse = {430.0f, 300.0f};
    Frame(held);
    EXPECT_EQ(editor.status.rfind("Rampa: ", 0), 0u) << editor.status;
    EXPECT_GT(editor.terrain.rampEnd.x, editor.terrain.rampStart.x);
    Frame(Keys({}));
    EXPECT_FALSE(editor.terrain.rampActive);
    Frame(press);
    // Esc drops the ramp instead of applying it, as a release would, and the status says so.
    Frame(Keys({kEsc}, {}));
    EXPECT_FALSE(editor.terrain.rampActive);
    EXPECT_EQ(editor.status, "Rampa cancelada.");
}

}  // namespace
}  // namespace quorin::editor
