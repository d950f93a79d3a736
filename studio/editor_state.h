#pragma once
// The editor object's panel and tool states. The shell reads and resets the
// fields named here; the tools that fill the rest of each state grow them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene.h"
#include "core/scene/scene_document.h"
#include "studio/documents/editor_session.h"
#include "studio/viewport/object_gizmo.h"

namespace quorin::core {
struct ReplayReport;
struct MaterialImport;
struct PlantImport;
struct PlantModelImport;
struct PlantModelSet;
}  // namespace quorin::core

namespace quorin::editor {

struct BrushSettings;
struct TerrainEffects;

// A continuous edit (brush stroke, slider drag, handle drag): the gesture
// edits the document's current scene in place, frame after frame, without
// history; `working` keeps the scene as it was when the edit began, and
// Finish puts it back and applies the edited scene once, so that one undo
// returns to the start.
struct DocumentStroke {
    bool open = false;
    core::Scene working;  // the starting scene while open; empty otherwise

    // Pins the document and keeps its current scene; nothing while open, so a
    // stroke begun twice still undoes to where it first began.
    void Begin(const core::SceneDocument& document);
    // Closes the stroke as one undo step (none when the document refuses the
    // edited scene or finds it unchanged: it then keeps the starting scene).
    // True when a stroke was open, whatever the document answered.
    bool Finish(core::SceneDocument& document);
    // Forgets the stroke without touching the document.
    void Drop();

    // Every stroke edits in place; kept for the callers that still ask.
    bool inPlace = false;
    void BeginInPlace(const core::SceneDocument& document);
};

// The editor's file services: the two folders its pickers and files search.
struct EditorFiles {
    std::filesystem::path workingFolder;
    std::filesystem::path programFolder;

    // ---- Text files and new maps (editor_files.cpp). ----
    enum class TextReadResult : int { Missing = 0, Read = 1, Unreadable = 2 };
    // The whole file as raw bytes; a missing path is told from one that
    // exists but cannot be read (`text` untouched unless Read). Only a
    // regular file of at most `limit` bytes is read: a folder, FIFO or
    // device (never opened, so never waited on) or a larger file is
    // Unreadable, logged as a warning, and `refusal` (when given) gets the
    // sentence that says why; it is left empty for other unreadable files.
    TextReadResult ReadText(const std::filesystem::path& path, std::uint64_t limit,
                            std::string& text, std::string* refusal = nullptr) const;
    // The whole file through the durable replace; the old file survives a failure.
    bool WriteText(const std::filesystem::path& path, const std::string& text,
                   std::string& error) const;
    // Writes `scene` as the first free "mapa_N.scene" (1..99999) beside `anchor`.
    bool CreateMap(const std::filesystem::path& anchor, const core::Scene& scene,
                   std::filesystem::path& created, std::string& error) const;
    // The system's save picker over the editor window, opening on `suggested`;
    // empty when cancelled, and `error` says why when it could not ask.
    std::filesystem::path PickSceneDestination(const std::filesystem::path& suggested,
                                               std::string& error) const;

    // ---- Terrain files (terrain_files.cpp): pickers owned by the editor
    // window and the imports into the project's terrain folder. ----
    std::filesystem::path terrainFolder;  // the project's "assets/terrain"
    std::filesystem::path PickHeightmap(std::string& error) const;
    std::filesystem::path PickHeightmapDestination(const std::filesystem::path& suggested,
                                                   std::string& error) const;
    bool ImportHeightmap(const std::filesystem::path& path, core::Terrain& terrain, float black,
                         float white, std::string& error) const;
    bool ExportHeightmap(const std::filesystem::path& path, const core::Terrain& terrain,
                         float& black, float& white, std::string& error) const;
    std::vector<std::filesystem::path> PickMaterialFiles(bool several, std::string& error) const;
    bool ImportMaterial(const std::vector<std::filesystem::path>& paths, int slot,
                        core::MaterialImport& out, std::string& error) const;
    // Stores the named terrain image with its green channel inverted.
    bool FlipNormalMap(const std::string& name, std::string& newName, std::string& error) const;
    std::vector<std::filesystem::path> PickPlantFiles(std::string& error) const;
    // The system's multi-file picker for model files (empty when cancelled).
    std::vector<std::filesystem::path> PickModelFiles(std::string& error) const;
    bool ImportPlantAtlas(const std::vector<std::filesystem::path>& paths, core::PlantImport& out,
                          std::string& error) const;
    bool ImportPlantModels(const std::vector<std::filesystem::path>& paths, int room,
                           core::PlantModelSet& out, std::string& error) const;
    bool ImportPlantModel(const std::vector<std::filesystem::path>& paths,
                          core::PlantModelImport& out, std::string& error) const;

