// The layout tab: roads, regions, scatter rules, buildings and composites,
// created under the camera, listed, tuned, generated and deleted on the
// panels' working copy of the map.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/buildings.h"
#include "authoring/generators/regions.h"
#include "authoring/generators/roads.h"
#include "authoring/generators/scatter.h"
#include "authoring/service/core/asset_table.h"
#include "authoring/service/edits/feature_edits.h"
#include "core/scene/features.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/property_form.h"
#include "studio/terrain/features_buildings.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

using Kind = FeaturesPanelState::Kind;
namespace gen = authoring::generators;

// Formats without locale influence: to_chars always writes '.', which is then swapped for `point`.
// It adds no terminator, so the string is cut at r.ptr. With places 0 no point is written, so
// 12.34 gives "12".
std::string Decimals(float v, int places, char point) {
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, places);
    std::string s(buffer, r.ptr);
    std::replace(s.begin(), s.end(), '.', point);
    return s;
}

// The limit is only text here, as in "3 / 64". The cap itself is tested in the creation buttons,
// so the two numbers must be changed together.
std::string CountText(std::size_t n, int limit) {
    return std::to_string(n) + " / " + std::to_string(limit);
}

}  // namespace

// `top` is in layout units, and ui.R turns the row into the screen rectangle that is compared with
// the clip. Both comparisons are inclusive, so a row that just touches an edge still counts as
// visible.
bool FeatureRows::Visible(float top) const {
    if (!ui.clipping) return true;
    const Rectangle r = ui.R(0.0f, top, Width(), 24.0f);
    return r.y + r.height >= ui.clip.y && r.y <= ui.clip.y + ui.clip.height;
}

bool FeatureRows::Row(const UI& scope, std::uint64_t id, int icon, const std::string& name,
                      const std::string& right, bool selected) {
    // `y` is taken before anything is drawn. A row outside the clip skips its widget, anchor and
    // labels and therefore returns false.
    const float w = Width(), y = form.y;
    bool clicked = false;
    if (Visible(y)) {
        clicked = (tk::Row(scope, id, 0.0f, y, w, 24.0f, selected, false) & tk::kRowClicked) != 0;
        Anchor("linha:" + name, 0.0f, y, w, 24.0f);
        // The right-hand text gets its measured width plus 4, but at most half the row, so a long
        // value can't push the name out. With w = 300 and a text 96 wide, r is 100: the name gets
        // 300 - 12 - 22 - 100 - 12 = 154, from 34 to 188, where the right label starts.
        const float r = std::min(0.5f * w, ui.Width(right, 12.0f) + 4.0f);
        ui.Icon(icon, 20.0f, y + 12.0f, 14.0f, selected ? tk::Text : tk::TextSecondary);
        ui.Label(name, 34.0f, y, std::max(0.0f, w - 12.0f - 22.0f - r - 12.0f), 24.0f, 13.0f,
                 tk::Text, 0, false);
        ui.Label(right, w - 12.0f - r, y, r, 24.0f, 12.0f, selected ? tk::Text : tk::TextMuted, 2,
                 false);
    }
    // The cursor moves even when the row was not drawn. The height of the list, and the place of
    // what follows it, would otherwise depend on the scroll position.
    form.y += 24.0f;
    return clicked;
}

void FeatureRows::Details(const std::string& name, const std::string& hint) {
    tk::Separator(ui, 12.0f, form.y + 4.0f, Width() - 24.0f);
    form.y += 9.0f;
    Title(name);
    Hint(hint);
}

void FeatureRows::Title(const std::string& text) {
    ui.Label(text, 12.0f, form.y + 2.0f, Width() - 24.0f, 20.0f, 12.0f, tk::TextSecondary, 0, true);
    form.y += 22.0f;
}

void FeatureRows::Hint(const std::string& text) {
    // The value tk::Hint returns is taken as the height of the text, so the cursor follows its
    // real extent. The hint is drawn 2 below the old cursor, and the 6 covers that offset plus a
    // gap below.
    form.y += tk::Hint(ui, text, 12.0f, form.y + 2.0f, Width() - 24.0f, tk::TextMuted) + 6.0f;
}

