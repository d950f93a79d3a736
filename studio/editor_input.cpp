// The editor's one input entry point: each frame the keys, characters, the
// pointer and dropped files go, in a fixed order, to the open questions and
// dialogs, the laboratory, the text fields, dropped files, the asset viewer,
// the shortcuts and the viewport's pointer tools. The world follows the
// document before and after the viewport tools.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/platform/application_input.h"
#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "core/platform/window.h"
#include "asset_pipeline/asset_library.h"
#include "authoring/service/authoring_service.h"
#include "core/rhi/frame_state.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/search_key.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

namespace in {
// Codes for keys that have no letter or digit of their own; the others are asked for by character,
// as in KeyPressedNow('T').
constexpr int Esc = 256, Enter = 257, Tab = 258, Backspace = 259, Delete = 261, Right = 262,
              Left = 263, PageUp = 266, PageDown = 267, F1 = 290, F4 = 293,
              Kp1 = 321, Kp3 = 323, Kp5 = 325, Kp7 = 327, KpMinus = 333, KpPlus = 334,
              KpEnter = 335, LeftShift = 340, LeftCtrl = 341, RightShift = 344, RightCtrl = 345;
}  // namespace in

// Code points in a UTF-8 text (bytes that do not continue a character).
std::size_t CodePoints(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0xBF continue a character and are not counted. The two bytes of "é", C3
        // A9, therefore count as one.
        if (b < 0x80 || b > 0xBF) ++n;
    }
    return n;
}

// Removes continuation bytes up to and including the byte that starts the character, so Backspace
// does not leave half a character behind: "aé" loses A9, then C3, and "a" remains. An empty text
// stays as it is.
void DropLastCodePoint(std::string& text) {
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text.back());
        text.pop_back();
        if (b < 0x80 || b > 0xBF) break;
    }
}

// Appends the device's typed characters while the text holds fewer than
// `limit` code points.
void TypeCodePoints(std::string& text, std::size_t limit) {
    auto& device = core::platform::ApplicationInput();
    // Reads until the queue gives 0 even when the text is full, so surplus characters are dropped
    // now instead of turning up in a later frame.
    for (int cp = device.NextCharacter(); cp != 0; cp = device.NextCharacter()) {
        // Skips control codes, Delete and values beyond the last Unicode code point, 0x10FFFF.
        if (cp < 32 || cp == 127 || cp > 0x10FFFF) continue;
        if (CodePoints(text) < limit) AppendUtf8(text, cp);
    }
}

std::string LowerExtension(const std::filesystem::path& path) {
    std::string e = core::NarrowFilePath(path.extension());
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of accented letters can have. ".GLB" becomes ".glb", so the comparisons in
    // RouteDroppedFiles can use lower case.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void MapEditor::Update(core::World& world, const UI& ui, float dt, const EditorInput* input) {
    Update(Context(world), ui, dt, input);
}

// Wraps UpdateFrame so that its many early returns cannot skip step 30. What step 30 needs is
// gathered before the call, and the key lists are emptied after it.
void MapEditor::Update(EditorContext& ctx, const UI& ui, float dt, const EditorInput* input) {
    frameInput = InputFrame{};
    frameInput.input = input;
    // 1. The UI's keys.
    bool consumeUiKeys = false;
    if (ui.shared) {
        InputRouter& router = ui.shared->router;
        router.Feed(input);
        // The router was fed first, so the focus read here already reflects this frame's input.
        // uiTextFocus later feeds the keyboard-taken rule of step 16.
        if (router.focusId != 0) {
            uiTextFocus = router.focusText;
        } else {
            uiTextFocus = false;
            // Decided before UpdateFrame, which can itself open or close menus and panels. An Esc
            // that closes a menu there must not change who owned the keys when the frame began.
            consumeUiKeys = menus.openMenu < 0 && !aboutOpen &&
                            ui.shared->comboList.comboOpenId == 0 && !chrome.dragging;
        }
    }
    UpdateFrame(ctx, ui, dt, input);
    // 30. Panels drawn later do not react again to keys the editor used; Tab
    // still cycles the focus among widgets.
    if (consumeUiKeys && ui.shared) {
        KeyFrame& keys = ui.shared->router.keys;
        // Read before the lists are cleared, then put back, because clearing would lose it.
        const bool tab = keys.Pressed(in::Tab);
        keys.characters.clear();
        keys.pressed.clear();
        if (tab) keys.pressed.push_back(in::Tab);
    }
}

