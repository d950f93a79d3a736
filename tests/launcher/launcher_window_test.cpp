// The launcher window in-process: real project, update and creation services
// over temporary folders, a headless UI with injected keys and pointer.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "core/foundation/jobs.h"
#include "launcher/chrome.h"
#include "launcher/launcher.h"
#include "launcher/launcher_app.h"
#include "launcher/update_dialog.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/painter.h"

using namespace quorin;
using namespace quorin::editor;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

// The assertion returns from this helper alone: the failure is recorded, but the calling test goes
// on. Callers such as MakeProject pass a path whose folder they did not create, so they rely on
// the write making it.
void WriteFile(const fs::path& p, const std::string& text) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(p, text)) << p;
}

// Takes from this thread, and from the threads it starts while it lives, the
// administrator's power to write and search past a folder's permissions, so
// that a folder closed to writing refuses a suite run as root as it refuses
// a person. Nothing changes for an ordinary user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        // Without root there is nothing to take away, and dropped stays false, so the destructor
        // does nothing either. A failed capget ends the same way, which keeps the destructor from
        // writing back a set that was never read.
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        // Version 3 of the capability calls carries 64 bits in two 32-bit halves, hence two
        // structs. Both bits cleared below have numbers under 32 and so sit in the first half.
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        // Only the effective set is reduced. The permitted set keeps both bits, and that is what
        // allows the destructor to raise them again; clearing them there too could not be undone
        // by this thread.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (dropped) ::syscall(SYS_capset, &header, saved);
    }
    // A copy would restore the saved set a second time, possibly while another object still counts
    // on the reduced one.
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // A process id of 0 means the calling thread, so the object has to be destroyed on the thread
    // that made it for the restore to reach the right one.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool dropped = false;
};

// A launcher over a temporary home and program folder, with real services whose ways out of the
// process are replaced. Members are destroyed in reverse order, so the services go before dir, the
// folder they work in, is removed. The app is a local of each test because it reads the services'
// state when it is built.
class LauncherWindowTest : public ::testing::Test {
protected:
    quorin::test::TempDir dir;
    // Has to come after dir, whose path it uses. The variable gets its former value back when the
    // fixture goes.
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
        // A fixed time keeps a recorded last use from depending on when the suite runs.
        projects->clock = [] { return std::int64_t{1700000000}; };
        // Counts a start and reports success without running a program, so the executables in
        // these tests can be small text files.
        projects->launch = [this](const fs::path&, const std::string&, const fs::path&) {
            ++starts;
            return true;
        };
        projects->Load();
        updates = std::make_unique<UpdateService>(core::kLauncherVersion, dir / "baixados",
                                                  core::jobs::SharedScheduler());
        creation = std::make_unique<ProjectCreation>(core::jobs::SharedScheduler());
    }
    // Closes the creation service while the temporary folder and the other services still exist.
    // The scheduler it works on does not belong to the fixture and outlives it.
    void TearDown() override { creation->Close(); }

    // Without a descriptor the project is named after its folder, so "Jogo" gives the line "nome
    // Jogo". Pass one when the two names must differ. The project is only written to disk here;
    // OpenProjects puts it on the list.
    fs::path MakeProject(const std::string& name, const std::string& descriptor = "") {
        const fs::path root = dir / name;
        WriteFile(root / "projeto.quorin", descriptor.empty() ? "nome " + name + "\n" : descriptor);
        return root;
    }
    void OpenProjects(const std::vector<fs::path>& roots) {
        std::string error;
        // Each Open moves its project to the front, so the roots are opened from last to first.
        // For {a, b, c} the order is c, b, a, which leaves the list as a, b, c with a as the
        // current project. Tests rely on this when they use positions.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            ASSERT_TRUE(projects->Open(*it, error)) << error;
    }
    // The pointers refer to the fixture's services, so an app built from this must not outlive the
    // test. The file locator starts at dir, which is why notes written under dir/docs are found.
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
        // Reads pickAnswer and pickError when it is called, so a test can change them after the
        // app is built. An empty answer with an empty error stands for a dialog the person
        // cancelled.
        env.pickFolder = [this](const std::string& title, std::string& error) {
            pickTitles.push_back(title);
            error = pickError;
            return pickAnswer;
        };
        return env;
    }
    // Puts the update service directly into a stage, without a check or a download, under the
    // mutex that guards the status. The release is 1.0.0 in every call, so a skip_version of
    // "1.0.0" matches it. Fields not set here keep what they had.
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
    // Lives on this stack frame while the app and the router read it, so app.input has to be
    // cleared before returning or it would dangle.
    EditorInput input;
    input.pressed = std::move(keys);
    app.input = &input;
    // The default position is outside the canvas, so a frame that is only about keys has no
    // control under the pointer.
    h.MoveTo(x, y);
    if (press) h.Press();
    h.router().Feed(&input);
    // The records are emptied before the frame, so Drew and Note answer for this frame alone.
    // Pointers obtained from Note earlier are invalid from here on.
    h.painter.Clear();
    h.texts.clear();
    h.notes.clear();
    app.Frame(h.ui, requests);
    // Released after the frame, so the whole frame sees the button down and the next one starts
    // with it up.
    if (press) h.Release();
    h.input.NextFrame();
    app.input = nullptr;
}

// Looks for a fragment inside one recorded text. A phrase spread over two records is not found, so
// callers pass pieces that are drawn together.
bool Drew(const editor::test::UiHarness& h, const std::string& text) {
    for (const std::string& t : h.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

// The name must match exactly, and the first match wins. The result points into h.notes: copy the
// rectangle before drawing another frame, which empties that list.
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
        // Starts on Tools so that a refused word shows whether it touched the page: "Inicio" with
        // a capital has to return false and leave Tools in place.
        Page page = Page::Tools;
        EXPECT_EQ(ParsePage(c.word, page), c.known) << c.word;
        EXPECT_EQ(page, c.page) << c.word;
    }
}

TEST_F(LauncherWindowTest, UpdateDialogShowsForMandatoryAlwaysAndForOptionalUntilPutOff) {
    LauncherApp app(Env());
    // The three stages without an offer show nothing. Small and Intermediate releases are
    // mandatory, so the rows with dismissed set or with a matching skip still show the dialog. A
    // Large one is hidden by either, but only by a skip of the same version: "0.9.0" does not
    // silence 1.0.0.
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
        // No creation is shown in this test, so the update dialog is the only thing that can make
        // the window modal, and the two answers have to agree.
        EXPECT_EQ(app.ModalOpen(), c.shown);
    }
}

// Stands in for a program file. Its content is never run, because the launch hook is replaced.
void Touch(const fs::path& p) { WriteFile(p, "#!/bin/sh\n"); }

