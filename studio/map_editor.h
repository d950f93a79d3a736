#pragma once
// The one editor object of the world editor: every panel, tool and request
// state in declaration order with its default, its lifecycle (Init, Enter,
// Activated, Cancel, FinishStroke, Release), the per-world context, the
// overloads through which the shell and the authoring host reach it with a
// World, the viewport geometry, the camera and its saved views, the layout
// pass and the library pumping. Main thread only; never shared.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/physics/physics_math.h"
#include "core/scene/scene.h"
#include "studio/assets/editor_previews.h"
#include "studio/assets/graphics_panel.h"
#include "studio/assets/terrain_debug.h"
#include "studio/editor_context.h"
#include "studio/editor_state.h"
#include "studio/lab/physics.h"
#include "studio/shell/commands.h"
#include "studio/terrain/terrain_brush.h"
#include "studio/viewport/camera.h"
#include "studio/viewport/inspector.h"
#include "studio/viewport/object_gizmo.h"
#include "studio/viewport/object_transform.h"
#include "studio/viewport/objects.h"
#include "studio/viewport/outliner.h"
#include "studio/viewport/overlay_grid.h"
#include "ui/dock_chrome.h"
#include "ui/dock_layout.h"
#include "ui/number_field.h"
#include "ui/scroll.h"

namespace quorin::authoring {
class AuthoringService;
class WorldSession;
struct Transaction;
}  // namespace quorin::authoring

namespace quorin::core {
class AssetLibrary;
class World;
struct SceneAsset;
}  // namespace quorin::core

namespace quorin::editor {

class UI;
struct EditorInput;
struct TerrainForm;
struct PropertyForm;

// The seven shading views the renderer draws with.
enum class ShadingView : int {
    Lit = 0,
    Unlit = 1,
    Wireframe = 2,
    Normals = 3,
    LightOnly = 4,
    IndirectOnly = 5,
    Shore = 6
};

// Channel names of the shore view, in channel order 0..8.
extern const char* const ShoreChannelNames[9];
// Names of the seven shading views, in view order 0..6.
extern const char* const ShadingNames[7];
// Every space-separated word of the query occurs in the text, both folded with SearchKey.
bool PaletteMatchesWords(std::string_view text, std::string_view query);

class MapEditor {
public:
    enum class Mode : int {
        Objects = 0,
        Terrain = 1,
        Materials = 2,
        Vegetation = 3,
        Water = 4,
        Environment = 5,
        Physics = 6,
        Characters = 7,
        Layout = 8
    };

    struct MessageEntry {
        std::string text;
        std::string time;  // local time of day, "%H:%M:%S"
    };
    struct MapEntry {
        std::string name;
        std::filesystem::path path;
        bool world = false;
        std::string label;  // the text the maps dialog shows
    };
    // Kinds of palette rows.
    static constexpr int PaletteCommand = 0, PaletteObject = 1, PaletteAsset = 2,
                         PaletteRecentMap = 3;
    struct PaletteEntry {
        std::string label;  // the title, kept for older callers
        int command = 0;
        int argument = 0;  // the value, kept for older callers
        int kind = PaletteCommand;
        std::string title;
        std::string detail;
        std::string shortcut;
        std::string keywords;  // searched, never shown
        // Command argument, object id, catalogue index or recent-list index by kind.
        int value = 0;
    };
    struct PanelView {
        std::string id;
        Rectangle rect;
    };
    static const char* const PanelIds[8];

    MapEditor();
    ~MapEditor();
    MapEditor(const MapEditor&) = delete;
    MapEditor& operator=(const MapEditor&) = delete;

    // Lifecycle.
    EditorContext& Context(const core::World& world);
    void Init(EditorContext& context, const std::function<void(int, int)>& progress);
    void Enter(EditorContext& context);
    void Activated(core::World& world);
    // Re-reads the library folder; new packages are said on the status line
    // ("Biblioteca relida: ..." when the person asked for it).
    void RefreshLibrary(EditorContext& context, bool byUser);
    // Catalogue entries at the end of the last update: the authoring service
    // registers what it publishes before it tells the editor, so a refresh
    // counts the new packages from here. SIZE_MAX until the first update.
    std::size_t libraryEntriesSeen = static_cast<std::size_t>(-1);
    void Cancel();
    void FinishStroke(EditorContext& context);
    void Release();

    // The World overloads: each fetches the context and forwards.
    void Init(core::World& world, const std::function<void(int, int)>& progress);
    void Enter(core::World& world);
    void MapLoaded(core::World& world);
    void MapLoaded(EditorContext& context);
    void FinishStroke(core::World& world);
    // How a save meets a map file that another editor or program changed
    // since this editor read or wrote it: the person is asked (replace, save
    // as or cancel), a client is refused, or the person chose to replace it.
    enum class ChangedMapSave : int { Ask = 0, Refuse = 1, Replace = 2 };
    bool Save(core::World& world, ChangedMapSave changed = ChangedMapSave::Ask);
    void Autosave(core::World& world, float dt);
    void RequestClose(core::World& world);
    void RequestOpenMap(core::World& world, const std::filesystem::path& path);
    void SetMode(core::World& world, Mode mode);
    bool PumpThumbnails(core::World& world, double budgetMilliseconds);
    void KeepLibrary(core::World& world, double now);
    bool LibrarySettled(core::World& world);

    // Viewport.
    bool Viewport(const UI& ui, Vector2 point) const;
    Rectangle GizmoArea() const;
    bool GroundRay(Ray ray, Vector3& hit, const EditorContext& context) const;
    static std::string Number(float value);
    void FocusView(core::World& world, float x, float z);
    bool PartitionedWorld() const;
    void RenderThumbnail(EditorContext& context, int assetIndex);

    // Camera and saved views.
    Camera3D Camera() const;
    Vector3 CameraPosition() const;
    void SetFlying(EditorContext& context, bool on);
    void LookAround(Vector2 delta);
    void ChooseCameraView(int view);
    void SetOrthographic(bool on);
    void SetShading(ShadingView view, int channel);
    void SaveBookmark(int slot);
    void GoToBookmark(EditorContext& context, int slot);
    void SetCameraSpeed(float factor);
    float FlySpeed(const EditorContext& context) const;
    void FlyMove(EditorContext& context, float forward, float right, float up, float seconds,
                 bool fast);
    void KeepEyeInBounds(const EditorContext& context);
    void PanView(EditorContext& context, const UI& ui, Vector2 delta);
    void LoadBookmarks();
    // Walk mode and the collision view.
    void SetWalking(EditorContext& context, bool on);
    void WalkStep(EditorContext& context, float dt, float forward, float right, bool run);
    void WalkInteract(EditorContext& context);
    // Draws in the 3D pass the caller has begun.
    void DrawCollision(EditorContext& context);

    // Layout and modes.
    void InitDock();
    void ShowPanel(const char* id);
    Rectangle PanelArea(const char* id) const;
    float ToolWidth() const;
    Mode CurrentMode() const;
    static const char* ModeName(Mode mode);
    static int ModeIcon(Mode mode);
    void SetMode(EditorContext& context, Mode mode);
    void Resize(UI& ui);
    UI PanelUI(const UI& ui, bool tools) const;
    UI AssetsUI(const UI& ui) const;
    void FinishFieldStroke(EditorContext& context);

