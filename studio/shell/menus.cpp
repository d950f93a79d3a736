// The rows of the editor's menus, built from the editor's state on every
// call, their popup layout, the submenu anchor and the row probe.

#include "ui/menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_set>

#include "asset_pipeline/asset_library.h"
#include "core/scene/object_pose.h"
#include "core/world/world.h"
#include "studio/assets/environment.h"
#include "studio/documents/backups.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Formats a number for display with a decimal comma: Fixed(0.25, 2) gives "0,25". With 0 decimals
// there is no separator to replace, and the value is rounded, so 14.9999 gives "15".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// The base of every row that carries a command. `argument` tells apart rows that share one
// command, such as the four grid steps, and is also what TestMenuItem compares for some commands.
MenuItem Action(std::string label, std::string shortcut, Command command, bool enabled,
                int argument = 0) {
    MenuItem item;
    item.label = std::move(label);
    item.shortcut = std::move(shortcut);
    item.command = command;
    item.argument = argument;
    item.enabled = enabled;
    return item;
}

// A row that can show a tick. It is enabled whatever the state; a row that needs both a tick and a
// condition is built from Action, with `ticked` set afterwards.
MenuItem Choice(std::string label, std::string shortcut, Command command, bool ticked,
                int argument = 0) {
    MenuItem item = Action(std::move(label), std::move(shortcut), command, true, argument);
    item.ticked = ticked;
    return item;
}

// An enabled row without a tick, for commands that the menu puts no condition on.
MenuItem Always(std::string label, std::string shortcut, Command command, int argument = 0) {
    return Choice(std::move(label), std::move(shortcut), command, false, argument);
}

// Sets the label alone; command, argument and enabled keep MenuItem's own defaults.
MenuItem NoteRow(std::string label) {
    MenuItem item;
    item.label = std::move(label);
    return item;
}

// A separator takes a place in the row list like any other row, so positions in the items and in
// the laid-out entries stay in step.
MenuItem Separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

// What several menus read, computed once per build.
struct Shared {
    // Points into the scene's object list, so it holds only while that list is unchanged. It stays
    // null when nothing is selected and also when the last selected id is no longer in the scene;
    // test it even when `any` is true.
    const core::SceneObject* primary = nullptr;
    // This flag and the next two count selected ids, not objects found in the scene.
    bool any = false;
    bool one = false;
    bool several = false;
    std::string visibility;
    std::string lock;
    std::string rotate;
};

// Takes the first name that is not empty: the object's own, then its asset's. Failing both, it
// shows the asset id, so an object whose asset is not found still gets that text.
std::string ObjectTitle(const EditorContext& ctx, const core::SceneObject& object) {
    if (!object.name.empty()) return object.name;
    if (const core::SceneAsset* asset = ctx.world.FindAsset(object.asset)) {
        if (!asset->name.empty()) return asset->name;
    }
    return object.asset;
}

}  // namespace

// Builds the editor context from the world and hands over to the const overload, which does the
// work.
std::vector<MenuItem> MapEditor::MenuItems(const core::World& world, int menu) {
    return MenuItems(Context(world), menu);
}

