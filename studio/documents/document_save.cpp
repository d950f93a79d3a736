// How edits reach the document and how the open map reaches the disk: the one
// commit path, save and save-as, the per-frame autosave, the recovery offer
// and the question asked before a map with unsaved changes is left.

#include <algorithm>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "authoring/service/inspection/world_session.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/documents/backups.h"
#include "studio/documents/item_list.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// Save and SaveAs fall back to this text when the map is not writable and mapUnreadable holds no
// more specific reason.
constexpr const char* kRefusedSave =
    "Arquivo inválido: abra outro mapa ou crie um novo por Projeto > Abrir mapas.";
constexpr const char* kCancelled = "Cancelado: o mapa continua aberto, com as alterações.";
// The same cap limits both the reading of the list and each push onto it.
constexpr std::size_t kRecentMaps = 8;
// Eight quoted paths: a file far past this is no recent list, and is not read whole.
constexpr std::uint64_t kRecentMapsSizeLimit = 1024 * 1024;
constexpr int kKeyEscape = 256, kKeyEnter = 257, kKeyKeypadEnter = 335;

// Lists written by earlier versions, which kept a project found in the
// working folder relative, name its maps relative to that folder
// ("maps/mundo.scene"). Such an entry is the same map as `path`, now
// remembered by its absolute path, and goes, so that the map is not listed
// twice.
void DropRelativeNamesOf(std::vector<std::string>& items, const std::filesystem::path& path) {
    // std::filesystem::absolute resolves entries against the current working folder, so only an
    // absolute `path` gives the comparison a fixed side.
    if (!path.is_absolute()) return;
    // The normal form is purely textual: "." and ".." are folded without asking the disk, so two
    // spellings that differ through a symbolic link still count as different maps.
    const std::filesystem::path absolute = path.lexically_normal();
    std::erase_if(items, [&](const std::string& item) {
        // The bytes go through u8string so that the path is read as UTF-8 and not in the
        // platform's narrow encoding, which would garble accented names on Windows.
        const std::filesystem::path named(std::u8string(item.begin(), item.end()));
        if (named.empty() || named.is_absolute()) return false;
        std::error_code failed;
        // With /work as the working folder, "maps/mundo.scene" becomes /work/maps/mundo.scene and
        // is dropped if that is the map. An entry that cannot be resolved is kept.
        const std::filesystem::path resolved = std::filesystem::absolute(named, failed);
        return !failed && resolved.lexically_normal() == absolute;
    });
}

const char* LeaveLine(SessionLeave leave) {
    switch (leave) {
        case SessionLeave::CloseEditor:
            return "O editor vai fechar.";
        case SessionLeave::OpenMap:
            return "Outro mapa vai ser aberto no lugar deste.";
        case SessionLeave::NewMap:
            return "Um mapa novo vai ser criado e aberto no lugar deste.";
        case SessionLeave::None:
            break;
    }
    return "";
}

// ".scene" is added unless the file name already ends in exactly that
// extension; a leading dot alone is no extension.
std::filesystem::path WithSceneExtension(std::filesystem::path target) {
    const std::string name = core::Utf8Of(target.filename());
    const std::size_t dot = name.rfind('.');
    // compare gives 0 only for an exact match, so "a.scene" stays, while "a" becomes "a.scene",
    // "a.v2" becomes "a.v2.scene", "a.SCENE" becomes "a.SCENE.scene" and ".scene" becomes
    // ".scene.scene".
    if (dot == std::string::npos || dot == 0 || name.compare(dot, std::string::npos, ".scene")) {
        target += ".scene";
    }
    return target;
}

}  // namespace

// Takes a whole edited scene. During a moved drag or an open field stroke it overwrites the
// document's scene directly; otherwise the scene goes through Apply, where refreshTerrain plays no
// part.
void MapEditor::Commit(EditorContext& ctx, core::Scene&& scene, bool refreshTerrain) {
    // The caller may hand back the very scene PanelScene lent out. Once edited, and perhaps moved
    // from below, that copy no longer mirrors the document, so the next PanelScene call must copy
    // afresh.
    if (&scene == &panelScene) panelSceneClean = false;
    const bool dragging = widgets.draggedId >= 0 && widgets.dragMoved;
    if (dragging || fieldStroke.open) {
        // Begin has to come before the assignment below, which overwrites the state the stroke
        // starts from.
        fieldStroke.Begin(ctx.document);
        // The drag edits the document in place; the stroke keeps its start.
        ctx.document.scene = scene;
        if (refreshTerrain) {
            syncRequested = true;
            ctx.UpdateTerrain();
        }
        return;
    }
    ctx.document.Apply(std::move(scene));
}