    // ---- Terrain mode: brush strokes, presets, heightmaps, panel, ramp and
    // water level, material layers and plant species (terrain_*.cpp,
    // brush_presets.cpp). The terrain tab is `terrainTool` (TerrainTab), the
    // rename index `textField` and its name text `textBuffer`. ----
    // The relief tools' names, in ReliefTool order, and the layer roles' names.
    static const char* const BrushNames[10];
    static const char* const RoleNames[4];
    BrushSettings CurrentBrush() const;
    // Callbacks bound to `context`: its ground height, terrain update and
    // material weights.
    TerrainEffects Effects(EditorContext& context);
    void BeginStroke(EditorContext& context);
    void ApplyBrush(EditorContext& context, float dt, bool invert);
    void EndStroke(EditorContext& context);
    // Changes the radius by `steps` quarter steps within the terrain's bounds.
    void StepBrushRadius(const core::Terrain& terrain, float steps);
    // Enters the terrain mode on a tab (clamped to 0..4); never leaves it.
    void ToggleTerrain(EditorContext& context, int tab);
    // Probes: always (-1, -1); the plus control of water row `row`, or (-1, -1).
    Vector2 TestTerrainTab(const UI& ui, int tab) const;
    Vector2 TestWaterPlus(const UI& ui, int row) const;
    // Brush presets in the project's "brushes.settings".
    bool LoadBrushPresets(const std::filesystem::path& path);
    bool StoreBrushPresets();
    int MatchingPreset(const core::Terrain& terrain) const;
    void ApplyBrushPreset(EditorContext& context, int index);
    void RemoveBrushPreset(int index);
    void SaveBrushPreset();
    // Relief heightmaps.
    void PickReliefHeightmap(EditorContext& context);
    void ImportReliefHeightmap(EditorContext& context,
                               const std::vector<std::filesystem::path>& files);
    void PickHeightmapExport(EditorContext& context);
    bool ExportReliefHeightmap(const EditorContext& context, const std::filesystem::path& path);
    bool ExportReliefHeightmap(core::World& world, const std::filesystem::path& path);
    // The terrain panel in the tools panel, for the open terrain tab.
    void DrawTerrainPanel(EditorContext& context, const UI& ui);
    // The ramp and the water level.
    void EndRamp(EditorContext& context);
    void SetWaterLevel(EditorContext& context, float level);
    // Material layers and the water material.
    void CreateMaterialLayer(EditorContext& context);
    void RemoveMaterialLayer(EditorContext& context);
    void CommitLayerName(EditorContext& context);
    void SetLayerRole(EditorContext& context, int role);
    void SetTerrainMap(EditorContext& context, int slot, const std::string& name);
    void FlipTerrainNormal(EditorContext& context);
    void PickTerrainMaps(EditorContext& context, int slot);
    void ImportTerrainMaps(EditorContext& context, const std::vector<std::filesystem::path>& files,
                           int slot);
    void PickWaterMaterial(EditorContext& context, int slot);
    void ImportWaterMaterial(EditorContext& context,
                             const std::vector<std::filesystem::path>& files, int slot);
    // Plant species.
    void PickPlantSheet(EditorContext& context);
    void CreatePlantSpecies(EditorContext& context);
    void RemovePlantSpecies(EditorContext& context);
    void ImportPlantSheet(EditorContext& context, const std::vector<std::filesystem::path>& files,
                          bool create);
    void ImportPlantSpeciesModels(EditorContext& context, const core::PlantModelSet& set);
    void ImportPlantSpeciesModel(EditorContext& context, const core::PlantModelImport& model);
    void CommitSpeciesName(EditorContext& context);
    // The panel's tabs and sections; each draws into the form and sets
    // `changed` when it edited the working scene.
    void DrawReliefTab(EditorContext& context, const UI& ui, TerrainForm& form, core::Scene& scene,
                       bool& changed);
    void DrawMaterialsTab(EditorContext& context, const UI& ui, TerrainForm& form,
                          core::Scene& scene, bool& changed);
    void DrawPlantsTab(EditorContext& context, const UI& ui, TerrainForm& form, core::Scene& scene,
                       bool& changed);
    // The water tab; `waterfallsChanged` alone commits without a terrain refresh.
    void DrawWaterTab(EditorContext& context, const UI& ui, TerrainForm& form, core::Scene& scene,
                      bool& changed, bool& waterfallsChanged);
    // The brush section, its falloff row and the "Visualização" group.
    void DrawBrushSection(EditorContext& context, const UI& ui, TerrainForm& form,
                          const core::Terrain& terrainNow);
    void DrawFalloffRow(EditorContext& context, const UI& ui, TerrainForm& form);
    void DrawViewGroup(EditorContext& context, const UI& ui, TerrainForm& form);
    // "Restaurar relevo" on the working scene.
    void RestoreRelief(EditorContext& context, core::Scene& scene);
    // Commits the panel's working scene; an invalid one is refused aloud.
    void CommitPanel(EditorContext& context, core::Scene& scene, bool refreshTerrain);
    // Files dropped while a terrain tab is open, handed to that tab's import.
    void DropOnTerrainTab(EditorContext& context, const std::vector<std::filesystem::path>& files);
    // ---- End of the terrain mode. ----

    // Library pumping.
    std::set<std::string> NeededAssets(const EditorContext& context) const;
    void UsePhotos(const std::filesystem::path& folder, bool onDemand);

    // Commands the shell and the automation run; the rest of the command
    // table joins with the dispatcher.
    void Execute(core::World& world, int command, int argument);
    // The editor's whole 2D pass (bars, dock panels, tabs, viewport chrome,
    // drawer, status bar, floating layers); brackets the toolkit's frame.
    void Draw(core::World& world, const UI& ui);
    void Draw(EditorContext& context, const UI& ui);

    // ---- The editor's frame and chrome: bars, menus, status bar, viewport
    // chrome, dock panel bodies, tabs, about box, palette, shortcut sheet and
    // authoring history (editor_frame.cpp, window_bars.cpp, status_bar.cpp,
    // viewport_chrome.cpp, command_palette.cpp, shortcut_sheet.cpp,
    // history_panel.cpp). ----
    bool InterfaceHoldsPointer(const UI& frame) const;
    // Records the view in the panel views and draws that panel's body.
    void DrawDockPanel(EditorContext& context, const UI& ui, const tk::DockView& view);
    // A side panel's body in its scrolled, clipped copy, then its thumb.
    void DrawScrolledBody(EditorContext& context, const UI& ui, const tk::DockView& view,
                          bool tools, const std::function<void(const UI&)>& body);
    struct ScrollThumb {
        bool shown = false;
        Rectangle rect;  // layout units of the frame
    };
    // The thumb of a scrolled body of `content` units in `r` below `header`.
    static ScrollThumb PanelThumb(Rectangle r, float header, float scroll, float content);
    void DrawModeHeader(EditorContext& context, const UI& ui, Rectangle r);
    struct DocumentTab {
        std::string title;
        int icon = 0;
    };
    std::vector<DocumentTab> DocumentTabs(EditorContext& context) const;
    void DrawDocumentTabs(EditorContext& context, const UI& ui);
    // The about box's line naming the graphics interface running now.
    static std::string AboutLine();
    void DrawAbout(const UI& ui);
    void DrawTooltip(const UI& ui);
    // Title, menu and tool bars and the open popup menu.
    void DrawTitleBar(EditorContext& context, const UI& ui);
    void DrawMenuBar(EditorContext& context, const UI& ui);
    void DrawToolbar(EditorContext& context, const UI& ui);
    void DrawMenus(EditorContext& context, const UI& ui);
    // "0,25 m", "2 m": the snap grid step as the tool bar shows it.
    static std::string GridStepText(float step);
    Vector2 TestToolbarSave(const UI& ui) const;
    Vector2 TestMenuTitle(const UI& ui, int menu) const;
    // The status bar and its ten probe slots.
    void DrawStatusBar(EditorContext& context, const UI& ui);
    std::string StatusNameText(const EditorContext& context) const;
    std::string PointerText(const EditorContext& context) const;
    // The viewport's chrome and its geometry.
    void DrawViewportChrome(EditorContext& context, const UI& ui);
    std::string ViewportHint() const;
    Ray PointerRay(const UI& ui, Vector2 pixel) const;
    Vector2 Project(const UI& ui, Vector3 point) const;
    Vector2 GizmoAxisTip(int axis) const;
    Vector2 TestViewAxis(const UI& ui, int axis) const;
    // The command palette: its rows are rebuilt from live state on every call.
    void OpenPalette(EditorContext& context);
    void UpdatePalette(EditorContext& context, const EditorInput* input);
    void DrawPalette(EditorContext& context, const UI& ui);
    std::vector<PaletteEntry> PaletteResults(const EditorContext& context) const;
    std::vector<PaletteEntry> PaletteResults(const core::World& world);
    void RunPaletteEntry(EditorContext& context, const PaletteEntry& entry);
    void RunPaletteEntry(core::World& world, const PaletteEntry& entry);
    // Screen centre of the drawn row of result `index`, or (-1, -1).
    Vector2 TestPaletteRow(int index) const;
    // The shortcut sheet's overlay.
    void UpdateShortcuts(const EditorInput* input);
    void DrawShortcuts(const UI& ui);
    // The authoring-history panel.
    void DrawHistoryPanel(EditorContext& context, const UI& ui, Rectangle area);
    // Screen centre of step `id`'s "Reverter" button drawn last frame, or (-1, -1).
    Vector2 TestAuthoringRevert(std::uint64_t id) const;
    static std::string HistoryAuthor(const core::HistoryMeta& meta);
    static bool HistoryRevertible(const authoring::Transaction& step);
    static std::string HistoryStepText(const authoring::Transaction& step);
    // Records one anchor for a control a panel drew with the toolkit directly
    // ("Mapas/Limpar"), only while measuring and when it lies in its band.
    void NoteControl(const UI& ui, std::string_view name, float x, float y, float w, float h,
                     int index = -1);
    // Records the control both in the toolkit's notes and among the editor's
    // anchors (the ones the screen-probe dump writes and the text anchors).
    void NoteControlTwice(const UI& ui, std::string_view name, float x, float y, float w, float h,
                          bool enabled = true);
    // ---- End of the editor's frame and chrome. ----