// Works out what several menus share, then fills the rows of the one asked for. The result is
// empty for an unknown number, or when what the menu is about is gone, such as an asset no longer
// in the library. Nothing is cached: labels, ticks and enabled flags are true only for the state
// at this call. Row order matters, since MenuRows and TestMenuItem match items and rectangles by
// position.
std::vector<MenuItem> MapEditor::MenuItems(const EditorContext& ctx, int menu) const {
    std::vector<MenuItem> rows;
    // Menu numbers run from 0 to 30. A new menu above that needs this bound raised as well as its
    // own case, or it comes back without rows.
    if (menu < 0 || menu > 30) return rows;
    const core::Scene& scene = ctx.document.scene;
    Shared s;
    const std::vector<int>& ids = selection.ids;
    s.any = !ids.empty();
    s.one = ids.size() == 1;
    s.several = ids.size() > 1;
    // The primary object is the one whose id was added to the selection last. It decides the
    // labels of the toggles and is the parent offered by "Pôr dentro de".
    if (s.any) {
        for (const core::SceneObject& object : scene.objects) {
            if (object.id == ids.back()) {
                s.primary = &object;
                break;
            }
        }
    }
    // The label names what the command will do, not the present state: a hidden primary gives
    // "Mostrar". In a mixed selection the primary alone decides, and without a primary the words
    // are "Ocultar" and "Travar".
    s.visibility = s.primary != nullptr && !s.primary->visible ? "Mostrar" : "Ocultar";
    s.lock = s.primary != nullptr && s.primary->locked ? "Destravar" : "Travar";
    // steps.turn is in radians and 57.295776 turns it into degrees, so about 0.2618 reads "Girar
    // 15°". The label has no decimals; a step of 7.4 degrees would read 7.
    s.rotate = "Girar " + Fixed(steps.turn * 57.295776, 0) + "°";
    const bool clip = !clipboard.objects.empty();
    const bool hasObjects = !scene.objects.empty();
    // A parent of 0 means the object hangs from nothing. The hierarchy menu uses this to enable
    // expanding and collapsing only when there is some nesting.
    const bool anyParent = std::any_of(scene.objects.begin(), scene.objects.end(),
                                       [](const core::SceneObject& o) { return o.parent != 0; });

    switch (menu) {
        case 0: {
            const bool hasSession = worldSession != nullptr;
            const bool validMap = mapWritable;
            const bool partitioned = PartitionedWorld();
            rows.push_back(Always("Novo mapa...", "", Command::NewMap));
            rows.push_back(
                Action("Novo mundo particionado", "", Command::NewPartitionedWorld, hasSession));
            rows.push_back(Always("Abrir mapa...", "", Command::OpenMap));
            rows.push_back(Action("Mapas recentes", "", Command::RecentMaps, !recentMaps.empty()));
            rows.push_back(Separator());
            rows.push_back(Always("Salvar", "Ctrl S", Command::Save));
            // Saving under another name needs a writable map that is not partitioned. Plain
            // "Salvar" above stays enabled in both cases.
            rows.push_back(Action("Salvar como...", "Ctrl Shift S", Command::SaveAs,
                                  validMap && !partitioned));
            // Converting needs an open world session and a writable map, and is switched off once
            // the world is already partitioned.
            rows.push_back(Action("Converter em mundo particionado", "",
                                  Command::ConvertToPartitioned,
                                  hasSession && validMap && !partitioned));
            rows.push_back(Action("Cópias de segurança", "", Command::Backups, session.enabled));
            rows.push_back(Separator());
            rows.push_back(Always("Configurações do mapa...", "", Command::MapSettings));
            rows.push_back(Separator());
            rows.push_back(Always("Sair", "", Command::Quit));
            break;
        }
        case 1: {
            rows.push_back(Always("Desfazer", "Ctrl Z", Command::Undo));
            rows.push_back(Always("Refazer", "Ctrl Y", Command::Redo));
            rows.push_back(Action("Histórico de autoria...", "", Command::ShowAuthoringHistory,
                                  authoring != nullptr));
            const core::HistoryMeta* newest = nullptr;
            // When the document has a stepMeta hook, its answer is final: a null from it means no
            // note, and undoMetas is not consulted. The document's own list serves only when there
            // is no hook, and its last element is the newest step.
            if (ctx.document.hooks && ctx.document.hooks->stepMeta) {
                newest = ctx.document.hooks->stepMeta(true);
            } else if (!ctx.document.undoMetas.empty()) {
                newest = &ctx.document.undoMetas.back();
            }
            // The note appears only if the newest step was made by an agent. Label "Mover" and
            // client "X" give "Último passo: Mover (IA: X)"; with both empty it reads "Último
            // passo: alteração (IA)".
            if (newest != nullptr && newest->author == core::HistoryMeta::Author::Agent) {
                const std::string label = newest->label.empty() ? "alteração" : newest->label;
                const std::string client = newest->client.empty() ? "" : ": " + newest->client;
                rows.push_back(NoteRow("Último passo: " + label + " (IA" + client + ")"));
            }
            rows.push_back(Separator());
            rows.push_back(Action("Copiar", "Ctrl C", Command::Copy, s.any));
            rows.push_back(Action("Colar", "Ctrl V", Command::Paste, clip));
            rows.push_back(Action("Colar no lugar", "Ctrl Shift V", Command::PasteInPlace, clip));
            rows.push_back(Separator());
            rows.push_back(Action("Pegar e mover", "G", Command::GrabAndMove, s.any));
            rows.push_back(Action(s.rotate, "E", Command::Rotate, s.any, 1));
            rows.push_back(Action("Duplicar", "Ctrl D", Command::Duplicate, s.any));
            rows.push_back(Action("Excluir", "Delete", Command::Delete, s.any));
            rows.push_back(Action("Renomear", "", Command::Rename, s.one));
            rows.push_back(Action(s.visibility, "H", Command::ToggleHidden, s.any));
            rows.push_back(Action(s.lock, "", Command::ToggleLocked, s.any));
            // Enabled even with an empty selection, because the command then frames the whole map;
            // the label follows the number of selected ids.
            rows.push_back(Always(s.several ? "Enquadrar seleção"
                                  : s.one   ? "Enquadrar objeto"
                                            : "Enquadrar mapa",
                                  "F", Command::FrameSelection));
            rows.push_back(Separator());
            rows.push_back(Choice("Encaixe", "", Command::ToggleSnap, snapping));
            rows.push_back(Separator());
            rows.push_back(Action("Selecionar tudo", "Ctrl A", Command::SelectAll, hasObjects));
            rows.push_back(Action("Limpar seleção", "Tab", Command::ClearSelection, s.any));
            rows.push_back(Always("Buscar na hierarquia", "Ctrl F", Command::FindInHierarchy));
            rows.push_back(Always("Buscar em tudo...", "Ctrl K", Command::OpenPalette));
            break;
        }
        case 2: {
            // The argument is the position in PanelIds, not the row number. A panel the dock does
            // not have is skipped without shifting the numbers of those after it.
            for (int i = 0; i < 8; ++i) {
                const tk::DockPanel* panel = dock.Find(PanelIds[i]);
                if (panel == nullptr) continue;
                rows.push_back(Choice(panel->title, "", Command::TogglePanel, panel->shown, i));
            }
            rows.push_back(Separator());
            // This row can be both disabled and ticked, so it starts from Action and takes its
            // tick separately. It can be chosen only while the drawer region is shown.
            MenuItem pin = Action("Fixar a gaveta no layout", "", Command::ToggleDrawerPinned,
                                  dock.RegionShown(tk::Region::Drawer));
            pin.ticked = dock.drawerPinned;
            rows.push_back(pin);
            rows.push_back(Choice("Modo foco", "", Command::ToggleFocusMode, focusMode));
            rows.push_back(Always("Restaurar layout padrão", "", Command::RestoreLayout));
            rows.push_back(Separator());
            // A setting of 0 means automatic scale and is read here as 1. The note then says 100
            // %, growing is enabled, and shrinking is disabled because 1 is not above 1.01.
            const float scale = uiScaleSetting > 0.0f ? uiScaleSetting : 1.0f;
            rows.push_back(NoteRow("Escala da interface: " +
                                   std::to_string(static_cast<int>(std::lround(scale * 100.0f))) +
                                   " %"));
            // The limits sit just inside 2.5 and 1, so a stored value with a small float error,
            // such as 2.4999, already counts as the end of the range.
            rows.push_back(Action("Aumentar interface", "", Command::GrowInterface, scale < 2.49f));
            rows.push_back(
                Action("Diminuir interface", "", Command::ShrinkInterface, scale > 1.01f));
            rows.push_back(Choice("Escala automática (DPI do monitor)", "",
                                  Command::AutoInterfaceScale, uiScaleSetting == 0.0f));
            rows.push_back(Separator());
            // The label names the change the command makes, so the row has no tick.
            rows.push_back(Always(windowFullscreen ? "Sair da tela cheia" : "Tela cheia", "F11",
                                  Command::ToggleFullscreen));
            rows.push_back(Always("Renderização...", "F8", Command::OpenGraphics));
            rows.push_back(Always("Desempenho", "F3", Command::TogglePerformance));
            rows.push_back(Separator());
            rows.push_back(Choice("Histórico de mensagens", "", Command::ToggleMessageLog,
                                  dock.Showing("log")));
            break;
        }
        case 3:
        // Two menus share the list of modes. Number 6 stops after it; number 3 goes on with the
        // environment, the tools and the scripts.
        case 6: {
            const Mode current = CurrentMode();
            // The argument is the numeric value of Mode. The insert menu, case 7, writes some of
            // these numbers out, so reordering the enum means changing them there too.
            for (int m = 0; m < 9; ++m) {
                rows.push_back(Choice(ModeName(static_cast<Mode>(m)), "", Command::SetMode,
                                      static_cast<int>(current) == m, m));
            }
            if (menu == 6) break;
            const bool night = scene.night;
            rows.push_back(Separator());
            // The two rows act as a pair: scene.night ticks exactly one of them.
            rows.push_back(Choice("Ambiente de dia", "", Command::DayEnvironment, !night));
            rows.push_back(Choice("Ambiente de noite", "", Command::NightEnvironment, night));
            rows.push_back(Separator());
            rows.push_back(Always("Laboratório de física...", "", Command::OpenPhysicsLab));
            rows.push_back(Always("Editor de assets...", "", Command::OpenAssetEditor));
            rows.push_back(Separator());
            // Checking and the last console need at least one script file, while opening the
            // scripts folder in the code editor does not. The same three rows appear in the run
            // menu and should keep the same conditions.
            rows.push_back(
                Action("Verificar scripts", "", Command::CheckScripts, scriptFileCount > 0));
            rows.push_back(Always("Abrir os scripts no VS Code", "", Command::OpenScriptsInCode));
            rows.push_back(Action("Console da última partida", "", Command::ShowLastConsole,
                                  scriptFileCount > 0));
            break;
        }
        case 4: {
            // Both rows show F2 because the key starts or stops depending on the state;
            // playRunning enables exactly one of them.
            rows.push_back(Action("Executar teste", "F2", Command::StartTest, !playRunning));
            rows.push_back(Action("Parar teste", "F2", Command::StopTest, playRunning));
            rows.push_back(Separator());
            // Recording asks for more than the plain test does: no running match and also
            // CanStartGame().
            rows.push_back(Action("Gravar partida", "", Command::RecordMatch,
                                  !playRunning && ctx.CanStartGame()));
            rows.push_back(Always("Replays gravados", "", Command::ListReplays));
            rows.push_back(Separator());
            rows.push_back(
                Action("Verificar scripts", "", Command::CheckScripts, scriptFileCount > 0));
            rows.push_back(Always("Abrir os scripts no VS Code", "", Command::OpenScriptsInCode));
            rows.push_back(Action("Console da última partida", "", Command::ShowLastConsole,
                                  scriptFileCount > 0));
            rows.push_back(Separator());
            rows.push_back(NoteRow("Salva o mapa antes de abrir o jogo"));
            rows.push_back(Separator());
            rows.push_back(Choice("Permitir IA", "", Command::ToggleAiEdits, aiMayEdit));
            // Needs both the permission and some current AI activity, so the row is disabled when
            // there is nothing to stop.
            rows.push_back(
                Action("Parar IA", "", Command::StopAi, aiMayEdit && !aiActivity.empty()));
            break;
        }
        case 5: {
            rows.push_back(Always("Atalhos do teclado", "F1", Command::ShowShortcuts));
            rows.push_back(Always("Documentação do editor", "", Command::ShowDocumentation));
            rows.push_back(Separator());
            rows.push_back(Always("Ver a abertura", "", Command::PlayIntro));
            rows.push_back(
                Choice("Tocar a abertura ao abrir", "", Command::ToggleIntroAtStart, introSetting));
            rows.push_back(Separator());
            rows.push_back(Always("Sobre a QUORIN", "", Command::ShowAbout));
            break;
        }
        case 7: {
            rows.push_back(Always("Asset da biblioteca...", "", Command::ShowPanel, 3));
            rows.push_back(Action("Colar", "Ctrl V", Command::Paste, clip));
            rows.push_back(Separator());
            // These rows name what can be added, but the command only switches the mode. The
            // arguments are Mode values, the same numbers the mode menu passes from its loop.
            rows.push_back(Always("Personagem...", "", Command::SetMode, 7));
            rows.push_back(Always("Lago, rio ou cachoeira...", "", Command::SetMode, 4));
            rows.push_back(
                Always("Estrada, região, distribuição ou construção...", "", Command::SetMode, 8));
            rows.push_back(Always("Planta (pincel de vegetação)...", "", Command::SetMode, 3));
            rows.push_back(Always("Camada de material...", "", Command::SetMode, 2));
            rows.push_back(Always("Corpo ou junta de física...", "", Command::SetMode, 6));
            break;
        }
        case 8:
        case 15:
        // The grid, angle and scale menus share one body. The menu number picks the table, the
        // command and the way the current step is compared.
        case 16: {
            struct Step {
                const char* label;
                int argument;
            };
            // Arguments are whole numbers, so metres and scale factors travel as hundredths, 0,25
            // m as 25 and 0,05 as 5, while angles travel as plain degrees. The command's handler
            // must divide or convert to match.
            static const Step kGrid[4] = {
                {"0,25 m", 25}, {"0,5 m", 50}, {"1 m", 100}, {"2 m", 200}};
            static const Step kAngle[4] = {{"5°", 5}, {"15°", 15}, {"45°", 45}, {"90°", 90}};
            static const Step kScale[4] = {{"0,05", 5}, {"0,1", 10}, {"0,25", 25}, {"0,5", 50}};
            const Step* table = menu == 8 ? kGrid : menu == 15 ? kAngle : kScale;
            const Command command = menu == 8    ? Command::SetGridStep
                                    : menu == 15 ? Command::SetAngleStep
                                                 : Command::SetScaleStep;
            for (int i = 0; i < 4; ++i) {
                const double a = table[i].argument;
                // Compared with a tolerance because the stored steps are not exact in these units:
                // 15 degrees kept in radians may come back as 14.99999. A step outside the table
                // ticks nothing; a move of 0.3 is 30, which is 5 away from 25.
                const bool ticked = menu == 8    ? std::abs(steps.move * 100.0 - a) < 0.5
                                    : menu == 15 ? std::abs(steps.turn * 57.295776 - a) < 0.01
                                                 : std::abs(steps.scale * 100.0 - a) < 0.5;
                rows.push_back(Choice(table[i].label, "", command, ticked, table[i].argument));
            }
            break;
        }
        case 9: {
            static const char* const kFalloff[4] = {"Suave", "Linear", "Firme", "Constante"};
            // The position in the name list is the value kept in terrain.profile.falloff, so the
            // names cannot be reordered alone.
            for (int i = 0; i < 4; ++i) {
                rows.push_back(Choice(kFalloff[i], "", Command::SetBrushFalloff,
                                      terrain.profile.falloff == i, i));
            }
            break;
        }
        case 10: {
            static const char* const kViews[5][2] = {{"Órbita livre", ""},
                                                     {"Vista de topo", "Num 7"},
                                                     {"Isométrica", ""},
                                                     {"Vista frontal", "Num 1"},
                                                     {"Vista lateral", "Num 3"}};
            // The position in kViews is the value of cameraView and the argument of the command.
            // The second column is the shortcut text, empty for views without a key.
            for (int i = 0; i < 5; ++i) {
                rows.push_back(Choice(kViews[i][0], kViews[i][1], Command::ChooseCameraView,
                                      cameraView == i, i));
            }
            rows.push_back(Separator());
            rows.push_back(Choice("Projeção ortográfica", "Num 5", Command::ToggleOrthographic,
                                  camera.orthographic));
            rows.push_back(
                Choice("Câmera livre (voo)", "Shift F", Command::ToggleFlying, camera.flying));
            rows.push_back(Choice("Andar no mapa", "F4", Command::ToggleWalk, walking));
            rows.push_back(
                Choice("Ver o mapa inteiro", "", Command::ToggleWholeMap, shellRequests.wholeMap));
            rows.push_back(Separator());
            // Speeds are listed in hundredths so that the argument stays whole. Multiples of 100
            // show no decimals: 200 gives "2×", while 25 gives "0,25×" and 50 gives "0,50×".
            for (int hundredths : {25, 50, 100, 200, 400}) {
                const std::string factor = hundredths % 100 == 0 ? std::to_string(hundredths / 100)
                                                                 : Fixed(hundredths / 100.0, 2);
                rows.push_back(Choice("Velocidade " + factor + "×", "", Command::SetCameraSpeed,
                                      std::abs(camera.speedFactor * 100.0 - hundredths) < 0.5,
                                      hundredths));
            }
            break;
        }
        case 13: {
            // The sky presets; the one the map matches is ticked.
            const int current = EnvironmentPreset(scene.environment);
            // A preset number outside 0 to 3 leaves all four rows without a tick.
            for (int i = 0; i < 4; ++i) {
                rows.push_back(Choice(SkyPresetNames[i], "", Command::ApplyEnvironmentPreset,
                                      current == i, i));
            }
            break;
        }
        case 14: {
            // The argument is a position in backupList, so the list must not be rebuilt or
            // reordered between showing the row and running its command.
            for (std::size_t i = 0; i < backupList.size(); ++i) {
                const std::filesystem::path& copy = backupList[i];
                rows.push_back(Always(
                    (ShelvedRecovery(copy) ? "Recuperação guardada em " : "Antes do save de ") +
                        BackupLabel(copy),
                    "", Command::OpenBackup, static_cast<int>(i)));
            }
            if (backupList.empty())
                rows.push_back(NoteRow("Nenhuma cópia ainda: cada save guarda a anterior."));
            rows.push_back(Separator());
            rows.push_back(NoteRow("Abre no editor; Ctrl Z volta e Ctrl S grava."));
            break;
        }
        case 12: {
            const char* const* kRoles = RoleNames;
            const auto& layers = scene.terrain.layers;
            const int layer = terrain.selectedLayer;
            // The selected layer may lie outside the list. The test comes before the index in the
            // tick below, so such a layer only leaves the roles without a tick.
            const bool inside = layer >= 0 && layer < static_cast<int>(layers.size());
            for (int i = 0; i < 4; ++i) {
                rows.push_back(Choice(kRoles[i], "", Command::SetLayerRole,
                                      inside && layers[static_cast<std::size_t>(layer)].role == i,
                                      i));
            }
            break;
        }
        case 30: {
            // Without a runtime or a remembered asset the menu has no rows, and the library is not
            // touched.
            if (ctx.world.runtime == nullptr || libraryContextAsset.empty()) break;
            const core::AssetLibrary& assets = ctx.world.Assets();
            const long long index = AssetIndex(assets, libraryContextAsset);
            // The remembered id may no longer be in the library. Leaving here also keeps a
            // negative index out of the cast below.
            if (index < 0) break;
            const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
            // The menu opens on one asset but may act on several. The single-asset rows use
            // `entry`, while moving, recycling and the plural labels go by `targets`.
            const std::vector<std::string> targets = AssetMenuTargets();
            // `uses` counts placements of the clicked asset and feeds the selection row; `placed`
            // counts those of all targets and feeds the delete row. If A is clicked and placed
            // twice, and B is also a target and placed 3 times, they are 2 and 5.
            int uses = 0, placed = 0;
            for (const core::SceneObject& o : scene.objects) {
                if (o.asset == libraryContextAsset) ++uses;
                if (std::find(targets.begin(), targets.end(), o.asset) != targets.end()) ++placed;
            }
            // One target that is not retired and has a manifest is enough, so a mixed selection
            // keeps the move and delete rows enabled.
            bool movable = false;
            for (const std::string& id : targets) {
                for (const core::SceneAsset& e : assets.entries) {
                    if (e.id == id && !e.retired && !e.manifestPath.empty()) movable = true;
                }
            }
            const bool several = targets.size() > 1;
            const std::string title = entry.name.empty() ? entry.id : entry.name;
            rows.push_back(
                NoteRow(several ? std::to_string(targets.size()) + " assets selecionados" : title));
            rows.push_back(Separator());
            // An asset can be placed if its model already has meshes, if its loading is deferred,
            // or if it has a manifest; any one of the three is enough.
            const bool loadable = entry.model.meshCount > 0 ||
                                  assets.deferred.count(entry.id) != 0 ||
                                  !entry.manifestPath.empty();
            rows.push_back(Action("Colocar no mapa", "", Command::PlaceAsset, loadable));
            rows.push_back(Always("Visualizar", "", Command::PreviewAsset));
            rows.push_back(Action(uses > 0 ? "Selecionar no mapa (" + std::to_string(uses) + ")"
                                           : std::string("Selecionar no mapa (nenhuma colocação)"),
                                  "", Command::SelectPlacements, uses > 0));
            rows.push_back(Separator());
            // Renaming, editing and showing the folder apply to the clicked asset alone and need
            // it to be in the library.
            const bool own = assets.InLibrary(index);
            rows.push_back(Action("Renomear...", "", Command::RenameAsset, own));
            rows.push_back(Action("Editar no editor de assets", "", Command::EditAsset, own));
#ifdef _WIN32
            rows.push_back(
                Action("Mostrar no Explorer do Windows", "", Command::ShowInExplorer, own));
#else
            rows.push_back(Action("Mostrar no gerenciador de arquivos do Linux", "",
                                  Command::ShowInExplorer, own));
#endif
            rows.push_back(Separator());
            const bool favourite = std::find(library.favourites.begin(), library.favourites.end(),
                                             libraryContextAsset) != library.favourites.end();
            // With several targets the label is the same whether or not the clicked asset is a
            // favourite; only a single asset gets the wording for removal.
            rows.push_back(Always(several     ? "Favoritar os selecionados"
                                  : favourite ? "Tirar dos favoritos"
                                              : "Favoritar",
                                  "", Command::ToggleFavoriteAssets));
            rows.push_back(Action(several ? "Mover os selecionados para..." : "Mover para...", "",
                                  Command::MoveAssetsMenu, movable));
            rows.push_back(Separator());
            // The count of placements is added so the person sees what the map uses before
            // deleting: 3 targets with 5 placements read "Excluir os 3 (Lixeira) · 5 no mapa".
            std::string recycle =
                several ? "Excluir os " + std::to_string(targets.size()) + " (Lixeira)"
                        : std::string("Excluir (Lixeira)");
            if (placed > 0) recycle += " · " + std::to_string(placed) + " no mapa";
            rows.push_back(Action(recycle, "", Command::RecycleAssets, movable));
            break;
        }
        case 21: {
            // The position of the preset equal to the current brush settings, negative when there
            // is none. It drives the tick, the save row and the remove row.
            const int matching = MatchingPreset(scene.terrain);
            for (std::size_t i = 0; i < terrain.presets.size(); ++i) {
                rows.push_back(Choice(terrain.presets[i].name, "", Command::ApplyBrushPreset,
                                      matching == static_cast<int>(i), static_cast<int>(i)));
            }
            if (terrain.presets.empty()) rows.push_back(NoteRow("Nenhum preset ainda."));
            rows.push_back(Separator());
            // At 16 presets the row is disabled, unless the current settings already match one of
            // them.
            rows.push_back(Action("Salvar ajustes atuais como preset...", "",
                                  Command::SaveBrushPreset,
                                  terrain.presets.size() < 16 || matching >= 0));
            // Only the matching preset can be removed, so the label carries its name. When nothing
            // matches the row is disabled, and max turns the negative position into 0 so that the
            // argument is still a valid number.
            rows.push_back(
                Action(matching >= 0
                           ? "Remover " + terrain.presets[static_cast<std::size_t>(matching)].name
                           : std::string("Remover preset (escolha um)"),
                       "", Command::RemoveBrushPreset, matching >= 0, std::max(matching, 0)));
            break;
        }
        case 11:
        case 28:
        case 29: {
            if (ctx.world.runtime == nullptr) break;  // no library without a world runtime
            const core::AssetLibrary& assets = ctx.world.Assets();
            // All three library menus number their rows by position in this list, so the handlers
            // must read the argument against the same list.
            const std::vector<std::string> list = CategoryList(assets);
            if (menu == 11) {
                for (std::size_t i = 0; i < list.size(); ++i) {
                    rows.push_back(Choice(list[i], "", Command::SetLibraryCategory,
                                          library.category == static_cast<int>(i),
                                          static_cast<int>(i)));
                }
            } else if (menu == 28) {
                bool any = false;
                // Positions 0 to 2 are not folders, so the search starts at 3. The argument stays
                // the position in the full list, not the number of the row shown.
                for (std::size_t i = 3; i < list.size(); ++i) {
                    // The list can also hold categories that are not folders; only names found in
                    // assets.folders can receive assets.
                    if (std::find(assets.folders.begin(), assets.folders.end(), list[i]) ==
                        assets.folders.end()) {
                        continue;
                    }
                    any = true;
                    rows.push_back(Choice(list[i], "", Command::MoveAssetsToFolder,
                                          library.category == static_cast<int>(i),
                                          static_cast<int>(i)));
                }
                if (!any) rows.push_back(NoteRow("Nenhuma pasta ainda."));
                rows.push_back(Separator());
                rows.push_back(Always("Nova pasta com os selecionados...", "",
                                      Command::NewFolderWithSelection));
                // Favourites are position 1 in the category list, which the loop above does not
                // reach, so the row is added by hand with the same command.
                rows.push_back(Always("Favoritos", "", Command::MoveAssetsToFolder, 1));
            } else {
                // The category under the pointer is kept outside this call and the list may have
                // changed since, so it is checked against the fixed first three and the current
                // length before it is used as an index.
                if (libraryContextCategory < 3 ||
                    libraryContextCategory >= static_cast<int>(list.size())) {
                    break;
                }
                const std::string& folder = list[static_cast<std::size_t>(libraryContextCategory)];
                const int count = assets.PackagesInFolder(folder);
                rows.push_back(NoteRow(folder));
                rows.push_back(Separator());
                rows.push_back(Always("Nova pasta dentro...", "", Command::NewSubfolder));
                rows.push_back(Always("Renomear...", "", Command::RenameFolder));
                // The wording follows the count: 1 gives "Selecionar o asset", 4 gives "Selecionar
                // os 4 assets", and 0 says the folder is empty and disables the row.
                rows.push_back(Action(count == 1 ? std::string("Selecionar o asset")
                                      : count > 1
                                          ? "Selecionar os " + std::to_string(count) + " assets"
                                          : std::string("Selecionar os assets (está vazia)"),
                                      "", Command::SelectFolderAssets, count > 0));
                rows.push_back(Separator());
                // Only an empty folder can be recycled; otherwise the row stays visible, disabled,
                // and its label says what to do first.
                rows.push_back(Action(
                    count > 0 ? "Mandar para a Lixeira (esvazie antes)" : "Mandar para a Lixeira",
                    "", Command::RecycleFolder, count == 0));
            }
            break;
        }
        case 22: {
            static const char* const kNames[6] = {"Iluminado", "Sem luz",  "Arame",
                                                  "Normais",   "Só a luz", "Só o indireto"};
            const int view = static_cast<int>(shadingView);
            // Both loops read one name table, whose positions are the values of shadingView; the
            // split at 4 only places a separator.
            for (int i = 0; i < 4; ++i) {
                rows.push_back(Choice(kNames[i], "", Command::SetShadingView, view == i, i));
            }
            rows.push_back(Separator());
            for (int i = 4; i < 6; ++i) {
                rows.push_back(Choice(kNames[i], "", Command::SetShadingView, view == i, i));
            }
            // One argument carries both the view and the channel: 6 plus the channel, so channel 2
            // travels as 8. The view number itself stays 6 for all of them, which is why the tick
            // also compares shoreChannel.
            for (int c = 0; c < 9; ++c) {
                rows.push_back(Choice(std::string("Beira do mar: ") + ShoreChannelNames[c], "",
                                      Command::SetShadingView, view == 6 && shoreChannel == c,
                                      6 + c));
            }
            rows.push_back(Separator());
            rows.push_back(
                Choice("Mostrar colisão", "", Command::ToggleCollisionView, showCollision));
            // The colouring rows exist only in terrain mode; elsewhere the menu ends with the
            // collision row.
            if (terrainMode) {
                static const char* const kColoring[4] = {"Relevo sem cores", "Colorir por altura",
                                                         "Colorir por inclinação",
                                                         "Colorir pelos pesos das camadas"};
                rows.push_back(Separator());
                for (int i = 0; i < 4; ++i) {
                    rows.push_back(Choice(kColoring[i], "", Command::SetTerrainColoring,
                                          terrainColoring == i, i));
                }
            }
            break;
        }
        case 23: {
            rows.push_back(Always("Guardar esta vista", "Ctrl 1-9", Command::SaveView, 0));
            rows.push_back(Separator());
            for (int n = 1; n <= 9; ++n) {
                // Views are numbered from 1 in the label, the shortcut and the argument, but
                // stored from 0: view 1 is bookmarks[0]. An empty slot keeps its row, disabled, so
                // the numbers do not shift.
                const bool filled = bookmarks[static_cast<std::size_t>(n - 1)].filled;
                const std::string digit = std::to_string(n);
                rows.push_back(Action("Vista " + digit + (filled ? "" : " (vazia)"),
                                      "Shift " + digit, Command::GoToView, filled, n));
            }
            break;
        }
        case 25: {
            const LibraryFilters& f = libraryFilters;
            rows.push_back(
                Choice("Só os prontos para colocar", "", Command::ToggleReadyOnly, f.readyOnly));
            rows.push_back(Separator());
            static const char* const kKinds[5] = {"Todos os tipos", "Árvores",
                                                  "Controlados pelo jogo", "Com comportamento",
                                                  "Cenário"};
            // The position is the stored filter value, and 0, the first row, means no filter. The
            // size list below works the same way, and "Limpar filtros" relies on it.
            for (int i = 0; i < 5; ++i) {
                rows.push_back(
                    Choice(kKinds[i], "", Command::SetLibraryKindFilter, f.kind == i, i));
            }
            rows.push_back(Separator());
            static const char* const kSizes[4] = {"Qualquer tamanho", "Pequenos (até 2 m)",
                                                  "Médios (2 a 8 m)", "Grandes (mais de 8 m)"};
            for (int i = 0; i < 4; ++i) {
                rows.push_back(
                    Choice(kSizes[i], "", Command::SetLibrarySizeFilter, f.size == i, i));
            }
            rows.push_back(Separator());
            rows.push_back(Action("Limpar filtros", "", Command::ClearLibraryFilters,
                                  f.readyOnly || f.kind != 0 || f.size != 0));
            break;
        }
        case 26: {
            for (std::size_t i = 0; i < replaysPanel.list.size(); ++i) {
                const ReplayEntry& replay = replaysPanel.list[i];
                std::error_code error;
                // The overload with an error code does not throw, so a replay deleted outside the
                // editor cannot break the menu; its size then shows as 0 KB. The disk is read for
                // each row on every build.
                const std::uintmax_t bytes = std::filesystem::file_size(replay.path, error);
                // Rounds up to whole KB: 1 byte and 1024 bytes both give 1, and 1025 gives 2.
                const std::uintmax_t kb = error ? 0 : (bytes + 1023) / 1024;
                rows.push_back(Choice(
                    replay.label + "  ·  " + std::to_string(kb) + " KB", "", Command::ChooseReplay,
                    replaysPanel.selection == static_cast<int>(i), static_cast<int>(i)));
            }
            if (replaysPanel.list.empty()) {
                rows.push_back(NoteRow("Nenhum replay ainda: use Executar > Gravar partida."));
            }
            rows.push_back(Separator());
            rows.push_back(NoteRow("Ficam em replays, na pasta do projeto."));
            break;
        }
        case 27: {
            const int chosen = replaysPanel.selection;
            // The selection may be negative or past the end of the list, so this is tested before
            // the list is indexed and in each enabled flag below.
            const bool inside = chosen >= 0 && chosen < static_cast<int>(replaysPanel.list.size());
            const bool verifying = false;  // no verification runs in the background yet
            if (inside)
                rows.push_back(NoteRow(replaysPanel.list[static_cast<std::size_t>(chosen)].label));
            const bool game = ctx.CanStartGame();
            rows.push_back(
                Action("Assistir", "", Command::WatchReplay, inside && !playRunning && game));
            rows.push_back(Action(verifying ? "Verificando..." : "Verificar", "",
                                  Command::VerifyReplay,
                                  inside && !playRunning && !verifying && game));
            rows.push_back(Separator());
            // Unlike watching and verifying, recycling does not need a game that can start, but it
            // does wait until no match is running.
            rows.push_back(Action("Mandar para a Lixeira", "", Command::RecycleReplay,
                                  inside && !playRunning && !verifying));
            break;
        }
        case 17: {
            const std::string count = std::to_string(ids.size());
            rows.push_back(Action("Pegar e mover", "G", Command::GrabAndMove, s.any));
            rows.push_back(Action(s.several ? "Duplicar " + count + " objetos" : "Duplicar",
                                  "Ctrl D", Command::Duplicate, s.any));
            rows.push_back(Action("Copiar", "Ctrl C", Command::Copy, s.any));
            rows.push_back(Separator());
            rows.push_back(Action("Renomear", "", Command::Rename, s.one));
            rows.push_back(Action(s.visibility, "H", Command::ToggleHidden, s.any));
            rows.push_back(Action(s.lock, "", Command::ToggleLocked, s.any));
            rows.push_back(Action(s.rotate, "E", Command::Rotate, s.any, 1));
            rows.push_back(Always(s.several ? "Enquadrar seleção" : "Enquadrar objeto", "F",
                                  Command::FrameSelection));
            rows.push_back(Action("Ver em 3D", "V", Command::ViewIn3D, s.one));
            rows.push_back(Separator());
            // Offered only with several objects selected: the primary becomes the parent, and its
            // title appears in the label so the person can see which one it is.
            if (s.several && s.primary != nullptr) {
                rows.push_back(Always("Pôr dentro de " + ObjectTitle(ctx, *s.primary), "",
                                      Command::PutInside));
            }
            // A set makes each lookup quick, so one pass over the scene is enough to answer both
            // questions below.
            const std::unordered_set<int> chosen(ids.begin(), ids.end());
            bool parented = false, hasChild = false;
            for (const core::SceneObject& object : scene.objects) {
                // True as soon as one selected object has a parent, so the detach row also works
                // for a selection where only some do. hasChild looks for direct children of the
                // primary only.
                if (object.parent != 0 && chosen.count(object.id) != 0) parented = true;
                if (s.primary != nullptr && object.parent == s.primary->id) hasChild = true;
            }
            // Detaching is SetParent with argument 0, the same command and value as the "Nenhum"
            // row of the parent menu.
            rows.push_back(Action("Soltar do pai", "", Command::SetParent, parented, 0));
            // Composing starts from one root object: exactly one selected, still in the scene and
            // with at least one child.
            rows.push_back(Action("Juntar em asset composto", "", Command::ComposeGroup,
                                  s.one && s.primary != nullptr && hasChild));
            rows.push_back(Separator());
            rows.push_back(Action(s.several ? "Excluir " + count + " objetos" : "Excluir", "Delete",
                                  Command::Delete, s.any));
            break;
        }
        case 18: {
            // Needs something on the clipboard and a point on the ground under the click; "Colar
            // no lugar" below needs only the clipboard.
            rows.push_back(Action("Colar aqui", "", Command::PasteHere, clip && contextGroundHit));
            rows.push_back(Action("Colar no lugar", "Ctrl Shift V", Command::PasteInPlace, clip));
            rows.push_back(Separator());
            rows.push_back(Action("Selecionar tudo", "Ctrl A", Command::SelectAll, hasObjects));
            rows.push_back(Action("Limpar seleção", "Tab", Command::ClearSelection, s.any));
            rows.push_back(Separator());
            rows.push_back(Always(s.any ? "Enquadrar seleção" : "Enquadrar mapa", "F",
                                  Command::FrameSelection));
            break;
        }
        case 19: {
            if (s.primary == nullptr) break;
            rows.push_back(
                Choice("Nenhum: solto no mapa", "", Command::SetParent, s.primary->parent == 0, 0));
            // Built once and passed to every WorldProxy call below, so parents need not be
            // searched for afresh for each object.
            const core::ObjectIndex index(scene);
            const core::GroundHeight ground = [&ctx](float x, float z) { return ctx.Height(x, z); };
            // Distances are measured between WorldProxy copies, not from the stored x and z, so
            // that nested and loose objects are compared in the same space.
            const core::SceneObject me = WorldProxy(scene, *s.primary, ground, &index);
            // The selected objects and everything below them are left out, since hanging an object
            // from its own descendant would close a loop in the hierarchy.
            const std::vector<int> excluded = WithDescendants(scene, ids);
            const std::unordered_set<int> out(excluded.begin(), excluded.end());
            struct Candidate {
                float distance;
                const core::SceneObject* object;
            };
            std::vector<Candidate> candidates;
            candidates.reserve(scene.objects.size());
            for (const core::SceneObject& object : scene.objects) {
                if (out.count(object.id) != 0) continue;
                const core::SceneObject p = WorldProxy(scene, object, ground, &index);
                // Horizontal distance only; height is ignored. The pointer refers into
                // scene.objects, which is not changed while the menu is built.
                candidates.push_back({std::hypot(p.x - me.x, p.z - me.z), &object});
            }
            if (candidates.empty()) break;
            // At most 12 candidates are shown, the nearest ones.
            const std::size_t shown = std::min<std::size_t>(candidates.size(), 12);
            // Puts only the rows to be shown in order. With 500 candidates the first 12 end up
            // sorted and the other 488 are left in no particular order, which is fine because they
            // are not read.
            std::partial_sort(
                candidates.begin(), candidates.begin() + static_cast<long>(shown), candidates.end(),
                [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
            rows.push_back(Separator());
            for (std::size_t i = 0; i < shown; ++i) {
                const core::SceneObject& c = *candidates[i].object;
                // The id is in the label because names can repeat: "Casa  #7  ·  3,5 m". The
                // argument is that id, not the row's position. The current parent is ticked only
                // if it is among the nearest 12.
                rows.push_back(Choice(ObjectTitle(ctx, c) + "  #" + std::to_string(c.id) + "  ·  " +
                                          Fixed(candidates[i].distance, 1) + " m",
                                      "", Command::SetParent, s.primary->parent == c.id, c.id));
            }
            if (candidates.size() > 12) {
                rows.push_back(Separator());
                rows.push_back(NoteRow("Mais longe: selecione e use Pôr dentro de"));
            }
            break;
        }
        case 20: {
            rows.push_back(Action("Expandir tudo", "", Command::ExpandAll, anyParent));
            rows.push_back(Action("Recolher tudo", "", Command::CollapseAll, anyParent));
            rows.push_back(Separator());
            rows.push_back(Always("Buscar na hierarquia", "Ctrl F", Command::FindInHierarchy));
            rows.push_back(Action("Selecionar tudo", "Ctrl A", Command::SelectAll, hasObjects));
            rows.push_back(Action("Limpar seleção", "Tab", Command::ClearSelection, s.any));
            rows.push_back(Separator());
            rows.push_back(Action("Colar no lugar", "Ctrl Shift V", Command::PasteInPlace, clip));
            break;
        }
        case 24: {
            for (std::size_t i = 0; i < recentMaps.size(); ++i) {
                // The stored text is UTF-8. Going through u8string makes the path read it as such;
                // a plain string would be taken in the system's code page on Windows and would
                // spoil accented names.
                const std::filesystem::path path = std::filesystem::path(
                    std::u8string(recentMaps[i].begin(), recentMaps[i].end()));
                std::error_code error;
                const bool exists = std::filesystem::exists(path, error) && !error;
                // Compares the files themselves rather than their spelling, so the open map is
                // recognised through a different but equal path. The error code keeps a missing
                // file from throwing.
                const bool open =
                    !mapPath.empty() && std::filesystem::equivalent(path, mapPath, error);
                // The label is the file's stem and its parent folder: mapas/vila.map shows "vila
                // ·  mapas", which helps when two maps share a name.
                std::string label =
                    path.stem().string() + "  ·  " + path.parent_path().filename().string();
                if (!exists) label += " (não encontrado)";
                // A missing map and the map already open both stay listed but cannot be chosen;
                // the open one is ticked instead.
                MenuItem row =
                    Action(label, "", Command::OpenRecentMap, exists && !open, static_cast<int>(i));
                row.ticked = open;
                rows.push_back(row);
            }
            break;
        }
        default:
            break;
    }
    return rows;
}

// Copies what the layout needs, one entry per item and in the same order, and lets tk::MenuLayout
// place them within the screen. Tick and enabled state are not passed on, so they do not affect
// the geometry. `outer` receives the frame of the whole menu.
std::vector<Rectangle> MapEditor::MenuRows(const UI& ui, const std::vector<MenuItem>& items,
                                           Rectangle& outer) const {
    std::vector<tk::MenuEntry> entries;
    entries.reserve(items.size());
    for (const MenuItem& item : items) {
        tk::MenuEntry entry;
        entry.label = item.label;
        entry.detail = item.shortcut;
        entry.separator = item.separator;
        entries.push_back(entry);
    }
    // A positive requested width is raised to at least 150, so 80 becomes 150 and 260 stays. Zero
    // or less means no request and gives 200.
    const float width = menuPlace.width > 0.0f ? std::max(150.0f, menuPlace.width) : 200.0f;
    std::vector<Rectangle> rects;
    outer = tk::MenuLayout(ui, entries, menuPlace.anchor.x, menuPlace.anchor.y, width, &rects,
                           screenSize.x, screenSize.y);
    return rects;
}

// Places a submenu beside the row that opened it: a row at x 100, y 50 and 200 wide gives (302,
// 46). A zero width means no row was clicked, and the menu then goes under the first title of the
// menu bar, or to the origin if the bar has not been laid out.
Vector2 MapEditor::SubmenuAt() const {
    const Rectangle& row = menuPlace.lastClicked;
    if (row.width > 0.0f) return Vector2{row.x + row.width + 2.0f, row.y - 4.0f};
    if (menuBarLayout.empty()) return Vector2{0.0f, 0.0f};
    const Rectangle& title = menuBarLayout.front();
    return Vector2{title.x, title.y + title.height};
}

Vector2 MapEditor::TestMenuItem(const core::World& world, const UI& ui, Command command,
                                int argument) {
    return TestMenuItem(Context(world), ui, command, argument);
}

// Rebuilds the open menu through MenuItems and MenuRows and returns the centre of the first
// matching row, or (-1, -1) when no menu is open or no row matches. Disabled rows are found too;
// the caller learns only where the row is.
Vector2 MapEditor::TestMenuItem(const EditorContext& ctx, const UI& ui, Command command,
                                int argument) const {
    const Vector2 none{-1.0f, -1.0f};
    if (menus.openMenu < 0) return none;
    const std::vector<MenuItem> items = MenuItems(ctx, menus.openMenu);
    Rectangle outer;
    const std::vector<Rectangle> rects = MenuRows(ui, items, outer);
    // Depends on the order of the Command enum: the argument is compared for Rotate and for
    // commands from SetGridStep on. For any other command the first row wins, whatever argument
    // was asked for, so a new command whose rows differ by argument belongs after SetGridStep.
    const bool withArgument = command == Command::Rotate ||
                              static_cast<int>(command) >= static_cast<int>(Command::SetGridStep);
    for (std::size_t i = 0; i < items.size() && i < rects.size(); ++i) {
        if (items[i].command != command) continue;
        if (withArgument && items[i].argument != argument) continue;
        const Rectangle& r = rects[i];
        // A row of a scrolled menu that is out of sight has no point to aim at.
        if (!(r.width > 0.0f) || !(r.height > 0.0f)) return none;
        return ui.P(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    }
    return none;
}

// Asking for the menu that is already open closes it, so a second click on the same title works as
// a toggle. Asking for another one replaces the open menu directly. A width of 0 leaves the choice
// to MenuRows.
void MapEditor::Menu(int menu, float x, float y, float width) {
    if (menus.openMenu == menu) {
        menus.openMenu = -1;
        return;
    }
    menus.openMenu = menu;
    menuPlace.anchor = Vector2{x, y};
    menuPlace.width = width;
    menuPlace.justOpened = true;
    // Clears the highlighted row, whose position belonged to the previous menu and could point at
    // an unrelated row in this one.
    menuPlace.hovered = -1;
}

}  // namespace quorin::editor
