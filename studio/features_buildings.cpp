// Houses made from the building kit, their doors, regeneration and removal,
// and the compose command for a group.

#include "studio/features_buildings.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/buildings.h"
#include "core/scene/features.h"
#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

using Kind = FeaturesPanelState::Kind;

// "%.1f" with a decimal comma, without the locale.
std::string OneDecimal(float v) {
    // No size check is needed: the longest finite float has 39 digits before the point, so with a
    // sign and one decimal it still fits in 64 characters. 6.5 gives "6,5".
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    std::string s(buffer, r.ptr);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The object's name, else its library entry's name, else its asset id.
std::string ShownName(const core::SceneObject& o, const core::AssetLibrary& assets) {
    // The returned text can therefore be a bare asset id, when the object has no name and the
    // library does not know its asset.
    if (!o.name.empty()) return o.name;
    if (const core::SceneAsset* a = assets.Find(o.asset)) return a->name;
    return o.asset;
}

}  // namespace

// Draws both groups and applies their input in the same pass, with `y` as the running layout
// position handed back to the caller. Creating or regenerating a house replaces `scene` whole and
// raises `commitRequest`; edits to a house's values and its deletion raise `changed`. Neither flag
// is ever cleared here, so the caller has to start them false and act on them afterwards. `table`
// must hold the kit's assets before a house can be created.
void DrawBuildingSections(MapEditor& e, EditorContext& ctx, const UI& ui, core::Scene& scene,
                          float& y, bool& commitRequest, bool& changed,
                          const authoring::AssetTable& table) {
    FeaturesPanelState& f = e.features;
    const float w = e.ToolWidth();
    // Two fifths of the panel in whole units, held to 96..140: a width of 300 gives 120, a width
    // of 200 gives 96 instead of 80.
    const float labelWidth = std::clamp(std::round(0.4f * w), 96.0f, 140.0f);
    // `open` is read only after tk::Group has run, so a toggle made by that call already decides
    // the advance of `y` and whether the caller draws the body in this frame.
    auto header = [&](const std::string& label, bool& open, const std::string& count, int icon) {
        tk::Group(ui, label, 0.0f, y, w, open, count, icon);
        y += open ? 30.0f : 26.0f;
        return open;
    };
    // `clickable` lets a disabled button still report a press, so that the caller can answer with
    // the reason it is unavailable.
    auto wide = [&](const std::string& label, int kind, int icon, const std::string& tip,
                    bool enabled = true, bool clickable = false) {
        tk::ButtonStyle style;
        style.kind = kind;
        style.icon = icon;
        style.enabled = enabled;
        style.clickableWhenDisabled = clickable;
        const bool pressed = tk::Button(ui, label, 12.0f, y + 1.0f, w - 24.0f, 24.0f, style, tip);
        y += 30.0f;
        return pressed;
    };
    // The advance depends on the height tk::Hint returns for the text, so whatever follows has to
    // be placed from `y` and not from a fixed offset.
    auto hint = [&](const std::string& text) {
        y += tk::Hint(ui, text, 12.0f, y + 2.0f, w - 24.0f, tk::TextMuted) + 6.0f;
    };
    // Compares the row's screen rectangle with the clip area vertically only; a row that merely
    // touches an edge counts as visible. Without clipping every row is visible.
    auto visible = [&](float rowY) {
        if (!ui.clipping) return true;
        const Rectangle r = ui.R(0.0f, rowY, w, 24.0f);
        return r.y + r.height >= ui.clip.y && r.y <= ui.clip.y + ui.clip.height;
    };
    // A row outside the clip area is neither drawn nor tested for clicks, but `y` still advances
    // by 24, so the height of the list does not depend on the scroll position.
    auto row = [&](const UI& scope, std::uint64_t id, int icon, const std::string& name,
                   const std::string& right, bool lit) {
        bool clicked = false;
        if (visible(y)) {
            clicked = (tk::Row(scope, id, 0.0f, y, w, 24.0f, lit, false) & tk::kRowClicked) != 0;
            // The right-hand text gets its measured width plus 4, at most half the row, and the
            // name takes what remains. With a width of 300 and a text of 90, the text gets 94 and
            // the name 300 - 46 - 94 = 160.
            const float r = std::min(0.5f * w, ui.Width(right, 12.0f) + 4.0f);
            ui.Icon(icon, 20.0f, y + 12.0f, 14.0f, lit ? tk::Text : tk::TextSecondary);
            ui.Label(name, 34.0f, y, std::max(0.0f, w - 46.0f - r), 24.0f, 13.0f, tk::Text, 0,
                     false);
            ui.Label(right, w - 12.0f - r, y, r, 24.0f, 12.0f, lit ? tk::Text : tk::TextMuted, 2,
                     false);
        }
        y += 24.0f;
        return clicked;
    };
    // The slider and the number field edit the same value. The field uses `id` + 50 as its widget
    // id, so 1430 also occupies 1480; a new control must keep clear of both. At width 300 the
    // label takes 120, which leaves 156: 70.2 for the field, 6 for the gap and 79.8 for the
    // slider.
    auto number = [&](int id, const std::string& label, float& v, float min, float max, float step,
                      const std::string& tip) {
        tk::PropertyLabel(ui, label, 12.0f, y, labelWidth - 4.0f, 26.0f, tip);
        const float x = 12.0f + labelWidth, room = std::max(w - 12.0f - x, 60.0f);
        const float field = std::min(72.0f, room * 0.45f);
        bool c = tk::Slider(ui, e.widgets, id, v, min, max, x, y + 5.0f, room - field - 6.0f, 16.0f,
                            step);
        // The |= calls the field even when the slider has just changed the value; a
        // short-circuiting || would leave the field undrawn in that frame.
        c |= tk::NumberField(ui, e.widgets, id + 50, v, step, min, max, x + room - field, y + 1.0f,
                             field, 24.0f, "m", 2);
        y += 26.0f;
        return c;
    };
    auto choice = [&](const std::string& label, const std::vector<std::string>& items, int& index,
                      const std::string& tip) {
        tk::PropertyLabel(ui, label, 12.0f, y, labelWidth - 4.0f, 26.0f, tip);
        const bool c = tk::Segmented(ui, items, index, 12.0f + labelWidth, y + 1.0f,
                                     std::max(w - 24.0f - labelWidth, 40.0f), 24.0f);
        y += 26.0f;
        return c;
    };
    const core::AssetLibrary& library = ctx.Assets();

    // The 32 in this counter is text only; the limit itself is the test under "Nova casa", and the
    // two have to change together.
    if (header("Construções", f.buildingsOpen, std::to_string(scene.buildings.size()) + " / 32",
               82)) {
        // The marker asset stands for the whole kit here: a new house's root object uses it, so
        // without it in the table the group offers the installation instead.
        if (table.count("quorin_kit_marco")) {
            if (wide("Nova casa", 0, 47,
                     "Uma casa com porta e janela sob a câmera; um passo, Ctrl Z desfaz.")) {
                if (scene.buildings.size() >= 32) {
                    e.status = "Limite de 32 construções por mapa.";
                } else {
                    const core::Terrain& t = scene.terrain;
                    // The terrain is centred on its origin, so an origin of 0 and a width of 100
                    // allow -50..50, and a camera target at 80 places the house's root at 50.
                    const float px = std::clamp(e.camera.target.x, t.originX - 0.5f * t.width,
                                                t.originX + 0.5f * t.width);
                    const float pz = std::clamp(e.camera.target.z, t.originZ - 0.5f * t.depth,
                                                t.originZ + 0.5f * t.depth);
                    // Everything is built on a copy, because the generator can refuse after ids
                    // were taken and objects added. A refusal then leaves `scene` untouched, its
                    // `nextId` included.
                    core::Scene copy = scene;
                    core::SceneBuilding house;
                    // The house and its root object draw from the same counter: with `nextId` at
                    // 40 the house becomes 40, the root 41, and the generator starts from 42.
                    house.id = copy.nextId++;
                    const int root = copy.nextId++;
                    // The number comes from the current count, so a name can repeat after a
                    // deletion. Code has to identify a house by its id, not by its name.
                    house.name = "Casa " + std::to_string(copy.buildings.size() + 1);
                    house.root = root;
                    house.openings = {{0, 2, 0.0f, 1.0f, 2.1f, 0.0f, 0},
                                      {0, 1, 0.0f, 1.2f, 1.0f, 1.0f, 1}};
                    house.stairs = core::BuildingStairs{false, 0.0f, 0.0f, 0, 1.0f};
                    // 1 is the value that the "Telhado" choice below shows as "Duas águas".
                    house.roof = 1;
                    house.roof_height = 1.5f;
                    house.kit = "quorin_kit";
                    house.generator = 1;
                    core::SceneObject marker;
                    marker.id = root;
                    marker.asset = "quorin_kit_marco";
                    marker.name = house.name;
                    marker.x = px;
                    marker.z = pz;
                    marker.solid = false;
                    // The generator receives only the house's id, so both the root object and the
                    // building must already be in the copy when it runs. The local `house` is a
                    // separate value from then on; only its id is used afterwards.
                    copy.objects.push_back(marker);
                    copy.buildings.push_back(house);
                    const authoring::generators::Report report =
                        authoring::generators::BuildBuilding(copy, house.id, table);
                    if (report.ok) {
                        scene = std::move(copy);
                        commitRequest = true;
                        // Selects the new house at once; the list and the form below read the
                        // replaced scene, so they show it in this same frame. The drag and point
                        // fields are shared with the other feature kinds and must not carry over.
                        f.kind = Kind::Building;
                        f.selected = house.id;
                        f.dragged = -1;
                        f.pickedPoint = 0;
                        e.status =
                            "Casa criada sob a câmera: " + report.details + ". Ctrl Z desfaz.";
                    } else {
                        e.status = report.message;
                    }
                }
            }
        } else {
            hint(
                "As casas usam o kit de peças (paredes, pisos, degraus, portas, telhado), "
                "compilado para a biblioteca do projeto.");
            if (wide("Instalar o kit de construção", 1, 123,
                     "Compila as peças do kit para assets/biblioteca/quorin_kit.")) {
                std::vector<std::string> installed;
                std::string error;
                if (e.files.InstallBuildingKit(installed, error)) {
                    // `table` is a constant reference here, so "Nova casa" appears only once the
                    // caller passes a table that contains the marker.
                    e.RefreshLibrary(ctx, false);
                    e.status = "Kit instalado: " + std::to_string(installed.size()) +
                               " peças em assets/biblioteca/quorin_kit.";
                } else {
                    e.status = "O kit não foi instalado: " + error;
                }
            }
        }
        // Row ids are hashed with this scope, which keeps a house apart from a door row below that
        // has the same number.
        const UI scope = ui.Scoped("construcoes");
        for (const core::SceneBuilding& b : scene.buildings) {
            // Two floors of 6 by 8.5 metres read "6,0 × 8,5 m · 2 andares".
            const std::string right = OneDecimal(b.width) + " × " + OneDecimal(b.depth) + " m · " +
                                      std::to_string(b.floors) +
                                      (b.floors == 1 ? " andar" : " andares");
            if (row(scope, HashId(b.id, scope.idScope), 82, b.name, right,
                    f.kind == Kind::Building && f.selected == b.id)) {
                f.kind = Kind::Building;
                f.selected = b.id;
                f.dragged = -1;
                f.pickedPoint = 0;
            }
        }
        // Looked up only after the creation button, which may have replaced the scene. The pointer
        // leads into `scene.buildings`, so it must not be used once regeneration or deletion has
        // moved a new scene in.
        core::SceneBuilding* house = nullptr;
        if (f.kind == Kind::Building)
            for (auto& b : scene.buildings)
                if (b.id == f.selected) house = &b;
        if (house) {
            tk::Separator(ui, 12.0f, y + 4.0f, w - 24.0f);
            y += 9.0f;
            ui.Label(house->name, 12.0f, y + 2.0f, w - 24.0f, 20.0f, 12.0f, tk::TextSecondary, 0,
                     true);
            y += 22.0f;
            hint("Ajuste e use Regerar: as peças da casa são trocadas.");
            // These controls change only the stored specification; the house's pieces stay as they
            // are until "Regerar" runs the generator.
            changed |= number(1430, "Largura", house->width, 3.0f, 40.0f, 0.5f,
                              "A largura da casa (x local).");
            changed |= number(1431, "Profundidade", house->depth, 3.0f, 40.0f, 0.5f,
                              "A profundidade da casa (z local).");
            // The choice works on an index from 0, so two floors are index 1. A stored count
            // outside 1..3 is clamped for display only and is written back when the choice reports
            // a change.
            int floors = std::clamp(house->floors - 1, 0, 2);
            if (choice("Andares", {"1", "2", "3"}, floors,
                       "Quantos andares; os vãos de andares que somem saem da casa.")) {
                house->floors = floors + 1;
                changed = true;
            }
            changed |= number(1432, "Altura do andar", house->floor_height, 2.4f, 4.0f, 0.1f,
                              "Do piso ao teto de cada andar.");
            // The option order is the reverse of the stored values: stored 1 is index 0, and any
            // other value shows as the flat slab at index 1, which is stored as 0.
            int roof = house->roof == 1 ? 0 : 1;
            if (choice("Telhado", {"Duas águas", "Laje plana"}, roof,
                       "Telhado de duas águas ou laje plana.")) {
                house->roof = roof == 0 ? 1 : 0;
                changed = true;
            }
            if (house->floors > 1) {
                bool stairs = house->stairs.enabled;
                if (tk::Checkbox(ui, "Escada", stairs, 12.0f, y + 3.0f, w - 24.0f, true,
                                 "Escada entre os andares.")) {
                    house->stairs.enabled = stairs;
                    // Turning the stairs on resets their placement from the house's present size.
                    // With width 6, depth 8 and wall 0.2, x is 0.2 - 3 + 0.7 = -2.1 and z is 4 -
                    // 0.2 - 0.2 = 3.6. Turning them off keeps the old values.
                    if (stairs) {
                        house->stairs.direction = 0;
                        house->stairs.width = 1.0f;
                        house->stairs.x = house->wall - house->width / 2.0f + 0.7f;
                        house->stairs.z = house->depth / 2.0f - house->wall - 0.2f;
                    }
                    changed = true;
                }
                y += 26.0f;
            } else if (house->stairs.enabled) {
                // A single floor cannot keep stairs. Clearing the switch makes the condition false
                // on the next frame, so `changed` is raised once and not continuously.
                house->stairs.enabled = false;
                changed = true;
            }
            // Openings and partitions count floors from 0, so a house cut to one floor keeps only
            // those on floor 0. They are erased from the specification, and raising the count
            // again does not bring them back. This runs on every frame for the selected house, so
            // the sizes are compared to report a change only when something went.
            const int floorsNow = house->floors;
            const std::size_t openings = house->openings.size(), walls = house->partitions.size();
            std::erase_if(house->openings,
                          [&](const core::BuildingOpening& o) { return o.floor >= floorsNow; });
            std::erase_if(house->partitions,
                          [&](const core::BuildingPartition& p) { return p.floor >= floorsNow; });
            if (openings != house->openings.size() || walls != house->partitions.size())
                changed = true;
            // Doors: the house's pieces that are door objects.
            std::vector<const core::SceneObject*> doors;
            // The pointers lead into `scene.objects` and hold because nothing changes that list
            // before the buttons at the end. A piece id without an object is skipped, and the
            // doors keep the order of the pieces.
            for (int piece : house->pieces)
                for (const core::SceneObject& o : scene.objects)
                    if (o.id == piece && o.door) doors.push_back(&o);
            if (!doors.empty()) {
                ui.Label("Portas", 12.0f, y + 2.0f, w - 24.0f, 20.0f, 12.0f, tk::TextSecondary, 0,
                         true);
                y += 22.0f;
                const UI doorScope = ui.Scoped("portas");
                for (const core::SceneObject* d : doors) {
                    // The anchor has to be recorded before `row`, which moves `y` on to the next
                    // line.
                    if (visible(y)) {
                        e.anchors.push_back(
                            {"porta:" + std::to_string(d->id), -1, ui.R(0.0f, y, w, 24.0f)});
                    }
                    const bool lit = std::find(e.selection.ids.begin(), e.selection.ids.end(),
                                               d->id) != e.selection.ids.end();
                    // Locked takes precedence: a door that is both locked and set to start open
                    // reads "trancada".
                    const std::string right = d->door->locked       ? "trancada"
                                              : d->door->start_open ? "começa aberta"
                                                                    : "porta";
                    const int id = d->id;
                    if (row(doorScope, HashId(id, doorScope.idScope), 121, ShownName(*d, library),
                            right, lit)) {
                        // The door replaces the whole object selection, and the test for 0 keeps
                        // the rule that a selection never holds 0. The selected feature is left
                        // alone, so the house's form stays open.
                        e.selection.ids.clear();
                        if (id != 0) e.selection.ids.push_back(id);
                        e.ShowPanel("detalhes");
                        e.status =
                            "Porta escolhida: Detalhes > Porta ajusta o lado, o ângulo, a "
                            "velocidade e a trava. No modo Andar (F4), E abre.";
                    }
                }
            }
            hint(
                "Portas: escolha a folha (acima ou na vista) e ajuste em Detalhes > Porta; no "
                "modo Andar (F4), E abre.");
            // Two equal buttons with a gap of 8 between margins of 12: a width of 300 gives 134
            // each.
            const float half = (w - 24.0f - 8.0f) / 2.0f;
            tk::ButtonStyle primary;
            primary.kind = 1;
            primary.icon = 34;
            const bool regen = tk::Button(ui, "Regerar", 12.0f, y + 1.0f, half, 24.0f, primary,
                                          "Regerar: troca as peças da casa pela especificação "
                                          "acima; um passo, Ctrl Z desfaz.");
            tk::ButtonStyle danger;
            danger.kind = 3;
            // Drops the icon when the button with it would be wider than its half, so the word
            // keeps the room.
            danger.icon = tk::ButtonWidth(ui, "Excluir", 21, 13.0f) > half ? -1 : 21;
            const bool erase =
                tk::Button(ui, "Excluir", 12.0f + half + 8.0f, y + 1.0f, half, 24.0f, danger,
                           "Excluir casa: leva as peças e a raiz; o relevo nivelado "
                           "fica. Ctrl Z desfaz.");
            y += 30.0f;
            // Copied because the deletion below needs the id while it works on another scene,
            // where `house` does not point.
            const int id = house->id;
            if (regen) {
                // As with a new house, the generator works on a copy, and a refusal leaves the
                // current pieces in place with the generator's message as the status.
                core::Scene copy = scene;
                const auto report = authoring::generators::BuildBuilding(copy, id, table);
                if (report.ok) {
                    scene = std::move(copy);
                    commitRequest = true;
                    std::string text = "Casa regerada";
                    // The object counts take precedence; the number of samples is mentioned only
                    // when no object was created, updated or removed.
                    if (report.created || report.updated || report.removed)
                        text += ": " + std::to_string(report.created) + " criado(s), " +
                                std::to_string(report.updated) + " movido(s), " +
                                std::to_string(report.removed) + " removido(s)";
                    else if (report.samples)
                        text += " em " + std::to_string(report.samples) + " amostras";
                    e.status = text + ". Ctrl Z desfaz.";
                } else {
                    e.status = report.message;
                }
            } else if (erase) {
                // The set is a copy of the piece ids plus the root, so it stays valid whatever
                // happens to the building it came from.
                std::set<int> parts(house->pieces.begin(), house->pieces.end());
                parts.insert(house->root);
                // Looks for an object that is not part of the house but has one of its parts as
                // parent. With root 11 and pieces 12 and 13, a lamp 20 hanging from 12 stops the
                // deletion, which would otherwise leave the lamp with a parent that no longer
                // exists.
                const bool held = std::any_of(
                    scene.objects.begin(), scene.objects.end(), [&](const core::SceneObject& o) {
                        return parts.count(o.parent) && !parts.count(o.id);
                    });
                if (held) {
                    e.status = "Há um objeto preso à casa: solte-o antes de excluir.";
                } else {
                    core::Scene copy = scene;
                    std::erase_if(copy.objects, [&](const core::SceneObject& o) {
                        return parts.count(o.id) > 0;
                    });
                    std::erase_if(copy.buildings,
                                  [id](const core::SceneBuilding& b) { return b.id == id; });
                    // The two clean-ups must follow both erasures, since references to the house's
                    // objects only dangle once those are gone.
                    core::RemoveDanglingJoints(copy);
                    core::RemoveDanglingFeatures(copy);
                    scene = std::move(copy);
                    // Zero means no feature is selected, so the form for the deleted house is not
                    // drawn on the next frame.
                    f.selected = 0;
                    e.status = "Casa excluída; o relevo nivelado fica. Ctrl Z desfaz.";
                    changed = true;
                }
            }
        }
        y += 8.0f;
    }

    if (header("Compostos", f.compositesOpen, "", 112)) {
        hint(
            "Um grupo (a raiz e o que está dentro dela) vira um asset só, com as peças assadas; "
            "portas e o que tem comportamento continuam separados. Desfazer volta as peças.");
        // This group reads the document's own scene rather than the `scene` parameter, the same
        // one that `Find` searches for the selected root.
        const core::Scene& current = ctx.document.scene;
        const core::SceneObject* root = nullptr;
        // Exactly one object must be selected. `Find` may still return null, which the next test
        // covers before it looks for at least one direct child.
        if (e.selection.ids.size() == 1) root = ctx.document.Find(e.selection.ids[0]);
        const bool available =
            root && std::any_of(current.objects.begin(), current.objects.end(),
                                [&](const core::SceneObject& o) { return o.parent == root->id; });
        // `root` is dereferenced only on the available branch, where it is known not to be null.
        const std::string tip =
            available ? "Junta " + ShownName(*root, library) +
                            " e o que está dentro dele num asset composto, em segundo plano."
                      : "Indisponível: selecione na Hierarquia só a raiz de um grupo (um objeto "
                        "com filhos).";
        // Drawn as disabled when there is no group, yet still clickable, so that a press explains
        // in the status line what to select.
        if (wide("Juntar em asset composto", 0, 123, tip, available, true)) {
            if (available) {
                // The edit goes through the editor's command, so neither `changed` nor
                // `commitRequest` is raised for it here.
                e.Execute(ctx, Command::ComposeGroup, 0);
            } else {
                e.status =
                    "Selecione na Hierarquia só a raiz de um grupo (um objeto com filhos) "
                    "para juntar num asset composto.";
            }
        }
        y += 8.0f;
    }
}

}  // namespace quorin::editor