    // ---- Commands and menus: the dispatcher, the 31 menus and their probes. ----
    // The rows of a menu for the current state; never cached.
    std::vector<MenuItem> MenuItems(const EditorContext& context, int menu) const;
    std::vector<MenuItem> MenuItems(const core::World& world, int menu);
    // Row rectangles of the open menu's popup (layout units) and its outer box.
    std::vector<Rectangle> MenuRows(const UI& ui, const std::vector<MenuItem>& items,
                                    Rectangle& outer) const;
    // Where a submenu opened from the last clicked row goes.
    Vector2 SubmenuAt() const;
    // Screen centre of the open menu's row that runs the command, or (-1, -1).
    Vector2 TestMenuItem(const EditorContext& context, const UI& ui, Command command,
                         int argument) const;
    Vector2 TestMenuItem(const core::World& world, const UI& ui, Command command, int argument);
    // Opens a menu at an anchor, or closes it when that number is already open.
    void Menu(int menu, float x, float y, float width);
    void Execute(EditorContext& context, Command command, int argument);
    // The selected ids with every descendant of them.
    std::vector<int> SelectionWithDescendants(const core::Scene& scene) const;
    std::vector<core::SceneObject> CopiedHierarchy(const EditorContext& context) const;
    // Turns the selection's top objects about the vertical axis through their
    // middle as one document edit; the pending placement likewise, in place.
    void TurnSelection(EditorContext& context, float radians);
    void NudgePlacement(float radians);
    // Starts moving the selection from a world position (gesture kind 1).
    void BeginGesture(EditorContext& context, int kind, Vector3 from);
    // Puts the camera over the selection, or over the map when none.
    void FrameSelection(EditorContext& context);
    // The preset equal to the brush settings, or -1.
    int MatchingPreset() const;
    // Puts the objects under the parent (0: none) keeping their world places.
    void SetParent(EditorContext& context, const std::vector<int>& ids, int parent);
    struct MenuPlace {
        Vector2 anchor;
        float width = 0.0f;
        bool justOpened = false;
        int hovered = -1;
        Rectangle lastClicked;  // width 0: none
    } menuPlace;
    struct Clipboard {
        std::vector<core::SceneObject> objects;
        std::vector<core::SceneJoint> joints;
    } clipboard;
    std::vector<std::filesystem::path> backupList;
    Vector3 contextGround;
    bool contextGroundHit = false;
    int terrainColoring = 0;
    bool focusMode = false;
    bool windowFullscreen = false;  // kept by the shell
    int scriptFileCount = 0;        // script files the last check found
    struct LibraryFilters {
        bool readyOnly = false;
        int kind = 0;  // 0..4
        int size = 0;  // 0..3
        float scroll = 0.0f;
    } libraryFilters;
    bool logVisible = false, logVisibleAgain = false;  // the two log-visibility flags
    float historyScroll = 0.0f;
    // The last camera view chosen: free 0, top 1, perspective 2, front 3, side 4.
    int cameraView = 0;
    bool librarySelecting = false;    // the library panel's selection mode (its bar shown)
    int libraryContextCategory = -1;  // the right-clicked category, -1 for none
    std::string libraryContextAsset;  // the right-clicked asset id, empty for none
    // The library's name entry: 0 new subfolder, 1 rename folder, 2 new folder
    // for the selection, 3 rename asset; its target folder or asset id.
    int libraryNameMode = 0;
    std::string libraryNameTarget;
    // The catalogue index of a live entry with that asset id, -1 when absent.
    static int AssetIndex(const core::AssetLibrary& assets, const std::string& id);
    // The ids a library context command applies to.
    std::vector<std::string> AssetMenuTargets() const;
    // Library content to the trash: a folder only when no package is left in
    // it, and the package folders of the selected assets.
    void RecycleFolder(EditorContext& context, const std::string& folder);
    void RecycleSelectedAssets(EditorContext& context);
    void RecycleFolder(core::AssetLibrary& assets, const std::string& folder);
    void RecycleSelectedAssets(core::AssetLibrary& assets, const core::Scene& scene);
    // The library panel's categories: three that are not folders, then the folders.
    std::vector<std::string> CategoryList(const core::AssetLibrary& assets) const;
    void SelectCategory(const core::AssetLibrary& assets, const std::string& name);
    // Writes an asset list as a tagged item list; notes a failure in the status.
    void StoreAssetList(const std::filesystem::path& file, const char* tag,
                        const std::vector<std::string>& ids, bool readable);
    // Finishes the stroke and stops every text entry (the open rename ends).
    void EndTextEntry(EditorContext& context);
    // The replays of the working folder's "replays" folder, by name.
    void ReadReplays();
    // ---- End of commands and menus. ----