void FeatureRows::ActionRow(const std::string& label, int icon, const std::string& tip,
                            const std::string& deleteTip, bool& act, bool& erase) {
    // Two equal buttons share the row with margins of 12 and a gap of 8. At a width of 300 each is
    // (300 - 24 - 8) / 2 = 134 wide, spanning 12 to 146 and 154 to 288.
    const float half = (Width() - 24.0f - 8.0f) / 2.0f;
    tk::ButtonStyle primary;
    primary.kind = 1;
    primary.icon = icon;
    // `act` and `erase` are overwritten on each call, so callers read this draw's clicks and not
    // an older value.
    act = form.Button(label, 12.0f, half, primary, tip);
    tk::ButtonStyle danger;
    danger.kind = 3;
    // The icon is dropped (-1) when the button with its icon would need more than its half, which
    // keeps the word readable in a narrow panel.
    danger.icon = tk::ButtonWidth(ui, "Excluir", 21, 13.0f) > half ? -1 : 21;
    erase = tk::Button(ui, "Excluir", 12.0f + half + 8.0f, form.y + 1.0f, half, 24.0f, danger,
                       deleteTip);
    Anchor("Excluir", 12.0f + half + 8.0f, form.y + 1.0f, half, 24.0f);
    form.y += 30.0f;
}

void FeatureRows::Anchor(const std::string& name, float x, float top, float w, float h) {
    // A null list means nothing is being recorded. Otherwise form.Visible both decides whether the
    // rectangle counts and fills `screen`, so `screen` must not be read when it returns false.
    if (form.anchors == nullptr) return;
    Rectangle screen;
    if (form.Visible(Rectangle{x, top, w, h}, screen)) {
        form.anchors->push_back(ControlAnchor{name, -1, screen, 0});
    }
}

