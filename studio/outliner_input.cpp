// What the person does in the hierarchy panel: row selection with Ctrl and
// Shift, the arrow keys, and the press, drag and drop machine of the rows.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/scene/object_pose.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// The far edges are excluded, so two rows that touch never both claim a point: with rows at y 0 to
// 20 and 20 to 40, y 20 belongs to the second.
bool Inside(Rectangle r, Vector2 p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

bool Selected(const Selection& selection, int id) {
    return std::find(selection.ids.begin(), selection.ids.end(), id) != selection.ids.end();
}

// Adds at the end (the active place); an id already there moves to the end.
void AddSelected(Selection& selection, int id) {
    // Id 0 stands for no object and must not enter the selection.
    if (id == 0) return;
    // Erasing first keeps each id once and lets a repeated add make the object active, since the
    // key handlers read the active object from the back of the list.
    std::erase(selection.ids, id);
    selection.ids.push_back(id);
}

// Gives the position in the list, or -1 when the id is not there, which callers test before using
// it as an index.
int IndexOf(const std::vector<int>& ids, int id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// The objects under the new parent in `next`, each keeping its world pose;
// false when a pose above cannot be measured.
bool Reparented(const EditorContext& ctx, const core::ObjectIndex& index,
                const std::vector<int>& ids, int parent, core::Scene& next) {
    const core::Scene& scene = ctx.document.scene;
    // Poses are measured in the unchanged scene while the results go into the copy, so moving one
    // object cannot shift the measured pose of the next.
    const core::GroundHeight ground = [&ctx](float x, float z) { return ctx.Height(x, z); };
    core::ObjectPose parentPose;
    if (parent != 0) {
        const core::SceneObject* p = index.Find(parent);
        if (p == nullptr || !core::WorldPose(scene, *p, ground, parentPose, &index)) return false;
    }
    for (int id : ids) {
        const core::SceneObject* object = index.Find(id);
        // An unknown id, or the new parent itself, is skipped and does not fail the whole move.
        if (object == nullptr || id == parent) continue;
        core::ObjectPose world;
        // A failure here can leave the copy half changed; the caller drops it, so the document
        // stays as it was.
        if (!core::WorldPose(scene, *object, ground, world, &index)) return false;
        // The world pose is re-expressed in the parent's space. With an unrotated, unscaled parent
        // at x 10, an object at world x 12 gets local x 2. Without a parent the world pose is used
        // directly.
        const core::ObjectPose local =
            parent != 0 ? core::Compose(core::Inverse(parentPose), world) : world;
        for (core::SceneObject& o : next.objects) {
            if (o.id != id) continue;
            o.parent = parent;
            o.x = local.position.x;
            // A root stores its height above the ground under it, a child its plain local y. A
            // root at world y 5 over ground at 3 therefore stores 2.
            o.y = parent != 0 ? local.position.y
                              : local.position.y - ctx.Height(local.position.x, local.position.z);
            o.z = local.position.z;
            core::Decompose(local, o.pitch, o.yaw, o.roll, o.scaleX, o.scaleY, o.scaleZ);
        }
    }
    return true;
}

}  // namespace

std::string OutlinerSelectionMessage(std::size_t count) {
    if (count == 0) return "Nada selecionado.";
    if (count == 1) return "1 objeto selecionado. Clique duplo na linha dá nome a ele.";
    return std::to_string(count) + " objetos selecionados.";
}

// Applies a row click. A plain click selects just that row, Ctrl toggles it, Shift takes the range
// from the anchor, and Ctrl with Shift adds that range to what is selected. The range follows the
// visible rows, not the scene order.
void MapEditor::SelectRow(EditorContext& ctx, int id, bool ctrl, bool shift) {
    FinishStroke(ctx);
    Cancel();
    environmentMode = false;
    terrainMode = false;
    outliner.keyboardFocus = true;
    outliner.searchFocused = false;
    outliner.revealedId = id;
    const std::vector<int>& rows = outliner.rowIds;
    // The anchor may no longer be among the rows; -1 then sends a Shift click to the branches
    // below, which need no range.
    const int anchorAt = outliner.anchorId != 0 ? IndexOf(rows, outliner.anchorId) : -1;
    const int clickedAt = IndexOf(rows, id);
    if (shift && anchorAt >= 0 && clickedAt >= 0) {
        if (!ctrl) selection.ids.clear();
        const int from = std::min(anchorAt, clickedAt), to = std::max(anchorAt, clickedAt);
        for (int i = from; i <= to; ++i) {
            // The clicked row is left out of the loop and added afterwards, so it ends up last,
            // and thus active, whichever way the range runs. The anchor stays put, so another
            // Shift click measures from the same row.
            if (rows[static_cast<std::size_t>(i)] != id) {
                AddSelected(selection, rows[static_cast<std::size_t>(i)]);
            }
        }
        AddSelected(selection, id);
    } else if (shift && !ctrl) {
        AddSelected(selection, id);
        outliner.anchorId = id;
    } else if (ctrl) {
        if (Selected(selection, id)) {
            // Removing the active object makes the one before it in the list active. The anchor
            // still moves to the toggled row.
            std::erase(selection.ids, id);
        } else {
            AddSelected(selection, id);
        }
        outliner.anchorId = id;
    } else {
        selection.ids.clear();
        AddSelected(selection, id);
        FrameSelection(ctx);
        outliner.anchorId = id;
    }
    status = OutlinerSelectionMessage(selection.ids.size());
}

// Moves the active row by the step through the visible rows, stopping at either end. The active
// object is the last id of the selection.
void MapEditor::StepRow(EditorContext& ctx, int step, bool shift) {
    const std::vector<int>& rows = outliner.rowIds;
    if (rows.empty()) return;
    const int count = static_cast<int>(rows.size());
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    int i = active != 0 ? IndexOf(rows, active) : -1;
    // With no active row, the start lies just outside the list. With 5 rows, step 1 goes from -1
    // to row 0, and step -1 goes from 5 to row 4.
    if (i < 0) i = step <= 0 ? count : -1;
    const int j = std::clamp(i + step, 0, count - 1);
    const int b = rows[static_cast<std::size_t>(j)];
    if (shift && outliner.anchorId != 0) {
        // SelectRow rebuilds the range from the fixed anchor, so it can grow or shrink. With the
        // anchor on row 2 and row 4 active, step 1 selects 2 to 5 and step -1 selects 2 to 3.
        SelectRow(ctx, b, false, true);
        return;
    }
    FinishStroke(ctx);
    Cancel();
    selection.ids = {b};
    outliner.anchorId = b;
    outliner.revealedId = 0;
    status = "1 objeto selecionado.";
}

// A direction of 0 or more opens a collapsed row, or else enters its first child; a negative one
// closes an open row with children, or else goes to the parent. One call either folds or moves,
// never both.
void MapEditor::StepIntoTree(EditorContext& ctx, int direction) {
    const core::Scene& scene = ctx.document.scene;
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    const core::SceneObject* object = active != 0 ? ctx.document.Find(active) : nullptr;
    if (object == nullptr) return;
    int firstChild = 0;
    // The child is looked for among the visible rows, so the selection lands only on a row that is
    // listed.
    for (int id : outliner.rowIds) {
        const core::SceneObject* row = ctx.document.Find(id);
        if (row != nullptr && row->parent == active) {
            firstChild = id;
            break;
        }
    }
    const bool hasChildren =
        std::any_of(scene.objects.begin(), scene.objects.end(),
                    [active](const core::SceneObject& o) { return o.parent == active; });
    const bool collapsed = outliner.collapsed.count(active) != 0;
    int next = 0;
    if (direction >= 0) {
        if (collapsed) {
            outliner.collapsed.erase(active);
        } else {
            next = firstChild;
        }
    } else if (hasChildren && !collapsed) {
        outliner.collapsed.insert(active);
    } else {
        next = object->parent;
    }
    // Zero means that only the folding changed, that no child row is listed, or that the object is
    // a root; the selection then stays.
    if (next == 0) return;
    selection.ids = {next};
    outliner.anchorId = next;
    outliner.revealedId = 0;
}

// Finds what a drop at this point would do. It reads the dragged ids, so it must run before they
// are cleared.
OutlinerDrop MapEditor::DropAt(const EditorContext& ctx, Vector2 point) const {
    OutlinerDrop drop;
    if (!Inside(outliner.listRect, point)) return drop;
    for (const auto& [id, r] : outliner.rowRects) {
        // Only the height is compared, because the list rectangle has already been tested; a point
        // beside an indented row still hits it.
        if (!(point.y >= r.y && point.y < r.y + r.height)) continue;
        if (ctx.document.Find(id) == nullptr) return drop;
        drop.target = id;
        const float f = r.height > 0.0f ? (point.y - r.y) / r.height : 0.5f;
        // The outer quarters mean before and after, the middle half means inside. On a row of
        // height 24 starting at y 100, y 105 is before, 112 is inside and 119 is after.
        drop.place = f < 0.25f   ? OutlinerDropPlace::Before
                     : f > 0.75f ? OutlinerDropPlace::After
                                 : OutlinerDropPlace::Inside;
        // The dragged objects and everything below them, eight levels down.
        std::unordered_set<int> closure(outliner.draggedIds.begin(), outliner.draggedIds.end());
        // Each pass reaches at least one level further down, so eight passes cover eight levels
        // even when children precede their parents in the scene.
        for (int pass = 0; pass < 8; ++pass) {
            for (const core::SceneObject& o : ctx.document.scene.objects) {
                if (closure.count(o.parent) != 0) closure.insert(o.id);
            }
        }
        // The target stays set on an invalid drop, which lets the caller tell a forbidden row from
        // a miss.
        drop.valid = closure.count(id) == 0;
        return drop;
    }
    if (!outliner.rowRects.empty()) {
        const Rectangle& last = outliner.rowRects.back().second;
        if (point.y >= last.y + last.height) return {0, OutlinerDropPlace::Root, true};
    }
    return drop;
}

// Runs in three states: idle while pressedId is 0, pressed until the pointer has moved far enough,
// then dragging. It returns true only when this call cancelled a drag.
bool MapEditor::UpdateRowDrag(EditorContext& ctx, Vector2 point, bool pressed, bool held,
                              bool cancel) {
    OutlinerState& o = outliner;
    if (o.pressedId == 0) {
        if (!pressed) return false;
        for (const auto& [id, r] : o.rowRects) {
            if (!Inside(r, point)) continue;
            o.dragging = false;
            o.pressPosition = point;
            o.pressedId = id;
            break;
        }
        // Buttons never start a drag.
        for (const auto& [id, r] : o.expanderRects) {
            if (Inside(r, point)) o.pressedId = 0;
        }
        for (const OutlinerToggleRects& t : o.toggleRects) {
            if (Inside(t.shownRect, point) || Inside(t.lockRect, point)) o.pressedId = 0;
        }
        return false;
    }
    if (!o.dragging) {
        if (!held) {
            // A release without a drag narrows the selection to the pending row. Starting a drag
            // clears pendingId, so a multiple selection survives being dragged.
            if (o.pendingId == o.pressedId) {
                selection.ids = {o.pendingId};
                o.anchorId = o.pendingId;
            }
            o.pressedId = 0;
            o.pendingId = 0;
            return false;
        }
        const float dx = point.x - o.pressPosition.x, dy = point.y - o.pressPosition.y;
        // Small jitters stay a click: a move of 4 across does not start a drag, but 3 across and 3
        // down, about 4.24, does.
        if (std::sqrt(dx * dx + dy * dy) <= 4.0f) return false;
        // Dragging a selected row takes the whole selection along; dragging any other row replaces
        // the selection first.
        if (!Selected(selection, o.pressedId)) {
            selection.ids = {o.pressedId};
            o.anchorId = o.pressedId;
            o.revealedId = o.pressedId;
        }
        int locked = 0;
        for (int id : selection.ids) {
            const core::SceneObject* object = ctx.document.Find(id);
            if (object != nullptr && object->locked) ++locked;
        }
        if (locked > 0) {
            status = (locked == 1 ? std::string("Um objeto travado")
                                  : std::to_string(locked) + " objetos travados") +
                     " na seleção: destrave pelo cadeado da hierarquia ou do inspetor para mover, "
                     "girar, escalar ou excluir.";
            // Forgetting the press means that a new one is needed before another drag can start.
            o.pressedId = 0;
            return false;
        }
        // The top objects of the selection move; their children follow them.
        o.draggedIds.clear();
        for (int id : selection.ids) {
            const core::SceneObject* object = ctx.document.Find(id);
            if (object == nullptr) continue;
            bool underSelected = false;
            // Walks up the parents looking for a selected one. If an object and its child are both
            // selected, only the upper one is dragged, so the child keeps its parent.
            for (const core::SceneObject* up = ctx.document.Find(object->parent);
                 up != nullptr && !underSelected; up = ctx.document.Find(up->parent)) {
                underSelected = Selected(selection, up->id);
                if (up->parent == object->id) break;  // a cycle
            }
            if (!underSelected) o.draggedIds.push_back(id);
        }
        o.pendingId = 0;
        if (o.draggedIds.empty()) return false;
        o.dragging = true;
        status =
            "Solte no meio de uma linha para pôr dentro, na borda para pôr antes ou depois, "
            "embaixo da lista para soltar no mapa. Esc cancela.";
    } else if (cancel) {
        o.dragging = false;
        o.pressedId = 0;
        o.pendingId = 0;
        o.draggedIds.clear();
        o.dropValid = false;
        o.dropTarget = 0;
        o.dropPlace = 0;
        status = "Arraste cancelado.";
        return true;
    } else if (!held) {
        // The target is worked out and the ids copied before the drag state is cleared, since both
        // depend on it.
        const OutlinerDrop d = DropAt(ctx, point);
        const std::vector<int> ids = o.draggedIds;
        o.dragging = false;
        o.draggedIds.clear();
        o.dropValid = false;
        o.dropTarget = 0;
        o.dropPlace = 0;
        if (!d.valid) {
            status = d.target != 0
                         ? "Um objeto não pode ficar dentro de si mesmo nem de quem está dentro "
                           "dele."
                         : "Solte sobre uma linha ou embaixo da lista.";
        } else if (d.place == OutlinerDropPlace::Root) {
            MoveRows(ctx, ids, 0, 0, OutlinerDropPlace::Root);
        } else if (const core::SceneObject* target = ctx.document.Find(d.target)) {
            // Before and after make the objects siblings of the target. If row 7 has parent 3,
            // dropping inside gives parent 7, and dropping after it gives parent 3 with 7 as the
            // anchor.
            const int parent = d.place == OutlinerDropPlace::Inside ? target->id : target->parent;
            MoveRows(ctx, ids, parent, target->id, d.place);
        }
        o.pressedId = 0;
        o.pendingId = 0;
        return false;
    }
    // The drag goes on: follow the pointer and scroll near the list's edges.
    const OutlinerDrop d = DropAt(ctx, point);
    o.dropTarget = d.target;
    o.dropPlace = static_cast<int>(d.place);
    o.dropValid = d.valid;
    if (point.y < o.listRect.y + 20.0f) {
        o.scroll = std::max(o.scroll - 8.0f, 0.0f);
    } else if (point.y > o.listRect.y + o.listRect.height - 20.0f) {
        o.scroll += 8.0f;
    }
    return false;
}

// One undo step: the objects get the parent, keep their place in the world,
// and go before or after the anchor in the list, or to its end.
void MapEditor::MoveRows(EditorContext& ctx, const std::vector<int>& ids, int parent, int anchor,
                         OutlinerDropPlace place) {
    const core::Scene& scene = ctx.document.scene;
    const core::ObjectIndex index(scene);
    for (int id : ids) {
        const core::SceneObject* object = index.Find(id);
        if (object != nullptr && object->locked) {
            status = "Um objeto travado não troca de pai nem de lugar na lista: destrave primeiro.";
            return;
        }
    }
    // Climbs from the new parent to its root, the parent included. Moving object 5 under 9 is
    // refused when 9 is, at any depth, below 5.
    for (const core::SceneObject* up = parent != 0 ? index.Find(parent) : nullptr; up != nullptr;
         up = up->parent != 0 ? index.Find(up->parent) : nullptr) {
        if (std::find(ids.begin(), ids.end(), up->id) != ids.end()) {
            status = "Um objeto não pode ficar dentro de si mesmo nem de quem está dentro dele.";
            return;
        }
        if (up->parent == parent) break;  // a cycle above: nothing of ours in it
    }
    // All changes go to a copy, so a refusal leaves the document untouched.
    core::Scene next = scene;
    if (!Reparented(ctx, index, ids, parent, next)) {
        status =
            "Não cabe assim: fundo demais (até 8 níveis), grande ou pequeno demais no "
            "espaço do pai, ou fora do mapa.";
        return;
    }
    if (place == OutlinerDropPlace::Before || place == OutlinerDropPlace::After) {
        std::vector<core::SceneObject> moved, rest;
        // Both lists keep the scene's order, whatever the order of the ids. Moving 4 and 1 after 3
        // in 1, 2, 3, 4 gives 2, 3, 1, 4.
        for (core::SceneObject& o : next.objects) {
            (std::find(ids.begin(), ids.end(), o.id) != ids.end() ? moved : rest)
                .push_back(std::move(o));
        }
        auto at = std::find_if(rest.begin(), rest.end(),
                               [anchor](const core::SceneObject& o) { return o.id == anchor; });
        // The end must not be stepped past. An anchor that is missing, or is itself being moved,
        // is not in the rest, and the objects then go to the end.
        if (at != rest.end() && place == OutlinerDropPlace::After) ++at;
        rest.insert(at, std::make_move_iterator(moved.begin()),
                    std::make_move_iterator(moved.end()));
        next.objects = std::move(rest);
    } else {
        // Unmoved objects come first and both groups keep their order: moving 1 and 3 in 1, 2, 3,
        // 4 gives 2, 4, 1, 3.
        std::stable_partition(next.objects.begin(), next.objects.end(),
                              [&ids](const core::SceneObject& o) {
                                  return std::find(ids.begin(), ids.end(), o.id) == ids.end();
                              });
    }
    // The re-parenting and the new order are one step.
    if (!ctx.document.Apply(std::move(next))) {
        status =
            "Não cabe assim: fundo demais (até 8 níveis), grande ou pequeno demais no "
            "espaço do pai, ou fora do mapa.";
        return;
    }
    const std::string count =
        ids.size() == 1 ? std::string("Objeto") : std::to_string(ids.size()) + " objetos";
    if (place == OutlinerDropPlace::Inside) {
        // The parent is looked up in the document again, because the index was built before the
        // new scene was applied.
        const core::SceneObject* p = ctx.document.Find(parent);
        status = count + " agora dentro de " + (p ? OutlinerLabelOf(ctx, *p) : std::string()) +
                 ", no mesmo lugar. Ctrl Z desfaz.";
    } else if (place == OutlinerDropPlace::Root) {
        status = count + (ids.size() == 1 ? " solto no mapa, no mesmo lugar. Ctrl Z desfaz."
                                          : " soltos no mapa, no mesmo lugar. Ctrl Z desfaz.");
    } else {
        status = count +
                 (ids.size() == 1 ? " mudou de lugar na lista." : " mudaram de lugar na lista.") +
                 " Ctrl Z desfaz.";
    }
}

}  // namespace quorin::editor