    // ---- Objects in the viewport: picking, selection, gizmos, gestures,
    // move sets, selection commands, rename, flags, hierarchy moves and
    // placement (object_gestures.cpp, object_gesture_frames.cpp,
    // object_selection.cpp, object_hierarchy.cpp, object_placement.cpp) and
    // the overlay (overlay.cpp, gizmo_drawing.cpp). ----
    enum class ObjectFlag : int { Shown = 0, Locked = 1 };
    enum class ListPlace : int { Keep = 0, Before = 1, After = 2, End = 3 };
    // The gizmo view of this frame: the camera and the viewport in pixels.
    GizmoView ViewNow() const;
    // Id of the nearest pickable object whose box the ray hits; 0 for none.
    int ObjectUnder(const EditorContext& context, Ray ray) const;
    bool Pickable(const core::Scene& scene, const core::SceneObject& object) const;
    int LockedInSelection(const core::SceneDocument& document) const;
    std::vector<core::SceneObject> SelectedObjects(const core::SceneDocument& document) const;
    // Click selection at a screen point; a press on nothing starts a box.
    void PressObjects(EditorContext& context, const UI& ui, Vector2 pointer, bool ctrl, bool shift);
    Vector3 SelectionPivot(const EditorContext& context) const;
    // The active object's three unit axes (world axes when it has none).
    void SelectionAxes(const EditorContext& context, Vector3* axes) const;
    bool GizmoShown(const EditorContext& context) const;
    GizmoHandle HitGizmo(const EditorContext& context, Vector2 pointer) const;
    // Where a handle can be grabbed on screen; (-1, -1) when none or hidden.
    Vector2 TestGizmoHandle(const EditorContext& context, GizmoHandle handle) const;
    // Gestures.
    void BeginGesture(EditorContext& context, Gesture kind, Vector3 anchor);
    bool PressGizmo(EditorContext& context, Vector2 pointer);
    void UpdateGesture(EditorContext& context, const UI& ui, Vector2 pointer, bool inViewport,
                       bool pressed, bool held, bool cancel, bool ctrl);
    void CommitGesture(EditorContext& context);
    void CancelGesture(EditorContext& context);
    GroupTransform MoveGesture(EditorContext& context, const GroupTransform& transform);
    // One undo step; false when nothing could move (the message says why).
    bool TransformSelection(EditorContext& context, const GroupTransform& transform);
    MoveSet PrepareMove(const EditorContext& context) const;
    // Writes the moved objects into the document's scene in place (no undo
    // step) and gives the part of the transform that took effect.
    GroupTransform ApplyMove(EditorContext& context, const MoveSet& set,
                             const GroupTransform& transform);
    // Selection commands.
    bool RefuseLocked(const core::SceneDocument& document);
    void SelectInBox(const EditorContext& context);
    // Rename, context menu and flags.
    void BeginRename(const EditorContext& context, int id, bool inRow);
    void CommitRename(EditorContext& context);
    void OpenContextMenu(EditorContext& context, const UI& ui, Vector2 pointer);
    void SetObjectFlag(EditorContext& context, const std::vector<int>& ids, ObjectFlag flag,
                       bool value);
    // Re-parents and/or reorders objects, each keeping its place in the world.
    void MoveInHierarchy(EditorContext& context, const std::vector<int>& ids, int parent,
                         int anchor, ListPlace place);
    // Placement preview.
    void BeginPlacement(const std::vector<core::SceneObject>& objects,
                        std::vector<core::SceneJoint> joints);
    void NudgePlacement(const GroupTransform& transform);
    std::vector<core::SceneObject> PlacedObjects() const;
    bool PlacedPose(const EditorContext& context, const std::vector<core::SceneObject>& placed,
                    const core::SceneObject& object, core::ObjectPose& out) const;
    bool PlacementFits(const EditorContext& context) const;
    void CommitPlacement(EditorContext& context);
    void PlaceNow(EditorContext& context);
    // The viewport's drawing on top of the rendered world; inside the
    // overlay pass only.
    void Overlay(EditorContext& context);
    void DrawGizmo(EditorContext& context);
    void DrawPlacementPreview(EditorContext& context);
    // The viewport overlays of other tools that have no place of their own
    // in the overlay's order; called after the collision view and the joint
    // markers, before the grid.
    std::vector<std::function<void(EditorContext&)>> toolOverlays;
    // Counts the frame's synchronisations after live edits (which leave the
    // revision alone), so that what was measured on the scene can tell it is stale.
    std::uint64_t sceneGeneration = 0;
    // The pickable objects' world boxes, kept while the document's revision,
    // reset, the live-edit generation and the library's state stay as they
    // were; a pending refresh request bypasses it.
    struct PickCache {
        const core::SceneDocument* document = nullptr;
        std::uint64_t revision = 0, reset = 0, generation = 0, library = 0;
        std::size_t objects = 0, assets = 0;
        bool filled = false;
        std::vector<int> ids;
        std::vector<BoundingBox> boxes;
    };
    mutable PickCache pickCache;
    // The large-preview ghost: asset, model matrix, colour.
    std::function<void(const core::SceneAsset&, Matrix, Color)> ghostDraw;
    // ---- End of objects in the viewport. ----

    // ---- The open map kept safe: commits, saves, autosave, recovery and
    // the questions before leaving (document_save.cpp, prompts.cpp). ----
    // The open question as text; no buttons when none is open.
    struct Prompt {
        std::string title;
        std::vector<std::string> lines;
        std::vector<std::string> buttons;
    };
    // One undo step, or folded into the open field stroke while a field or
    // handle is dragged.
    void Commit(EditorContext& context, core::Scene&& scene, bool refreshTerrain);
    bool Save(EditorContext& context, ChangedMapSave changed = ChangedMapSave::Ask);
    // The answer to the question before replacing a map changed on disk;
    // a save on the way out of the map finishes or cancels that leave.
    void ResolveReplace(EditorContext& context, SessionReplaceChoice choice);
    // " Outro editor ...": the sentence added where a map is opened that
    // another running editor holds; empty when none does.
    std::string HeldNotice() const;
    // A question about the map takes the keys and the pointer: the open menu closes, typing
    // ends and a drag is dropped, so nothing under the question reacts while it is up.
    void ClearForQuestion();
    // Another editor or program wrote the map or world since this editor read or wrote
    // it: a client's save is refused with the way out, the person's opens the question.
    void MeetChangeOnDisk(ChangedMapSave changed);
    // The open world's folder name, as the questions about it say it.
    std::string WorldFolderName() const;
    bool SaveAs(EditorContext& context, std::filesystem::path target);
    bool SaveAs(core::World& world, const std::filesystem::path& target);
    void Autosave(EditorContext& context, float seconds);
    void OfferRecovery();
    void ResolveRecovery(EditorContext& context, SessionRecoveryChoice choice);
    void ResolveRecovery(core::World& world, SessionRecoveryChoice choice);
    void RequestLeave(EditorContext& context, SessionLeave kind, std::filesystem::path target,
                      core::Scene scene);
    void ResolveLeave(EditorContext& context, SessionLeaveChoice choice);
    void ResolveLeave(core::World& world, SessionLeaveChoice choice);
    void FinishLeave();
    bool CreateMapFile(const core::Scene& scene);
    void RequestClose(EditorContext& context);
    void RequestOpenMap(EditorContext& context, const std::filesystem::path& path);
    // Enter answers the open question's first button, Escape cancels a leave.
    void UpdatePrompt(EditorContext& context, const std::vector<int>* pressedKeys);
    void ChoosePrompt(EditorContext& context, int button);
    void ChoosePrompt(core::World& world, int button);
    Prompt CurrentPrompt(const EditorContext& context) const;
    // The open question's dialog: geometry in layout units, rebuilt each frame.
    struct PromptLayout {
        Rectangle panel;
        float inset = 16.0f;
        float headerTop = 0.0f;
        float bodyTop = 0.0f;
        float errorTop = 0.0f;
        float lineHeight = 20.0f;
        float errorLineHeight = 16.0f;
        std::vector<std::string> lines;
        std::vector<std::string> errorLines;
        std::vector<Rectangle> buttons;
    };
    PromptLayout LayoutPrompt(const Prompt& prompt, const UI& ui) const;
    // Draws the open question and answers a clicked button.
    void DrawPrompt(EditorContext& context, const UI& ui);
    // A button's centre in screen pixels, (-1, -1) when it is not shown.
    Vector2 TestPromptButton(const EditorContext& context, const UI& ui, int button) const;
    Vector2 TestPromptButton(const core::World& world, const UI& ui, int button);
    // Loads the recent list from `file` and remembers it for later stores;
    // false (and the file never written this run) when it cannot be read.
    bool LoadRecentMaps(const std::filesystem::path& file);
    // Puts the open map (`mapPath`) first in the recent list and stores the
    // list when it changed.
    void RememberRecentMap();
    // The same for another path.
    void RememberRecentMap(const std::filesystem::path& path);
    // Reads the open map's backup copies from disk into `backupList`, newest
    // first; none while backups are off.
    void RefreshBackups();
    // ---- End of the open map kept safe. ----