void MapEditor::UpdateFrame(EditorContext& ctx, const UI& ui, float dt, const EditorInput* input) {
    auto& device = core::platform::ApplicationInput();
    // Used by exits that take the whole frame, so that no camera drag or brush hover stays on from
    // the frame before.
    auto clearPointer = [&] {
        orbiting = false;
        pointerOnGround = false;
        brushHover = false;
    };
    // The laboratory's keys read the frame past the keyboard-taken rule.
    auto pressedRaw = [&](int key) {
        if (input) return std::find(input->pressed.begin(), input->pressed.end(), key) !=
                          input->pressed.end();
        return device.KeyPressed(key);
    };
    // 2.
    PollReplays();
    // 3 to 8. Questions and modal panels take the whole frame.
    if (session.leavePending || session.recoveryPending || palette.paletteOpen ||
        shortcuts.shortcutsOpen || aboutOpen) {
        clearPointer();
        return;
    }
    if (splitterDrag) {
        // A splitter drag moves the pointer with the button held, so an open stroke is closed
        // before the frame is given up.
        FinishStroke(ctx);
        clearPointer();
        return;
    }
    if (mapsDialog.mapsOpen) return;
    // 9. Requests from the shell, then the simulation.
    if (shellRequests.openPhysicsRequest) {
        // Cleared before the command runs, so one request leads to one execution.
        shellRequests.openPhysicsRequest = false;
        Execute(ctx.world, 37, 0);
    }
    if (shellRequests.openLabRequest) {
        shellRequests.openLabRequest = false;
        Execute(ctx.world, 38, 0);
    }
    if (!physicsMode && (physicsPanel.simulating || physicsPanel.simulationDirty)) {
        // Outside physics mode a running or changed simulation is reset, its clock included, so
        // the next one starts from 0.
        physicsPanel.simulating = false;
        physicsPanel.simulationDirty = false;
        physicsPanel.simulatedTime = 0.0;
    }
    // 10. The physics laboratory.
    if (labOpen && lab) {
        // Space and R are commands unless a number field is being typed in; then the keys go to
        // the field. Scripted input skips that rule and reaches the commands even with a field
        // open.
        if (widgets.typingId < 0 || input) {
            if (pressedRaw(in::Esc)) {
                labOpen = false;
                clearPointer();
                return;
            }
            if (pressedRaw(' ')) lab->paused = !lab->paused;
            if (pressedRaw('R')) lab->Restart();
        } else {
            TypeNumber();
        }
        // Runs while typing and while paused too; the laboratory is told about the pause through
        // its own flag. The return below keeps the editor's shortcuts and viewport tools from
        // acting behind it.
        lab->Tick(dt);
        clearPointer();
        return;
    }
    // 11. Menus, the library search and number fields (device typing only).
    if (menus.openMenu >= 0 && !input && device.KeyPressed(in::Esc)) {
        menus.openMenu = -1;
        // The Esc that closed the menu is used up here.
        escUsed = true;
    }
    if (library.librarySearchTyping && !input) {
        TypeCodePoints(library.librarySearch, 32);
        // Accepts key repeats as well, so holding Backspace goes on deleting.
        if (device.KeyPressed(in::Backspace) || device.KeyRepeated(in::Backspace)) {
            DropLastCodePoint(library.librarySearch);
        }
        if (device.KeyPressed(in::Enter) || device.KeyPressed(in::KpEnter) ||
            device.KeyPressed(in::Esc)) {
            library.librarySearchTyping = false;
        }
    }
    if (widgets.typingId >= 0 && !input) TypeNumber();
    // 12. The library folder name.
    if (library.folderNameOpen) {
        // As the fields below show, 1 means commit and end the frame, 2 means give up and end the
        // frame, and 3 commits or closes the field but lets the frame go on. Here 3 has no branch,
        // so the folder name stays open.
        const int r = TypeInto(library.folderName, 120, folderNameRect, input);
        if (r == 1) {
            CommitFolderNameNow(ctx);
            return;
        }
        if (r == 2) {
            library.folderNameOpen = false;
            return;
        }
    }
    // 13. Renaming an object.
    if (gesture.renameTarget != 0) {
        const int r = TypeInto(textBuffer, 64, renameRect, input);
        if (r == 2) {
            // The name lives in textBuffer until the commit, so giving up needs no more than
            // clearing the target.
            gesture.renameTarget = 0;
            status = "Nome mantido.";
            return;
        }
        if (r == 1) {
            CommitRenameNow(ctx);
            return;
        }
        if (r == 3) CommitRenameNow(ctx);
    }
    // 14. The hierarchy search.
    if (outliner.outlinerSearchTyping) {
        const std::string before = outliner.outlinerSearch;
        const int r = TypeInto(outliner.outlinerSearch, 64, outlinerSearchRect, input);
        // A changed search gives another list of rows, for which the old scroll offset no longer
        // fits, so the list goes back to its top.
        if (outliner.outlinerSearch != before) outliner.outlinerScroll = 0.0f;
        if (r == 2) {
            outliner.outlinerSearchTyping = false;
            if (!outliner.outlinerSearch.empty()) {
                outliner.outlinerSearch.clear();
                outliner.outlinerScroll = 0.0f;
                status = "Busca limpa.";
            }
            return;
        }
        if (r == 3) outliner.outlinerSearchTyping = false;
        if (r == 1) {
            // Typing is closed before the matches are selected, and the return keeps the same
            // Enter from reaching the shortcuts.
            outliner.outlinerSearchTyping = false;
            SelectSearchMatches(ctx);
            return;
        }
    }
    // 15. A brush preset's name.
    if (terrain.presetNameOpen) {
        const int r = TypeInto(terrain.presetName, 32, presetNameRect, input);
        if (r == 2) {
            terrain.presetNameOpen = false;
            status = "Preset não salvo.";
            return;
        }
        if (r == 1 || r == 3) {
            SaveBrushPresetNow();
            // Both results save the preset, but with 3 the rest of the frame still runs.
            if (r == 1) return;
        }
    }
    // 16. The keyboard taken for the rest of the frame.
    frameInput.keyboardTaken =
        uiTextFocus || gesture.renameTarget != 0 || outliner.outlinerSearchTyping ||
        terrain.presetNameOpen || library.folderNameOpen ||
        (!input && (library.librarySearchTyping || menus.openMenu >= 0 || widgets.typingId >= 0 ||
                    textField >= 0));
    // CommitPanelName sets textField to -1, yet keyboardTaken was worked out above and stays true.
    // The Enter or Esc that closes the field is thus still counted as typing for the rest of this
    // frame.
    if (frameInput.keyboardTaken && textField >= 0 && !input) {
        TypeCodePoints(textBuffer, 24);
        if (device.KeyPressed(in::Backspace)) DropLastCodePoint(textBuffer);
        if (device.KeyPressed(in::Enter) || device.KeyPressed(in::KpEnter)) {
            CommitPanelName(ctx);
        } else if (device.KeyPressed(in::Esc)) {
            textField = -1;
        }
    }
    // 17. The left button.
    if (input) {
        // With scripted input a press also counts as held, so a script may send the press alone
        // and still start a drag in that frame.
        frameInput.leftPressed = input->leftPressed != 0;
        frameInput.leftHeld = input->leftPressed != 0 || input->leftDown != 0;
        frameInput.rightPressed = input->rightPressed != 0;
        frameInput.rightHeld = input->rightPressed != 0 || input->rightDown != 0;
        frameInput.middlePressed = input->middlePressed != 0;
        frameInput.middleHeld = input->middlePressed != 0 || input->middleDown != 0;
        frameInput.movement = input->mouseDelta;
        frameInput.wheel = input->wheel;
    } else {
        frameInput.leftPressed = device.MouseButtonPressed(0);
        frameInput.leftHeld = device.MouseButtonDown(0);
        frameInput.rightPressed = device.MouseButtonPressed(1);
        frameInput.rightHeld = device.MouseButtonDown(1);
        frameInput.middlePressed = device.MouseButtonPressed(2);
        frameInput.middleHeld = device.MouseButtonDown(2);
        frameInput.movement = device.MouseDelta();
        frameInput.wheel = device.MouseWheel();
    }
    // 18 to 21.
    SynchronizeWorld(ctx);
    // Objects may have gone since the last frame, for example through an undo. Their ids are
    // dropped here, before the tools below look them up.
    std::erase_if(selection.ids, [&](int id) { return ctx.document.Find(id) == nullptr; });
    {
        const core::Terrain& t = ctx.document.scene.terrain;
        // The smallest radius is one and a half sample spacings and at least 1; the largest is
        // half the longer side and at least 14. A side of 512 with 257 samples has a spacing of 2,
        // giving 3 to 256. The test for more than one sample avoids dividing by zero.
        const float side = std::max(t.width, t.depth);
        const float low =
            std::max(1.0f, t.samples > 1 ? 1.5f * side / static_cast<float>(t.samples - 1) : 1.0f);
        const float high = std::max(14.0f, side / 2.0f);
        // The wheel and the bracket keys change the radius without a limit of their own; this
        // brings it back into range on the next frame. The inner max keeps the bounds in order,
        // which std::clamp requires.
        terrain.brushRadius = std::clamp(terrain.brushRadius, low, std::max(low, high));
    }
    // 22. Modifiers.
    if (frameInput.keyboardTaken) {
        // While text is typed the modifiers read as up, so they cannot trigger shortcuts or invert
        // snapping.
        ctrlHeld = shiftHeld = false;
    } else if (input) {
        ctrlHeld = KeyDownNow(in::LeftCtrl) || KeyDownNow(in::RightCtrl);
        shiftHeld = KeyDownNow(in::LeftShift) || KeyDownNow(in::RightShift);
    } else {
        ctrlHeld = device.KeyDown(in::LeftCtrl) || KeyDownNow(in::RightCtrl);
        shiftHeld = device.KeyDown(in::LeftShift) || KeyDownNow(in::RightShift);
    }
    // 23. The pointer.
    frameInput.pointer = input ? input->mouse : device.MousePosition();
    // An open menu or a dragged widget takes the pointer away from the view, even when it lies
    // inside the rectangle.
    frameInput.overViewport =
        Viewport(ui, frameInput.pointer) && menus.openMenu < 0 && widgets.draggedId < 0;
    // 24. A window in the background ends its drags.
    if (!input && !core::platform::WindowFocused()) {
        // The button's release may go to another window, so the stroke is closed now instead of
        // waiting for it. Scripted input does not depend on the window's focus and goes on.
        FinishStroke(ctx);
        orbiting = false;
        return;
    }
    // 25. Shortcuts that follow act on a closed brush stroke.
    if (brushes.stroke.open &&
        (KeyPressedNow(in::Esc) || KeyPressedNow('T') ||
         (ctrlHeld && (KeyPressedNow('S') || KeyPressedNow('Z') || KeyPressedNow('Y'))))) {
        // Must come before RunShortcuts: saving, undo and redo then find a finished stroke, not
        // one that is half recorded.
        brushes.stroke.Finish(ctx.document);
    }
    // 26.
    FollowImports(ctx);
    // 27. Dropped files.
    std::vector<std::filesystem::path> dropped;
    if (input) {
        // The names arrive as UTF-8 and are converted explicitly, because a path built from a
        // plain string may be read in another encoding on Windows.
        for (const std::string& f : input->droppedFiles) dropped.push_back(core::PathFromUtf8(f));
    } else if (core::platform::FilesDropped()) {
        for (const std::string& f : core::platform::TakeDroppedFiles()) {
            dropped.push_back(core::PathFromUtf8(f));
        }
    }
    if (!dropped.empty()) RouteDroppedFiles(ctx, dropped);
    // 28. The asset viewer takes the keys and the pointer.
    if (viewer.viewerIndex >= 0) {
        UpdateViewer(ctx, ui);
        return;
    }
    // 29. Drags of hierarchy rows and library assets, then the shortcuts, the
    // viewport's tools and the second synchronisation.
    if (outliner.rowDrag) {
        // The return leaves shortcuts and viewport tools out while a row is dragged, so the drag
        // cannot also paint, select or move the camera.
        orbiting = false;
        return;
    }
    if (library.assetDrag) {
        orbiting = false;
        if (KeyPressedNow(in::Esc)) {
            library.assetDrag = false;
            status = "Arrastar cancelado: os assets ficaram onde estavam.";
        }
        return;
    }
    // On false the second synchronisation is skipped; a changed document is then picked up by the
    // first one of a later frame.
    if (!RunShortcuts(ctx, ui, dt)) return;
    SynchronizeWorld(ctx);
}

