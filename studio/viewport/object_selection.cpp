// Selection services the gestures, commands and panels share: the refusal of
// locked objects, box selection, the hierarchy queries below given objects,
// the copy of the selection, rename, the viewport's context menu and the
// shown and locked flags.

#include <algorithm>
#include <cmath>

#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"
#include "ui/ui.h"

namespace quorin::editor {

// True means the caller must stop, with the reason already in the status line. An empty selection
// is not refused.
bool MapEditor::RefuseLocked(const core::SceneDocument& document) {
    if (selection.ids.empty()) return false;
    const int locked = LockedInSelection(document);
    if (locked == 0) return false;
    status = (locked == 1 ? std::string("Um objeto travado")
                          : std::to_string(locked) + " objetos travados") +
             " na seleção: destrave pelo cadeado da hierarquia ou do inspetor para mover, girar, "
             "escalar ou excluir.";
    return true;
}

// An object counts as inside when the centre of its bounds falls in the box on screen, however
// much of it sticks out. Mode 0 replaces the selection, mode 2 removes from it, and other modes
// add to it.
void MapEditor::SelectInBox(const EditorContext& ctx) {
    const GizmoView view = ViewNow();
    const Vector3 f = view.Forward();
    const Vector3 eye = view.camera.position;
    // The drag may run in any direction, so the corners are sorted first: from x 300 to x 120
    // gives left 120 and width 180.
    const float left = std::min(gesture.boxStart.x, gesture.boxEnd.x);
    const float top = std::min(gesture.boxStart.y, gesture.boxEnd.y);
    const float width = std::fabs(gesture.boxStart.x - gesture.boxEnd.x);
    const float height = std::fabs(gesture.boxStart.y - gesture.boxEnd.y);
    const int mode = gesture.boxMode;
    if (mode == 0) selection.ids.clear();
    const core::Scene& scene = ctx.document.scene;
    int hits = 0;
    for (const core::SceneObject& object : scene.objects) {
        // This skip holds in mode 2 as well, so a locked or hidden object that is already selected
        // stays selected.
        if (object.locked || !core::ShownInWorld(scene, object)) continue;
        const BoundingBox box = ctx.ObjectBounds(object);
        const Vector3 c{0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y),
                        0.5f * (box.min.z + box.max.z)};
        // Distance of the centre along the view direction. A point at or behind the eye has no
        // meaningful place on screen and could otherwise land in the box; the negated test also
        // drops a NaN.
        const float ahead = (c.x - eye.x) * f.x + (c.y - eye.y) * f.y + (c.z - eye.z) * f.z;
        if (!(ahead > 0.0f)) continue;
        const Vector2 s = view.Screen(c);
        // The right and bottom edges are excluded, so a box without width or height contains
        // nothing.
        const bool inside = left <= s.x && s.x < left + width && top <= s.y && s.y < top + height;
        if (!inside) continue;
        if (mode == 2) {
            // Counted before the erase, and only for ids that were selected, so the message
            // reports real removals.
            if (Contains(selection.ids, object.id)) ++hits;
            std::erase(selection.ids, object.id);
        } else {
            selection.Add(object.id);
        }
    }
    if (mode == 2) {
        status = std::to_string(hits) +
                 (hits == 1 ? " objeto saiu da seleção." : " objetos saíram da seleção.");
    } else if (selection.ids.empty()) {
        status = "Nenhum objeto na caixa (ocultos e travados não entram).";
    } else if (selection.ids.size() == 1) {
        status = "1 objeto selecionado.";
    } else {
        status = std::to_string(selection.ids.size()) + " objetos selecionados.";
    }
}

// Ids no longer in the document are skipped. When none is left, an empty selection included, the
// whole map is framed instead.
void MapEditor::FrameSelection(EditorContext& ctx) {
    bool found = false;
    BoundingBox merged;
    for (int id : selection.ids) {
        const core::SceneObject* o = ctx.document.Find(id);
        if (o == nullptr) continue;
        const BoundingBox b = ctx.ObjectBounds(*o);
        // The first box found seeds the union, since `merged` holds no usable values before that.
        if (!found) {
            merged = b;
            found = true;
            continue;
        }
        merged.min = {std::min(merged.min.x, b.min.x), std::min(merged.min.y, b.min.y),
                      std::min(merged.min.z, b.min.z)};
        merged.max = {std::max(merged.max.x, b.max.x), std::max(merged.max.y, b.max.y),
                      std::max(merged.max.z, b.max.z)};
    }
    const core::Terrain& t = ctx.document.scene.terrain;
    if (found) {
        camera.Frame(merged, t);
        shellRequests.wholeMap = false;
        return;
    }
    shellRequests.wholeMap = true;
    camera.target = {t.originX, ctx.Height(t.originX, t.originZ) + 1.0f, t.originZ};
    // The distance follows the longer side of the terrain and is never under 12: a 100 by 60 map
    // gives 95, while a 10 by 10 map would give 9.5 and gets 12.
    camera.distance = std::max(0.95f * std::max(t.width, t.depth), 12.0f);
    // In flight the eye has a position of its own, so it is moved back from the target along the
    // current view direction. The camera keeps its heading.
    if (camera.flying) {
        const Vector3 f = camera.Forward();
        camera.eye = {camera.target.x - f.x * camera.distance,
                      camera.target.y - f.y * camera.distance,
                      camera.target.z - f.z * camera.distance};
    }
}

