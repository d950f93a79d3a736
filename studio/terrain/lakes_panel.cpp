// The water tab's "Corpos d'água" group (creation under the camera and the
// list of bodies) and the section of the selected lake or river.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "studio/terrain/terrain_form.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// "%.2f" without the locale.
std::string Fixed2(float v) {
    // The longest finite float has 39 digits before the point; with a sign and ".00" that is 43
    // characters, so 64 always suffice and the result needs no error check.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

// The exact opposite of Listable in lake_editing.cpp. Each body therefore belongs either to the
// shared map row or to a row of its own, and only the latter can be selected.
bool MapWide(const core::WaterBody& b) {
    return b.kind != core::WaterBody::River && b.outline.empty();
}

void ListRow(const UI& ui, float y, float w, int icon, const std::string& label,
             const std::string& detail, bool lit) {
    const float size = 12.0f;
    // The detail takes at most half the row and the label gets the rest. With w = 240 and a detail
    // of 60, the label has 240 - 12 - 60 - 8 - 36 = 124; the max below keeps a very narrow row
    // from giving a negative width.
    const float detailWidth = std::min(ui.Width(detail, size) + 2.0f, 0.5f * w);
    ui.Icon(icon, 20.0f, y + 12.0f, 14.0f, lit ? tk::Text : tk::TextSecondary);
    ui.Label(label, 36.0f, y, std::max(0.0f, w - 12.0f - detailWidth - 8.0f - 36.0f), 24.0f, 13.0f,
             lit ? tk::Text : tk::TextSecondary, 0, false);
    ui.Label(detail, 12.0f, y, w - 24.0f, 24.0f, size, lit ? tk::Text : tk::TextMuted, 2, false);
}

}  // namespace

