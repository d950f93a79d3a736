// Hierarchy moves: re-parenting and reordering objects in the scene's list,
// every moved object keeping its place in the world, as one undo step.

#include <algorithm>

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"

namespace quorin::editor {

// Changes only the parent; Keep never reads the anchor, so 0 serves as a filler.
void MapEditor::SetParent(EditorContext& ctx, const std::vector<int>& ids, int parent) {
    MoveInHierarchy(ctx, ids, parent, 0, ListPlace::Keep);
}

// Checks the whole request first, then builds the moved objects and edits a copy of the scene,
// which reaches the document through a single Apply. The early returns leave the list as it was
// once the running stroke is finished.
void MapEditor::MoveInHierarchy(EditorContext& ctx, const std::vector<int>& ids, int parent,
                                int anchor, ListPlace place) {
    FinishStroke(ctx);
    if (ids.empty()) return;
    core::SceneDocument& doc = ctx.document;
    // One locked object refuses the whole move, so a selection is never split. Unknown ids pass
    // here and are skipped below.
    for (int id : ids) {
        const core::SceneObject* o = doc.Find(id);
        if (o != nullptr && o->locked) {
            status = "Um objeto travado não troca de pai nem de lugar na lista: destrave primeiro.";
            return;
        }
    }
    const core::SceneObject* parentObject = nullptr;
    if (parent != 0) {
        parentObject = doc.Find(parent);
        if (parentObject == nullptr) return;
        // Prevents a cycle: object 3 cannot go under 7 when 7 already sits somewhere below 3.
        if (Contains(ids, parent) || Contains(Descendants(doc.scene, ids), parent)) {
            status = "Um objeto não pode ficar dentro de si mesmo nem de quem está dentro dele.";
            return;
        }
    }
    // The anchor must be an object that stays, because the moved ones are erased before it is
    // looked up.
    if (place == ListPlace::Before || place == ListPlace::After) {
        if (doc.Find(anchor) == nullptr || Contains(ids, anchor)) return;
    }
    const core::GroundHeight height = [&ctx](float x, float z) { return ctx.Height(x, z); };
    core::ObjectPose parentPose;
    if (parentObject != nullptr && !core::WorldPose(doc.scene, *parentObject, height, parentPose)) {
        // If the parent has no world pose, the default pose is used, the same as for a move to the
        // top level.
        parentPose = core::ObjectPose{};
    }
    const core::ObjectPose inverse = core::Inverse(parentPose);
    std::vector<core::SceneObject> moved;
    int reparented = 0;
    for (int id : ids) {
        const core::SceneObject* o = doc.Find(id);
        if (o == nullptr) continue;
        core::SceneObject copy = *o;
        // Objects already under this parent keep their local values untouched and count as merely
        // reordered.
        if (copy.parent != parent) {
            ++reparented;
            // Read from the unchanged document, so the result for one object does not depend on
            // others moved before it.
            const core::SceneObject proxy = WorldProxy(doc.scene, *o, height);
            if (parent != 0) {
                copy.parent = parent;
                copy = FromProxy(proxy, copy, inverse, height);
            } else {
                copy = proxy;
            }
        }
        // The block follows the order of ids, not the order the objects had in the list.
        moved.push_back(std::move(copy));
    }
    core::Scene next = doc.scene;
    if (place == ListPlace::Keep) {
        PlaceObjects(next, moved);
    } else {
        // Erasing comes first so that the index found below fits the shortened list. Moving 1
        // after 3 in 1, 2, 3, 4 leaves 2, 3, 4, finds 3 at index 1, inserts at 2 and gives 2, 3,
        // 1, 4.
        std::erase_if(next.objects,
                      [&](const core::SceneObject& o) { return Contains(ids, o.id); });
        std::size_t at = next.objects.size();
        if (place != ListPlace::End && !next.objects.empty()) {
            for (std::size_t i = 0; i < next.objects.size(); ++i) {
                if (next.objects[i].id == anchor) {
                    at = i + (place == ListPlace::After ? 1 : 0);
                    break;
                }
            }
        }
        next.objects.insert(next.objects.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(),
                            moved.end());
    }
    const std::size_t n = moved.size();
    const std::string subject = n == 1 ? std::string("Objeto") : std::to_string(n) + " objetos";
    // The name is copied before Apply, since parentObject may not survive the change of scene. An
    // unnamed parent shows its asset's name, or the raw asset reference when there is no runtime
    // or no such asset.
    std::string parentName;
    if (parentObject != nullptr) {
        parentName = parentObject->name;
        if (parentName.empty()) {
            const core::SceneAsset* asset =
                ctx.world.runtime != nullptr ? ctx.Assets().Find(parentObject->asset) : nullptr;
            parentName = asset != nullptr ? asset->name : parentObject->asset;
        }
    }
    // A refusal is explained according to whether objects were to enter a parent or leave one; a
    // refused pure reorder leaves status as it was. Only success requests a sync.
    if (doc.Apply(std::move(next))) {
        if (reparented > 0 && parent != 0) {
            status =
                subject + " agora dentro de " + parentName + ", no mesmo lugar. Ctrl Z desfaz.";
        } else if (reparented > 0) {
            status = subject + (n == 1 ? " solto no mapa, no mesmo lugar. Ctrl Z desfaz."
                                       : " soltos no mapa, no mesmo lugar. Ctrl Z desfaz.");
        } else {
            status = subject +
                     (n == 1 ? " mudou de lugar na lista." : " mudaram de lugar na lista.") +
                     " Ctrl Z desfaz.";
        }
        syncRequested = true;
    } else if (reparented > 0 && parent != 0) {
        status =
            "Não cabe assim: fundo demais (até 8 níveis), grande ou pequeno demais no espaço do "
            "pai, ou fora do mapa.";
    } else if (reparented > 0) {
        status =
            "Solto no mapa, o objeto ficaria alto demais (até 15 m do chão) ou com tamanho fora "
            "de 0,1 a 4.";
    }
}

}  // namespace quorin::editor