std::vector<int> MapEditor::SelectionWithDescendants(const core::Scene& scene) const {
    std::vector<int> out = selection.ids;
    for (int id : Descendants(scene, selection.ids)) {
        if (!Contains(out, id)) out.push_back(id);
    }
    return out;
}

// The tops come from PrepareMove as proxies, and everything below them is copied from the document
// with its parent-relative values untouched. Each descendant is inserted at the front, so the
// proxies stay last in their order and deeper objects tend to come before their parents. Code that
// reads the list must therefore not expect a parent first.
std::vector<core::SceneObject> MapEditor::CopiedHierarchy(const EditorContext& ctx) const {
    const MoveSet set = PrepareMove(ctx);
    std::vector<core::SceneObject> out = set.proxies;
    std::vector<int> tops;
    for (const core::SceneObject& o : set.saved) tops.push_back(o.id);
    for (int id : Descendants(ctx.document.scene, tops)) {
        if (const core::SceneObject* o = ctx.document.Find(id)) out.insert(out.begin(), *o);
    }
    return out;
}

// Only opens the edit: the target and the text wait in the gesture state and the buffer, and the
// document is not written. An unknown id leaves an edit already open as it was.
void MapEditor::BeginRename(const EditorContext& ctx, int id, bool inRow) {
    const core::SceneObject* object = ctx.document.Find(id);
    if (object == nullptr) return;
    gesture.renameTarget = id;
    gesture.renameInRow = inRow;
    textBuffer = object->name;
    status = "Digite o nome e Enter para confirmar; Esc desiste. Vazio volta a mostrar o asset.";
}

void MapEditor::CommitRename(EditorContext& ctx) { CommitRenameNow(ctx); }

// Menu 17 opens over an object and menu 18 where none is hit. The ground point is stored in both
// cases, with contextGroundHit telling whether this ray really met the ground.
void MapEditor::OpenContextMenu(EditorContext& ctx, const UI& ui, Vector2 pointer) {
    const Ray ray = PointerRay(ui, pointer);
    const int id = ObjectUnder(ctx, ray);
    Vector3 point = contextGround;
    const bool inside = GroundRay(ray, point, ctx);
    // The point is kept when the surface was not met at all.
    contextGround = point;
    contextGroundHit = inside;
    // Menu takes unscaled coordinates: at scale 2 a pointer at x 600 opens it at 300. A scale of 0
    // or less counts as 1, which avoids the division by zero.
    const float scale = ui.scale > 0.0f ? ui.scale : 1.0f;
    if (id == 0) {
        Menu(18, pointer.x / scale, pointer.y / scale, 230.0f);
        return;
    }
    // An object that is already selected keeps the whole selection, so the menu can act on the
    // group; any other replaces it.
    if (!Contains(selection.ids, id)) selection.ids = {id};
    Menu(17, pointer.x / scale, pointer.y / scale, 230.0f);
}

void MapEditor::SetObjectFlag(EditorContext& ctx, const std::vector<int>& ids, ObjectFlag flag,
                              bool value) {
    // Runs before the scene is copied, so the copy starts from the document as the stroke leaves
    // it. In the other order, Apply could put back an older state.
    FinishStroke(ctx);
    core::Scene next = ctx.document.scene;
    const bool shown = flag == ObjectFlag::Shown;
    // Counts only objects whose flag really differs. When all have the value already, nothing is
    // applied and the status stays as it was; otherwise the count picks singular or plural.
    int changed = 0;
    for (core::SceneObject& object : next.objects) {
        if (!Contains(ids, object.id)) continue;
        // Any flag other than Shown is handled as the lock.
        bool& field = shown ? object.visible : object.locked;
        if (field != value) {
            field = value;
            ++changed;
        }
    }
    if (changed == 0) return;
    if (!ctx.document.Apply(std::move(next))) return;
    const bool one = changed == 1;
    std::string text = one ? std::string("Objeto") : std::to_string(changed) + " objetos";
    if (!shown && value) {
        text += one ? " travado: a vista não o pega e nada o move."
                    : " travados: a vista não os pega e nada os move.";
    } else if (!shown) {
        text += one ? " destravado." : " destravados.";
    } else if (!value) {
        text += one ? " oculto: continua no mapa, sem aparecer. H mostra de novo."
                    : " ocultos: continuam no mapa, sem aparecer. H mostra de novo.";
    } else {
        text += one ? " visível de novo." : " visíveis de novo.";
    }
    status = text;
    syncRequested = true;
}

}  // namespace quorin::editor
