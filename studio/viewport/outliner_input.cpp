// What the person does in the hierarchy panel: row selection with Ctrl and
// Shift, the arrow keys, and the press, drag and drop machine of the rows.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// The right and bottom edges are outside, so a point on the border of two rows falls in just one
// of them.
bool Inside(Rectangle r, Vector2 p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

bool Selected(const Selection& selection, int id) {
    return std::find(selection.ids.begin(), selection.ids.end(), id) != selection.ids.end();
}

// Adds at the end (the active place); an id already there moves to the end.
void AddSelected(Selection& selection, int id) {
    if (id == 0) return;
    std::erase(selection.ids, id);
    selection.ids.push_back(id);
}

int IndexOf(const std::vector<int>& ids, int id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

}  // namespace

std::string OutlinerSelectionMessage(std::size_t count) {
    if (count == 0) return "Nada selecionado.";
    if (count == 1) return "1 objeto selecionado. Clique duplo na linha dá nome a ele.";
    return std::to_string(count) + " objetos selecionados.";
}

// Shift selects the range from the anchor, or adds the row when there is no listed anchor; Ctrl
// toggles; a plain click selects the row alone. The last id in the selection is the active object,
// so the order of adding matters.
void MapEditor::SelectRow(EditorContext& ctx, int id, bool ctrl, bool shift) {
    FinishStroke(ctx);
    Cancel();
    environmentMode = false;
    terrainMode = false;
    outliner.keyboardFocus = true;
    outliner.searchFocused = false;
    // Marks the row as revealed already, so BuildOutlinerRows does not scroll the list under the
    // pointer.
    outliner.revealedId = id;
    const std::vector<int>& rows = outliner.rowIds;
    const int anchorAt = outliner.anchorId != 0 ? IndexOf(rows, outliner.anchorId) : -1;
    const int clickedAt = IndexOf(rows, id);
    if (shift && anchorAt >= 0 && clickedAt >= 0) {
        // Ctrl with Shift adds the range to the selection instead of replacing it. The anchor
        // stays where it is, so a further Shift click measures from the same start.
        if (!ctrl) selection.ids.clear();
        const int from = std::min(anchorAt, clickedAt), to = std::max(anchorAt, clickedAt);
        for (int i = from; i <= to; ++i) {
            // The clicked row is left for last to become the active one: with rows 5, 8, 3 and the
            // anchor at 3, a click on 5 adds 8, 3, then 5.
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

void MapEditor::StepRow(EditorContext& ctx, int step, bool shift) {
    const std::vector<int>& rows = outliner.rowIds;
    if (rows.empty()) return;
    const int count = static_cast<int>(rows.size());
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    int i = active != 0 ? IndexOf(rows, active) : -1;
    // With no listed active row, stepping starts just outside the list: of 5 rows, -1 gives 5 - 1
    // = 4, the last, and +1 gives -1 + 1 = 0, the first.
    if (i < 0) i = step <= 0 ? count : -1;
    const int j = std::clamp(i + step, 0, count - 1);
    const int b = rows[static_cast<std::size_t>(j)];
    if (shift && outliner.anchorId != 0) {
        SelectRow(ctx, b, false, true);
        return;
    }
    FinishStroke(ctx);
    Cancel();
    selection.ids = {b};
    outliner.anchorId = b;
    // 0 makes the next BuildOutlinerRows reveal the new active row, which may lie outside the
    // visible part.
    outliner.revealedId = 0;
    status = "1 objeto selecionado.";
}

// One step at a time: forward opens a collapsed object, and from an open one goes to its first
// listed child; backward closes an open object with children, and from any other goes to its
// parent.
void MapEditor::StepIntoTree(EditorContext& ctx, int direction) {
    const core::Scene& scene = ctx.document.scene;
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    const core::SceneObject* object = active != 0 ? ctx.document.Find(active) : nullptr;
    if (object == nullptr) return;
    int firstChild = 0;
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
    if (next == 0) return;
    selection.ids = {next};
    outliner.anchorId = next;
    outliner.revealedId = 0;
}

OutlinerDrop MapEditor::DropAt(const EditorContext& ctx, Vector2 point) const {
    OutlinerDrop drop;
    if (!Inside(outliner.listRect, point)) return drop;
    for (const auto& [id, r] : outliner.rowRects) {
        if (!(point.y >= r.y && point.y < r.y + r.height)) continue;
        if (ctx.document.Find(id) == nullptr) return drop;
        drop.target = id;
        // In a row 24 pixels high, the first 6 mean before, the last 6 after and the 12 between
        // inside.
        const float f = r.height > 0.0f ? (point.y - r.y) / r.height : 0.5f;
        drop.place = f < 0.25f   ? OutlinerDropPlace::Before
                     : f > 0.75f ? OutlinerDropPlace::After
                                 : OutlinerDropPlace::Inside;
        // The dragged objects and everything below them, eight levels down.
        std::unordered_set<int> closure(outliner.draggedIds.begin(), outliner.draggedIds.end());
        // Several passes, since a child can stand before its parent in the scene's list: one pass
        // may add the child, and the next one the grandchild listed earlier.
        for (int pass = 0; pass < 8; ++pass) {
            for (const core::SceneObject& o : ctx.document.scene.objects) {
                if (closure.count(o.parent) != 0) closure.insert(o.id);
            }
        }
        // An invalid drop keeps its target, so that DrawOutliner can mark the row and the release
        // can say why it refuses.
        drop.valid = closure.count(id) == 0;
        return drop;
    }
    if (!outliner.rowRects.empty()) {
        const Rectangle& last = outliner.rowRects.back().second;
        if (point.y >= last.y + last.height) return {0, OutlinerDropPlace::Root, true};
    }
    return drop;
}

bool MapEditor::UpdateRowDrag(EditorContext& ctx, Vector2 point, bool pressed, bool held,
                              bool cancel) {
    // Three states: idle with pressedId at 0, pressed but not yet dragging, and dragging. The
    // result is true only when `cancel` ended a drag. The rectangles tested are those DrawOutliner
    // recorded last.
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
            // pendingId is set by DrawOutliner on a press inside a group; a release without a drag
            // then narrows the selection to that row.
            if (o.pendingId == o.pressedId) {
                selection.ids = {o.pendingId};
                o.anchorId = o.pendingId;
            }
            o.pressedId = 0;
            o.pendingId = 0;
            return false;
        }
        const float dx = point.x - o.pressPosition.x, dy = point.y - o.pressPosition.y;
        // A move of 3 by 2 pixels is about 3.6 and still a click; 4 by 1 is about 4.1 and can
        // start the drag.
        if (std::sqrt(dx * dx + dy * dy) <= 4.0f) return false;
        // Dragging a row outside the selection selects it alone; marking it revealed keeps the
        // list from scrolling to it as the drag starts.
        if (!Selected(selection, o.pressedId)) {
            selection.ids = {o.pressedId};
            o.anchorId = o.pressedId;
            o.revealedId = o.pressedId;
        }
        if (RefuseLocked(ctx.document)) {
            o.pressedId = 0;
            return false;
        }
        // The move set's objects are dragged; their children follow them.
        o.draggedIds = PrepareMove(ctx).ids;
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
        // MoveInHierarchy is called only on release, so cancelling just clears the drag state.
        o.draggedIds.clear();
        o.dropValid = false;
        o.dropTarget = 0;
        o.dropPlace = 0;
        status = "Arraste cancelado.";
        return true;
    } else if (!held) {
        const OutlinerDrop d = DropAt(ctx, point);
        const std::vector<int> ids = o.draggedIds;
        o.dragging = false;
        o.draggedIds.clear();
        o.dropValid = false;
        o.dropTarget = 0;
        o.dropPlace = 0;
        if (!d.valid) {
            // A target with an invalid drop is a dragged object or something below it; no target
            // means the pointer met no usable row.
            status = d.target != 0
                         ? "Um objeto não pode ficar dentro de si mesmo nem de quem está dentro "
                           "dele."
                         : "Solte sobre uma linha ou embaixo da lista.";
        } else if (d.place == OutlinerDropPlace::Root) {
            MoveInHierarchy(ctx, ids, 0, 0, ListPlace::End);
        } else if (const core::SceneObject* target = ctx.document.Find(d.target)) {
            if (d.place == OutlinerDropPlace::Inside) {
                MoveInHierarchy(ctx, ids, target->id, 0, ListPlace::End);
            } else {
                // The dragged objects become siblings of the target, so the target's parent is the
                // new parent and the target itself the anchor.
                MoveInHierarchy(
                    ctx, ids, target->parent, target->id,
                    d.place == OutlinerDropPlace::Before ? ListPlace::Before : ListPlace::After);
            }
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
    // Within 20 pixels of an edge each call scrolls by 8 layout units, so holding the pointer
    // still there goes on scrolling.
    if (point.y < o.listRect.y + 20.0f) {
        o.scroll = std::max(o.scroll - 8.0f, 0.0f);
    } else if (point.y > o.listRect.y + o.listRect.height - 20.0f) {
        o.scroll += 8.0f;
    }
    return false;
}

// The drop's move in the hierarchy's own terms: inside a row goes to the end
// of the list under it, the edges of a row before or after it, below the list
// to the end of the map's roots.
void MapEditor::MoveRows(EditorContext& ctx, const std::vector<int>& ids, int parent, int anchor,
                         OutlinerDropPlace place) {
    // The caller passes the parent and anchor; inside a row needs no anchor, and the root place
    // ignores both.
    switch (place) {
        case OutlinerDropPlace::Before:
            MoveInHierarchy(ctx, ids, parent, anchor, ListPlace::Before);
            break;
        case OutlinerDropPlace::After:
            MoveInHierarchy(ctx, ids, parent, anchor, ListPlace::After);
            break;
        case OutlinerDropPlace::Inside:
            MoveInHierarchy(ctx, ids, parent, 0, ListPlace::End);
            break;
        case OutlinerDropPlace::Root:
            MoveInHierarchy(ctx, ids, 0, 0, ListPlace::End);
            break;
        case OutlinerDropPlace::None:
            break;
    }
}

}  // namespace quorin::editor
