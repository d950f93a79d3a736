// The water tab of the terrain panel: the bodies, the target water's look
// and level, its section, its surface material and the waterfalls.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/scene/water_bodies.h"
#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Draws the water tab row by row and edits the scene in place. Every row acts on a target body:
// the selected one, else the map water, else a scratch body that enters the scene at the first
// edit. Rows report edits through one helper, which gathers them into the returned flag, while
// waterfall changes are reported separately. The form's y runs down through all panels, so the
// order of calls is the order on screen. The style table supplies the list entry, the status word
// and the hint.
struct Style {
    const char* entry;
    const char* word;
    const char* hint;
};
// The position is the value stored in a body's `style`, so reordering entries would change the
// look named for existing water.
const std::array<Style, 4> kStyles{{
    {"Atual", "atual", "Visual original da QUORIN."},
    {"Realista", "realista", "Ondas, absorção e brilho mais naturais."},
    {"Fantasia", "fantasia", "Turquesa suave, ondas largas e espuma clara."},
    {"Ultrarealista", "Água Ultrarealista", "Fluido detalhado para mar, rio, lago e cachoeira."},
}};

// The map-wide water: the first body that is not a river and has no outline.
core::WaterBody* MapWater(core::Scene& scene) {
    // A sea without an outline counts too, and the first match wins if there are several.
    for (core::WaterBody& b : scene.terrain.bodies)
        if (b.kind != core::WaterBody::River && b.outline.empty()) return &b;
    return nullptr;
}

}  // namespace

bool MapEditor::DrawWaterTab(const UI& ui, core::Scene& scene, float& y, bool& waterfallsChanged) {
    // The tab on its own, as one frame of the terrain panel without a
    // context: the material importers need one and are shown disabled.
    terrain.records.clear();
    TerrainForm form = WaterTabForm(ui, y);
    const bool changed = WaterTabRows(nullptr, ui, form, scene, waterfallsChanged);
    // Hands the cursor back, so the caller goes on below the last row.
    y = form.y;
    return changed;
}

// The form points at the UI, the widgets and the panel's records rather than owning them, so it
// must not outlive them.
TerrainForm MapEditor::WaterTabForm(const UI& ui, float y) {
    TerrainForm form;
    form.ui = &ui;
    form.widgets = &widgets;
    form.width = ToolWidth();
    form.pad = 12.0f;
    // Two fifths of the width within limits: a width of 300 gives 120, and 200 gives 80, raised to
    // 96.
    form.labelWidth = std::clamp(std::round(form.width * 0.4f), 96.0f, 140.0f);
    form.y = y;
    form.records = &terrain.records;
    return form;
}

