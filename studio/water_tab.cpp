// The water tab of the terrain panel: the bodies, the target water's look
// and level, its section, its surface material and the waterfalls.

#include <algorithm>
#include <array>

#include "core/scene/water_bodies.h"
#include "studio/map_editor.h"
#include "studio/water_form.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Draws the water controls from top to bottom, moving the shared y past each part and writing
// edits straight into the scene's water bodies. Most controls edit the body named by target(): the
// selected one, else the map water, else a local scratch body. They report through mark(), which
// records the change and puts the scratch body into the scene at the first edit. The style table
// turns a body's style number into its combo entry, status word and hint. Waterfall changes are
// reported apart from the returned flag.
struct Style {
    const char* entry;
    const char* word;
    const char* hint;
};
// The position in this table is the number kept in WaterBody::style, and the clamps to 0..3 below
// rely on there being four rows. Reordering the rows would give existing bodies another name and
// hint.
const std::array<Style, 4> kStyles{{
    {"Atual", "atual", "Visual original da QUORIN."},
    {"Realista", "realista", "Ondas, absorção e brilho mais naturais."},
    {"Fantasia", "fantasia", "Turquesa suave, ondas largas e espuma clara."},
    {"Ultrarealista", "Água Ultrarealista", "Fluido detalhado para mar, rio, lago e cachoeira."},
}};

// The map-wide water: the first body that is not a river and has no outline.
core::WaterBody* MapWater(core::Scene& scene) {
    // Whether the body is enabled plays no part, so water that is switched off is still found and
    // can be switched on again.
    for (core::WaterBody& b : scene.terrain.bodies)
        if (b.kind != core::WaterBody::River && b.outline.empty()) return &b;
    return nullptr;
}

}  // namespace