TEST_F(LauncherWindowTest, ToolStatesTellWhyAToolCannotStart) {
    {
        // The tool states are worked out when the app is built, so each situation gets an app of
        // its own instead of reusing one.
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
    // The service still holds what it saw when the project was opened. Refresh makes it look at
    // the disk again before the app asks for the reason.
    projects->Refresh();
    {
        LauncherApp app(Env());
        EXPECT_EQ(app.tools[0].reason, "Esse projeto não existe mais nessa pasta.");
    }
    OpenProjects({MakeProject("Jogo")});
    Touch(program / "quorin_studio");
    Touch(program / "quorin_servers");
    LauncherApp app(Env());
    // Rows 0, 1, 4 and 5 show four different outcomes: a program that is present, a project
    // without a runtime, a program missing from the folder, and a program that is there but lacks
    // the server it needs.
    EXPECT_TRUE(app.tools[0].available);
    EXPECT_EQ(app.tools[0].executable, program / "quorin_studio");
    EXPECT_EQ(app.tools[1].label, "Sem runtime");
    EXPECT_EQ(app.tools[1].hint,
              "O projeto.quorin deste projeto não indica um runtime (chave runtime). Projetos "
              "criados por esta versão já vêm com quorin_play.");
    EXPECT_EQ(app.tools[4].label, "Não encontrado");
    EXPECT_EQ(app.tools[4].hint, "quorin_asset_studio não está em " + program.string() + ".");
    // quorin_servers is already in the folder, so what holds this row back is the separate file
    // quorin_server.
    EXPECT_FALSE(app.tools[5].available);
    EXPECT_EQ(app.tools[5].label, "Sem servidor");
    EXPECT_EQ(app.tools[5].reason, "O servidor dedicado não foi encontrado ao lado do launcher.");
    fs::create_directories(program / "quorin_server");  // a folder is no server
    app.RefreshTools();
    EXPECT_EQ(app.tools[5].label, "Sem servidor");
    // The folder has to go first, since a file cannot be written under a name a folder holds.
    fs::remove(program / "quorin_server");
    Touch(program / "quorin_server");
    app.RefreshTools();
    EXPECT_TRUE(app.tools[5].available);

    FrameRequests requests;
    // Starting an unavailable tool selects its row and explains why, but leaves requests.tool at
    // -1, so the host has nothing to start. An available tool puts its row there, and the start
    // itself is left to the host.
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
    // With a trailing slash the last component of the path is empty, so there is no folder name to
    // fall back on and the result is empty too.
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
    // The two hooks record what the host asks for. startWorks is captured by reference, so
    // changing it later turns the next start into a failure without building a new host.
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
    // A false return keeps the window running; true ends it, after a start went through or when
    // closing was asked. The held start is announced as an ordinary message, not as an error.
    EXPECT_FALSE(host.After(app, *projects, *updates, ask, pending));
    EXPECT_EQ(app.message, "Procurando atualizações antes de abrir Editor de mundos…");
    EXPECT_FALSE(app.messageIsError);
    EXPECT_TRUE(started.empty());
    SetStatus(UpdateStage::UpToDate, core::UpdateKind::None);
    // This step asks for nothing, so the start can only come from what was held in the step
    // before. The module key is remembered along with it.
    EXPECT_TRUE(host.After(app, *projects, *updates, none, pending));
    EXPECT_EQ(started, std::vector<int>{0});
    EXPECT_EQ(remembered, std::vector<std::string>{"editor"});

    // A skipped optional release lets the held start through; a mandatory one drops it.
    projects->settings.skip_version = "1.0.0";
    SetStatus(UpdateStage::Checking, core::UpdateKind::None);
    // Only puts the start on hold again, so its result is not looked at. The same step is used
    // before the mandatory release below.
    host.After(app, *projects, *updates, ask, pending);
    SetStatus(UpdateStage::Available, core::UpdateKind::Large);
    EXPECT_TRUE(host.After(app, *projects, *updates, none, pending));
    EXPECT_EQ(started.size(), 2u);
    SetStatus(UpdateStage::Checking, core::UpdateKind::None);
    host.After(app, *projects, *updates, ask, pending);
    SetStatus(UpdateStage::Available, core::UpdateKind::Small);
    EXPECT_FALSE(host.After(app, *projects, *updates, none, pending));
    SetStatus(UpdateStage::UpToDate, core::UpdateKind::None);
    // Being up to date again does not bring the dropped start back: the count stays at 2, and the
    // person has to ask once more.
    EXPECT_FALSE(host.After(app, *projects, *updates, none, pending));
    EXPECT_EQ(started.size(), 2u);

    // A program that does not start leaves exit status 2 for good.
    startWorks = false;
    EXPECT_FALSE(host.After(app, *projects, *updates, ask, pending));
    EXPECT_EQ(host.outcome, 2);
    // pending is not a row: row 0 was asked for and it reads 1. A refused module, further down,
    // leaves the same value.
    EXPECT_EQ(pending, 1);
    EXPECT_TRUE(app.messageIsError);
    EXPECT_EQ(app.message, "Não foi possível abrir quorin_studio.");
    startWorks = true;
    EXPECT_TRUE(host.After(app, *projects, *updates, ask, pending));
    // The later start succeeds and ends the window, but the outcome of the failed one is kept.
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
    // Replaces the installer's start with a counter, so the test can tell that nothing was
    // launched and no installer needs to exist.
    updates->launch = [&](const fs::path&, const std::string&, const fs::path&) {
        ++installs;
        return true;
    };
    SetStatus(UpdateStage::Downloaded, core::UpdateKind::Small);
    HostFlow host;
    FrameRequests close;
    // Close is asked in the same step that finds the installer downloaded, so the order in which
    // After looks at the two decides the result.
    close.close = true;
    int pending = 0;
    EXPECT_TRUE(host.After(app, *projects, *updates, close, pending));
    EXPECT_EQ(installs, 0);
}

// Seconds of a local calendar time under the current TZ.
std::int64_t Local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    // The fields of tm count years from 1900 and months from 0, so May 2024 is stored as 124 and
    // 4.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime decide from the zone's rules whether summer time holds on that
    // date. A fixed 0 would be an hour off on summer dates.
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

TEST(LauncherTexts, LastUseFollowsTheLocalCalendar) {
    // Days are counted by date, not by hours elapsed. From noon on 26 October to 23:00 on the 27th
    // is 36 hours with the extra autumn hour, and still "Ontem". From 23:30 on 24 March to 00:30
    // on the 31st is six days and one hour, but seven dates apart, so the date itself is shown. A
    // last use later than now counts as "Hoje".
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
        // Noon is 00:00 UTC before the change and 23:00 UTC of the day before
        // after it: counted through noon, the two days were one.
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", {2024, 9, 28, 12, 0}, {2024, 9, 29, 12, 0}, "Ontem"},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", {2024, 9, 22, 12, 0}, {2024, 9, 29, 12, 0}, "22/09/2024"},
    };
    for (const auto& c : cases) {
        // Holds for one pass of the loop. The C library keeps its own copy of the zone, so tzset
        // has to follow before Local and LastUseText convert anything.
        quorin::test::ScopedEnv zone("TZ", c.zone);
        tzset();
        const std::int64_t last = Local(c.last[0], c.last[1], c.last[2], c.last[3], c.last[4]);
        const std::int64_t now = Local(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4]);
        EXPECT_EQ(LastUseText(last, now), c.text) << c.zone << " " << c.text;
    }
    // TZ has its former value again, but the library may still hold the last zone of the table
    // until it is read anew. Tests that run after this one would inherit it.
    tzset();
    EXPECT_EQ(LastUseText(0, 1700000000), "Sem registro de uso");
    EXPECT_EQ(LastUseText(-5, 1700000000), "Sem registro de uso");
    // An 18-digit time the settings file accepts is past any calendar.
    EXPECT_EQ(LastUseText(999999999999999999, 1700000000), "Sem registro de uso");
    // The present time is checked as well as the last use: neither may be a value the calendar
    // cannot represent.
    EXPECT_EQ(LastUseText(1700000000, 999999999999999999), "Sem registro de uso");
}

