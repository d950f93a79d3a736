#pragma once
// The editor's commands and menu rows. Every menu row, toolbar and panel
// button, keyboard shortcut and palette entry ends in MapEditor::Execute with
// one Command and one int argument; MapEditor::MenuItems builds the rows of
// the 31 menus from the editor's state on every call.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::editor {

enum class Command : std::int32_t {
    None = 0,
    NewMap = 1,
    OpenMap = 2,
    RecentMaps = 3,
    Save = 4,
    SaveAs = 5,
    Backups = 6,
    Quit = 7,
    Undo = 8,
    Redo = 9,
    Copy = 10,
    Paste = 11,
    PasteInPlace = 12,
    PasteHere = 13,
    GrabAndMove = 14,
    Duplicate = 15,
    Rotate = 16,
    Delete = 17,
    ViewIn3D = 18,
    FrameSelection = 19,
    FindInHierarchy = 20,
    ExpandAll = 21,
    CollapseAll = 22,
    Rename = 23,
    ToggleHidden = 24,
    ToggleLocked = 25,
    PutInside = 26,
    SelectAll = 27,
    ClearSelection = 28,
    ComposeGroup = 29,
    SetTransformTool = 30,
    ToggleSnap = 31,
    MapSettings = 32,
    DayEnvironment = 33,
    NightEnvironment = 34,
    ToggleTerrainTab = 35,
    ToggleEnvironmentPanel = 36,
    OpenPhysicsPanel = 37,
    OpenPhysicsLab = 38,
    ToggleToolsPanel = 39,
    ToggleHierarchyPanels = 40,
    ToggleContentPanel = 41,
    OpenAssetEditor = 42,
    ToggleFocusMode = 43,
    RestoreLayout = 44,
    GrowInterface = 45,
    ShrinkInterface = 46,
    AutoInterfaceScale = 47,
    ToggleFullscreen = 48,
    OpenGraphics = 49,
    TogglePerformance = 50,
    ToggleWholeMap = 51,
    ShowShortcuts = 52,
    ShowDocumentation = 53,
    ShowAbout = 54,
    PlayIntro = 55,
    ToggleIntroAtStart = 56,
    StartTest = 57,
    StopTest = 58,
    ToggleAiEdits = 59,
    StopAi = 60,
    CheckScripts = 61,
    OpenScriptsInCode = 62,
    ShowLastConsole = 63,
    RecordMatch = 64,
    ListReplays = 65,
    ChooseReplay = 66,
    WatchReplay = 67,
    VerifyReplay = 68,
    RecycleReplay = 69,
    SetGridStep = 70,
    SetAngleStep = 71,
    SetScaleStep = 72,
    SetBrushFalloff = 73,
    ChooseCameraView = 74,
    SetLibraryCategory = 75,
    SetLayerRole = 76,
    ApplyEnvironmentPreset = 77,
    OpenBackup = 78,
    SetParent = 79,
    ApplyBrushPreset = 80,
    SaveBrushPreset = 81,
    RemoveBrushPreset = 82,
    SetTerrainColoring = 83,
    ToggleFlying = 84,
    SetCameraSpeed = 85,
    ToggleOrthographic = 86,
    SetShadingView = 87,
    SaveView = 88,
    GoToView = 89,
    OpenRecentMap = 90,
    OpenPalette = 91,
    ToggleMessageLog = 92,
    ToggleWalk = 93,
    ToggleCollisionView = 94,
    ToggleReadyOnly = 95,
    SetLibraryKindFilter = 96,
    SetLibrarySizeFilter = 97,
    ClearLibraryFilters = 98,
    MoveAssetsToFolder = 99,
    NewFolderWithSelection = 100,
    NewSubfolder = 101,
    RenameFolder = 102,
    SelectFolderAssets = 103,
    RecycleFolder = 104,
    PlaceAsset = 105,
    PreviewAsset = 106,
    SelectPlacements = 107,
    RenameAsset = 108,
    EditAsset = 109,
    ShowInExplorer = 110,
    ToggleFavoriteAssets = 111,
    MoveAssetsMenu = 112,
    RecycleAssets = 113,
    ShowAuthoringHistory = 114,
    NewPartitionedWorld = 115,
    ConvertToPartitioned = 116,
    SetMode = 117,
    TogglePanel = 118,
    ShowPanel = 119,
    ToggleDrawerPinned = 120,
};

constexpr int kCommandCount = 121;

// One row of a menu. Notes and separators carry Command::None.
struct MenuItem {
    std::string label;
    std::string shortcut;
    Command command = Command::None;
    std::int32_t argument = 0;
    bool enabled = false;
    bool ticked = false;
    bool separator = false;
};

// The code name of a command ("NewMap"), empty outside 0..120.
std::string_view CommandName(Command command);
// The command of that code name, None when there is none.
Command CommandNamed(std::string_view name);

}  // namespace quorin::editor