// Does the costly work only when the revision moved or someone asked for it. syncRequested serves
// edits made directly in the scene, as EditObject does during a field drag, where the revision
// alone might not tell.
void MapEditor::SynchronizeWorld(EditorContext& ctx) {
    if (ctx.document.revision != syncedRevision || syncRequested) {
        ctx.Synchronize();
        syncRequested = false;
        // Read after the call, so a revision raised while synchronising does not cause another
        // round.
        syncedRevision = ctx.document.revision;
    }
}

void MapEditor::RouteDroppedFiles(EditorContext& ctx,
                                  const std::vector<std::filesystem::path>& files) {
    // One model file is enough: a drop of "a.glb" and "b.png" goes to ImportModels as a whole.
    const bool models = std::any_of(files.begin(), files.end(), [](const auto& f) {
        const std::string e = LowerExtension(f);
        return e == ".glb" || e == ".gltf" || e == ".obj" || e == ".fbx" || e == ".zip";
    });
    // Any open stroke is closed except when models are dropped in object mode, where the import
    // does not touch what the brush edits.
    if (environmentMode || terrainMode || !models) FinishStroke(ctx);
    if (environmentMode || terrainMode) {
        // The sky box and terrain imports join with their panels.
        droppedForPanels = files;
        return;
    }
    if (models) {
        ImportModels(ctx, files);
        return;
    }
    status =
        "Solte na vista um modelo (GLB, glTF, OBJ, FBX ou ZIP) para importar na biblioteca. "
        "Relevo, materiais e plantas entram pelas abas de Terreno.";
}

void MapEditor::UpdateViewer(EditorContext& ctx, const UI& ui) {
    if (KeyPressedNow(in::Esc)) {
        viewer.viewerIndex = -1;
        return;
    }
    // The asset count needs a world runtime, so without one it is taken as 0. The tests on n then
    // also keep the remainders below from dividing by zero.
    const int n = ctx.world.runtime ? AssetCount(ctx) : 0;
    // Adding n before the remainder keeps it from going negative: with 5 assets, going left from 0
    // gives (0 - 1 + 5) % 5 = 4.
    if (n > 0 && KeyPressedNow(in::Left)) viewer.viewerIndex = (viewer.viewerIndex - 1 + n) % n;
    if (n > 0 && KeyPressedNow(in::Right)) viewer.viewerIndex = (viewer.viewerIndex + 1) % n;
    if (KeyPressedNow('M')) viewer.viewerWireframe = !viewer.viewerWireframe;
    if (KeyPressedNow('R')) {
        viewer.viewerYaw = 0.6f;
        viewer.viewerPitch = 0.35f;
        viewer.viewerZoom = 1.0f;
    }
    const Rectangle s = ui.R(viewerStage.x, viewerStage.y, viewerStage.width, viewerStage.height);
    const Vector2 p = frameInput.pointer;
    // The right and bottom edges are left out, so neighbouring rectangles do not both claim a
    // pointer on their border.
    const bool inside = p.x >= s.x && p.y >= s.y && p.x < s.x + s.width && p.y < s.y + s.height;
    // The drag must begin on the stage but may leave it; it lasts until the button is released.
    if (frameInput.leftPressed && inside) viewer.viewerOrbiting = true;
    if (frameInput.leftHeld && viewer.viewerOrbiting) {
        viewer.viewerYaw -= frameInput.movement.x * 0.008f;
        // Dragging down by 100 pixels adds 0.6 to the pitch, which is held between -0.6 and 1.5.
        viewer.viewerPitch =
            std::clamp(viewer.viewerPitch + frameInput.movement.y * 0.006f, -0.6f, 1.5f);
    } else if (!frameInput.leftHeld) {
        viewer.viewerOrbiting = false;
    }
    if (inside && frameInput.wheel != 0.0f) {
        // Zoom works by ratio, so equal notches up and down cancel out as long as neither limit is
        // reached. Three notches up from 1 give 0.88 cubed, about 0.68.
        viewer.viewerZoom =
            std::clamp(viewer.viewerZoom * std::pow(0.88f, frameInput.wheel), 0.35f, 4.0f);
    }
}

