// The water tab's "Cachoeiras" group: the list, the selected waterfall's
// switch, placement, parameters, source and target, focus and removal.

#include <algorithm>
#include <cmath>

#include "core/render/waterfalls.h"
#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "studio/terrain/waterfalls.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

// Draws the waterfall group from top to bottom, advancing y past what it draws, and edits the
// given scene in place; the result tells the caller whether the scene changed. The list sets the
// selected id, and the switch, fields and buttons below it act on that waterfall. Arming a
// placement here just sets a flag, which the viewport's next ground click consumes. The height
// field and the impact notice both depend on the receiving surface, so they are worked out anew at
// each draw.
bool MapEditor::DrawWaterfallsPanel(const UI& ui, core::Scene& scene, float& y) {
    const float p = ToolWidth();
    WaterfallPanelState& wp = waterfallPanel;
    // Cleared at each draw, so a slot at -1, -1 means its button was not drawn or not wholly in
    // sight. Slots 0 and 1 are the source and target buttons, 2 adds, 3 focuses and 4 removes.
    wp.controls.fill({-1.0f, -1.0f});
    tk::Group(ui, "Cachoeiras", 0.0f, y, p, terrain.waterfallsOpen,
              std::to_string(scene.waterfalls.size()) + " / 16");
    y += 26.0f;
    if (!terrain.waterfallsOpen) return false;
    y += 4.0f;
    auto centre = [&](int slot, float x, float top, float w, float h) {
        const Rectangle r = ui.R(x, top, w, h);
        // Only a control wholly in sight: a press on the centre of one cut
        // by the scroll area's edge would land on whatever lies beyond it.
        if (ui.clipping && (r.y < ui.clip.y || r.y + r.height > ui.clip.y + ui.clip.height)) return;
        wp.controls[static_cast<std::size_t>(slot)] = {r.x + 0.5f * r.width, r.y + 0.5f * r.height};
    };
    bool changed = false;
    tk::ButtonStyle plain;
    plain.fontSize = 13.0f;
    centre(2, 12.0f, y, p - 24.0f, 24.0f);
    if (tk::Button(ui, "Adicionar cachoeira", 12.0f, y, p - 24.0f, 24.0f, plain,
                   "Uma queda sob a câmera; depois clique na borda do relevo para a saída")) {
        // Add works on a copy because it may switch on the map water and take an id before the
        // result proves invalid; dropping the copy undoes both.
        core::Scene trial = scene;
        int id = 0;
        const waterfalls::AddRefusal refusal =
            waterfalls::Add(trial, camera.target.x, camera.target.z, camera.yaw, id);
        if (refusal == waterfalls::AddRefusal::Limit) {
            status = "Limite de 16 cachoeiras por mapa.";
        } else if (refusal == waterfalls::AddRefusal::MapWater || !core::Valid(trial)) {
            // The map water it needs would be a 17th body: the document would
            // refuse the map, so nothing is added and nothing armed.
            status =
                "O mapa recusou a mudança: a cachoeira precisa da água do mapa, e ela seria "
                "o 17º corpo d'água. Nada foi criado.";
        } else {
            // The scene is replaced only after both Add and the validation accept the copy. The
            // selection then moves to the new id, so the armed click places this waterfall and not
            // the one selected before.
            scene = std::move(trial);
            wp.selectedWaterfall = id;
            wp.placingWaterfall = true;
            status =
                "Cachoeira criada. Clique na borda do relevo para posicionar a saída; Esc "
                "cancela o posicionamento.";
            changed = true;
        }
    }
    y += 28.0f;
    if (scene.waterfalls.empty()) {
        y += tk::Hint(ui, "Queda procedural, sem texturas externas.", 12.0f, y, p - 24.0f,
                      tk::TextMuted) +
             4.0f + 8.0f;
        return changed;
    }
    // The selected id can be out of date, for instance 0 after a removal; the first waterfall then
    // takes over. The list is known not to be empty here.
    if (!waterfalls::Find(scene, wp.selectedWaterfall))
        wp.selectedWaterfall = scene.waterfalls.front().id;
    UI list = ui;
    // The rows hash the bare waterfall ids, so they get a scope of their own to keep them apart
    // from other controls with the same numbers.
    list.idScope = HashId("cachoeiras", ui.idScope);
    for (const core::Waterfall& f : scene.waterfalls) {
        const bool lit = f.id == wp.selectedWaterfall;
        // Row returns a set of flags, and the single & picks out the click bit.
        if (tk::Row(list, HashId(f.id, list.idScope), 0.0f, y, p, 24.0f, lit, false) &
            tk::kRowClicked) {
            wp.selectedWaterfall = f.id;
            // Choosing a row disarms placement, so the next click on the ground does not move the
            // newly chosen waterfall by surprise.
            wp.placingWaterfall = false;
        }
        const Color c = lit ? tk::Text : tk::TextSecondary;
        ui.Icon(69, 20.0f, y + 12.0f, 14.0f, c);
        ui.Label("Cachoeira #" + std::to_string(f.id), 36.0f, y, p - 118.0f, 24.0f, 13.0f, c, 0,
                 false);
        if (!f.enabled)
            ui.Label("desligada", 12.0f, y, p - 24.0f, 24.0f, 12.0f, lit ? tk::Text : tk::TextMuted,
                     2, false);
        y += 24.0f;
    }
    y += 4.0f;
    // Points into scene.waterfalls, so it is looked up after the add button may have replaced the
    // scene, and must not be used once an element is erased.
    core::Waterfall* w = waterfalls::Find(scene, wp.selectedWaterfall);
    if (!w) return changed;
    changed |= tk::Checkbox(ui, "Cachoeira ligada", w->enabled, 12.0f, y + 3.0f, p - 24.0f);
    y += 26.0f;
    tk::ButtonStyle place = plain;
    place.active = wp.placingWaterfall;
    if (tk::Button(
            ui,
            wp.placingWaterfall ? "Aguardando clique no terreno..." : "Posicionar saída no terreno",
            12.0f, y, p - 24.0f, 24.0f, place,
            wp.placingWaterfall ? "Clique de novo para cancelar; Esc também"
                                : "Clique numa borda acima da água, na vista")) {
        // Arming or cancelling leaves changed alone: it is editor state, not part of the scene.
        wp.placingWaterfall = !wp.placingWaterfall;
        status = wp.placingWaterfall
                     ? "Clique numa borda acima da água; X, Z e altura permitem o ajuste fino."
                     : "Posicionamento cancelado.";
    }
    y += 28.0f;
    const core::Terrain& t = scene.terrain;
    TerrainForm form = WaterTabForm(ui, y);
    // Read once, before the position fields, so the height shown and the height stored use the
    // same level. With the outlet at 6 and the level at 2 the field shows 4; entering 5 stores 7.
    float lakeLevel = LakeLevel(scene, *w);
    float height = w->y - lakeLevel;
    float degrees = w->yaw * 57.295776f;
    changed |= form.Param(1200, "Posição X", w->x, t.originX - 0.5f * t.width,
                          t.originX + 0.5f * t.width, 0.1f, "m", 2, "Onde a água sai, em X");
    changed |= form.Param(1201, "Posição Z", w->z, t.originZ - 0.5f * t.depth,
                          t.originZ + 0.5f * t.depth, 0.1f, "m", 2, "Onde a água sai, em Z");
    if (form.Param(1202, "Altura", height, 0.25f, 32.0f, 0.1f, "m", 2,
                   "Altura acima do lago: da saída até a água que recebe a queda, ou o chão")) {
        w->y = lakeLevel + height;
        changed = true;
    }
    changed |=
        form.Param(1203, "Largura", w->width, 0.25f, 24.0f, 0.1f, "m", 2, "Largura da queda");
    if (form.Param(1204, "Direção", degrees, -180.0f, 180.0f, 5.0f, "°", 0, "Direção da queda")) {
        // Converted back only on an edit, so merely drawing the field does not wear the stored
        // angle through rounding. 90 degrees becomes about 1.571.
        w->yaw = degrees * 0.017453292f;
        changed = true;
    }
    changed |= form.Param(1205, "Fluxo", w->flow, 0.0f, 4.0f, 0.1f, "", 2, "Velocidade do fluxo");
    changed |= form.Param(1206, "Espuma", w->foam, 0.0f, 1.0f, 0.05f, "", 2, "Espuma e respingos");
    changed |= form.Param(1207, "Névoa", w->mist, 0.0f, 1.0f, 0.05f, "", 2, "Névoa no impacto");
    y = form.y;
    // The impact check, on the outlet as the renderer resolves it.
    const core::Waterfall resolved = waterfalls::Resolved(scene, *w);
    const core::FallTarget target = core::Waterfalls::Receiving(scene, resolved);
    bool inWater = false;
    if (target.target && !target.ground) {
        const float d = waterfalls::Throw(resolved, resolved.y, target.level);
        const float lx = resolved.x + std::sin(resolved.yaw) * d;
        const float lz = resolved.z + std::cos(resolved.yaw) * d;
        // The landing point must lie within the map and over terrain lower than the water. On a
        // map 100 wide with origin 0, X = 51 fails; with a level of 2, ground at 1 passes and
        // ground at 3 fails.
        inWater = std::fabs(lx - t.originX) <= 0.5f * t.width &&
                  std::fabs(lz - t.originZ) <= 0.5f * t.depth && t.Height(lx, lz) < target.level;
    }
    const float labelWidth = form.labelWidth;
    const float buttonX = 12.0f + labelWidth;
    // The button takes what the label leaves: a panel of 300 and a label of 100 give a start of
    // 112 and a width of 176. It does not shrink below 40.
    const float buttonW = std::max(40.0f, p - 12.0f - buttonX);
    const std::string linkTip = "Clique para passar ao próximo corpo d'água";
    tk::PropertyLabel(ui, "Sai de", 12.0f, y, labelWidth - 4.0f, 26.0f,
                      "De que corpo d'água a queda sai; saindo de um rio, a saída é a ponta dele");
    // Id 0 normally matches no body, and the empty name then shows as a free position.
    const std::string fromName = waterfalls::BodyName(scene, w->from);
    centre(0, buttonX, y + 1.0f, buttonW, 24.0f);
    if (tk::Button(ui, fromName.empty() ? "posição livre" : fromName, buttonX, y + 1.0f, buttonW,
                   24.0f, plain, linkTip)) {
        // The target is passed as the body to leave out, so cycling the source cannot make the
        // fall start in the water it lands in. The target button does the same the other way
        // round.
        w->from = waterfalls::NextLink(scene, w->from, w->to);
        status = w->from == 0 ? "A cachoeira sai da posição que você definiu. Ctrl Z desfaz."
                              : "A cachoeira sai de " + waterfalls::BodyName(scene, w->from) +
                                    ". Ctrl Z desfaz.";
        changed = true;
    }
    y += 26.0f;
    tk::PropertyLabel(ui, "Cai em", 12.0f, y, labelWidth - 4.0f, 26.0f,
                      "Em que corpo d'água a queda cai; automático é a água de baixo, ou o chão");
    const std::string toName = waterfalls::BodyName(scene, w->to);
    centre(1, buttonX, y + 1.0f, buttonW, 24.0f);
    if (tk::Button(ui, toName.empty() ? "automático" : toName, buttonX, y + 1.0f, buttonW, 24.0f,
                   plain, linkTip)) {
        w->to = waterfalls::NextLink(scene, w->to, w->from);
        status = w->to == 0 ? "A cachoeira cai na água de baixo, ou no chão. Ctrl Z desfaz."
                            : "A cachoeira cai em " + waterfalls::BodyName(scene, w->to) +
                                  ". Ctrl Z desfaz.";
        changed = true;
    }
    y += 30.0f;
    // Two equal buttons with margins of 12 and a gap of 8: a panel of 300 gives 134 each.
    const float b = (p - 32.0f) / 2.0f;
    centre(3, 12.0f, y, b, 24.0f);
    centre(4, 20.0f + b, y, b, 24.0f);
    if (tk::Button(ui, "Focar", 12.0f, y, b, 24.0f, plain, "Leva a câmera até a cachoeira")) {
        const BoundingBox box = core::Waterfalls::Bounds(*w, lakeLevel);
        camera.target = {0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y),
                         0.5f * (box.min.z + box.max.z)};
        // The larger of height and width sets the distance: a height of 4 and a width of 2 give
        // 10.4, while small falls stay at 8. Moving the camera does not mark the scene as changed.
        camera.distance = std::max(8.0f, 2.6f * std::max({0.25f, w->y - lakeLevel, w->width}));
    }
    if (tk::Button(ui, "Remover", 20.0f + b, y, b, 24.0f, plain,
                   "Tira a cachoeira do mapa; Ctrl Z desfaz")) {
        const int id = wp.selectedWaterfall;
        // Erasing leaves w dangling, which is why this branch returns without reaching the code
        // below.
        std::erase_if(scene.waterfalls, [id](const core::Waterfall& f) { return f.id == id; });
        wp.selectedWaterfall = 0;
        wp.placingWaterfall = false;
        status = "Cachoeira removida. Ctrl Z desfaz.";
        // The early return must still move y past the button row and the group's bottom margin.
        y += 32.0f + 8.0f;
        return true;
    }
    y += 32.0f;
    y += tk::Hint(ui,
                  "A base é a água que recebe a queda, ou o chão. O estilo segue essa água, "
                  "inclusive Ultrarealista.",
                  12.0f, y, p - 24.0f, tk::TextMuted) +
         4.0f;
    // The ground case is tested first because inWater stays false for it too, and it would
    // otherwise show the warning about missing the water.
    if (target.ground) {
        y += tk::Notice(ui, tk::Tone::Information, "Sem água embaixo: a queda vai até o chão.",
                        12.0f, y, p - 24.0f) +
             4.0f;
    } else if (!inWater) {
        y += tk::Notice(ui, tk::Tone::Warning, "Impacto fora da água: ajuste posição ou direção.",
                        12.0f, y, p - 24.0f) +
             4.0f;
    }
    y += 8.0f;
    return changed;
}

}  // namespace quorin::editor
