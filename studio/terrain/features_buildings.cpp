// Houses made from the building kit, their doors, regeneration and removal,
// and the compose command for a group.

#include "studio/terrain/features_buildings.h"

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
    // The widest float in this form takes 42 characters: a sign, 39 digits, the point and one
    // decimal. So 64 are enough. to_chars writes no terminating zero, which is why the string is
    // built from the end pointer.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    std::string s(buffer, r.ptr);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The object's name, else its library entry's name, else its asset id.
std::string ShownName(const core::SceneObject& o, const core::AssetLibrary& assets) {
    if (!o.name.empty()) return o.name;
    if (const core::SceneAsset* a = assets.Find(o.asset)) return a->name;
    return o.asset;
}

}  // namespace

// Draws both groups and acts on their controls in the same call. Sliders and choices write
// straight into `scene`, while creating, regenerating and removing a house work on a copy that
// replaces `scene` on success. A generated house is reported through `commitRequest`; field edits
// and removal are reported through `changed`.
void DrawBuildingSections(MapEditor& e, EditorContext& ctx, FeatureRows& rows, core::Scene& scene,
                          bool& commitRequest, bool& changed, const authoring::AssetTable& table) {
    FeaturesPanelState& f = e.features;
    const UI& ui = rows.ui;
    PropertyForm& form = rows.form;
    float& y = form.y;
    const float w = rows.Width();
    // With `clickable`, a disabled button still reports its click, which lets the compose button
    // explain why it can't run.
    auto wide = [&](const std::string& label, int kind, int icon, const std::string& tip,
                    bool enabled = true, bool clickable = false) {
        tk::ButtonStyle style;
        style.kind = kind;
        style.icon = icon;
        style.enabled = enabled;
        style.clickableWhenDisabled = clickable;
        return form.WideButton(label, style, tip);
    };
    const core::AssetLibrary& library = ctx.Assets();

    if (form.CountedGroup("Construções", f.buildingsOpen,
                          std::to_string(scene.buildings.size()) + " / 32", 82)) {
        // The marker piece stands for the whole kit: if the table lacks it, the install button is
        // offered instead of a new house.
        if (table.count("quorin_kit_marco")) {
            if (wide("Nova casa", 0, 47,
                     "Uma casa com porta e janela sob a câmera; um passo, Ctrl Z desfaz.")) {
                // The limit is tested on the click, so the button stays usable and can say why
                // nothing was built.
                if (scene.buildings.size() >= 32) {
                    e.status = "Limite de 32 construções por mapa.";
                } else {
                    const core::Terrain& t = scene.terrain;
                    // The house goes where the camera looks, held inside the map. With a map 100
                    // wide around 0, a target at x = 70 places it at 50.
                    const float px = std::clamp(e.camera.target.x, t.originX - 0.5f * t.width,
                                                t.originX + 0.5f * t.width);
                    const float pz = std::clamp(e.camera.target.z, t.originZ - 0.5f * t.depth,
                                                t.originZ + 0.5f * t.depth);
                    // The ids, marker and house are all made in a copy. If the generator refuses,
                    // the copy is dropped and even the id counter is as it was.
                    core::Scene copy = scene;
                    core::SceneBuilding house;
                    // House and root marker take consecutive numbers from the scene's one counter:
                    // if nextId is 12, the house gets 12, the marker 13, and 14 is next.
                    house.id = copy.nextId++;
                    const int root = copy.nextId++;
                    house.name = "Casa " + std::to_string(copy.buildings.size() + 1);
                    house.root = root;
                    // These values are matched to the fields of BuildingOpening by position, so
                    // reordering that struct would silently change the starting door and window.
                    house.openings = {{0, 2, 0.0f, 1.0f, 2.1f, 0.0f, 0},
                                      {0, 1, 0.0f, 1.2f, 1.0f, 1.0f, 1}};
                    house.stairs = core::BuildingStairs{false, 0.0f, 0.0f, 0, 1.0f};
                    // The value 1 is the one that the roof choice further down shows as "Duas
                    // águas".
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
                    // Marker and house must both be in the copy before the generator runs, because
                    // it receives just the scene and the house id.
                    copy.objects.push_back(marker);
                    copy.buildings.push_back(house);
                    const authoring::generators::Report report =
                        authoring::generators::BuildBuilding(copy, house.id, table);
                    if (report.ok) {
                        scene = std::move(copy);
                        commitRequest = true;
                        // The new house becomes the selected feature. The drag and picked point
                        // are cleared because their numbers belonged to the feature selected
                        // before.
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
            rows.Hint(
                "As casas usam o kit de peças (paredes, pisos, degraus, portas, telhado), "
                "compilado para a biblioteca do projeto.");
            if (wide("Instalar o kit de construção", 1, 123,
                     "Compila as peças do kit para assets/biblioteca/quorin_kit.")) {
                // `table` was handed in for this call and isn't refreshed here, so the new house
                // button appears once a later call brings a table with the marker in it.
                std::vector<std::string> installed;
                std::string error;
                if (e.files.InstallBuildingKit(installed, error)) {
                    e.RefreshLibrary(ctx, false);
                    // An on-demand library only lists new packages; the house
                    // generator needs every piece's size now, not once the
                    // photo sweep happens to load it.
                    ctx.Assets().LoadPackages(installed);
                    e.status = "Kit instalado: " + std::to_string(installed.size()) +
                               " peças em assets/biblioteca/quorin_kit.";
                } else {
                    e.status = "O kit não foi instalado: " + error;
                }
            }
        }
        // House rows and door rows hash their ids under different scopes, so a house and a door
        // with the same number don't share a row id.
        const UI scope = ui.Scoped("construcoes");
        for (const core::SceneBuilding& b : scene.buildings) {
            // A house of 8 by 6 with one floor reads "8,0 × 6,0 m · 1 andar".
            const std::string right = OneDecimal(b.width) + " × " + OneDecimal(b.depth) + " m · " +
                                      std::to_string(b.floors) +
                                      (b.floors == 1 ? " andar" : " andares");
            if (rows.Row(scope, HashId(b.id, scope.idScope), 82, b.name, right,
                         f.kind == Kind::Building && f.selected == b.id)) {
                f.kind = Kind::Building;
                f.selected = b.id;
                f.dragged = -1;
                f.pickedPoint = 0;
            }
        }
        // Looked up after the rows, so a house clicked in this call shows its details at once. The
        // pointer leads into scene.buildings and must not be used after `scene` is replaced below.
        core::SceneBuilding* house = nullptr;
        if (f.kind == Kind::Building)
            for (auto& b : scene.buildings)
                if (b.id == f.selected) house = &b;
        if (house) {
            rows.Details(house->name, "Ajuste e use Regerar: as peças da casa são trocadas.");
            // The form `changed |= ...` calls the control even when `changed` is already true. A
            // short-circuiting `||` would leave out the sliders after the first one that moved.
            changed |= form.SliderNumber(1430, "Largura", house->width, 3.0f, 40.0f, 0.5f, "m", 2,
                                         "A largura da casa (x local).");
            changed |= form.SliderNumber(1431, "Profundidade", house->depth, 3.0f, 40.0f, 0.5f, "m",
                                         2, "A profundidade da casa (z local).");
            // The choice counts from 0, so two floors are option 1. A stored count outside 1 to 3
            // is shown as the nearest option and is rewritten only when the user chooses.
            int floors = std::clamp(house->floors - 1, 0, 2);
            if (form.Choice("Andares", {"1", "2", "3"}, floors,
                            "Quantos andares; os vãos de andares que somem saem da casa.")) {
                house->floors = floors + 1;
                changed = true;
            }
            changed |= form.SliderNumber(1432, "Altura do andar", house->floor_height, 2.4f, 4.0f,
                                         0.1f, "m", 2, "Do piso ao teto de cada andar.");
            // Stored value and option number run opposite ways: 1 is the first option, and any
            // other value is shown as the flat slab and written back as 0.
            int roof = house->roof == 1 ? 0 : 1;
            if (form.Choice("Telhado", {"Duas águas", "Laje plana"}, roof,
                            "Telhado de duas águas ou laje plana.")) {
                house->roof = roof == 0 ? 1 : 0;
                changed = true;
            }
            if (house->floors > 1) {
                bool stairs = house->stairs.enabled;
                if (form.Check("Escada", stairs, "Escada entre os andares.")) {
                    house->stairs.enabled = stairs;
                    if (stairs) {
                        // Switching the stairs on sets them to a fixed start near a corner,
                        // replacing any earlier position. For a house 8 wide and 6 deep with walls
                        // of 0.2, x is 0.2 - 4 + 0.7 = -3.1 and z is 3 - 0.2 - 0.2 = 2.6.
                        house->stairs.direction = 0;
                        house->stairs.width = 1.0f;
                        house->stairs.x = house->wall - house->width / 2.0f + 0.7f;
                        house->stairs.z = house->depth / 2.0f - house->wall - 0.2f;
                    }
                    changed = true;
                }
            } else if (house->stairs.enabled) {
                // The checkbox is hidden for a single floor, so stairs left on from a taller house
                // are switched off here.
                house->stairs.enabled = false;
                changed = true;
            }
            const int floorsNow = house->floors;
            // The sizes are noted before the clean-up, so `changed` is set when something was
            // really dropped and not merely because the house was drawn.
            const std::size_t openings = house->openings.size(), walls = house->partitions.size();
            // Floors count from 0: with two floors left, openings on 0 and 1 stay and those on 2
            // go. The partitions below follow the same rule.
            std::erase_if(house->openings,
                          [&](const core::BuildingOpening& o) { return o.floor >= floorsNow; });
            std::erase_if(house->partitions,
                          [&](const core::BuildingPartition& p) { return p.floor >= floorsNow; });
            if (openings != house->openings.size() || walls != house->partitions.size())
                changed = true;
            // Doors: the house's pieces that are door objects.
            std::vector<const core::SceneObject*> doors;
            // Pieces are stored as ids, so each is looked up among the scene's objects; an id with
            // no object is passed over. The pointers are used up by the rows below, before a
            // button can replace the scene.
            for (int piece : house->pieces)
                for (const core::SceneObject& o : scene.objects)
                    if (o.id == piece && o.door) doors.push_back(&o);
            if (!doors.empty()) {
                rows.Title("Portas");
                const UI doorScope = ui.Scoped("portas");
                for (const core::SceneObject* d : doors) {
                    if (rows.Visible(y))
                        rows.Anchor("porta:" + std::to_string(d->id), 0.0f, y, w, 24.0f);
                    const bool lit = std::find(e.selection.ids.begin(), e.selection.ids.end(),
                                               d->id) != e.selection.ids.end();
                    // A locked door is shown as locked even if it is also set to start open.
                    const std::string right = d->door->locked       ? "trancada"
                                              : d->door->start_open ? "começa aberta"
                                                                    : "porta";
                    const int id = d->id;
                    if (rows.Row(doorScope, HashId(id, doorScope.idScope), 121,
                                 ShownName(*d, library), right, lit)) {
                        // The door replaces the whole selection, and the details panel is brought
                        // up for it.
                        e.selection.ids.clear();
                        if (id != 0) e.selection.ids.push_back(id);
                        e.ShowPanel("detalhes");
                        e.status =
                            "Porta escolhida: Detalhes > Porta ajusta o lado, o ângulo, a "
                            "velocidade e a trava. No modo Andar (F4), E abre.";
                    }
                }
            }
            rows.Hint(
                "Portas: escolha a folha (acima ou na vista) e ajuste em Detalhes > Porta; no "
                "modo Andar (F4), E abre.");
            bool regen = false, erase = false;
            rows.ActionRow("Regerar", 34,
                           "Regerar: troca as peças da casa pela especificação acima; um passo, "
                           "Ctrl Z desfaz.",
                           "Excluir casa: leva as peças e a raiz; o relevo nivelado fica. Ctrl Z "
                           "desfaz.",
                           regen, erase);
            // Copied out of the house because moving a new scene in would leave the `house`
            // pointer dangling.
            const int id = house->id;
            if (regen) {
                // The copy already holds the slider values from above, so the pieces are built
                // from what the form shows. On a refusal those values stay in `scene` along with
                // the old pieces.
                core::Scene copy = scene;
                const auto report = authoring::generators::BuildBuilding(copy, id, table);
                if (report.ok) {
                    scene = std::move(copy);
                    commitRequest = true;
                    std::string text = "Casa regerada";
                    // One non-zero count is enough to show all three, as in "0 criado(s), 12
                    // movido(s), 3 removido(s)". The sample count is mentioned when all three are
                    // zero.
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
                // The root marker is added to the pieces, so the set covers every object that goes
                // with the house.
                std::set<int> parts(house->pieces.begin(), house->pieces.end());
                parts.insert(house->root);
                // Looks for an object outside the house whose parent is one of its parts. If a
                // lamp hangs on a wall piece, deleting the wall would leave the lamp with a
                // missing parent, so the removal is refused.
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
                    // Both clean-ups come after the objects and the house are gone, since a
                    // reference dangles only once its target has been removed.
                    core::RemoveDanglingJoints(copy);
                    core::RemoveDanglingFeatures(copy);
                    scene = std::move(copy);
                    // Zero means that nothing is selected, so the details of the removed house are
                    // not looked up in the next call.
                    f.selected = 0;
                    e.status = "Casa excluída; o relevo nivelado fica. Ctrl Z desfaz.";
                    changed = true;
                }
            }
        }
        y += 8.0f;
    }

    if (form.CountedGroup("Compostos", f.compositesOpen, "", 112)) {
        rows.Hint(
            "Um grupo (a raiz e o que está dentro dela) vira um asset só, com as peças assadas; "
            "portas e o que tem comportamento continuam separados. Desfazer volta as peças.");
        // The root is found through the document, so its children are searched for in the
        // document's own scene and not in `scene`.
        const core::Scene& current = ctx.document.scene;
        const core::SceneObject* root = nullptr;
        if (e.selection.ids.size() == 1) root = ctx.document.Find(e.selection.ids[0]);
        // Composing needs exactly one selected object with at least one child. The null test comes
        // first, which also makes it valid to read the root's name for the tip below.
        const bool available =
            root && std::any_of(current.objects.begin(), current.objects.end(),
                                [&](const core::SceneObject& o) { return o.parent == root->id; });
        const std::string tip =
            available ? "Junta " + ShownName(*root, library) +
                            " e o que está dentro dele num asset composto, em segundo plano."
                      : "Indisponível: selecione na Hierarquia só a raiz de um grupo (um objeto "
                        "com filhos).";
        // The last argument keeps the button clickable while it looks disabled, so a click with
        // the wrong selection gets an explanation in the status line.
        if (wide("Juntar em asset composto", 0, 123, tip, available, true)) {
            if (available) {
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