    // ---- Map listing (map_listing.cpp). ----
    // One map file or partitioned-world folder of a listing.
    struct MapFile {
        std::filesystem::path path;  // the ".scene" file or the world folder
        std::string label;           // the map's or world's name, or the file name marked
        bool valid = false;          // read as a scene, or the world's manifest read
    };
    // The maps and worlds directly inside `folder`, sorted by path; never fails
    // (unreadable entries are marked, an unreadable folder lists nothing).
    std::vector<MapFile> ListMaps(const std::filesystem::path& folder) const;

    // ---- The building kit (editor_kit.cpp). ----
    // Compiles the kit's pieces into "assets/biblioteca/quorin_kit" of the
    // working folder, their sources written in the private temporary folder
    // "quorin-kit-fontes"; the installed package ids go to `installed`.
    bool InstallBuildingKit(std::vector<std::string>& installed, std::string& error) const;

    // ---- Library folders (library_folders.cpp). ----
    // Makes parent/name after the library's folder-name rules; false with `error`.
    bool CreateLibraryFolder(const std::filesystem::path& parent, const std::string& name,
                             std::string& error) const;
    // The folder below `root` as '/'-joined UTF-8; empty when it is not below it.
    std::string RelativeFolder(const std::filesystem::path& folder,
                               const std::filesystem::path& root) const;

    // ---- Sky panoramas (environment.cpp). ----
    // The native picker for a panorama; empty when cancelled, `error` when it failed.
    std::filesystem::path PickSkybox(std::string& error) const;
    // Copies the image into `terrainFolder` under a name a map may carry
    // (lower-case letters, digits, '.' and '_'); false with `error`.
    bool ImportSkybox(const std::filesystem::path& file, const std::filesystem::path& terrainFolder,
                      std::string& name, std::string& error) const;
};

// Where a dragged row would land: 0 none, 1 inside, 2 before, 3 after, 4 root.
enum class OutlinerDropPlace : int { None = 0, Inside = 1, Before = 2, After = 3, Root = 4 };

struct OutlinerDrop {
    int target = 0;
    OutlinerDropPlace place = OutlinerDropPlace::None;
    bool valid = false;
};

// The visibility and lock buttons of one fully visible row, in screen pixels.
struct OutlinerToggleRects {
    int id = 0;
    Rectangle shownRect{};
    Rectangle lockRect{};
};

// The hierarchy panel's state. Nothing of it is saved with the map; the
// rectangles and row lists are those of the last draw, which the input
// handled before the next draw tests.
struct OutlinerState {
    union {
        float scroll = 0.0f;  // layout units; 0 shows the first row at the top
        float outlinerScroll;
    };
    float contentHeight = 0.0f;
    std::string search;  // at most 64 bytes when typed
    union {
        bool searchFocused = false;
        bool outlinerSearchTyping;
    };
    Rectangle searchRect{};
    std::vector<int> rowIds;
    int anchorId = 0;    // where Shift ranges start
    int revealedId = 0;  // 0 asks for a reveal on the next draw
    union {
        bool keyboardFocus = false;  // the arrow keys act on the list
        bool outlinerFocus;
    };
    int cursor = -1;
    std::set<int> collapsed;  // ids whose children are hidden
    std::vector<std::pair<int, Rectangle>> expanderRects;
    int pressedId = 0;
    int pendingId = 0;
    Vector2 pressPosition{};
    union {
        bool dragging = false;
        bool rowDrag;
    };
    int dropTarget = 0;
    int dropPlace = 0;  // an OutlinerDropPlace value
    bool dropValid = false;
    std::vector<int> draggedIds;
    std::vector<std::pair<int, Rectangle>> rowRects;
    Rectangle listRect{};
    Rectangle emptyRect{};
    std::vector<std::pair<int, Rectangle>> nameRects;
    std::vector<OutlinerToggleRects> toggleRects;
};

// The objects that move when the selection moves (selected objects without a
// selected ancestor) with their starting state; made once per gesture or
// command, and every live frame is recomputed from `saved` and `proxies`.
struct MoveSet {
    std::vector<int> ids;
    std::vector<core::SceneObject> before;

