/*
 * Draws the launcher's pages and turns clicks and keys into actions on the project, update and
 * creation services. Each frame polls the creation work, decides whether a dialog is up, handles
 * the keys, draws the page and then the bars and dialogs over it. Pages don't start programs or
 * save settings themselves: they fill in a FrameRequests, and HostFlow::After reads the tool and
 * close requests once the frame is done. Tool states, the maps check and project pictures are
 * cached between frames, so code that changes the current project must call RefreshTools
 * afterwards.
 */
#include "launcher/launcher_app.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/gpu_assets/device_session.h"
#include "core/platform/application_input.h"
#include "core/platform/log.h"
#include "core/platform/project_thumbnail.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"
#include "launcher/page_parts.h"
#include "launcher/update_dialog.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Folds only A to Z. The bytes of accented UTF-8 letters pass unchanged, so a filter typed with
// "é" does not match a name written with "É".
std::string Lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whether no pixel of the decoded picture lets what is under it show.
bool EveryPixelOpaque(const Image& image) {
    // A picture that can't be examined counts as see-through, the answer that keeps whatever lies
    // under it drawn.
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) return false;
    // This format has no alpha channel, so there is nothing to scan.
    if (image.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8) return true;
    // The loop below steps four bytes a pixel, which fits RGBA8 alone; other formats are answered
    // without reading their data.
    if (image.format != core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) return false;
    const auto* pixels = static_cast<const unsigned char*>(image.data);
    // The cast comes before the multiplication so that the product is computed in size_t rather
    // than int.
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < count; ++i)
        if (pixels[4 * i + 3] != 255) return false;
    return true;
}

// The generic form uses forward slashes, so on Windows "C:\Jogos\Ilha" and "C:/Jogos/Ilha" share
// one entry. Letter case is not folded. The bytes are copied one by one because a u8string does
// not convert to a string.
std::string ThumbnailKey(const fs::path& root) {
    const std::u8string generic = root.generic_u8string();
    return std::string(generic.begin(), generic.end());
}