TEST(LauncherTexts, NumbersPercentagesAndGeometry) {
    // A megabyte is 1048576 bytes here, with one decimal after a comma: 1572864 / 1048576 = 1.5
    // gives "1,5 MB".
    EXPECT_EQ(Megabytes(0), "0,0 MB");
    EXPECT_EQ(Megabytes(1048576), "1,0 MB");
    EXPECT_EQ(Megabytes(1572864), "1,5 MB");
    // 0.9f lies slightly below 0.9, so its exact product with 100 is just under 90. The result has
    // to be rounded, since cutting it could show 89.
    EXPECT_EQ(Percent(0.9f), "90 %");
    EXPECT_EQ(Percent(1.1f), "110 %");
    EXPECT_EQ(Percent(1.25f), "125 %");
    // The width changes exactly at 1000: 999 still gets the narrow bar.
    EXPECT_EQ(SidebarWidth(999.0f), 200.0f);
    EXPECT_EQ(SidebarWidth(1000.0f), 240.0f);
    EXPECT_EQ(UpdateKindText(core::UpdateKind::Small), "Atualização pequena (obrigatória)");
    EXPECT_EQ(UpdateKindText(core::UpdateKind::Large), "Versão grande (opcional)");
    EXPECT_EQ(UpdateKindText(core::UpdateKind::None), "");
    // Wider than the card: full height, a centred band; taller: a band about the focus.
    const Rectangle wide = CoverSource(400.0f, 100.0f, 200.0f, 100.0f, 0.5f);
    // A 400 x 100 picture on a 200 x 100 card keeps its height and shows 200 of its width,
    // starting at (400 - 200) / 2 = 100.
    EXPECT_FLOAT_EQ(wide.x, 100.0f);
    EXPECT_FLOAT_EQ(wide.width, 200.0f);
    EXPECT_FLOAT_EQ(wide.height, 100.0f);
    const Rectangle tall = CoverSource(100.0f, 400.0f, 100.0f, 100.0f, 0.5f);
    // Of the 400 rows 100 are shown. With the focus in the middle the band begins at 200 - 50 =
    // 150.
    EXPECT_FLOAT_EQ(tall.y, 150.0f);
    EXPECT_FLOAT_EQ(tall.height, 100.0f);
    const Rectangle top = CoverSource(100.0f, 400.0f, 100.0f, 100.0f, 0.0f);
    // With the focus on the top edge the band stays inside the picture and starts at 0, not half a
    // band above it.
    EXPECT_FLOAT_EQ(top.y, 0.0f);
}

TEST(LauncherTexts, PathsWrapAfterTheirSeparators) {
    editor::test::UiHarness h;
    // The only places to break are after the separators. The long name does not fit beside "C:/",
    // so it goes whole to the second line.
    const std::string folder = "C:/" + std::string(60, 'a');
    const std::vector<std::string> lines = WrapPath(h.ui, folder, 200.0f, 13.0f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "C:/");
    // With no separator there is nowhere to break, so the text stays on one line and is shortened
    // with an ellipsis.
    const std::vector<std::string> one = WrapPath(h.ui, std::string(80, 'b'), 200.0f, 13.0f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].find("…"), std::string::npos);
    EXPECT_TRUE(WrapPath(h.ui, "", 200.0f, 13.0f).empty());
}

TEST_F(LauncherWindowTest, GoKeepsTheBackPageAndReadsNotesOnce) {
    // Written before the first visit to the news page, the moment at which the notes are read.
    WriteFile(dir / "docs/novidades/0.19.0.json", "{\"novidades\":[\"Um\"]}");
    LauncherApp app(Env());
    app.Go(Page::Tools);
    app.Go(Page::Projects);
    app.Go(Page::NewProject);
    // Entering the new-project page from Projects keeps Tools as the page to go back to, and going
    // to the page already shown changes nothing.
    EXPECT_EQ(app.backPage, Page::Tools);
    app.Go(Page::NewProject);
    EXPECT_EQ(app.backPage, Page::Tools);
    app.Go(Page::News);
    ASSERT_EQ(app.notes.versions.size(), 1u);
    // The only version starts unfolded. Folding it and adding a second file before the next visit
    // shows that neither the list nor the folded state is rebuilt.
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
    // No Refresh follows the removal, so the message has to reflect the disk at the moment of
    // forgetting, not what was seen when the project was opened.
    fs::remove_all(b);
    // Row 1 goes first, so row 0 still means Alfa in the second call.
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
    // A row of -1 means nothing is selected: it has to end in a message, without reaching into the
    // list.
    app.OpenRecent(-1, requests);
    EXPECT_EQ(app.message, "Nenhum projeto escolhido.");
    EXPECT_TRUE(app.messageIsError);

    app.Go(Page::Tools);
    app.Go(Page::Projects);
    // Opening row 2 moves Gama to the front, so the selection has to become 0 to stay on the same
    // project. The list is now Gama, Alfa, Beta.
    app.selectedProject = 2;
    app.OpenRecent(2, requests);
    EXPECT_EQ(projects->settings.projects.front(), c);
    EXPECT_EQ(app.selectedProject, 0);
    EXPECT_EQ(app.page, Page::Home);
    EXPECT_EQ(app.backPage, Page::Tools);
    EXPECT_TRUE(requests.saveSettings);
    EXPECT_EQ(app.message, "Projeto Gama aberto. Escolha a ferramenta.");

    // Beta is row 2 after that move. Opening it fails, and a failed opening leaves the page and
    // the selection as they were while the entry is marked as no project.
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
    // Both the answer and the error are still empty here, so this is the cancelled dialog, which
    // has to leave the message alone.
    app.Browse(requests);
    EXPECT_EQ(app.message, "");
    EXPECT_EQ(pickTitles.back(), "Escolha a pasta do projeto");
    // An existing folder, so the refusal is about what it holds and not about a path that is
    // missing.
    pickAnswer = dir / "vazia";
    fs::create_directories(pickAnswer);
    app.Browse(requests);
    EXPECT_EQ(app.message,
              "A pasta não é um projeto QUORIN: precisa de projeto.quorin, ou de assets/ e maps/.");
    // An empty path with an error is a picker that failed: its own words are shown, unlike a
    // cancellation, which says nothing.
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
    // Gama and Alfa are left. The selection is used as the index because what matters is that it
    // follows the located entry, wherever that ends up in the list.
    EXPECT_EQ(projects->settings.projects[app.selectedProject], a);
    EXPECT_EQ(app.message, "Projeto localizado em " + a.string() + ".");

    // Forget the last, then the only one.
    app.Forget(1, requests);
    EXPECT_EQ(app.selectedProject, 0);
    EXPECT_EQ(app.message, "Alfa saiu da lista. A pasta continua em " + a.string() + ".");
    EXPECT_TRUE(fs::exists(a));
    // Taking out the only project leaves nothing selected, clears the current project and brings
    // the tools back to "Sem projeto".
    app.Forget(0, requests);
    EXPECT_EQ(app.selectedProject, -1);
    EXPECT_FALSE(projects->current.isProject);
    EXPECT_EQ(app.tools[0].label, "Sem projeto");
}

TEST_F(LauncherWindowTest, VisibleProjectsFilterAsciiFoldedAndSortStably) {
    // Folder names and project names differ on purpose, so that a match on one cannot be mistaken
    // for a match on the other.
    OpenProjects({MakeProject("b1", "nome Beta\n"), MakeProject("a1", "nome alfa\n"),
                  MakeProject("b2", "nome beta\n"), MakeProject("e1", "nome Élan\n")});
    LauncherApp app(Env());
    EXPECT_EQ(app.VisibleProjects(), (std::vector<int>{0, 1, 2, 3}));
    projects->settings.order_by_name = true;
    // Folded to lower case, alfa comes first, then Beta and beta compare equal and keep their
    // order in the list, 0 before 2. Élan comes last because its first letter is outside ASCII and
    // is compared as it stands.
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
    // Eight projects on a canvas that gives three columns fill two rows and leave two entries in
    // the third. The moves below depend on that incomplete row.
    for (int i = 0; i < 8; ++i) roots.push_back(MakeProject("p" + std::to_string(i)));
    OpenProjects(roots);
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp app(Env());
    FrameRequests r;
    const int Right = 262, Left = 263, Down = 264, Up = 265, Escape = 256, F5 = 294;
    // The six tools form a ring for Left and Right: past row 5 comes row 0, and before row 0 comes
    // row 5.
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
    // Escape goes to the back page and makes the page it left the new back page. A second Escape,
    // further down, therefore returns to Tools.
    WindowFrame(h, app, r, {Escape});
    EXPECT_EQ(app.page, Page::Projects);
    EXPECT_EQ(app.backPage, Page::Tools);

    WindowFrame(h, app, r);  // lays out the grid
    ASSERT_EQ(app.projectColumns, 3);
    // The rows are 0 to 2, 3 to 5 and 6 to 7. Down from 7 would be 10, which does not exist, so
    // the selection stays; Up gives 7 - 3 = 4.
    app.selectedProject = 7;
    WindowFrame(h, app, r, {Down});
    EXPECT_EQ(app.selectedProject, 7);
    WindowFrame(h, app, r, {Up});
    EXPECT_EQ(app.selectedProject, 4);
    WindowFrame(h, app, r, {Right});
    EXPECT_EQ(app.selectedProject, 5);
    // In the list each project is a row of its own, so Left does nothing and Down moves by one,
    // from 5 to 6.
    projects->settings.list_view = true;
    WindowFrame(h, app, r, {Left});
    EXPECT_EQ(app.selectedProject, 5);
    WindowFrame(h, app, r, {Down});
    EXPECT_EQ(app.selectedProject, 6);
    // The selected project 6 is filtered out. The next move has to land on an entry that is
    // visible, and project 2 is the only one.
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
    // r is shared by all the frames so far and is never reset, so this also says that none of them
    // asked to close.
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
    // These folders hold only a descriptor, without a picture. A try that finds nothing still
    // counts as a read and is not repeated.
    for (int i = 0; i < 5; ++i) roots.push_back(MakeProject("q" + std::to_string(i)));
    OpenProjects(roots);
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp app(Env());
    app.Go(Page::Projects);
    FrameRequests r;
    for (int frame = 1; frame <= 5; ++frame) {
        // Cleared before each frame, so what is read afterwards was raised by that frame. The app
        // raises it while pictures are left to try; after the fifth it must stop, or the window
        // would go on drawing without need.
        h.router().activity = false;
        WindowFrame(h, app, r);
        EXPECT_EQ(app.thumbnailReads, frame);
        EXPECT_EQ(app.thumbnailPending, frame < 5) << frame;
        EXPECT_EQ(h.router().activity, frame < 5) << frame;
    }
    WindowFrame(h, app, r);
    EXPECT_EQ(app.thumbnailReads, 5);
    // The counter runs on from 5 to 6 instead of starting over, and only one of the five is read
    // again in the first frame after it.
    app.ForgetThumbnails();
    WindowFrame(h, app, r);
    EXPECT_EQ(app.thumbnailReads, 6);
    EXPECT_TRUE(app.thumbnailPending);
}