    // An object hanging below moving object k, as a point in k's frame.
    struct Attached {
        std::uint64_t k = 0;
        Vector3 point;
    };
    std::vector<core::SceneObject> saved;
    std::vector<core::SceneObject> proxies;
    std::vector<core::ObjectPose> parentPoses;
    std::vector<core::ObjectPose> parentInverses;
    std::vector<std::uint64_t> indexes;  // valid while the object list is unchanged
    std::vector<Attached> attached;
    std::vector<std::uint8_t> checkWorld;
    float pivotX = 0.0f, pivotZ = 0.0f;
};

// The kind of the open viewport gesture.
enum class Gesture : std::int32_t {
    None = 0,
    Press = 1,
    Drag = 2,
    Grab = 3,
    AxisMove = 4,
    Turn = 5,
    Scale = 6,
    Stretch = 7,
    Box = 8,
    Joint = 9
};

struct GestureState {
    std::vector<core::SceneObject> placement;  // placement preview objects, empty when not placing
    std::vector<core::SceneJoint> placementJoints;
    bool placementPending = false;
    bool placementPendingDrop = false;
    bool boxSelecting = false;
    Vector2 boxStart, boxEnd;
    int boxMode = 0;       // 2: the box removes from the selection
    int renameTarget = 0;  // object being renamed, 0 for none
    int gestureKind = 0;   // 0 = none
    MoveSet moves;
    DocumentStroke stroke;  // the gesture's working copy, committed as one step
    int jointDrag = -1;

    // The placement preview and the copy buffer. A preview is open exactly
    // when `placing` is not empty; roots hold x and z relative to the
    // placement point (placeX, placeZ), children their pose in the parent.
    std::vector<core::SceneObject> placing;
    std::vector<core::SceneJoint> placingJoints;
    bool placeHit = false;
    bool placeFits = false;
    float placeX = 0.0f, placeZ = 0.0f;
    std::vector<core::SceneObject> copied;
    std::vector<core::SceneJoint> copiedJoints;
    // Box selection (mode in boxMode: 0 replaces, 1 adds to, 2 removes from
    // the selection; corners boxStart and boxEnd in screen pixels).
    bool boxDragged = false;
    // The rename field's rectangle (screen pixels) and whether it stands in
    // the hierarchy row rather than the inspector.
    Rectangle nameField;
    bool renameInRow = false;
    Gesture kind = Gesture::None;
    MoveSet moveSet;
    // The reference object's start (last proxy of the move set) and the grab offset.
    float startX = 0.0f, startZ = 0.0f, startHeight = 0.0f;
    float grabX = 0.0f, grabZ = 0.0f;
    GizmoHandle hovered = GizmoHandle::None;
    GizmoHandle active = GizmoHandle::None;
    Vector3 pivot;
    Vector3 stretchAxis;
    float t0 = 0.0f;
    float startAngle = 0.0f, previousAngle = 0.0f, accumulated = 0.0f;
    float scaleStart = 1.0f;
    Vector2 pivotScreen;
    Vector2 pressPoint;
    int pressedObject = 0;
};

struct ViewerState {
    int viewerIndex = -1;  // -1: viewer closed
    float viewerYaw = 0.6f;
    float viewerPitch = 0.35f;
    float viewerZoom = 1.0f;
    bool viewerWireframe = false;
    bool viewerOrbiting = false;
    std::string information;