bool MapEditor::Save(core::World& world, ChangedMapSave changed) {
    return Save(Context(world), changed);
}

// Returns true only when the save went through. ResolveLeave and ResolveReplace leave the map on
// that answer, so every refusal, conflict or failure must return false, with the reason in status
// or in an opened question.
bool MapEditor::Save(EditorContext& ctx, ChangedMapSave changed) {
    // An unfinished stroke is closed first so that its edits are part of what gets written.
    FinishStroke(ctx);
    // Reset on each save, so the flag speaks of the latest attempt; MeetChangeOnDisk raises it
    // again.
    saveFoundChange = false;
    if (PartitionedWorld()) {
        // Counted before the save, so the message can tell how many cells were waiting to be
        // written.
        const std::size_t dirty = worldSession->DirtyCells().size();
        const core::Error error =
            worldSession->Save(ctx.document, changed == ChangedMapSave::Replace);
        // Tested before the error, so that a conflict with the disk leads to the question or
        // refusal in MeetChangeOnDisk and not to a plain failure message.
        if (worldSession->changed_on_disk) {
            MeetChangeOnDisk(changed);
            return false;
        }
        if (!error.Ok()) {
            status = "Falha ao salvar o mundo: " + error.message +
                     ". As alterações continuam no editor.";
            return false;
        }
        status = "Mundo salvo: " + ctx.document.scene.name + " (" + std::to_string(dirty) +
                 (dirty == 1 ? " célula)." : " células).");
        return true;
    }
    const EditorSession::SaveResult saved =
        session.Save(ctx.document, mapPath, mapWritable, changed == ChangedMapSave::Replace);
    // The three outcomes are tested from the most specific to the general: a refusal or a conflict
    // would otherwise be reported as an ordinary write failure.
    if (saved.refused) {
        status = mapUnreadable.empty() ? kRefusedSave : UnreadableMapRefusal();
        return false;
    }
    if (saved.changedOnDisk) {
        MeetChangeOnDisk(changed);
        return false;
    }
    if (!saved.saved) {
        status = "Falha ao salvar: " + saved.message + " Suas alterações continuam no editor.";
        return false;
    }
    status = "Mapa salvo: " + core::Utf8Of(mapPath.filename()) + ".";
    // A missing backup does not undo the save: the map is on disk, so the result stays true and
    // the message only gains a warning.
    if (!saved.backupOk) status += " Sem cópia de segurança: " + saved.backupMessage;
    RefreshBackups();
    return true;
}

bool MapEditor::SaveAs(core::World& world, const std::filesystem::path& target) {
    return SaveAs(Context(world), target);
}