bool MapEditor::DrawWaterTab(const UI& ui, core::Scene& scene, float& y, bool& waterfallsChanged) {
    const float width = ToolWidth(), pad = 12.0f;
    bool changed = DrawLakesPanel(ui, scene, y);
    core::WaterBody scratch;
    // Id 0 marks the body as not yet in the scene; the search for another sea below relies on
    // that.
    scratch.id = 0;
    scratch.name = "Água";
    scratch.kind = core::WaterBody::Lake;
    // With no water in the map the check box shows off, and ticking it is itself the edit that
    // brings the body in.
    scratch.enabled = false;
    // The target is found anew at each use: the scratch body reaches the
    // scene at the first edit and is the map water from then on.
    auto target = [&]() -> core::WaterBody& {
        if (core::WaterBody* s = SelectedLake(scene)) return *s;
        if (core::WaterBody* m = MapWater(scene)) return *m;
        return scratch;
    };
    const bool selected = SelectedLake(scene) != nullptr;
    // Expects the control to have written its value already. If that value went into scratch, the
    // copy made here carries it into the scene: raising the waves to 0.5 on a map without water
    // stores 0.5 in scratch, then appends a copy with those waves.
    auto mark = [&](bool edited) {
        if (!edited) return false;
        changed = true;
        if (!selected && !MapWater(scene)) {
            core::WaterBody inserted = scratch;
            // The id is taken at insertion, so drawing the tab without an edit uses up no ids.
            inserted.id = scene.nextId++;
            scene.terrain.bodies.push_back(std::move(inserted));
        }
        return true;
    };
    {
        // Held only inside this block, as a later mark() may append to the list and make another
        // body the target.
        core::WaterBody& t = target();
        const char* kindWord = t.kind == core::WaterBody::River ? "rio"
                               : t.kind == core::WaterBody::Sea ? "mar"
                                                                : "lago";
        const std::string title = selected ? t.name : "Água do mapa";
        const std::string detail =
            selected ? kindWord : (t.kind == core::WaterBody::Sea ? "mar" : "");
        tk::Group(ui, title, 0.0f, y, width, terrain.waterBodyOpen, detail);
        y += 26.0f;
    }
    if (terrain.waterBodyOpen) {
        y += 4.0f;
        mark(tk::Checkbox(
            ui, selected ? "Ligado" : "Ligada", target().enabled, pad, y + 3.0f, width - 2.0f * pad,
            true, selected ? "Mostrar este corpo d'água no mapa" : "Mostrar a água do mapa"));
        y += 26.0f;
        WaterForm form(ui, widgets, width, y);
        const float labelWidth = form.LabelWidth();
        tk::PropertyLabel(ui, "Estilo", pad, y, labelWidth - 4.0f, 26.0f, "O visual da superfície");
        // A local copy, so a stored style outside 0..3 is shown clamped but is not rewritten until
        // the user picks one.
        int style = std::clamp(target().style, 0, 3);
        const float valueX = pad + labelWidth;
        const float valueW = std::max(width - pad - valueX, 40.0f);
        std::vector<std::string> entries;
        for (const Style& s : kStyles) entries.push_back(s.entry);
        if (tk::ComboBox(ui, HashId("estilo-da-agua", ui.idScope), entries, style, valueX, y + 1.0f,
                         valueW, 24.0f, -1, true, "Estilo visual da água")) {
            style = std::clamp(style, 0, 3);
            // mark() comes first, so that target() already names the body in the scene and not the
            // scratch one.
            if (mark(true)) target().style = style;
            status = std::string("Estilo da água: ") +
                     kStyles[static_cast<std::size_t>(style)].word + ". Ctrl Z desfaz.";
        }
        y += 26.0f;
        y += tk::Hint(ui, kStyles[static_cast<std::size_t>(std::clamp(target().style, 0, 3))].hint,
                      valueX, y, valueW, tk::TextMuted);
        // The style row and its hint were placed by hand, so the form has to be moved below them
        // before its first row.
        form.y = y;
        if (target().kind != core::WaterBody::River) {
            // The box edits a copy, so a refused tick leaves the body's kind alone and the next
            // draw shows it clear again.
            bool sea = target().kind == core::WaterBody::Sea;
            if (form.Check("Mar: ondas que chegam à praia", sea,
                           "Um mar por mapa: as ondas chegam à praia, quebram e sobem a areia")) {
                const int id = target().id;
                const bool otherSea = std::any_of(
                    scene.terrain.bodies.begin(), scene.terrain.bodies.end(),
                    [&](const core::WaterBody& b) {
                        // A body does not count as its own rival. The scratch body has id 0, so
                        // for it every sea in the list is another one.
                        return b.kind == core::WaterBody::Sea && !(id != 0 && b.id == id);
                    });
                // Only turning a second sea on is refused. The refusal skips mark(), so no change
                // is reported and no scratch body is inserted.
                if (sea && otherSea) {
                    status = "O mapa já tem um mar. Desmarque o outro antes.";
                } else {
                    mark(true);
                    // Taken after mark(), which may just have inserted the body; a reference taken
                    // earlier could still mean scratch.
                    core::WaterBody& t = target();
                    if (sea) {
                        t.kind = core::WaterBody::Sea;
                        status =
                            "Agora é mar: as ondas chegam à praia e sobem a areia. Ctrl Z "
                            "desfaz.";
                    } else {
                        t.kind = core::WaterBody::Lake;
                        // The swell goes back to these values, so a body made a sea again later
                        // does not keep its earlier waves.
                        t.swellHeight = 0.8f;
                        t.swellPeriod = 8.0f;
                        t.swellDirection = 0.0f;
                        status = "Voltou a ser água parada. Ctrl Z desfaz.";
                    }
                }
            }
            // The kind is read again, so the swell rows appear or vanish in the same draw as the
            // tick.
            if (target().kind == core::WaterBody::Sea) {
                mark(form.Param(305, "Altura", target().swellHeight, 0.0f, 4.0f, 0.1f, "m", 2,
                                "Altura das ondas do mar", 12.0f));
                mark(form.Param(306, "Período", target().swellPeriod, 3.0f, 16.0f, 0.5f, "s", 1,
                                "Período das ondas do mar", 12.0f));
                mark(form.Param(307, "Direção", target().swellDirection, 0.0f, 360.0f, 5.0f, "°", 0,
                                "Direção das ondas longe da costa", 12.0f));
                form.y += tk::Hint(ui,
                                   "Longe da costa elas andam nessa direção; perto, giram para "
                                   "chegar de frente, crescem e quebram.",
                                   pad + 12.0f, form.y, width - 2.0f * pad - 12.0f, tk::TextMuted);
            }
        }
        const core::Terrain& ter = scene.terrain;
        core::WaterBody* river = SelectedLake(scene);
        // A river has a level at each node instead of one for the whole body. A river without
        // nodes gets no level row at all.
        if (river && river->kind == core::WaterBody::River && !river->nodes.empty()) {
            const int count = static_cast<int>(river->nodes.size());
            // The chosen node may lie past the end of this river: node 7 with five nodes becomes
            // 4, shown to the user as 5.
            terrain.selectedNode = std::clamp(terrain.selectedNode, 0, count - 1);
            auto& node = river->nodes[static_cast<std::size_t>(terrain.selectedNode)];
            const float before = node.level;
            if (form.Param(300, "Nível do nó", node.level, ter.minHeight, ter.maxHeight, 0.1f, "m",
                           2,
                           "Nível da água no nó " + std::to_string(terrain.selectedNode + 1) +
                               " do rio")) {
                // The new level is already in the node, so ValidRiver judges the river as it would
                // become. If it fails, the old level returns and no change is reported.
                if (ter.ValidRiver(*river))
                    mark(true);
                else
                    node.level = before;
            }
        } else if (!river || river->kind != core::WaterBody::River) {
            mark(form.Param(300, "Nível", target().level, ter.minHeight, ter.maxHeight, 0.1f, "m",
                            2, selected ? "Nível do lago" : "Nível da água do mapa"));
        }
        mark(form.Param(301, "Transparência", target().clarity, 0.2f, 6.0f, 0.2f, "m", 2,
                        "Transparência / alcance: até quantos metros se vê dentro da água"));
        mark(form.Param(302, "Ondas", target().waves, 0.0f, 2.0f, 0.1f, "", 2,
                        "Intensidade das ondas"));
        mark(form.Param(303, "Corrente", target().speed, 0.0f, 3.0f, 0.25f, "", 2,
                        "Velocidade da corrente"));
        mark(form.Param(304, "Espuma", target().foam, 0.0f, 1.0f, 0.1f, "", 2,
                        "Espuma nas margens"));
        y = form.y;
        changed |= DrawWaterBodyEditing(ui, scene, y);
        y += 8.0f;
    }
    tk::Group(ui, "Material da água", 0.0f, y, width, terrain.waterMaterialOpen, "");
    y += 26.0f;
    if (terrain.waterMaterialOpen) {
        y += 4.0f;
        // At width 300 each half is 134, and the button starts at x = 154.
        const float half = (width - 2.0f * pad - 8.0f) / 2.0f;
        tk::ButtonStyle restore;
        restore.icon = 34;
        restore.fontSize = 13.0f;
        if (tk::Button(ui, "Restaurar", pad + half + 8.0f, y, half, 24.0f, restore,
                       "Volta ao material padrão da água; Ctrl Z desfaz")) {
            // As with the style, mark() must run before target() is asked for the body whose maps
            // are cleared.
            mark(true);
            target().maps = {};
            status = "Material padrão da água restaurado. Ctrl Z desfaz.";
        }
        y += 32.0f;
        WaterForm form(ui, widgets, width, y);
        // Ids 300 to 308 put their number fields at 350 to 358, so the two ranges do not meet.
        mark(form.Param(308, "Escala", target().textureScale, 0.1f, 32.0f, 0.25f, "m", 2,
                        "Escala do material: quantos metros uma repetição cobre"));
        y = form.y;
        const auto& maps = target().maps;
        // One non-empty name is enough to call the material imported.
        const bool imported =
            std::any_of(maps.begin(), maps.end(), [](const std::string& m) { return !m.empty(); });
        y += tk::Hint(ui,
                      std::string(imported ? "Material importado neste mapa."
                                           : "Material padrão · importação opcional.") +
                          " Água rasa: até a cintura (0,93 m).",
                      pad, y, width - 2.0f * pad, tk::TextMuted);
        y += 8.0f;
    }
    // Drawn even when both groups above are closed.
    waterfallsChanged = DrawWaterfallsPanel(ui, scene, y);
    return changed;
}

}  // namespace quorin::editor