// Shortcuts and the viewport's tools; false when a shortcut ended the frame.
bool MapEditor::RunShortcuts(EditorContext& ctx, const UI& ui, float dt) {
    core::World& world = ctx.world;
    const bool ctrl = ctrlHeld, shift = shiftHeld;
    const bool none = !ctrl && !shift;
    // Taken once, before the Esc chain runs. An Esc that ends a gesture therefore does not open
    // the way for object keys in the same frame; the same holds for placing below.
    const bool noGesture = gesture.gestureKind == 0;
    const bool placing = !gesture.placement.empty();
    auto has = [&] { return !selection.ids.empty(); };
    auto p = [&](int key) { return KeyPressedNow(key); };

    // 1. The Esc chain (an Esc that closed a menu this frame is used up).
    if (p(in::Esc) && !escUsed && !frameInput.rowDragTook) EscapeChain(ctx);
    // Cleared whether or not Esc was pressed, so the mark blocks a single pass and the next Esc
    // works again.
    escUsed = false;
    // 2. Terrain mode on or off.
    if (p('T')) {
        // Open work is closed before the mode flips, so neither a stroke nor a placement carries
        // over into the other mode. The selection is emptied in both directions.
        FinishStroke(ctx);
        Cancel();
        selection.ids.clear();
        terrainMode = !terrainMode;
        environmentMode = false;
        physicsMode = false;
        ShowPanel("ferramentas");
        toolScroll = 0.0f;
        status = terrainMode ? "Terreno: escolha Relevo, Materiais, Plantas ou Água. Arraste para "
                               "pintar; Shift inverte."
                             : "Modo objetos.";
    }
    // 3, 4.
    if (ctrl && p('S')) Execute(world, shift ? 5 : 4, 0);
    if (ctrl && p('Z')) Execute(world, 8, 0);
    if (ctrl && p('Y')) Execute(world, 9, 0);
    // Pruned again because the commands just above can replace the scene; the ones below rely on
    // ids that still exist.
    std::erase_if(selection.ids, [&](int id) { return ctx.document.Find(id) == nullptr; });
    // 5, 6.
    if (p(in::Tab)) Execute(world, 28, 0);
    // Ctrl is tested first, so Ctrl Shift F runs the Ctrl command.
    if (p('F')) Execute(world, ctrl ? 20 : (shift ? 84 : 19), 0);
    // 7, 8. These end the frame.
    if (ctrl && p('K')) {
        Execute(world, 91, 0);
        return false;
    }
    if (p(in::F1)) {
        Execute(world, 52, 0);
        return false;
    }
    // 9, 10.
    if (p(in::F4)) Execute(world, 93, 0);
    if (p(in::Kp7)) Execute(world, 74, 1);
    if (p(in::Kp1)) Execute(world, 74, 3);
    if (p(in::Kp3)) Execute(world, 74, 4);
    if (p(in::Kp5)) Execute(world, 86, 0);
    for (int d = 1; d <= 9; ++d) {
        if (!p('0' + d)) continue;
        // Ctrl wins over Shift here too. A plain digit falls through both tests and is left to the
        // object keys or the terrain keys further down.
        if (ctrl) Execute(world, 88, d);
        else if (shift) Execute(world, 89, d);
    }
    // 11. Delete, unless a lake, river, road or region element takes it.
    const bool tabTakesDelete =
        terrainMode && ((terrainTool == 3 && terrain.lakeSelection >= 0) ||
                        (terrainTool == 4 && features.featureSelection >= 0));
    if (p(in::Delete) && has() && !tabTakesDelete) Execute(world, 17, 0);
    // 12, 13. The hierarchy list's keys.
    if (frameInput.leftPressed) {
        const tk::DockPanel* panel = dock.Find("hierarquia");
        if (panel && panel->shown) {
            // The panel area is in layout units, so it passes through ui.R before being compared
            // with the pointer. A press elsewhere takes the keyboard focus from the list; the test
            // is skipped while the panel is hidden.
            const Rectangle a = PanelArea("hierarquia");
            const Vector2 q = frameInput.pointer;
            const Rectangle s = ui.R(a.x, a.y, a.width, a.height);
            if (!(q.x >= s.x && q.y >= s.y && q.x < s.x + s.width && q.y < s.y + s.height)) {
                outliner.outlinerFocus = false;
            }
        }
    }
    if (!ctrl && p('H') && has() && noGesture) Execute(world, 24, 0);
    if (ctrl) {
        if (p('D') && has()) Execute(world, 15, 0);
        if (p('A') && noGesture) Execute(world, 27, 0);
        if (p('C') && has()) Execute(world, 10, 0);
        if (p('V') && noGesture) Execute(world, shift ? 12 : 11, 0);
    }
    // 14.
    if (p('G') && has() && noGesture) Execute(world, 14, 0);
    // 15. The camera.
    PointerCamera(ctx, ui, dt);
    // 16. Object keys.
    if (noGesture) {
        if (!terrainMode && !environmentMode && none) {
            // Keys 1 to 4 become arguments 0 to 3. The mode test leaves these digits to the
            // terrain tools in terrain mode.
            for (int d = 1; d <= 4; ++d) {
                if (p('0' + d)) Execute(world, 30, d - 1);
            }
        }
        // Plain V, as opposed to the Ctrl V handled above. It ends the frame, so the viewport
        // tools do not also act on the pointer.
        if (!ctrl && (has() || placing) && p('V')) {
            Execute(world, 18, 0);
            return false;
        }
        if (has() || placing) {
            // While flying with the right button held, E and Q raise and lower the camera. Turning
            // objects with the same keys is held back then, and also while walking.
            const bool rightLook = walk.walking || (camera.flying && frameInput.rightHeld);
            if (!rightLook) {
                if (p('Q')) Execute(world, 16, -1);
                if (p('E') || p('R')) Execute(world, 16, 1);
            }
            NudgeKeys(ctx);
        }
    }
    // 17, 18. The viewport's terrain or object tools, then the terrain keys.
    PointerTools(ctx, ui, dt);
    if (terrainMode) {
        if (p('[')) terrain.brushRadius -= 1.0f;
        if (p(']')) terrain.brushRadius += 1.0f;
        const core::Scene& scene = ctx.document.scene;
        // The active tool decides what a digit picks, and the digit minus one is the index. With
        // two material layers, 1 and 2 choose a layer and 3 changes nothing.
        for (int d = 1; d <= 9 && none; ++d) {
            if (!p('0' + d)) continue;
            // Closed before the choice changes, so a single stroke does not mix two brushes,
            // layers or species.
            FinishStroke(ctx);
            const auto i = static_cast<std::size_t>(d - 1);
            if (terrainTool == 0) terrain.brushKind = d - 1;
            if (terrainTool == 1 && scene.terrain.layers.size() > i) terrain.materialLayer = d - 1;
            if (terrainTool == 2 && scene.terrain.species.size() > i) terrain.plantSpecies = d - 1;
        }
        // Digits 1 to 9 reach kinds 0 to 8, so key 0 serves the tenth, number 9.
        if (none && terrainTool == 0 && p('0')) {
            FinishStroke(ctx);
            terrain.brushKind = 9;
        }
    }
    return true;
}