// Writes the document to another file and moves the editor there. The state tied to the path
// (mapPath, the hold, the bookmarks path, the recent list, the backups) changes only after the
// write succeeds, so a failure leaves the editor on its former file.
bool MapEditor::SaveAs(EditorContext& ctx, std::filesystem::path target) {
    FinishStroke(ctx);
    if (PartitionedWorld()) {
        status =
            "Um mundo particionado é uma pasta de células e não tem Salvar como. Salve com "
            "Ctrl S.";
        return false;
    }
    // A map that was refused for saving is refused here too: choosing another name does not get
    // round mapWritable.
    if (!mapWritable) {
        status = mapUnreadable.empty() ? kRefusedSave : UnreadableMapRefusal();
        return false;
    }
    // Returns without touching status, so a caller that can receive an empty choice has to word
    // its own message, as ResolveReplace does.
    if (target.empty()) return false;
    target = WithSceneExtension(std::move(target));
    // A file the person picked to save as is theirs to replace, changed or not.
    const EditorSession::SaveResult saved = session.Save(ctx.document, target, true, true);
    if (!saved.saved) {
        status = "Falha ao salvar como " + core::Utf8Of(target.filename()) + ": " + saved.message +
                 " O mapa continua em " + core::Utf8Of(mapPath.filename()) + ".";
        return false;
    }
    mapPath = target;
    // The hold is requested only in an interactive editor; otherwise the short circuit leaves
    // mapHeldElsewhere false.
    mapHeldElsewhere = interactive && !session.HoldMap(mapPath);
    bookmarksPath = mapPath;
    std::string viewsError;
    const bool anyView = std::any_of(bookmarks.begin(), bookmarks.end(),
                                     [](const CameraBookmark& b) { return b.filled; });
    bool viewsOk = true;
    // Views are written beside the new map only if at least one slot is filled and the bookmarks
    // were readable. With nothing to copy, viewsOk stays true and no warning appears.
    if (anyView && bookmarksReadable) {
        viewsOk = core::WriteFileReplacing(CameraBookmarksPath(mapPath),
                                           WriteCameraBookmarks(bookmarks), viewsError);
    }
    // RememberRecentMap appends its complaint to status. Clearing first isolates that text in
    // listNote, which is put back at the end; otherwise the message assigned below would erase it.
    status.clear();
    RememberRecentMap();
    const std::string listNote = status;
    status = "Mapa salvo como " + core::Utf8Of(mapPath.filename()) +
             ": o editor continua neste arquivo.";
    if (!saved.backupOk) status += " Sem cópia do arquivo substituído: " + saved.backupMessage;
    if (!viewsOk) status += " As vistas guardadas não foram copiadas: " + viewsError;
    status += listNote;
    RefreshBackups();
    return true;
}

// With the session disabled the list is emptied, so entries of an earlier map do not linger.
void MapEditor::RefreshBackups() {
    if (session.enabled) {
        backupList = Backups(mapPath);
    } else {
        backupList.clear();
    }
}

void MapEditor::Autosave(core::World& world, float seconds) { Autosave(Context(world), seconds); }

// Runs each frame with the seconds elapsed. A partitioned world keeps its own clock here and
// checkpoints its cells; a single map leaves the timing to the session.
void MapEditor::Autosave(EditorContext& ctx, float seconds) {
    // True while a brush stroke, a field stroke or a drag that has moved is under way, so no
    // checkpoint captures a half-made edit.
    const bool busy =
        brushes.stroke.open || fieldStroke.open || (widgets.draggedId >= 0 && widgets.dragMoved);
    if (PartitionedWorld()) {
        autosaveClock += seconds;
        // The clock keeps counting while the document is clean or busy and is not reset by this
        // return. If the interval runs out during a drag, the checkpoint is made on the first free
        // frame after it.
        if (autosaveClock < EditorSession::kAutosaveSeconds || !ctx.document.Dirty() || busy) {
            return;
        }
        // Reset before the outcome is known, so a failing checkpoint is tried again after a full
        // interval and not on every frame.
        autosaveClock = 0.0f;
        const core::WriteResult written = worldSession->Checkpoint(ctx.document);
        if (written.code != 0) {
            status = "O salvamento automático do mundo falhou: " + written.message +
                     ". Salve com Ctrl S.";
        }
        return;
    }
    std::string message;
    // Only result 2 is a failure to report; any other result leaves status as it was.
    if (session.Autosave(ctx.document, mapPath, mapWritable, busy, seconds, message) == 2) {
        status = "O salvamento automático falhou: " + message + " Salve com Ctrl S.";
    }
}

void MapEditor::OfferRecovery() {
    std::string message;
    switch (session.OfferRecovery(mapPath, mapWritable, message)) {
        case 2:
            status =
                "Um checkpoint automático ilegível deste mapa foi guardado em Projeto > "
                "Cópias de segurança.";
            break;
        case 3:
            status = "Há um checkpoint automático ilegível em " +
                     core::Utf8Of(session.recoveryFile) + ": " + message;
            break;
        case 4:
            // Of these results, 4 is the one that puts a question to the user, so typing, menus
            // and drags are dropped; the others only set a message.
            ClearForQuestion();
            status = "Este mapa tem alterações não salvas de uma sessão que não terminou.";
            break;
        case 5:
            status = "Há alterações não salvas deste mapa em " +
                     core::Utf8Of(session.recoveryFile) + ", mas o arquivo do mapa é inválido.";
            break;
        default:
            break;
    }
}

