// The editor's one input entry point: each frame the keys, characters, the
// pointer and dropped files go, in a fixed order, to the open questions and
// dialogs, the laboratory, the text fields, dropped files, the asset viewer,
// the shortcuts and the viewport's pointer tools. The world follows the
// document before and after the viewport tools.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/platform/paths.h"
#include "core/platform/window.h"
#include "core/world/world.h"
#include "studio/assets/viewer.h"
#include "studio/documents/editor_keys.h"
#include "studio/documents/search_key.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Whether a window pixel lies in a rectangle given in layout units.
bool Contains(Rectangle units, Vector2 pixel, float scale) {
    const float x = pixel.x / scale, y = pixel.y / scale;
    return x >= units.x && x < units.x + units.width && y >= units.y && y < units.y + units.height;
}

namespace in = keys;

// Appends the device's typed characters while the text holds fewer than
// `limit` code points.
void TypeCodePoints(std::string& text, std::size_t limit) {
    auto& device = core::platform::ApplicationInput();
    for (int cp = device.NextCharacter(); cp != 0; cp = device.NextCharacter()) {
        if (cp < 32 || cp == 127 || cp > 0x10FFFF) continue;
        if (Utf8CharacterCount(text) < limit) AppendUtf8(text, cp);
    }
}

std::string LowerExtension(const std::filesystem::path& path) {
    std::string e = core::NarrowFilePath(path.extension());
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace

void MapEditor::Update(core::World& world, const UI& ui, float dt, const EditorInput* input) {
    Update(Context(world), ui, dt, input);
}

void MapEditor::Update(EditorContext& ctx, const UI& ui, float dt, const EditorInput* input) {
    frameInput = InputFrame{};
    frameInput.input = input;
    // 1. The UI's keys.
    bool consumeUiKeys = false;
    if (ui.shared) {
        InputRouter& router = ui.shared->router;
        router.Feed(input);
        if (router.focusId != 0) {
            uiTextFocus = router.focusText;
        } else {
            uiTextFocus = false;
            consumeUiKeys = menus.openMenu < 0 && !aboutOpen &&
                            ui.shared->comboList.comboOpenId == 0 && !chrome.dragging;
        }
    }
    UpdateFrame(ctx, ui, dt, input);
    if (ctx.world.runtime != nullptr) libraryEntriesSeen = ctx.Assets().entries.size();
    // 30. Panels drawn later do not react again to keys the editor used; Tab
    // still cycles the focus among widgets.
    if (consumeUiKeys && ui.shared) {
        KeyFrame& keys = ui.shared->router.keys;
        const bool tab = keys.Pressed(in::Tab);
        keys.characters.clear();
        keys.pressed.clear();
        if (tab) keys.pressed.push_back(in::Tab);
    }
}

void MapEditor::UpdateFrame(EditorContext& ctx, const UI& ui, float dt, const EditorInput* input) {
    auto& device = core::platform::ApplicationInput();
    auto clearPointer = [&] {
        orbiting = false;
        pointerOnGround = false;
        brushHover = false;
    };
    // The laboratory's keys read the frame past the keyboard-taken rule.
    auto pressedRaw = [&](int key) {
        if (input)
            return std::find(input->pressed.begin(), input->pressed.end(), key) !=
                   input->pressed.end();
        return device.KeyPressed(key);
    };
    // 2.
    PollReplays();
    // 3 to 8. Questions and modal panels take the whole frame; the open
    // recovery, replace or leave question takes the keys (Enter answers,
    // Escape cancels a replace or a leave).
    if (session.QuestionOpen()) {
        UpdatePrompt(ctx, input ? &input->pressed : nullptr);
        clearPointer();
        return;
    }
    if (palette.paletteOpen) {
        UpdatePalette(ctx, input);
        clearPointer();
        return;
    }
    if (shortcuts.shortcutsOpen) {
        UpdateShortcuts(input);
        clearPointer();
        return;
    }
    if (aboutOpen) {
        clearPointer();
        return;
    }
    if (splitterDrag) {
        FinishStroke(ctx);
        clearPointer();
        return;
    }
    if (mapsDialog.mapsOpen) {
        UpdateMaps(ctx, ui, input);
        clearPointer();
        return;
    }
    // 9. Requests from the shell, then the simulation.
    if (shellRequests.openPhysicsRequest) {
        shellRequests.openPhysicsRequest = false;
        Execute(ctx.world, 37, 0);
    }
    if (shellRequests.openLabRequest) {
        shellRequests.openLabRequest = false;
        Execute(ctx.world, 38, 0);
    }
    // The simulation runs only while the physics panel shows; elsewhere the
    // bodies stand at the map's poses.
    if (physicsMode) {
        StepSimulation(ctx, dt);
    } else if (physicsPanel.simulating || physicsPanel.stepped || physicsPanel.simulationDirty) {
        ResetSimulation(ctx);
        physicsPanel.simulationDirty = false;
        physicsPanel.simulatedTime = 0.0;
    }
    // 10. The physics laboratory.
    if (labOpen && lab) {
        if (widgets.typingId < 0 || input) {
            if (pressedRaw(in::Esc)) {
                ClosePhysicsLab();
                clearPointer();
                return;
            }
            if (pressedRaw(' ')) lab->running = !lab->running;
            if (pressedRaw('R')) lab->Restart();
        } else {
            TypeNumber();
        }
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
        if (device.KeyPressed(in::Backspace) || device.KeyRepeated(in::Backspace)) {
            DropLastUtf8Character(library.librarySearch);
        }
        if (device.KeyPressed(in::Enter) || device.KeyPressed(in::KpEnter) ||
            device.KeyPressed(in::Esc)) {
            library.librarySearchTyping = false;
        }
    }
    if (widgets.typingId >= 0 && !input) TypeNumber();
    // 12. The library folder name.
    if (library.folderNameOpen) {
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
    // 14. The hierarchy search. A press on its field starts the typing here
    // rather than when the panel is drawn, so that keys typed with the press
    // are the field's and never reach the shortcuts.
    if (!outliner.outlinerSearchTyping && PressOnHierarchySearch(ui, input)) {
        outliner.outlinerSearchTyping = true;
    }
    if (outliner.outlinerSearchTyping) {
        const std::string before = outliner.search;
        const int r = TypeInto(outliner.search, 64, outlinerSearchRect, input);
        if (outliner.search != before) outliner.outlinerScroll = 0.0f;
        if (r == 2) {
            outliner.outlinerSearchTyping = false;
            if (!outliner.search.empty()) {
                outliner.search.clear();
                outliner.outlinerScroll = 0.0f;
                status = "Busca limpa.";
            }
            return;
        }
        if (r == 3) outliner.outlinerSearchTyping = false;
        if (r == 1) {
            outliner.outlinerSearchTyping = false;
            SelectSearchMatches(ctx);
            return;
        }
    }
    // 15. A brush preset's name.
    if (terrain.namingPreset) {
        const int r = TypeInto(terrain.presetName, 32, terrain.presetNameRect, input);
        if (r == 2) {
            terrain.namingPreset = false;
            status = "Preset não salvo.";
            return;
        }
        if (r == 1 || r == 3) {
            SaveBrushPreset();
            if (r == 1) return;
        }
    }
    // 16. The keyboard taken for the rest of the frame.
    frameInput.keyboardTaken = uiTextFocus || gesture.renameTarget != 0 ||
                               outliner.outlinerSearchTyping || terrain.namingPreset ||
                               library.folderNameOpen ||
                               (!input && (library.librarySearchTyping || menus.openMenu >= 0 ||
                                           widgets.typingId >= 0 || textField >= 0));
    if (frameInput.keyboardTaken && textField >= 0 && !input) {
        TypeCodePoints(textBuffer, 24);
        if (device.KeyPressed(in::Backspace)) DropLastUtf8Character(textBuffer);
        if (device.KeyPressed(in::Enter) || device.KeyPressed(in::KpEnter)) {
            CommitPanelName(ctx);
        } else if (device.KeyPressed(in::Esc)) {
            textField = -1;
        }
    }
    // 17. The left button.
    if (input) {
        frameInput.leftPressed = input->leftPressed != 0;
        frameInput.leftHeld = input->leftPressed != 0 || input->leftDown != 0;
        frameInput.rightPressed = input->rightPressed != 0;
        frameInput.rightHeld = input->rightPressed != 0 || input->rightDown != 0;
        frameInput.middlePressed = input->middlePressed != 0;
        frameInput.middleHeld = input->middlePressed != 0 || input->middleDown != 0;
        frameInput.movement = input->mouseDelta;
        frameInput.wheel = input->wheel;
    } else {
        // The rest of a click that closed a dialog is no stroke in the view.
        frameInput.leftPressed = device.MouseButtonPressed(0) && !ui.LeftTaken();
        frameInput.leftHeld = device.MouseButtonDown(0) && !ui.LeftTaken();
        frameInput.rightPressed = device.MouseButtonPressed(1);
        frameInput.rightHeld = device.MouseButtonDown(1);
        frameInput.middlePressed = device.MouseButtonPressed(2);
        frameInput.middleHeld = device.MouseButtonDown(2);
        frameInput.movement = device.MouseDelta();
        frameInput.wheel = device.MouseWheel();
    }
    // 18 to 21.
    SynchronizeWorld(ctx);
    std::erase_if(selection.ids, [&](int id) { return ctx.document.Find(id) == nullptr; });
    {
        const RadiusBounds b = BrushRadiusBounds(ctx.document.scene.terrain);
        terrain.radius = std::isnan(terrain.radius)
                             ? b.lower
                             : std::min(b.upper, std::max(b.lower, terrain.radius));
    }
    // 22. Modifiers.
    if (frameInput.keyboardTaken) {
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
    frameInput.overViewport =
        Viewport(ui, frameInput.pointer) && menus.openMenu < 0 && widgets.draggedId < 0;
    // 24. A window in the background ends its drags.
    if (!input && !core::platform::WindowFocused()) {
        FinishStroke(ctx);
        orbiting = false;
        return;
    }
    // 25. Shortcuts that follow act on a closed brush stroke.
    if (brushes.stroke.open &&
        (KeyPressedNow(in::Esc) || KeyPressedNow('T') ||
         (ctrlHeld && (KeyPressedNow('S') || KeyPressedNow('Z') || KeyPressedNow('Y'))))) {
        EndStroke(ctx);
    }
    // 26.
    FollowImports(ctx);
    FollowLibraryLoads(ctx);
    // 27. Dropped files.
    std::vector<std::filesystem::path> dropped;
    if (input) {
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
    if (dock.Showing("hierarquia") && !terrainMode && !environmentMode) {
        const bool cancel = KeyPressedNow(in::Esc) || frameInput.rightPressed;
        frameInput.rowDragTook = UpdateRowDrag(ctx, frameInput.pointer, frameInput.leftPressed,
                                               frameInput.leftHeld, cancel);
    }
    if (frameInput.leftPressed && dock.Showing("hierarquia") &&
        !Contains(PanelArea("hierarquia"), frameInput.pointer, ui.scale)) {
        outliner.keyboardFocus = false;
    }
    if (outliner.keyboardFocus && gesture.kind == Gesture::None && !terrainMode &&
        !environmentMode) {
        const bool shift = KeyDownNow(in::LeftShift) || KeyDownNow(in::RightShift);
        if (KeyPressedNow(in::Up)) StepRow(ctx, -1, shift);
        if (KeyPressedNow(in::Down)) StepRow(ctx, 1, shift);
        if (KeyPressedNow(in::Left)) StepIntoTree(ctx, -1);
        if (KeyPressedNow(in::Right)) StepIntoTree(ctx, 1);
    }
    if (outliner.rowDrag || frameInput.rowDragTook) {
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
    if (!RunShortcuts(ctx, ui, dt)) return;
    SynchronizeWorld(ctx);
}

bool MapEditor::PressOnHierarchySearch(const UI& ui, const EditorInput* input) const {
    const Rectangle field = outliner.searchRect;
    if (field.width <= 0.0f || field.height <= 0.0f || menus.openMenu >= 0) return false;
    if (!dock.Showing("hierarquia") || PanelArea("hierarquia").width <= 0.0f) return false;
    const core::platform::InputDevice& device = core::platform::ApplicationInput();
    const bool pressed =
        input ? input->leftPressed != 0 : device.MouseButtonPressed(0) && !ui.LeftTaken();
    const Vector2 at = input ? input->mouse : device.MousePosition();
    if (!pressed || at.x < field.x || at.y < field.y || at.x >= field.x + field.width ||
        at.y >= field.y + field.height) {
        return false;
    }
    return !(ui.shared && ui.shared->router.Blocked(at, kLayerPanels));
}

void MapEditor::SynchronizeWorld(EditorContext& ctx) {
    if (ctx.document.revision != syncedRevision || syncRequested) {
        ctx.Synchronize();
        ++sceneGeneration;
        syncRequested = false;
        syncedRevision = ctx.document.revision;
    }
}

void MapEditor::RouteDroppedFiles(EditorContext& ctx,
                                  const std::vector<std::filesystem::path>& files) {
    const bool models = std::any_of(files.begin(), files.end(), [](const auto& f) {
        const std::string e = LowerExtension(f);
        return e == ".glb" || e == ".gltf" || e == ".obj" || e == ".fbx" || e == ".zip";
    });
    if (environmentMode || terrainMode || !models) FinishStroke(ctx);
    if (environmentMode) {
        ImportSkybox(ctx, files);
        return;
    }
    if (terrainMode) {
        DropOnTerrainTab(ctx, files);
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
    const int n = ctx.world.runtime ? AssetCount(ctx) : 0;
    // The arrows step through the catalogue, keeping the pose.
    if (n > 0 && KeyPressedNow(in::Left)) OpenViewer(ctx, (viewer.viewerIndex - 1 + n) % n);
    if (n > 0 && KeyPressedNow(in::Right)) OpenViewer(ctx, (viewer.viewerIndex + 1) % n);
    if (KeyPressedNow('M')) viewer.viewerWireframe = !viewer.viewerWireframe;
    if (KeyPressedNow('R')) ResetViewerPose(viewer);
    // The stage as the viewer's drawing placed it last frame.
    const Rectangle s = ui.R(viewerStage.x, viewerStage.y, viewerStage.width, viewerStage.height);
    const Vector2 p = frameInput.pointer;
    const bool inside = p.x >= s.x && p.y >= s.y && p.x < s.x + s.width && p.y < s.y + s.height;
    if (frameInput.leftPressed && inside) viewer.viewerOrbiting = true;
    if (frameInput.leftHeld && viewer.viewerOrbiting) {
        OrbitViewer(viewer, frameInput.movement);
    } else if (!frameInput.leftHeld) {
        viewer.viewerOrbiting = false;
    }
    if (inside && frameInput.wheel != 0.0f) ZoomViewer(viewer, frameInput.wheel);
}

int MapEditor::AssetCount(EditorContext& ctx) const {
    return static_cast<int>(ctx.Assets().entries.size());
}

}  // namespace quorin::editor
