// The editor's keyboard shortcuts, in their fixed order within a frame: the
// Esc chain, modes, documents, selection, views, the hierarchy's keys, the
// object keys and nudges, then the viewport's tools and the terrain keys.

#include <algorithm>

#include "core/world/world.h"
#include "studio/documents/editor_keys.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace in = keys;

// Shortcuts and the viewport's tools; false when a shortcut ended the frame.
bool MapEditor::RunShortcuts(EditorContext& ctx, const UI& ui, float dt) {
    core::World& world = ctx.world;
    const bool ctrl = ctrlHeld, shift = shiftHeld;
    const bool none = !ctrl && !shift;
    // noGesture and placing are sampled once, before the Esc chain, so a gesture that Esc cancels
    // still counts as running for the rest of this frame. has() reads the live selection instead,
    // because the steps below can change it.
    const bool noGesture = gesture.kind == Gesture::None;
    const bool placing = !gesture.placing.empty();
    auto has = [&] { return !selection.ids.empty(); };
    auto p = [&](int key) { return KeyPressedNow(key); };

    // 1. The Esc chain (an Esc that closed a menu this frame is used up).
    if (p(in::Esc) && !escUsed && !frameInput.rowDragTook) EscapeChain(ctx);
    // Cleared whether or not Esc was pressed, so the mark never outlives one pass through here.
    escUsed = false;
    // 2. Terrain mode on or off.
    if (p('T')) {
        // The open stroke is finished and pending work cancelled while the old mode is still set;
        // only then does the mode flip. Ctrl and Shift are not tested, so T toggles with either
        // held.
        FinishStroke(ctx);
        Cancel();
        selection.ids.clear();
        textField = -1;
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
    // Undo and redo can remove objects that the selection still names. Ids the document no longer
    // finds are dropped here, before has() decides whether the object keys below apply.
    std::erase_if(selection.ids, [&](int id) { return ctx.document.Find(id) == nullptr; });
    // 5, 6.
    if (p(in::Tab)) Execute(world, 28, 0);
    // Ctrl wins over Shift, so Ctrl Shift F runs command 20, not 84.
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
    // Only digits with a modifier act here: Ctrl 3 runs command 88 with 3, and Ctrl Shift 3 does
    // the same because Ctrl is tested first. Plain digits fall through to the object keys or the
    // terrain keys.
    for (int d = 1; d <= 9; ++d) {
        if (!p('0' + d)) continue;
        if (ctrl)
            Execute(world, 88, d);
        else if (shift)
            Execute(world, 89, d);
    }
    // 11. Delete, unless a lake, river, road or region element takes it.
    const bool tabTakesDelete =
        terrainMode &&
        ((terrainTool == 3 && SelectedLake(ctx.document.scene)) ||
         (terrainTool == 4 && (features.featureSelection >= 0 || features.selected != 0)));
    if (p(in::Delete) && has() && !tabTakesDelete) Execute(world, 17, 0);
    // 12, 13. The hierarchy list's keys.
    if (frameInput.leftPressed) {
        // A press outside the shown hierarchy panel takes the keyboard focus from its list. The
        // panel's area goes through ui.R first so that it can be compared with the pointer. While
        // the panel is hidden the focus flag is left alone.
        const tk::DockPanel* panel = dock.Find("hierarquia");
        if (panel && panel->shown) {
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
        // Ctrl V is handled here and plain V further down, where !ctrl keeps one press from
        // running both.
        if (p('V') && noGesture) Execute(world, shift ? 12 : 11, 0);
    }
    // 14.
    if (p('G') && has() && noGesture) Execute(world, 14, 0);
    // 15. The camera.
    PointerCamera(ctx, ui, dt);
    // 16. Object keys.
    if (noGesture) {
        // Plain 1 to 4 pass 0 to 3 to command 30. In terrain mode the same digits are left for the
        // block at the end.
        if (!terrainMode && !environmentMode && none) {
            for (int d = 1; d <= 4; ++d) {
                if (p('0' + d)) Execute(world, 30, d - 1);
            }
        }
        if (!ctrl && (has() || placing) && p('V')) {
            Execute(world, 18, 0);
            return false;
        }
        if (has() || placing) {
            // While walking, or flying with the right button held, Q, E and R do not run command
            // 16. The nudge keys are not restricted this way.
            const bool rightLook = walking || (camera.flying && frameInput.rightHeld);
            if (!rightLook) {
                if (p('Q')) Execute(world, 16, -1);
                if (p('E') || p('R')) Execute(world, 16, 1);
            }
            NudgeKeys(ctx);
        }
    }
    // 17, 18. The viewport's terrain or object tools, then the terrain keys.
    PointerTools(ctx, ui, dt);
    // These keys come after PointerTools, so a new radius, tool, layer or species is first used by
    // the next frame's tools.
    if (terrainMode) {
        const core::Scene& scene = ctx.document.scene;
        if (p('[')) StepBrushRadius(scene.terrain, -1.0f);
        if (p(']')) StepBrushRadius(scene.terrain, 1.0f);
        for (int d = 1; d <= 9 && none; ++d) {
            if (!p('0' + d)) continue;
            // The stroke ends before the choice changes, so one stroke never continues with a
            // different tool, layer or species.
            FinishStroke(ctx);
            const auto i = static_cast<std::size_t>(d - 1);
            if (terrainTool == 0) terrain.tool = d - 1;
            // A digit past the end of the list is ignored: with three layers, key 4 gives i = 3,
            // and 3 > 3 fails.
            if (terrainTool == 1 && scene.terrain.layers.size() > i) terrain.selectedLayer = d - 1;
            if (terrainTool == 2 && scene.terrain.species.size() > i) {
                terrain.selectedSpecies = d - 1;
            }
        }
        if (none && terrainTool == 0 && p('0')) {
            FinishStroke(ctx);
            // Keys 1 to 9 cover tools 0 to 8, so 0 stands for the tenth, index 9.
            terrain.tool = 9;
        }
    }
    return true;
}

void MapEditor::EscapeChain(EditorContext& ctx) {
    // One Esc undoes one thing: the first branch that applies wins and the rest wait for another
    // press. The order of the branches is therefore the behaviour; the selection is cleared only
    // when nothing else was active.
    const tk::DockPanel* drawer = nullptr;
    for (const tk::DockPanel* panel : dock.InRegion(tk::Region::Drawer)) {
        if (panel->shown) drawer = panel;
    }
    // A pinned drawer does not absorb Esc; the key goes on to the next branch.
    if (drawer && dock.drawerOpen && !dock.drawerPinned) {
        dock.drawerOpen = false;
    } else if (walking) {
        SetWalking(ctx, false);
    } else if (gesture.kind != Gesture::None) {
        CancelGesture(ctx);
    } else if (terrain.rampActive) {
        terrain.rampActive = false;
        status = "Rampa cancelada.";
    } else if (!gesture.placing.empty() || waterfallPanel.placingWaterfall) {
        Cancel();
        status = "Operação cancelada.";
    } else if (library.awaitingAsset || !library.awaitedAsset.empty()) {
        Cancel();
        status = "Colocação cancelada.";
    } else if (terrainMode || charactersMode || environmentMode || physicsMode) {
        // An open stroke ends as its own step rather than being dropped with
        // its edits left in the document unrecorded.
        if (brushes.stroke.open) EndStroke(ctx);
        brushes.Drop();
        textField = -1;
        terrainMode = charactersMode = environmentMode = physicsMode = false;
        status = "Modo objetos.";
    } else {
        Cancel();
        selection.ids.clear();
    }
}

void MapEditor::NudgeKeys(EditorContext& ctx) {
    auto p = [&](int key) { return KeyPressedNow(key); };
    float scaleStep = 0.0f, heightStep = 0.0f;
    if (p('=') || p(in::KpPlus))
        scaleStep = steps.scale;
    else if (p('-') || p(in::KpMinus))
        scaleStep = -steps.scale;
    if (p(in::PageUp))
        heightStep = steps.move;
    else if (p(in::PageDown))
        heightStep = -steps.move;
    if (scaleStep == 0.0f && heightStep == 0.0f) return;
    const bool placing = !gesture.placing.empty();
    const core::SceneObject* reference = nullptr;
    if (placing) {
        // The last placed or last selected object sets the scale limits for the whole group.
        reference = &gesture.placing.back();
    } else if (!selection.ids.empty()) {
        reference = ctx.document.Find(selection.ids.back());
    }
    if (!reference) return;
    float factor = 1.0f;
    if (scaleStep != 0.0f) {
        // The step is added to the largest axis, clamped to 0.1 to 4, and turned into a ratio so
        // the proportions survive. With scales 1, 2, 1 and a step of 0.1, the factor is 2.1 / 2 =
        // 1.05. At 4 a further step up gives 4 / 4 = 1. A largest scale of zero or less keeps
        // factor 1, which avoids dividing by zero.
        const float s = std::max({reference->scaleX, reference->scaleY, reference->scaleZ});
        if (s > 0.0f) factor = std::clamp(s + scaleStep, 0.1f, 4.0f) / s;
    }
    GroupTransform nudge;
    nudge.y = heightStep;
    nudge.scale = factor;
    if (placing) {
        // The preview's roots change together, within the shape limits.
        NudgePlacement(nudge);
        return;
    }
    // An open stroke is closed first, so the transform does not land in the middle of it.
    FinishStroke(ctx);
    TransformSelection(ctx, nudge);
}

}  // namespace quorin::editor