TEST_F(LauncherWindowTest, UpdateDialogCodesAndAKeyWinsOverAClick) {
    // The dialog answers with a code and leaves acting on it to the caller. The same key means
    // different things: 256 gives 4 on a mandatory release, 2 on an optional one and 5 during a
    // download. Code 0 means nothing was chosen, as in the last row, where a downloaded release
    // ignores that key.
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
    // Drawn once without input just to record where the button is.
    h.Frame([&](UI& ui) { DrawUpdateDialog(ui, updates->Status(), "0.20.0"); });
    const UIShared::ControlNote* button = Note(h, "Atualizar agora");
    ASSERT_NE(button, nullptr);
    // Copied now, because button points into notes that belong to the frame just drawn.
    const float x = button->rect.x + 5.0f, y = button->rect.y + 5.0f;
    int code = -1;
    h.MoveTo(x, y);
    // The pointer rests over the button for one frame before the press, as it would with a person,
    // so the button is already under it when the press comes.
    h.Frame([&](UI& ui) { DrawUpdateDialog(ui, updates->Status(), "0.20.0"); });
    h.Press();
    h.Frame([&](UI& ui) { code = DrawUpdateDialog(ui, updates->Status(), "0.20.0"); });
    h.Release();
    EXPECT_EQ(code, 1);
    EditorInput escape;
    escape.pressed = {256};
    // The pointer is still over "Atualizar agora", which alone gave 1. With the key in the same
    // frame the answer must be 2, so one frame never yields two decisions.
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
    // The colon makes the name invalid, and the refusal comes at once: the service is not busy
    // afterwards, so no work was handed to it.
    app.form.name = "Meu: projeto";
    app.SubmitNewProject();
    EXPECT_EQ(app.message, "O nome não pode ter < > : \" / \\ | ? *");
    EXPECT_FALSE(creation->Busy());

    app.form.name = "Ação Nova";
    app.SubmitNewProject();
    // Waits for the worker at most 1000 x 10 ms, ten seconds. If it never finishes, the checks
    // below fail instead of the suite hanging.
    for (int i = 0; i < 1000 && creation->Busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FrameRequests r;
    // The worker only leaves its result in the service. This frame collects it, opens the project
    // and asks for the settings to be saved.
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
    // A fresh request record and a second frame: the result was taken in the first one, so the
    // service is idle and the project is not opened again.
    FrameRequests again;
    WindowFrame(h, app, again);
    EXPECT_FALSE(app.projectOpened);
    EXPECT_EQ(creation->Status().stage, CreationStage::Idle);
}

// A refused creation is the new-project form's matter: the status bar says it
// there, every other page goes back to its own words, and the form keeps the
// failure for when the person comes back. A message of no page stays.
TEST_F(LauncherWindowTest, ARefusedCreationIsSaidOnTheNewProjectPageAlone) {
    editor::test::UiHarness h;
    h.ui.shared->canvasSize = {1400.0f, 800.0f};
    LauncherApp::Env env = Env();
    // Makes the last part of the creation fail with a message, while the folder itself can be
    // written.
    env.writeFirstMap = [](const fs::path&, const std::string&, std::string& message) {
        message = "O disco recusou o mapa.";
        return false;
    };
    LauncherApp app(env);
    FrameRequests r;
    for (const Page other :
         {Page::Home, Page::Tools, Page::Projects, Page::News, Page::Docs, Page::Settings}) {
        SCOPED_TRACE(static_cast<int>(other));
        app.Go(Page::NewProject);
        app.form.folder = dir.Path().string();
        // A different name per page gives each round a folder of its own, so what a refused
        // creation left behind cannot affect the next one.
        app.form.name = "Recusado " + std::to_string(static_cast<int>(other));
        app.SubmitNewProject();
        for (int i = 0; i < 1000 && creation->Busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WindowFrame(h, app, r);
        // Kept as a copy, because app.message is emptied once the page changes.
        const std::string failure = app.message;
        ASSERT_FALSE(failure.empty());
        EXPECT_EQ(failure, app.form.failure);
        EXPECT_TRUE(app.messageIsError);
        EXPECT_TRUE(Drew(h, failure));

        app.Go(other);
        WindowFrame(h, app, r);
        EXPECT_EQ(app.message, "");
        // The status line falls back to "Pronto" when there is no message, which shows that the
        // failure is gone from the line as well as from the field.
        EXPECT_TRUE(Drew(h, "Pronto"));
        EXPECT_FALSE(Drew(h, failure));
        app.Go(Page::NewProject);
        WindowFrame(h, app, r);
        EXPECT_TRUE(Drew(h, failure)) << "the form keeps it";
    }
    // Said while the new-project page is open, yet it survives leaving it: only the creation's own
    // failure is tied to that page.
    app.Say("Projetos e ferramentas conferidos de novo.", false);
    app.Go(Page::Home);
    EXPECT_EQ(app.message, "Projetos e ferramentas conferidos de novo.");
}

// A creation refused by a folder closed to writing says what it left: nothing,
// and why, when nothing was written; the folder, when it held files.
TEST_F(LauncherWindowTest, ARefusedCreationSaysWhetherAnythingWasWrittenAndWhy) {
    const std::string retry =
        " Corrija o problema e clique em Criar de novo: a criação completa o que falta sem "
        "sobrescrever o que existe.";
    const std::string refused = "Não foi possível criar as pastas do projeto.";
    const fs::path closed = dir / "fechada";
    struct Case {
        const char* what;
        fs::path parent;     // the form's folder
        fs::path shut;       // the folder closed to writing
        bool holdsFile;      // the target already holds a file
        std::string notice;  // the page's failure notice
    };
    // In the first and third rows the target itself is closed; in the second the target does not
    // exist and its parent is closed, so the notice names "mae" and not "Nova". A reason is given
    // only where nothing was written. The folder with a file gets the sentence about what is still
    // there.
    const Case cases[] = {
        {"pasta vazia existente", closed, closed / "Vazia", false,
         refused + " Nada foi gravado: não há permissão para gravar em " +
             (closed / "Vazia").string() + "." + retry},
        {"pasta nova em pasta fechada", closed / "mae", closed / "mae", false,
         refused + " Nada foi gravado: não há permissão para gravar em " +
             (closed / "mae").string() + "." + retry},
        {"pasta com arquivos", closed, closed / "Cheia", true,
         refused + " Nada foi apagado: o que já foi gravado em " + (closed / "Cheia").string() +
             " continua lá." + retry},
    };
    // The project name typed in the form, one for each case in the same order. Parent and name
    // together have to form the target the case describes.
    const char* names[] = {"Vazia", "Nova", "Cheia"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        fs::create_directories(c.shut);
        // The file has to be written before the permissions change, since afterwards an ordinary
        // user could not create it.
        if (c.holdsFile) WriteFile(c.shut / "leia.txt", "meu\n");
        fs::permissions(c.shut, fs::perms::owner_read | fs::perms::owner_exec);
        // The app and its service end with the inner block, so what the checks need is carried out
        // of it in these variables.
        std::string notice, reason;
        fs::path left;
        {
            // Declared first, so the threads started below inherit the reduced set, and destroyed
            // last, after those threads are gone. The fixture's service is not used here because
            // its scheduler may already have workers with full rights.
            WithoutPermissionOverride rights;
            // Its workers start without the override too.
            core::jobs::Scheduler scheduler;
            ProjectCreation refusing(scheduler);
            LauncherApp::Env env = Env();
            env.creation = &refusing;
            LauncherApp app(env);
            app.Go(Page::NewProject);
            app.form.folder = c.parent.string();
            app.form.name = names[i];
            app.SubmitNewProject();
            for (int t = 0; t < 1000 && refusing.Busy(); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            FrameRequests r;
            // Called directly, since no window has to be drawn to collect the result.
            app.PollCreation(r);
            EXPECT_EQ(app.message, refused) << c.what;
            // The status line has only the first sentence. The longer notice is built from the
            // three things the form keeps: the failure, the folder that was left and the reason.
            notice = CreationFailureText(app.form.failure, app.form.failedFolder,
                                         app.form.failureReason);
            left = app.form.failedFolder;
            // Closed while its scheduler still exists and before the permissions are put back.
            refusing.Close();
        }
        // Opened again before the checks, because looking inside needs the permission and the
        // temporary folder could not be removed otherwise.
        fs::permissions(c.shut, fs::perms::owner_all);
        EXPECT_EQ(notice, c.notice) << c.what;
        // The probe that found the reason left nothing behind.
        std::error_code ec;
        EXPECT_EQ(fs::is_empty(c.shut, ec), !c.holdsFile) << c.what;
        EXPECT_EQ(left.empty(), !c.holdsFile) << c.what;
    }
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
    // Matches the version SetStatus offers, so the page has to show the release as available and
    // skipped at the same time.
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
    // Separate from r, so that a save request found in it can only come from the click.
    FrameRequests click;
    // One frame with the pointer over the button, then one with the press. The coordinates were
    // copied because each frame empties the notes.
    WindowFrame(h, app, click, {}, x, y);
    WindowFrame(h, app, click, {}, x, y, true);
    // The click has to undo both ways of silencing a release, the skipped version and the
    // dismissed dialog; with either one left, an optional release would stay hidden.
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
    // Removed behind the launcher's back. The next frame still shows the project as present, and
    // only the F5 frame, key 294, notices.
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
    // Only the height changes, from 760 to 480, so the missing block is due to the lack of room
    // below the page entries.
    h.ui.shared->canvasSize = {1280.0f, 480.0f};
    WindowFrame(h, app, r);
    EXPECT_FALSE(Drew(h, "QUORIN Engine v0.20.0"));
    // While a modal is up the window buttons are drawn disabled.
    app.creationShown = true;
    WindowFrame(h, app, r);
    const UIShared::ControlNote* close = Note(h, "Fechar o launcher");
    ASSERT_NE(close, nullptr);
    // A disabled control still leaves a note, so its state can be read instead of inferring it
    // from the colours.
    EXPECT_FALSE(close->enabled);
}

}  // namespace

namespace {

// A model of the rasteriser for the recorded boxes: a pixel is laid when its
// centre is inside the shape, rounded corners being the fans of chords the
// rounded box is built from (a corner laid alone is one such fan). Every pixel
// keeps its last colour and how many times it was laid.
struct PixelModel {
    // Both lists hold one entry per pixel, row after row, so pixel (x, y) is at y * width + x. A
    // laid count of 0 means the colour there has no meaning.
    int width = 0, height = 0;
    std::vector<Color> colour;
    std::vector<int> laid;
    PixelModel(int w, int h)
        : width(w),
          height(h),
          colour(static_cast<std::size_t>(w * h)),
          laid(static_cast<std::size_t>(w * h)) {}

    // Builds the polygon of one quarter circle, the centre followed by segments + 1 points on the
    // arc, and tests the point against its edges. Angles are in degrees, and with y growing
    // downward they run clockwise on the screen. Four segments give steps of 22.5 degrees, so the
    // shape is a little smaller than the true circle, as the drawn one is.
    static bool InFan(Vector2 p, Vector2 c, float r, float start, int segments) {
        const float step = 90.0f / static_cast<float>(segments);
        std::vector<Vector2> poly = {c};
        for (int i = 0; i <= segments; ++i) {
            const float a = (start + step * static_cast<float>(i)) * 0.017453292f;
            poly.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
        }
        // The point is inside a convex polygon when it lies on the same side of every edge. Both
        // sides are tried, so the order of the corners does not matter, and a point on an edge
        // counts as inside.
        bool left = true, right = true;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Vector2 a = poly[i];
            // The remainder joins the last arc point back to the centre and closes the polygon.
            const Vector2 b = poly[(i + 1) % poly.size()];
            const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            left = left && cross >= 0.0f;
            right = right && cross <= 0.0f;
        }
        return left || right;
    }
    // The edges themselves are outside. Pixel centres lie at half units, so with whole-number
    // edges no centre falls on one, and two boxes side by side never claim the same pixel.
    static bool InRect(Vector2 p, float x0, float y0, float x1, float y1) {
        return p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
    }
    static bool Inside(const editor::test::DrawCall& call, Vector2 p) {
        if (call.kind == editor::test::DrawCall::FillRoundedCorner)
            return InFan(p, call.points[0], call.radius, call.start, std::max(call.segments, 4));
        const Rectangle& q = call.rect;
        if (call.kind == editor::test::DrawCall::FillRect || call.roundness <= 0.0f)
            return InRect(p, q.x, q.y, q.x + q.width, q.y + q.height);
        const float side = std::min(q.width, q.height);
        // Roundness is a share of half the shorter side. A 60 x 50 box with roundness 0.24 gets
        // 0.24 x 50 / 2 = 6. Above 1 it is held at 1, a full half circle.
        const float r = std::min(call.roundness, 1.0f) * side / 2.0f;
        const int segments = std::max(call.segments, 4);
        // Two crossing rectangles cover everything but the four corner squares, which are left to
        // the fans below.
        if (InRect(p, q.x, q.y + r, q.x + q.width, q.y + q.height - r) ||
            InRect(p, q.x + r, q.y, q.x + q.width - r, q.y + q.height))
            return true;
        const Vector2 centres[4] = {{q.x + r, q.y + r},
                                    {q.x + q.width - r, q.y + r},
                                    {q.x + q.width - r, q.y + q.height - r},
                                    {q.x + r, q.y + q.height - r}};
        // Each quarter starts at the angle that belongs to its centre above: top left from 180,
        // top right from 270, bottom right from 0 and bottom left from 90. The two lists must keep
        // the same order.
        const float starts[4] = {180.0f, 270.0f, 0.0f, 90.0f};
        for (int k = 0; k < 4; ++k)
            if (InFan(p, centres[k], r, starts[k], segments)) return true;
        return false;
    }
    // Goes through the calls in the order they were drawn, so a later shape replaces the colour of
    // an earlier one. Calls that are not filled boxes or corners are passed over. Calling it again
    // adds to what is already laid.
    void Lay(const std::vector<editor::test::DrawCall>& calls) {
        for (const editor::test::DrawCall& call : calls) {
            if (call.kind != editor::test::DrawCall::FillRect &&
                call.kind != editor::test::DrawCall::FillRoundedRect &&
                call.kind != editor::test::DrawCall::FillRoundedCorner)
                continue;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The pixel's centre decides, not its corner.
                    const Vector2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                    if (!Inside(call, p)) continue;
                    const std::size_t i = static_cast<std::size_t>(y * width + x);
                    colour[i] = call.color;
                    ++laid[i];
                }
        }
    }
};

bool SameColour(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

// A frame is the border's box with the inside's box, one pixel in, over it.
// Laid with each pixel once, by UI::Frame itself and by a card's
// OpaqueFrame, it looks the same: the same colour at every pixel (outside
// what a card's picture covers), no pixel under the picture laid, and
// translucent colours left to the two boxes.
TEST(LauncherChrome, FramesLayTheirPixelsOnce) {
    struct Case {
        float x, y, w, h, radius, scale;
        Rectangle covered;  // pixels; empty for none
        bool fewer;         // fewer pixels laid than UI::Frame lays
        bool hole;          // the picture is inside the card's inner band
    };
    // The fourth case can be followed by hand. Its box is 30 x 20 with square corners, 600 pixels,
    // and its inside 28 x 18, 504. Two boxes lay 1104; a single laying needs 600, or 550 without
    // the 10 x 5 picture. In the small 20 x 14 card nothing is saved, so the counts must be equal.
    const Case cases[] = {
        {3, 4, 60, 50, 6, 1.0f, {}, true, false},
        {3, 4, 60, 50, 6, 1.0f, {11, 12, 44, 25}, true, true},
        {2, 2, 40, 36, 6, 1.5f, {15, 15, 30, 20}, true, true},
        {5, 3, 30, 20, 0, 1.0f, {8, 6, 10, 5}, true, true},
        {1, 1, 50, 30, 4, 1.0f, {}, true, false},
        {1, 1, 20, 14, 6, 1.0f, {}, false, false},             // too small for whole corner circles
        {2, 2, 40, 30, 6, 1.0f, {0, 0, 60, 60}, true, false},  // over the border too
    };
    for (const Case& c : cases) {
        editor::test::UiHarness h;
        h.ui.scale = c.scale;
        const Color fill = tk::PanelBg, border = tk::Focus;
        h.painter.Clear();
        const Rectangle box = h.ui.R(c.x, c.y, c.w, c.h);
        // The radius is scaled and then rounded to whole pixels: 6 at 1.5 gives 9.
        const float rad = std::round(c.radius * c.scale);
        // The reference is drawn the plain way, border box first and the inside over it. The inner
        // radius is one less, held at 0 for square corners, where it would otherwise be -1.
        FillPixelBox(box, rad, border);
        FillPixelBox({box.x + 1, box.y + 1, box.width - 2, box.height - 2}, std::max(0.0f, rad - 1),
                     fill);
        // A copy, because the painter is emptied before the next variant is drawn.
        const std::vector<editor::test::DrawCall> plain = h.painter.calls;
        h.painter.Clear();
        OpaqueFrame(h.ui, c.x, c.y, c.w, c.h, c.radius, fill, border, c.covered);
        const std::vector<editor::test::DrawCall> once = h.painter.calls;
        h.painter.Clear();
        h.ui.Frame(c.x, c.y, c.w, c.h, c.radius, fill, border);
        // Three models of the same area: a for the two boxes, b for OpaqueFrame and f for
        // UI::Frame. The largest box, 40 wide at scale 1.5, still fits in 70 pixels.
        PixelModel a(70, 70), b(70, 70), f(70, 70);
        a.Lay(plain);
        b.Lay(once);
        f.Lay(h.painter.calls);
        int differ = 0, plainLaid = 0, onceLaid = 0, plainUnder = 0, onceUnder = 0;
        int frameDiffer = 0, frameLaid = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 70; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * 70 + x);
                // An empty rectangle stands for no picture, so a width of 0 turns this off for the
                // whole card.
                const bool under = c.covered.width > 0.0f && x >= c.covered.x &&
                                   x < c.covered.x + c.covered.width && y >= c.covered.y &&
                                   y < c.covered.y + c.covered.height;
                plainLaid += a.laid[i];
                onceLaid += b.laid[i];
                frameLaid += f.laid[i];
                // Two pixels agree when both are bare or both are laid with the same colour. The
                // colour of a bare pixel is not compared.
                if ((a.laid[i] > 0) != (f.laid[i] > 0) ||
                    (a.laid[i] > 0 && !SameColour(a.colour[i], f.colour[i])))
                    ++frameDiffer;
                // Counted but not compared: the picture will hide these pixels, so OpaqueFrame may
                // leave them bare. UI::Frame knows of no picture and was compared over the whole
                // box above.
                if (under) {
                    plainUnder += a.laid[i];
                    onceUnder += b.laid[i];
                    continue;
                }
                if ((a.laid[i] > 0) != (b.laid[i] > 0) ||
                    (a.laid[i] > 0 && !SameColour(a.colour[i], b.colour[i])))
                    ++differ;
            }
        SCOPED_TRACE(testing::Message()
                     << c.w << " x " << c.h << " r " << c.radius << " at " << c.scale);
        EXPECT_EQ(differ, 0) << "pixels whose colour is not the two boxes'";
        EXPECT_EQ(frameDiffer, 0) << "UI::Frame's pixels whose colour is not the two boxes'";
        if (c.fewer) {
            EXPECT_LT(frameLaid, plainLaid) << "UI::Frame lays its border as a box";
        } else {
            EXPECT_EQ(frameLaid, plainLaid);
        }
        if (c.fewer) {
            // The border is laid as a ring under the inside, not as a box.
            EXPECT_LT(onceLaid, plainLaid) << onceLaid << " of " << plainLaid;
            // Under the picture only where a corner circle reaches in.
            if (c.hole) EXPECT_LT(onceUnder * 4, plainUnder) << onceUnder << " of " << plainUnder;
            // Not even there: the corners are laid as their fans alone.
            if (c.hole) EXPECT_EQ(onceUnder, 0) << onceUnder << " of " << plainUnder;
        } else {
            EXPECT_EQ(onceLaid, plainLaid);
        }
    }
    // Translucent colours blend: the two boxes, untouched.
    editor::test::UiHarness h;
    // The painter is fresh, so these two calls are the whole reference. Laying each pixel once
    // would change the result here, because the border has to show through the translucent inside.
    FillPixelBox({0, 0, 60, 40}, 6, tk::Focus);
    FillPixelBox({1, 1, 58, 38}, 5, Color{10, 20, 30, 128});
    const std::vector<editor::test::DrawCall> plain = h.painter.calls;
    h.painter.Clear();
    h.ui.Frame(0, 0, 60, 40, 6, Color{10, 20, 30, 128}, tk::Focus);
    // Fatal, since the loop below uses the same index for both lists.
    ASSERT_EQ(h.painter.calls.size(), plain.size());
    h.painter.Clear();
    // A picture is passed as well, and even so nothing may be left out beneath it.
    OpaqueFrame(h.ui, 0, 0, 60, 40, 6, Color{10, 20, 30, 128}, tk::Focus, {10, 10, 20, 10});
    ASSERT_EQ(h.painter.calls.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(h.painter.calls[i].kind, plain[i].kind);
        EXPECT_EQ(h.painter.calls[i].rect.width, plain[i].rect.width);
    }
}