// Draws the controls and acts on their clicks in the same pass, moving y down past what it drew.
// It edits the scene in place and returns true only when a body was created; choosing a row
// changes the selection but not the map, so it does not count.
bool MapEditor::DrawLakesPanel(const UI& ui, core::Scene& scene, float& y) {
    const float w = ToolWidth();
    auto& bodies = scene.terrain.bodies;
    tk::Group(ui, "Corpos d'água", 0.0f, y, w, terrain.waterListOpen,
              std::to_string(bodies.size()) + " / 16");
    y += 26.0f;
    if (!terrain.waterListOpen) return false;
    y += 4.0f;
    bool changed = false;
    // Two equal columns with margins of 12 and a gap of 8: w = 240 gives (240 - 24 - 8) / 2 = 104
    // each.
    const float u = (w - 2.0f * 12.0f - 8.0f) / 2.0f;
    tk::ButtonStyle style;
    style.icon = 47;
    style.fontSize = 13.0f;
    const bool lake = tk::Button(ui, "Novo lago", 12.0f, y, u, 24.0f, style,
                                 "Um lago quadrado sob a câmera; arraste os vértices na vista");
    const bool river =
        tk::Button(ui, "Novo rio", 12.0f + u + 8.0f, y, u, 24.0f, style,
                   "Um rio de oeste para leste sob a câmera; arraste os nós na vista");
    // Anchors for outside drivers of the window, only while measuring.
    NoteControl(ui, "Novo lago", 12.0f, y, u, 24.0f);
    NoteControl(ui, "Novo rio", 12.0f + u + 8.0f, y, u, 24.0f);
    if (lake || river) {
        const float px = camera.target.x, pz = camera.target.z;
        const core::Terrain& t = scene.terrain;
        auto ground = [&t](float x, float z) { return lakes::GroundOf(t, x, z); };
        // The whole scene is kept because creation changes nextId as well as the list. The copy is
        // made only on a click, not on each draw.
        const core::Scene before = scene;
        int id = 0;
        bool made = false;
        if (bodies.size() >= lakes::MaxBodies) {
            status = "Limite de 16 corpos d'água por mapa.";
        } else if (lake) {
            made = lakes::Create(scene, px, pz, ground(px, pz), id);
        } else {
            made = lakes::CreateRiver(scene, px, pz, ground, id);
            // Only a shape the terrain refuses is left below the limit.
            if (!made) status = "O rio não cabe sob a câmera: o mapa é estreito demais ali.";
        }
        // The document takes only valid maps: a body it would refuse (a lake
        // outside a bounded terrain) is not made at all.
        if (made && !core::Valid(scene)) {
            // Restoring the scene also gives the id back. The reference bodies stays usable for
            // the rows below, since it names the list inside the same scene object.
            scene = before;
            made = false;
            status =
                "O mapa recusou a mudança: o corpo d'água ficaria fora dos limites do "
                "relevo. Nada foi criado.";
        }
        if (made) {
            // The new body becomes the selection and the node and drag indexes are reset, so an
            // index from the previous body is never applied to this one.
            terrain.selectedWater = id;
            terrain.selectedNode = 0;
            terrain.waterDragged = -1;
            status = lake ? "Lago criado sob a câmera. Arraste os vértices no viewport; Ctrl Z "
                            "desfaz."
                          : "Rio criado sob a câmera, de oeste para leste. Arraste os nós no "
                            "viewport; Ctrl Z desfaz.";
            changed = true;
        }
    }
    y += 28.0f;
    const UI list = [&] {
        UI copy = ui;
        // The rows get an id scope of their own, because they are keyed by plain body ids that
        // could otherwise meet the ids of other controls in the panel.
        copy.idScope = HashId("corpos-dagua", ui.idScope);
        return copy;
    }();
    // Also true when the selected id no longer exists or names a body without handles, so the map
    // row lights up in those cases too.
    const bool none = SelectedLake(scene) == nullptr;
    std::string mapDetail = "sem água";
    for (const core::WaterBody& b : bodies) {
        if (!MapWide(b)) continue;
        mapDetail = Fixed2(b.level) + " m";
        if (b.kind == core::WaterBody::Sea) mapDetail += " · mar";
        if (!b.enabled) mapDetail += " · desligada";
        // Only the first body of this sort is described, since they all share the one row.
        break;
    }
    // A row outside the clip area is neither drawn nor tested for clicks, but y still advances for
    // it, so scrolling does not change the height of the list. Rows that only touch the edge count
    // as visible.
    auto visible = [&](float rowY) {
        if (!ui.clipping) return true;
        const Rectangle r = ui.R(0.0f, rowY, w, 24.0f);
        return r.y + r.height >= ui.clip.y && r.y <= ui.clip.y + ui.clip.height;
    };
    if (visible(y)) {
        if (tk::Row(list, HashId(0, list.idScope), 0.0f, y, w, 24.0f, none, false) &
            tk::kRowClicked) {
            // Id 0 is what SelectedLake reads as no selection, so this row needs no body behind
            // it.
            terrain.selectedWater = 0;
            terrain.waterDragged = -1;
        }
        ListRow(ui, y, w, 38, "Água do mapa", mapDetail, none);
    }
    y += 24.0f;
    for (const core::WaterBody& b : bodies) {
        if (MapWide(b)) continue;
        const bool isRiver = b.kind == core::WaterBody::River;
        // A river has a level per node and no single one to show, so its row gives the number of
        // nodes instead.
        std::string detail =
            isRiver ? std::to_string(b.nodes.size()) + " nós" : Fixed2(b.level) + " m";
        if (b.kind == core::WaterBody::Sea) detail += " · mar";
        if (!b.enabled) detail += " · desligado";
        const bool lit = b.id == terrain.selectedWater;
        if (visible(y)) {
            if (tk::Row(list, HashId(b.id, list.idScope), 0.0f, y, w, 24.0f, lit, false) &
                tk::kRowClicked) {
                // The variable lit was computed before the click, so this row is highlighted from
                // the next draw on. The old drag and node indexes are dropped because they refer
                // to another body.
                terrain.selectedWater = b.id;
                terrain.waterDragged = -1;
                terrain.selectedNode = 0;
            }
            ListRow(ui, y, w, isRiver ? 70 : 64, b.name, detail, lit);
        }
        y += 24.0f;
    }
    y += 12.0f;
    return changed;
}