// The error_code overload reports trouble instead of throwing, so an unreachable path simply
// counts as no file.
bool RegularFileAt(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

// The index of the matching name is cast straight to Page, so this table must stay in the order of
// the enum: "projetos" is entry 2 and gives the page numbered 2. Matching is exact, and an unknown
// name leaves `page` as it was.
bool ParsePage(const std::string& name, Page& page) {
    static const char* const kNames[7] = {"inicio",    "ferramentas",  "projetos",     "novo",
                                          "novidades", "documentacao", "configuracoes"};
    for (int i = 0; i < 7; ++i) {
        if (name == kNames[i]) {
            page = static_cast<Page>(i);
            return true;
        }
    }
    return false;
}

std::string NameOf(const core::ProjectContext& project) {
    if (!project.descriptor.name.empty()) return project.descriptor.name;
    const std::string root = Utf8Of(project.paths.root);
    // A root that is empty or ends in a separator, such as "D:/", has no last component to serve
    // as a name, so the result is empty.
    if (root.empty() || root.back() == '/' || root.back() == '\\') return {};
    return Utf8Of(project.paths.root.filename());
}

std::string SystemName() {
#if defined(_WIN32)
    return "Windows (x64)";
#else
    return "Linux (x64)";
#endif
}

std::string ProgramFileName(const std::string& name) {
#if defined(_WIN32)
    return name;
#else
    // The length must exceed 4 so that a bare ".exe" is not cut down to nothing.
    // "quorin_server.exe" has 17 characters and keeps the first 13, "quorin_server".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        return name.substr(0, name.size() - 4);
    return name;
#endif
}

std::string ShownPath(const std::string& text) {
#if defined(_WIN32)
    std::string out = text;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
#else
    // "\" is a file-name character here, and a path shown with it would not
    // name the same folder when typed back.
    return text;
#endif
}

std::string ShownPath(const fs::path& path) { return ShownPath(Utf8Of(path)); }

// `left` is the folder where something was already written, and empty means nothing was. `reason`
// is used only in the empty case and is expected without a final full stop, since one is added
// here.
std::string CreationFailureText(const std::string& failure, const fs::path& left,
                                const std::string& reason) {
    std::string text = failure;
    if (left.empty()) {
        text += reason.empty() ? " Nada foi gravado." : " Nada foi gravado: " + reason + ".";
    } else {
        text += " Nada foi apagado: o que já foi gravado em " + ShownPath(left) + " continua lá.";
    }
    return text +
           " Corrija o problema e clique em Criar de novo: a criação completa o que falta sem "
           "sobrescrever o que existe.";
}

std::string UnwrittenReason(const std::error_code& refusal, const fs::path& place) {
    // Comparing with std::errc matches by meaning, so native system codes that map to these
    // conditions are recognised too. Any other error gives an empty text, which
    // CreationFailureText accepts as "no known reason".
    if (refusal == std::errc::permission_denied || refusal == std::errc::operation_not_permitted)
        return "não há permissão para gravar em " + ShownPath(place);
    if (refusal == std::errc::read_only_file_system)
        return "o disco de " + ShownPath(place) + " só aceita leitura";
    return {};
}

std::string ForgottenText(const std::string& name, const fs::path& folder, bool folderThere) {
    if (!folderThere) {
        return name + " saiu da lista. A pasta " + ShownPath(folder) + " já não existia.";
    }
    return name + " saiu da lista. A pasta continua em " + ShownPath(folder) + ".";
}

LauncherApp::LauncherApp(Env environment) : env(std::move(environment)) {
    const std::string& remembered = env.projects->settings.module;
    // Row 0 stays selected when the remembered key is empty or matches no module.
    selectedTool = 0;
    for (std::size_t i = 0; i < kModuleCount; ++i)
        if (remembered == Modules[i].key) selectedTool = static_cast<int>(i);
    // -1 stands for no selection. Code that uses selectedProject as an index has to test for it
    // first.
    selectedProject = env.projects->settings.projects.empty() ? -1 : 0;
    installerPath = InstallerBeside(env.programFolder);
    RefreshTools();
    // The recent list shows empty while its file went unread: say why.
    if (!env.projects->settings_refusal.empty()) Say(env.projects->SettingsRefusalLine(), true);
}

const std::string& LauncherApp::MapsRefusalOf(const fs::path& root) {
    // One folder's answer is kept at a time. Asking about another root, or clearing mapsChecked,
    // reads the disk again. The returned reference is to the member itself, so a later call can
    // change the text behind it.
    if (root.compare(mapsCheckedFor) != 0 || !mapsChecked) {
        mapsRefusal = MapsFolderRefusal(root);
        mapsCheckedFor = root;
        mapsChecked = true;
    }
    return mapsRefusal;
}

void LauncherApp::Say(const std::string& text, bool error) {
    message = text;
    messageIsError = error;
    // Without an owner page the message survives page changes; SwitchTo clears only messages that
    // belong to a page being left.
    messagePage.reset();
}

void LauncherApp::Say(const std::string& text, bool error, Page owner) {
    // The owner is set after this call because the two-argument form resets it.
    Say(text, error);
    messagePage = owner;
}

bool LauncherApp::UpdateShown(const UpdateStatus& status) const {
    const int stage = static_cast<int>(status.stage);
    // The stages are compared by number, so adding or reordering values of UpdateStage changes
    // which of them open the dialog.
    if (stage < 4 || stage > 9) return false;
    if (status.kind == core::UpdateKind::Small || status.kind == core::UpdateKind::Intermediate)
        return true;
    // Only the remaining kinds can be put off, either for this run by dismissing the dialog or for
    // one version through the saved skip_version. A newer version has a different text and shows
    // again.
    if (updateDismissed) return false;
    return status.release.version.Text() != env.projects->settings.skip_version;
}

bool LauncherApp::Animating() const {
    if (env.updates != nullptr) {
        const UpdateStage stage = env.updates->Status().stage;
        if (stage == UpdateStage::Checking || stage == UpdateStage::Downloading) return true;
    }
    if (env.creation != nullptr && env.creation->Busy()) return true;
    // The creation screen still counts after the work has ended, for as long as its result is on
    // show.
    return creationShown;
}

bool LauncherApp::ModalOpen() const {
    // These conditions mirror the ones Frame uses to choose a dialog; change them together.
    if (creationShown) return true;
    if (env.creation != nullptr && env.creation->Busy()) return true;
    return env.updates != nullptr && UpdateShown(env.updates->Status());
}

void LauncherApp::SwitchTo(Page target) {
    // Asking for the current page does nothing, so a new-project form being filled in is not
    // prepared again.
    if (target == page) return;
    if (messagePage && *messagePage != target) Say(std::string(), false);
    // The projects and new-project pages are never recorded as the way back. Going Home, Projects,
    // NewProject leaves backPage at Home, so Escape can't bounce between those two.
    if (page != Page::Projects && page != Page::NewProject) backPage = page;
    if (target == Page::NewProject) PrepareNewProject();
    // The notes are read from disk on the first visit and then kept for the run; an empty result
    // counts as loaded too. The first version in the list starts unfolded.
    if (target == Page::News && !notesLoaded) {
        notes = ReadLocalReleaseNotes(env.files, 12);
        notesOpen.assign(notes.versions.size(), false);
        if (!notesOpen.empty()) notesOpen[0] = true;
        notesLoaded = true;
    }
    if (target == Page::Docs && !docsLoaded) {
        documents = FindLocalDocuments(env.files);
        docsLoaded = true;
    }
    page = target;
}

void LauncherApp::Go(Page target) { SwitchTo(target); }

void LauncherApp::Frame(UI& ui, FrameRequests& requests) {
    // The window in layout units (a host may override it for pictures).
    const Vector2 canvas = tk::CanvasSize(ui);
    const float w = canvas.x;
    const float h = canvas.y;

    projectOpened = false;
    thumbnailsLoadedThisFrame = 0;
    thumbnailPending = false;
    // Polling comes before the dialog flags below are computed, so a creation that has just
    // finished is treated as such in this same frame.
    PollCreation(requests);
    // One copy of the status serves the whole frame, so the dialog offers exactly the release that
    // UpdateShown judged.
    const UpdateStatus status = env.updates->Status();
    const bool creationUp = creationShown || env.creation->Busy();
    // A creation in progress or on show takes precedence; the update dialog waits until it is
    // gone.
    const bool updateUp = !creationUp && UpdateShown(status);

    tk::BeginFrame(ui);
    // With a dialog up, the page and bars are still drawn but take no input. The old value is
    // restored before the dialog is drawn, since the dialog itself must respond. PageKeys runs
    // before the drawing, so a page change by key shows at once.
    const bool inputWas = ui.inputEnabled;
    if (creationUp || updateUp)
        ui.inputEnabled = false;
    else
        PageKeys(ui, requests);

    const float side = SidebarWidth(w);
    const Rectangle r{side, kTitleBarHeight, w - side, h - kTitleBarHeight - kStatusBarHeight};
    // The canvas colour is laid only under the page: the title bar, sidebar
    // and status bar drawn after it cover the rest of the window with opaque
    // boxes, and a software rasteriser pays for every pixel drawn however
    // many times. The box reaches one unit under the bars so that no rounding
    // of the shared edges can leave a pixel uncovered. The projects page lays
    // its own, under its list only.
    if (page != Page::Projects)
        ui.Box(r.x - 1.0f, r.y - 1.0f, r.width + 1.0f, r.height + 2.0f, tk::Canvas);
    switch (page) {
        case Page::Home:
            PageHome(ui, r, requests);
            break;
        case Page::Tools:
            PageTools(ui, r, requests);
            break;
        case Page::Projects:
            PageProjects(ui, r, requests);
            break;
        case Page::NewProject:
            PageNewProject(ui, r, requests);
            break;
        case Page::News:
            PageNews(ui, r, requests);
            break;
        case Page::Docs:
            PageDocs(ui, r);
            break;
        case Page::Settings:
            PageSettings(ui, r, requests);
            break;
    }
    Sidebar(ui, 0.0f, kTitleBarHeight, side, h - kTitleBarHeight - kStatusBarHeight);
    TitleBarFrame(ui, w, requests);
    StatusBar(ui, w, h);
    ui.inputEnabled = inputWas;

    if (creationUp) {
        // Once finished, the stored result is shown; while the work runs, the service's live
        // status is.
        CreationModal(ui, creationShown ? creationResult : env.creation->Status());
    } else if (updateUp) {
        // The dialog returns the number of the button used: 1 and 6 download, 2 dismisses, 3 skips
        // this version, 4 closes the launcher and 5 cancels the download. Other values do nothing.
        switch (DrawUpdateDialog(ui, status, kRunningVersion)) {
            case 1:
            case 6:
                env.updates->Download();
                break;
            case 2:
                // Held in memory only, so the offer can return the next time the launcher runs.
                updateDismissed = true;
                break;
            case 3:
                env.projects->settings.skip_version = status.release.version.Text();
                requests.saveSettings = true;
                break;
            case 4:
                requests.close = true;
                break;
            case 5:
                env.updates->CancelDownload();
                break;
            default:
                break;
        }
    }
    // Popups and the tooltip are drawn last so that they lie over the page and the dialogs.
    tk::DrawPopups(ui);
    tk::DrawTooltip(ui);
    tk::EndFrame(ui);
    // A picture was put off by the limit of one load a frame; flagging activity gets the waiting
    // ones a later frame.
    if (thumbnailPending) ui.shared->router.activity = true;
}

// ---- Tools ----

void LauncherApp::RefreshTools() {
    // What the folders allow may have changed too (F5, the window focused again).
    mapsChecked = false;
    const ProjectService& projects = *env.projects;
    const core::ProjectContext& current = projects.current;
    const std::string folder = ShownPath(env.programFolder);
    for (std::size_t row = 0; row < kModuleCount; ++row) {
        const Module& m = Modules[row];
        // Each row starts from a fresh state and replaces the old one whole, so a reason or hint
        // from an earlier check can't linger on a tool that is available again.
        ToolState state;
        state.executable = projects.ExecutableOf(m);
        if (current.isProject) {
            state.available = !state.executable.empty();
            // Kind 3 needs two programs: its own executable and the dedicated server beside the
            // launcher. Without the server it is turned back to unavailable even though its
            // executable was found.
            if (state.available && m.kind == 3) {
                const std::string server = ProgramFileName("quorin_server.exe");
                if (!RegularFileAt(env.programFolder / server)) {
                    state.available = false;
                    state.reason = "O servidor dedicado não foi encontrado ao lado do launcher.";
                    state.label = "Sem servidor";
                    state.hint = server + " não está em " + folder +
                                 ": a ferramenta Servidores testa e empacota com ele, e ele vem "
                                 "no componente Servidores do instalador.";
                }
            } else if (!state.available) {
                state.reason = projects.Unavailable(m);
                switch (m.kind) {
                    case 0: {
                        // A project that names no editor falls back to the standard one, so the
                        // hint always names a file to look for.
                        const std::string editor = current.descriptor.editor.empty()
                                                       ? std::string("quorin_studio.exe")
                                                       : current.descriptor.editor;
                        state.label = "Editor não encontrado";
                        state.hint = ProgramFileName(editor) +
                                     " não está ao lado do launcher, em build/jogo/ nem na pasta "
                                     "do projeto.";
                        break;
                    }
                    case 1:
                        state.label = "Sem runtime";
                        // Two different causes: the descriptor names a runtime that was not found,
                        // or it names none at all.
                        if (!current.descriptor.runtime.empty())
                            state.hint = ProgramFileName(current.descriptor.runtime) +
                                         " não está ao lado do launcher, em build/jogo/ nem na "
                                         "pasta do projeto.";
                        else
                            state.hint =
                                "O projeto.quorin deste projeto não indica um runtime (chave "
                                "runtime). Projetos criados por esta versão já vêm com " +
                                ProgramFileName("quorin_play.exe") + ".";
                        break;
                    case 2:
                        state.label = "Não encontrado";
                        state.hint = ProgramFileName("quorin_asset_studio.exe") + " não está em " +
                                     folder + ".";
                        break;
                    default:
                        state.label = "Não encontrado";
                        state.hint = ProgramFileName("quorin_servers.exe") + " não está em " +
                                     folder +
                                     ". Ele vem no componente Servidores do instalador "
                                     "(Modificar, para incluir).";
                        break;
                }
            }
        } else {
            // Without a project every tool is unavailable, even if its executable exists. A
            // non-empty root here means a project was chosen but its folder no longer holds one.
            state.available = false;
            state.reason = current.paths.root.empty() ? "Nenhum projeto escolhido."
                                                      : "Esse projeto não existe mais nessa pasta.";
            state.label = "Sem projeto";
            state.hint = "Escolha ou crie um projeto em Meus projetos: a ferramenta abre nele.";
        }
        tools[row] = std::move(state);
    }
}

void LauncherApp::StartTool(int row, FrameRequests& requests) {
    if (row < 0 || row >= static_cast<int>(kModuleCount)) return;
    // The row becomes selected even when the tool can't open, so the selection agrees with the
    // message shown.
    selectedTool = row;
    const ToolState& state = tools[static_cast<std::size_t>(row)];
    if (state.available) {
        // This only records the wish. HostFlow::After checks availability again and does the
        // actual start after the frame.
        requests.tool = row;
        return;
    }
    Say(state.reason + " " + state.hint, true);
}

void LauncherApp::Open(const std::string& path) {
    std::string error;
    if (!OpenWithSystem(path, error)) Say(error, true);
}

// ---- Keys ----

bool LauncherApp::KeyPressed(int key) const {
    // When an input record is set it replaces the real keyboard entirely; the two are not merged.
    if (input != nullptr)
        return std::find(input->pressed.begin(), input->pressed.end(), key) != input->pressed.end();
    return core::platform::ApplicationInput().KeyPressed(key);
}

void LauncherApp::PageKeys(UI& ui, FrameRequests& requests) {
    InputRouter& router = ui.shared->router;
    // While a control has the focus, the page shortcuts are off. Escape then only drops the focus,
    // and not while text is being edited or a list is open. The return also covers that case, so
    // one press can't both drop the focus and leave the page.
    if (router.focusId != 0) {
        if (ui.shared->textEdit.editId == 0 && ui.shared->comboList.comboOpenId == 0 &&
            KeyPressed(key::Escape)) {
            router.focusId = 0;
            router.activity = true;
        }
        return;
    }
    if (ui.shared->comboList.comboOpenId != 0) return;
    const bool enter = KeyPressed(key::Enter) || KeyPressed(key::KeypadEnter);
    const bool escape = KeyPressed(key::Escape);
    if (KeyPressed(294)) {
        // The projects are refreshed first because RefreshTools works from the current project
        // they hold. The pictures are only marked for rereading.
        env.projects->Refresh();
        RefreshTools();
        ForgetThumbnails();
        Say("Projetos e ferramentas conferidos de novo.", false);
    }
    switch (page) {
        case Page::Home:
        case Page::Tools: {
            const bool tools = page == Page::Tools;
            // Both directions wrap round: right from 5 gives 6 % 6 = 0. Left adds 5 instead of
            // subtracting 1, so 0 becomes 5 and the index never goes negative.
            if (KeyPressed(key::Right)) selectedTool = (selectedTool + 1) % 6;
            if (tools && KeyPressed(key::Down)) selectedTool = (selectedTool + 1) % 6;
            if (KeyPressed(key::Left)) selectedTool = (selectedTool + 5) % 6;
            if (tools && KeyPressed(key::Up)) selectedTool = (selectedTool + 5) % 6;
            if (enter) StartTool(selectedTool, requests);
            if (escape) {
                if (tools) {
                    // Recorded so that Escape on the projects page comes back to the tools.
                    backPage = Page::Tools;
                    page = Page::Projects;
                } else {
                    requests.close = true;
                }
            }
            break;
        }
        case Page::Projects: {
            const std::vector<int> visible = VisibleProjects();
            if (!visible.empty()) {
                // The position within the filtered, sorted list, not the project's index. It stays
                // -1 when the filter hides the selected project, and the next arrow key then picks
                // the first visible one.
                int position = -1;
                for (std::size_t i = 0; i < visible.size(); ++i)
                    if (visible[i] == selectedProject) position = static_cast<int>(i);
                const bool list = env.projects->settings.list_view;
                // In the grid, up and down move a whole row. With 3 columns and 8 projects, down
                // from position 6 aims at 9 and stops at 7. The minimum of 1 keeps the keys
                // working when no column count is set.
                const int step = list ? 1 : std::max(1, projectColumns);
                const int last = static_cast<int>(visible.size()) - 1;
                int next = position;
                if (KeyPressed(key::Down))
                    next = position < 0 ? 0 : std::min(position + step, last);
                if (KeyPressed(key::Up)) next = position < 0 ? 0 : std::max(position - step, 0);
                if (!list && KeyPressed(key::Right))
                    next = position < 0 ? 0 : std::min(position + 1, last);
                if (!list && KeyPressed(key::Left))
                    next = position < 0 ? 0 : std::max(position - 1, 0);
                if (next != position && next >= 0)
                    selectedProject = visible[static_cast<std::size_t>(next)];
            }
            if (enter && selectedProject >= 0) OpenRecent(selectedProject, requests);
            if (escape) Go(backPage == Page::Projects ? Page::Home : backPage);
            break;
        }
        case Page::NewProject:
            if (enter) SubmitNewProject();
            // The page is tested again because submitting the form may already have moved to
            // another one.
            if (escape && page == Page::NewProject)
                Go(backPage == Page::NewProject ? Page::Home : backPage);
            break;
        case Page::News:
        case Page::Docs:
        case Page::Settings:
            if (escape) {
                backPage = page;
                page = Page::Home;
            }
            break;
    }
}

// ---- Project list and pictures ----

std::vector<int> LauncherApp::VisibleProjects() const {
    // The result holds indices into settings.projects in display order, so callers can pass them
    // straight to OpenRecent, Locate or Forget.
    const ProjectService& projects = *env.projects;
    const std::string filter = Lowered(projectFilter);
    std::vector<int> kept;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < projects.settings.projects.size(); ++i) {
        // `recent` may be shorter than the settings list. Such a row has an empty name and can be
        // found only by its path.
        const std::string name =
            i < projects.recent.size() ? Lowered(NameOf(projects.recent[i])) : std::string();
        // A project stays if either its name or its path contains the filter; an empty filter
        // keeps them all.
        if (!filter.empty() && name.find(filter) == std::string::npos &&
            Lowered(Utf8Of(projects.settings.projects[i])).find(filter) == std::string::npos)
            continue;
        kept.push_back(static_cast<int>(i));
        names.push_back(name);
    }
    if (projects.settings.order_by_name) {
        // Positions are sorted rather than the names, so `kept` and `names` stay aligned. With
        // kept {0, 3} and names {"mar", "ilha"} the order becomes {1, 0} and the result {3, 0}.
        // The stable sort leaves equal names in list order.
        std::vector<std::size_t> order(kept.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // std::string compares as unsigned bytes, a prefix first.
            return names[a] < names[b];
        });
        std::vector<int> sorted;
        for (std::size_t i : order) sorted.push_back(kept[i]);
        kept = std::move(sorted);
    }
    return kept;
}