// The canvas around the cards: every pixel of the area but the holes, once.
TEST(LauncherChrome, FillAroundLaysTheAreaLessTheHolesOnce) {
    struct Case {
        Rectangle area;
        std::vector<Rectangle> holes;
    };
    // The third case has two holes that overlap and one that reaches out of the area, so a pixel
    // must neither be subtracted twice nor laid outside. The fourth leaves nothing to lay. The
    // last has a hole wholly outside, one that cuts the area from top to bottom and one of zero
    // width, which removes nothing.
    const Case cases[] = {
        {{0, 0, 40, 30}, {}},
        {{0, 0, 40, 30}, {{5, 5, 10, 10}}},
        {{2, 3, 40, 30}, {{5, 5, 10, 10}, {12, 8, 10, 10}, {30, 0, 20, 50}}},
        {{0, 0, 40, 30}, {{-5, -5, 60, 60}}},
        {{0, 0, 40, 30}, {{50, 50, 5, 5}, {10, 0, 5, 30}, {20, 10, 0, 5}}},
    };
    for (const Case& c : cases) {
        editor::test::UiHarness h;
        h.painter.Clear();
        FillAround(c.area, c.holes, tk::Canvas);
        PixelModel m(60, 60);
        m.Lay(h.painter.calls);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // Worked out pixel by pixel from the definition, apart from the way FillAround
                // divides the area into strips.
                bool want = PixelModel::InRect({px, py}, c.area.x, c.area.y,
                                               c.area.x + c.area.width, c.area.y + c.area.height);
                for (const Rectangle& hole : c.holes)
                    if (PixelModel::InRect({px, py}, hole.x, hole.y, hole.x + hole.width,
                                           hole.y + hole.height))
                        want = false;
                // Compares the number of layings and not just whether there was one, so strips
                // that overlap are caught as well as gaps.
                EXPECT_EQ(m.laid[static_cast<std::size_t>(y * 60 + x)], want ? 1 : 0)
                    << x << ", " << y << " of the case with " << c.holes.size() << " holes";
            }
    }
}

