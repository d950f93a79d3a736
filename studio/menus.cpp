// The rows of the editor's menus, built from the editor's state on every
// call, their popup layout, the submenu anchor and the row probe.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_set>

#include "asset_pipeline/asset_library.h"
#include "core/scene/object_pose.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/object_tools.h"
#include "ui/menus.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Formats with snprintf and then swaps the point for a comma, so 3.14159 with one decimal becomes
// "3,1". The buffer holds 63 characters plus the terminator, and snprintf cuts longer text there
// instead of overrunning.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// Base builder for rows that carry a command. It leaves ticked at the MenuItem default, so a row
// that needs both a gate and a tick is built here and gets its tick set afterwards, as the drawer
// pin and the recent maps do.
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

// Passes enabled as true, so a ticked row made here stays clickable; the tick reports state and
// does not block the command.
MenuItem Choice(std::string label, std::string shortcut, Command command, bool ticked,
                int argument = 0) {
    MenuItem item = Action(std::move(label), std::move(shortcut), command, true, argument);
    item.ticked = ticked;
    return item;
}

MenuItem Always(std::string label, std::string shortcut, Command command, int argument = 0) {
    return Choice(std::move(label), std::move(shortcut), command, false, argument);
}

// Sets the label alone. Command, argument and enabled keep the MenuItem defaults, which makes this
// the builder for information text such as the interface scale.
MenuItem Note(std::string label) {
    MenuItem item;
    item.label = std::move(label);
    return item;
}

// Carries no label or command. It still takes a place in the row list, and MenuRows copies the
// flag to the layout so that row and rectangle indices stay in step.
MenuItem Separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

// What several menus read, computed once per build.
struct Shared {
    // Points into scene.objects, so it is good only while that vector is unchanged. It can be null
    // even when any is true, if the last selected id matches no object in the scene; rows that
    // dereference it must test it first.
    const core::SceneObject* primary = nullptr;
    bool any = false;
    bool one = false;
    bool several = false;
    std::string visibility;
    std::string lock;
    std::string rotate;
};

// Falls back in steps: the object's own name, then the name of its asset, then the raw asset id.
// The last step also covers an asset the world can't find.
std::string ObjectTitle(const EditorContext& ctx, const core::SceneObject& object) {
    if (!object.name.empty()) return object.name;
    if (const core::SceneAsset* asset = ctx.world.FindAsset(object.asset)) {
        if (!asset->name.empty()) return asset->name;
    }
    return object.asset;
}

}  // namespace

std::vector<MenuItem> MapEditor::MenuItems(const core::World& world, int menu) {
    return MenuItems(Context(world), menu);
}