const Texture* LauncherApp::ProjectThumbnail(const fs::path& root) {
    // Creates the entry on first use. The returned pointer leads into this map, so it must not be
    // kept past ReleaseThumbnails.
    Thumbnail& entry = thumbnails[ThumbnailKey(root)];
    // A failed attempt is remembered as well: a project without a picture costs no disk access
    // until ForgetThumbnails clears the mark.
    if (entry.attempted) return entry.texture.id != 0 ? &entry.texture : nullptr;
    // At most one picture is read and decoded per frame, so a long list doesn't stall the window.
    // Until its turn comes, an entry being reread goes on showing its old texture.
    if (thumbnailsLoadedThisFrame > 0) {
        thumbnailPending = true;
        return entry.texture.id != 0 ? &entry.texture : nullptr;
    }
    ++thumbnailsLoadedThisFrame;
    ++thumbnailReads;
    // Marked before the load, so that a missing or broken file is not tried again every frame.
    entry.attempted = true;
    const fs::path file = core::ProjectThumbnailFile(root);
    Image image;
    bool decoded = false;
    if (!file.empty() && RegularFileAt(file)) {
        const std::string narrow = core::NarrowFilePath(file);
        if (!narrow.empty()) {
            image = core::LoadImageFile(narrow.c_str());
            decoded = image.data != nullptr;
        }
    }
    if (entry.texture.id != 0) {
        // A new picture may come with the old one's texture name.
        pictureCopies.Release();
        core::ReleaseTexture(entry.texture, 0);
    }
    entry.texture = Texture{};
    entry.opaque = false;
    if (decoded) {
        // Measured now because the pixels are freed below and only the texture remains.
        entry.opaque = EveryPixelOpaque(image);
        entry.texture = core::rhi::CreateTexture(image);
        if (entry.texture.id != 0) {
            core::rhi::GenerateMipmaps(entry.texture);
            core::rhi::SetFilter(entry.texture, static_cast<core::rhi::Filter>(2));
        }
    }
    if (image.data != nullptr) core::FreeImage(image);
    return entry.texture.id != 0 ? &entry.texture : nullptr;
}