// One press undoes one thing: the first branch that applies wins and the others wait for the next
// Esc. The order goes from what lies on top, an unpinned drawer, through walking, gestures, ramps
// and placements to the mode, and last to the selection. Moving a branch changes what a press
// cancels first.
void MapEditor::EscapeChain(EditorContext& ctx) {
    const tk::DockPanel* drawer = nullptr;
    for (const tk::DockPanel* panel : dock.InRegion(tk::Region::Drawer)) {
        if (panel->shown) drawer = panel;
    }
    if (drawer && dock.drawerOpen && !dock.drawerPinned) {
        dock.drawerOpen = false;
    } else if (walk.walking) {
        walk.walking = false;
    } else if (gesture.gestureKind != 0) {
        gesture.stroke.open = false;
        gesture.gestureKind = 0;
        gesture.moves = MoveSet{};
    } else if (terrain.rampOpen) {
        terrain.rampOpen = false;
        terrain.rampStroke.open = false;
        status = "Rampa cancelada.";
    } else if (!gesture.placement.empty() || waterfallPanel.placingWaterfall) {
        Cancel();
        status = "Operação cancelada.";
    } else if (library.awaitingAsset || !library.awaitedAsset.empty()) {
        Cancel();
        status = "Colocação cancelada.";
    } else if (terrainMode || charactersMode || environmentMode || physicsMode) {
        terrainMode = charactersMode = environmentMode = physicsMode = false;
        brushes.stroke.open = false;
        status = "Modo objetos.";
    } else {
        Cancel();
        selection.ids.clear();
    }
    (void)ctx;
}

// Turns the keys into a height step and a scale step, then applies both to the objects being
// placed or else to the selection. Scaling is additive on the reference object's largest axis but
// reaches the objects as one factor, which keeps their proportions.
void MapEditor::NudgeKeys(EditorContext& ctx) {
    auto p = [&](int key) { return KeyPressedNow(key); };
    float scaleStep = 0.0f, heightStep = 0.0f;
    if (p('=') || p(in::KpPlus)) scaleStep = steps.scale;
    else if (p('-') || p(in::KpMinus)) scaleStep = -steps.scale;
    if (p(in::PageUp)) heightStep = steps.move;
    else if (p(in::PageDown)) heightStep = -steps.move;
    if (scaleStep == 0.0f && heightStep == 0.0f) return;
    const bool placing = !gesture.placement.empty();
    const core::SceneObject* reference = nullptr;
    if (placing) {
        reference = &gesture.placement.back();
    } else if (!selection.ids.empty()) {
        // The last selected object is the reference from which the common factor is worked out.
        reference = ctx.document.Find(selection.ids.back());
    }
    if (!reference) return;
    float factor = 1.0f;
    if (scaleStep != 0.0f) {
        const float s = std::max({reference->scaleX, reference->scaleY, reference->scaleZ});
        // The largest axis is held between 0.1 and 4. For scales (2, 1, 1) and a step of 0.5 the
        // factor is 2.5 / 2 = 1.25, giving (2.5, 1.25, 1.25). A largest axis of 0 or less keeps
        // the factor at 1 and avoids the division.
        if (s > 0.0f) factor = std::clamp(s + scaleStep, 0.1f, 4.0f) / s;
    }
    auto apply = [&](core::SceneObject& o) {
        o.y += heightStep;
        o.scaleX *= factor;
        o.scaleY *= factor;
        o.scaleZ *= factor;
    };
    if (placing) {
        // Objects being placed are not in the document yet, so they change in place and the
        // document is left alone.
        for (core::SceneObject& o : gesture.placement) apply(o);
        return;
    }
    // The selection is changed in a copy and handed over once, so however many objects are
    // selected, the document receives one change.
    core::Scene next = ctx.document.scene;
    for (core::SceneObject& o : next.objects) {
        if (std::find(selection.ids.begin(), selection.ids.end(), o.id) != selection.ids.end()) {
            apply(o);
        }
    }
    ctx.document.Apply(std::move(next));
}

Ray MapEditor::PointerRayAt(const UI& ui, Vector2 pointer) const {
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    // Makes the pointer relative to the view's corner, because the size passed along is the view's
    // and not the window's.
    const Vector2 local{pointer.x - r.x, pointer.y - r.y};
    return core::rhi::ScreenToWorldRay(local, camera.Camera(), static_cast<int>(r.width),
                                  static_cast<int>(r.height));
}

