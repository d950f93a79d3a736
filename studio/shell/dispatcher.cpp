// The command dispatcher: every menu row, button, shortcut and palette entry
// ends here with one command and one int argument. Outcomes replace the
// status line; requests for the shell are raised as flags it consumes.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "asset_pipeline/asset_library.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"
#include "core/platform/recycle_bin.h"
#include "core/scene/features.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/documents/backups.h"
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"

namespace quorin::editor {
namespace {

std::string Count(std::size_t n) { return std::to_string(n); }

}  // namespace

// Turns the selection as one rigid group about a vertical axis through its centre. World poses are
// worked out from the unchanged scene, the results go into a copy, and the document receives that
// copy in one Apply.
void MapEditor::TurnSelection(EditorContext& ctx, float radians) {
    const core::Scene& scene = ctx.document.scene;
    const core::ObjectIndex index(scene);
    const core::GroundHeight ground = [&ctx](float x, float z) { return ctx.Height(x, z); };
    // A set for the ancestor test below, which asks about membership at each step up the tree.
    const std::unordered_set<int> chosen(selection.ids.begin(), selection.ids.end());
    // The top objects: selected, with no selected object above them.
    std::vector<std::pair<int, core::ObjectPose>> tops;
    for (int id : selection.ids) {
        const core::SceneObject* object = index.Find(id);
        if (object == nullptr) continue;
        bool under = false;
        // Children follow their parent, so an object below a selected one must be left out or it
        // would be turned twice. The test on each ancestor comes before the root check, so a
        // selected root counts too.
        for (const core::SceneObject* up = index.Find(object->parent); up != nullptr && !under;
             up = index.Find(up->parent)) {
            under = chosen.count(up->id) != 0;
            if (up->parent == 0) break;
        }
        core::ObjectPose pose;
        // An object whose world pose cannot be worked out is left out and stays as it is.
        if (!under && core::WorldPose(scene, *object, ground, pose, &index)) {
            tops.push_back({id, pose});
        }
    }
    if (tops.empty()) return;
    // The centre is the plain mean of the top objects' positions, whatever their size. Objects at
    // x 0 and x 10 turn about x 5.
    float cx = 0.0f, cz = 0.0f;
    for (const auto& [id, pose] : tops) {
        cx += pose.position.x;
        cz += pose.position.z;
    }
    cx /= static_cast<float>(tops.size());
    cz /= static_cast<float>(tops.size());
    // A rotation without translation, used in two ways: composed with each pose to turn its
    // orientation, and applied to the offset from the centre to move its position.
    const core::ObjectPose turn{core::Rotation(0.0f, radians, 0.0f), Vector3{0, 0, 0}};
    core::Scene next = scene;
    for (const auto& [id, pose] : tops) {
        core::ObjectPose world = core::Compose(turn, pose);
        const Vector3 offset =
            turn.Direction(Vector3{pose.position.x - cx, 0.0f, pose.position.z - cz});
        // Replaces the position Compose produced, which would have turned about the world origin.
        // The height stays what it was before the turn.
        world.position = Vector3{cx + offset.x, pose.position.y, cz + offset.z};
        const core::SceneObject* object = index.Find(id);
        core::ObjectPose local = world;
        // Parented objects store a pose relative to the parent. Reading the parent's pose from the
        // unedited scene is right because a top object has no selected ancestor, so its parent
        // does not move in this turn.
        if (object->parent != 0) {
            core::ObjectPose parentPose;
            if (!core::WorldPose(scene, *index.Find(object->parent), ground, parentPose, &index)) {
                // Without the parent's pose no local pose can be made, so this object keeps its
                // old values while the others still turn.
                continue;
            }
            local = core::Compose(core::Inverse(parentPose), world);
        }
        for (core::SceneObject& o : next.objects) {
            if (o.id != id) continue;
            o.x = local.position.x;
            // A root object stores its height above the ground, so the ground under its new place
            // is subtracted: world height 12 over ground at 9.5 is stored as 2.5. A child keeps
            // its height relative to the parent.
            o.y = o.parent != 0 ? local.position.y
                                : local.position.y - ctx.Height(local.position.x, local.position.z);
            o.z = local.position.z;
            core::Decompose(local, o.pitch, o.yaw, o.roll, o.scaleX, o.scaleY, o.scaleZ);
        }
    }
    ctx.document.Apply(std::move(next));
}

// Without a context there is no open scene to read, so a default terrain is compared instead.
int MapEditor::MatchingPreset() const {
    return context ? MatchingPreset(context->document.scene.terrain)
                   : MatchingPreset(core::Terrain{});
}

// Ends typing in each place that tracks it: widgets, terrain names, the two search boxes and a
// rename. Commands that toggle or rearrange panels call it first, so keys do not go on feeding a
// field whose panel has gone.
void MapEditor::EndTextEntry(EditorContext& ctx) {
    FinishStroke(ctx);
    widgets.draggedId = -1;
    widgets.typingId = -1;
    textField = -1;
    uiTextFocus = false;
    outliner.outlinerSearchTyping = false;
    library.librarySearchTyping = false;
    gesture.renameTarget = 0;
}

// Reads the replay folder again and fills the list that the replay commands index by
// replaysPanel.selection. A selection past the new end is dropped: index 3 in a list of 3 becomes
// -1.
void MapEditor::ReadReplays() {
    replaysPanel.folder = workingFolder / "replays";
    replays.folder = replaysPanel.folder;
    replaysPanel.list = replays.List();
    if (replaysPanel.selection >= static_cast<int>(replaysPanel.list.size())) {
        replaysPanel.selection = -1;
    }
}

// Checks the number, finds the primary object and runs one case. Cases that change the scene or
// the mode generally end the current stroke and gesture first. A command that cannot run either
// says why in the status line or leaves everything as it was.
void MapEditor::Execute(EditorContext& ctx, Command command, int argument) {
    const int number = static_cast<int>(command);
    // Rejects None and numbers outside the enum, which a cast from int could bring in.
    if (number <= 0 || number >= kCommandCount) return;
    core::SceneDocument& doc = ctx.document;
    const core::SceneObject* primary = nullptr;
    // The last object selected is the primary one; single-object commands act on it.
    if (!selection.ids.empty()) primary = doc.Find(selection.ids.back());
    // Back to objects: the mode flags cleared together, without SetMode.
    auto backToObjects = [this] {
        // Unlike SetMode this neither ends a stroke nor opens the tools panel, so callers run
        // FinishStroke and Cancel before it.
        environmentMode = false;
        physicsMode = false;
        terrainMode = false;
        charactersMode = false;
    };
    // A placement that follows the pointer until a click on the ground.
    auto beginPlacement = [this](std::vector<core::SceneObject> objects,
                                 std::vector<core::SceneJoint> joints) {
        BeginPlacement(objects, std::move(joints));
    };

    switch (command) {
        // ---- Maps and documents. ----
        case Command::NewMap:
        case Command::OpenMap:
        case Command::MapSettings:
            // The three commands share one dialog, and the flag is true only for a new map.
            OpenMaps(ctx, command == Command::NewMap);
            break;
        case Command::RecentMaps: {
            const Vector2 at = SubmenuAt();
            Menu(24, at.x, at.y, 320.0f);
            break;
        }
        case Command::Save:
            Save(ctx.world);
            break;
        case Command::SaveAs: {
            // The stroke ends before the file dialog opens, so its edit is part of what gets
            // saved.
            FinishStroke(ctx);
            std::string error;
            const std::filesystem::path chosen = ctx.files.PickSceneDestination(mapPath, error);
            // Three outcomes: an error goes to the status line, a chosen path is saved, and an
            // empty path without error means the user gave up, which leaves the status alone.
            if (!error.empty()) {
                status = error;
            } else if (!chosen.empty()) {
                SaveAs(ctx, chosen);
            }
            break;
        }
        case Command::Backups: {
            // OpenBackup receives an index into backupList, so the list is refreshed before its
            // menu opens.
            RefreshBackups();
            const Vector2 at = SubmenuAt();
            Menu(14, at.x, at.y, 320.0f);
            break;
        }
        case Command::OpenBackup: {
            // The list may have changed since the row was built, so the index is checked again.
            if (argument < 0 || argument >= static_cast<int>(backupList.size())) break;
            const std::filesystem::path& copy = backupList[static_cast<std::size_t>(argument)];
            const std::string label = BackupLabel(copy);
            // The copy is loaded into its own scene, which leaves the open map untouched if
            // reading or validation fails.
            core::Scene loaded;
            const std::string unreadable =
                "A cópia de " + label + " não pôde ser lida; o mapa aberto não mudou.";
            if (!core::LoadScene(copy, loaded)) {
                status = unreadable;
                break;
            }
            // A copy the document refuses as invalid is as unreadable as one
            // that does not load; only a copy equal to the map is "already equal".
            if (!core::Valid(loaded)) {
                status = unreadable;
                break;
            }
            // Only now, with the copy known to be usable, are the stroke, the gesture and the
            // selection given up. The selected ids belong to the scene being replaced.
            FinishStroke(ctx);
            Cancel();
            selection.ids.clear();
            if (doc.Apply(std::move(loaded))) {
                status = "Cópia de " + label +
                         " aberta no editor. Ctrl Z volta; Ctrl S grava por cima do mapa.";
            } else {
                status = "O mapa aberto já está igual à cópia de " + label + ".";
            }
            break;
        }
        case Command::OpenRecentMap:
            if (argument >= 0 && argument < static_cast<int>(recentMaps.size())) {
                const std::string& entry = recentMaps[static_cast<std::size_t>(argument)];
                RequestOpenMap(ctx.world,
                               std::filesystem::path(std::u8string(entry.begin(), entry.end())));
            }
            break;
        case Command::Quit:
            // The editor does not quit here; the flag leaves that to the shell, like the other
            // shellRequests below.
            shellRequests.quit = true;
            break;
        case Command::NewPartitionedWorld:
            FinishStroke(ctx);
            // The shell carries out the conversion or creation after this call, so the stroke ends
            // now and the menu closes with it.
            shellRequests.newWorldRequest = true;
            menus.openMenu = -1;
            break;
        case Command::ConvertToPartitioned:
            FinishStroke(ctx);
            shellRequests.convertWorldRequest = true;
            menus.openMenu = -1;
            break;

        // ---- Undo and redo. ----
        case Command::Undo:
            // The stroke and any gesture end before the history moves, so neither goes on over a
            // scene that was replaced beneath it. Redo keeps the same order.
            FinishStroke(ctx);
            Cancel();
            doc.Undo();
            break;
        case Command::Redo:
            FinishStroke(ctx);
            Cancel();
            doc.Redo();
            break;

        // ---- Clipboard and duplication. ----
        case Command::Copy: {
            if (primary == nullptr) {
                status = "Selecione um objeto antes de copiar.";
                break;
            }
            // The stroke is finished first, so the copy holds the objects as they stand after the
            // edit in progress.
            FinishStroke(ctx);
            gesture.copied = CopiedHierarchy(ctx);
            gesture.copiedJoints = core::JointsOf(doc.scene, gesture.copied);
            // Paste reads the copy held in gesture; clipboard receives the same objects and
            // joints.
            clipboard.objects = gesture.copied;
            clipboard.joints = gesture.copiedJoints;
            const std::size_t n = gesture.copied.size();
            status = (n == 1 ? std::string("Objeto copiado.") : Count(n) + " objetos copiados.") +
                     " Ctrl V cola onde clicar; Ctrl Shift V, no mesmo lugar.";
            break;
        }
        case Command::Paste:
        case Command::PasteInPlace:
        case Command::PasteHere: {
            if (gesture.copied.empty()) {
                status = "Nada copiado ainda: selecione objetos e use Ctrl C.";
                break;
            }
            // PasteHere needs the ground point recorded for the context menu. It is refused before
            // anything is cancelled, so a miss loses no work.
            if (command == Command::PasteHere && !contextGroundHit) {
                status = "Colar aqui precisa de um ponto no terreno.";
                break;
            }
            FinishStroke(ctx);
            // Cancel has to come before the new placement begins; the other way round it would act
            // on the placement just started.
            Cancel();
            backToObjects();
            beginPlacement(gesture.copied, gesture.copiedJoints);
            selection.ids.clear();
            const std::size_t n = gesture.copied.size();
            status = n == 1 ? "Colar: clique no terreno para confirmar. Esc cancela."
                            : "Colar " + Count(n) +
                                  " objetos: clique no terreno para confirmar. Esc cancela.";
            if (command == Command::PasteHere) {
                // Moves the placement from where it began to the context menu's ground point, on
                // the grid step when snapping is on.
                gesture.placeX = snapping ? Snapped(contextGround.x, steps.move) : contextGround.x;
                gesture.placeZ = snapping ? Snapped(contextGround.z, steps.move) : contextGround.z;
            }
            // Paste leaves the objects following the pointer. PasteInPlace and PasteHere already
            // have a position, so they are placed at once without a click.
            if (command != Command::Paste) PlaceNow(ctx);
            break;
        }
        case Command::Duplicate: {
            if (primary == nullptr) {
                status = "Selecione um objeto antes de duplicar.";
                break;
            }
            FinishStroke(ctx);
            // Taken before Cancel and before the selection is cleared, since the copy is made from
            // the selection. It goes into a local list, so what Ctrl C stored stays available for
            // Ctrl V.
            std::vector<core::SceneObject> objects = CopiedHierarchy(ctx);
            Cancel();
            std::vector<core::SceneJoint> joints = core::JointsOf(doc.scene, objects);
            const std::size_t n = objects.size();
            beginPlacement(std::move(objects), std::move(joints));
            selection.ids.clear();
            status = n == 1 ? "Duplicar: clique no terreno para confirmar. Esc cancela."
                            : "Duplicar " + Count(n) +
                                  " objetos: clique no terreno para confirmar. Esc cancela.";
            break;
        }

        // ---- Object edits. ----
        case Command::GrabAndMove: {
            if (primary == nullptr) {
                status = "Selecione um objeto antes de mover.";
                break;
            }
            const core::GroundHeight ground = [&ctx](float x, float z) { return ctx.Height(x, z); };
            // A child's x, y and z are relative to its parent, so the gesture starts from the
            // object's world position instead.
            const core::SceneObject at = WorldProxy(doc.scene, *primary, ground);
            FinishStroke(ctx);
            Cancel();
            BeginGesture(ctx, Gesture::Grab, Vector3{at.x, at.y, at.z});
            // BeginGesture may not take hold, for which it leaves its own outcome; the instruction
            // is shown only when the grab is really active.
            if (gesture.kind == Gesture::Grab) {
                status = "Mover: clique no terreno para confirmar. Esc cancela.";
            }
            break;
        }
        case Command::Rotate: {
            // Objects being placed take precedence over the selection, so rotation works during a
            // placement even with nothing selected.
            const bool placing = !gesture.placing.empty();
            if (!placing && primary == nullptr) {
                status = "Selecione um objeto antes de girar.";
                break;
            }
            GroupTransform turn;
            // Only the sign of the argument counts: -1 and -5 both turn one step back, while 0 or
            // more turns one step forward.
            turn.yaw = argument < 0 ? -steps.turn : steps.turn;
            if (placing) {
                // A placement is turned in the hand and is not yet in the document, so no stroke
                // is ended for it.
                NudgePlacement(turn);
            } else {
                FinishStroke(ctx);
                TransformSelection(ctx, turn);
            }
            break;
        }
        case Command::FrameSelection:
            FrameSelection(ctx);
            break;
        case Command::ViewIn3D: {
            std::string asset;
            // During a placement its last object decides which asset is shown; otherwise the
            // primary object does.
            if (!gesture.placing.empty()) {
                asset = gesture.placing.back().asset;
            } else if (primary != nullptr) {
                asset = primary->asset;
            }
            // The library is read only when a runtime exists. An asset that is named but not found
            // gives -1, and then neither the viewer nor the status changes.
            const int index = ctx.world.runtime != nullptr ? AssetIndex(ctx.Assets(), asset) : -1;
            if (asset.empty()) {
                status = "Selecione um objeto para vê-lo de perto.";
            } else if (index >= 0) {
                OpenViewer(ctx, index);
            }
            break;
        }
        case Command::Delete: {
            if (primary == nullptr) {
                status = "Selecione um objeto antes de excluir.";
                break;
            }
            FinishStroke(ctx);
            Cancel();
            if (RefuseLocked(doc)) break;
            // Deleting an object takes everything below it, so the ids are widened to the whole
            // subtrees before any check.
            const std::vector<int> targets = SelectionWithDescendants(doc.scene);
            const std::unordered_set<int> gone(targets.begin(), targets.end());
            // One locked object anywhere in those subtrees stops the whole deletion, including
            // when only its parent was selected. Nothing is removed in part.
            std::size_t locked = 0;
            for (const core::SceneObject& object : doc.scene.objects) {
                if (object.locked && gone.count(object.id) != 0) ++locked;
            }
            if (locked > 0) {
                status = "Há " + Count(locked) +
                         (locked == 1 ? " objeto travado dentro" : " objetos travados dentro") +
                         " do que seria excluído: destrave antes.";
                break;
            }
            // The removal works on a copy. Joints and features that pointed at deleted objects
            // leave in the same copy, so one Apply covers it all and one Ctrl Z brings it back.
            core::Scene next = doc.scene;
            std::erase_if(next.objects,
                          [&](const core::SceneObject& o) { return gone.count(o.id) != 0; });
            const int joints = core::RemoveDanglingJoints(next);
            core::RemoveDanglingFeatures(next);
            // Both counts are taken before Apply, which replaces the scene that doc refers to.
            const std::size_t before = doc.scene.objects.size(), after = next.objects.size();
            const std::size_t selected = selection.ids.size();
            if (doc.Apply(std::move(next))) {
                const std::size_t removed = before - after;
                std::string text;
                if (removed == 1) {
                    text = "Objeto excluído.";
                } else {
                    text = Count(removed) + " objetos excluídos";
                    // The difference is what went along without being selected: 5 removed with 2
                    // selected reads as 3 inside them.
                    text += removed == selected
                                ? std::string(".")
                                : " (" + Count(removed - selected) + " dentro deles).";
                }
                if (joints == 1) text += " 1 junta saiu junto.";
                if (joints > 1) text += " " + std::to_string(joints) + " juntas saíram junto.";
                status = text + " Ctrl Z desfaz.";
            }
            selection.ids.clear();
            break;
        }
        case Command::Rename:
            if (primary == nullptr) {
                status = "Selecione um objeto para dar nome a ele.";
                break;
            }
            FinishStroke(ctx);
            Cancel();
            // The last argument is true when the hierarchy gives this object's row an x of 0 or
            // more.
            BeginRename(ctx, primary->id, TestHierarchyRow(primary->id).x >= 0.0f);
            break;
        case Command::ToggleHidden:
        case Command::ToggleLocked: {
            if (primary == nullptr) {
                status = command == Command::ToggleHidden
                             ? "Selecione um objeto para ocultar ou mostrar."
                             : "Selecione um objeto para travar ou destravar.";
                break;
            }
            const bool hidden = command == Command::ToggleHidden;
            // The new value comes from the primary object and is then given to the whole
            // selection, so a mixed selection ends up alike. If the primary is visible, all of
            // them become hidden.
            const bool value = hidden ? !primary->visible : !primary->locked;
            const std::vector<int> ids = selection.ids;
            SetObjectFlag(ctx, ids, hidden ? ObjectFlag::Shown : ObjectFlag::Locked, value);
            break;
        }
        case Command::ComposeGroup:
            if (primary == nullptr) {
                status = "Selecione a raiz do grupo para juntar num asset composto.";
                break;
            }
            ComposeGroup(ctx, primary->id);
            break;
        case Command::PutInside:
        case Command::SetParent: {
            // PutInside needs two objects, a child and its container, and takes the parent from
            // the selection. SetParent needs one and takes the parent's id from the argument.
            if (command == Command::PutInside && selection.ids.size() < 2) {
                status = "Selecione os objetos e, por último, o que vai contê-los.";
                break;
            }
            if (command == Command::SetParent && primary == nullptr) {
                status = "Selecione um objeto antes de escolher o pai.";
                break;
            }
            FinishStroke(ctx);
            std::vector<int> children = selection.ids;
            int parent = argument;
            if (command == Command::PutInside) {
                // The last one selected is the container and must not be its own child. With 4, 7
                // and 9 selected in that order, 4 and 7 go into 9.
                parent = children.back();
                children.pop_back();
            }
            SetParent(ctx, children, parent);
            break;
        }

        // ---- Selection and hierarchy. ----
        case Command::SelectAll: {
            if (doc.scene.objects.empty()) {
                status = "A cena está vazia.";
                break;
            }
            FinishStroke(ctx);
            Cancel();
            // Selecting everything is an object operation, so the other modes are left first.
            backToObjects();
            selection.ids.clear();
            for (const core::SceneObject& object : doc.scene.objects) {
                // An id is added once even if the scene repeats it, so the count shown matches the
                // selection.
                if (std::find(selection.ids.begin(), selection.ids.end(), object.id) ==
                    selection.ids.end()) {
                    selection.ids.push_back(object.id);
                }
            }
            const std::size_t n = selection.ids.size();
            status = Count(n) + (n == 1 ? " objeto selecionado." : " objetos selecionados.");
            break;
        }
        case Command::ClearSelection:
            FinishStroke(ctx);
            Cancel();
            selection.ids.clear();
            break;
        case Command::FindInHierarchy:
            FinishStroke(ctx);
            ShowPanel("hierarquia");
            // Set after the panel is shown, so the search box that takes the keys is on screen.
            outliner.outlinerSearchTyping = true;
            status =
                "Buscar na hierarquia: digite parte do nome ou do asset. Enter seleciona o que "
                "achar; Esc limpa.";
            break;
        case Command::ExpandAll:
            outliner.collapsed.clear();
            status = "Hierarquia toda aberta.";
            break;
        case Command::CollapseAll:
            outliner.collapsed.clear();
            for (const core::SceneObject& object : doc.scene.objects) {
                // Only ids that some object names as its parent are collected, so objects without
                // children never enter the collapsed set.
                if (object.parent != 0) outliner.collapsed.insert(object.parent);
            }
            status = "Hierarquia toda recolhida.";
            break;

        // ---- Transform tool and snapping. ----
        case Command::SetTransformTool: {
            static const char* const kTools[4] = {
                "Selecionar: clique para escolher, arraste um objeto para movê-lo.",
                "Mover: arraste uma seta para mover num eixo, o quadrado para mover pelo chão.",
                ("Girar: o anel verde gira em volta do meio; o vermelho e o azul inclinam cada "
                 "objeto no lugar."),
                "Escalar: o quadro muda o tamanho; as alças esticam um eixo de cada objeto."};
            // A drag in progress ends with the tool it began with, before the tool changes.
            FinishStroke(ctx);
            // Clamped before it is used as an index into the four texts.
            transformTool = std::clamp(argument, 0, 3);
            status = kTools[transformTool];
            break;
        }
        case Command::ToggleSnap:
            snapping = !snapping;
            status = snapping ? "Encaixe ligado: grade, giro e escala caem nos passos. Ctrl "
                                "durante um arraste inverte."
                              : "Encaixe desligado. Ctrl durante um arraste liga por um instante.";
            break;
        case Command::SetGridStep:
            // A step below 1 is ignored, which keeps a zero step out of the snapping. Choosing any
            // step also turns snapping on.
            if (argument < 1) break;
            snapping = true;
            // The argument is in hundredths: 25 gives a step of 0.25. The scale step below uses
            // the same unit.
            steps.move = static_cast<float>(argument) / 100.0f;
            break;
        case Command::SetAngleStep:
            if (argument < 1) break;
            snapping = true;
            // The argument is in whole degrees and the step is kept in radians: 15 becomes 0.2618.
            steps.turn = static_cast<float>(argument) * 0.017453292f;
            break;
        case Command::SetScaleStep:
            if (argument < 1) break;
            snapping = true;
            steps.scale = static_cast<float>(argument) / 100.0f;
            break;

        // ---- View and camera. ----
        case Command::ChooseCameraView:
            ChooseCameraView(argument);
            // Only views 0 to 4 are remembered as the current one; the call above still receives
            // other arguments.
            if (argument >= 0 && argument <= 4) cameraView = argument;
            break;
        case Command::ToggleOrthographic:
            SetOrthographic(!camera.orthographic);
            break;
        case Command::ToggleFlying:
            SetFlying(ctx, !camera.flying);
            break;
        case Command::SetCameraSpeed:
            // The speed arrives in hundredths, so 150 means 1.5.
            SetCameraSpeed(static_cast<float>(argument) / 100.0f);
            break;
        case Command::SetShadingView:
            // One argument carries both view and channel. 0 to 5 are plain views with channel -1;
            // from 6 on it is the shore view with channel argument - 6, so 6 gives channel 0, 14
            // gives 8, and larger values stay at 8. Negative values fall to view 0.
            if (argument < 6) {
                SetShading(static_cast<ShadingView>(std::max(argument, 0)), -1);
            } else {
                SetShading(ShadingView::Shore, std::min(argument - 6, 8));
            }
            break;
        case Command::ToggleWholeMap:
            // This flag is a lasting state that flips on each call, unlike the flags nearby that
            // are only raised.
            shellRequests.wholeMap = !shellRequests.wholeMap;
            status = shellRequests.wholeMap
                         ? "A vista desenha o mapa inteiro."
                         : "A vista desenha o que o jogo desenha em volta da câmera; F sem "
                           "seleção mostra o mapa inteiro.";
            break;
        case Command::ToggleCollisionView:
            showCollision = !showCollision;
            status = showCollision ? "Colisão à vista: verde é onde se pisa, laranja é o "
                                     "que barra quem anda."
                                   : "Colisão escondida.";
            break;
        case Command::SetTerrainColoring: {
            static const char* const kColoring[4] = {
                "Relevo sem cores.",
                "Chão colorido por altura: azul no mais baixo, branco no mais alto.",
                "Chão colorido por inclinação: verde plano, vermelho a partir de 60°.",
                "Chão colorido pelos pesos: cada camada numa cor, cinza onde o chão está nu."};
            terrainColoring = std::clamp(argument, 0, 3);
            // The mode is kept twice, here for the terrain's debug view and above for the editor,
            // so both are written together.
            terrain.debugView.mode = terrainColoring;
            status = kColoring[terrainColoring];
            break;
        }
        case Command::SaveView:
            SaveBookmark(argument);
            break;
        case Command::GoToView:
            GoToBookmark(ctx, argument);
            break;

        // ---- Panels and layout. ----
        case Command::TogglePanel:
            if (argument < 0 || argument >= 8) break;
            // Typing ends before the dock changes, because the panel may hold the field being
            // typed in.
            EndTextEntry(ctx);
            InitDock();
            dock.Toggle(PanelIds[argument]);
            // Any change to the panels leaves focus mode. The editor and the dock each hold this
            // flag, and the two are set together throughout this switch.
            focusMode = false;
            dock.focusMode = false;
            break;
        case Command::ShowPanel:
            if (argument >= 0 && argument < 8) ShowPanel(PanelIds[argument]);
            break;
        case Command::ToggleToolsPanel:
            EndTextEntry(ctx);
            InitDock();
            dock.Toggle("ferramentas");
            focusMode = dock.focusMode = false;
            break;
        case Command::ToggleHierarchyPanels: {
            EndTextEntry(ctx);
            InitDock();
            // If either panel is showing, both are hidden; only when neither shows are both
            // opened. The pair therefore ends in one state even when it started mixed.
            const bool shown = dock.Showing("hierarquia") || dock.Showing("detalhes");
            for (const char* id : {"hierarquia", "detalhes"}) {
                if (shown) {
                    dock.Hide(id);
                } else {
                    dock.Show(id);
                }
            }
            focusMode = dock.focusMode = false;
            detailsScroll = 0.0f;
            break;
        }
        case Command::ToggleContentPanel:
            EndTextEntry(ctx);
            InitDock();
            if (dock.Showing("conteudo")) {
                dock.Hide("conteudo");
            } else {
                ShowPanel("conteudo");
            }
            focusMode = dock.focusMode = false;
            break;
        case Command::ToggleFocusMode:
            EndTextEntry(ctx);
            // Besides ending text entry, focus mode drops the current gesture, since the view is
            // about to change size.
            Cancel();
            focusMode = !focusMode;
            dock.focusMode = focusMode;
            status = focusMode ? "Modo foco: a vista ocupa a área dos painéis. Clique no botão de "
                                 "foco da vista ou em Janela > Modo foco para sair."
                               : "Painéis de volta.";
            break;
        case Command::RestoreLayout:
            EndTextEntry(ctx);
            InitDock();
            dock.Restore();
            // The restored panels may have other heights, so the scroll positions start again from
            // the top.
            libraryFilters.scroll = 0.0f;
            library.contentScroll = 0.0f;
            toolScroll = detailsScroll = 0.0f;
            status = "Layout restaurado. Arraste as divisórias para ajustar os painéis.";
            break;
        case Command::ToggleDrawerPinned:
            InitDock();
            dock.drawerPinned = !dock.drawerPinned;
            // Pinning opens the drawer and unpinning closes it, whatever its state was before.
            dock.drawerOpen = dock.drawerPinned;
            status = dock.drawerPinned
                         ? "Gaveta fixada no layout: Conteúdo, Log, Scripts, Replays e Histórico "
                           "ficam abertos sob a vista."
                         : "Gaveta recolhida: uma aba a abre por cima da vista.";
            break;
        case Command::ToggleMessageLog: {
            InitDock();
            const tk::DockPanel* log = dock.Find("log");
            const bool inDrawer =
                log != nullptr && log->region == static_cast<int>(tk::Region::Drawer);
            // With the log as the front tab of an open drawer, only logVisible is cleared and the
            // dock is left as it is.
            if (inDrawer && dock.drawerOpen && dock.Active(tk::Region::Drawer) == "log") {
                logVisible = false;
                break;
            }
            // A log that is not showing is opened with a fresh scroll state. One that shows
            // outside the drawer, or in a pinned drawer, is hidden. In the remaining case the
            // unpinned drawer is simply closed.
            if (!dock.Showing("log")) {
                ShowPanel("log");
                logScroll = tk::ScrollState{};
            } else if (!inDrawer || dock.drawerPinned) {
                dock.Hide("log");
            } else {
                dock.drawerOpen = false;
            }
            // Both flags are read back from the dock, so they follow what the branch above really
            // achieved.
            logVisible = logVisibleAgain = dock.Showing("log");
            break;
        }
        case Command::ShowAuthoringHistory:
            FinishStroke(ctx);
            menus.openMenu = -1;
            ShowPanel("historico");
            historyScroll = 0.0f;
            break;

        // ---- Interface scale and window. ----
        case Command::GrowInterface:
        case Command::ShrinkInterface: {
            const bool grow = command == Command::GrowInterface;
            int percent = 0;
            // A positive setting moves by 0.125 and is rounded to a multiple of 0.125, within 1 to
            // 2.5. Growing from 1.3 gives 1.425 x 8 = 11.4, rounded to 11, which is 1.375.
            if (uiScaleSetting > 0.0f) {
                const float step = grow ? 0.125f : -0.125f;
                const float next = 0.125f * std::round((uiScaleSetting + step) * 8.0f);
                uiScaleSetting = grow ? std::min(next, 2.5f) : std::max(next, 1.0f);
                percent = static_cast<int>(std::lround(uiScaleSetting * 100.0f));
            } else {
                // From automatic, the steps start at 100 %. The text says 113 because 112.5 rounds
                // up, the same result lround gives in the other branch.
                uiScaleSetting = grow ? 1.125f : 1.0f;
                percent = grow ? 113 : 100;
            }
            status = "Interface em " + std::to_string(percent) + " % do DPI do monitor.";
            break;
        }
        case Command::AutoInterfaceScale:
            // 0 is the value Resize reads as automatic.
            uiScaleSetting = 0.0f;
            status = "Escala automática: a interface segue o DPI do monitor.";
            break;
        case Command::ToggleFullscreen:
            shellRequests.fullscreen = true;
            break;
        case Command::OpenGraphics:
            FinishStroke(ctx);
            shellRequests.graphicsDialog = true;
            break;
        case Command::TogglePerformance:
            shellRequests.performance = true;
            break;

        // ---- Modes and tool panels. ----
        case Command::SetMode:
            // The argument is brought into 0 to 8 before the cast, so SetMode gets a real mode.
            SetMode(ctx, static_cast<Mode>(std::clamp(argument, 0, 8)));
            break;
        case Command::ToggleTerrainTab:
            ToggleTerrain(ctx, argument);
            break;
        case Command::ToggleEnvironmentPanel:
            ToggleEnvironment(ctx);
            break;
        case Command::OpenPhysicsPanel:
            // Goes through SetMode, so asking again while physics is open keeps it open and brings
            // up the tools panel.
            SetMode(ctx, Mode::Physics);
            break;
        case Command::OpenPhysicsLab:
            OpenPhysicsLab(ctx);
            break;
        case Command::DayEnvironment:
        case Command::NightEnvironment:
            FinishStroke(ctx);
            SetNight(ctx, command == Command::NightEnvironment);
            break;
        case Command::ApplyEnvironmentPreset:
            FinishStroke(ctx);
            ApplyEnvironmentPreset(ctx, argument);
            break;
        case Command::ApplyBrushPreset:
            ApplyBrushPreset(ctx, argument);
            break;
        case Command::SaveBrushPreset: {
            // Looked up before the stroke ends. When the terrain matches a preset, its name is
            // offered, so Enter updates that preset; with -1 the field starts blank.
            const int matching = MatchingPreset(doc.scene.terrain);
            FinishStroke(ctx);
            terrain.namingPreset = true;
            terrain.presetName =
                matching >= 0 ? terrain.presets[static_cast<std::size_t>(matching)].name : "";
            status =
                "Nome do preset: Enter salva, Esc desiste. Um nome que já existe é atualizado.";
            break;
        }
        case Command::RemoveBrushPreset:
            RemoveBrushPreset(argument);
            break;
        case Command::ToggleWalk:
            SetWalking(ctx, !walking);
            break;
        case Command::SetBrushFalloff:
            // Four falloff shapes are accepted; other arguments go to the nearest end.
            terrain.profile.falloff = std::clamp(argument, 0, 3);
            break;

        // ---- Test runs, replays and scripts. ----
        case Command::StartTest:
            // Start and stop raise the same flag. The playRunning test in each case tells them
            // apart, so StartTest during a run does not end it and StopTest without one does
            // nothing.
            if (!playRunning) playRequested = true;
            break;
        case Command::StopTest:
            if (playRunning) playRequested = true;
            break;
        case Command::RecordMatch:
            if (!playRunning) shellRequests.recordRequest = true;
            break;
        case Command::ListReplays: {
            // The folder is read before the menu opens, so ChooseReplay's index refers to the
            // current list.
            ReadReplays();
            const Vector2 at = SubmenuAt();
            Menu(26, at.x, at.y, 360.0f);
            break;
        }
        case Command::ChooseReplay: {
            if (argument < 0 || argument >= static_cast<int>(replaysPanel.list.size())) break;
            // The next menu acts on this selection and not on an argument, so it is stored before
            // the menu opens, 24 units to the right of the usual submenu place.
            replaysPanel.selection = argument;
            const Vector2 at = SubmenuAt();
            Menu(27, at.x + 24.0f, at.y, 280.0f);
            break;
        }
        case Command::WatchReplay:
            // -1 means no replay is chosen; an index past the end is refused too.
            if (replaysPanel.selection >= 0 &&
                replaysPanel.selection < static_cast<int>(replaysPanel.list.size())) {
                // The request and its path are raised together, so the shell does not need the
                // panel's list.
                shellRequests.watchRequest = true;
                shellRequests.watchPath =
                    replaysPanel.list[static_cast<std::size_t>(replaysPanel.selection)].path;
            }
            break;
        case Command::VerifyReplay: {
            if (replaysPanel.selection < 0 ||
                replaysPanel.selection >= static_cast<int>(replaysPanel.list.size())) {
                break;
            }
            const ReplayEntry& chosen =
                replaysPanel.list[static_cast<std::size_t>(replaysPanel.selection)];
            std::string error;
            // The return value says whether the check got under way; its outcome comes later, as
            // the text tells the user. A refusal shows the error at once.
            if (replays.Verify(runtimeProgram, chosen.path, error)) {
                status = "Verificando o replay " + chosen.name +
                         " em segundo plano; o resultado aparece aqui.";
            } else {
                status = error;
            }
            break;
        }
        case Command::RecycleReplay: {
            if (replaysPanel.selection < 0 ||
                replaysPanel.selection >= static_cast<int>(replaysPanel.list.size())) {
                break;
            }
            // Held by value, because ReadReplays below replaces the list this entry comes from.
            const ReplayEntry chosen =
                replaysPanel.list[static_cast<std::size_t>(replaysPanel.selection)];
            std::string error;
            if (core::MoveToRecycleBin(chosen.path, error)) {
                status = "Replay " + chosen.label + " enviado para a Lixeira.";
            } else {
                status = "Não foi possível mandar o replay " + chosen.label +
                         " para a Lixeira: " + error;
            }
            // The list is read again after a failure too. The selection is then cleared because
            // the same index could now mean another replay.
            ReadReplays();
            replaysPanel.selection = -1;
            break;
        }
        case Command::CheckScripts:
            CheckScripts(ctx, true);
            break;
        case Command::ShowLastConsole:
            ReadScriptConsole(ctx, true);
            break;
        case Command::OpenScriptsInCode: {
            // The code editor on the project folder, started as a program with
            // its words, never through a shell, and never waited for.
            scripts.tools.workingFolder = workingFolder;
            // Both folders are handed over on each call, so Open works with the editor's current
            // ones. Its message is shown only when it fails.
            scripts.tools.programFolder = programFolder;
            std::string message;
            status = scripts.tools.Open(message) ? "Abri a pasta do projeto no VS Code." : message;
            break;
        }

        // ---- AI edits. ----
        case Command::ToggleAiEdits:
            aiMayEdit = !aiMayEdit;
            // Only switching off asks the shell to stop the AI; allowing edits again needs no
            // request.
            if (!aiMayEdit) shellRequests.stopAiRequest = true;
            status = aiMayEdit ? "A IA pode alterar o mapa de novo."
                               : "A IA foi parada: ela ainda lê o mapa, mas não altera nada até "
                                 "Executar > Permitir IA.";
            break;
        case Command::StopAi:
            // Sets the state instead of flipping it, so a second StopAi cannot let the AI back in.
            aiMayEdit = false;
            shellRequests.stopAiRequest = true;
            status =
                "A IA foi parada: o que ela tinha na fila foi recusado. Executar > Permitir "
                "IA a libera de novo.";
            break;

        // ---- Asset library. ----
        case Command::SetLibraryCategory:
            library.category = argument;
            // A new category shows another list, so an old offset could point past its end. The
            // filter commands below reset the same two offsets.
            libraryFilters.scroll = 0.0f;
            library.contentScroll = 0.0f;
            break;
        case Command::ToggleReadyOnly:
            libraryFilters.readyOnly = !libraryFilters.readyOnly;
            libraryFilters.scroll = 0.0f;
            library.contentScroll = 0.0f;
            break;
        case Command::SetLibraryKindFilter:
            libraryFilters.kind = std::clamp(argument, 0, 4);
            libraryFilters.scroll = 0.0f;
            library.contentScroll = 0.0f;
            break;
        case Command::SetLibrarySizeFilter:
            libraryFilters.size = std::clamp(argument, 0, 3);
            libraryFilters.scroll = 0.0f;
            library.contentScroll = 0.0f;
            break;
        case Command::ClearLibraryFilters:
            // Replaces the whole struct, so kind, size, the ready-only switch and the filter
            // scroll go back to their defaults together.
            libraryFilters = LibraryFilters{};
            status = "Filtros da biblioteca limpos.";
            break;
        case Command::PlaceAsset:
            if (ctx.world.runtime == nullptr) break;
            // The asset is looked up by id at this moment, because its index can change when the
            // library does. An id no longer there gives -1 and nothing is placed.
            if (const int index = AssetIndex(ctx, libraryContextAsset); index >= 0) {
                PickAsset(ctx, index);
            }
            break;
        case Command::SelectPlacements:
        case Command::PreviewAsset:
        case Command::ShowInExplorer:
        case Command::RenameAsset: {
            // These four commands share the same lookup of the asset under the context menu, and
            // each needs a loaded library.
            if (ctx.world.runtime == nullptr) break;
            const core::AssetLibrary& assets = ctx.Assets();
            const int index = AssetIndex(assets, libraryContextAsset);
            if (index < 0) break;
            const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
            // An asset without a name is called by its id in the texts.
            const std::string title = entry.name.empty() ? entry.id : entry.name;
            if (command == Command::PreviewAsset) {
                OpenViewer(ctx, index);
            } else if (command == Command::ShowInExplorer) {
                // The package's folder is revealed, not the manifest itself; an entry with no
                // manifest path does nothing.
                if (!entry.manifestPath.empty()) revealPath = entry.manifestPath.parent_path();
            } else if (command == Command::RenameAsset) {
                library.folderNameOpen = true;
                // Tells what Enter will do with the typed name: 0 makes a subfolder, 1 renames a
                // folder, 2 makes a folder for the selection and 3 renames an asset. The target
                // beside it holds the folder path or the asset id.
                libraryNameMode = 3;
                libraryNameTarget = entry.id;
                library.folderName = title;
                status = "Digite o novo nome de " + title +
                         " e tecle Enter. O id não muda, então o mapa fica igual.";
            } else {
                // The remaining command is SelectPlacements. It matches by asset id, so two assets
                // with the same display name are kept apart.
                FinishStroke(ctx);
                Cancel();
                backToObjects();
                selection.ids.clear();
                for (const core::SceneObject& object : doc.scene.objects) {
                    if (object.asset == entry.id) selection.ids.push_back(object.id);
                }
                const std::size_t n = selection.ids.size();
                status = n == 0 ? "Nenhuma colocação de " + title + " neste mapa."
                                : Count(n) + (n == 1 ? " colocação de " : " colocações de ") +
                                      title + " selecionada" + (n > 1 ? "s" : "") + " no mapa.";
            }
            break;
        }
        case Command::ToggleFavoriteAssets: {
            const std::vector<std::string> targets = AssetMenuTargets();
            // One target is toggled directly and leaves the library selection alone. Several
            // become the selection first, because FavoriteSelectedAssets works on that.
            if (targets.size() == 1) {
                ToggleFavorite(targets[0]);
            } else if (!targets.empty()) {
                library.selected = targets;
                FavoriteSelectedAssets(ctx);
            }
            break;
        }
        case Command::SetLayerRole:
            SetLayerRole(ctx, argument);
            break;
        case Command::MoveAssetsToFolder:
            // Row 1 is "Favoritos"; the folder rows move the packages.
            if (argument == 1) {
                FavoriteSelectedAssets(ctx);
            } else if (ctx.world.runtime != nullptr) {
                MoveSelectedAssets(ctx, LibraryFolderAt(ctx, argument));
            }
            break;
        case Command::SelectFolderAssets: {
            if (ctx.world.runtime == nullptr) break;
            const std::vector<std::string> list = CategoryList(ctx.Assets());
            // The first three entries of the category list are not treated as folders, so an index
            // below 3 is refused here and in the other folder commands.
            if (libraryContextCategory >= 3 &&
                libraryContextCategory < static_cast<int>(list.size())) {
                SelectFolderAssets(ctx, list[static_cast<std::size_t>(libraryContextCategory)]);
            }
            break;
        }
        case Command::MoveAssetsMenu:
            // The menu that follows works on the library selection, so the assets under the
            // context menu are put there before it opens. It takes the anchor of the current menu.
            library.selected = AssetMenuTargets();
            librarySelecting = true;
            Menu(28, menuPlace.anchor.x, menuPlace.anchor.y, 240.0f);
            break;
        case Command::NewFolderWithSelection:
            library.folderNameOpen = true;
            library.folderName.clear();
            // Mode 2 needs no target: the folder is new and the assets come from the selection.
            libraryNameMode = 2;
            libraryNameTarget.clear();
            status = "Digite o nome da pasta nova e tecle Enter: os " +
                     Count(library.selected.size()) + " selecionados vão para ela.";
            break;
        case Command::NewSubfolder:
        case Command::RenameFolder: {
            if (ctx.world.runtime == nullptr) break;
            const std::vector<std::string> list = CategoryList(ctx.Assets());
            if (libraryContextCategory < 3 ||
                libraryContextCategory >= static_cast<int>(list.size())) {
                break;
            }
            // Held by value, since the selected category and the name fields change below.
            const std::string folder = list[static_cast<std::size_t>(libraryContextCategory)];
            library.folderNameOpen = true;
            libraryNameTarget = folder;
            if (command == Command::NewSubfolder) {
                // The view moves to the parent folder, while libraryNameTarget keeps that parent's
                // path for when Enter is pressed.
                SelectCategory(ctx.Assets(), folder);
                libraryNameMode = 0;
                library.folderName.clear();
                status = "Digite o nome da pasta nova dentro de " + folder + " e tecle Enter.";
            } else {
                libraryNameMode = 1;
                const std::size_t slash = folder.rfind('/');
                // Only the last part of the path is offered for editing: props/rochas/grandes
                // starts as grandes. The full path stays in libraryNameTarget.
                library.folderName = slash == std::string::npos ? folder : folder.substr(slash + 1);
                status = "Digite o novo nome de " + folder + " e tecle Enter.";
            }
            break;
        }
        case Command::RecycleFolder: {
            const std::vector<std::string> list = CategoryList(ctx.Assets());
            if (libraryContextCategory >= 3 &&
                libraryContextCategory < static_cast<int>(list.size())) {
                RecycleFolder(ctx, list[static_cast<std::size_t>(libraryContextCategory)]);
            }
            break;
        }
        case Command::RecycleAssets:
            // RecycleSelectedAssets takes its list from the selection, so the context menu's
            // targets replace it first.
            library.selected = AssetMenuTargets();
            librarySelecting = true;
            RecycleSelectedAssets(ctx);
            break;
        case Command::EditAsset:
            assetStudioRequest = true;
            // The request carries the asset under the context menu; OpenAssetEditor below clears
            // this field so that no earlier asset is opened.
            assetStudioAsset = libraryContextAsset;
            break;
        case Command::OpenAssetEditor:
            assetStudioRequest = true;
            assetStudioAsset.clear();
            break;

        // ---- Help. ----
        case Command::ShowShortcuts:
            FinishStroke(ctx);
            // The window opens over the editor, so the stroke is ended first and the menu that led
            // here is closed.
            shortcuts.shortcutsOpen = true;
            menus.openMenu = -1;
            break;
        case Command::ShowAbout:
            FinishStroke(ctx);
            aboutOpen = true;
            menus.openMenu = -1;
            break;
        case Command::PlayIntro:
            FinishStroke(ctx);
            shellRequests.introRequest = true;
            menus.openMenu = -1;
            break;
        case Command::ToggleIntroAtStart:
            introSetting = !introSetting;
            status = introSetting ? "A abertura toca quando o editor abrir."
                                  : "O editor abre direto, sem a abertura. Ajuda > Ver a "
                                    "abertura toca quando quiser.";
            break;
        case Command::ShowDocumentation: {
            const std::filesystem::path app = core::ApplicationDirectory();
            // Looks first two levels above the program, then beside it. For a program in
            // quorin/build/bin the first place is quorin/docs/world_editor.
            const std::filesystem::path a =
                app.parent_path().parent_path() / "docs" / "world_editor";
            const std::filesystem::path b = app / "docs";
            std::error_code error;
            // The error code form does not throw, so a path that cannot be checked falls through
            // to the next place.
            if (std::filesystem::exists(a, error) && !error) {
                // The first place reveals its README file; the second reveals the folder itself.
                revealPath = a / "README.md";
                status = "Documentação do editor: " + a.string() + ".";
            } else if (std::filesystem::exists(b, error)) {
                revealPath = b;
                status = "Documentação: " + b.string() + ".";
            } else {
                status =
                    "A documentação não acompanha esta cópia da engine: ela fica em "
                    "docs/world_editor no repositório da QUORIN.";
            }
            break;
        }
        case Command::OpenPalette:
            OpenPalette(ctx);
            break;
        default:
            break;
    }
}

}  // namespace quorin::editor
