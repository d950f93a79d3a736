#pragma once
// The launcher window: one object holding every piece of state its pages need
// between frames, drawn whole once per frame by the launcher's loop. It reads
// the services through plain pointers and never starts a process or writes a
// file itself: what a frame wants done outside the window goes into
// FrameRequests, which the loop and HostFlow::After carry out after the frame.
// Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/platform/paths.h"
#include "core/platform/project.h"
#include "core/render/picture_copies.h"
#include "core/rhi/types.h"
#include "launcher/local_content.h"
#include "launcher/project_creation.h"
#include "launcher/project_service.h"
#include "launcher/update_service.h"
#include "ui/input_router.h"
#include "ui/scroll.h"
#include "ui/ui.h"

namespace quorin::editor::launcher {

enum class Page : std::int32_t {
    Home = 0,
    Tools = 1,
    Projects = 2,
    NewProject = 3,
    News = 4,
    Docs = 5,
    Settings = 6,
};

// Exact, case-sensitive page words; `page` is untouched on false.
bool ParsePage(const std::string& name, Page& page);

// What one frame asks of the host; reset before every frame.
struct FrameRequests {
    bool close = false;
    bool minimize = false;
    bool saveSettings = false;
    bool applyScale = false;
    bool drag = false;
    int tool = -1;  // row of Modules to start
};

// Whether a module-table row can start now, and why not.
struct ToolState {
    bool available = false;
    std::filesystem::path executable;
    std::string reason;
    std::string hint;
    std::string label;
};

// The descriptor's name, else the root folder's last component.
std::string NameOf(const core::ProjectContext& project);
// The running system as the status bar and the settings name it.
std::string SystemName();
// A program file name as this system names it: without ".exe" off Windows.
std::string ProgramFileName(const std::string& name);
// A path as the person reads it: UTF-8, with "\" separators on Windows.
std::string ShownPath(const std::filesystem::path& path);
std::string ShownPath(const std::string& text);
// What a refused creation says under the form: the failure, then what it left
// on disk: the folder when something was written there, else that nothing was
// and, when `reason` is not empty, why.
std::string CreationFailureText(const std::string& failure, const std::filesystem::path& left,
                                const std::string& reason = std::string());
// Why nothing could be written, from the refusal WritingRefusal found at
// `place`: missing permission or a read-only disk; empty for any other error.
std::string UnwrittenReason(const std::error_code& refusal, const std::filesystem::path& place);
// What taking a project out of the list says, by whether its folder is still there.
std::string ForgottenText(const std::string& name, const std::filesystem::path& folder,
                          bool folderThere);

// The running version, fixed for this release.
inline constexpr const char* kRunningVersion = "0.20.0";

class LauncherApp {
public:
    struct Env {
        ProjectService* projects = nullptr;
        UpdateService* updates = nullptr;
        ProjectCreation* creation = nullptr;
        FirstMapFunction writeFirstMap;
        core::FileLocator files;
        std::filesystem::path programFolder;
        bool installed = false;
        bool showOption = false;
        Texture brandIcon;
        std::array<Texture, kModuleCount> modulePictures{};
        // Dialog title, error out -> the chosen folder; empty when none.
        std::function<std::filesystem::path(const std::string& title, std::string& error)>
            pickFolder;
    };

    struct NewProjectForm {
        std::string folder;
        std::string name;
        std::string nameProblem;
        std::string folderProblem;
        std::filesystem::path target;
        int targetState = 0;
        std::string failure;
        std::filesystem::path failedFolder;
        std::string failureReason;  // why nothing was written, when nothing was
    };

    struct Thumbnail {
        Texture texture;
        bool attempted = false;
        // Every pixel of the picture is opaque: what it is drawn over never shows.
        bool opaque = false;
    };

    Page page = Page::Home;
    Page backPage = Page::Home;
    int selectedTool = 0;
    std::string message;
    bool messageIsError = false;
    // Set when the message concerns one page alone (a refused creation is the
    // new-project form's): going to any other page takes it away.
    std::optional<Page> messagePage;
    bool updateDismissed = false;
    bool creationShown = false;
    CreationStatus creationResult;
    bool projectOpened = false;
    const EditorInput* input = nullptr;
    NewProjectForm form;
    Env env;
    std::array<ToolState, kModuleCount> tools{};
    tk::ScrollState homeScroll, toolsScroll;
    tk::ScrollState newsScroll, docsScroll, settingsScroll;
    tk::ScrollState projectsScroll, detailsScroll, newProjectScroll;
    std::string projectFilter;
    int selectedProject = -1;
    int projectColumns = 1;
    bool notesLoaded = false;
    bool docsLoaded = false;
    LocalNotes notes;
    std::vector<LocalDocument> documents;
    std::vector<bool> notesOpen;
    std::filesystem::path installerPath;
    std::string detailsDescriptor;
    std::filesystem::path detailsProject;
    std::map<std::string, Thumbnail> thumbnails;
    int thumbnailsLoadedThisFrame = 0;
    bool thumbnailPending = false;
    // Picture loads done, for the load budget's checks.
    int thumbnailReads = 0;
    // The opaque pictures' pixels at their places, so a still page does not
    // sample them again every frame; released with any picture.
    core::render2d::PictureCopies pictureCopies;