// Right and middle buttons, the pitch floor, the camera keys and the wheel.
void MapEditor::PointerCamera(EditorContext& ctx, const UI& ui, float dt) {
    const Vector2 pointer = frameInput.pointer, movement = frameInput.movement;
    const bool over = frameInput.overViewport;
    // 1. Right drag turns the camera; a click of at most 4 pixels opens the
    // context menu.
    if (frameInput.rightPressed && over) {
        orbiting = true;
        rightMoved = false;
        rightPressPoint = pointer;
        // Remembers whether this press may end in a context menu. Movement, or a gesture begun
        // before the release, can still rule it out.
        contextMenuCandidate = gesture.gestureKind == 0 && gesture.placement.empty() &&
                               !terrainMode && !environmentMode;
    }
    if (orbiting && (Distance(pointer, rightPressPoint) > 4.0f ||
                     std::hypot(movement.x, movement.y) > 4.0f)) {
        // Stays set until the next press, so returning to the starting point does not turn a drag
        // back into a click.
        rightMoved = true;
    }
    if (frameInput.rightHeld && orbiting) {
        if (movement.x != 0.0f || movement.y != 0.0f) {
            // Leaves the preset view as soon as the camera is turned, but not on a press without
            // movement.
            cameraView = 0;
            if (camera.flying) {
                LookAround(movement);
            } else {
                // At 0.005 radians a pixel, dragging 100 pixels to the right lowers the yaw by
                // 0.5. The pitch has the same rate, and outside environment mode it stays between
                // 0.2 and 1.5.
                camera.yaw -= movement.x * 0.005f;
                camera.pitch = std::clamp(camera.pitch + movement.y * 0.005f,
                                          environmentMode ? -1.2f : 0.2f, 1.5f);
            }
        }
    } else if (!frameInput.rightHeld) {
        // Reads the flags before they are cleared just below. The menu is placed where the button
        // went down, not where it came up.
        if (orbiting && contextMenuCandidate && !rightMoved && gesture.gestureKind == 0) {
            contextMenuRequested = true;
            contextMenuPoint = rightPressPoint;
        }
        orbiting = false;
        contextMenuCandidate = false;
    }
    // 2. Middle drag pans.
    if (frameInput.middlePressed && over) panning = true;
    if (frameInput.middleHeld && panning) {
        // Panning is skipped on frames without movement, while the drag itself stays open.
        if (movement.x != 0.0f || movement.y != 0.0f) PanView(ctx, ui, movement);
    } else if (!frameInput.middleHeld) {
        panning = false;
    }
    // 3. The pitch floor.
    if (!environmentMode && !camera.flying && (cameraView == 0 || cameraView == 2) &&
        camera.pitch < 0.2f) {
        // Catches a low pitch that did not come from the drag above, such as one left by
        // environment mode. Preset views other than 0 and 2 keep their own pitch.
        camera.pitch = 0.2f;
    }
    // 4. Camera keys, without Ctrl.
    if (!ctrlHeld) {
        const float forward = (KeyDownNow('W') ? 1.0f : 0.0f) - (KeyDownNow('S') ? 1.0f : 0.0f);
        const float right = (KeyDownNow('D') ? 1.0f : 0.0f) - (KeyDownNow('A') ? 1.0f : 0.0f);
        const bool eitherShift = KeyDownNow(in::LeftShift) || KeyDownNow(in::RightShift);
        if (walk.walking) {
            // Walking joins with the walker.
        } else if (camera.flying) {
            const float up = orbiting ? (KeyDownNow('E') ? 1.0f : 0.0f) -
                                            (KeyDownNow('Q') ? 1.0f : 0.0f)
                                      : 0.0f;
            if (forward != 0.0f || right != 0.0f || up != 0.0f) {
                FlyMove(ctx, forward, right, up, dt, eitherShift);
            }
        } else if (forward != 0.0f || right != 0.0f) {
            // Speed grows with the distance, so movement looks alike near and far: at distance 20
            // it is 10 units a second, or 30 with the left Shift.
            const float speed = 0.5f * camera.distance * (KeyDownNow(in::LeftShift) ? 3.0f : 1.0f);
            const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
            // Turns the key directions by the yaw. At yaw 0 the sine is 0 and the cosine 1, so W
            // moves along -z and D along +x.
            const float dx = (-sy * forward + cy * right) * speed * dt;
            const float dz = (-cy * forward - sy * right) * speed * dt;
            const core::Terrain& t = ctx.document.scene.terrain;
            // The origin is the terrain's centre, so half the size on either side keeps the target
            // over the ground.
            float x = std::clamp(camera.target.x + dx, t.originX - 0.5f * t.width,
                                 t.originX + 0.5f * t.width);
            float z = std::clamp(camera.target.z + dz, t.originZ - 0.5f * t.depth,
                                 t.originZ + 0.5f * t.depth);
            // The height is read at the clamped position, and the target rides 1 unit above it,
            // following hills as the camera moves.
            camera.target = {x, ctx.Height(x, z) + 1.0f, z};
        }
    }
    // 5. The wheel, over the viewport.
    if (over) {
        const float w = frameInput.wheel;
        // Tested first, so Ctrl and the wheel resize the brush in terrain mode without zooming as
        // well.
        if (terrainMode && ctrlHeld) {
            terrain.brushRadius += w;
        } else if (!camera.flying) {
            // A notch up multiplies the distance by 0.88, for instance 20 to 17.6, so steps get
            // finer close to the target.
            if (w != 0.0f) camera.distance = std::clamp(camera.distance * std::pow(0.88f, w), 1.0f, 2000.0f);
        } else if (orbiting && frameInput.rightHeld && w != 0.0f) {
            SetCameraSpeed(camera.speedFactor * std::pow(1.25f, w));
        } else if (w != 0.0f) {
            // Flies forward by a fixed time step of 0.2, so a notch covers the same stretch
            // whatever the frame rate; a negative w goes backwards.
            FlyMove(ctx, w, 0.0f, 0.0f, 0.2f, false);
        }
    }
}