bool LauncherApp::ThumbnailOpaque(const fs::path& root) const {
    // Uses find rather than [], so that asking about a picture never creates an entry.
    const auto found = thumbnails.find(ThumbnailKey(root));
    return found != thumbnails.end() && found->second.texture.id != 0 && found->second.opaque;
}

core::render2d::PictureCopies* LauncherApp::OpaqueCopies(const fs::path& root) {
    return ThumbnailOpaque(root) ? &pictureCopies : nullptr;
}

void LauncherApp::ForgetThumbnails() {
    // The textures stay: each old picture can be drawn until ProjectThumbnail replaces it, which
    // avoids a blank moment after a refresh.
    for (auto& [key, entry] : thumbnails) entry.attempted = false;
}

void LauncherApp::ReleaseThumbnails() {
    // The copies go first, as in ProjectThumbnail, so none outlives the texture it was made from.
    pictureCopies.Release();
    for (auto& [key, entry] : thumbnails)
        if (entry.texture.id != 0) core::ReleaseTexture(entry.texture, 0);
    thumbnails.clear();
}

// ---- Project actions ----

void LauncherApp::GoHomeAfterOpen() { Go(Page::Home); }

void LauncherApp::SayOpened() {
    const core::ProjectContext& current = env.projects->current;
    mapsChecked = false;  // a project opened anew is looked at anew
    const std::string& maps = MapsRefusalOf(current.paths.root);
    if (!maps.empty()) {
        // The project did open; the message is marked as an error because its maps folder has a
        // problem the user should see.
        Say("Projeto " + NameOf(current) + " aberto. " + maps, true);
        return;
    }
    Say("Projeto " + NameOf(current) + " aberto. Escolha a ferramenta.", false);
}