    explicit LauncherApp(Env environment);

    // Window state and frame.
    void Frame(UI& ui, FrameRequests& requests);
    void Go(Page target);
    void Say(const std::string& text, bool error);
    // The same for a message that belongs to `owner` alone.
    void Say(const std::string& text, bool error, Page owner);
    bool UpdateShown(const UpdateStatus& status) const;
    bool Animating() const;
    bool ModalOpen() const;

    // Tools and documents.
    void RefreshTools();
    void StartTool(int row, FrameRequests& requests);
    void Open(const std::string& path);

    // Keys of the shown page; called by Frame when no modal is up.
    void PageKeys(UI& ui, FrameRequests& requests);
    bool KeyPressed(int key) const;

    // The recent list as the projects page shows it, and the pictures.
    std::vector<int> VisibleProjects() const;
    const Texture* ProjectThumbnail(const std::filesystem::path& root);
    // Whether the picture ProjectThumbnail last answered for `root` hides
    // whatever lies under it; false when there is none.
    bool ThumbnailOpaque(const std::filesystem::path& root) const;
    // The copies to draw that picture through when it is opaque, else null.
    core::render2d::PictureCopies* OpaqueCopies(const std::filesystem::path& root);
    void ForgetThumbnails();
    void ReleaseThumbnails();

    // Project actions.
    void OpenRecent(int index, FrameRequests& requests);
    void Browse(FrameRequests& requests);
    void Locate(int index, FrameRequests& requests);
    void Forget(int index, FrameRequests& requests);
    // MapsFolderRefusal for `root`, looked at again only when the project
    // shown changes or the tools are refreshed.
    const std::string& MapsRefusalOf(const std::filesystem::path& root);

    // New-project form and creation.
    void PrepareNewProject();
    void ValidateNewProject();
    void SubmitNewProject();
    void PollCreation(FrameRequests& requests);
    // Keeps a creation's failure for the page, with what it left in `folder`.
    void CollectFailure(const std::string& failure, const std::filesystem::path& folder);
    void CreationModal(UI& ui, const CreationStatus& status);

    // Chrome.
    void TitleBarFrame(UI& ui, float width, FrameRequests& requests);
    void Sidebar(UI& ui, float x, float y, float w, float h);
    void StatusBar(UI& ui, float width, float height);

    // Pages.
    void PageHome(UI& ui, Rectangle r, FrameRequests& requests);
    void PageTools(UI& ui, Rectangle r, FrameRequests& requests);
    float ProjectPanel(UI& ui, float x, float y, float width, FrameRequests& requests);
    float ToolCards(UI& ui, float x, float y, float width, FrameRequests& requests);
    float RecentRow(UI& ui, float x, float y, float width, FrameRequests& requests);
    void ToolArt(const UI& ui, int row, float x, float y, float w, float h, bool enabled) const;
    void PageProjects(UI& ui, Rectangle page, FrameRequests& requests);
    void ProjectDetails(UI& ui, int index, float x, float y, float w, float h,
                        FrameRequests& requests);
    void PageNewProject(UI& ui, Rectangle r, FrameRequests& requests);
    void PageDocs(UI& ui, Rectangle r);
    void PageSettings(UI& ui, Rectangle area, FrameRequests& requests);
    void PageNews(UI& ui, Rectangle area, FrameRequests& requests);
    float UpdateSection(UI& ui, float x, float y, float width, FrameRequests& requests);

private:
    void GoHomeAfterOpen();
    // The status line after a project was opened: the tools wait, or its maps cannot be read.
    void SayOpened();
    std::filesystem::path mapsCheckedFor;
    std::string mapsRefusal;
    bool mapsChecked = false;
    void SwitchTo(Page target);
};

// The host step after every frame; true ends the launcher.
struct HostFlow {
    std::function<void(const std::string& key)> rememberModule;
    std::function<bool(int row)> startModule;
    bool waitingForCheck = false;
    int pendingTool = -1;
    int outcome = 0;

    bool After(LauncherApp& app, ProjectService& projects, UpdateService& updates,
               const FrameRequests& requests, int& pendingFrames);
};

// Sizes of the window's frame, in layout units.
inline constexpr float kTitleBarHeight = 30.0f;
inline constexpr float kStatusBarHeight = 24.0f;
float SidebarWidth(float windowWidth);

}  // namespace quorin::editor::launcher