void MapEditor::ResolveRecovery(core::World& world, SessionRecoveryChoice choice) {
    ResolveRecovery(Context(world), choice);
}

void MapEditor::ResolveRecovery(EditorContext& ctx, SessionRecoveryChoice choice) {
    // A choice that arrives when no recovery question is open is ignored.
    if (!session.recoveryOpen) return;
    // Recovering replaces the scene, so open gestures end first and the selection is emptied: its
    // ids might not exist in the recovered scene. Opening the saved map needs none of this.
    if (choice == SessionRecoveryChoice::Recover) {
        FinishStroke(ctx);
        Cancel();
        selection.ids.clear();
    }
    std::string message;
    switch (session.ResolveRecovery(ctx.document, mapPath, choice, message)) {
        case 1:
            status = "Alterações recuperadas. Ctrl Z volta ao mapa salvo; Ctrl S grava.";
            break;
        case 2:
            status = "O checkpoint já era igual ao mapa salvo.";
            break;
        case 3:
            status = "Mapa salvo aberto. O checkpoint ficou em Projeto > Cópias de segurança.";
            break;
        case 4:
            status = "Mapa salvo aberto, mas o checkpoint não pôde ser guardado: " + message;
            break;
        case 5:
            status =
                "A recuperação falhou: o checkpoint não forma um mapa válido. Ele ficou em "
                "Projeto > Cópias de segurança, e o mapa salvo continua aberto.";
            break;
        case 6:
            status = "A recuperação falhou: o checkpoint não forma um mapa válido e continua em " +
                     core::Utf8Of(session.recoveryFile) + " (" + message +
                     ") O mapa salvo continua aberto.";
            break;
        default:
            break;
    }
    // The notice goes in front because the cases above have overwritten status. substr(1) drops
    // its first character, so HeldNotice must return a non-empty string here.
    if (mapHeldElsewhere) status = HeldNotice().substr(1) + " " + status;
}

// Handles a save that found the disk changed. Refuse only explains why nothing was written; other
// modes open the replace question, which ResolveReplace answers later.
void MapEditor::MeetChangeOnDisk(ChangedMapSave changed) {
    saveFoundChange = true;
    // A world has no other place to save to: its question offers no "salvar como".
    const bool world = PartitionedWorld();
    const std::string subject =
        world ? "O mundo " + WorldFolderName() : "O arquivo " + core::Utf8Of(mapPath.filename());
    if (changed == ChangedMapSave::Refuse) {
        status = subject +
                 " mudou no disco depois que este editor o abriu ou salvou (outro editor ou "
                 "programa " +
                 (world ? "o salvou" : "gravou nele") +
                 "): o salvamento pedido pela IA não foi feito. Salve com Ctrl S para escolher "
                 "entre " +
                 (world ? "substituir ou cancelar." : "salvar como, substituir ou cancelar.");
        return;
    }
    ClearForQuestion();
    session.replaceOpen = true;
    // UpdatePrompt ignores keys until the prompt has been drawn, so the key press that led here
    // cannot answer a question nobody has seen.
    session.promptDrawn = false;
    status = subject + " mudou no disco depois que este editor o abriu ou salvou: " +
             (world ? "substitua ou cancele." : "salve como, substitua ou cancele.");
}

std::string MapEditor::WorldFolderName() const {
    return core::Utf8Of(worldSession->streamer.Store().paths.root.filename());
}

// Closes menus and releases text focus, search typing and widget drags, so that the next keys and
// clicks belong to the question. The value -1 stands for none.
void MapEditor::ClearForQuestion() {
    menus.openMenu = -1;
    textField = -1;
    uiTextFocus = false;
    outliner.outlinerSearchTyping = false;
    widgets.draggedId = -1;
    widgets.typingId = -1;
}