    // The side panel (viewer.cpp): its scroll, its three groups and the
    // details filled from the entry.
    float panelScroll = 0.0f;
    bool dataOpen = true, reviewOpen = true, behaviourOpen = true;
    struct Info {
        std::string kind, file, size, colourTextures;
        std::int32_t meshCount = 0, triangles = 0, vertices = 0;
        std::int32_t revision = 0;
    } info;
};

struct LibraryState {
    int category = 0;
    std::string filter;
    std::string librarySearch;
    bool librarySearchTyping = false;
    bool folderNameOpen = false;
    std::string folderName;
    std::string renameField;
    std::vector<std::string> selected;
    bool assetDrag = false;
    std::vector<std::string> favourites;
    std::vector<std::string> recent;
    static constexpr std::size_t kRecentsLimit = 16;  // the most picks `recent` keeps
    std::filesystem::path favouritesPath;
    std::filesystem::path recentPath;
    bool favouritesReadable = true;
    bool recentReadable = true;
    float tileSize = 96.0f;
    std::string awaitedAsset;  // the asset a placement waits for; empty when none
    bool awaitingAsset = false;

    // The content panel's layout and gestures (library_panel.cpp, library_gestures.cpp).
    Rectangle filterButtonRect;
    float folderScroll = 0.0f, folderScrollSecond = 0.0f;  // the folder column's scroll state
    std::string currentAsset;                              // the asset last clicked
    std::string pressedAsset;                              // under a press that may become a drag
    Vector2 pressPosition;
    double recycleConfirmTime = -1.0;  // first click of the recycle confirmation; -1 none
    bool focusSearch = false;          // the search field takes the keyboard next frame
    bool listView = false;             // a list instead of thumbnails
    float contentScrollSecond = 0.0f;  // second half of the content scroll state
    Rectangle folderColumnRect, contentViewRect, bottomLineRect;  // written each frame
    int columnCount = 1;
    std::string lastClickId;
    double lastClickTime = -1.0;
    float contentScroll = 0.0f;  // scroll offset of the list or grid, layout units
    int dropTarget = -1;         // the category row under a drag this frame; -1 none
};

struct CharacterPanelState {
    bool clipsOpen = true;
    bool modelOpen = true;
    int character = -1;
};

struct InspectorGroups {
    bool transformOpen = true;
    bool lookOpen = true;
    bool physicsOpen = true;
    bool scriptOpen = true;
    std::vector<Rectangle> fields;
};

// A named copy of the relief brush's settings, kept per project.
struct BrushPreset {
    std::string name;               // 1..32 bytes, no byte below 32 nor 127
    int kind = 0;                   // older name of `tool`; no longer read
    float radius = 4.0f;            // metres, 0.1..1024
    float strength = 0.5f;          // 0.05..1
    int tool = 0;                   // relief tool 0..9
    int shape = 0;                  // 0..3 (stored before the falloff in the file)
    int falloff = 0;                // 0..3
    float terraceStep = 2.0f;       // metres, 0.25..10
    float terraceSharpness = 0.7f;  // 0..0.95
    int erosion = 0;                // 0 thermal, 1 hydraulic
    float talusAngle = 35.0f;       // degrees, 15..60
};

// The terrain view mode and what the terrain debug view caches for it.
struct TerrainDebugView {
    int mode = 0;  // 0 none, 1 height, 2 slope, 3 material weights
};

// The persistent state of the terrain mode's panel and tools.
struct TerrainPanelState {
    std::vector<BrushPreset> presets;   // at most 16, names unique byte for byte
    std::filesystem::path presetsPath;  // empty: the presets are never written
    bool presetsReadable = true;
    std::string presetName;  // at most 32 bytes
    // The ramp dragged on the relief tab (open while `rampActive`).
    Vector3 rampStart, rampEnd;
    DocumentStroke rampStroke;
    std::filesystem::path heightmapPath;
    float heightmapBlack = 0.0f;
    float heightmapWhite = 30.0f;
    // The water tab's lake or river (0 none) and the river node it edits.
    int selectedWater = 0;
    int selectedNode = 0;
    // The viewport handles of that body: the point dragged and the handles
    // under the pointer this frame (-1 none).
    int waterDragged = -1;
    int waterHovered = -1;
    int waterHoveredMidpoint = -1;