    // ---- The maps dialog: the maps beside the open one, and a form that
    // configures the open map or creates a new one (maps_dialog.cpp,
    // maps_dialog_drawing.cpp). ----
    // The dialog's geometry in layout units.
    struct MapsLayout {
        static constexpr float kRowHeight = 30.0f;  // a row of the maps list
        Rectangle dialog;
        Rectangle list;
        Rectangle form;   // the visible part of the form
        Rectangle apply;  // the apply button
        float contentHeight = 404.0f;
        int visibleRows = 0;  // whole rows that fit the list
    };
    // Opens (or reopens) the dialog in create mode or on the open map.
    void OpenMaps(EditorContext& context, bool newMap);
    // The dialog's keys, typing, paste, dropped files and wheel for one frame;
    // `input` null reads the input device.
    void UpdateMaps(EditorContext& context, const UI& ui, const EditorInput* input);
    // Validates the form, then creates the new map or applies it to the open
    // one as one undo step; the outcome is said on the status line.
    void ApplyMapForm(EditorContext& context);
    // The geometry for the UI's canvas, or for the screen without a UI.
    MapsLayout LayoutMaps(const UI* ui) const;
    // Screen centres of the apply button and of a list row ((-1, -1) when the
    // row does not exist or is scrolled out).
    Vector2 TestMapsApply(const UI& ui) const;
    Vector2 TestMapRow(const UI& ui, int row) const;
    void DrawMaps(EditorContext& context, const UI& ui);
    // ---- End of the maps dialog. ----

    // What the shell asks before its own keys and the terrain upkeep.
    bool OwnsKeyboard() const;
    bool DocumentGestureOpen() const;
    bool Busy() const;

    // ---- Per-frame input: the update, typing, shortcuts, the viewport's
    // pointer, the panel copy, the message log, script checks and replay
    // polling (editor_input.cpp, editor_typing.cpp, message_log.cpp,
    // script_checks.cpp, replay_poll.cpp). ----
    // One frame; `input` null reads the input device, else the injected frame
    // replaces it entirely.
    void Update(EditorContext& context, const UI& ui, float dt, const EditorInput* input);
    void Update(core::World& world, const UI& ui, float dt, const EditorInput* input);
    // 0 keep typing, 1 commit, 2 cancel, 3 the left button went down outside `box`.
    int TypeInto(std::string& text, std::size_t maxBytes, Rectangle box, const EditorInput* input);
    // The number field being typed takes the device's characters and keys.
    void TypeNumber();
    // The frame's key tests: false while the keyboard is taken.
    bool KeyPressedNow(int key) const;
    bool KeyDownNow(int key) const;
    // The panels' working copy of the scene and their single-object edits.
    core::Scene& PanelScene(EditorContext& context);
    // Applies one edited object: in place under the field stroke while a
    // field is dragged, else as one undo step without the joints it broke.
    void EditObject(EditorContext& context, const core::SceneObject& edited);
    // The message log.
    void NoteMessage();
    void Note(std::string text);
    // The history as "time  text" lines, newest first.
    std::string MessageLogText() const;
    void CopyMessageLog();
    void ClearMessageLog();
    // The dock panel "log": its header, "Copiar tudo", "Limpar" and the rows.
    void DrawLogPanel(EditorContext& context, const UI& ui, Rectangle area);
    Vector2 TestMessageBox() const;
    // Script checks and the game's script console.
    void CheckScripts(EditorContext& context, bool announce);
    void ReadScriptConsole(EditorContext& context, bool announce);
    // The quiet check, then the quiet console read.
    void QuietScriptChecks(EditorContext& context);
    // Turns a finished replay verification into the status sentence.
    void PollReplays();

    // ---- The dock panels "replays" and "scripts" (scripts_replays.cpp). ----
    void DrawReplaysPanel(EditorContext& context, const UI& ui, Rectangle area);
    void DrawScriptsPanel(EditorContext& context, const UI& ui, Rectangle area);
    bool replaysListed = false;  // the replay list is current

    // ---- The physics laboratory's tab (physics_lab_tab.cpp). ----
    // Opens (or reopens) the tab on the map's physics settings.
    void OpenPhysicsLab(EditorContext& context);
    void ClosePhysicsLab();
    // Writes the lab's settings into the map as one undo step.
    void ApplyLabToMap(EditorContext& context);
    // The lab goes back to the map's settings, its bodies kept.
    void RevertLabSettings();
    // Draws the tab over the map view and carries out its close and apply.
    void DrawPhysicsLab(EditorContext& context, const UI& ui);
    // Renders the lab's stage; called before the toolkit's 2D pass.
    void RenderPhysicsLabStage();

    // ---- The in-editor simulation (physics_simulation.cpp). ----
    void SetSimulating(EditorContext& context, bool on);
    void ResetSimulation(EditorContext& context);
    void StepSimulation(EditorContext& context, float dt);
    void ApplySimulatedPoses(EditorContext& context);

    // ---- The physics panel in the tools panel, with its joints section
    // (physics_panel.cpp, physics_joints_panel.cpp). ----
    // Enters the "Física" mode; in it already, only shows the tools panel.
    void OpenPhysics(EditorContext& context);
    // Draws the panel and commits what its controls changed this frame.
    void DrawPhysicsPanel(EditorContext& context, const UI& ui);
    // The group "Juntas": edits `scene` (the panel scene) and sets `changed`
    // for every joint change; the panel commits afterwards.
    void DrawJointsSection(EditorContext& context, const UI& ui, PropertyForm& form,
                           core::Scene& scene, bool& changed);

    // ---- The physics mode's joints in the viewport (joint_gizmo.cpp). ----
    // The selected joint's gizmo replaces the object gizmo while this holds.
    bool JointGizmoShown(const EditorContext& context) const;
    // The selected joint's world anchor and its object's three unit axes.
    bool JointFrame(const EditorContext& context, Vector3& anchor,
                    std::array<Vector3, 3>& axes) const;
    // Arrow 0, 1 or 2 under the window pixel, -1 for none.
    int HitJointHandle(const EditorContext& context, Vector2 point) const;
    // True when the press opened the joint gesture (nothing else sees it then).
    bool PressJointGizmo(EditorContext& context, Vector2 point);
    void UpdateJointGesture(EditorContext& context, Vector2 point, Ray ray, bool held, bool snap);
    void EndJointGesture(EditorContext& context, bool pickAxis);
    void CancelJointGesture(EditorContext& context);
    void DrawJointMarkers(EditorContext& context);
    void DrawJointGizmo(EditorContext& context);

    struct InputFrame {
        const EditorInput* input = nullptr;
        bool keyboardTaken = false;
        bool leftPressed = false, leftHeld = false;
        bool rightPressed = false, rightHeld = false;
        bool middlePressed = false, middleHeld = false;
        Vector2 pointer, movement;
        float wheel = 0.0f;
        bool overViewport = false;
        bool rowDragTook = false;
    } frameInput;
    Vector2 rightPressPoint;
    bool rightMoved = false, contextMenuCandidate = false;
    bool pointerOnGround = false;
    Vector3 pointerGround, brushPoint;
    bool continuousPaint = true;
    int gizmoHover = 0, jointHover = -1;
    bool placementOnGround = false, placementFits = false;
    Vector2 placementPoint;
    bool ctrlHeld = false, shiftHeld = false;
    bool hasScripts = false;
    // A right click that opens the viewport's context menu at its point.
    bool contextMenuRequested = false;
    Vector2 contextMenuPoint;
    bool escUsed = false;    // an Esc that closed a menu this frame
    bool fieldDrag = false;  // the widget drag edits a field
    Rectangle folderNameRect, renameRect, outlinerSearchRect, presetNameRect;  // pixels
    Rectangle viewerStage;                                                     // layout units
    // Starts one background import of model files into the library.
    void ImportModels(EditorContext& context, const std::vector<std::filesystem::path>& files);
    // Puts the outcome of each import job that ended into the status.
    void FollowImports(EditorContext& context);

