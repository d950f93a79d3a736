// The hierarchy panel: its header with the search, the column bar, the rows
// with their buttons, and the hit records that the next frame's input tests.

#include <algorithm>
#include <cmath>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/platform/wall_clock.h"
#include "core/scene/object_pose.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace quorin::editor {

namespace {

constexpr Color kThumb{0x5a, 0x5a, 0x5a, 255};

bool IsSelected(const Selection& s, int id) {
    return std::find(s.ids.begin(), s.ids.end(), id) != s.ids.end();
}

}  // namespace

// Gives the middle of the row's name area on screen, from the last draw. Rows that were hidden or
// cut off have no record and give (-1, -1).
Vector2 MapEditor::TestHierarchyRow(int id) const {
    for (const auto& [row, r] : outliner.nameRects) {
        if (row == id) return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    }
    return {-1.0f, -1.0f};
}

// The order matters: the header's controls may change the search or the collapsed set, the rows
// are built from these, and building may change the scroll that the drawing uses. Clicks on the
// row buttons are noted in the loop and applied after it, so the row list stays unchanged while it
// is read.
void MapEditor::DrawOutliner(EditorContext& ctx, const UI& ui) {
    const core::Scene& scene = ctx.document.scene;
    const Rectangle area = PanelArea("hierarquia");
    const float x = area.x, y0 = area.y, w = area.width, h = area.height;
    const core::AssetLibrary* library = ctx.world.runtime != nullptr ? &ctx.Assets() : nullptr;
    OutlinerState& o = outliner;

    // 2. Header.
    ui.Box(x, y0, w, kOutlinerHeader, tk::PanelBg);
    o.searchRect = ui.R(x + 8.0f, y0 + 5.0f, w - 76.0f, 24.0f);
    // The frame update types into the field while a press stays inside it.
    outlinerSearchRect = o.searchRect;
    if (tk::TextDisplay(ui, o.search, "Buscar por nome, asset ou #número", o.searchFocused,
                        x + 8.0f, y0 + 5.0f, w - 76.0f, 24.0f, 8,
                        "Buscar na hierarquia · Ctrl F")) {
        o.searchFocused = true;
    }
    // Lies over the right end of the field, from w - 92 to w - 72, and is there only while there
    // is text to clear.
    if (!o.search.empty() && tk::IconButton(ui, 29, x + w - 92.0f, y0 + 7.0f, 20.0f, 20.0f,
                                            "Limpar a busca · Esc", false, true, 12.0f)) {
        o.search.clear();
        o.searchFocused = false;
        o.scroll = 0.0f;
        status = "Busca limpa.";
    }
    if (tk::IconButton(ui, 130, x + w - 66.0f, y0 + 3.0f, 28.0f, 28.0f, "Expandir tudo", false,
                       true, 15.0f)) {
        Execute(ctx, Command::ExpandAll, 0);
    }
    if (tk::IconButton(ui, 131, x + w - 36.0f, y0 + 3.0f, 28.0f, 28.0f, "Recolher tudo", false,
                       true, 15.0f)) {
        Execute(ctx, Command::CollapseAll, 0);
    }

    // 1 and 4. The rows, after the reveal, before the column bar counts them.
    o.nameRects.clear();
    o.toggleRects.clear();
    o.expanderRects.clear();
    o.rowRects.clear();
    const bool terrainRow = terrainMode;
    // Needs the visible height for the reveal and the terrain row for the offset it adds. It has
    // to run before OutlinerUI, which reads the scroll.
    BuildOutlinerRows(ctx, h - kOutlinerHeader, terrainRow);
    const bool searching = !o.search.empty();
    const int total = static_cast<int>(scene.objects.size());

    // 3. Column bar.
    ui.Box(x, y0 + 34.0f, w, 22.0f, tk::Raised);
    // 1 / scale is one pixel in layout units, so the line stays thin at any scale: at scale 2 it
    // is 0.5 units.
    ui.Box(x, y0 + 56.0f - 1.0f / ui.scale, w, 1.0f / ui.scale, tk::Seam);
    ui.Label("Item", x + 12.0f, y0 + 34.0f, w / 2.0f, 22.0f, 12.0f, tk::TextSecondary, 0, true);
    // The match count leaves out ancestors that are listed just to lead to a match: "3 de 40" may
    // come with more than 3 rows.
    const std::string count =
        searching ? std::to_string(outlinerTree.matches) + " de " + std::to_string(total)
                  : std::to_string(total) + (total == 1 ? " objeto" : " objetos");
    ui.Label(count, x, y0 + 34.0f, w - 64.0f, 22.0f, 12.0f, tk::TextMuted, 2);
    ui.Icon(51, x + w - 44.0f, y0 + 45.0f, 13.0f, tk::TextMuted);
    ui.Tip("Visível no editor e no jogo", x + w - 56.0f, y0 + 34.0f, 24.0f, 22.0f);
    ui.Icon(25, x + w - 16.0f, y0 + 45.0f, 13.0f, tk::TextMuted);
    ui.Tip("Travado: não seleciona pela vista nem se move", x + w - 28.0f, y0 + 34.0f, 24.0f,
           22.0f);

    // 5. The list.
    UI list = OutlinerUI(ui);
    o.listRect = list.clip;
    const float visible = std::max(0.0f, h - kOutlinerHeader);
    // The list's origin is moved up by the scroll, so the visible part starts at o.scroll.
    list.PushClip(0.0f, o.scroll, w, visible);
    const float clipTop = o.listRect.y, clipBottom = o.listRect.y + o.listRect.height;
    // True when some part of the band is visible; `full` says whether all of it is. Cut-off rows
    // are drawn, but their names and buttons are not recorded.
    const auto onScreen = [&](float top, float height, bool& full) {
        const Rectangle r = list.R(4.0f, top, w - 8.0f, height);
        full = r.y >= clipTop && r.y + r.height <= clipBottom;
        return r.y + r.height > clipTop && r.y < clipBottom;
    };
    float y = 0.0f;
    const double now = core::platform::WallSeconds();

    // 6. Terrain row.
    if (terrainRow) {
        bool full = false;
        if (onScreen(0.0f, kOutlinerRowHeight, full)) {
            list.Box(4.0f, 0.0f, w - 8.0f, kOutlinerRowHeight, tk::Primary);
            list.Icon(60, 26.0f, 12.0f, 14.0f, tk::Text);
            list.Label("Terreno", 38.0f, 0.0f, w - 88.0f, kOutlinerRowHeight, 13.0f, tk::Text);
            list.Label("raiz do mapa", 4.0f, 0.0f, w - 64.0f, kOutlinerRowHeight, 12.0f, tk::Text,
                       2);
            list.Tip(
                "O relevo, os materiais, as plantas e a água do mapa: as ferramentas dele "
                "estão no painel Ferramentas",
                4.0f, 0.0f, w - 8.0f, kOutlinerRowHeight);
            if (list.Hover(4.0f, 0.0f, w - 8.0f, kOutlinerRowHeight)) {
                tk::SetCursor(tk::kCursorHand);
                if (list.LeftPressed()) Execute(ctx, Command::ToggleTerrainTab, terrainTool);
            }
            const Rectangle r = list.R(4.0f, 0.0f, w - 8.0f, kOutlinerRowHeight);
            if (full && r.width > 0.0f) anchors.push_back({"Hierarquia/Terreno", -1, r});
        }
        // Counted even when the row is scrolled out, to agree with the row height
        // BuildOutlinerRows adds for it.
        y = kOutlinerRowHeight;
    }

    // 7. Object rows.
    int expandClicked = 0, shownClicked = 0, lockClicked = 0;
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    const core::ObjectIndex index(scene);
    for (const OutlinerRow& row : outlinerRows) {
        const float top = y;
        // Moves on before the skip, so rows off screen still take their space and count in
        // contentHeight.
        y += kOutlinerRowHeight;
        bool full = false;
        if (!onScreen(top, kOutlinerRowHeight, full)) continue;
        const core::SceneObject& object = scene.objects[static_cast<std::size_t>(row.position)];
        const int id = object.id;
        const float i = kOutlinerIndent * static_cast<float>(row.depth);
        const bool selected = IsSelected(selection, id);
        const auto& kids = outlinerTree.children[static_cast<std::size_t>(row.position)];
        // During a search the walk ignores the collapsed set, so the arrow has to show rows as
        // open.
        const bool expanded = searching || o.collapsed.count(id) == 0;
        // 7.1
        if (full) o.nameRects.push_back({id, list.R(i + 24.0f, top, w - 80.0f - i, 24.0f)});
        // Cut-off rows are recorded here, so they can be drop targets. The order is top to bottom,
        // as DropAt takes the last one for the lowest.
        o.rowRects.push_back({id, list.R(4.0f, top, w - 8.0f, 24.0f)});
        // 7.2
        const bool hovered = list.Hover(4.0f, top, w - 8.0f, 24.0f);
        if (selected) {
            list.Box(4.0f, top, w - 8.0f, 24.0f, tk::Primary);
        } else if (hovered) {
            list.Box(4.0f, top, w - 8.0f, 24.0f, tk::Raised);
        }
        if (id == active) list.Box(4.0f, top, 2.0f, 24.0f, tk::Focus);
        // 7.3
        if (o.dragging && id == o.dropTarget) {
            // Inside draws a frame round the row; before and after draw a line across its edge,
            // from top - 1 or top + 23, starting at the row's indent to show the level.
            const Color c = o.dropValid ? tk::Focus : tk::Error;
            const auto place = static_cast<OutlinerDropPlace>(o.dropPlace);
            if (place == OutlinerDropPlace::Inside) {
                list.Box(4.0f, top, w - 8.0f, 2.0f, c);
                list.Box(4.0f, top + 22.0f, w - 8.0f, 2.0f, c);
                list.Box(4.0f, top, 2.0f, 24.0f, c);
                list.Box(w - 6.0f, top, 2.0f, 24.0f, c);
            } else if (place == OutlinerDropPlace::Before) {
                list.Box(i + 4.0f, top - 1.0f, w - 8.0f - i, 2.0f, c);
            } else if (place == OutlinerDropPlace::After) {
                list.Box(i + 4.0f, top + 23.0f, w - 8.0f - i, 2.0f, c);
            }
        }
        // 7.4
        bool overExpander = false;
        if (!kids.empty()) {
            overExpander = list.Hover(i + 4.0f, top + 2.0f, 18.0f, 20.0f);
            if (tk::IconButton(list, expanded ? 16 : 18, i + 4.0f, top + 2.0f, 18.0f, 20.0f,
                               expanded ? "Recolher" : "Expandir", false, true, 10.0f)) {
                expandClicked = id;
            }
            if (full) o.expanderRects.push_back({id, list.R(i + 4.0f, top + 2.0f, 18.0f, 20.0f)});
        }
        // 7.5
        const bool matched = outlinerTree.matched[static_cast<std::size_t>(row.position)] != 0;
        // Ancestors listed only for a match below them are dimmed, like objects that ShownInWorld
        // rejects.
        const Color text = matched && core::ShownInWorld(scene, object, &index)
                               ? (selected ? tk::Text : tk::TextSecondary)
                               : tk::TextDisabled;
        // 7.6
        const core::SceneAsset* asset = library ? library->Find(object.asset) : nullptr;
        Shape shape = Shape::Object;
        // Kind 1 decides before the behaviour profile; an asset missing from the library, or
        // without a profile, keeps Shape::Object.
        if (asset != nullptr && asset->kind == 1) {
            shape = Shape::Plant;
        } else if (library != nullptr && asset != nullptr && !asset->behaviour.empty()) {
            if (const core::AssetBehaviour* b = library->Behaviour(asset->behaviour)) {
                // The profile's icon word names its shape.
                shape = b->icon == "folha"    ? Shape::Plant
                        : b->icon == "esfera" ? Shape::Sphere
                                              : Shape::Object;
            }
        }
        const int shapeIcon = ShapeIcon(shape);
        if (shapeIcon >= 0 && list.HasIcon(shapeIcon)) {
            list.Icon(shapeIcon, i + 32.0f, top + 12.0f, 14.0f, text);
        } else {
            DrawShape(list, shape, i + 32.0f, top + 12.0f, 13.0f, text, false);
        }
        // 7.7 and 7.8
        const bool renaming = gesture.renameTarget == id && gesture.renameInRow;
        const std::string label = OutlinerLabel(object, [&](const std::string& a) {
            const core::SceneAsset* found = library ? library->Find(a) : nullptr;
            return found != nullptr && !found->name.empty() ? &found->name : nullptr;
        });
        if (renaming) {
            tk::TextDisplay(list, textBuffer, asset ? asset->name : object.asset, true, i + 40.0f,
                            top + 1.0f, w - 102.0f - i, 22.0f);
            renameRect = list.R(i + 40.0f, top + 1.0f, w - 102.0f - i, 22.0f);
        } else {
            std::string shown = label;
            // A collapsed group tells how many direct children it has, as in "Casa  (3)".
            if (!kids.empty() && !expanded) shown += "  (" + std::to_string(kids.size()) + ")";
            const std::string number = "#" + std::to_string(id);
            // The label's box ends at w - 66 - n and the number's at w - 60, which leaves 6 units
            // between the two texts.
            const float n = list.Width(number, 12.0f);
            list.Label(shown, i + 44.0f, top, w - 110.0f - i - n, 24.0f, 13.0f, text);
            list.Label(number, i + 44.0f, top, w - 104.0f - i, 24.0f, 12.0f,
                       selected ? tk::Text : tk::TextDisabled, 2);
            list.Tip(asset ? label + " · " + asset->name + " (" + object.asset + ")" : label,
                     i + 44.0f, top, w - 100.0f - i, 24.0f);
        }
        // 7.9 and 7.10
        if (full) {
            // UpdateRowDrag tests these to keep a press on a button from starting a drag.
            o.toggleRects.push_back(
                {id, list.R(w - 56.0f, top, 24.0f, 24.0f), list.R(w - 28.0f, top, 24.0f, 24.0f)});
        }
        if (tk::IconButton(list, object.visible ? 51 : 80, w - 56.0f, top, 24.0f, 24.0f,
                           object.visible ? "Ocultar" : "Mostrar", false, true, 13.0f)) {
            shownClicked = id;
        }
        if (tk::IconButton(list, object.locked ? 25 : 81, w - 28.0f, top, 24.0f, 24.0f,
                           object.locked ? "Destravar" : "Travar", false, true, 13.0f)) {
            lockClicked = id;
        }
        const Color marker = selected ? tk::Text : tk::Warning;
        // Drawn again over the button's icon, at the same centre (w - 56 + 12 = w - 44), so a
        // hidden or locked state stands out.
        if (!object.visible) list.Icon(80, w - 44.0f, top + 12.0f, 13.0f, marker);
        if (object.locked) list.Icon(25, w - 16.0f, top + 12.0f, 13.0f, marker);
        // 7.11 The row's presses and right click.
        const bool overToggles = list.Hover(w - 56.0f, top, 52.0f, 24.0f);
        if (list.RightClicked(4.0f, top, w - 8.0f, 24.0f)) {
            FinishStroke(ctx);
            Cancel();
            environmentMode = physicsMode = terrainMode = charactersMode = false;
            // A right click inside the selection keeps the group, so the menu opens with all of it
            // selected.
            if (!IsSelected(selection, id)) selection.ids = {id};
            Menu(17, ui.Mouse().x / ui.scale, ui.Mouse().y / ui.scale, 230.0f);
        }
        if (renaming || !hovered || overToggles || overExpander) continue;
        tk::SetCursor(tk::kCursorHand);
        if (!list.LeftPressed()) continue;
        if (ctrlHeld) {
            rowClickId = id;
            rowClickTime = now;
            SelectRow(ctx, id, true, shiftHeld);
        } else if (shiftHeld) {
            rowClickId = id;
            rowClickTime = now;
            SelectRow(ctx, id, false, true);
        } else if (id == rowClickId && now - rowClickTime < 0.4) {
            // A double click names the object in its row.
            rowClickTime = now;
            FinishStroke(ctx);
            Cancel();
            selection.ids = {id};
            BeginRename(ctx, id, true);
            // Forgets the click, so a third quick press starts a new count instead of another
            // rename.
            rowClickId = 0;
            o.keyboardFocus = true;
        } else {
            rowClickId = id;
            rowClickTime = now;
            // A press in a group might be the start of dragging all of it, so the selection is
            // kept for now. UpdateRowDrag settles it: a release narrows the selection to
            // pendingId, a drag keeps the group.
            if (selected && selection.ids.size() > 1 && !list.InjectedInput()) {
                o.pendingId = id;
                o.keyboardFocus = true;
                o.searchFocused = false;
            } else {
                SelectRow(ctx, id, false, false);
            }
        }
    }

    // 8. Under the rows.
    if (scene.objects.empty()) {
        tk::Hint(list,
                 "A cena está vazia. Coloque um asset pelo painel Conteúdo (Adicionar > Asset "
                 "da biblioteca).",
                 12.0f, y + 8.0f, w - 24.0f, tk::TextMuted);
        y += 40.0f;
    } else if (searching && outlinerTree.matches == 0) {
        list.Label("Nenhum objeto com \"" + o.search + "\".", 12.0f, y + 4.0f, w - 24.0f, 20.0f,
                   13.0f, tk::Text);
        const float hint = tk::Hint(list, "Busca por nome, asset ou #número. Esc limpa.", 12.0f,
                                    y + 24.0f, w - 24.0f, tk::TextMuted);
        y += 24.0f + hint + 6.0f;
    }
    // The row end is turned into pixels to compare with the clip, then the rest back into units:
    // from pixel 450 to 600 at scale 1.5 leaves 100.
    const float below = std::max(0.0f, (clipBottom - list.R(0.0f, y, 1.0f, 1.0f).y) / ui.scale);
    if (below > 0.0f) {
        o.emptyRect = list.R(4.0f, y, w - 8.0f, below);
        if (list.RightClicked(4.0f, y, w - 8.0f, below)) {
            FinishStroke(ctx);
            Menu(20, ui.Mouse().x / ui.scale, ui.Mouse().y / ui.scale, 230.0f);
        }
    } else {
        o.emptyRect = Rectangle{};
    }
    list.PopClip();
    o.contentHeight = y + 8.0f;
    // The thumb only shows the position; the wheel scrolls.
    if (o.contentHeight > visible && visible > 8.0f) {
        // With 400 visible of 1000, the thumb is 396 * 400 / 1000 = 158.4 long; the minimum of 24
        // keeps it visible for long lists. At scroll 300 of 600 it has moved half of the 237.6
        // left.
        const float t = std::max((visible - 4.0f) * visible / o.contentHeight, 24.0f);
        const float travel = o.contentHeight - visible;
        ui.RBox(x + w - 5.0f, y0 + 58.0f + o.scroll / travel * (visible - 4.0f - t), 3.0f, t, 1.5f,
                kThumb);
    }

    // 9. The row buttons of this frame.
    if (expandClicked != 0 && !searching) {
        if (o.collapsed.count(expandClicked) != 0) {
            o.collapsed.erase(expandClicked);
        } else {
            o.collapsed.insert(expandClicked);
        }
    }
    for (const auto& [clicked, shownFlag] : {std::pair{shownClicked, true}, {lockClicked, false}}) {
        const core::SceneObject* object = clicked != 0 ? ctx.document.Find(clicked) : nullptr;
        if (object == nullptr) continue;
        // A button on a row of a group acts on the whole group; on any other row it acts on that
        // one alone.
        const bool group = IsSelected(selection, clicked) && selection.ids.size() > 1;
        const std::vector<int> ids = group ? selection.ids : std::vector<int>{clicked};
        // The new value is the opposite of the clicked object's and goes out for all the ids, so a
        // mixed group is asked for one state instead of each object flipping: with the clicked
        // object visible, the call asks to hide them all.
        SetObjectFlag(ctx, ids, shownFlag ? ObjectFlag::Shown : ObjectFlag::Locked,
                      shownFlag ? !object->visible : !object->locked);
    }
}

}  // namespace quorin::editor