void LauncherApp::OpenRecent(int index, FrameRequests& requests) {
    ProjectService& projects = *env.projects;
    if (index < 0 || index >= static_cast<int>(projects.settings.projects.size())) {
        Say("Nenhum projeto escolhido.", true);
        return;
    }
    std::string error;
    if (!projects.OpenRecent(index, error)) {
        // The entry may have gone stale on disk, so the list is checked again before the error is
        // shown.
        projects.Refresh();
        Say(error, true);
        return;
    }
    // Relies on the service placing the project just opened at the head of the list.
    selectedProject = 0;
    // Said before the page change below. The message has no owner page, so it is still there on
    // the home page.
    SayOpened();
    requests.saveSettings = true;
    RefreshTools();
    GoHomeAfterOpen();
}

void LauncherApp::Browse(FrameRequests& requests) {
    std::string error;
    const fs::path folder =
        env.pickFolder ? env.pickFolder("Escolha a pasta do projeto", error) : fs::path();
    // An empty folder with no error text means the user cancelled, which needs no message.
    if (folder.empty()) {
        if (!error.empty()) Say(error, true);
        return;
    }
    ProjectService& projects = *env.projects;
    if (!projects.Open(folder, error)) {
        Say(error, true);
        return;
    }
    selectedProject = 0;
    SayOpened();
    requests.saveSettings = true;
    RefreshTools();
    GoHomeAfterOpen();
}