// Shared entrance for closing, opening and creating. The session keeps the kind, target and scene
// as a pending leave; with nothing unsaved it is carried out at once, otherwise it waits for
// ResolveLeave.
void MapEditor::RequestLeave(EditorContext& ctx, SessionLeave kind, std::filesystem::path target,
                             core::Scene scene) {
    // Gestures are ended before BeginLeave looks at the document, so that edits still in a stroke
    // count as unsaved changes.
    FinishStroke(ctx);
    Cancel();
    widgets.draggedId = -1;
    FinishFieldStroke(ctx);
    bool dirty = session.BeginLeave(ctx.document, kind, std::move(target), std::move(scene));
    // Cells of a partitioned world can be unsaved even when the document itself reports no change,
    // so they also force the question.
    if (PartitionedWorld() && !worldSession->DirtyCells().empty()) dirty = true;
    if (!dirty) {
        FinishLeave();
        return;
    }
    ClearForQuestion();
    status = "Há alterações não salvas: salve, descarte ou cancele.";
}

void MapEditor::ResolveLeave(core::World& world, SessionLeaveChoice choice) {
    ResolveLeave(Context(world), choice);
}

void MapEditor::ResolveLeave(EditorContext& ctx, SessionLeaveChoice choice) {
    if (session.leave == SessionLeave::None) return;
    switch (choice) {
        case SessionLeaveChoice::Save:
            // Save may itself open the replace question. The leave then stays pending, and
            // ResolveReplace completes or cancels it.
            if (Save(ctx)) {
                FinishLeave();
            } else if (session.replaceOpen) {
                session.leaveError.clear();  // the replace question answers for the leave
            } else {
                // The leave stays pending, and the failed save's message becomes the reason kept
                // with the question.
                session.leaveError = status;
            }
            break;
        case SessionLeaveChoice::Discard:
            // The world session keeps its own unsaved cells, which must be dropped before the
            // leave goes ahead.
            if (PartitionedWorld()) worldSession->DiscardUnsaved();
            FinishLeave();
            break;
        case SessionLeaveChoice::Cancel:
            session.CancelLeave();
            status = kCancelled;
            break;
    }
}

void MapEditor::ResolveReplace(EditorContext& ctx, SessionReplaceChoice choice) {
    if (!session.replaceOpen) return;
    // Lowered before any saving, because Save can raise it again through MeetChangeOnDisk.
    session.replaceOpen = false;
    const std::string kept =
        "Nada foi gravado: " +
        (PartitionedWorld() ? "o mundo " + WorldFolderName() : core::Utf8Of(mapPath.filename())) +
        " continua como o outro editor ou programa o deixou, e as suas "
        "alterações continuam no editor.";
    bool saved = false;
    switch (choice) {
        case SessionReplaceChoice::Replace:
            saved = Save(ctx, ChangedMapSave::Replace);
            break;
        case SessionReplaceChoice::SaveAs: {
            std::string error;
            // An empty path without an error means that no destination was chosen. Both that and a
            // picker error leave `saved` false, and status says that nothing was written.
            const std::filesystem::path chosen = ctx.files.PickSceneDestination(mapPath, error);
            if (!error.empty()) {
                status = error + " " + kept;
            } else if (chosen.empty()) {
                status = kept;
            } else {
                saved = SaveAs(ctx, chosen);
            }
            break;
        }
        case SessionReplaceChoice::Cancel:
            status = kept;
            break;
    }
    // Without a pending leave the question came from a plain save and is now settled. Otherwise a
    // successful save completes the leave, Cancel drops it too, and a failure returns to the leave
    // question.
    if (session.leave == SessionLeave::None) return;
    if (saved) {
        FinishLeave();
    } else if (choice == SessionReplaceChoice::Cancel) {
        session.CancelLeave();
    } else {
        // Back to the leave question, which now says why nothing was saved.
        session.promptDrawn = false;
        session.leaveError = status;
    }
}

void MapEditor::FinishLeave() {
    EditorSession::PendingLeave pending = session.FinishLeave();
    switch (pending.leave) {
        case SessionLeave::OpenMap:
            // Nothing is loaded here: setting mapToOpen only records the request, and the current
            // map stays in place until it is acted on.
            mapToOpen = pending.target;
            status = "Abrindo mapa...";
            break;
        case SessionLeave::NewMap:
            // If creation fails, mapToOpen is not set, so the current map stays open and status
            // carries the error.
            CreateMapFile(pending.scene);
            break;
        default:
            break;
    }
}

