#pragma once
// The whole state of the asset studio: the project's library and its
// controller, the import session of the open source, the stage renderer, the
// import form, the last compile report, the dock, menus and dialogs, the log,
// the stage orbit and the window requests the main loop carries out. Created
// once by RunAssetEditor and driven on the main thread: Update every loop
// iteration, then PrepareFrame and Draw when a frame is drawn.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "asset_studio/asset_library_controller.h"
#include "asset_studio/asset_preview_renderer.h"
#include "asset_studio/import_session.h"
#include "asset_studio/library_panel.h"
#include "core/platform/project_paths.h"
#include "ui/dock_chrome.h"
#include "ui/dock_layout.h"
#include "ui/number_field.h"
#include "ui/scroll.h"
#include "ui/ui.h"

namespace quorin::editor {

// The asset class names, indexed by the form's class.
inline constexpr const char* AssetClasses[4] = {"objeto", "detalhe", "personagem", "textura"};
// The texture size options (longest side; 0 = no cap), indexed by the form.
inline constexpr int TextureSides[5] = {0, 512, 1024, 2048, 4096};

class AssetEditor {
public:
    enum Action : std::int32_t {
        ImportModel = 0,
        ImportImage = 1,
        ChooseFolder = 2,
        RefreshWorkingFolder = 3,
        RereadLibrary = 4,
        CompilePackage = 5,
        Quit = 6,
        CancelRead = 7,
        DeleteSelected = 8,
        DiscardAdjustments = 9,
        ReleaseSource = 10,
        ResetCamera = 11,
        ToggleCollider = 12,
        ToggleLibrary = 13,
        ToggleSources = 14,
        ToggleProperties = 15,
        ToggleTasks = 16,
        ToggleLog = 17,
        RestoreLayout = 18,
        EnlargeStage = 19,
        Scale100 = 20,
        Scale110 = 21,
        Scale125 = 22,
        Scale150 = 23,
        Scale175 = 24,
        Scale200 = 25,
        Fullscreen = 26,
        Minimize = 27,
        ShowShortcuts = 28,
        ShowFormats = 29,
        ShowAbout = 30,
        ShowItem = 31,
        CopyText = 32,
        OpenAsSource = 34,
    };

    // One entry of a menu or context menu.
    struct MenuItem {
        Action action = Quit;
        std::string label;
        std::string shortcut;
        bool enabled = true;
        bool checked = false;
        bool separator = false;
        bool heading = false;
        int icon = -1;
    };

    // The context menu.
    struct Popup {
        enum Target : std::int32_t {
            Import = 0,
            LibraryPackage = 1,
            LoosePackage = 2,
            FolderFile = 3,
            OpenSource = 4,
        };
        bool open = false;
        bool fresh = false;
        Vector2 at{0.0f, 0.0f};
        int hover = -1;
        std::vector<MenuItem> items;
        int subject = -1;
        Target target = Import;
        std::string copy;
    };

    // One row of the library panel's flat list (see RebuildLibraryRows).
    struct LibraryRow {
        int kind = 6;  // 0 source, 1 folder header, 2 package, 3 outside header, 4 loose, 6 empty
        int index = -1;     // catalogue index (2), loose index (4), else -1
        std::string text;   // folder text (1), "Fora do catálogo" (3), else empty
        int count = 0;      // rows a header heads after filtering
        float y = 0.0f;     // top, from the top of the list content
        float height = 0.0f;
    };

    struct LogLine {
        std::string time;  // "%H:%M:%S", local
        std::string text;
        int kind = 0;  // 3 failure, 2 problem, 1 success, 0 other
    };

    // The form's values a selected package's form is compared against.
    struct AssetForm {
        std::string name;
        int assetClass = 0;
        int texture = 1;
        int profile = 0;
        float budget = 0.0f;
        std::vector<std::string> parameters;
        bool operator==(const AssetForm&) const = default;
    };

    // Keys and typed text the caller injects instead of the input device's.
    struct Input {
        std::vector<int> pressed;
        std::vector<int> held;
        std::vector<int> characters;  // typed code points, in order
        std::vector<std::filesystem::path> dropped;
    };

    AssetEditor();
    ~AssetEditor();
    AssetEditor(const AssetEditor&) = delete;
    AssetEditor& operator=(const AssetEditor&) = delete;

    // --- state, start and end
    void Init(const std::function<void(const char* text, float fraction)>& progress);
    bool Busy() const;
    bool LibraryLoading() const;
    bool OwnsKeyboard() const { return ownsKeyboard; }
    void Release();

