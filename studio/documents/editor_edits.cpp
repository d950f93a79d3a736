// What the frame update's fields and drops end in: the rename, the hierarchy
// search's selection, the preset and panel names, the model imports and their
// reports; and the panels' scene copy and single-object edits.

#include <algorithm>

#include "authoring/service/core/authoring_service.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/assets/library_jobs.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"

namespace quorin::editor {

// The rename's commit: trailing blanks dropped, one undo step.
void MapEditor::CommitRenameNow(EditorContext& ctx) {
    const int id = gesture.renameTarget;
    gesture.renameTarget = 0;
    std::string name = textBuffer;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const core::SceneObject* object = ctx.document.Find(id);
    if (!object || object->name == name) return;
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
    const std::string message =
        out.error.Has("message") ? out.error.At("message").TextOr("") : std::string();
    return message.empty() ? std::string("motivo desconhecido") : message;
}

}  // namespace

// Reports the import jobs that ended since the last frame, in their order.
void MapEditor::FollowImports(EditorContext& ctx) {
    if (!authoring) return;
    // Groupings first, then imports: the later report of a frame stays.
    FollowComposes(ctx);
    std::erase_if(importJobs, [&](std::uint64_t job) {
        authoring::Outcome out;
        if (!authoring->JobOutcome(job, out)) return false;
        status = DescribeImport(out);
        return true;
    });
}

void MapEditor::CommitFolderNameNow(EditorContext& ctx) {
    if (ctx.world.runtime == nullptr) {
        library.folderNameOpen = false;
        return;
    }
    CommitFolderName(ctx);
}

void MapEditor::SelectSearchMatches(EditorContext& ctx) { SelectSearchResults(ctx); }

void MapEditor::SaveBrushPresetNow() { SaveBrushPreset(); }

void MapEditor::CommitPanelName(EditorContext& ctx) {
    if (terrain.renamingLayer) {
        CommitLayerName(ctx);
    } else {
        CommitSpeciesName(ctx);
    }
}

core::Scene& MapEditor::PanelScene(EditorContext& ctx) {
    const bool open = DocumentGestureOpen();
    if (!pointerOverPanels && !open && panelSceneClean && panelSceneDocument == &ctx.document &&
        panelSceneRevision == ctx.document.revision) {
        return panelScene;
    }
    panelScene = ctx.document.scene;
    panelSceneDocument = &ctx.document;
    panelSceneRevision = ctx.document.revision;
    panelSceneClean = !pointerOverPanels && !open;
    return panelScene;
}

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
        if (!fieldStroke.open) fieldStroke.BeginInPlace(ctx.document);
        give(ctx.document.scene);
        syncRequested = true;
        return;
    }
    core::Scene next = ctx.document.scene;
    give(next);
    const int dropped = core::RemoveDanglingJoints(next);
    if (!core::Valid(next)) {
        status = "A posição deve ficar dentro da área do mapa.";
        return;
    }
    if (!ctx.document.Apply(std::move(next)) || dropped == 0) return;
    status = std::to_string(dropped) +
             (dropped == 1 ? " junta dependia deste corpo e saiu junto."
                           : " juntas dependiam deste corpo e saíram junto.") +
             " Ctrl Z desfaz.";
}

}  // namespace quorin::editor
