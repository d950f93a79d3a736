// The launcher window in-process: real project, update and creation services
// over temporary folders, a headless UI with injected keys and pointer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "core/foundation/jobs.h"
#include "launcher/chrome.h"
#include "launcher/launcher_app.h"
#include "launcher/update_dialog.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"

using namespace quorin;
using namespace quorin::editor;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& p, const std::string& text) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(p, text)) << p;
}

class LauncherWindowTest : public ::testing::Test {
protected:
    quorin::test::TempDir dir;
    quorin::test::ScopedEnv cache{"LOCALAPPDATA", (dir / "cache").string()};
    fs::path program = dir / "programa";
    std::unique_ptr<ProjectService> projects;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<ProjectCreation> creation;
    std::vector<std::string> pickTitles;
    fs::path pickAnswer;
    std::string pickError;
    int starts = 0;

    void SetUp() override {
        fs::create_directories(program);
        projects =
            std::make_unique<ProjectService>(core::ProjectPaths{dir / "casa", program}, program);
        projects->clock = [] { return std::int64_t{1700000000}; };
        projects->launch = [this](const fs::path&, const std::string&, const fs::path&) {
            ++starts;
            return true;
        };
        projects->Load();
        updates = std::make_unique<UpdateService>(core::kLauncherVersion, dir / "baixados",
                                                  core::jobs::SharedScheduler());
        creation = std::make_unique<ProjectCreation>(core::jobs::SharedScheduler());
    }
    void TearDown() override { creation->Close(); }

    fs::path MakeProject(const std::string& name, const std::string& descriptor = "") {
        const fs::path root = dir / name;
        WriteFile(root / "projeto.quorin", descriptor.empty() ? "nome " + name + "\n" : descriptor);
        return root;
    }
    void OpenProjects(const std::vector<fs::path>& roots) {
        std::string error;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            ASSERT_TRUE(projects->Open(*it, error)) << error;
    }
    LauncherApp::Env Env() {
        LauncherApp::Env env;
        env.projects = projects.get();
        env.updates = updates.get();
        env.creation = creation.get();
        env.programFolder = program;
        env.files = core::FileLocator{dir.Path(), program};
        env.writeFirstMap = [](const fs::path& map, const std::string&, std::string&) {
            WriteFile(map, "mapa\n");
            return true;
        };
        env.pickFolder = [this](const std::string& title, std::string& error) {
            pickTitles.push_back(title);
            error = pickError;
            return pickAnswer;
        };
        return env;
    }
    void SetStatus(UpdateStage stage, core::UpdateKind kind, const std::string& error = "") {
        std::lock_guard<std::mutex> lock(updates->shared->mutex);
        UpdateStatus& s = updates->shared->status;
        s.stage = stage;
        s.kind = kind;
        s.release.version = core::EngineVersion{1, 0, 0};
        s.release.installer = "QuorinSetup-1.0.0.exe";
        s.error = error;
    }
};

// One window frame with the given keys, the pointer at (x, y) in layout units.
void WindowFrame(editor::test::UiHarness& h, LauncherApp& app, FrameRequests& requests,
                 std::vector<int> keys = {}, float x = -100.0f, float y = -100.0f,
                 bool press = false) {
    EditorInput input;
    input.pressed = std::move(keys);
    app.input = &input;
    h.MoveTo(x, y);
    if (press) h.Press();
    h.router().Feed(&input);
    h.painter.Clear();
    h.texts.clear();
    h.notes.clear();
    app.Frame(h.ui, requests);
    if (press) h.Release();
    h.input.NextFrame();
    app.input = nullptr;
}