namespace {

// The details panel's colour goes around the tile that hides it, whether the
// tile is in view, scrolled partly out of it or wholly: each pixel of the
// panel's box is laid once, by the panel or by the tile, never under both.
TEST_F(LauncherWindowTest, TheDetailsPanelIsLaidAroundItsTileOnce) {
    OpenProjects({MakeProject("Jogo")});
    editor::test::UiHarness h;
    const float w = 800.0f, hgt = 420.0f;
    // Small enough for the panel's content to be taller than the panel, which the check on
    // contentHeight confirms; without that there would be nothing to scroll.
    h.ui.shared->canvasSize = {w, hgt};
    LauncherApp app(Env());
    app.Go(Page::Projects);
    FrameRequests r;
    WindowFrame(h, app, r);  // the picture is tried (there is none) and the panel sized
    ASSERT_EQ(app.selectedProject, 0);
    // The panel: right of the list, under the title bar, over the bottom bar.
    const float side = SidebarWidth(w);
    // At 800 wide the sidebar takes 200, and 0.3 x 600 = 180 is raised to the minimum of 260, so
    // the panel starts at x = 540. This repeats the page's layout and has to change along with it.
    const float d = std::clamp(std::round(0.3f * (w - side)), 260.0f, 340.0f);
    const Rectangle panel{w - d, kTitleBarHeight, d,
                          hgt - kTitleBarHeight - kStatusBarHeight - 64.0f};
    ASSERT_GT(app.detailsScroll.contentHeight, panel.height) << "the panel must scroll";
    // The three positions bring the tile into full view, partly out of the panel and wholly out of
    // it.
    for (const float top : {0.0f, 50.0f, 400.0f}) {
        SCOPED_TRACE(testing::Message() << "scrolled by " << top);
        app.detailsScroll.scrollTop = top;
        WindowFrame(h, app, r);
        // The emblem's box is the tile, the widest recessed box in the panel.
        Rectangle tile{};
        for (const editor::test::DrawCall& c : h.painter.Of(editor::test::DrawCall::FillRect))
            if (SameColour(c.color, tk::Recessed) && c.rect.x >= panel.x &&
                c.rect.width > tile.width)
                tile = c.rect;
        ASSERT_GT(tile.width, 0.0f);
        // Keeps the boxes in the panel's colour that lie entirely within it. Other parts of the
        // window may use the same colour and would spoil the count.
        std::vector<editor::test::DrawCall> laid;
        for (const editor::test::DrawCall& c : h.painter.Of(editor::test::DrawCall::FillRect)) {
            const Rectangle& q = c.rect;
            if (SameColour(c.color, tk::PanelBg) && q.x >= panel.x && q.y >= panel.y &&
                q.x + q.width <= panel.x + panel.width && q.y + q.height <= panel.y + panel.height)
                laid.push_back(c);
        }
        PixelModel m(static_cast<int>(w), static_cast<int>(hgt));
        m.Lay(laid);
        // Only the part of the tile inside the panel hides anything. When the tile is scrolled out
        // this is empty, and the panel has to be laid in full.
        const Rectangle shown = Intersection(tile, panel);
        int wrong = 0;
        for (int y = 0; y < static_cast<int>(hgt); ++y)
            for (int x = 0; x < static_cast<int>(w); ++x) {
                const Vector2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                const bool inPanel = PixelModel::InRect(p, panel.x, panel.y, panel.x + panel.width,
                                                        panel.y + panel.height);
                const bool underTile = PixelModel::InRect(
                    p, shown.x, shown.y, shown.x + shown.width, shown.y + shown.height);
                const int want = inPanel && !underTile ? 1 : 0;
                // Compared for the whole canvas, so a strip laid twice is found as surely as a
                // missing one.
                if (m.laid[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(x)] != want)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "pixels of the panel not laid exactly once around the tile";
    }
}

// The services and the window over a home in `home`, run as the ordinary
// user: what the person sees in the first frame, then the save of the close.
struct UserLauncher {
    // The order of the members matters: home and program are used to build the services, the
    // scheduler has to outlive the services that work on it, and the app, which holds pointers to
    // them, is declared last so that it goes first.
    fs::path home;
    fs::path program;
    core::jobs::Scheduler scheduler;  // its workers are this process's own
    ProjectService projects{core::ProjectPaths{home / "casa", program}, program};
    UpdateService updates{core::kLauncherVersion, home / "baixados", scheduler};
    ProjectCreation creation{scheduler};
    std::unique_ptr<LauncherApp> app;

    UserLauncher(const fs::path& homeFolder, const fs::path& programFolder)
        : home(homeFolder), program(programFolder) {
        projects.launch = [](const fs::path&, const std::string&, const fs::path&) { return true; };
        // The settings are read here, before the app is built, so a refusal is already known when
        // the app chooses its first message.
        projects.Load();
        LauncherApp::Env env;
        env.projects = &projects;
        env.updates = &updates;
        env.creation = &creation;
        env.programFolder = program;
        env.files = core::FileLocator{home, program};
        app = std::make_unique<LauncherApp>(env);
    }
    // Runs before any member is destroyed, so the creation service is closed while its scheduler
    // is still there.
    ~UserLauncher() { creation.Close(); }
};

// Settings that were passed over (a FIFO, a folder, a file over the limit, a
// file a sudo run left to root): the window says so in its status line
// instead of "Pronto" over an empty list, and neither a save the person asks
// for nor the close writes over them.
TEST(LauncherSettingsRefusal, TheWindowSaysWhyTheSettingsWereNotReadAndKeepsThem) {
    const std::string odd =
        "O launcher.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
        "não foi lido.";
    // "make" puts the obstacle where the settings file belongs, and "refusal" is the sentence it
    // must lead to. The last field marks the case whose file is an ordinary one and is closed to
    // the user afterwards.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string refusal;
        bool unreadable = false;
    };
    const std::string listed = "lembrar 0\nprojeto /algum/projeto\n";
    const Case cases[] = {
        {"FIFO", [](const fs::path& f) { ASSERT_TRUE(quorin::test::MakeFifo(f)); }, odd},
        {"pasta", [](const fs::path& f) { fs::create_directories(f / "dentro"); }, odd},
        {"grande",
         [&](const fs::path& f) {
             // Valid lines first, then stretched to one byte past the limit, so its size is the
             // only thing wrong with it.
             WriteFile(f, listed);
             quorin::test::ResizeFile(f, kLauncherSettingsSizeLimit + 1);
         },
         "O launcher.settings tem mais de 1 MiB e não foi lido: o arquivo de configurações tem "
         "poucas linhas."},
        {"ilegível", [&](const fs::path& f) { WriteFile(f, listed); },
         "O launcher.settings não pôde ser lido: sem permissão de leitura.", true},
    };
    for (const Case& c : cases) {
        quorin::test::UserFolder home;
        const fs::path settings = home / "casa" / "maps" / "launcher.settings";
        fs::create_directories(settings.parent_path());
        fs::create_directories(home / "programa");
        c.make(settings);
        // The obstacle is made before the folder is handed over, and the file is closed after it,
        // so that the handing over does not undo the closing.
        quorin::test::HandToOrdinaryUser(home.Path());
        if (c.unreadable) quorin::test::MakeUnreadableToOrdinaryUser(settings);
        // Looks at the entry without opening it; opening a FIFO for reading would wait for a
        // writer. A size is taken only for a regular file, since the other kinds have none to
        // compare.
        const fs::file_status before = fs::symlink_status(settings);
        const std::uintmax_t size =
            before.type() == fs::file_type::regular ? fs::file_size(settings) : 0;
        quorin::test::RunAsOrdinaryUser([&] {
            // Both variables point into the user's own folder, so temporary files land where this
            // user may write.
            quorin::test::ScopedEnv tmp("TMPDIR", home.Path().string());
            quorin::test::ScopedEnv area("QUORIN_TEST_TMP", home.Path().string());
            quorin::test::ScopedEnv cache("LOCALAPPDATA", (home / "cache").string());
            // Takes in what is printed while the launcher starts and drops it, to keep the suite's
            // output readable.
            testing::internal::CaptureStdout();
            UserLauncher launcher(home.Path(), home / "programa");
            testing::internal::GetCapturedStdout();
            LauncherApp& app = *launcher.app;
            const std::string line =
                c.refusal + " O launcher segue com os valores padrão e não grava por cima dele.";
            EXPECT_EQ(app.message, line) << c.what;
            EXPECT_TRUE(app.messageIsError) << c.what;
            {
                editor::test::UiHarness h;
                h.ui.shared->canvasSize = {1280.0f, 760.0f};
                FrameRequests r;
                WindowFrame(h, app, r);
                // Searches for the start of the refusal, up to " e não foi lido". For the large
                // file that is "O launcher.settings tem mais de 1 MiB". The unreadable case does
                // not contain those words, so find returns npos and substr keeps the whole
                // sentence.
                EXPECT_TRUE(Drew(h, c.refusal.substr(0, c.refusal.find(" e não foi lido"))))
                    << c.what;
                EXPECT_FALSE(Drew(h, "Pronto")) << c.what;
            }
            // The close saves the window's place: refused, and said.
            testing::internal::CaptureStdout();
            const std::string refused =
                RememberTool(launcher.projects, true, "", WindowPlace{1280, 760, 10.0f, 20.0f});
            testing::internal::GetCapturedStdout();
            // The save reports its refusal in the returned text, which repeats why the file was
            // not read.
            EXPECT_EQ(refused, c.refusal + " Nada foi gravado por cima dele.") << c.what;
        });
        // Checked outside the user's block, after the launcher is gone, so both the save and the
        // closing have had their chance to change the entry.
        EXPECT_EQ(fs::symlink_status(settings).type(), before.type()) << c.what;
        if (before.type() == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(settings), size) << c.what;
            // The content is compared only where the size is that of the listed text. The
            // stretched file is left to the size check.
            if (size == listed.size()) EXPECT_EQ(quorin::test::ReadFileBytes(settings), listed);
        }
    }
}