// The ground readout and the terrain or object tools.
void MapEditor::PointerTools(EditorContext& ctx, const UI& ui, float dt) {
    // PointerCamera has already run in this frame, so the tools rest from the frame of the right
    // press and are active again in the frame of the release.
    const bool active = frameInput.overViewport && !orbiting;
    Vector3 hit;
    pointerOnGround = active && GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx);
    if (pointerOnGround) pointerGround = hit;
    // Ctrl with the left button starts neither a ramp nor a stroke.
    const bool click = frameInput.leftPressed && !ctrlHeld;
    if (terrainMode) {
        const core::Terrain& t = ctx.document.scene.terrain;
        brushHover = false;
        if (active && GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx)) {
            brushPoint = hit;
            // The ray's hit alone is not enough; the point must also lie in the terrain's
            // rectangle. With origin 0 and width 100, x may run from -50 to 50.
            brushHover = std::fabs(hit.x - t.originX) <= 0.5f * t.width &&
                         std::fabs(hit.z - t.originZ) <= 0.5f * t.depth;
        }
        // The water and layout tabs' own editing joins with their tools.
        if (terrainTool == 3 || terrainTool == 4) return;
        const bool relief = terrainTool == 0;
        if (relief && terrain.brushKind == 6) {
            if (click && brushHover) {
                terrain.rampOpen = true;
                // Both ends begin at the pressed point, so the ramp has length 0 until the pointer
                // moves.
                terrain.rampStart = terrain.rampEnd = brushPoint;
            }
            // Off the terrain the end stays at the last point that was on it.
            if (terrain.rampOpen && brushHover) terrain.rampEnd = brushPoint;
            if (terrain.rampOpen && frameInput.leftHeld) {
                status = RampReadout(ctx);
            } else if (terrain.rampOpen && !frameInput.leftHeld) {
                terrain.rampStroke.Finish(ctx.document);
                terrain.rampOpen = false;
            }
        } else if (relief && terrain.brushKind == 9) {
            // The water level joins with the water tools.
        } else {
            DocumentStroke& stroke = brushes.stroke;
            if (click && brushHover && !stroke.open) {
                stroke.Begin(ctx.document);
            }
            // Leaving the terrain, turning the camera or pressing Ctrl closes the stroke just as a
            // release does. Coming back with the button still held opens no new one, since Begin
            // needs a fresh press.
            if (stroke.open && (!frameInput.leftHeld || !brushHover || orbiting || ctrlHeld)) {
                stroke.Finish(ctx.document);
            }
        }
        (void)dt;
        return;
    }
    if (environmentMode) {
        gizmoHover = 0;
        jointHover = -1;
        return;
    }
    if (!gesture.placement.empty() && gesture.gestureKind == 0 && active) {
        placementOnGround = GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx);
        if (placementOnGround) {
            // Ctrl reverses the snapping setting while it is held.
            const bool snap = snapping != ctrlHeld;
            auto snapped = [&](float v) {
                // Rounds to the nearest multiple: with a step of 0.5, 3.3 gives round(6.6) * 0.5 =
                // 3.5. A step of 0 leaves the value alone and avoids dividing by zero.
                return snap && steps.move > 0.0f ? std::round(v / steps.move) * steps.move : v;
            };
            placementPoint = {snapped(hit.x), snapped(hit.z)};
        } else {
            placementFits = false;
        }
    }
}

std::string MapEditor::RampReadout(const EditorContext& ctx) const {
    const Vector3 a = terrain.rampStart, b = terrain.rampEnd;
    const float length = std::hypot(b.x - a.x, b.z - a.z);
    const float rise = ctx.Height(b.x, b.z) - ctx.Height(a.x, a.z);
    // Uses the size of the rise without its sign: 3 up or 3 down over a length of 4 both give
    // 36.87, rounded to 37.
    const float angle =
        std::round(std::atan2(std::fabs(rise), std::max(length, 0.001f)) * 57.29578f);
    return "Rampa: " + Number(length) + " m, desnível " + Number(rise) + " m (" +
           std::to_string(static_cast<int>(angle)) + "°). Solte para aplicar; Esc cancela.";
}

// The rename's commit: trailing blanks dropped, one undo step.
void MapEditor::CommitRenameNow(EditorContext& ctx) {
    const int id = gesture.renameTarget;
    // Cleared first, so the rename is closed on each path below, also when the object is gone or
    // the name is refused.
    gesture.renameTarget = 0;
    std::string name = textBuffer;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const core::SceneObject* object = ctx.document.Find(id);
    // An unchanged name returns here, so that it does not reach the document as an edit.
    if (!object || object->name == name) return;
    // Works on a copy, so a name that Set refuses leaves the object as it was.
    core::SceneObject renamed = *object;
    renamed.name = name;
    if (!ctx.document.Set(std::move(renamed))) {
        status = "Esse nome não cabe no mapa.";
    } else if (name.empty()) {
        status = "Nome removido: o objeto volta a aparecer pelo asset. Ctrl Z desfaz.";
    } else {
        status = "Objeto renomeado para " + name + ". Ctrl Z desfaz.";
    }
}

// Least forms of the commits that join with the library and terrain panels.
namespace {
// Declared ahead because ImportModels uses it before its definition further down.
std::string ErrorMessageOf(const authoring::Outcome& out);
}  // namespace

// Starts one background import of the files into the library.
void MapEditor::ImportModels(EditorContext&, const std::vector<std::filesystem::path>& files) {
    if (!authoring) {
        status = "A importação precisa do serviço de autoria do editor, que ainda não está pronto.";
        return;
    }
    authoring::Outcome out;
    const std::uint64_t job = authoring->ImportFromEditor(files, out);
    // A job number of 0 means the import was refused, with the reason in out. Any other number is
    // kept in importJobs, where FollowImports asks for its outcome frame by frame.
    if (job != 0) {
        importJobs.push_back(job);
        status = "Importando em segundo plano (" + std::to_string(files.size()) +
                 (files.size() == 1 ? " arquivo" : " arquivos") +
                 "): o andamento fica no canto da vista, e os assets entram na Biblioteca ao "
                 "terminar.";
        return;
    }
    status = "Importação recusada: " + ErrorMessageOf(out);
}

namespace {

std::string ErrorMessageOf(const authoring::Outcome& out) {
    // Asks whether the message exists before reading it; a missing or empty one becomes "motivo
    // desconhecido", so the sentence does not end in nothing.
    const std::string message =
        out.error.Has("message") ? out.error.At("message").TextOr("") : std::string();
    return message.empty() ? std::string("motivo desconhecido") : message;
}

// The status sentence of an ended import job.
std::string DescribeImport(const authoring::Outcome& out) {
    if (!out.ok) {
        // A cancelled job also comes back as not ok, so it is told apart by its code before the
        // general failure text.
        if (out.error.At("code").TextOr("") == "cancelled") {
            return "Importação cancelada: a biblioteca não mudou.";
        }
        return "A importação falhou: " + ErrorMessageOf(out);
    }
    const std::vector<core::Json>& packages = out.result.At("packages").items;
    std::string list;
    // Names at most four packages and counts the rest: six of them give "a, b, c, d e mais 2".
    for (std::size_t i = 0; i < packages.size() && i < 4; ++i) {
        if (i > 0) list += ", ";
        list += packages[i].At("id").TextOr("");
    }
    if (packages.size() > 4) list += " e mais " + std::to_string(packages.size() - 4);
    const char* closing = ". Para colocar, clique no asset em Conteúdo e depois no terreno.";
    std::string text = packages.size() == 1
                           ? "Importado na Biblioteca (pasta importados): " + list + closing
                           : std::to_string(packages.size()) +
                                 " assets importados na Biblioteca (pasta importados): " + list +
                                 closing;
    const std::vector<core::Json>& skipped = out.result.At("skipped").items;
    if (!skipped.empty()) {
        text += " " + std::to_string(skipped.size()) +
                (skipped.size() == 1 ? " modelo ficou" : " modelos ficaram") + " de fora: ";
        // The same scheme with a limit of three reasons: five skipped models show three and then
        // "e mais 2".
        for (std::size_t i = 0; i < skipped.size() && i < 3; ++i) {
            if (i > 0) text += "; ";
            text += skipped[i].At("reason").TextOr("");
        }
        if (skipped.size() > 3) text += "; e mais " + std::to_string(skipped.size() - 3);
        text += ".";
    }
    return text;
}

}  // namespace