// Returns true when an edit was accepted or the body was deleted, and false when the terrain
// refused the edit. Without a selected body it draws nothing and leaves y alone.
bool MapEditor::DrawWaterBodyEditing(const UI& ui, core::Scene& scene, float& y) {
    core::WaterBody* body = SelectedLake(scene);
    if (!body) return false;
    const float w = ToolWidth();
    bool changed = false;
    const core::Terrain& t = scene.terrain;
    if (body->kind == core::WaterBody::River) {
        const int count = static_cast<int>(body->nodes.size());
        // Deletions and undo can shorten the list behind this index. The inner max keeps the
        // clamp's range valid for a river without nodes, where the width field below is skipped.
        terrain.selectedNode = std::clamp(terrain.selectedNode, 0, std::max(0, count - 1));
        // The fields write straight into the body, so the old values must be saved before the form
        // runs.
        const core::WaterBody copy = *body;
        TerrainForm form = WaterTabForm(ui, y);
        bool edited = form.Param(1300, "Correnteza", body->flow, 0.0f, 10.0f, 0.1f, "m/s", 2,
                                 "Velocidade da correnteza do rio");
        if (count > 0) {
            const std::string n = std::to_string(terrain.selectedNode + 1);
            // The |= evaluates the right side in every case; a short-circuiting || would drop this
            // field on any draw in which the current was edited.
            edited |= form.Param(1301, "Largura do nó",
                                 body->nodes[static_cast<std::size_t>(terrain.selectedNode)].width,
                                 0.5f, 64.0f, 0.1f, "m", 2, "Largura do rio no nó " + n);
        }
        y = form.y;
        if (edited) {
            // A wider node can make the river invalid even though the number is within the field's
            // limits. The whole body is then restored, including a change of current made in the
            // same draw.
            if (t.ValidRiver(*body)) {
                changed = true;
            } else {
                *body = copy;
                status = "Essa largura dobraria a curva do rio; afaste os nós ou estreite o rio.";
            }
        }
        y += tk::Hint(ui,
                      "Nó " + std::to_string(terrain.selectedNode + 1) + " de " +
                          std::to_string(count) +
                          ". Arraste um nó na vista; clique no meio de um vão para criar outro; "
                          "Delete sobre um nó o apaga.",
                      12.0f, y, w - 24.0f, tk::TextMuted) +
             4.0f;
    } else {
        y += tk::Hint(ui,
                      "Arraste um vértice na vista; clique no meio de uma aresta para criar "
                      "outro; Delete sobre um vértice o apaga. Cada gesto, um Ctrl Z.",
                      12.0f, y, w - 24.0f, tk::TextMuted) +
             4.0f;
        // Measured again on every draw, so the warning follows a vertex while it is being dragged.
        const float f =
            lakes::HangingShore(*body, [&t](float x, float z) { return lakes::GroundOf(t, x, z); });
        // Up to two percent is tolerated without a notice. A share of 0.256 is reported as 26
        // percent.
        if (f > 0.02f) {
            const long percent = std::lround(100.0f * f);
            y += tk::Notice(ui, tk::Tone::Warning,
                            std::to_string(percent) +
                                "% do contorno fica sobre chão abaixo do nível: ali a água acaba "
                                "num corte. Leve a borda até a margem.",
                            12.0f, y, w - 24.0f) +
                 4.0f;
        }
    }
    y += 4.0f;
    // Read before the button, because the status text still needs it after the erase has made body
    // unusable.
    const bool isRiver = body->kind == core::WaterBody::River;
    tk::ButtonStyle danger;
    danger.kind = 3;
    danger.icon = 21;
    danger.fontSize = 13.0f;
    if (tk::Button(ui, isRiver ? "Excluir rio" : "Excluir lago", 12.0f, y, w - 24.0f, 24.0f, danger,
                   "Cachoeiras ligadas a ele voltam ao automático; Ctrl Z desfaz")) {
        // The id is copied out first: erasing shifts the elements of the list that body points
        // into, so reading it through the pointer during the erase could give another body's id.
        const int id = body->id;
        std::erase_if(scene.terrain.bodies, [id](const core::WaterBody& b) { return b.id == id; });
        // Has to follow the erase, since links to this body only become dangling once it has left
        // the list.
        core::RemoveDanglingWaterLinks(scene);
        // Clears the selection and the drag together, so the next UpdateLakeEditing finds no body
        // and closes a stroke that is still open.
        terrain.selectedWater = 0;
        terrain.waterDragged = -1;
        status = isRiver ? "Rio excluído. Ctrl Z desfaz." : "Lago excluído. Ctrl Z desfaz.";
        changed = true;
    }
    y += 28.0f;
    return changed;
}

}  // namespace quorin::editor