// A project whose maps folder a sudo run left closed (root's, 0700): the
// launcher opens it and says, where it shows the project, that its maps
// cannot be read.
TEST(LauncherMapsFolder, AProjectWhoseMapsCannotBeListedSaysSo) {
    quorin::test::UserFolder home;
    const fs::path project = home / "Jogo";
    WriteFile(project / "projeto.quorin", "nome Jogo\n");
    WriteFile(project / "maps" / "mundo.scene", "mapa\n");
    fs::create_directories(project / "assets");
    fs::create_directories(home / "casa" / "maps");
    fs::create_directories(home / "programa");
    quorin::test::HandToOrdinaryUser(home.Path());
    // Closed after the rest of the home was handed over, so the user owns the project but cannot
    // look into its maps folder.
    quorin::test::MakeUnreadableToOrdinaryUser(project / "maps");
    const std::string told =
        "A pasta maps deste projeto não pode ser lida: sem permissão para ver o que ela contém.";
    quorin::test::RunAsOrdinaryUser([&] {
        quorin::test::ScopedEnv tmp("TMPDIR", home.Path().string());
        quorin::test::ScopedEnv area("QUORIN_TEST_TMP", home.Path().string());
        quorin::test::ScopedEnv cache("LOCALAPPDATA", (home / "cache").string());
        UserLauncher launcher(home.Path(), home / "programa");
        LauncherApp& app = *launcher.app;
        EXPECT_EQ(MapsFolderRefusal(project), told);
        // A maps folder that can be listed gives no refusal, and neither does a project that does
        // not exist: an empty text means only that no folder refused to be read.
        EXPECT_EQ(MapsFolderRefusal(home / "casa"), "");
        EXPECT_EQ(MapsFolderRefusal(home / "nenhum"), "");
        // Set on the app's own env, the one Browse uses, after the app was built.
        app.env.pickFolder = [&](const std::string&, std::string&) { return project; };
        FrameRequests r;
        app.Browse(r);
        EXPECT_TRUE(app.messageIsError);
        // The project is opened all the same. The message joins the success and the warning, and
        // is marked as an error so that it stands out.
        EXPECT_EQ(app.message, "Projeto Jogo aberto. " + told);
        editor::test::UiHarness h;
        h.ui.shared->canvasSize = {1280.0f, 760.0f};
        // Emptied so that the words found in the frame come from the page itself and not from the
        // status line, which would show the same text.
        app.message.clear();
        app.Go(Page::Home);
        WindowFrame(h, app, r);
        EXPECT_TRUE(Drew(h, "A pasta maps deste projeto não pode ser lida")) << "home";
        app.Go(Page::Projects);
        WindowFrame(h, app, r);
        EXPECT_TRUE(Drew(h, "A pasta maps deste projeto")) << "projects";

        // A maps folder of the user's own, closed and opened again: the home
        // page follows it once the tools are refreshed (F5, the focus back).
        const fs::path own = home / "Proprio";
        WriteFile(own / "projeto.quorin", "nome Proprio\n");
        fs::create_directories(own / "maps");
        // The user owns this folder and is not root, so removing every permission shuts out even
        // its owner, and the owner can also open it again.
        fs::permissions(own / "maps", fs::perms::none);
        app.env.pickFolder = [&](const std::string&, std::string&) { return own; };
        app.Browse(r);
        EXPECT_EQ(app.message, "Projeto Proprio aberto. " + told);
        app.message.clear();
        app.Go(Page::Home);
        WindowFrame(h, app, r);
        EXPECT_TRUE(Drew(h, "A pasta maps deste projeto não pode ser lida")) << "closed";
        fs::permissions(own / "maps", fs::perms::owner_all);
        WindowFrame(h, app, r);
        // The folder can be read by now, but the page shows the state noted earlier: drawing a
        // frame does not look at the disk. RefreshTools does, and the frame after it no longer has
        // the warning.
        EXPECT_TRUE(Drew(h, "A pasta maps deste projeto não pode ser lida")) << "not refreshed";
        app.RefreshTools();
        WindowFrame(h, app, r);
        EXPECT_FALSE(Drew(h, "A pasta maps deste projeto não pode ser lida")) << "refreshed";
    });
}

}  // namespace
