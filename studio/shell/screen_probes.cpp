// The screen-probe dump written after each drawn frame for outside drivers.

#include "studio/shell/screen_probes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include "asset_pipeline/asset_library.h"  // the content panel's tiles
#include "core/platform/wall_clock.h"  // whether the recycle button is armed
#include "core/scene/scene_document.h"
#include "core/world/world.h"       // the content panel's library
#include "studio/assets/graphics_panel.h"  // the graphics dialog's level buttons
#include "studio/assets/library.h"         // the content panel's tile probes
#include "studio/assets/library_layout.h"  // the selection bar's recycle button
#include "studio/map_editor.h"
#include "studio/terrain/feature_points.h"  // the layout tab's handle probes
#include "ui/kit.h"  // the selection bar's button widths
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Texts go on one line of tab-separated fields.
std::string Flat(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

long Whole(float v) { return std::lround(v); }

void AddRect(std::string& out, Rectangle r) {
    out += '\t' + std::to_string(Whole(r.x)) + '\t' + std::to_string(Whole(r.y)) + '\t' +
           std::to_string(Whole(r.width)) + '\t' + std::to_string(Whole(r.height));
}

void AddProbe(std::string& out, const std::string& name, Vector2 p) {
    out += "sonda\t" + Flat(name) + '\t' + std::to_string(Whole(p.x)) + '\t' +
           std::to_string(Whole(p.y)) + '\n';
}

}  // namespace

ScreenProbes ScreenProbes::FromEnvironment() {
    const char* file = std::getenv("QUORIN_SONDAS");
    if (file == nullptr || *file == '\0') return ScreenProbes();
    return ScreenProbes(std::filesystem::path(file));
}