// Draws one frame of the tab and applies its edits in the same pass. Direct edits of `scene` are
// reported by the return value, generator runs through `commitRequest`, which is set to true here
// but never reset. `y` comes in as the layout cursor and leaves below what was drawn.
bool MapEditor::DrawFeaturesPanel(EditorContext& ctx, const UI& ui, core::Scene& scene, float& y,
                                  bool& commitRequest) {
    FeaturesPanelState& f = features;
    const float w = ToolWidth();
    const core::Terrain& t = scene.terrain;
    // Without heights none of the sections is drawn. The cursor still moves past the notice, and
    // false tells the caller that the scene is untouched.
    if (t.heights.empty()) {
        y += tk::Notice(ui, tk::Tone::Information,
                        "O mapa ainda não tem relevo: estradas, regiões, distribuição e "
                        "construções precisam dele.",
                        12.0f, y + 2.0f, w - 24.0f) +
             6.0f;
        return false;
    }
    bool changed = false;
    // New features start at the camera target, pulled back onto the terrain. The origin is the
    // terrain's centre: with origin 0 and width 200, a target at x = 150 becomes 100.
    const float px =
        std::clamp(camera.target.x, t.originX - 0.5f * t.width, t.originX + 0.5f * t.width);
    const float pz =
        std::clamp(camera.target.z, t.originZ - 0.5f * t.depth, t.originZ + 0.5f * t.depth);
    const authoring::AssetTable table = authoring::AssetTableOf(ctx.Assets());
    // Entry 0 stands for "none", so a combo index is the layer or species index plus one. The code
    // below shifts by one in both directions and relies on this order.
    std::vector<std::string> layers{"Nenhuma"}, materials{"Nenhum"}, plants{"Nenhuma"};
    for (const auto& l : t.layers) {
        layers.push_back(l.name);
        materials.push_back(l.name);
    }
    for (const auto& s : t.species) plants.push_back(s.name);
    // Half the side of a new area: an eighth of the longer terrain side, held between 8 and 100. A
    // 400 by 200 map gives 50, a side of 40 gives 5 and is raised to 8, and a side of 1000 gives
    // 125 and is cut to 100.
    const float areaHalf = std::min(std::max(0.125f * std::max(t.width, t.depth), 8.0f), 100.0f);
    // Moves the centre inwards so the square fits, then lists the corners in order around the
    // edge. With origin 0, width 400, half 50 and px 190, x0 becomes 150 and the square spans 100
    // to 200. On a terrain narrower than the square the bounds cross; std::clamp would be
    // undefined there, whereas min over max lets the upper bound win.
    auto square = [&](float half) {
        const float x0 = std::min(std::max(px, t.originX - 0.5f * t.width + half),
                                  t.originX + 0.5f * t.width - half);
        const float z0 = std::min(std::max(pz, t.originZ - 0.5f * t.depth + half),
                                  t.originZ + 0.5f * t.depth - half);
        return std::vector<core::FeaturePoint>{{x0 - half, z0 - half},
                                               {x0 + half, z0 - half},
                                               {x0 + half, z0 + half},
                                               {x0 - half, z0 + half}};
    };
    // Kind and id are set together because the detail sections test both. The drag and the picked
    // point are reset since they are indexes into the previously selected feature.
    auto select = [&](Kind kind, int id) {
        f.kind = kind;
        f.selected = id;
        f.dragged = -1;
        f.pickedPoint = 0;
    };
    // Runs a generator on a copy, so a failed report leaves the scene as it was and only changes
    // the status text. On success the copy replaces the scene, which invalidates pointers and
    // references to its roads, regions or rules; callers copy the id first and don't use the
    // pointer afterwards.
    auto run = [&](const std::function<gen::Report(core::Scene&)>& generator, const char* label) {
        core::Scene copy = scene;
        const gen::Report report = generator(copy);
        if (!report.ok) {
            status = report.message;
            return;
        }
        scene = std::move(copy);
        commitRequest = true;
        std::string text = label;
        // Counts win over samples: 12 created and 3 updated read "Distribuição rodada: 12
        // criado(s), 3 movido(s), 0 removido(s). Ctrl Z desfaz." Samples are shown only when the
        // three counts are zero, and with neither the label stands alone.
        if (report.created || report.updated || report.removed) {
            text += ": " + std::to_string(report.created) + " criado(s), " +
                    std::to_string(report.updated) + " movido(s), " +
                    std::to_string(report.removed) + " removido(s)";
        } else if (report.samples) {
            text += " em " + std::to_string(report.samples) + " amostras";
        }
        status = text + ". Ctrl Z desfaz.";
    };
    // Finishes a deletion that was made directly on the scene, which is why it sets `changed` and
    // not `commitRequest`. On failure the selection stays, so the details remain open beside the
    // error message.
    auto removed = [&](const authoring::Outcome& out, const char* sentence) {
        if (!out.ok) {
            status = out.error.At("message").TextOr("");
            return;
        }
        f.selected = 0;
        status = sentence;
        changed = true;
    };
    PropertyForm form;
    form.ui = &ui;
    form.widgets = &widgets;
    form.width = w;
    form.y = y;
    // Anchors are collected only while measuring; the null pointer turns recording off for the
    // form and for FeatureRows::Anchor alike.
    form.anchors = measuring ? &anchors : nullptr;
    // `rows` refers to this same form, so the property controls and the list rows advance one
    // shared cursor.
    FeatureRows rows{ui, form};
    tk::ButtonStyle neutral;
    neutral.icon = 47;

    // Roads.
    if (form.CountedGroup("Estradas", f.roadsOpen, CountText(scene.roads.size(), 64), 120)) {
        if (form.WideButton("Nova estrada", neutral,
                            "Uma estrada de três nós sob a câmera; arraste os nós na vista. Ctrl "
                            "Z desfaz.")) {
            // The cap is tested on click, so the button stays usable at 64 roads and explains
            // itself through the status.
            if (scene.roads.size() >= 64) {
                status = "Limite de 64 estradas por mapa.";
            } else {
                core::SceneRoad road;
                // Ids come from one counter shared by roads, regions and scatter rules, and
                // selection goes by id. The name is only a label built from the current count:
                // after deleting one of three roads, the next is "Estrada 3" again.
                road.id = scene.nextId++;
                road.name = "Estrada " + std::to_string(scene.roads.size() + 1);
                // A quarter of the longer terrain side, held between 10 and 200. The ends are then
                // kept 1 inside the terrain's edges.
                const float length =
                    std::min(std::max(0.25f * std::max(t.width, t.depth), 10.0f), 200.0f);
                const float half = length / 2.0f;
                const float lo = t.originX - 0.5f * t.width + 1.0f,
                            hi = t.originX + 0.5f * t.width - 1.0f;
                const float x0 = std::min(std::max(px - half, lo), hi);
                const float x2 = std::min(std::max(px + half, lo), hi);
                // The middle node is the mean of the clamped ends, not px, so the spacing stays
                // even near an edge. On a 400 by 400 map centred at 0 with px = 190, the ends are
                // 140 and min(240, 199) = 199, and the middle is 169.5.
                for (float x : {x0, 0.5f * (x0 + x2), x2}) {
                    core::RoadNode n;
                    n.x = x;
                    n.z = pz;
                    n.width = 6.0f;
                    road.nodes.push_back(n);
                }
                scene.roads.push_back(road);
                select(Kind::Road, road.id);
                status =
                    "Estrada criada sob a câmera. Arraste os nós na vista e use Assar no "
                    "relevo. Ctrl Z desfaz.";
                changed = true;
            }
        }
        const UI scope = ui.Scoped("estradas");
        for (const core::SceneRoad& r : scene.roads) {
            // Length is measured in plan, from x and z only, so slopes add nothing. Nodes (0,0),
            // (3,4) and (3,10) give 5 + 6, shown as "3 nós · 11 m". Starting at 1 leaves roads
            // with fewer than two nodes at 0.
            float length = 0.0f;
            for (std::size_t i = 1; i < r.nodes.size(); ++i)
                length += std::sqrt(
                    (r.nodes[i].x - r.nodes[i - 1].x) * (r.nodes[i].x - r.nodes[i - 1].x) +
                    (r.nodes[i].z - r.nodes[i - 1].z) * (r.nodes[i].z - r.nodes[i - 1].z));
            if (rows.Row(
                    scope, HashId(r.id, scope.idScope), 120, r.name,
                    std::to_string(r.nodes.size()) + " nós · " + Decimals(length, 0, '.') + " m",
                    f.kind == Kind::Road && f.selected == r.id)) {
                select(Kind::Road, r.id);
            }
        }
        // The pointer is looked up after the button and the list, because push_back may have moved
        // the roads and a click may have changed the selection. It stays null, and no details
        // appear, when the id no longer matches.
        core::SceneRoad* road = nullptr;
        if (f.kind == Kind::Road)
            for (auto& r : scene.roads)
                if (r.id == f.selected) road = &r;
        // An empty node list must stop here: the clamp below would get an upper bound of -1 and
        // the index would have no node to refer to.
        if (road && !road->nodes.empty()) {
            rows.Details(road->name,
                         "Na vista: arraste um nó; clique no meio de um trecho para criar "
                         "outro; Delete sobre um nó o apaga. Assar aplica ao relevo.");
            // The picked index can outlast nodes that were deleted, so it is brought back into
            // range and stored. An index of 4 on a road with three nodes becomes 2, labelled "nó
            // 3".
            f.pickedPoint = std::clamp(f.pickedPoint, 0, static_cast<int>(road->nodes.size()) - 1);
            auto& node = road->nodes[static_cast<std::size_t>(f.pickedPoint)];
            changed |= form.SliderNumber(
                1400, "Largura (nó " + std::to_string(f.pickedPoint + 1) + ")", node.width, 1.0f,
                40.0f, 0.25f, "m", 2,
                "A largura do nó escolhido na vista: o último clicado ou arrastado.");
            changed |= form.SliderNumber(1401, "Acostamento", road->shoulder, 0.0f, 10.0f, 0.1f,
                                         "m", 2, "A faixa de cada lado do leito.");
            changed |=
                form.SliderNumber(1402, "Talude", road->embankment, 0.0f, 50.0f, 0.5f, "m", 2,
                                  "A rampa de terra entre a estrada e o relevo em volta.");
            // The control edits an int while the road stores a byte, so the value goes through a
            // local and is written back only on a change. The same pattern is used for the fit.
            int profile = road->profile;
            if (form.Choice("Perfil", {"Plana", "Abaulada"}, profile,
                            "Plana, ou abaulada: o meio mais alto, para a água escorrer.")) {
                road->profile = static_cast<std::uint8_t>(profile);
                changed = true;
            }
            int fit = road->fit;
            if (form.Choice("Ajuste", {"Seguir o relevo", "Rampa"}, fit,
                            "Seguir o relevo, ou rampa com inclinação máxima.")) {
                road->fit = static_cast<std::uint8_t>(fit);
                changed = true;
            }
            // The maximum grade matters to the slider list only for choice 1, "Rampa". The test
            // follows the control, so the slider appears or goes in the same draw as the choice.
            if (road->fit == 1)
                changed |= form.SliderNumber(1403, "Inclinação", road->max_grade, 1.0f, 40.0f, 0.5f,
                                             "%", 1, "Inclinação máxima da rampa.");
            // A stored layer of -1 means none and maps to entry 0; layer 2 maps to entry 3 and is
            // saved as 3 - 1. The bound keeps the index inside the list if the road names a layer
            // beyond it, and the stored value is not altered until a choice is made.
            int bed = std::min(std::max(road->layer + 1, 0), static_cast<int>(t.layers.size()));
            if (form.Combo("Leito", "estrada-leito", layers, bed,
                           "Camada do leito: a camada de material pintada sob a estrada ao assar.",
                           nullptr, -1)) {
                road->layer = bed - 1;
                changed = true;
            }
            changed |= form.Check("Sem plantas", road->clear_plants,
                                  "Tirar as plantas do leito ao assar.");
            bool bake = false, erase = false;
            rows.ActionRow(
                "Assar no relevo", 60,
                "Assar no relevo: o leito, o acostamento e o talude entram no terreno; um "
                "passo, Ctrl Z desfaz.",
                "Excluir estrada: o relevo assado fica; Ctrl Z desfaz.", bake, erase);
            // Copied because both actions below can invalidate `road`. Nothing after them may use
            // the pointer.
            const int id = road->id;
            if (bake) {
                run([&](core::Scene& s) { return gen::BakeRoad(s, id, table); }, "Estrada assada");
            } else if (erase) {
                removed(authoring::RemoveRoads(scene, {id}, true),
                        "Estrada excluída; o relevo assado fica. Ctrl Z desfaz.");
            }
        }
        form.y += 8.0f;
    }

    // Regions.
    if (form.CountedGroup("Regiões", f.regionsOpen, CountText(scene.regions.size(), 64), 165)) {
        if (form.WideButton(
                "Nova região", neutral,
                "Um quadrado sob a câmera; arraste os vértices na vista. Ctrl Z desfaz.")) {
            if (scene.regions.size() >= 64) {
                status = "Limite de 64 regiões por mapa.";
            } else {
                core::SceneRegion region;
                region.id = scene.nextId++;
                region.name = "Região " + std::to_string(scene.regions.size() + 1);
                region.polygon = square(areaHalf);
                scene.regions.push_back(region);
                select(Kind::Region, region.id);
                status =
                    "Região criada sob a câmera. Arraste os vértices, escolha material e "
                    "plantas e use Aplicar. Ctrl Z desfaz.";
                changed = true;
            }
        }
        const UI scope = ui.Scoped("regioes");
        for (const core::SceneRegion& r : scene.regions) {
            if (rows.Row(scope, HashId(r.id, scope.idScope), 165, r.name,
                         "prioridade " + std::to_string(r.priority),
                         f.kind == Kind::Region && f.selected == r.id)) {
                select(Kind::Region, r.id);
            }
        }
        core::SceneRegion* region = nullptr;
        if (f.kind == Kind::Region)
            for (auto& r : scene.regions)
                if (r.id == f.selected) region = &r;
        if (region) {
            rows.Details(region->name,
                         "Na vista: arraste um vértice; clique no meio de uma aresta para "
                         "criar outro; Delete apaga. Onde regiões se sobrepõem, a de maior "
                         "prioridade manda.");
            float priority = static_cast<float>(region->priority);
            // The number control works in floats, so the priority is rounded to the nearest
            // integer on the way back, and only when edited.
            if (form.Number(1410, "Prioridade", priority, 1.0f, -100.0f, 100.0f, "", 0,
                            "Onde regiões se sobrepõem, a de maior prioridade manda.")) {
                region->priority = static_cast<int>(std::lround(priority));
                changed = true;
            }
            changed |= form.SliderNumber(
                1411, "Transição", region->transition, 0.0f, 200.0f, 0.5f, "m", 2,
                "Transição na borda: a faixa em que a região se mistura com o que "
                "está em volta.");
            const int layerCount = static_cast<int>(t.layers.size());
            // The panel shows and edits just the first material of the list; further entries are
            // left alone unless "Nenhum" is picked.
            int material = region->materials.empty()
                               ? 0
                               : std::min(std::max(region->materials[0].layer + 1, 0), layerCount);
            if (form.Combo("Material", "regiao-material", materials, material,
                           "A camada de material que a região pinta ao aplicar.", nullptr, 98)) {
                // "Nenhum" empties the whole list. Otherwise an existing first entry keeps its
                // weight: entry 3 over {0, 0.4} gives {2, 0.4}. An empty list gets a new entry
                // with weight 1.
                if (material == 0)
                    region->materials.clear();
                else if (!region->materials.empty())
                    region->materials[0].layer = material - 1;
                else
                    region->materials = {{material - 1, 1.0f}};
                changed = true;
            }
            // Tested after the combo, so it sees the list as just edited and never reads an entry
            // that was cleared above.
            if (!region->materials.empty())
                changed |=
                    form.SliderNumber(1412, "Peso", region->materials[0].weight, 0.0f, 1.0f, 0.05f,
                                      "", 2, "Peso do material na mistura das camadas.");
            const int speciesCount = static_cast<int>(t.species.size());
            // Plants follow the same scheme as materials: first entry only, index shifted by one,
            // cover kept when the species changes and 1 for a new entry.
            int plant = region->plants.empty()
                            ? 0
                            : std::min(std::max(region->plants[0].species + 1, 0), speciesCount);
            if (form.Combo("Planta", "regiao-planta", plants, plant,
                           "A espécie que a região faz crescer ao aplicar.", nullptr, 119)) {
                if (plant == 0)
                    region->plants.clear();
                else if (!region->plants.empty())
                    region->plants[0].species = plant - 1;
                else
                    region->plants = {{plant - 1, 1.0f}};
                changed = true;
            }
            if (!region->plants.empty())
                changed |= form.SliderNumber(1413, "Cobertura", region->plants[0].cover, 0.0f, 1.0f,
                                             0.05f, "", 2, "Quanto do chão a planta cobre.");
            changed |= form.SliderNumber(
                1414, "Relevo", region->amplitude, 0.0f, 50.0f, 0.25f, "m", 2,
                "Relevo: a amplitude das ondulações que a região soma ao terreno; "
                "0 não mexe nele.");
            if (region->amplitude > 0.0f)
                changed |= form.SliderNumber(1415, "Escala", region->scale, 4.0f, 512.0f, 1.0f, "m",
                                             0, "Relevo: a escala das ondulações.");
            bool apply = false, erase = false;
            rows.ActionRow(
                "Aplicar", 24,
                "Aplicar região: pinta o material, faz crescer as plantas e soma o relevo; um "
                "passo, Ctrl Z desfaz.",
                "Excluir região: o que ela aplicou fica; Ctrl Z desfaz.", apply, erase);
            const int id = region->id;
            if (apply) {
                // Applies the selected region alone, passing default-constructed channels.
                run(
                    [&](core::Scene& s) {
                        return gen::ApplyRegions(s, {id}, gen::RegionChannels{});
                    },
                    "Região aplicada");
            } else if (erase) {
                removed(authoring::RemoveRegions(scene, {id}),
                        "Região excluída; o que ela aplicou fica. Ctrl Z desfaz.");
            }
        }
        form.y += 8.0f;
    }

    // Scatter rules.
    if (form.CountedGroup("Distribuição", f.scatterOpen, CountText(scene.scatters.size(), 64),
                          118)) {
        // The newest usable choice is the first recent id, in list order, that the asset table
        // still holds. Ids that are not in the table are passed over, and `recent` stays empty
        // when none matches.
        std::string recent;
        for (const std::string& id : library.recent) {
            if (table.count(id)) {
                recent = id;
                break;
            }
        }
        const bool add = form.Button(
            "Nova distribuição", 12.0f, w - 24.0f, neutral,
            recent.empty() ? "Escolha antes um asset em Conteúdo: o último escolhido vira o da "
                             "distribuição."
                           : "Uma distribuição de " + recent + " sob a câmera. Ctrl Z desfaz.");
        form.y += 30.0f;
        if (add) {
            if (recent.empty()) {
                status = "Escolha um asset na biblioteca primeiro: ele vira o da distribuição.";
            } else if (scene.scatters.size() >= 64) {
                status = "Limite de 64 regras de distribuição por mapa.";
            } else {
                core::SceneScatter rule;
                rule.id = scene.nextId++;
                rule.name = "Distribuição " + std::to_string(scene.scatters.size() + 1);
                rule.polygon = square(areaHalf);
                rule.assets = {{recent, 1.0f}};
                // By the slider's unit of instances per 100 m², a square of 100 by 100 m at 0.5
                // aims at about 50 instances, before spacing and slope have their say.
                rule.density = 0.5f;
                scene.scatters.push_back(rule);
                select(Kind::Scatter, rule.id);
                status = "Distribuição de " + recent +
                         " criada sob a câmera. Ajuste a área e use Rodar. Ctrl Z desfaz.";
                changed = true;
            }
        }
        const UI scope = ui.Scoped("distribuicoes");
        for (const core::SceneScatter& r : scene.scatters) {
            // State 2 marks removed instances, which stay in the list as records but are not
            // counted. A rule with 40 free, 3 adjusted and 2 removed ones shows "43 instâncias".
            const long count = std::count_if(
                scene.scattered.begin(), scene.scattered.end(),
                [&](const core::SceneScattered& s) { return s.rule == r.id && s.state != 2; });
            if (rows.Row(scope, HashId(r.id, scope.idScope), 118, r.name,
                         std::to_string(count) + " instâncias",
                         f.kind == Kind::Scatter && f.selected == r.id)) {
                select(Kind::Scatter, r.id);
            }
        }
        core::SceneScatter* rule = nullptr;
        if (f.kind == Kind::Scatter)
            for (auto& r : scene.scatters)
                if (r.id == f.selected) rule = &r;
        if (rule) {
            // Indexed by state: free, adjusted, removed. The check against 3 keeps an unexpected
            // state from writing outside the array.
            long states[3] = {0, 0, 0};
            for (const auto& s : scene.scattered)
                if (s.rule == rule->id && s.state < 3) ++states[s.state];
            rows.Details(rule->name,
                         std::to_string(states[0]) + " livres · " + std::to_string(states[1]) +
                             " ajustadas por você · " + std::to_string(states[2]) +
                             " removidas. As que você move ou apaga ficam como estão ao "
                             "rodar de novo.");
            std::vector<std::string> areas{"Polígono próprio"};
            // Entry 0 is the rule's own polygon, chosen when region is 0, and region i is entry i
            // + 1. If the rule names a region that is not in the map, the index stays -1, so the
            // combo isn't told that the rule uses its own polygon.
            int area = rule->region == 0 ? 0 : -1;
            for (std::size_t i = 0; i < scene.regions.size(); ++i) {
                areas.push_back(scene.regions[i].name);
                if (rule->region != 0 && scene.regions[i].id == rule->region)
                    area = static_cast<int>(i) + 1;
            }
            if (form.Combo("Área", "distribuicao-area", areas, area,
                           "Onde as instâncias nascem: uma região do mapa ou um polígono próprio, "
                           "editado na vista.",
                           nullptr, 165)) {
                // A rule draws its area from one source. Picking a region clears the polygon, so
                // going back to "Polígono próprio" starts from a fresh square under the camera; a
                // polygon that still has three or more points is kept.
                if (area <= 0) {
                    rule->region = 0;
                    if (rule->polygon.size() < 3) rule->polygon = square(areaHalf);
                } else {
                    rule->region = scene.regions[static_cast<std::size_t>(area - 1)].id;
                    rule->polygon.clear();
                }
                changed = true;
            }
            rows.Title("Assets");
            // The remove button exists only while there are at least two assets, so this list
            // can't empty a rule.
            const bool several = rule->assets.size() > 1;
            for (std::size_t i = 0; i < rule->assets.size(); ++i) {
                UI assetUi = ui;
                // The remove buttons are alike, so each row gets its own id scope from its
                // position; without it they would share one widget id.
                assetUi.idScope = HashId(static_cast<int>(i + 1), ui.idScope);
                const auto& a = rule->assets[i];
                ui.Icon(61, 20.0f, form.y + 12.0f, 14.0f, tk::TextSecondary);
                ui.Label(a.asset + " · peso " + Decimals(a.weight, 2, '.'), 34.0f, form.y,
                         w - 24.0f - 22.0f - (several ? 28.0f : 0.0f), 24.0f, 13.0f, tk::Text, 0,
                         false);
                if (several)
                    rows.Anchor("Tirar " + a.asset, w - 12.0f - 24.0f, form.y, 24.0f, 24.0f);
                if (several &&
                    tk::IconButton(assetUi, 29, w - 12.0f - 24.0f, form.y, 24.0f, 24.0f,
                                   "Tirar " + a.asset + " da distribuição", false, true, 16.0f)) {
                    // Erasing invalidates `a` and shifts the later indexes, so the loop ends at
                    // once after advancing past this row. The remaining assets are drawn again on
                    // the next frame.
                    rule->assets.erase(rule->assets.begin() + static_cast<std::ptrdiff_t>(i));
                    changed = true;
                    form.y += 24.0f;
                    break;
                }
                form.y += 24.0f;
            }
            const bool listed =
                std::any_of(rule->assets.begin(), rule->assets.end(),
                            [&](const core::ScatterAsset& a) { return a.asset == recent; });
            // Offers the recent asset only if the rule doesn't hold it yet and has at most 15, so
            // adding stops at 16. The button is the last operand, so it is neither drawn nor given
            // space when an earlier test fails.
            if (!recent.empty() && !listed && rule->assets.size() <= 15 &&
                form.WideButton(
                    "Adicionar " + recent, neutral,
                    "Junta " + recent + ", o último escolhido em Conteúdo, aos assets da regra.")) {
                rule->assets.push_back({recent, 1.0f});
                changed = true;
            }
            changed |= form.SliderNumber(1420, "Densidade", rule->density, 0.01f, 50.0f, 0.05f, "",
                                         2, "Instâncias por 100 m².");
            changed |=
                form.SliderNumber(1421, "Espaçamento", rule->min_distance, 0.0f, 100.0f, 0.25f, "m",
                                  2, "Espaçamento mínimo entre duas instâncias.");
            changed |=
                form.SliderNumber(1422, "Declividade", rule->max_slope, 0.0f, 90.0f, 1.0f, "°", 0,
                                  "Declividade máxima do chão onde uma instância nasce.");
            changed |= form.SliderNumber(1423, "Escala mínima", rule->scale_min, 0.1f, 4.0f, 0.05f,
                                         "", 2, "A menor escala sorteada.");
            changed |=
                form.SliderNumber(1424, "Escala máxima", rule->scale_max, 0.1f, 4.0f, 0.05f, "", 2,
                                  "A maior escala sorteada; nunca menor que a mínima.");
            // Keeps the scale range ordered by always moving the maximum, after both sliders have
            // run. A minimum raised to 1.5 over a maximum of 1.2 lifts it to 1.5; a maximum
            // dragged to 0.8 under a minimum of 1 returns to 1.
            if (rule->scale_min > rule->scale_max) rule->scale_max = rule->scale_min;
            // Whole numbers up to 99999 are exact in a float, so the detour through the number
            // control loses nothing in its range. The seed is written only when edited.
            float seed = static_cast<float>(rule->seed);
            if (form.Number(1425, "Semente", seed, 1.0f, 0.0f, 99999.0f, "", 0,
                            "Outra semente, outro sorteio com as mesmas regras.")) {
                rule->seed = static_cast<std::uint32_t>(std::lround(seed));
                changed = true;
            }
            changed |= form.Check("Colidem", rule->solid,
                                  "As instâncias colidem com quem anda e com os corpos.");
            bool go = false, erase = false;
            rows.ActionRow(
                "Rodar", 5,
                "Rodar distribuição: sorteia as instâncias livres; as que você ajustou ficam. "
                "Um passo, Ctrl Z desfaz.",
                "Excluir distribuição: leva as instâncias livres; as ajustadas ficam. Ctrl Z "
                "desfaz.",
                go, erase);
            // As with roads, the id must be taken before running or deleting, since `rule` may
            // dangle afterwards.
            const int id = rule->id;
            if (go) {
                run([&](core::Scene& s) { return gen::RunScatter(s, id, table); },
                    "Distribuição rodada");
            } else if (erase) {
                removed(authoring::RemoveScatterRules(scene, {id}, true),
                        "Distribuição excluída com as instâncias livres; as ajustadas ficam. Ctrl "
                        "Z desfaz.");
            }
        }
        form.y += 8.0f;
    }

    // Buildings and composites.
    DrawBuildingSections(*this, ctx, rows, scene, commitRequest, changed, table);
    // The buildings and composites were drawn through `rows` and so moved this same cursor;
    // handing it back lets the caller continue below them.
    y = form.y;
    return changed;
}

}  // namespace quorin::editor