bool MapEditor::CreateMapFile(const core::Scene& scene) {
    std::filesystem::path created;
    std::string error;
    // The current map serves as anchor, so the new file is created in the same folder.
    if (!files.CreateMap(mapPath, scene, created, error)) {
        status = error;
        return false;
    }
    mapToOpen = created;
    status = "Mapa criado. Abrindo...";
    return true;
}

void MapEditor::RequestClose(core::World& world) { RequestClose(Context(world)); }

void MapEditor::RequestClose(EditorContext& ctx) {
    if (session.CloseWithoutQuestion()) return;
    RequestLeave(ctx, SessionLeave::CloseEditor, {}, core::Scene{});
}

void MapEditor::RequestOpenMap(core::World& world, const std::filesystem::path& path) {
    RequestOpenMap(Context(world), path);
}

void MapEditor::RequestOpenMap(EditorContext& ctx, const std::filesystem::path& path) {
    RequestLeave(ctx, SessionLeave::OpenMap, path, core::Scene{});
}

// Answers the open question from the keyboard. When pressedKeys is given, it replaces the live
// input entirely, even if the list is empty.
void MapEditor::UpdatePrompt(EditorContext& ctx, const std::vector<int>* pressedKeys) {
    if (!session.promptDrawn) return;
    auto pressed = [&](int key) {
        if (pressedKeys) {
            return std::find(pressedKeys->begin(), pressedKeys->end(), key) != pressedKeys->end();
        }
        return core::platform::ApplicationInput().KeyPressed(key);
    };
    // A world has no other place to save to, and Enter never replaces what
    // another editor saved.
    const bool worldReplace = session.replaceOpen && PartitionedWorld();
    // Enter picks button 0: recover, save as or save. For a world, button 0 is Replace, so Enter
    // is left without effect there.
    if ((pressed(kKeyEnter) || pressed(kKeyKeypadEnter)) && !worldReplace) {
        ChoosePrompt(ctx, 0);
    } else if (pressed(kKeyEscape) && session.replaceOpen) {
        // A replace question can sit on top of a pending leave, so it takes Escape first;
        // cancelling it also cancels the leave. Escape does nothing on the recovery question.
        ResolveReplace(ctx, SessionReplaceChoice::Cancel);
    } else if (pressed(kKeyEscape) && !session.recoveryOpen &&
               session.leave != SessionLeave::None) {
        ResolveLeave(ctx, SessionLeaveChoice::Cancel);
    }
}

void MapEditor::ChoosePrompt(core::World& world, int button) {
    ChoosePrompt(Context(world), button);
}

// Maps a button index to the choice of the open question. The order of tests and the button
// numbers must match CurrentPrompt, or a click would answer something other than what is shown.
void MapEditor::ChoosePrompt(EditorContext& ctx, int button) {
    if (session.recoveryOpen) {
        ResolveRecovery(
            ctx, button > 0 ? SessionRecoveryChoice::OpenSaved : SessionRecoveryChoice::Recover);
    } else if (session.replaceOpen && PartitionedWorld()) {
        ResolveReplace(ctx,
                       button == 0 ? SessionReplaceChoice::Replace : SessionReplaceChoice::Cancel);
    } else if (session.replaceOpen) {
        // The index is cast straight to the enum, so its values must follow the button order: save
        // as 0, replace 1, cancel 2. Out-of-range indices are clamped, so 7 becomes 2 and -1
        // becomes 0.
        ResolveReplace(ctx, static_cast<SessionReplaceChoice>(std::clamp(button, 0, 2)));
    } else if (session.leave != SessionLeave::None) {
        // The same cast applies to the leave question, whose buttons run save, discard, cancel.
        ResolveLeave(ctx, static_cast<SessionLeaveChoice>(std::clamp(button, 0, 2)));
    }
}