// Rebuilds the rows from current state and changes nothing in the editor. An id outside 0 to 30,
// or one inside it without a case, gives an empty list. TestMenuItem depends on the same state
// giving the same rows in the same order.
std::vector<MenuItem> MapEditor::MenuItems(const EditorContext& ctx, int menu) const {
    std::vector<MenuItem> rows;
    if (menu < 0 || menu > 30) return rows;
    const core::Scene& scene = ctx.document.scene;
    Shared s;
    const std::vector<int>& ids = selection.ids;
    s.any = !ids.empty();
    s.one = ids.size() == 1;
    s.several = ids.size() > 1;
    // The last id in the selection is the primary object: with ids 4 and 9, object 9 supplies the
    // labels. The test for a non-empty selection must come first, because ids.back() on an empty
    // vector is undefined.
    if (s.any) {
        for (const core::SceneObject& object : scene.objects) {
            if (object.id == ids.back()) {
                s.primary = &object;
                break;
            }
        }
    }
    // The label names what the click would do to the primary object, so a hidden one reads
    // "Mostrar". With no primary, the labels fall back to "Ocultar" and "Travar".
    s.visibility = s.primary != nullptr && !s.primary->visible ? "Mostrar" : "Ocultar";
    s.lock = s.primary != nullptr && s.primary->locked ? "Destravar" : "Travar";
    // The turn step is held in radians, and 57.295776 is degrees per radian: a step of 0.2618
    // reads "Girar 15°".
    s.rotate = "Girar " + Fixed(steps.turn * 57.295776, 0) + "°";
    const bool clip = !clipboard.objects.empty();
    const bool hasObjects = !scene.objects.empty();
    // A parent of 0 means the object has none, the same value the detach rows pass to SetParent.
    const bool anyParent = std::any_of(scene.objects.begin(), scene.objects.end(),
                                       [](const core::SceneObject& o) { return o.parent != 0; });

    switch (menu) {
        case 0: {
            const bool hasSession = worldSession != nullptr;
            const bool validMap = mapWritable;
            const bool partitioned = PartitionedWorld();
            rows.push_back(Always("Novo mapa...", "", Command::NewMap));
            rows.push_back(Action("Novo mundo particionado", "", Command::NewPartitionedWorld,
                                  hasSession));
            rows.push_back(Always("Abrir mapa...", "", Command::OpenMap));
            rows.push_back(Action("Mapas recentes", "", Command::RecentMaps, !recentMaps.empty()));
            rows.push_back(Separator());
            rows.push_back(Always("Salvar", "Ctrl S", Command::Save));
            // Needs a writable map that is not partitioned. Conversion below adds a world session
            // to the same two conditions, so for a partitioned world both rows are disabled.
            rows.push_back(Action("Salvar como...", "Ctrl Shift S", Command::SaveAs,
                                  validMap && !partitioned));
            rows.push_back(Action("Converter em mundo particionado", "",
                                  Command::ConvertToPartitioned,
                                  hasSession && validMap && !partitioned));
            rows.push_back(Action("Cópias de segurança", "", Command::Backups,
                                  session.backupsEnabled));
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
            // When the stepMeta hook is set, its answer is final: a null from it shows no note and
            // does not fall back to undoMetas. Without the hook, the newest step is the last
            // entry, read only after the check for empty.
            if (ctx.document.hooks && ctx.document.hooks->stepMeta) {
                newest = ctx.document.hooks->stepMeta(true);
            } else if (!ctx.document.undoMetas.empty()) {
                newest = &ctx.document.undoMetas.back();
            }
            // Only steps by an agent get this note. With label "Mover" and client "X" it reads
            // "Último passo: Mover (IA: X)"; an empty client leaves "(IA)", and an empty label
            // becomes "alteração".
            if (newest != nullptr && newest->author == core::HistoryMeta::Author::Agent) {
                const std::string label = newest->label.empty() ? "alteração" : newest->label;
                const std::string client = newest->client.empty() ? "" : ": " + newest->client;
                rows.push_back(Note("Último passo: " + label + " (IA" + client + ")"));
            }
            rows.push_back(Separator());
            rows.push_back(Action("Copiar", "Ctrl C", Command::Copy, s.any));
            rows.push_back(Action("Colar", "Ctrl V", Command::Paste, clip));
            rows.push_back(Action("Colar no lugar", "Ctrl Shift V", Command::PasteInPlace, clip));
            rows.push_back(Separator());
            rows.push_back(Action("Pegar e mover", "G", Command::GrabAndMove, s.any));
            // The argument 1 matters to TestMenuItem, which compares arguments for Rotate, so a
            // lookup of this row must pass 1 as well.
            rows.push_back(Action(s.rotate, "E", Command::Rotate, s.any, 1));
            rows.push_back(Action("Duplicar", "Ctrl D", Command::Duplicate, s.any));
            rows.push_back(Action("Excluir", "Delete", Command::Delete, s.any));
            rows.push_back(Action("Renomear", "", Command::Rename, s.one));
            rows.push_back(Action(s.visibility, "H", Command::ToggleHidden, s.any));
            rows.push_back(Action(s.lock, "", Command::ToggleLocked, s.any));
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
            // The argument is the index in PanelIds, not the row position. If the panel at index 2
            // is missing, the third row carries 3, so the command still reaches the right panel.
            for (int i = 0; i < 8; ++i) {
                const tk::DockPanel* panel = dock.Find(PanelIds[i]);
                if (panel == nullptr) continue;
                rows.push_back(Choice(panel->title, "", Command::TogglePanel, panel->shown, i));
            }
            rows.push_back(Separator());
            // Built with Action because this row needs a gate and a tick at once: it can be ticked
            // while disabled when the drawer region is hidden.
            MenuItem pin = Action("Fixar a gaveta no layout", "", Command::ToggleDrawerPinned,
                                  dock.RegionShown(tk::Region::Drawer));
            pin.ticked = dock.drawerPinned;
            rows.push_back(pin);
            rows.push_back(Choice("Modo foco", "", Command::ToggleFocusMode, focusMode));
            rows.push_back(Always("Restaurar layout padrão", "", Command::RestoreLayout));
            rows.push_back(Separator());
            // A setting of 0 stands for automatic scaling, as the tick further down shows, and is
            // displayed here as 100 %.
            const float scale = uiScaleSetting > 0.0f ? uiScaleSetting : 1.0f;
            // Rounding instead of truncating keeps float error out of the label: a product of
            // 114.9999 reads 115, where a plain cast would give 114.
            rows.push_back(Note("Escala da interface: " +
                                std::to_string(static_cast<int>(std::lround(scale * 100.0f))) +
                                " %"));
            // The limits sit just inside 2.5 and 1.0, so a scale that reaches either end with a
            // small float error still disables its row.
            rows.push_back(Action("Aumentar interface", "", Command::GrowInterface, scale < 2.49f));
            rows.push_back(Action("Diminuir interface", "", Command::ShrinkInterface,
                                  scale > 1.01f));
            rows.push_back(Choice("Escala automática (DPI do monitor)", "",
                                  Command::AutoInterfaceScale, uiScaleSetting == 0.0f));
            rows.push_back(Separator());
            rows.push_back(Always(windowFullscreen ? "Sair da tela cheia" : "Tela cheia", "F11",
                                  Command::ToggleFullscreen));
            rows.push_back(Always("Renderização...", "F8", Command::OpenGraphics));
            rows.push_back(Always("Desempenho", "F3", Command::TogglePerformance));
            rows.push_back(Separator());
            rows.push_back(
                Choice("Histórico de mensagens", "", Command::ToggleMessageLog, dock.Showing("log")));
            break;
        }
        // Menus 3 and 6 share the mode rows, and 6 ends right after them.
        case 3:
        case 6: {
            const Mode current = CurrentMode();
            // The loop value is both the Mode enumerator and the command argument, so this relies
            // on the modes being numbered 0 to 8. Adding or reordering modes means checking this
            // bound.
            for (int m = 0; m < 9; ++m) {
                rows.push_back(Choice(ModeName(static_cast<Mode>(m)), "", Command::SetMode,
                                      static_cast<int>(current) == m, m));
            }
            if (menu == 6) break;
            const bool night = scene.night;
            rows.push_back(Separator());
            // Both ticks come from the one night flag, so exactly one of the two rows is ticked.
            rows.push_back(Choice("Ambiente de dia", "", Command::DayEnvironment, !night));
            rows.push_back(Choice("Ambiente de noite", "", Command::NightEnvironment, night));
            rows.push_back(Separator());
            rows.push_back(Always("Laboratório de física...", "", Command::OpenPhysicsLab));
            rows.push_back(Always("Editor de assets...", "", Command::OpenAssetEditor));
            rows.push_back(Separator());
            // Menu 4 repeats this row and the next two with the same gates; a change to one set
            // should be made in the other to keep them consistent.
            rows.push_back(Action("Verificar scripts", "", Command::CheckScripts,
                                  scriptFileCount > 0));
            rows.push_back(Always("Abrir os scripts no VS Code", "", Command::OpenScriptsInCode));
            rows.push_back(Action("Console da última partida", "", Command::ShowLastConsole,
                                  scriptFileCount > 0));
            break;
        }
        case 4: {
            // Start and stop have opposite gates on playRunning, so just one is enabled at a time,
            // which lets both show F2.
            rows.push_back(Action("Executar teste", "F2", Command::StartTest, !playRunning));
            rows.push_back(Action("Parar teste", "F2", Command::StopTest, playRunning));
            rows.push_back(Separator());
            rows.push_back(Action("Gravar partida", "", Command::RecordMatch,
                                  !playRunning && ctx.CanStartGame()));
            rows.push_back(Always("Replays gravados", "", Command::ListReplays));
            rows.push_back(Separator());
            rows.push_back(Action("Verificar scripts", "", Command::CheckScripts,
                                  scriptFileCount > 0));
            rows.push_back(Always("Abrir os scripts no VS Code", "", Command::OpenScriptsInCode));
            rows.push_back(Action("Console da última partida", "", Command::ShowLastConsole,
                                  scriptFileCount > 0));
            rows.push_back(Separator());
            rows.push_back(Note("Salva o mapa antes de abrir o jogo"));
            rows.push_back(Separator());
            rows.push_back(Choice("Permitir IA", "", Command::ToggleAiEdits, aiMayEdit));
            // Enabled only while AI edits are allowed and there is a current activity text, so
            // withdrawing the permission above also disables this row.
            rows.push_back(Action("Parar IA", "", Command::StopAi,
                                  aiMayEdit && !aiActivity.empty()));
            break;
        }
        case 5: {
            rows.push_back(Always("Atalhos do teclado", "F1", Command::ShowShortcuts));
            rows.push_back(Always("Documentação do editor", "", Command::ShowDocumentation));
            rows.push_back(Separator());
            rows.push_back(Always("Ver a abertura", "", Command::PlayIntro));
            rows.push_back(Choice("Tocar a abertura ao abrir", "", Command::ToggleIntroAtStart,
                                  introSetting));
            rows.push_back(Separator());
            rows.push_back(Always("Sobre a QUORIN", "", Command::ShowAbout));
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
            // With ids 4 and 9 selected, the label names object 9, the primary, as the parent. A
            // single selection gets no such row, since there would be nothing else to put inside.
            if (s.several && s.primary != nullptr) {
                rows.push_back(
                    Always("Pôr dentro de " + ObjectTitle(ctx, *s.primary), "", Command::PutInside));
            }
            // The set makes each membership test constant time on average, so one pass over the
            // scene answers both questions. parented needs one selected object with a parent;
            // hasChild looks for any object under the primary, selected or not.
            const std::unordered_set<int> chosen(ids.begin(), ids.end());
            bool parented = false, hasChild = false;
            for (const core::SceneObject& object : scene.objects) {
                if (object.parent != 0 && chosen.count(object.id) != 0) parented = true;
                if (s.primary != nullptr && object.parent == s.primary->id) hasChild = true;
            }
            // Argument 0 is the "no parent" value, so this row sends the same command as the first
            // row of menu 19.
            rows.push_back(Action("Soltar do pai", "", Command::SetParent, parented, 0));
            rows.push_back(Action("Juntar em asset composto", "", Command::ComposeGroup,
                                  s.one && s.primary != nullptr && hasChild));
            rows.push_back(Separator());
            rows.push_back(Action(s.several ? "Excluir " + count + " objetos" : "Excluir",
                                  "Delete", Command::Delete, s.any));
            break;
        }
        case 18: {
            // Pasting at the pointer needs a ground hit besides a filled clipboard; pasting in
            // place needs the clipboard alone.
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
            // Every row of this menu describes the primary object, so without one the list stays
            // empty.
            if (s.primary == nullptr) break;
            rows.push_back(Choice("Nenhum: solto no mapa", "", Command::SetParent,
                                  s.primary->parent == 0, 0));
            // Built once and handed to each WorldProxy call below, so the loop does not need a new
            // index per object.
            const core::ObjectIndex index(scene);
            const core::GroundHeight ground = [&ctx](float x, float z) {
                return ctx.Height(x, z);
            };
            const core::SceneObject me = WorldProxy(scene, *s.primary, ground, &index);
            // The selection and its descendants are not offered as parents, because putting an
            // object under its own descendant would close a loop in the hierarchy.
            const std::vector<int> excluded = WithDescendants(scene, ids);
            const std::unordered_set<int> out(excluded.begin(), excluded.end());
            // Keeps a pointer instead of a copy, so sorting moves small records. The pointers
            // refer to scene.objects, which must not change before the rows are built.
            struct Candidate {
                float distance;
                const core::SceneObject* object;
            };
            std::vector<Candidate> candidates;
            candidates.reserve(scene.objects.size());
            for (const core::SceneObject& object : scene.objects) {
                if (out.count(object.id) != 0) continue;
                const core::SceneObject p = WorldProxy(scene, object, ground, &index);
                // Distance is measured on the ground plane from the proxies' x and z, with height
                // ignored: offsets of 3 and 4 give 5, shown as "5,0 m".
                candidates.push_back({std::hypot(p.x - me.x, p.z - me.z), &object});
            }
            // Leaves the menu with just the detach row, and no separator hanging below it.
            if (candidates.empty()) break;
            const std::size_t shown = std::min<std::size_t>(candidates.size(), 12);
            // Orders only the part that is displayed. With 40 candidates, the nearest 12 come
            // first in order and the other 28 stay in unspecified order; equal distances may also
            // land either way round.
            std::partial_sort(candidates.begin(), candidates.begin() + static_cast<long>(shown),
                              candidates.end(), [](const Candidate& a, const Candidate& b) {
                                  return a.distance < b.distance;
                              });
            rows.push_back(Separator());
            for (std::size_t i = 0; i < shown; ++i) {
                const core::SceneObject& c = *candidates[i].object;
                // The id in the label tells apart objects that share a title, as in "Casa  #7  ·
                // 5,0 m". The same id is the command argument, and it is compared with the
                // primary's parent for the tick.
                rows.push_back(Choice(ObjectTitle(ctx, c) + "  #" + std::to_string(c.id) +
                                          "  ·  " + Fixed(candidates[i].distance, 1) + " m",
                                      "", Command::SetParent, s.primary->parent == c.id, c.id));
            }
            // Appears from 13 candidates on; with exactly 12 the list is complete and needs no
            // hint.
            if (candidates.size() > 12) {
                rows.push_back(Separator());
                rows.push_back(Note("Mais longe: selecione e use Pôr dentro de"));
            }
            break;
        }
        case 20: {
            // Expanding and collapsing need at least one object with a parent; in a flat scene
            // both rows are disabled.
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
                // Going through u8string makes the path read the stored bytes as UTF-8. A plain
                // char string would be taken in the native narrow encoding, which on Windows can
                // garble accented names.
                const std::filesystem::path path =
                    std::filesystem::path(std::u8string(recentMaps[i].begin(), recentMaps[i].end()));
                // The error_code overloads report failure here instead of throwing, so one
                // unreachable drive can't abort the whole menu. An error counts as not found.
                std::error_code error;
                const bool exists = std::filesystem::exists(path, error) && !error;
                // Compares the files themselves rather than the path text, so two spellings of one
                // file match. A failed comparison returns false, and the test for an empty mapPath
                // skips the call when no map path is set.
                const bool open = !mapPath.empty() && std::filesystem::equivalent(path, mapPath, error);
                // Shows the file name without extension, then its folder: "mapas/vila/centro.map"
                // reads "centro  ·  vila", which separates maps of the same name.
                std::string label = path.stem().string() + "  ·  " +
                                    path.parent_path().filename().string();
                if (!exists) label += " (não encontrado)";
                // The map already open is ticked but disabled, and a missing file is disabled too.
                // The argument is the index in recentMaps, so it holds only while that list keeps
                // its order.
                MenuItem row = Action(label, "", Command::OpenRecentMap, exists && !open,
                                      static_cast<int>(i));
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

// Turns items into layout entries one for one, separators included, and has MenuLayout fill the
// rectangles. Position and width come from menuPlace, which Menu sets on opening, so Menu must run
// first for a meaningful result. The overall frame goes back through outer.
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
    // A width of 0 or less selects the default 200; a given width is raised to at least 150, so
    // 120 becomes 150 and 260 stays.
    const float width = menuPlace.width > 0.0f ? std::max(150.0f, menuPlace.width) : 200.0f;
    std::vector<Rectangle> rects;
    outer = tk::MenuLayout(ui, entries, menuPlace.anchor.x, menuPlace.anchor.y, width, &rects,
                           screenSize.x, screenSize.y);
    return rects;
}

Vector2 MapEditor::SubmenuAt() const {
    const Rectangle& row = menuPlace.lastClicked;
    // A width above 0 means a row has been recorded. The submenu opens 2 to its right and 4
    // higher: a row at x 10, y 50 with width 200 gives 212, 46.
    if (row.width > 0.0f) return Vector2{row.x + row.width + 2.0f, row.y - 4.0f};
    if (menuBarLayout.empty()) return Vector2{0.0f, 0.0f};
    // With no row recorded, the submenu goes right below the first menu bar title; an empty bar
    // has already returned the origin above, so front() has an element.
    const Rectangle& title = menuBarLayout.front();
    return Vector2{title.x, title.y + title.height};
}

Vector2 MapEditor::TestMenuItem(const core::World& world, const UI& ui, Command command,
                                int argument) {
    return TestMenuItem(Context(world), ui, command, argument);
}

// Finds where a command's row sits in the open menu by rebuilding its items and rectangles, and
// returns the row's centre passed through ui.P. It gives -1, -1 when no menu is open or no row
// matches. The enabled flag is not checked, so a disabled row is found too.
Vector2 MapEditor::TestMenuItem(const EditorContext& ctx, const UI& ui, Command command,
                                int argument) const {
    const Vector2 none{-1.0f, -1.0f};
    if (menus.openMenu < 0) return none;
    const std::vector<MenuItem> items = MenuItems(ctx, menus.openMenu);
    Rectangle outer;
    const std::vector<Rectangle> rects = MenuRows(ui, items, outer);
    // Rotate and the commands from SetGridStep onward must match on argument as well, since one
    // command can fill several rows. This depends on the order of the Command enum: moving an
    // entry across SetGridStep changes how it is matched. For the rest, the argument is ignored
    // and the first row wins.
    const bool withArgument =
        command == Command::Rotate || static_cast<int>(command) >= static_cast<int>(Command::SetGridStep);
    // Both sizes bound the loop, so a layout that returned fewer rectangles than items can't be
    // read past its end.
    for (std::size_t i = 0; i < items.size() && i < rects.size(); ++i) {
        if (items[i].command != command) continue;
        if (withArgument && items[i].argument != argument) continue;
        const Rectangle& r = rects[i];
        return ui.P(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    }
    return none;
}

// Acts as a toggle: asking for the menu that is already open closes it and leaves menuPlace as it
// was. Any other menu replaces the open one, with its anchor and width stored for MenuRows.
void MapEditor::Menu(int menu, float x, float y, float width) {
    if (menus.openMenu == menu) {
        menus.openMenu = -1;
        return;
    }
    menus.openMenu = menu;
    menuPlace.anchor = Vector2{x, y};
    menuPlace.width = width;
    menuPlace.justOpened = true;
    // Clears the row index left from the previous menu, which would otherwise point at an
    // unrelated row in the new list.
    menuPlace.hovered = -1;
}

// Uses the same expansion that menu 19 applies to rule out parents, so both agree on what belongs
// to the selection.
std::vector<int> MapEditor::SelectionWithDescendants(const core::Scene& scene) const {
    return WithDescendants(scene, selection.ids);
}

}  // namespace quorin::editor