// Reports the import jobs that ended since the last frame, in their order.
void MapEditor::FollowImports(EditorContext&) {
    if (!authoring) return;
    std::erase_if(importJobs, [&](std::uint64_t job) {
        authoring::Outcome out;
        // An unfinished job stays in the list and is asked again next frame; a finished one is
        // reported once and removed.
        if (!authoring->JobOutcome(job, out)) return false;
        status = DescribeImport(out);
        return true;
    });
}

void MapEditor::CommitFolderNameNow(EditorContext&) { library.folderNameOpen = false; }

// Selects the objects the hierarchy search matches: "#id" names one object,
// else the folded key is looked for in the object's label and asset id.
void MapEditor::SelectSearchMatches(EditorContext& ctx) {
    const std::string& search = outliner.outlinerSearch;
    // An empty key would be found in every label and select the whole map, so nothing is done.
    if (search.empty()) return;
    FinishStroke(ctx);
    Cancel();
    // Leaves the other modes first, because the result is a selection of objects.
    environmentMode = physicsMode = terrainMode = charactersMode = false;
    const std::string key = SearchKey(search);
    selection.ids.clear();
    for (const core::SceneObject& o : ctx.document.scene.objects) {
        // An unnamed object goes by its asset id. Search text and label pass through the same
        // SearchKey, so they are compared in the same folded form.
        const std::string label = SearchKey(o.name.empty() ? o.asset : o.name);
        const bool matches = key == "#" + std::to_string(o.id) ||
                             label.find(key) != std::string::npos ||
                             SearchKey(o.asset).find(key) != std::string::npos;
        if (matches && std::find(selection.ids.begin(), selection.ids.end(), o.id) ==
                           selection.ids.end()) {
            selection.ids.push_back(o.id);
        }
    }
    const std::size_t n = selection.ids.size();
    if (n == 0) {
        status = "Nada encontrado para \"" + search + "\".";
    } else {
        status = std::to_string(n) + (n == 1 ? " objeto encontrado e selecionado."
                                             : " objetos encontrados e selecionados.");
    }
}

void MapEditor::SaveBrushPresetNow() {
    // The field closes before the checks, so it does not stay open when the name is empty or 16
    // presets already exist.
    terrain.presetNameOpen = false;
    if (terrain.presetName.empty() || terrain.presets.size() >= 16) return;
    terrain.presets.push_back(BrushPreset{terrain.presetName, terrain.brushKind,
                                          terrain.brushRadius, terrain.brushStrength});
}

void MapEditor::CommitPanelName(EditorContext& ctx) {
    core::Scene next = ctx.document.scene;
    // textField serves as the index; the sign of namingLayer tells whether it points into the
    // layers or the species. An index past the end enters neither branch and leaves changed false.
    const auto i = static_cast<std::size_t>(textField);
    bool changed = false;
    if (terrain.namingLayer >= 0 && i < next.terrain.layers.size()) {
        changed = next.terrain.layers[i].name != textBuffer;
        next.terrain.layers[i].name = textBuffer;
    } else if (terrain.namingLayer < 0 && i < next.terrain.species.size()) {
        changed = next.terrain.species[i].name != textBuffer;
        next.terrain.species[i].name = textBuffer;
    }
    textField = -1;
    // An empty or unchanged name discards the copy, so the document gets no needless change.
    if (changed && !textBuffer.empty()) ctx.document.Apply(std::move(next));
}

int MapEditor::AssetCount(EditorContext& ctx) const {
    return static_cast<int>(ctx.Assets().entries.size());
}

// Gives the panels a working copy of the scene and reuses it while nothing can have changed it. A
// panel may write to the returned scene, and an open gesture may edit the document, so in both
// cases a fresh copy is made on each call.
core::Scene& MapEditor::PanelScene(EditorContext& ctx) {
    const bool open = DocumentGestureOpen();
    if (!pointerOverPanels && !open && panelSceneClean && panelSceneDocument == &ctx.document &&
        panelSceneRevision == ctx.document.revision) {
        return panelScene;
    }
    panelScene = ctx.document.scene;
    panelSceneDocument = &ctx.document;
    panelSceneRevision = ctx.document.revision;
    // A copy made with the pointer over the panels or a gesture open is not reusable. The first
    // call after both have ended therefore copies once more, and calls from then on reuse that
    // copy until the revision or the document changes.
    panelSceneClean = !pointerOverPanels && !open;
    return panelScene;
}

// Works in two ways. During a field drag the object is edited directly in the document inside one
// stroke; otherwise a copy of the scene is changed, checked and applied as a whole, so a refused
// edit leaves the document untouched.
void MapEditor::EditObject(EditorContext& ctx, const core::SceneObject& edited) {
    auto give = [&](core::Scene& scene) {
        for (core::SceneObject& o : scene.objects) {
            if (o.id != edited.id) continue;
            const int id = o.id;
            o = edited;
            o.id = id;
        }
    };
    if ((widgets.draggedId >= 0 && fieldDrag) || fieldStroke.open) {
        // Opened by the first edit of the drag; later ones find it open and join it, so the drag
        // does not become many separate steps.
        if (!fieldStroke.open) fieldStroke.BeginInPlace(ctx.document);
        give(ctx.document.scene);
        // The scene was changed in place, so the world is told explicitly to follow it.
        syncRequested = true;
        return;
    }
    core::Scene next = ctx.document.scene;
    give(next);
    // Joints that the edit left without a body are removed before the validity check looks at the
    // scene.
    const int dropped = core::RemoveDanglingJoints(next);
    if (!core::Valid(next)) {
        status = "A posição deve ficar dentro da área do mapa.";
        return;
    }
    // The sentence about joints appears only when the change was accepted and took some with it;
    // otherwise the status stays as it was.
    if (!ctx.document.Apply(std::move(next)) || dropped == 0) return;
    status = std::to_string(dropped) +
             (dropped == 1 ? " junta dependia deste corpo e saiu junto."
                           : " juntas dependiam deste corpo e saíram junto.") +
             " Ctrl Z desfaz.";
}

}  // namespace quorin::editor