bool MapEditor::WaterTabRows(EditorContext* ctx, const UI& ui, TerrainForm& form,
                             core::Scene& scene, bool& waterfallsChanged) {
    const float width = form.width, pad = form.pad;
    // Drawn first, because everything below depends on the selection, which is read after this
    // call.
    bool changed = DrawLakesPanel(ui, scene, form.y);
    // Stands in while the scene has no map water, so the rows have values to show without changing
    // the scene. It starts disabled, and id 0 marks it as not yet in the scene.
    core::WaterBody scratch;
    scratch.id = 0;
    scratch.name = "Água";
    scratch.kind = core::WaterBody::Lake;
    scratch.enabled = false;
    // The target is found anew at each use: the scratch body reaches the
    // scene at the first edit and is the map water from then on.
    auto target = [&]() -> core::WaterBody& {
        if (core::WaterBody* s = SelectedLake(scene)) return *s;
        if (core::WaterBody* m = MapWater(scene)) return *m;
        return scratch;
    };
    const bool selected = SelectedLake(scene) != nullptr;
    // Records an edit and, if the target was the scratch body, copies it into the scene with a
    // fresh id. An in-place edit made before the call is carried over by the copy; one made after
    // it must fetch target() again. The push_back may also move the bodies, so references taken
    // earlier must not be used.
    auto mark = [&](bool edited) {
        if (!edited) return false;
        changed = true;
        if (!selected && !MapWater(scene)) {
            core::WaterBody inserted = scratch;
            inserted.id = scene.nextId++;
            scene.terrain.bodies.push_back(std::move(inserted));
        }
        return true;
    };
    {
        core::WaterBody& t = target();
        const char* kindWord = t.kind == core::WaterBody::River ? "rio"
                               : t.kind == core::WaterBody::Sea ? "mar"
                                                                : "lago";
        const std::string title = selected ? t.name : "Água do mapa";
        const std::string detail =
            selected ? kindWord : (t.kind == core::WaterBody::Sea ? "mar" : "");
        form.Group(title, terrain.waterBodyOpen, detail);
    }
    if (terrain.waterBodyOpen) {
        // The checkbox writes into the target before mark runs, so a first edit on the scratch
        // body is part of the copy that enters the scene.
        mark(tk::Checkbox(
            ui, selected ? "Ligado" : "Ligada", target().enabled, pad, form.y + 3.0f,
            width - 2.0f * pad, true,
            selected ? "Mostrar este corpo d'água no mapa" : "Mostrar a água do mapa"));
        form.y += 26.0f;
        form.Label("Estilo", "O visual da superfície");
        // The list edits a local copy, clamped so that an out-of-range stored style still has an
        // entry to show.
        int style = std::clamp(target().style, 0, 3);
        const float valueX = pad + form.labelWidth;
        const float valueW = std::max(width - pad - valueX, 40.0f);
        std::vector<std::string> entries;
        for (const Style& s : kStyles) entries.push_back(s.entry);
        if (tk::ComboBox(ui, HashId("estilo-da-agua", ui.idScope), entries, style, valueX,
                         form.y + 1.0f, valueW, 24.0f, -1, true, "Estilo visual da água")) {
            style = std::clamp(style, 0, 3);
            // mark comes first, so target() then finds the body in the scene; a write to the
            // scratch after the copy would be lost.
            if (mark(true)) target().style = style;
            status = std::string("Estilo da água: ") +
                     kStyles[static_cast<std::size_t>(style)].word + ". Ctrl Z desfaz.";
        }
        form.y += 26.0f;
        form.Hint(kStyles[static_cast<std::size_t>(std::clamp(target().style, 0, 3))].hint, valueX,
                  valueW, tk::TextMuted);
        // Rivers get no sea switch, as ticking it would replace their kind.
        if (target().kind != core::WaterBody::River) {
            bool sea = target().kind == core::WaterBody::Sea;
            if (form.Check("Mar: ondas que chegam à praia", sea, 399,
                           "Um mar por mapa: as ondas chegam à praia, quebram e sobem a areia")) {
                // The target itself does not count as another sea. The scratch body has id 0 and
                // matches nothing, so for it any sea in the scene is another one.
                const int id = target().id;
                const bool otherSea = std::any_of(
                    scene.terrain.bodies.begin(), scene.terrain.bodies.end(),
                    [&](const core::WaterBody& b) {
                        return b.kind == core::WaterBody::Sea && !(id != 0 && b.id == id);
                    });
                // Only ticking can be refused. `sea` is a local value, so the refusal leaves the
                // body's kind as it was.
                if (sea && otherSea) {
                    status = "O mapa já tem um mar. Desmarque o outro antes.";
                } else {
                    mark(true);
                    core::WaterBody& t = target();
                    if (sea) {
                        t.kind = core::WaterBody::Sea;
                        status =
                            "Agora é mar: as ondas chegam à praia e sobem a areia. Ctrl Z "
                            "desfaz.";
                    } else {
                        // Going back to still water also resets the swell, so ticking the box
                        // again starts from 0.8 m, 8 s and direction 0.
                        t.kind = core::WaterBody::Lake;
                        t.swellHeight = 0.8f;
                        t.swellPeriod = 8.0f;
                        t.swellDirection = 0.0f;
                        status = "Voltou a ser água parada. Ctrl Z desfaz.";
                    }
                }
            }
            // Reads the kind again, so the swell rows appear in the same frame as the tick.
            if (target().kind == core::WaterBody::Sea) {
                mark(form.Param(305, "Altura", target().swellHeight, 0.0f, 4.0f, 0.1f, "m", 2,
                                "Altura das ondas do mar", 12.0f));
                mark(form.Param(306, "Período", target().swellPeriod, 3.0f, 16.0f, 0.5f, "s", 1,
                                "Período das ondas do mar", 12.0f));
                mark(form.Param(307, "Direção", target().swellDirection, 0.0f, 360.0f, 5.0f, "°", 0,
                                "Direção das ondas longe da costa", 12.0f));
                form.Hint(
                    "Longe da costa elas andam nessa direção; perto, giram para chegar de frente, "
                    "crescem e quebram.",
                    pad + 12.0f, width - 2.0f * pad - 12.0f, tk::TextMuted);
            }
        }
        const core::Terrain& ter = scene.terrain;
        core::WaterBody* river = SelectedLake(scene);
        if (river && river->kind == core::WaterBody::River && !river->nodes.empty()) {
            const int count = static_cast<int>(river->nodes.size());
            // The selected node may come from a longer river, so it is brought back into this
            // one's range.
            terrain.selectedNode = std::clamp(terrain.selectedNode, 0, count - 1);
            auto& node = river->nodes[static_cast<std::size_t>(terrain.selectedNode)];
            // The row writes straight into the node. The old level is kept so that a value failing
            // ValidRiver for the whole river can be put back, and then no change is reported.
            const float before = node.level;
            if (form.Param(300, "Nível do nó", node.level, ter.minHeight, ter.maxHeight, 0.1f, "m",
                           2,
                           "Nível da água no nó " + std::to_string(terrain.selectedNode + 1) +
                               " do rio")) {
                if (ter.ValidRiver(*river))
                    mark(true);
                else
                    node.level = before;
            }
        } else if (!river || river->kind != core::WaterBody::River) {
            // Still water has one level for the whole body. It shares id 300 with the river node's
            // row, since only one of the two is drawn in a frame; a river without nodes shows
            // neither.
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
        // `|=` always calls the panel; a short-circuiting `||` would leave it undrawn in a frame
        // where something above had changed.
        changed |= DrawWaterBodyEditing(ui, scene, form.y);
        form.y += 8.0f;
    }
    if (form.Group("Material da água", terrain.waterMaterialOpen, "")) {
        // The importers open the file dialog and change the document
        // themselves; without a context (the tab drawn on its own) they are
        // shown but cannot be used.
        tk::ButtonStyle import;
        import.icon = 54;
        import.fontSize = 13.0f;
        import.enabled = ctx != nullptr;
        // The context is tested again after the click because it is dereferenced below.
        if (tk::Button(ui, "Importar material de água...", pad, form.y, width - 2.0f * pad, 24.0f,
                       import, "Os mapas da superfície da água do mapa: ZIP ou imagens") &&
            ctx != nullptr) {
            PickWaterMaterial(*ctx, -1);
        }
        form.y += 28.0f;
        // Two buttons with an 8 pixel gap between them: a width of 300 with padding 12 gives 134
        // each.
        const float half = (width - 2.0f * pad - 8.0f) / 2.0f;
        if (tk::Button(ui, "Importar normal", pad, form.y, half, 24.0f, import,
                       "Só o mapa de normal da água") &&
            ctx != nullptr) {
            PickWaterMaterial(*ctx, 1);
        }
        tk::ButtonStyle restore;
        restore.icon = 34;
        restore.fontSize = 13.0f;
        if (tk::Button(ui, "Restaurar", pad + half + 8.0f, form.y, half, 24.0f, restore,
                       "Volta ao material padrão da água; Ctrl Z desfaz")) {
            // As with the style, the body must be in the scene before its maps are cleared.
            mark(true);
            target().maps = {};
            status = "Material padrão da água restaurado. Ctrl Z desfaz.";
        }
        form.y += 32.0f;
        mark(form.Param(308, "Escala", target().textureScale, 0.1f, 32.0f, 0.25f, "m", 2,
                        "Escala do material: quantos metros uma repetição cobre"));
        const auto& maps = target().maps;
        // A single non-empty map is enough to count as an imported material, so importing only the
        // normal map does too.
        const bool imported =
            std::any_of(maps.begin(), maps.end(), [](const std::string& m) { return !m.empty(); });
        form.Hint(std::string(imported ? "Material importado neste mapa."
                                       : "Material padrão · importação opcional.") +
                      " Água rasa: até a cintura (0,93 m).",
                  pad, width - 2.0f * pad, tk::TextMuted);
        form.y += 8.0f;
    }
    // Assigned rather than merged, and not added to `changed`, so the caller has to look at both
    // results.
    waterfallsChanged = DrawWaterfallsPanel(ui, scene, form.y);
    return changed;
}

}  // namespace quorin::editor