    // A control drawn in the last panel frame, for the screen probes.
    struct FormRecord {
        int id = 0;
        Rectangle screen;  // pixels
    };

    int selectedLayer = 0;
    int selectedSpecies = 0;
    int speciesFirstRow = 0;
    int speciesScrolledTo = -1;
    bool renamingLayer = false;  // the open name field is a layer's, else a species'
    bool continuousPaint = true;
    int tool = 0;  // ReliefTool
    core::BrushProfile profile;
    float radius = 4.0f;
    float strength = 0.5f;
    float terraceStep = 2.0f;
    float terraceSharpness = 0.7f;
    int erosion = 0;  // 0 thermal, else hydraulic
    float talusAngle = 35.0f;
    TerrainDebugView debugView;
    bool colorPickerOpen = false;
    float pickerHue = 0.0f;
    bool namingPreset = false;
    Rectangle presetNameRect;  // pixels
    std::vector<FormRecord> records;
    bool rampActive = false;
    bool paletteOpen = true;
    bool brushOpen = true;
    bool reliefAdvancedOpen = false;
    bool heightmapOpen = true;
    bool viewOpen = true;
    bool layersOpen = true;
    bool layerOpen = true;
    bool layerMapsOpen = true;
    bool paintAdvancedOpen = false;
    bool plantsOpen = true;
    bool plantOpen = true;
    bool variationOpen = true;
    bool distributionOpen = true;
    // The water tab's groups: bodies, the target water, its material, waterfalls.
    bool waterListOpen = true;
    bool waterBodyOpen = true;
    bool waterMaterialOpen = true;
    bool waterfallsOpen = true;
};

struct WaterfallPanelState {
    // The next press on the ground moves the selected waterfall's outlet.
    bool placingWaterfall = false;
    int selectedWaterfall = 0;  // id, 0 none
    // Screen centres of the group's source, target, add, focus and remove
    // buttons this frame, for the probes; (-1, -1) when not drawn.
    std::array<Vector2, 5> controls{};
    int hoverPoint = -1;
    int hoverLakePoint = -1;
    int lakeEditing = -1;
};

// The layout tab's state: open sections, the selected feature and the point
// drag of its handles in the viewport.
struct FeaturesPanelState {
    // Kind of the selected feature.
    enum class Kind : int { Road = 0, Region = 1, Scatter = 2, Building = 3 };
    // A point edit: move a point, insert one after it, remove it.
    enum class Change : int { Move = 0, Insert = 1, Remove = 2 };

    bool roadsOpen = true;
    bool regionsOpen = true;
    bool scatterOpen = true;
    bool buildingsOpen = true;
    int featureSelection = -1;
    DocumentStroke stroke;
    bool compositesOpen = false;
    Kind kind = Kind::Road;
    std::int32_t selected = 0;          // feature id; 0 none
    std::int32_t dragged = -1;          // point being dragged
    std::int32_t hoveredPoint = -1;     // point handle under the pointer this frame
    std::int32_t hoveredMidpoint = -1;  // midpoint handle under the pointer this frame
    std::int32_t pickedPoint = 0;       // road node last pressed, dragged or inserted
    float dragHeight = 0.0f;            // height of the plane the drag follows
};

// The environment panel's open groups; the rest of what it shows lives in the
// map or in the editor (the rain-sound switch is `MapEditor::viewportSound`).
struct EnvironmentPanelState {
    bool lightOpen = true;  // "Sol e luz"
    bool skyOpen = true;    // "Céu"
    bool fogOpen = true;    // "Névoa"
    bool windOpen = true;   // "Vento"
    bool rainOpen = true;   // "Chuva"
    bool advancedOpen = false;
};

// The terrain brush strokes; its first member is the stroke itself. The
// operations are in terrain_brush.h.
struct TerrainBrushController {
    DocumentStroke stroke;
    float spacing = 0.0f;
    float startHeight = 0.0f;  // ground under the brush at the first press (Flatten's target)
    float sinceUpdate = 0.0f;  // stroke seconds since the world last followed
    int erosionCount = 0;      // hydraulic applications, never reset
    bool refused = false;      // the last ramp or water level made the map invalid