// Builds the text of the highest-ranking open question: recovery, then replace, then leave. With
// none open, the prompt comes back with no title, lines or buttons set here.
MapEditor::Prompt MapEditor::CurrentPrompt(const EditorContext& ctx) const {
    Prompt prompt;
    const std::string& name = ctx.document.scene.name;
    if (session.recoveryOpen) {
        prompt.title = "Recuperar o trabalho não salvo em \"" + name + "\"?";
        prompt.lines = {
            "O editor fechou sem salvar este mapa. O salvamento automático guardou "
            "as alterações " +
                session.recoveryDetail + ".",
            "Recuperar as coloca sobre o mapa salvo, que só muda com Ctrl S. Abrir "
            "o salvo guarda o checkpoint em Projeto > Cópias de segurança."};
        prompt.buttons = {"Recuperar", "Abrir o salvo"};
    } else if (session.replaceOpen && PartitionedWorld()) {
        prompt.title = "Substituir o mundo \"" + WorldFolderName() + "\", que mudou no disco?";
        prompt.lines = {
            "Outro editor ou programa salvou este mundo depois que este editor o abriu ou "
            "salvou. Substituir grava as células alteradas aqui por cima das de lá; as outras "
            "células ficam como foram salvas.",
            "Cancelar não grava nada."};
        prompt.buttons = {"Substituir", "Cancelar"};
    } else if (session.replaceOpen) {
        const std::string file = core::Utf8Of(mapPath.filename());
        prompt.title = "Substituir \"" + file + "\", que mudou no disco?";
        prompt.lines = {
            std::string("Outro editor ou programa gravou neste arquivo depois que este editor o "
                        "abriu ou salvou. Substituir grava este mapa por cima, e o que foi "
                        "gravado lá sai do arquivo") +
                (session.enabled ? " (uma cópia fica em Projeto > Cópias de segurança)." : "."),
            "Salvar como grava em outro arquivo e deixa este como está; Cancelar não grava "
            "nada."};
        prompt.buttons = {"Salvar como", "Substituir", "Cancelar"};
    } else if (session.leave != SessionLeave::None) {
        prompt.title = "Salvar as alterações em \"" + name + "\"?";
        prompt.lines = {LeaveLine(session.leave),
                        "O que mudou desde o último salvamento se perde se não for salvo."};
        prompt.buttons = {"Salvar", "Não salvar", "Cancelar"};
    }
    return prompt;
}

bool MapEditor::LoadRecentMaps(const std::filesystem::path& file) {
    recentMaps.clear();
    recentMapsPath = file;
    recentMapsReadable = true;
    std::string text;
    std::string refusal;
    const EditorFiles::TextReadResult read =
        files.ReadText(file, kRecentMapsSizeLimit, text, &refusal);
    // A missing file is no error: the list starts empty and stays writable, so the first
    // remembered map can create it.
    if (read != EditorFiles::TextReadResult::Missing) {
        std::istringstream in(text);
        if (read == EditorFiles::TextReadResult::Unreadable ||
            !ReadItemList(in, kRecentTag, kRecentMaps, recentMaps)) {
            // A failed parse may have left some entries behind, so they go. The lowered flag then
            // stops RememberRecentMap from overwriting a file whose contents could not be read.
            recentMaps.clear();
            recentMapsReadable = false;
            status += " A lista de mapas recentes em " + core::Utf8Of(file.filename()) +
                      " não pôde ser lida; o arquivo ficou como estava e nada será gravado nele "
                      "nesta sessão.";
            if (!refusal.empty()) status += " " + refusal;
        }
    }
    // The open map is listed in either case; after a failed read it is remembered in memory only.
    RememberRecentMap();
    return recentMapsReadable;
}

void MapEditor::RememberRecentMap() { RememberRecentMap(mapPath); }

void MapEditor::RememberRecentMap(const std::filesystem::path& path) {
    if (path.empty()) return;
    // The copy lets an unchanged list be recognised below, which spares a write when the map is
    // already where PushRecent would put it.
    const std::vector<std::string> before = recentMaps;
    // Relative duplicates go before the push, so they do not take up one of the eight places.
    DropRelativeNamesOf(recentMaps, path);
    PushRecent(recentMaps, core::Utf8Of(path), kRecentMaps);
    // The list in memory is already updated at this point; only the write to disk is skipped.
    if (recentMaps == before || recentMapsPath.empty() || !recentMapsReadable) return;
    std::string error;
    if (!files.WriteText(recentMapsPath, WriteItemList(kRecentTag, recentMaps), error)) {
        status += " A lista de mapas recentes não foi gravada: " + error;
    }
}

}  // namespace quorin::editor