    // ---- Lakes, rivers, waterfalls and feature points in the viewport
    // (lake_editing.cpp, waterfall_tools.cpp, features.cpp). ----
    // The water tab's selected lake or river in that scene, or null.
    core::WaterBody* SelectedLake(core::Scene& scene) const;
    const core::WaterBody* SelectedLake(const core::Scene& scene) const;
    // One frame of the handle gesture of the selected lake or river: `over`
    // the pointer is on the viewport and free for it; `pressed` the left
    // button went down; `held` it is down; `deletePressed` Delete this frame.
    void UpdateLakeEditing(EditorContext& context, const UI& ui, Vector2 pointer, bool over,
                           bool pressed, bool held, bool deletePressed);
    void LakeOverlay(EditorContext& context);
    // Screen position of a handle of the selected body, (-1, -1) when none.
    Vector2 TestLakeHandle(const EditorContext& context, const UI& ui, std::size_t index,
                           bool midpoints) const;
    // A press on the ground while placement is armed moves the outlet.
    void PlaceWaterfall(EditorContext& context);
    void WaterfallOverlay(EditorContext& context);
    // One frame of the point gesture of the selected road, region or area.
    void UpdateFeatureEditing(EditorContext& context, const UI& ui, Vector2 pointer, bool over,
                              bool pressed, bool held, bool deletePressed);
    void FeatureOverlay(EditorContext& context);
    Vector2 TestFeatureHandle(const EditorContext& context, const UI& ui, std::uint64_t index,
                              bool midpoint) const;
    Vector2 TestFeatureHandle(const core::World& world, const UI& ui, std::uint64_t index,
                              bool midpoint);
    // The water and layout tabs' frame: finishes their drags whenever their
    // tab is not shown, then runs the gesture of the tab that is.
    void UpdateShapeTools(EditorContext& context, const UI& ui);
    // The three overlays above, in their order.
    void ShapeOverlays(EditorContext& context);
    // The water tab's sections, drawn into the panels' working copy of the
    // scene at the layout row `y` (advanced); each returns whether it changed
    // the copy. The tab reports the waterfalls group's change apart, as it
    // needs no terrain refresh.
    bool DrawLakesPanel(const UI& ui, core::Scene& scene, float& y);
    bool DrawWaterBodyEditing(const UI& ui, core::Scene& scene, float& y);
    bool DrawWaterfallsPanel(const UI& ui, core::Scene& scene, float& y);
    bool DrawWaterTab(const UI& ui, core::Scene& scene, float& y, bool& waterfallsChanged);
    // The water tab's form over the tool width at `y`, recording into the
    // terrain panel's records; and the tab's rows drawn into it. Without a
    // context the material importers are shown disabled.
    TerrainForm WaterTabForm(const UI& ui, float y);
    bool WaterTabRows(EditorContext* context, const UI& ui, TerrainForm& form, core::Scene& scene,
                      bool& waterfallsChanged);
    // The layout tab at `y` (advanced) on the panels' working copy: true when
    // an edit changed it; `commitRequest` is set (never cleared) when a
    // generator ran or a house was made, which may change the terrain.
    bool DrawFeaturesPanel(EditorContext& context, const UI& ui, core::Scene& scene, float& y,
                           bool& commitRequest);
    // The tool panel's body for the water and layout tabs: the terrain panel
    // on those tabs.
    void DrawShapeTabs(EditorContext& context, const UI& ui);
    // ---- End of the viewport's shape tools. ----

    // ---- The content panel: listing, favourites and recents, placing,
    // folders and the import and grouping jobs (library_*.cpp). ----
    std::vector<std::string> CategoryList(const EditorContext& context) const;
    void SelectCategory(const EditorContext& context, const std::string& folder);
    int AssetIndex(const EditorContext& context, const std::string& id) const;
    // The ready, type and size filters of the panel.
    bool PassesAssetFilters(const core::SceneAsset& entry) const;
    // The catalogue indices the content view shows, in display order.
    std::vector<int> FilteredAssets(const EditorContext& context) const;
    std::vector<int> FilteredAssets(const core::AssetLibrary& assets) const;
    // Reads both asset lists from the settings folder; false when one was refused.
    bool LoadAssetLists(const std::filesystem::path& folder);
    void ToggleFavorite(const std::string& id);
    void FavoriteSelectedAssets(EditorContext& context);
    // Places the asset now, or once its model arrives; records it in the recents.
    void PickAsset(EditorContext& context, int index);
    // Starts the placement preview of a loaded entry (a character when asked).
    void BeginAssetPlacement(EditorContext& context, int index, bool character);
    // Every frame: keeps the preview's models coming and ends an awaited load.
    void FollowLibraryLoads(EditorContext& context);
    // The awaited asset is to be placed as a character.
    bool pendingCharacter = false;
    // Where a new folder goes: the open library folder, else the library root.
    std::filesystem::path FolderDirectory(const EditorContext& context) const;
    // The category row's text when it names a library folder, else empty.
    std::string LibraryFolderAt(const EditorContext& context, int row) const;
    void CreateFolder(EditorContext& context);
    // Commits the name bar by its mode (new folder, rename folder, new folder
    // for the selection, rename package).
    void CommitFolderName(EditorContext& context);
    void SelectFolderAssets(EditorContext& context, const std::string& folder);
    void MoveSelectedAssets(EditorContext& context, const std::string& folder);
    // Starts the grouping of the placed group under that root object.
    void ComposeGroup(EditorContext& context, int rootId);
    // Puts the outcome of each grouping job that ended into the status.
    void FollowComposes(EditorContext& context);
    // The import cards in the lower right corner of the view, with Cancelar.
    void DrawImportProgress(EditorContext& context, const UI& ui, Rectangle view);
    // A click on the tile at `position` of the filtered list: Ctrl toggles,
    // Shift takes the range from the current asset, a plain click picks the
    // asset, and a second plain click within 0.4 s opens the viewer instead.
    void ClickAssetTile(EditorContext& context, const std::vector<int>& filtered, int position,
                        bool ctrl, bool shift, bool injected, double now);
    // The content panel "conteudo": header, folder column, tiles, bottom line.
    void DrawAssets(EditorContext& context, const UI& ui);
    // The panel's regions, each drawn by DrawAssets in its order
    // (library_panel.cpp, library_header.cpp, library_content.cpp, library_bottom.cpp).
    void DrawAssetHeader(EditorContext& context, const UI& ui, float width,
                         const std::vector<std::string>& categories);
    void DrawAssetCrumbs(EditorContext& context, const UI& ui, float R, float searchX,
                         const std::vector<std::string>& categories);
    void DrawAssetNameBar(EditorContext& context, const UI& ui, float width, float y);
    void DrawAssetFolders(EditorContext& context, const UI& ui,
                          const std::vector<std::string>& categories);
    void DrawAssetContent(EditorContext& context, const UI& ui, const std::vector<int>& filtered);
    void DrawAssetBottomLine(EditorContext& context, const UI& ui,
                             const std::vector<int>& filtered);
    // The bar for a set of chosen assets, in the bottom line's place.
    void DrawAssetSelectionBar(EditorContext& context, const UI& ui, float width, float height);
    // The drag of the selection: its start, its tag and its drop.
    void DrawAssetDrag(EditorContext& context, const UI& ui,
                       const std::vector<std::string>& categories);
    // The ready-only, type or size filter is on.
    bool AssetFiltersOn() const;
    // Screen probes (pixels; (-1, -1) when not shown): a folder row's centre,
    // an asset's tile and its star.
    Vector2 TestLibraryFolderRow(EditorContext& context, const UI& ui, const std::string& folder);
    Vector2 TestAssetTile(EditorContext& context, const UI& ui, const std::string& id);
    Vector2 TestAssetFavorite(EditorContext& context, const UI& ui, const std::string& id);
    // The drawn tile of an asset of the filtered list, or the zero rectangle.
    Rectangle TestedTile(EditorContext& context, const std::string& id) const;
    // ---- End of the content panel. ----

    // ---- Sky presets and environment commands (environment.cpp). ----
    // The first preset the environment matches (hour, light, atmosphere, fog,
    // fog height and rain within 0.001), or -1.
    int EnvironmentPreset(const core::Environment& environment) const;
    // One undo step; the panorama, wind, sun arc and light colour stay.
    void ApplyEnvironmentPreset(EditorContext& context, int index);
    void SetNight(EditorContext& context, bool night);
    // Enters the environment mode (despite the name it never leaves it).
    void ToggleEnvironment(EditorContext& context);
    void PickSkybox(EditorContext& context);
    // Imports the first file as the map's panorama.
    void ImportSkybox(EditorContext& context, const std::vector<std::filesystem::path>& paths);
    // The environment mode's left panel (environment_panel.cpp); its edits of
    // the map's environment are one undo step a click or a drag.
    void DrawEnvironmentPanel(EditorContext& context, const UI& ui);
    // Commits the working copy's environment, with the night flag its sun
    // gives, onto the document's scene.
    void CommitEnvironment(EditorContext& context, core::Scene& scene);
    // ---- End of the environment commands. ----