bool Drew(const editor::test::UiHarness& h, const std::string& text) {
    for (const std::string& t : h.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

const UIShared::ControlNote* Note(const editor::test::UiHarness& h, const std::string& name) {
    for (const UIShared::ControlNote& n : h.notes)
        if (n.name == name) return &n;
    return nullptr;
}

TEST(LauncherPages, PageWordsAreExactAndAUnknownWordLeavesThePage) {
    const struct {
        const char* word;
        bool known;
        Page page;
    } cases[] = {{"inicio", true, Page::Home},
                 {"ferramentas", true, Page::Tools},
                 {"projetos", true, Page::Projects},
                 {"novo", true, Page::NewProject},
                 {"novidades", true, Page::News},
                 {"documentacao", true, Page::Docs},
                 {"configuracoes", true, Page::Settings},
                 {"Inicio", false, Page::Tools},
                 {"atualizacao", false, Page::Tools},
                 {"", false, Page::Tools}};
    for (const auto& c : cases) {
        Page page = Page::Tools;
        EXPECT_EQ(ParsePage(c.word, page), c.known) << c.word;
        EXPECT_EQ(page, c.page) << c.word;
    }
}

TEST_F(LauncherWindowTest, UpdateDialogShowsForMandatoryAlwaysAndForOptionalUntilPutOff) {
    LauncherApp app(Env());
    const struct {
        UpdateStage stage;
        core::UpdateKind kind;
        bool dismissed;
        const char* skipped;
        bool shown;
    } cases[] = {
        {UpdateStage::Idle, core::UpdateKind::Small, false, "", false},
        {UpdateStage::Checking, core::UpdateKind::Small, false, "", false},
        {UpdateStage::CheckFailed, core::UpdateKind::Small, false, "", false},
        {UpdateStage::Available, core::UpdateKind::Small, true, "1.0.0", true},
        {UpdateStage::Downloading, core::UpdateKind::Intermediate, true, "", true},
        {UpdateStage::InstallFailed, core::UpdateKind::Intermediate, false, "1.0.0", true},
        {UpdateStage::Available, core::UpdateKind::Large, false, "", true},
        {UpdateStage::Available, core::UpdateKind::Large, true, "", false},
        {UpdateStage::Available, core::UpdateKind::Large, false, "1.0.0", false},
        {UpdateStage::Available, core::UpdateKind::Large, false, "0.9.0", true},
        {UpdateStage::DownloadFailed, core::UpdateKind::Large, false, "", true},
    };
    for (const auto& c : cases) {
        SetStatus(c.stage, c.kind);
        app.updateDismissed = c.dismissed;
        projects->settings.skip_version = c.skipped;
        EXPECT_EQ(app.UpdateShown(updates->Status()), c.shown)
            << static_cast<int>(c.stage) << " " << static_cast<int>(c.kind);
        EXPECT_EQ(app.ModalOpen(), c.shown);
    }
}

void Touch(const fs::path& p) { WriteFile(p, "#!/bin/sh\n"); }

TEST_F(LauncherWindowTest, ToolStatesTellWhyAToolCannotStart) {
    {
        LauncherApp app(Env());
        for (const ToolState& t : app.tools) {
            EXPECT_FALSE(t.available);
            EXPECT_EQ(t.label, "Sem projeto");
            EXPECT_EQ(t.reason, "Nenhum projeto escolhido.");
        }
    }
    const fs::path gone = MakeProject("Sumido");
    OpenProjects({gone});
    fs::remove_all(gone);
    projects->Refresh();
    {
        LauncherApp app(Env());
        EXPECT_EQ(app.tools[0].reason, "Esse projeto não existe mais nessa pasta.");
    }
    OpenProjects({MakeProject("Jogo")});
    Touch(program / "quorin_studio");
    Touch(program / "quorin_servers");
    LauncherApp app(Env());
    EXPECT_TRUE(app.tools[0].available);
    EXPECT_EQ(app.tools[0].executable, program / "quorin_studio");
    EXPECT_EQ(app.tools[1].label, "Sem runtime");
    EXPECT_EQ(app.tools[1].hint,
              "O projeto.quorin deste projeto não indica um runtime (chave runtime). Projetos "
              "criados por esta versão já vêm com quorin_play.");
    EXPECT_EQ(app.tools[4].label, "Não encontrado");
    EXPECT_EQ(app.tools[4].hint, "quorin_asset_studio não está em " + program.string() + ".");
    EXPECT_FALSE(app.tools[5].available);
    EXPECT_EQ(app.tools[5].label, "Sem servidor");
    EXPECT_EQ(app.tools[5].reason, "O servidor dedicado não foi encontrado ao lado do launcher.");
    fs::create_directories(program / "quorin_server");  // a folder is no server
    app.RefreshTools();
    EXPECT_EQ(app.tools[5].label, "Sem servidor");
    fs::remove(program / "quorin_server");
    Touch(program / "quorin_server");
    app.RefreshTools();
    EXPECT_TRUE(app.tools[5].available);

    FrameRequests requests;
    app.StartTool(1, requests);
    EXPECT_EQ(requests.tool, -1);
    EXPECT_EQ(app.selectedTool, 1);
    EXPECT_TRUE(app.messageIsError);
    EXPECT_EQ(app.message, app.tools[1].reason + " " + app.tools[1].hint);
    app.StartTool(0, requests);
    EXPECT_EQ(requests.tool, 0);
}

TEST_F(LauncherWindowTest, NameOfIsTheDescriptorNameElseTheFolderName) {
    core::ProjectContext context;
    context.paths.root = dir / "Aventura";
    EXPECT_EQ(NameOf(context), "Aventura");
    context.descriptor.name = "Minha Aventura";
    EXPECT_EQ(NameOf(context), "Minha Aventura");
    context.descriptor.name.clear();
    context.paths.root = fs::path("/projetos/");
    EXPECT_EQ(NameOf(context), "");
}

TEST_F(LauncherWindowTest, HostStepHoldsAStartDuringTheCheckAndKeepsAFailedOutcome) {
    OpenProjects({MakeProject("Jogo")});
    Touch(program / "quorin_studio");
    LauncherApp app(Env());
    std::vector<std::string> remembered;
    std::vector<int> started;
    bool startWorks = true;
    HostFlow host;
    host.rememberModule = [&](const std::string& key) { remembered.push_back(key); };
    host.startModule = [&](int row) {
        started.push_back(row);
        return startWorks;
    };
    int pending = 0;
    FrameRequests ask;
    ask.tool = 0;
    const FrameRequests none;

    // A start asked while the check runs waits for it, then goes ahead.
    SetStatus(UpdateStage::Checking, core::UpdateKind::None);
    EXPECT_FALSE(host.After(app, *projects, *updates, ask, pending));
    EXPECT_EQ(app.message, "Procurando atualizações antes de abrir Editor de mundos…");
    EXPECT_FALSE(app.messageIsError);
    EXPECT_TRUE(started.empty());
    SetStatus(UpdateStage::UpToDate, core::UpdateKind::None);
    EXPECT_TRUE(host.After(app, *projects, *updates, none, pending));
    EXPECT_EQ(started, std::vector<int>{0});
    EXPECT_EQ(remembered, std::vector<std::string>{"editor"});

    // A skipped optional release lets the held start through; a mandatory one drops it.
    projects->settings.skip_version = "1.0.0";
    SetStatus(UpdateStage::Checking, core::UpdateKind::None);
    host.After(app, *projects, *updates, ask, pending);
    SetStatus(UpdateStage::Available, core::UpdateKind::Large);
    EXPECT_TRUE(host.After(app, *projects, *updates, none, pending));
    EXPECT_EQ(started.size(), 2u);
    SetStatus(UpdateStage::Checking, core::UpdateKind::None);
    host.After(app, *projects, *updates, ask, pending);
    SetStatus(UpdateStage::Available, core::UpdateKind::Small);
    EXPECT_FALSE(host.After(app, *projects, *updates, none, pending));
    SetStatus(UpdateStage::UpToDate, core::UpdateKind::None);
    EXPECT_FALSE(host.After(app, *projects, *updates, none, pending));
    EXPECT_EQ(started.size(), 2u);

    // A program that does not start leaves exit status 2 for good.
    startWorks = false;
    EXPECT_FALSE(host.After(app, *projects, *updates, ask, pending));
    EXPECT_EQ(host.outcome, 2);
    EXPECT_EQ(pending, 1);
    EXPECT_TRUE(app.messageIsError);
    EXPECT_EQ(app.message, "Não foi possível abrir quorin_studio.");
    startWorks = true;
    EXPECT_TRUE(host.After(app, *projects, *updates, ask, pending));
    EXPECT_EQ(host.outcome, 2);

    // A module that cannot start is refused with the service's reason.
    FrameRequests runtime;
    runtime.tool = 1;
    pending = 0;
    EXPECT_FALSE(host.After(app, *projects, *updates, runtime, pending));
    EXPECT_EQ(app.message, "Este projeto não tem um runtime para executar.");
    EXPECT_EQ(pending, 1);
}

TEST_F(LauncherWindowTest, CloseWinsOverADownloadedInstaller) {
    LauncherApp app(Env());
    int installs = 0;
    updates->launch = [&](const fs::path&, const std::string&, const fs::path&) {
        ++installs;
        return true;
    };
    SetStatus(UpdateStage::Downloaded, core::UpdateKind::Small);
    HostFlow host;
    FrameRequests close;
    close.close = true;
    int pending = 0;
    EXPECT_TRUE(host.After(app, *projects, *updates, close, pending));
    EXPECT_EQ(installs, 0);
}

// Seconds of a local calendar time under the current TZ.
std::int64_t Local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

TEST(LauncherTexts, LastUseFollowsTheLocalCalendar) {
    const struct {
        const char* zone;
        int last[5];
        int now[5];
        const char* text;
    } cases[] = {
        {"UTC0", {2024, 5, 10, 9, 0}, {2024, 5, 10, 18, 0}, "Hoje"},
        {"UTC0", {2024, 5, 9, 23, 59}, {2024, 5, 10, 0, 1}, "Ontem"},
        {"UTC0", {2024, 5, 7, 8, 0}, {2024, 5, 10, 20, 0}, "Há 3 dias"},
        {"UTC0", {2024, 5, 3, 12, 0}, {2024, 5, 10, 12, 0}, "03/05/2024"},
        {"UTC0", {2024, 5, 11, 12, 0}, {2024, 5, 10, 12, 0}, "Hoje"},
        // 23:59 and 00:01 here are one UTC day: only the local calendar says yesterday.
        {"BRT3", {2024, 5, 9, 23, 59}, {2024, 5, 10, 0, 1}, "Ontem"},
        // Across the spring change a day has 23 hours.
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 3, 30, 12, 0}, {2024, 3, 31, 11, 30}, "Ontem"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 3, 24, 23, 30}, {2024, 3, 31, 0, 30}, "24/03/2024"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 10, 26, 12, 0}, {2024, 10, 27, 23, 0}, "Ontem"},
    };
    for (const auto& c : cases) {
        quorin::test::ScopedEnv zone("TZ", c.zone);
        tzset();
        const std::int64_t last = Local(c.last[0], c.last[1], c.last[2], c.last[3], c.last[4]);
        const std::int64_t now = Local(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4]);
        EXPECT_EQ(LastUseText(last, now), c.text) << c.zone << " " << c.text;
    }
    tzset();
    EXPECT_EQ(LastUseText(0, 1700000000), "Sem registro de uso");
    EXPECT_EQ(LastUseText(-5, 1700000000), "Sem registro de uso");
    // An 18-digit time the settings file accepts is past any calendar.
    EXPECT_EQ(LastUseText(999999999999999999, 1700000000), "Sem registro de uso");
    EXPECT_EQ(LastUseText(1700000000, 999999999999999999), "Sem registro de uso");
}