    // Opens the stroke (when none is open), fills empty material weights for a
    // material stroke and takes the start height under `point`.
    void Begin(core::SceneDocument& document, const BrushSettings& settings, Vector3 point,
               const TerrainEffects& effects);
    // One frame of the stroke; `dt` is clamped to 0..0.1 s, `invert` is Shift.
    void Apply(core::SceneDocument& document, const BrushSettings& settings, Vector3 point,
               float dt, bool invert, const TerrainEffects& effects);
    // Finishes the stroke as one undo step and lets the world follow once more;
    // true when a stroke was open.
    bool End(core::SceneDocument& document, const TerrainEffects& effects);
    // Forgets an open stroke; its edits stay in the document.
    void Drop();
    // The ramp between two ground points: 0 too short (nothing changed), 1 the
    // document took it, 2 nothing changed. `length` gets the horizontal length.
    int Ramp(core::SceneDocument& document, Vector3 start, Vector3 end, float radius, int falloff,
             const std::function<float(float, float)>& height, float& length);
    // The map-wide water at `level` (clamped to the height range); true when
    // the document changed. `placed` gets the level used.
    bool SetWaterLevel(core::SceneDocument& document, float level, float& placed);
};

struct PhysicsPanelState {
    bool simulating = false;
    bool simulationDirty = false;
    double simulatedTime = 0.0;
    int jointSelection = -1;
    std::vector<Rectangle> rows;
    // The in-editor simulation and the panel's groups (physics_*.cpp).
    bool stepped = false;  // a step ran since the bodies were rebuilt from the map
    bool simulationOpen = true;
    bool worldOpen = true;
    bool advancedOpen = false;
    bool bodiesOpen = true;
    bool jointsOpen = true;
    float accumulator = 0.0f;  // seconds not yet stepped
    int selectedJoint = 0;     // id of the joint the panel and the gizmo edit; 0 none
};

// The physics laboratory (physics_lab.h).
struct PhysicsLab;

struct MapsDialogState {
    bool mapsOpen = false;
    bool mapsNewMap = false;
    bool mapsReplaceOnType = false;
    bool mapsHeightsEdited = false;
    int mapsFocus = -1;  // no focused form field
    float mapsScroll = 0.0f;
    float mapsFormScroll = 0.0f;
    std::array<std::string, 5> mapsFields;
    bool mapsNight = false;
    bool mapsClassicLayers = false;
    bool mapsWater = false;
    std::filesystem::path mapsHeightmap;
    // Where Ctrl+V reads its text; empty reads the system clipboard (hosts
    // and tests put their own text here).
    std::function<std::string()> mapsClipboard;
};

// The selected object ids in selection order, without repeats and without 0;
// the last one is the active object.
struct Selection {
    std::vector<int> ids;  // without repeats

    // Removes every occurrence of the id, then appends it unless it is 0, so
    // an already selected id becomes the active one.
    void Add(int id);
};

struct ReplayEntry {
    ReplayEntry() = default;
    ReplayEntry(std::filesystem::path file, std::string shown)
        : path(std::move(file)), label(shown), name(std::move(shown)) {}

    std::filesystem::path path;              // the replay file as found in the folder
    std::string label;                       // the same as `name`, for the menus
    std::string name;                        // the file's stem in UTF-8
    std::uint64_t size = ~std::uint64_t{0};  // bytes; all bits set when unreadable
};

// The game runtime draws with the editor's graphics interface: an editor on
// Direct3D 12 ends the runtime's argument list with "--api" "dx12"; on
// OpenGL the list goes unchanged (replay_session.cpp).
std::vector<std::string> RuntimeArguments(std::vector<std::string> arguments, bool direct3d12);

// Recording, watching and verifying matches with the game runtime
// (replay_session.cpp).
struct ReplaySession {
    ReplaySession() = default;
    // Cancels a running verification.
    ~ReplaySession();
    ReplaySession(const ReplaySession&) = delete;
    ReplaySession& operator=(const ReplaySession&) = delete;