std::string ScreenProbes::Text(const MapEditor& editor, const EditorContext& context, const UI& ui,
                               const core::SceneDocument& document, const ProbeFrame& frame) {
    std::string out;
    out.reserve(4096);
    out += "quadro\t" + std::to_string(frame.frame) + '\n';
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", static_cast<double>(ui.scale));
    out += "janela\t" + std::to_string(frame.pixelWidth) + '\t' +
           std::to_string(frame.pixelHeight) + '\t' + scale + '\n';
    out += "titulo\t" + Flat(editor.titleText) + '\n';
    // The message log, newest first and whole: the status bar cuts a long message.
    for (const MapEditor::MessageEntry& entry : editor.messages) {
        out += "registro\t" + Flat(entry.text) + '\n';
    }

    for (const ControlAnchor& a : editor.anchors) {
        out += "ancora\t" + Flat(a.name) + '\t' + std::to_string(a.index);
        AddRect(out, a.rect);
        out += '\n';
    }

    for (std::size_t slot = 0; slot < editor.statusTexts.size(); ++slot) {
        const Rectangle r = editor.statusRects[slot];
        if (editor.statusTexts[slot].empty() && !(r.width > 0.0f)) continue;
        out += "barra\t" + std::to_string(slot) + '\t' + Flat(editor.statusTexts[slot]);
        AddRect(out, ui.R(r.x, r.y, r.width, r.height));
        out += '\n';
    }

    AddProbe(out, "TestToolbarSave", editor.TestToolbarSave(ui));
    static constexpr int kMenus[] = {0, 1, 2, 3, 4, 5, 10, 22, 23, 6, 8, 7, 25};
    for (int menu : kMenus) {
        AddProbe(out, "TestMenuTitle/" + std::to_string(menu), editor.TestMenuTitle(ui, menu));
    }
    for (int axis = 0; axis < 3; ++axis) {
        AddProbe(out, "TestViewAxis/" + std::to_string(axis), editor.TestViewAxis(ui, axis));
    }
    if (editor.menus.openMenu >= 0) {
        for (const MenuItem& item : editor.MenuItems(context, editor.menus.openMenu)) {
            if (item.separator || !item.enabled || item.label.empty()) continue;
            AddProbe(out, "TestMenuItem/" + item.label,
                     editor.TestMenuItem(context, ui, item.command, item.argument));
        }
    }
    if (editor.palette.paletteOpen) {
        const int first = editor.palette.paletteFirst;
        const int rows = static_cast<int>(editor.palette.paletteRows.size());
        for (int i = first; i < first + rows; ++i) {
            AddProbe(out, "TestPaletteRow/" + std::to_string(i), editor.TestPaletteRow(i));
        }
    }
    for (const MapEditor::HistoryPanelState::RevertButton& b : editor.historyPanel.buttons) {
        AddProbe(out, "TestAuthoringRevert/" + std::to_string(b.id),
                 editor.TestAuthoringRevert(b.id));
    }
    for (int button = 0; button < 3; ++button) {
        const Vector2 p = editor.TestPromptButton(context, ui, button);
        if (p.x < 0.0f) break;
        AddProbe(out, "TestPromptButton/" + std::to_string(button), p);
    }
    AddProbe(out, "TestMessageBox", editor.TestMessageBox());
    if (editor.mapsDialog.mapsOpen) {
        AddProbe(out, "TestMapsApply", editor.TestMapsApply(ui));
        for (int row = 0; row < static_cast<int>(editor.mapsList.size()); ++row) {
            const Vector2 p = editor.TestMapRow(ui, row);
            if (p.x >= 0.0f) AddProbe(out, "TestMapRow/" + std::to_string(row), p);
        }
    }

    // ---- The graphics dialog's level buttons, "TestGraphicsLevel/<level>"
    // (0 desempenho to 2 qualidade), while it is open. ----
    if (editor.graphicsDialogOpen) {
        for (int level = 0; level < 3; ++level) {
            AddProbe(out, "TestGraphicsLevel/" + std::to_string(level),
                     GraphicsPanelControl("Perfil", level));
        }
    }

    // ---- "TestWindowButton/<i>": the middle of the title bar's minimise,
    // full-screen and close buttons while the editor draws its own frame;
    // "dica": the tooltip on screen, as the person reads it. ----
    for (int i = 0; i < 3; ++i) {
        const Rectangle& r = editor.barRects.windowButtons[static_cast<std::size_t>(i)];
        if (r.width > 0.0f) {
            AddProbe(out, "TestWindowButton/" + std::to_string(i),
                     Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f});
        }
    }
    if (ui.shared && !ui.shared->router.tipShownText.empty()) {
        out += "dica\t" + Flat(ui.shared->router.tipShownText) + '\n';
    }

    // ---- The status bar's "Parar IA" button, "TestStopAi", shown while
    // the AI works. ----
    if (editor.statusStopAi.width > 0.0f) {
        const Rectangle b = editor.statusStopAi;
        const Rectangle r = ui.R(b.x, b.y, b.width, b.height);
        AddProbe(out, "TestStopAi", Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    }
    // ---- End of the "Parar IA" button. ----

    // ---- The water and layout tabs' viewport handles, only while their tab
    // is shown: "TestLakeHandle/<i>" each vertex or node of the selected lake
    // or river, "TestLakeHandle/m<i>" the middle of each of its edges or
    // spans; "TestFeatureHandle/<i>" and "TestFeatureHandle/m<i>" the same for
    // the selected road, region or scatter area; "TestWaterPlus/<row>" the
    // plus step of each water tab number row (row 0 is the level). ----
    if (editor.terrainMode && !editor.mapsDialog.mapsOpen && editor.terrainTool == 3) {
        if (const core::WaterBody* body = editor.SelectedLake(document.scene)) {
            const bool river = body->kind == core::WaterBody::River;
            const std::size_t points = river ? body->nodes.size() : body->outline.size();
            const std::size_t middles = river && points > 0 ? points - 1 : points;
            for (std::size_t i = 0; i < points; ++i) {
                AddProbe(out, "TestLakeHandle/" + std::to_string(i),
                         editor.TestLakeHandle(context, ui, i, false));
            }
            for (std::size_t i = 0; i < middles; ++i) {
                AddProbe(out, "TestLakeHandle/m" + std::to_string(i),
                         editor.TestLakeHandle(context, ui, i, true));
            }
        }
        for (int row = 0; row < 9; ++row) {
            const Vector2 p = editor.TestWaterPlus(ui, row);
            if (p.x >= 0.0f) AddProbe(out, "TestWaterPlus/" + std::to_string(row), p);
        }
        // "TestWaterfallAdd": the waterfalls group's "Adicionar cachoeira"
        // button as drawn last frame, when it is in sight.
        const Vector2 add = editor.waterfallPanel.controls[2];
        if (add.x >= 0.0f && add.y >= 0.0f) AddProbe(out, "TestWaterfallAdd", add);
    }
    if (editor.terrainMode && !editor.mapsDialog.mapsOpen && editor.terrainTool == 4 &&
        editor.features.selected != 0) {
        for (bool middle : {false, true}) {
            const std::size_t count = feature_points::Controls(document.scene, editor.features.kind,
                                                               editor.features.selected, middle)
                                          .size();
            for (std::size_t i = 0; i < count; ++i) {
                AddProbe(out,
                         std::string("TestFeatureHandle/") + (middle ? "m" : "") +
                             std::to_string(i),
                         editor.TestFeatureHandle(context, ui, i, middle));
            }
        }
    }

    // ---- Objects in the viewport: where to click an object, grab a gizmo
    // handle, and what a pixel measures there, for drags driven from outside.
    // "TestObjectCentre/<id>": the centre of each object's box that lands
    // inside the viewport in front of the camera; "TestSelected/<id>" the
    // same point for each selected object, in selection order;
    // "TestGizmoHandle/<handle>" each handle of the shown gizmo (1 to 11);
    // "TestGizmoMetres/<axis>" where the point 100 m from the gizmo centre
    // along world axis 0 (x) or 2 (z) projects, so that a driver can tell the
    // metres per pixel; "TestGesture/<kind>" the open gesture's kind at the
    // press point. ----
    {
        const GizmoView view = editor.ViewNow();
        const Rectangle v = view.viewport;
        auto inside = [&](Vector2 p) {
            return p.x >= v.x && p.y >= v.y && p.x < v.x + v.width && p.y < v.y + v.height;
        };
        auto centre = [&](const core::SceneObject& object) {
            const BoundingBox b = context.ObjectBounds(object);
            return Vector3{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f,
                           (b.min.z + b.max.z) * 0.5f};
        };
        for (const core::SceneObject& object : document.scene.objects) {
            const Vector3 c = centre(object);
            if (!view.InFront(c)) continue;
            const Vector2 p = view.Screen(c);
            if (inside(p)) AddProbe(out, "TestObjectCentre/" + std::to_string(object.id), p);
        }
        for (int id : editor.selection.ids) {
            const core::SceneObject* object = document.Find(id);
            if (object == nullptr) continue;
            const Vector3 c = centre(*object);
            AddProbe(out, "TestSelected/" + std::to_string(id),
                     view.InFront(c) ? view.Screen(c) : Vector2{-1.0f, -1.0f});
        }
        if (editor.GizmoShown(context)) {
            for (int h = 1; h <= 11; ++h) {
                const Vector2 p = editor.TestGizmoHandle(context, static_cast<GizmoHandle>(h));
                if (p.x >= 0.0f) AddProbe(out, "TestGizmoHandle/" + std::to_string(h), p);
            }
            const Vector3 c = editor.SelectionPivot(context);
            AddProbe(out, "TestGizmoMetres/0", view.Screen({c.x + 100.0f, c.y, c.z}));
            AddProbe(out, "TestGizmoMetres/2", view.Screen({c.x, c.y, c.z + 100.0f}));
        }
        AddProbe(out, "TestGesture/" + std::to_string(static_cast<int>(editor.gesture.kind)),
                 editor.gesture.pressPoint);
    }
    // ---- End of the objects in the viewport. ----
    // ---- The physics mode's joint gizmo, only while it is shown:
    // "TestJointHandle/<i>" the middle of the selected joint's arrow along
    // its object's axis i (0 x, 1 y, 2 z), where a press grabs it;
    // "TestJointAnchor" the anchor the arrows start from. ----
    {
        Vector3 anchor;
        std::array<Vector3, 3> axes;
        if (editor.JointGizmoShown(context) && editor.JointFrame(context, anchor, axes)) {
            const GizmoView view = editor.ViewNow();
            if (view.InFront(anchor)) AddProbe(out, "TestJointAnchor", view.Screen(anchor));
            for (std::size_t i = 0; i < 3; ++i) {
                Vector3 from, to;
                JointSegment(view, anchor, axes[i], from, to);
                const Vector3 middle{(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f,
                                     (from.z + to.z) * 0.5f};
                if (view.InFront(middle)) {
                    AddProbe(out, "TestJointHandle/" + std::to_string(i), view.Screen(middle));
                }
            }
        }
    }
    // ---- End of the joint gizmo. ----
    // Hierarchy rows as drawn last frame: the name's centre of every visible
    // row, the points a drop lands before and after it, its eye and lock
    // buttons, which rows are selected, and the empty band under the list
    // (a drop there puts objects back at the map's root).
    {
        const OutlinerState& o = editor.outliner;
        for (const auto& [id, r] : o.nameRects) {
            const std::string key = "/" + std::to_string(id);
            AddProbe(out, "TestHierarchyRow" + key, editor.TestHierarchyRow(id));
            const bool selected =
                std::find(editor.selection.ids.begin(), editor.selection.ids.end(), id) !=
                editor.selection.ids.end();
            if (selected) {
                AddProbe(out, "TestHierarchySelected" + key, editor.TestHierarchyRow(id));
            }
            if (editor.gesture.renameTarget == id) {
                AddProbe(out, "TestHierarchyRenaming" + key, editor.TestHierarchyRow(id));
            }
        }
        for (const auto& [id, r] : o.rowRects) {
            if (editor.TestHierarchyRow(id).x < 0.0f) continue;  // cut by the list's edge
            const std::string key = "/" + std::to_string(id);
            const float x = r.x + r.width * 0.5f;
            AddProbe(out, "TestHierarchyBefore" + key, {x, r.y + r.height * 0.1f});
            AddProbe(out, "TestHierarchyAfter" + key, {x, r.y + r.height * 0.9f});
        }
        for (const OutlinerToggleRects& t : o.toggleRects) {
            const std::string key = "/" + std::to_string(t.id);
            AddProbe(out, "TestHierarchyEye" + key,
                     {t.shownRect.x + t.shownRect.width * 0.5f,
                      t.shownRect.y + t.shownRect.height * 0.5f});
            AddProbe(
                out, "TestHierarchyLock" + key,
                {t.lockRect.x + t.lockRect.width * 0.5f, t.lockRect.y + t.lockRect.height * 0.5f});
        }
        if (o.emptyRect.height > 8.0f) {
            AddProbe(out, "TestHierarchyBelow",
                     {o.emptyRect.x + o.emptyRect.width * 0.5f, o.emptyRect.y + 4.0f});
        }
    }
    // ---- Terrain mode, while it is on: "TestTerrainTab/<tab>" for the five
    // tabs; "TestTerrainCentre" where the ground at the heightfield's centre
    // lands when it lies inside the viewport (a brush stroke aimed from
    // outside); "TestTerrainStroke" the brush of an open stroke;
    // "TestTerrainRow/<id>" the centre of each control the terrain
    // panel recorded in its last drawing (sliders, fields, check boxes, the
    // import buttons, the brush presets box). ----
    if (editor.terrainMode) {
        for (int tab = 0; tab < 5; ++tab) {
            AddProbe(out, "TestTerrainTab/" + std::to_string(tab), editor.TestTerrainTab(ui, tab));
        }
        const core::Terrain& ground = document.scene.terrain;
        const Vector3 centre{ground.originX, ground.Height(ground.originX, ground.originZ),
                             ground.originZ};
        const Vector2 p = editor.Project(ui, centre);
        const Rectangle v = ui.R(editor.viewportRect.x, editor.viewportRect.y,
                                 editor.viewportRect.width, editor.viewportRect.height);
        const bool inView = p.x >= v.x && p.y >= v.y && p.x < v.x + v.width && p.y < v.y + v.height;
        AddProbe(out, "TestTerrainCentre", inView ? p : Vector2{-1.0f, -1.0f});
        // Only while a brush stroke is open: where its brush is.
        if (editor.brushes.stroke.open) {
            AddProbe(out, "TestTerrainStroke", editor.Project(ui, editor.brushPoint));
        }
        for (const TerrainPanelState::FormRecord& r : editor.terrain.records) {
            AddProbe(out, "TestTerrainRow/" + std::to_string(r.id),
                     {r.screen.x + r.screen.width * 0.5f, r.screen.y + r.screen.height * 0.5f});
        }
    }
    // ---- End of terrain mode. ----

    // ---- The content panel, while it is open: "TestAssetTile/<id>" where a
    // click takes each tile drawn last frame (the tiles scrolled out of the
    // view have none); "TestAssetSelected/<id>" each selected package, in
    // selection order; "TestLibraryFolderRow/<name>" the middle of each row of
    // the folder column that is in sight, the three fixed rows ("Todos",
    // "Favoritos", "Recentes") by their names and the folders by their
    // paths. The rows and tiles repeat the panel's own layout arithmetic, so
    // that the dump reads state without touching what the panel keeps. ----
    {
        const Rectangle area = editor.PanelArea("conteudo");
        if (area.width > 0.0f && area.height > 0.0f && context.world.runtime != nullptr) {
            const LibraryState& library = editor.library;
            const core::AssetLibrary& assets = context.Assets();
            const UI panel = editor.AssetsUI(ui);
            const std::vector<int> filtered = editor.FilteredAssets(assets);
            for (std::size_t k = 0; k < filtered.size(); ++k) {
                const std::size_t index = static_cast<std::size_t>(filtered[k]);
                if (index >= assets.entries.size()) continue;
                const Rectangle tile = DrawnTile(library, static_cast<int>(k));
                if (!(tile.width > 0.0f)) continue;
                const Vector2 p =
                    library.listView
                        ? panel.P(tile.x + 0.3f * tile.width, tile.y + 0.5f * tile.height)
                        : panel.P(tile.x + 0.5f * tile.width, tile.y + 0.4f * tile.height);
                AddProbe(out, "TestAssetTile/" + assets.entries[index].id, p);
            }
            for (const std::string& id : library.selected) {
                AddProbe(out, "TestAssetSelected/" + id, {0.0f, 0.0f});
            }
            // "TestAssetRecycle": the middle of the selection bar's recycle
            // button ("Lixeira", or its confirmation, which is wider and ends
            // at the same place) while the bar shows.
            const Rectangle bar = library.bottomLineRect;
            if (!library.selected.empty() && editor.librarySelecting && bar.width > 0.0f) {
                const float middle = bar.y + bar.height / 2.0f;
                const float allX = bar.x + bar.width - 36.0f - 4.0f -
                                   tk::ButtonWidth(panel, "Selecionar todos", 166, 13.0f);
                const bool armed =
                    RecycleArmed(library.recycleConfirmTime, core::platform::WallSeconds());
                const float recycleW = tk::ButtonWidth(
                    panel, armed ? "Confirmar: mandar para a Lixeira" : "Lixeira", 21, 13.0f);
                AddProbe(out, "TestAssetRecycle",
                         panel.P(allX - 8.0f - recycleW / 2.0f, middle));
            }
            const Rectangle c = library.folderColumnRect;
            if (c.width > 0.0f) {
                const std::vector<std::string> categories = editor.CategoryList(assets);
                for (std::size_t i = 0; i < categories.size(); ++i) {
                    const float y =
                        c.y + 4.0f + 24.0f * static_cast<float>(i) + 12.0f - library.folderScroll;
                    if (y < c.y + 4.0f || y > c.y + c.height - 4.0f) continue;
                    AddProbe(out, "TestLibraryFolderRow/" + categories[i],
                             panel.P(c.x + c.width / 2.0f, y));
                }
            }
        }
    }
    // ---- End of the content panel. ----

    out += "modo\t" + std::to_string(static_cast<int>(editor.CurrentMode())) + '\t' +
           (document.Dirty() ? "1" : "0") + '\t' + std::to_string(document.revision) + '\n';
    return out;
}

bool ScreenProbes::Write(const std::string& text, std::string& error) const {
    std::filesystem::path temporary = file_;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "Não foi possível criar o arquivo de sondas " + temporary.string() + ".";
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            error = "Não foi possível gravar o arquivo de sondas " + temporary.string() + ".";
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, file_, code);
    if (code) {
        error = "Não foi possível substituir o arquivo de sondas " + file_.string() + ": " +
                code.message() + ".";
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

void ScreenProbes::Dump(const MapEditor& editor, const EditorContext& context, const UI& ui,
                        const core::SceneDocument& document, const ProbeFrame& frame) {
    if (!Active()) return;
    std::string error;
    if (Write(Text(editor, context, ui, document, frame), error)) {
        failureTold_ = false;
    } else if (!failureTold_) {
        failureTold_ = true;
        std::cerr << error << '\n';
    }
}

}  // namespace quorin::editor