    // --- frame
    void Update(const UI& ui, const Input* input);
    void PrepareFrame(const UI& ui);
    bool WantsFrame(const UI& ui, double now);
    bool Settled() const;
    void Escape();
    AssetPreviewRenderer::Stage StageState(const UI& ui) const;
    void Resize(UI& ui);
    void SetUserScale(float scale);
    std::uint64_t Signature() const;
    // The log kind of a status text.
    static int LogKind(const std::string& text);

    // --- preferences
    void LoadPreferences();
    void SaveLayout();

    // --- selection, edits, removal
    const core::SceneAsset* SelectedEntry() const;
    std::vector<std::string> Folders() const { return controller.Folders(); }
    void Say(const std::string& text);
    // A failure in the reader's or the processor's own words, which need not
    // begin like one: the log still keeps it as an error line.
    void SayFailure(const std::string& text);
    void Select(int entry);
    void SelectFirstPackage();
    bool SelectAsset(const std::string& id);
    bool LoadAssetNow(const std::string& id);
    void LibraryArrived();
    void SetObjectSize(int entry, float metres);
    void SetObjectCollision(int entry, core::AssetCollision kind);
    void ArmSelectedRemoval();
    bool ConfirmRemoval(const std::filesystem::path& target, const std::string& what);
    void RemovePackageFolder(const std::filesystem::path& folder);
    void GrowThumbBumps();
    ThumbnailKey ThumbKey(int entry, int width, int height);
    void BumpThumb(int entry);

    // --- sources
    bool SourceIsImage() const;
    void SetSource(const std::vector<std::filesystem::path>& paths);
    void PickSource(bool images);
    void DropFiles(const std::vector<std::filesystem::path>& paths);
    void OpenFolderFile(int row);
    void UseSourceFolder(const std::filesystem::path& folder);
    void PickSourceFolder();
    int RefreshFolder();
    void RemoveFolderFile(int row);
    void CloseSource();

    // --- form
    void ChooseCollision(core::AssetCollision kind);
    core::ProcessOptions BudgetOptions() const;
    void ResetForm();
    AssetForm CurrentForm() const;
    bool FormDirty() const;
    void FillFormFromManifest(const core::SceneAsset& entry);
    void ReprocessPreview();
    void ReleasePreview();

    // --- compile
    bool CanCompile() const;
    std::string CompileDisabledReason() const;
    void KeepFromManifest(const std::filesystem::path& manifest,
                          core::CompileRequest& request) const;
    void Compile();
    void Delivered(const core::CompileResult& result);
    void CollectImports();

    // --- commands
    bool Enabled(Action action) const;
    void Run(Action action);

    // --- drawing
    void Draw(const UI& ui);
    void DrawTitle(const UI& ui);
    std::vector<MenuItem> MenuItems(int menu) const;
    void DrawMenuBar(const UI& ui);
    void DrawMenus(const UI& ui);
    void OpenPopup(Popup::Target target, int subject, Vector2 at, std::vector<MenuItem> items);
    void DrawPopup(const UI& ui);
    // Carries out a context-menu entry on the menu's subject.
    void RunPopupChoice(Action action, Popup::Target target, int subject);
    void DrawToolbar(const UI& ui);
    void DrawStatus(const UI& ui);
    void DrawStage(const UI& ui, Rectangle area);
    void DrawPanel(const UI& ui, const tk::DockView& view);
    void DrawDialog(const UI& ui);
    std::string DocumentLabel() const;

    // --- library and sources panels
    // Derives the library rows from the catalogue, the loose packages, the
    // search and the collapsed groups; returns at once when its key is unchanged.
    void RebuildLibraryRows();
    void DrawLibrary(const UI& ui, Rectangle area);
    // Keeps the visible working-folder files in step with the filter.
    void RefilterSources();
    void DrawSources(const UI& ui, Rectangle area);
    // Window-pixel centre of the first drawn row of the entry, or (-1, -1).
    Vector2 TestLibraryRow(int entry) const;
    // Window-pixel centre of the panel's tab, or (-1, -1).
    Vector2 TestPanelTab(const std::string& name) const;