    bool recording = false;
    bool watching = false;
    std::filesystem::path current;

    // Where new recordings are named and which List reads.
    std::filesystem::path folder;
    // A free replay file name in the folder for the map (empty: "partida")
    // and the time in seconds since the epoch; creates nothing.
    std::filesystem::path NewRecording(const std::filesystem::path& map, std::int64_t time) const;
    // "--mapa" map "--gravar" replay, both absolute.
    static std::vector<std::string> RecordArguments(const std::filesystem::path& map,
                                                    const std::filesystem::path& replay);
    // "--assistir" replay, absolute.
    static std::vector<std::string> WatchArguments(const std::filesystem::path& replay);
    // The ".qrnreplay" files of the folder, newest first.
    std::vector<ReplayEntry> List() const;

    // Verification of a replay by the game runtime in the background.
    struct Running;
    std::shared_ptr<Running> running;
    std::filesystem::path pending;  // the replay being verified; empty when none
    std::filesystem::path report;   // the running verification's report file
    // Starts `runtime` hidden on the replay with a report file in a fresh
    // private folder; false with a Portuguese sentence in `error`.
    bool Verify(const std::filesystem::path& runtime, const std::filesystem::path& replay,
                std::string& error);
    // True once per verification, after the runtime ended: the report (or a
    // not-run one saying why there is none) and the verified replay.
    bool Poll(core::ReplayReport& report, std::filesystem::path& replay);
    // Stops a verification without reading a report; a runtime that ignores
    // the close request for 2 s is ended.
    void Cancel();
    // The verifying runtime's process id; 0 when none runs.
    std::uint32_t VerificationProcess() const;
};

// The status sentence for a finished verification of the replay `name`.
std::string DescribeReplay(const core::ReplayReport& report, const std::string& name);

struct ScriptIssue {
    std::string file;  // the script's path in generic form (forward slashes)
    int line = 0;
    bool error = true;  // false for a warning
    std::string message;
    int column = 1;  // 1-based, in code points
    // "name:line:column: erro: message" or "...: aviso: message", the file's
    // name without its folders.
    std::string Describe() const;
};

struct ScriptTools {
    std::filesystem::path scriptsFolder;
    std::filesystem::path consolePath;

    // The working folder first, then the program folder (script_checks.cpp).
    std::filesystem::path workingFolder, programFolder;
    // The project's ".qsl" files directly in its scripts folder, by path.
    std::vector<std::filesystem::path> Scripts() const;
    // Builds every script against the engine's world functions.
    std::vector<ScriptIssue> Check() const;
    static std::string Summary(std::size_t files, const std::vector<ScriptIssue>& issues);
    // The lines of "replays/console.txt"; none when missing or unreadable.
    // At most the file's last ConsoleReadLimit bytes are read, from a whole line.
    std::vector<std::string> Console() const;

    // The project folder the scripts, the console and the code editor use
    // (script_tools.cpp).
    std::filesystem::path ProjectRoot() const;
    std::filesystem::path ConsolePath() const;
    // Where the code editor may be installed, in search order.
    static std::vector<std::filesystem::path> EditorPlaces();
    // The first of EditorPlaces that is a regular file; empty when none is.
    static std::filesystem::path FindEditor();
    // The project root in generic form ("." when empty), then the main script
    // when it exists.
    std::vector<std::string> OpenArguments() const;
    // The arguments joined by blanks, one holding a blank in double quotes.
    std::string CommandLine() const;
    // Starts the code editor on the project; false with the reason in `message`.
    bool Open(std::string& message) const;
};

// A control drawn this frame, recorded for the screen probes.
struct ControlAnchor {
    std::string name;
    int index = 0;         // -1 for a single control; the option of a choice's segment
    Rectangle rect;        // screen pixels
    std::uint64_t id = 0;  // a combo box's widget id, else 0
};

}  // namespace quorin::editor