void LauncherApp::Locate(int index, FrameRequests& requests) {
    ProjectService& projects = *env.projects;
    if (index < 0 || index >= static_cast<int>(projects.settings.projects.size())) return;
    const std::string name = static_cast<std::size_t>(index) < projects.recent.size()
                                 ? NameOf(projects.recent[static_cast<std::size_t>(index)])
                                 : std::string();
    std::string error;
    const fs::path folder =
        env.pickFolder ? env.pickFolder("Localize a pasta do projeto " + name, error) : fs::path();
    if (folder.empty()) {
        if (!error.empty()) Say(error, true);
        return;
    }
    if (!projects.Relocate(index, folder, error)) {
        Say(error, true);
        return;
    }
    // The row is looked up by folder instead of reusing `index`, because relocating may change the
    // order or length of the list.
    for (std::size_t i = 0; i < projects.settings.projects.size(); ++i)
        if (SameProjectPath(projects.settings.projects[i], folder))
            selectedProject = static_cast<int>(i);
    Say("Projeto localizado em " + ShownPath(folder) + ".", false);
    requests.saveSettings = true;
    RefreshTools();
}

void LauncherApp::Forget(int index, FrameRequests& requests) {
    ProjectService& projects = *env.projects;
    if (index < 0 || index >= static_cast<int>(projects.settings.projects.size())) return;
    // Folder and name are copied out first; the row no longer exists after the call to Forget, yet
    // the message needs both.
    const fs::path folder = projects.settings.projects[static_cast<std::size_t>(index)];
    const std::string name = static_cast<std::size_t>(index) < projects.recent.size()
                                 ? NameOf(projects.recent[static_cast<std::size_t>(index)])
                                 : std::string();
    if (!projects.Forget(index)) return;
    // Selects the project that moved into the gap, or the new last one: forgetting index 2 of 3
    // selects 1, and forgetting the only project gives -1.
    selectedProject = std::min(index, static_cast<int>(projects.settings.projects.size()) - 1);
    std::error_code ec;
    Say(ForgottenText(name, folder, fs::exists(folder, ec)), false);
    requests.saveSettings = true;
    RefreshTools();
}