    core::ProjectPaths paths;
    std::string projectName;
    core::AssetLibrary library;
    Widgets widgets;
    std::string status = "Escolha um pacote da biblioteca ou importe um arquivo.";
    double libraryOpenMs = 0.0;
    double thumbnailsOpenMs = 0.0;
    int thumbnailsOpenCount = 0;
    double looseScanMs = 0.0;
    int entriesAtOpen = 0;
    bool openFromIndex = false;
    std::filesystem::path spareFolder;
    std::filesystem::path photoFolder;
    bool photosEnabled = false;
    Vector2 layoutSizeOverride{0.0f, 0.0f};
    bool requestClose = false, requestMinimize = false, requestFullscreen = false;
    bool customFrame = true;
    bool maximized = false, fullscreen = false;
    Rectangle titleDragRect{};
    AssetLibraryController controller;
    AssetPreviewRenderer renderer;
    ImportSession session;
    int selected = -1;
    bool sourceOpen = false;
    std::string sourceError;
    int compilingPackage = -1;
    std::vector<std::filesystem::path> compileSources;
    std::string compileName;
    bool reportReady = false, reportSucceeded = false, reportStoredWithoutEntry = false,
         reportRecompiled = false;
    std::string reportPackageId, reportPackageName, reportCatalogueError, reportCompilerMessage,
        reportTime;
    std::filesystem::path reportPackagePath, reportModelPath;
    int reportTriangles = 0, reportMeshes = 0;
    std::vector<std::string> reportNotes;
    std::vector<std::filesystem::path> reportKeptSources;
    std::string formName;
    int formFolder = 0, formClass = 0, formTexture = 1, formProfile = 0;
    core::AssetCollision formCollision = core::kCollisionBox;
    float formSize = 0.0f, formBudget = 0.0f;
    std::vector<std::string> formParameters;
    std::string formUnlistedProfile;
    AssetForm formSaved;
    bool showCollider = true;
    float orbitYaw = 0.6f, orbitPitch = 0.35f, orbitZoom = 1.0f;
    bool orbitDragging = false;
    float seenBudget = -1.0f;
    int seenTextureIndex = -1;
    double budgetChangedAt = -1.0;
    int looseSelected = -1;
    int folderFile = -1;
    bool userChose = false;
    std::vector<std::uint64_t> thumbBumps;
    tk::DockLayout dock;
    tk::DockChrome chrome;
    float layoutWidth = 1440.0f, layoutHeight = 900.0f, layoutScale = 0.0f;
    // Library, sources, properties, log and tasks panels.
    std::array<tk::ScrollState, 5> scroll{};
    // Groups of the properties panel: "Asset", "Colisão", "Orçamento",
    // "Comportamento", "Montagem", "Resultado", "Avançado", then "Fonte".
    std::array<bool, 8> sectionsOpen{true, true, true, true, true, true, false, true};
    int openMenu = -1;
    int menuHover = -1;
    bool menuFresh = false;
    std::vector<Rectangle> menuRects;
    Popup popup;
    int dialog = 0;
    std::vector<LogLine> log;
    std::string lastLoggedStatus;
    bool statusFailed = false;  // the status is a failure whatever its first word
    bool needsFrame = true;
    std::uint64_t signature = 0;
    double busyRedrawAt = 0.0;
    std::uint64_t framesDrawn = 0;
    float userScale = 1.0f;
    std::string savedLayout;
    bool ownsKeyboard = false;
    std::array<Rectangle, 10> panelRects{};
    double photosKeptAt = 0.0;

    // --- library and sources panels (none of it is saved)
    std::vector<LibraryRow> libraryRows;
    float libraryContentHeight = 0.0f;
    std::string libraryRowsKey;
    std::string librarySearch;
    std::set<std::string> collapsedFolders;  // folder texts, and "Fora do catálogo"
    std::string sourcesSearch;
    std::vector<int> sourceRows;  // visible indices into the working folder's files
    std::string sourceRowsKey;
    // Package rows drawn in this frame: window-pixel box and catalogue index.
    std::vector<Rectangle> libraryRowRects;
    std::vector<int> libraryRowEntries;
    LibraryRowScratch rowScratch;

    // --- properties (with the tree section), tasks, log and stage panels
    void DrawProperties(const UI& ui, Rectangle rect);
    void DrawTreeAssembly(const UI& ui, int tree, float labelX, float labelWidth, float fieldX,
                          float fieldWidth, float& y);
    void ApplyTreeRecipe(int tree);
    void ChooseClass(int index);
    void ChooseProfile(int index);
    void DrawTasks(const UI& ui, Rectangle rect);
    void DrawLog(const UI& ui, Rectangle rect);
    // The counts of the last compile's result (source and compiled
    // triangles, vertices, meshes, textures) for the tasks panel.
    core::ProcessReport reportCounts;
};

}  // namespace quorin::editor