    // ---- The terrain debug view (terrain_debug.cpp); its mode is `terrainColoring`. ----
    static Color TerrainDebugColor(int mode, float value);
    static Color WeightColor(const std::array<float, 4>& weights, int count);
    static float SlopeDegrees(const core::Terrain& terrain, int x, int z);
    // Builds or refreshes the mesh for the terrain and mode; false without cells.
    bool BuildTerrainDebug(EditorContext& context);
    // Drawn by the overlay pass in the terrain modes while a mode is chosen.
    void DrawTerrainDebug(EditorContext& context);
    void DrawTerrainDebugLegend(EditorContext& context, const UI& ui, Rectangle view);
    void ReleaseTerrainDebug();
    TerrainDebugState terrainDebug;
    // ---- End of the terrain debug view. ----

    // ---- The asset viewer (viewer.cpp). ----
    // Opens the viewer on a catalogue index; an index outside it is ignored.
    void OpenViewer(EditorContext& context, int index);
    // Rebuilds the details from the viewed entry.
    void FillViewerInfo(EditorContext& context);
    // The stage and side panel in layout units, from the viewport area.
    Rectangle ViewerStage() const;
    Rectangle ViewerPanel() const;
    // Draws the whole viewer over the viewport area and answers its buttons.
    void DrawViewer(EditorContext& context, const UI& ui);
    // ---- End of the asset viewer. ----

    // ---- The object panels: the inspector ("detalhes"), the left tool
    // panel with the object tools and the character panel (inspector*.cpp,
    // object_tools_panel.cpp, characters.cpp). ----
    // Draws the inspector in the panel's scrolled copy; returns (and keeps)
    // its content height.
    float DrawInspector(EditorContext& context, const UI& ui);
    // The left panel of the current mode, the object tools and the character panel.
    void DrawLeftPanel(EditorContext& context, const UI& ui);
    void DrawObjectTools(EditorContext& context, const UI& ui);
    void DrawCharacterPanel(EditorContext& context, const UI& ui);
    // Places a library character: at once when loaded, else once it arrives.
    void PlaceCharacter(EditorContext& context, int index);
    InspectorState inspector;
    ObjectToolsState objectTools;
    CharacterGroups characterGroups;
    // ---- End of the object panels. ----

private:
    void UpdateFrame(EditorContext& context, const UI& ui, float dt, const EditorInput* input);
    void SynchronizeWorld(EditorContext& context);
    // A left press this frame on the hierarchy's search field as last drawn.
    bool PressOnHierarchySearch(const UI& ui, const EditorInput* input) const;
    void RouteDroppedFiles(EditorContext& context, const std::vector<std::filesystem::path>& files);
    void UpdateViewer(EditorContext& context, const UI& ui);
    bool RunShortcuts(EditorContext& context, const UI& ui, float dt);
    void EscapeChain(EditorContext& context);
    void NudgeKeys(EditorContext& context);
    Ray PointerRayAt(const UI& ui, Vector2 pointer) const;
    void PointerCamera(EditorContext& context, const UI& ui, float dt);
    void PointerTools(EditorContext& context, const UI& ui, float dt);
    void TerrainPointer(EditorContext& context, const UI& ui, float dt);
    void CommitRenameNow(EditorContext& context);
    void CommitFolderNameNow(EditorContext& context);
    void SelectSearchMatches(EditorContext& context);
    void SaveBrushPresetNow();
    void CommitPanelName(EditorContext& context);
    int AssetCount(EditorContext& context) const;

public:
    std::string RampReadout(const EditorContext& context) const;
    // ---- End of per-frame input. ----