// ---- Host step ----

bool HostFlow::After(LauncherApp& app, ProjectService& projects, UpdateService& updates,
                     const FrameRequests& requests, int& pendingFrames) {
    // True tells the caller to end the window loop; false keeps it running.
    if (requests.close) return true;
    if (updates.Status().stage == UpdateStage::Downloaded) {
        std::string error;
        // A started installation ends the launcher. If it fails, the reason is logged and the rest
        // of the step goes on.
        if (updates.Install(error)) return true;
        core::platform::LogMessage(core::platform::LogLevel::Warning, "LAUNCHER: %s",
                                   error.c_str());
    }
    // Read again, since the attempt to install may have changed the stage.
    const UpdateStatus status = updates.Status();
    int row = requests.tool;
    const bool checking = status.stage == UpdateStage::Checking;
    if (app.UpdateShown(status)) {
        // The update dialog takes over from the wait, so the tool held back earlier is dropped and
        // won't open by itself later.
        waitingForCheck = false;
    } else if (checking && row >= 0) {
        // The tool is held until the check ends, so it doesn't start just before an update is
        // offered. A second request during the check replaces the first.
        waitingForCheck = true;
        pendingTool = row;
        app.Say(std::string("Procurando atualizações antes de abrir ") +
                    Modules[static_cast<std::size_t>(row)].label + "…",
                false);
        return false;
    } else if (waitingForCheck && !checking) {
        // The check ended with no update to show, so the held tool goes ahead now, in place of any
        // row requested in this frame.
        waitingForCheck = false;
        row = pendingTool;
    }
    if (row < 0 || row >= static_cast<int>(kModuleCount)) return false;
    const Module& module = Modules[static_cast<std::size_t>(row)];
    // Asked afresh instead of trusting the cached tool states: files may have changed since
    // RefreshTools ran, all the more after a wait.
    const std::string why = projects.Unavailable(module);
    if (!why.empty()) {
        app.Say(why, true);
        // Asks for one more frame, since this one was drawn before the message was set.
        pendingFrames = 1;
        return false;
    }
    // Recorded before the start, because a successful start returns at once and ends the loop.
    projects.TouchCurrent();
    if (rememberModule) rememberModule(module.key);
    // With no startModule set, this counts as a failed start and falls through to the message.
    if (startModule && startModule(row)) return true;
    app.Say("Não foi possível abrir " + Utf8Of(projects.ExecutableOf(module).filename()) + ".",
            true);
    // The loop goes on after a failed start, but `outcome` keeps the failure for whoever reads it
    // later.
    outcome = 2;
    pendingFrames = 1;
    return false;
}

}  // namespace quorin::editor::launcher