TEST(LauncherTexts, NumbersPercentagesAndGeometry) {
    EXPECT_EQ(Megabytes(0), "0,0 MB");
    EXPECT_EQ(Megabytes(1048576), "1,0 MB");
    EXPECT_EQ(Megabytes(1572864), "1,5 MB");
    EXPECT_EQ(Percent(0.9f), "90 %");
    EXPECT_EQ(Percent(1.1f), "110 %");
    EXPECT_EQ(Percent(1.25f), "125 %");
    EXPECT_EQ(SidebarWidth(999.0f), 200.0f);
    EXPECT_EQ(SidebarWidth(1000.0f), 240.0f);
    EXPECT_EQ(UpdateKindText(core::UpdateKind::Small), "Atualização pequena (obrigatória)");
    EXPECT_EQ(UpdateKindText(core::UpdateKind::Large), "Versão grande (opcional)");
    EXPECT_EQ(UpdateKindText(core::UpdateKind::None), "");
    // Wider than the card: full height, a centred band; taller: a band about the focus.
    const Rectangle wide = CoverSource(400.0f, 100.0f, 200.0f, 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(wide.x, 100.0f);
    EXPECT_FLOAT_EQ(wide.width, 200.0f);
    EXPECT_FLOAT_EQ(wide.height, 100.0f);
    const Rectangle tall = CoverSource(100.0f, 400.0f, 100.0f, 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(tall.y, 150.0f);
    EXPECT_FLOAT_EQ(tall.height, 100.0f);
    const Rectangle top = CoverSource(100.0f, 400.0f, 100.0f, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ(top.y, 0.0f);
}

TEST(LauncherTexts, PathsWrapAfterTheirSeparators) {
    editor::test::UiHarness h;
    const std::string folder = "C:/" + std::string(60, 'a');
    const std::vector<std::string> lines = WrapPath(h.ui, folder, 200.0f, 13.0f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "C:/");
    const std::vector<std::string> one = WrapPath(h.ui, std::string(80, 'b'), 200.0f, 13.0f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].find("…"), std::string::npos);
    EXPECT_TRUE(WrapPath(h.ui, "", 200.0f, 13.0f).empty());
}

TEST_F(LauncherWindowTest, GoKeepsTheBackPageAndReadsNotesOnce) {
    WriteFile(dir / "docs/novidades/0.19.0.json", "{\"novidades\":[\"Um\"]}");
    LauncherApp app(Env());
    app.Go(Page::Tools);
    app.Go(Page::Projects);
    app.Go(Page::NewProject);
    EXPECT_EQ(app.backPage, Page::Tools);
    app.Go(Page::NewProject);
    EXPECT_EQ(app.backPage, Page::Tools);
    app.Go(Page::News);
    ASSERT_EQ(app.notes.versions.size(), 1u);
    EXPECT_EQ(app.notesOpen, std::vector<bool>{true});
    app.notesOpen[0] = false;
    WriteFile(dir / "docs/novidades/0.20.0.json", "{\"novidades\":[\"Dois\"]}");
    app.Go(Page::Home);
    app.Go(Page::News);
    EXPECT_EQ(app.notes.versions.size(), 1u);
    EXPECT_EQ(app.notesOpen, std::vector<bool>{false});
}

// Taking out a project whose folder is gone says so instead of pointing at it.
TEST_F(LauncherWindowTest, ForgettingAProjectWhoseFolderIsGoneSaysSo) {
    const fs::path a = MakeProject("Alfa"), b = MakeProject("Beta");
    OpenProjects({a, b});
    LauncherApp app(Env());
    FrameRequests requests;
    fs::remove_all(b);
    app.Forget(1, requests);
    EXPECT_EQ(app.message, "Beta saiu da lista. A pasta " + b.string() + " já não existia.");
    app.Forget(0, requests);
    EXPECT_EQ(app.message, "Alfa saiu da lista. A pasta continua em " + a.string() + ".");
}

TEST_F(LauncherWindowTest, ProjectActionsReportAndMoveTheSelection) {
    const fs::path a = MakeProject("Alfa"), b = MakeProject("Beta"), c = MakeProject("Gama");
    OpenProjects({a, b, c});
    LauncherApp app(Env());
    FrameRequests requests;
    app.OpenRecent(-1, requests);
    EXPECT_EQ(app.message, "Nenhum projeto escolhido.");
    EXPECT_TRUE(app.messageIsError);

    app.Go(Page::Tools);
    app.Go(Page::Projects);
    app.selectedProject = 2;
    app.OpenRecent(2, requests);
    EXPECT_EQ(projects->settings.projects.front(), c);
    EXPECT_EQ(app.selectedProject, 0);
    EXPECT_EQ(app.page, Page::Home);
    EXPECT_EQ(app.backPage, Page::Tools);
    EXPECT_TRUE(requests.saveSettings);
    EXPECT_EQ(app.message, "Projeto Gama aberto. Escolha a ferramenta.");

    fs::remove_all(b);
    app.Go(Page::Projects);
    app.selectedProject = 2;
    app.OpenRecent(2, requests);
    EXPECT_EQ(app.message, "Esse projeto não existe mais nessa pasta.");
    EXPECT_EQ(app.page, Page::Projects);
    EXPECT_EQ(app.selectedProject, 2);
    EXPECT_FALSE(projects->recent[2].isProject);

    // Browse: cancelled, refused, then chosen.
    app.Say("", false);
    app.Browse(requests);
    EXPECT_EQ(app.message, "");
    EXPECT_EQ(pickTitles.back(), "Escolha a pasta do projeto");
    pickAnswer = dir / "vazia";
    fs::create_directories(pickAnswer);
    app.Browse(requests);
    EXPECT_EQ(app.message,
              "A pasta não é um projeto QUORIN: precisa de projeto.quorin, ou de assets/ e maps/.");
    pickAnswer.clear();
    pickError = "Não foi possível abrir o seletor de pastas.";
    app.Browse(requests);
    EXPECT_EQ(app.message, pickError);
    pickError.clear();

    // Locate the missing entry onto a folder another entry names: that one leaves.
    pickAnswer = a;
    app.Locate(2, requests);
    EXPECT_EQ(pickTitles.back(), "Localize a pasta do projeto Beta");
    EXPECT_EQ(projects->settings.projects.size(), 2u);
    EXPECT_EQ(projects->settings.projects[app.selectedProject], a);
    EXPECT_EQ(app.message, "Projeto localizado em " + a.string() + ".");

    // Forget the last, then the only one.
    app.Forget(1, requests);
    EXPECT_EQ(app.selectedProject, 0);
    EXPECT_EQ(app.message, "Alfa saiu da lista. A pasta continua em " + a.string() + ".");
    EXPECT_TRUE(fs::exists(a));
    app.Forget(0, requests);
    EXPECT_EQ(app.selectedProject, -1);
    EXPECT_FALSE(projects->current.isProject);
    EXPECT_EQ(app.tools[0].label, "Sem projeto");
}

TEST_F(LauncherWindowTest, VisibleProjectsFilterAsciiFoldedAndSortStably) {
    OpenProjects({MakeProject("b1", "nome Beta\n"), MakeProject("a1", "nome alfa\n"),
                  MakeProject("b2", "nome beta\n"), MakeProject("e1", "nome Élan\n")});
    LauncherApp app(Env());
    EXPECT_EQ(app.VisibleProjects(), (std::vector<int>{0, 1, 2, 3}));
    projects->settings.order_by_name = true;
    EXPECT_EQ(app.VisibleProjects(), (std::vector<int>{1, 0, 2, 3}));
    app.projectFilter = "BETA";
    EXPECT_EQ(app.VisibleProjects(), (std::vector<int>{0, 2}));
    app.projectFilter = "élan";  // only ASCII folds
    EXPECT_TRUE(app.VisibleProjects().empty());
    app.projectFilter = "a1";  // the folder's name
    EXPECT_EQ(app.VisibleProjects(), (std::vector<int>{1}));
}

TEST_F(LauncherWindowTest, PageKeysMoveToolsAndProjectsAndBackOut) {
    std::vector<fs::path> roots;
    for (int i = 0; i < 8; ++i) roots.push_back(MakeProject("p" + std::to_string(i)));
    OpenProjects(roots);
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp app(Env());
    FrameRequests r;
    const int Right = 262, Left = 263, Down = 264, Up = 265, Escape = 256, F5 = 294;
    app.selectedTool = 5;
    WindowFrame(h, app, r, {Right});
    EXPECT_EQ(app.selectedTool, 0);
    WindowFrame(h, app, r, {Left});
    EXPECT_EQ(app.selectedTool, 5);
    WindowFrame(h, app, r, {Down, Up});
    EXPECT_EQ(app.selectedTool, 5);
    app.Go(Page::Tools);
    WindowFrame(h, app, r, {Down});
    EXPECT_EQ(app.selectedTool, 0);
    WindowFrame(h, app, r, {Escape});
    EXPECT_EQ(app.page, Page::Projects);
    EXPECT_EQ(app.backPage, Page::Tools);

    WindowFrame(h, app, r);  // lays out the grid
    ASSERT_EQ(app.projectColumns, 3);
    app.selectedProject = 7;
    WindowFrame(h, app, r, {Down});
    EXPECT_EQ(app.selectedProject, 7);
    WindowFrame(h, app, r, {Up});
    EXPECT_EQ(app.selectedProject, 4);
    WindowFrame(h, app, r, {Right});
    EXPECT_EQ(app.selectedProject, 5);
    projects->settings.list_view = true;
    WindowFrame(h, app, r, {Left});
    EXPECT_EQ(app.selectedProject, 5);
    WindowFrame(h, app, r, {Down});
    EXPECT_EQ(app.selectedProject, 6);
    app.projectFilter = "p2";
    WindowFrame(h, app, r, {Down});
    EXPECT_EQ(app.selectedProject, 2);
    app.projectFilter.clear();

    WindowFrame(h, app, r, {F5});
    EXPECT_EQ(app.message, "Projetos e ferramentas conferidos de novo.");
    WindowFrame(h, app, r, {Escape});
    EXPECT_EQ(app.page, Page::Tools);
    app.Go(Page::Home);
    app.creationShown = true;  // a modal takes the keys from the page
    WindowFrame(h, app, r, {Escape});
    EXPECT_FALSE(r.close);
    app.creationShown = false;
    // The closed modal's dialog kept the keyboard focus: Escape first lets it go.
    WindowFrame(h, app, r, {Escape});
    EXPECT_FALSE(r.close);
    EXPECT_EQ(h.router().focusId, 0u);
    WindowFrame(h, app, r, {Escape});
    EXPECT_TRUE(r.close);
}

TEST_F(LauncherWindowTest, OnePictureIsReadPerFrameUntilAllAreTried) {
    std::vector<fs::path> roots;
    for (int i = 0; i < 5; ++i) roots.push_back(MakeProject("q" + std::to_string(i)));
    OpenProjects(roots);
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp app(Env());
    app.Go(Page::Projects);
    FrameRequests r;
    for (int frame = 1; frame <= 5; ++frame) {
        h.router().activity = false;
        WindowFrame(h, app, r);
        EXPECT_EQ(app.thumbnailReads, frame);
        EXPECT_EQ(app.thumbnailPending, frame < 5) << frame;
        EXPECT_EQ(h.router().activity, frame < 5) << frame;
    }
    WindowFrame(h, app, r);
    EXPECT_EQ(app.thumbnailReads, 5);
    app.ForgetThumbnails();
    WindowFrame(h, app, r);
    EXPECT_EQ(app.thumbnailReads, 6);
    EXPECT_TRUE(app.thumbnailPending);
}

TEST_F(LauncherWindowTest, UpdateDialogCodesAndAKeyWinsOverAClick) {
    const struct {
        UpdateStage stage;
        core::UpdateKind kind;
        int key;
        int code;
    } cases[] = {
        {UpdateStage::Available, core::UpdateKind::Small, 256, 4},
        {UpdateStage::Available, core::UpdateKind::Large, 256, 2},
        {UpdateStage::Available, core::UpdateKind::Large, 257, 1},
        {UpdateStage::Downloading, core::UpdateKind::Large, 256, 5},
        {UpdateStage::Downloading, core::UpdateKind::Large, 257, 0},
        {UpdateStage::DownloadFailed, core::UpdateKind::Small, 335, 6},
        {UpdateStage::Downloaded, core::UpdateKind::Small, 256, 0},
    };
    editor::test::UiHarness h;
    for (const auto& c : cases) {
        SetStatus(c.stage, c.kind, "falhou");
        EditorInput keys;
        keys.pressed = {c.key};
        int code = -1;
        h.Frame([&](UI& ui) { code = DrawUpdateDialog(ui, updates->Status(), "0.20.0"); }, &keys);
        EXPECT_EQ(code, c.code) << static_cast<int>(c.stage) << " " << c.key;
    }
    SetStatus(UpdateStage::Available, core::UpdateKind::Large);
    h.Frame([&](UI& ui) { DrawUpdateDialog(ui, updates->Status(), "0.20.0"); });
    const UIShared::ControlNote* button = Note(h, "Atualizar agora");
    ASSERT_NE(button, nullptr);
    const float x = button->rect.x + 5.0f, y = button->rect.y + 5.0f;
    int code = -1;
    h.MoveTo(x, y);
    h.Frame([&](UI& ui) { DrawUpdateDialog(ui, updates->Status(), "0.20.0"); });
    h.Press();
    h.Frame([&](UI& ui) { code = DrawUpdateDialog(ui, updates->Status(), "0.20.0"); });
    h.Release();
    EXPECT_EQ(code, 1);
    EditorInput escape;
    escape.pressed = {256};
    h.Press();
    h.Frame([&](UI& ui) { code = DrawUpdateDialog(ui, updates->Status(), "0.20.0"); }, &escape);
    h.Release();
    EXPECT_EQ(code, 2);
}

TEST_F(LauncherWindowTest, ACreatedProjectIsTakenOnceAndOpened) {
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp app(Env());
    app.Go(Page::NewProject);
    app.form.folder = dir.Path().string();
    app.form.name = "Meu: projeto";
    app.SubmitNewProject();
    EXPECT_EQ(app.message, "O nome não pode ter < > : \" / \\ | ? *");
    EXPECT_FALSE(creation->Busy());

    app.form.name = "Ação Nova";
    app.SubmitNewProject();
    for (int i = 0; i < 1000 && creation->Busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FrameRequests r;
    WindowFrame(h, app, r);
    EXPECT_TRUE(app.projectOpened);
    EXPECT_EQ(app.page, Page::Home);
    EXPECT_EQ(app.selectedTool, 0);
    EXPECT_TRUE(r.saveSettings);
    const fs::path created = dir / "Ação Nova";
    EXPECT_EQ(app.message, "Projeto Ação Nova criado em " + created.string() + ".");
    EXPECT_TRUE(fs::exists(created / "projeto.quorin"));
    EXPECT_EQ(projects->settings.projects.front(), created);
    EXPECT_TRUE(app.form.name.empty());
    FrameRequests again;
    WindowFrame(h, app, again);
    EXPECT_FALSE(app.projectOpened);
    EXPECT_EQ(creation->Status().stage, CreationStage::Idle);
}

TEST_F(LauncherWindowTest, SettingsShowTheSkippedVersionUntilVoltarAAvisar) {
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1280.0f, 1400.0f};
    LauncherApp app(Env());
    app.Go(Page::Settings);
    FrameRequests r;
    WindowFrame(h, app, r);
    EXPECT_TRUE(Drew(h, "Build de desenvolvimento: a QUORIN só procura atualização"));
    EXPECT_FALSE(Drew(h, "Versão pulada"));
    // The row's value is a wrapped paragraph, whose lines keep one blank
    // between words.
    EXPECT_TRUE(Drew(h, "0.20.0 · Linux (x64)"));

    app.env.installed = true;
    projects->settings.skip_version = "1.0.0";
    app.updateDismissed = true;
    SetStatus(UpdateStage::Available, core::UpdateKind::Large);
    WindowFrame(h, app, r);
    EXPECT_TRUE(Drew(h, "Versão pulada"));
    EXPECT_TRUE(Drew(h,
                     "Versão 1.0.0 disponível. Versão grande (opcional). Você pediu para "
                     "pular esta versão."));
    const UIShared::ControlNote* again = Note(h, "Voltar a avisar");
    ASSERT_NE(again, nullptr);
    const float x = again->rect.x + 4.0f, y = again->rect.y + 4.0f;
    FrameRequests click;
    WindowFrame(h, app, click, {}, x, y);
    WindowFrame(h, app, click, {}, x, y, true);
    EXPECT_EQ(projects->settings.skip_version, "");
    EXPECT_FALSE(app.updateDismissed);
    EXPECT_TRUE(click.saveSettings);
    EXPECT_TRUE(app.UpdateShown(updates->Status()));
}

TEST_F(LauncherWindowTest, F5ShowsADeletedProjectAsAbsent) {
    const fs::path kept = MakeProject("Fica"), gone = MakeProject("Some");
    OpenProjects({kept, gone});
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp app(Env());
    app.Go(Page::Projects);
    FrameRequests r;
    WindowFrame(h, app, r);
    EXPECT_FALSE(Drew(h, "Ausente"));
    fs::remove_all(gone);
    WindowFrame(h, app, r);
    EXPECT_FALSE(Drew(h, "Ausente"));  // nothing looks at the disk by itself
    WindowFrame(h, app, r, {294});
    EXPECT_TRUE(Drew(h, "Ausente"));
    EXPECT_EQ(app.message, "Projetos e ferramentas conferidos de novo.");
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(LauncherWindowTest, ChromeDrawsTheProjectBlockOnlyWhenItFits) {
    OpenProjects({MakeProject("Jogo")});
    editor::test::UiHarness h;
    LauncherApp app(Env());
    FrameRequests r;
    h.ui.shared->canvasSize = {1280.0f, 760.0f};
    WindowFrame(h, app, r);
    EXPECT_TRUE(Drew(h, "QUORIN Engine v0.20.0"));
    EXPECT_TRUE(Drew(h, "Linux (x64)"));
    EXPECT_NE(Note(h, "pagina:Ferramentas"), nullptr);
    h.ui.shared->canvasSize = {1280.0f, 480.0f};
    WindowFrame(h, app, r);
    EXPECT_FALSE(Drew(h, "QUORIN Engine v0.20.0"));
    // While a modal is up the window buttons are drawn disabled.
    app.creationShown = true;
    WindowFrame(h, app, r);
    const UIShared::ControlNote* close = Note(h, "Fechar o launcher");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->enabled);
}

}  // namespace