    // ---- Members, in declaration order. ----
    EditorFiles files;
    EditorPreviews previews;
    std::unique_ptr<EditorContext> context;
    tk::DockLayout dock;
    std::array<std::string, 4> dockTitles;
    Vector2 screenSize{1440.0f, 900.0f};
    Rectangle documentTabsArea;
    float documentTabsWidth = 0.0f;
    tk::DockChrome chrome;
    float toolScroll = 0.0f, detailsScroll = 0.0f, toolContentHeight = 0.0f,
          detailsContentHeight = 0.0f, mapsFormScroll = 0.0f;
    bool splitterDrag = false;
    std::vector<PanelView> panelAreas;
    Rectangle viewportRect;
    bool aboutOpen = false;
    tk::ScrollState logScroll, scriptsScroll, replaysScroll;
    OutlinerState outliner;
    // ---- The hierarchy panel (outliner.cpp, outliner_panel.cpp, outliner_input.cpp). ----
    // The label of a row: the name, else the library's asset name, else the asset id.
    std::string OutlinerLabelOf(const EditorContext& context,
                                const core::SceneObject& object) const;
    bool MatchesSearch(const EditorContext& context, const core::SceneObject& object) const;
    void SetAllCollapsed(const core::Scene& scene, bool collapse);
    void SelectSearchResults(EditorContext& context);
    // The list under the panel's 56-unit header, in layout units.
    Rectangle OutlinerListArea() const;
    UI OutlinerUI(const UI& panel) const;
    // Rebuilds the tree, opens the active object's ancestors, walks the rows
    // and scrolls the active row into view.
    void BuildOutlinerRows(const EditorContext& context, float visibleHeight, bool terrainRow);
    // The same with the library's asset names given (null: no such asset).
    void BuildOutlinerRows(const core::Scene& scene,
                           const std::function<const std::string*(const std::string&)>& assetName,
                           float visibleHeight, bool terrainRow);
    // Row selection (Ctrl toggles, Shift takes the range from the anchor).
    void SelectRow(EditorContext& context, int id, bool ctrl, bool shift);
    // Up (-1) and Down (+1); Left (-1) and Right (+1) through the tree.
    void StepRow(EditorContext& context, int step, bool shift);
    void StepIntoTree(EditorContext& context, int direction);
    // The row press, drag and drop machine; true only when it cancelled a drag.
    bool UpdateRowDrag(EditorContext& context, Vector2 point, bool pressed, bool held, bool cancel);
    OutlinerDrop DropAt(const EditorContext& context, Vector2 point) const;
    // Re-parents and places the objects in the list as one undo step.
    void MoveRows(EditorContext& context, const std::vector<int>& ids, int parent, int anchor,
                  OutlinerDropPlace place);
    void DrawOutliner(EditorContext& context, const UI& ui);
    // Screen centre of an object's row name as last drawn, or (-1, -1).
    Vector2 TestHierarchyRow(int id) const;
    int rowClickId = 0;                     // the object of the last row press
    double rowClickTime = 0.0;              // wall clock seconds of that press
    OutlinerTree outlinerTree;              // as last built
    std::vector<OutlinerRow> outlinerRows;  // as last walked
    std::vector<Rectangle> toolbarLayout;
    std::array<std::string, 10> statusTexts;
    std::array<Rectangle, 10> statusRects{};
    std::array<std::string, 3> chromeTexts;
    std::string titleText;
    std::vector<Rectangle> menuBarLayout;
    int openSubmenu = -1;
    std::string tooltipText;
    Vector2 tooltipAnchor;
    ViewportCamera camera;
    std::array<CameraBookmark, 9> bookmarks{};
    std::filesystem::path bookmarksPath;
    bool bookmarksReadable = true;
    std::vector<Rectangle> viewportChromeLayout;
    // Walk mode: the walker's feet, fall speed and ground flag, and its fixed
    // body (radius 0.3, height 1.8, step 0.35, jump speed 6.5).
    bool walking = false;
    bool showCollision = false;  // only the command dispatcher switches it
    core::physics::Walker walker;
    core::physics::Body walkerBody;
    bool panning = false, orbiting = false;
    GestureState gesture;
    JointGestureState jointGesture;  // while gesture.gestureKind is JointGestureKind
    std::uint64_t syncedRevision = 0;
    std::array<std::filesystem::path, 2> viewerPaths;
    ViewerState viewer;
    LibraryState library;
    CharacterPanelState characterPanel;
    InspectorGroups inspectorGroups;
    TerrainPanelState terrain;
    DocumentStroke waterStroke;
    WaterfallPanelState waterfallPanel;
    FeaturesPanelState features;
    EnvironmentPanelState environmentPanel;
    std::vector<std::uint64_t> importJobs, composeJobs;
    int terrainTool = 0;
    int textField = -1;  // none
    std::string textBuffer;
    bool terrainMode = false, charactersMode = false, brushHover = false;
    std::vector<std::string> recentMaps;
    std::filesystem::path recentMapsPath;
    bool recentMapsReadable = true;
    struct PaletteState {
        bool paletteOpen = false;
        std::string paletteQuery;  // at most 64 bytes
        int paletteSelected = 0;
        int paletteFirst = 0;
        Rectangle paletteRect;
        std::vector<Rectangle> paletteRows;
    } palette;
    struct ShortcutsState {
        bool shortcutsOpen = false;
        Rectangle sheet;  // screen pixels, as last drawn
        std::string filter;
        tk::ScrollState scroll;
    } shortcuts;
    struct HistoryPanelState {
        std::vector<std::string> list;
        std::vector<Rectangle> rows;
        struct RevertButton {
            std::uint64_t id = 0;
            Rectangle rect;  // screen pixels
        };
        std::vector<RevertButton> buttons;  // drawn last frame
        Rectangle rect;                     // screen pixels
        tk::ScrollState scroll;
    } historyPanel;
    std::vector<MessageEntry> messages;
    std::string lastMessage;
    double lastMessageTime = -10.0;
    Rectangle messageBox;
    TerrainBrushController brushes;
    bool environmentMode = false, physicsMode = false;
    PhysicsPanelState physicsPanel;
    std::unique_ptr<PhysicsLab> lab;
    bool labOpen = false;
    Rectangle labRect;
    MapsDialogState mapsDialog;
    std::vector<MapEntry> mapsList;
    EditorSession session;
    struct MenuState {
        int openMenu = -1;  // none
        bool menuFromKeyboard = false;
        std::vector<Rectangle> rows;
    } menus;
    float uiScale = 1.0f;
    Widgets widgets;
    bool syncRequested = false;
    DocumentStroke fieldStroke;
    core::Scene panelScene;
    const core::SceneDocument* panelSceneDocument = nullptr;
    std::uint64_t panelSceneRevision = 0;
    bool panelSceneClean = false;
    bool pointerOverPanels = true;
    struct StatusCache {
        bool pointerOnGround = false;
        Vector3 pointerGround;
        int objects = 0;
        int selected = 0;
    } statusCache;
    authoring::AuthoringService* authoring = nullptr;
    authoring::WorldSession* worldSession = nullptr;
    float autosaveClock = 0.0f;
    struct Steps {
        float nudge = 0.0f;
        float move = 0.5f;
        float turn = 0.2617994f;  // 15 degrees
        float scale = 0.1f;
    } steps;
    struct ShellRequests {
        bool customFrame = true;  // the title bar's first flag
        bool maximized = false;
        bool quit = false;
        bool fullscreen = false;
        bool minimize = false;
        bool toggleMaximize = false;
        bool graphicsDialog = false;
        bool performance = false;
        bool wholeMap = false;
        bool openPhysicsRequest = false;
        bool openLabRequest = false;
        bool closeRequest = false;
        bool recordRequest = false;
        bool watchRequest = false;
        std::filesystem::path watchPath;
        bool newWorldRequest = false;
        bool convertWorldRequest = false;
        bool stopAiRequest = false;
        bool screenshotRequest = false;
        bool mapImageRequest = false;
        bool introRequest = false;
        bool stopPlayRequest = false;
    } shellRequests;
    Selection selection;
    int transformTool = 1;  // move
    std::filesystem::path mapToOpen;
    bool uiTextFocus = false;
    bool assetStudioRequest = false;
    std::string assetStudioAsset;
    std::filesystem::path revealPath;
    ReplaySession replays;
    struct ScriptsState {
        ScriptTools tools;
        std::vector<std::string> issues;
        bool issuesFresh = false;
        std::vector<std::string> console;
        bool consoleSeen = false;
    } scripts;
    struct ReplaysPanelState {
        std::vector<ReplayEntry> list;
        int selection = -1;
        std::filesystem::path folder;
    } replaysPanel;
    bool showGrid = true;
    bool snapping = true;
    bool playRequested = false;
    bool mapWritable = true;
    // While mapWritable is false because the map's file or its folder could
    // not be read, not because the file was read and is no map: one sentence
    // that names it and says why. That file is intact, and nothing may
    // replace it in this run.
    std::string mapUnreadable;
    bool mapFolderUnreadable = false;  // that sentence is about the folder of maps
    // What the editor says on entering a map whose saving is blocked, and
    // what a refused save of a map that could not be read says.
    std::string SaveBlockedNotice() const;
    std::string UnreadableMapRefusal() const;
    // Puts a start-up's word about the map first: in place of the greeting,
    // before the notes the project's lists left.
    void SayFirst(const std::string& sentence);
    // Another running editor had the open map open when this one entered it.
    bool mapHeldElsewhere = false;
    // The last save stopped at a map file changed on disk; nothing was written.
    bool saveFoundChange = false;
    bool thinGrid = true;
    // The viewport's ground grid, rebuilt only when what it is built from changes.
    GridCache gridCache;
    std::filesystem::path workingFolder;
    std::filesystem::path programFolder;
    std::filesystem::path mapPath = "maps/mundo.scene";
    static constexpr const char* kGreeting = "Selecione um objeto ou escolha um asset no catálogo.";
    std::string status = kGreeting;
    std::function<void()> overlayHook;
    // A dialog of the shell's own, drawn after the modal layers and before the
    // popups and the tooltip, so that its blocking and tooltips join the frame.
    std::function<void()> dialogHook;
    bool measuring = false;
    std::vector<ControlAnchor> anchors;

    // Shell state the loop reads and writes beside the members above.
    bool interactive = false;
    bool customFrameSetting = true;
    bool introSetting = false;
    bool viewportSound = true;
    bool aiMayEdit = true;
    std::string aiActivity;
    bool playRunning = false;
    std::filesystem::path runtimeProgram;
    ShadingView shadingView = ShadingView::Lit;
    int shoreChannel = 0;
    float uiScaleSetting = 0.0f;  // 0: follow the monitor
    float effectiveScale = 1.0f;
    Rectangle viewportPixels;
    Rectangle viewerPanelRect;         // the asset viewer's side panel
    float viewerContentHeight = 0.0f;  // measured by the viewer's last draw
    float outlinerContentHeight = 0.0f;
    bool documentChanged = false;
    bool graphicsDialogOpen = false;
    bool performanceOpen = false;
    // The frame's figures for the performance readout, filled by the shell
    // before each draw (graphics_panel.h).
    PerformanceReadout performanceReadout;
    bool labAtStart = false;

    // The frame's chrome: control rectangles (layout units) kept for the
    // probes and the window frame.
    struct BarRects {
        Rectangle save, undo, redo, snap, search, run, runOptions;
        std::array<Rectangle, 4> tools{};
        std::array<Rectangle, 6> menuTitles{};
        std::array<Rectangle, 6> openers{};        // menus 10, 22, 23, 6, 8, 7
        std::array<Rectangle, 3> windowButtons{};  // pixels, as the title bar gives them
        Rectangle dragArea;                        // pixels
    } barRects;
    Rectangle tooltipRect;        // the last tooltip shown
    Rectangle contentMenuButton;  // the content panel's menu button, in its copy's units
    Rectangle statusMessagePixels, statusStopAi;
    std::string viewportHintText, viewportBadgeText;  // as drawn last frame
};

}  // namespace quorin::editor
