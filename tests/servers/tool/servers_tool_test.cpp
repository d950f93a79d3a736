// The servers tool's state driven in-process, without a window: the command
// line, typing, snapshot frames, background jobs, data folders, the test's
// checks, the export request, remote outcomes and the target list.

#include "servers/tool/servers_tool.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/program_launch.h"
#include "core/platform/project_descriptor.h"
#include "core/platform/tcp_stream.h"
#include "launcher/project_service.h"
#include "servers/starter_profiles.h"
#include "servers/tool/host.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/input_router.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace {

using quorin::editor::EditorInput;
using quorin::server_tools::InstanceState;
using quorin::server_tools::RemoteState;
using quorin::server_tools::RemoteStatus;
using quorin::server_tools::ServersTool;

// The executable names the tool looks for on this system.
const std::string kServer = quorin::core::ExecutableForPlatform("quorin_server");
// The expected messages and the planted files are built from these two constants, so one test body
// holds on Windows and elsewhere although the file names differ there.
const std::string kGame = quorin::core::ExecutableForPlatform("quorin_play");

// Gives a test a temporary folder holding a minimal project in "jogo" and a tool that is built but
// not initialised. Tests that need the project's profiles, programs or background jobs call
// InitTool first; the typing and snapshot tests drive the bare tool. Members are destroyed in
// reverse order, so the tool goes before the folder its files lie in.
class ServersToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quorin::test::WriteFileBytes(root() / "projeto.quorin", "nome=Jogo\n"));
    }
    std::filesystem::path root() const { return dir / "jogo"; }
    // An ASSERT in a helper returns from the helper alone, so the calling test goes on after a
    // failure here. The tool does not see the new profile until ReloadProfiles or Init reads the
    // folder again.
    void MakeProfile(const std::string& name, quorin::server::ServerProfile kind) {
        std::filesystem::path file;
        const quorin::core::Error made =
            quorin::server_tools::CreateProfile(root(), name, kind, file);
        ASSERT_TRUE(made.Ok()) << made.message;
    }
    // The tool's folder is a sibling of the project, which keeps "beside the tool" and "in the
    // project" apart in the lookup tests. Neither program path is set, so both are searched for.
    void InitTool() {
        ServersTool::Setup setup;
        setup.root = root();
        setup.toolFolder = dir / "ferramenta";
        tool.Init(setup);
    }
    // Runs frames until the condition holds or about ten seconds pass.
    template <typename Condition>
    bool FramesUntil(Condition condition) {
        // 2000 passes with 5 ms of sleep make the ten seconds, plus whatever the updates take. The
        // condition is read after Update, so at least one frame runs even when it already holds.
        // The result must be checked by the caller, since running out of passes is reported by the
        // return value alone.
        for (int i = 0; i < 2000; ++i) {
            tool.Update(ui, &noInput);
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    quorin::test::TempDir dir;
    quorin::editor::UI ui;
    EditorInput noInput;
    ServersTool tool;
};

TEST(ServersToolOptions, ValuesAreReadAsOptionWordsTooAndTheLastWordIsNone) {
    // One command line with the page and the capture path it must yield. The program's own name
    // stands first, as in a real argument list.
    struct Case {
        std::vector<std::string> words;
        int tab;
        std::string capture;
    };
    // Numbers are read leniently and held to 0 through 4: "9" and the overlong number give 4, "-3"
    // gives 0, "dois" has no digits and gives 0, and "  +2x" gives 2. A word taken as a value is
    // still scanned as an option: in "--aba --captura a.png" the page reads "--captura" as 0, and
    // that same word then takes "a.png". A repeated option keeps its last value, and "--ABA" is
    // not recognised because case counts.
    const Case cases[] = {
        {{"quorin_servers"}, 0, ""},
        {{"quorin_servers", "--aba"}, 0, ""},
        {{"quorin_servers", "--captura"}, 0, ""},
        {{"quorin_servers", "--aba", "9"}, 4, ""},
        {{"quorin_servers", "--aba", "-3"}, 0, ""},
        {{"quorin_servers", "--aba", "dois"}, 0, ""},
        {{"quorin_servers", "--aba", "  +2x"}, 2, ""},
        {{"quorin_servers", "--aba", "99999999999999999999999"}, 4, ""},
        {{"quorin_servers", "--aba", "--captura", "a.png"}, 0, "a.png"},
        {{"quorin_servers", "--captura", "a.png", "--captura", "b.png"}, 0, "b.png"},
        {{"quorin_servers", "--captura", "--aba", "3"}, 3, "--aba"},
        {{"quorin_servers", "--ABA", "3", "x"}, 0, ""},
    };
    for (const Case& c : cases) {
        const auto options = quorin::server_tools::ScanOptions(c.words);
        EXPECT_EQ(options.startTab, c.tab) << c.words.back();
        EXPECT_EQ(options.capturePath, c.capture) << c.words.back();
    }
}

// A frame when asked for (and the one after); while only the tool's work runs,
// updates on every pass and a frame every tenth of a second; nothing otherwise.
TEST(ServersToolLoop, WorkAloneDrawsATenthOfASecondApartAndUpdatesBetween) {
    using quorin::server_tools::LoopPass;
    using quorin::server_tools::NextPass;
    // The four arguments of NextPass in their order, followed by the pass expected from them.
    struct Case {
        bool asked;
        int budget;
        bool working;
        double sinceDraw;
        LoopPass pass;
    };
    // A request or a remaining frame budget draws at once, even 0.01 s after the last frame. With
    // neither, work decides: without it the pass is Idle even after 60 s, with it the limit is
    // inclusive, so 0.099 s still gives Update and 0.1 s gives Draw.
    const Case cases[] = {
        {true, 0, false, 0.0, LoopPass::Draw},   {true, 0, true, 0.0, LoopPass::Draw},
        {false, 1, false, 0.0, LoopPass::Draw},  {false, 2, true, 0.01, LoopPass::Draw},
        {false, 0, false, 0.0, LoopPass::Idle},  {false, 0, false, 60.0, LoopPass::Idle},
        {false, 0, true, 0.0, LoopPass::Update}, {false, 0, true, 0.099, LoopPass::Update},
        {false, 0, true, 0.1, LoopPass::Draw},   {false, 0, true, 5.0, LoopPass::Draw},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextPass(c.asked, c.budget, c.working, c.sinceDraw), c.pass)
            << c.asked << " " << c.budget << " " << c.working << " " << c.sinceDraw;
    }
}

TEST_F(ServersToolTest, TypingAppendsWholeCharactersAndBackspaceRemovesOne) {
    // The field's text before one frame, that frame's input, the text after it, and whether the
    // field still holds the focus.
    struct Case {
        std::string before;
        std::vector<int> characters;
        std::vector<int> pressed;
        std::string after;
        bool focused;
    };
    // Text is kept as UTF-8: 0xE9 is added as the two bytes C3 A9, and 259 takes away all four
    // bytes of the last character in the third case. Control characters and 0x110000, one past the
    // last Unicode code point, are dropped. 257 and 256 end the editing but keep what was typed in
    // the same frame. In the last case characters go in before keys act: "xy" becomes "xyz" and
    // then "xy", where the other order would leave "xz".
    const Case cases[] = {
        {"ab", {0xE9}, {}, "ab\xC3\xA9", true},
        {"ab\xC3\xA9", {}, {259}, "ab", true},
        {"a\xF0\x9F\x98\x80", {}, {259}, "a", true},
        {"", {}, {259}, "", true},
        {"x", {127, 31, 10, 0x110000}, {}, "x", true},
        {"x", {'y'}, {257}, "xy", false},
        {"x", {'z'}, {256}, "xz", false},
        {"xy", {'z'}, {259}, "xy", true},
    };
    for (const Case& c : cases) {
        tool.newProfileName = c.before;
        // The focus is a pointer to the edited string itself. It is set again for each case
        // because the 257 and 256 cases clear it.
        tool.editing = &tool.newProfileName;
        EditorInput input;
        input.characters = c.characters;
        input.pressed = c.pressed;
        tool.Update(ui, &input);
        EXPECT_EQ(tool.newProfileName, c.after) << c.before;
        EXPECT_EQ(tool.editing != nullptr, c.focused) << c.before;
    }
    // Without a focused field nothing is typed anywhere.
    tool.editing = nullptr;
    EditorInput input;
    input.characters = {'q'};
    tool.Update(ui, &input);
    // "xy" is what the last case of the table left in the field.
    EXPECT_EQ(tool.newProfileName, "xy");
}

TEST_F(ServersToolTest, SnapshotsAreTakenOnTheFirstTwoFramesAndEveryFifteenth) {
    // An instance that never ran reads as stopped whenever its snapshot is taken.
    auto instance = std::make_unique<ServersTool::Instance>();
    instance->name = "teste";
    tool.instances.push_back(std::move(instance));
    std::vector<int> refreshed;
    for (int frame = 1; frame <= 46; ++frame) {
        // Marking the instance Ready before each frame turns the snapshot into something visible:
        // a frame that takes one puts the state back to Stopped, any other leaves Ready standing.
        tool.instances[0]->status.state = InstanceState::Ready;
        tool.Update(ui, &noInput);
        if (tool.instances[0]->status.state == InstanceState::Stopped) refreshed.push_back(frame);
    }
    // Frames 1 and 2 come first, then the multiples of 15. The loop runs to 46 so that the frame
    // after the last expected snapshot is seen to take none.
    EXPECT_EQ(refreshed, (std::vector<int>{1, 2, 15, 30, 45}));
}

TEST_F(ServersToolTest, BackgroundResultsArriveInOrderAndARefusedJobIsReported) {
    InitTool();
    // The first job blocks on this gate, so the jobs behind it pile up until the queue refuses
    // one.
    std::promise<void> gate;
    // A job is stored in a std::function, which must be copyable. A shared_future can be captured
    // by copy, a plain future cannot.
    std::shared_future<void> open = gate.get_future().share();
    std::vector<int> arrived;
    // A job has two halves: its body runs in the background, and the function it returns is the
    // result handed back during Update. The vector is touched in that second half.
    ASSERT_TRUE(tool.Background([open, &arrived]() -> std::function<void()> {
        open.wait();
        return [&arrived]() { arrived.push_back(0); };
    }));
    // The file queue holds 256 waiting jobs; the one after them is refused.
    int queued = 0;
    // The capture takes queued + 1 before the counter moves, so the numbers run 1, 2, 3 and so on
    // behind the gated job's 0. A refusal ends the loop; 400 merely stops it should none come.
    while (queued < 400 && tool.Background([&arrived, n = queued + 1]() -> std::function<void()> {
        return [&arrived, n]() { arrived.push_back(n); };
    }))
        ++queued;
    // Staying below 400 shows that the loop ended by a refusal and not by its own limit.
    EXPECT_LT(queued, 400);
    EXPECT_EQ(tool.message, "a fila de trabalho esta cheia; tente de novo");
    EXPECT_TRUE(tool.messageIsError);
    // The gated job counts as well, and the refused one must not: with 256 accepted behind the
    // gate the counter reads 257. A refused job that stayed counted would keep the tool at work
    // for good.
    EXPECT_EQ(tool.busyJobs.load(), queued + 1);

    gate.set_value();
    ASSERT_TRUE(FramesUntil([&] { return tool.busyJobs.load() == 0; }));
    ASSERT_EQ(static_cast<int>(arrived.size()), queued + 1);
    // Result i must sit at position i, so results may be neither lost, doubled nor swapped. The
    // gated job's 0 comes first although the others were queued while it waited.
    for (int i = 0; i <= queued; ++i) EXPECT_EQ(arrived[static_cast<std::size_t>(i)], i);
}

// The idle window draws only while the tool is at work, whose state Update
// reads frame by frame: a job not yet handed back, or a server that has not
// ended.
TEST_F(ServersToolTest, TheToolIsAtWorkWhileAJobIsOutOrAServerHasNotEnded) {
    InitTool();
    EXPECT_FALSE(tool.Working());
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    ASSERT_TRUE(tool.Background([open]() -> std::function<void()> {
        open.wait();
        return [] {};
    }));
    // The job cannot finish before the gate opens, so this check does not depend on how fast the
    // worker is.
    EXPECT_TRUE(tool.Working());
    gate.set_value();
    // Done on the worker but not yet handed back: still at work.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The pause gives the worker time to finish, but no Update has run since, so the result is
    // still waiting to be delivered. Were the tool idle here, the loop could stop updating and the
    // result would stay undelivered.
    EXPECT_TRUE(tool.Working());
    ASSERT_TRUE(FramesUntil([&] { return tool.busyJobs.load() == 0; }));
    EXPECT_FALSE(tool.Working());

    const struct {
        InstanceState state;
        bool working;
    } cases[] = {{InstanceState::Stopped, false},
                 {InstanceState::Starting, true},
                 {InstanceState::Ready, true},
                 {InstanceState::Draining, true},
                 {InstanceState::Failed, false}};
    // The states below are set on the second instance while the first keeps its initial one, so
    // Working has to look past the first entry of the list.
    tool.instances.push_back(std::make_unique<ServersTool::Instance>());
    tool.instances.push_back(std::make_unique<ServersTool::Instance>());
    for (const auto& c : cases) {
        tool.instances[1]->status.state = c.state;
        EXPECT_EQ(tool.Working(), c.working) << InstanceStateName(c.state);
    }
    tool.instances.clear();
}

TEST_F(ServersToolTest, AQueryWhoseResultIsDroppedNoLongerBlocksTheNext) {
    InitTool();
    // The flag is shared between the tool and whoever drops the query's result, and it is atomic,
    // so it can be raised from another thread. The test stands in for the dropping side by raising
    // it by hand.
    auto lost = std::make_shared<std::atomic<bool>>(false);
    tool.testQueryPending = true;
    tool.testQueryLost = lost;
    tool.testInstance = 0;
    tool.instances.push_back(std::make_unique<ServersTool::Instance>());
    // With the flag still down, a frame must leave the query pending. Otherwise a slow answer
    // would be taken for a lost one.
    tool.Update(ui, &noInput);
    EXPECT_TRUE(tool.testQueryPending);
    lost->store(true);
    // The raised flag is picked up by the next frame. If pending stayed set, no further status
    // query of the running test would be made.
    tool.Update(ui, &noInput);
    EXPECT_FALSE(tool.testQueryPending);
}

TEST_F(ServersToolTest, DataFoldersTakeANumberedSuffixOnlyWhileTheNameIsLive) {
    InitTool();
    const std::filesystem::path dados = root() / "servidores" / "dados";
    // Adds an instance with nothing but a folder and a state. No process stands behind it, since
    // the choice of folder rests on these two fields.
    auto add = [&](const std::string& folder, InstanceState state) {
        auto instance = std::make_unique<ServersTool::Instance>();
        instance->dataFolder = dados / folder;
        instance->status.state = state;
        tool.instances.push_back(std::move(instance));
    };
    EXPECT_EQ(quorin::server_tools::ChooseDataFolder(tool, "teste"), dados / "teste");
    add("teste", InstanceState::Ready);
    EXPECT_EQ(quorin::server_tools::ChooseDataFolder(tool, "teste"), dados / "teste-2");
    add("teste-2", InstanceState::Starting);
    add("teste-3", InstanceState::Failed);
    // "teste" is Ready and "teste-2" is Starting, so both are taken; "teste-3" belongs to a Failed
    // instance and may be used again. The search therefore stops at 3 and does not go on to 4.
    EXPECT_EQ(quorin::server_tools::ChooseDataFolder(tool, "teste"), dados / "teste-3");
    // Once its holder has stopped, the plain name is chosen again, even though "teste-2" is still
    // in use. The lowest free name wins, not the one after the highest.
    tool.instances[0]->status.state = InstanceState::Stopped;
    EXPECT_EQ(quorin::server_tools::ChooseDataFolder(tool, "teste"), dados / "teste");
    EXPECT_EQ(quorin::server_tools::ChooseDataFolder(tool, "outro"), dados / "outro");
}

TEST_F(ServersToolTest, StartsRefuseWithoutAProfileAServerOrAFolderName) {
    InitTool();
    // -1 is the index for no profile.
    tool.StartInstance(-1, false);
    EXPECT_EQ(tool.message, "escolha um perfil");
    MakeProfile("teste", quorin::server::ServerProfile::Lan);
    tool.ReloadProfiles();
    tool.StartInstance(0, false);
    EXPECT_EQ(tool.message, "o servidor (" + kServer +
                                ") nao esta ao lado da ferramenta, em build/jogo nem no projeto");
    EXPECT_TRUE(tool.messageIsError);
    EXPECT_TRUE(tool.instances.empty());

    // "..json" and "...json" are listed as the profiles "." and "..", which
    // must not name a data folder.
    const std::string text = quorin::test::ReadFileBytes(tool.profiles[0].File);
    ASSERT_TRUE(quorin::test::WriteFileBytes(root() / "servidores" / "..json", text));
    ASSERT_TRUE(quorin::test::WriteFileBytes(root() / "servidores" / "...json", text));
    // With a file in the server's place the start gets past the lookup that refused it above. The
    // file is no program, so the name has to be refused before anything is launched.
    ASSERT_TRUE(quorin::test::WriteFileBytes(root() / "build" / "jogo" / kServer, "x"));
    tool.ReloadProfiles();
    ASSERT_EQ(tool.profiles.size(), 3u);
    // The list puts ".." before ".", which agrees with comparing whole file names: "...json" and
    // "..json" first differ at the third character, where "." sorts before "j".
    EXPECT_EQ(tool.profiles[0].Name + " " + tool.profiles[1].Name, ".. .");
    for (int i = 0; i < 2; ++i) {
        const std::string name = tool.profiles[static_cast<std::size_t>(i)].Name;
        tool.StartInstance(i, false);
        EXPECT_EQ(tool.message, "o perfil \"" + name +
                                    "\" nao da nome a uma pasta de dados; renomeie o arquivo do "
                                    "perfil");
        EXPECT_TRUE(tool.messageIsError);
    }
    EXPECT_TRUE(tool.instances.empty());
    EXPECT_EQ(tool.selectedInstance, -1);
    // The refusal comes before a folder is created. Joined to the data path, "." would mean the
    // shared data folder itself and ".." its parent, where the profiles lie.
    EXPECT_FALSE(std::filesystem::exists(root() / "servidores" / "dados"));
}

TEST_F(ServersToolTest, TheTestRunsOnLocalOrLanProfilesWithAGameProgram) {
    InitTool();
    // No profile exists yet, so none is selected.
    tool.StartTest();
    EXPECT_EQ(tool.message, "escolha um perfil local ou lan na pagina Perfis");
    MakeProfile("dedicado", quorin::server::ServerProfile::Dedicated);
    MakeProfile("rede", quorin::server::ServerProfile::Lan);
    tool.ReloadProfiles();
    // The profiles are listed by name: "dedicado" is 0 and "rede" is 1.
    tool.selectedProfile = 0;
    tool.StartTest();
    EXPECT_EQ(tool.message,
              "o teste multiplayer roda num perfil local ou lan: a rede simulada e do laboratorio, "
              "nunca de um servidor de verdade");
    EXPECT_TRUE(tool.messageIsError);
    tool.selectedProfile = 1;
    tool.StartTest();
    // The lan profile is accepted and the next obstacle is named. Neither the server nor the game
    // exists here, so the message also shows that the game is looked for first and no server is
    // started in vain.
    EXPECT_EQ(tool.message, "o jogo (" + kGame +
                                ") nao esta ao lado da ferramenta, em build/jogo nem no projeto");
    EXPECT_EQ(tool.testInstance, -1);
    // Without a running test there is no administrative connection to send the network settings
    // through, and the call says so instead of queuing anything.
    tool.ApplyNetwork();
    EXPECT_EQ(tool.message, "o teste ainda nao tem o administrativo aberto");
}

TEST_F(ServersToolTest, ProgramsAreFoundBesideTheToolThenInBuildThenInTheProject) {
    InitTool();
    const ServersTool::Setup& setup = tool.setup;
    EXPECT_TRUE(quorin::server_tools::FindProgram(setup, kGame).empty());
    // The places are filled from the last choice to the first, and earlier files stay where they
    // are. Each new file must therefore win over those already present, which proves the order as
    // well as the places.
    ASSERT_TRUE(quorin::test::WriteFileBytes(root() / kGame, "x"));
    EXPECT_EQ(quorin::server_tools::FindProgram(setup, kGame), root() / kGame);
    ASSERT_TRUE(quorin::test::WriteFileBytes(root() / "build" / "jogo" / kGame, "x"));
    EXPECT_EQ(quorin::server_tools::FindProgram(setup, kGame), root() / "build" / "jogo" / kGame);
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "ferramenta" / kGame, "x"));
    EXPECT_EQ(tool.ClientProgram(), dir / "ferramenta" / kGame);
    // A folder of that name is no program.
    std::filesystem::create_directories(dir / "ferramenta" / kServer);
    EXPECT_TRUE(tool.ServerProgram().empty());
    // A path given in the setup is returned as it stands, ahead of the search and without a check
    // that a program lies there.
    tool.setup.serverProgram = "/caminho/explicito";
    EXPECT_EQ(tool.ServerProgram(), "/caminho/explicito");
}

TEST_F(ServersToolTest, AProfileFileThatWasNotReadShowsOnlyItsRefusal) {
    // A profile file's text, and whether the page may still show the rows of its settings.
    struct Case {
        const char* name;
        std::string text;
        bool rowsShown;
    };
    const Case cases[] = {
        // Says "local" but breaks off: nothing of it could be read.
        {"quebrado", "{\"schema_version\":1,\"perfil\":\"local\",\"tick_hz\":", false},
        {"lista", "[1,2]", false},
        // Read, with one refused value: what was read is still worth showing.
        {"recusado", "{\"schema_version\":1,\"perfil\":\"local\",\"tick_hz\":\"x\"}", true},
    };
    // The files must lie in the folder before InitTool, because Init reads the profile list and
    // this test does not reload it.
    for (const Case& c : cases)
        ASSERT_TRUE(quorin::test::WriteFileBytes(
            root() / "servidores" / (std::string(c.name) + ".json"), c.text));
    InitTool();
    quorin::editor::test::UiHarness harness;
    for (const Case& c : cases) {
        // Found by name, so the test does not depend on the order in which the profiles are
        // listed.
        const auto found = std::find_if(tool.profiles.begin(), tool.profiles.end(),
                                        [&](const auto& p) { return p.Name == c.name; });
        ASSERT_NE(found, tool.profiles.end()) << c.name;
        ASSERT_FALSE(found->Problems.empty()) << c.name;
        tool.selectedProfile = static_cast<int>(found - tool.profiles.begin());
        harness.Frame([&](quorin::editor::UI& ui) { tool.DrawProfiles(ui, 0, 0, 1200, 700); });
        // Looks for the words anywhere inside a drawn text, since a row may draw more than the
        // words asked for.
        const auto drawn = [&](const std::string& text) {
            return std::any_of(
                harness.texts.begin(), harness.texts.end(),
                [&](const std::string& t) { return t.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(drawn("Este perfil nao abre:")) << c.name;
        // "escuta" labels one of the settings rows, so its presence tells whether the rows were
        // drawn at all.
        EXPECT_EQ(drawn("escuta"), c.rowsShown) << c.name;
        if (!c.rowsShown) {
            // The dedicated defaults the unread file fell back to.
            for (const char* text : {"0.0.0.0:27015", "nenhuma", "60 / 20 Hz", "admissao"})
                EXPECT_FALSE(drawn(text)) << c.name << ": " << text;
        }
    }
}

TEST_F(ServersToolTest, TheGameOfALauncherMadeProjectIsFoundWhereverItLies) {
    // The launcher names the runtime the Windows way in the descriptor.
    std::filesystem::remove(root() / "projeto.quorin");
    std::string error;
    ASSERT_TRUE(quorin::editor::launcher::ProjectService::BuildProject(
        root(), nullptr, std::filesystem::path(), error, nullptr))
        << error;
    // The descriptor says "quorin_play.exe" on whatever system the test runs, while the file
    // looked for is named kGame. The lookup has to bridge the two where they differ.
    ASSERT_EQ(quorin::core::OpenProject(root(), {}).descriptor.runtime, "quorin_play.exe");
    const std::filesystem::path places[] = {dir / "ferramenta", root() / "build" / "jogo", root()};
    // The game lies in one place at a time and is removed before the next round, so a find cannot
    // come from an earlier place. Init runs anew in each round on the same tool.
    for (const std::filesystem::path& place : places) {
        ASSERT_TRUE(quorin::test::WriteFileBytes(place / kGame, "x"));
        InitTool();
        EXPECT_EQ(tool.ClientProgram(), place / kGame) << place;
        std::filesystem::remove(place / kGame);
    }
}

#ifndef _WIN32
// The stand-in is a Linux program here.
TEST_F(ServersToolTest, TheExportRequestTakesTheControlToolOfItsPlatformOnly) {
    InitTool();
    // The platform is chosen by index: 1 is linux and 0 is windows, as the requests below show.
    tool.exportPlatform = 1;
    tool.exportFolder = quorin::core::Utf8Of(dir / "saida");
    // A control tool beside the server that is no executable at all is passed over.
    const std::filesystem::path server = dir / "servidor" / "quorin_server";
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "servidor" / "quorin_server_ctl", "texto"));
    std::filesystem::create_directories(dir / "ferramenta");
    // A real Linux program under the control tool's name. The folder beside the server holds a
    // text file of the same name, so the choice has to rest on the content and not on the name.
    std::filesystem::copy_file(QUORIN_STAND_IN_SERVER, dir / "ferramenta" / "quorin_server_ctl");
    auto request = tool.ExportRequest(server);
    EXPECT_EQ(request.platform, "linux");
    EXPECT_EQ(request.project, root());
    EXPECT_EQ(request.server, server);
    EXPECT_EQ(request.output, dir / "saida");
    EXPECT_EQ(request.tool, dir / "ferramenta" / "quorin_server_ctl");
    EXPECT_EQ(request.licenses, dir / "ferramenta" / "licencas" / "servidor");
    EXPECT_EQ(request.templates, dir / "ferramenta" / "modelos" / "servidor");
    EXPECT_TRUE(request.version.empty());
    // The same files are still in place, but the Linux program does not fit a Windows package, so
    // the request goes without a control tool.
    tool.exportPlatform = 0;
    request = tool.ExportRequest(server);
    EXPECT_EQ(request.platform, "windows");
    EXPECT_TRUE(request.tool.empty());

    tool.StartExport();
    EXPECT_EQ(tool.message, "o servidor (quorin_server) nao foi encontrado para o pacote");
    // A refused export must not leave the flag up, since it stands for a build under way.
    EXPECT_FALSE(tool.exporting);
}

#endif

// The stand-in server as the project's quorin_server, and a game that writes
// its arguments beside itself and waits.
class StandInTest : public ServersToolTest {
protected:
    // The base SetUp comes first because it makes the project folder. The profile is written
    // before Init, which is why the tests find it listed and selected without a reload.
    void SetUp() override {
        ServersToolTest::SetUp();
        // copy_file does not create missing parent folders.
        std::filesystem::create_directories(root() / "build" / "jogo");
        std::filesystem::copy_file(QUORIN_STAND_IN_SERVER, root() / "build" / "jogo" / kServer);
        game = dir / "jogos" / kGame;
#ifndef _WIN32
        // The script writes one argument per line into a file named after its process id, so
        // several games do not overwrite each other. With exec the sleep takes over the shell's
        // process, and killing the game leaves no child behind.
        ASSERT_TRUE(quorin::test::WriteFileBytes(game,
                                                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname "
                                                 "\"$0\")/argumentos.$$\"\nexec sleep 30\n"));
        std::filesystem::permissions(game, std::filesystem::perms::owner_all);
#endif
        MakeProfile("teste", quorin::server::ServerProfile::Lan);
        ServersTool::Setup setup;
        setup.root = root();
        setup.toolFolder = dir / "ferramenta";
        // The game lies in a folder the search does not cover, so its path is given outright.
        setup.clientProgram = game;
        tool.Init(setup);
    }
    // Returns the contents of one file per started game. The folder is walked in no fixed order,
    // so callers may compare the texts but not match them to a certain client.
    std::vector<std::string> GameArguments() const {
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(game.parent_path()))
            if (entry.path().filename().string().rfind("argumentos.", 0) == 0)
                all.push_back(quorin::test::ReadFileBytes(entry.path()));
        return all;
    }
    std::filesystem::path game;
};

TEST_F(StandInTest, InstancesStartInTheirOwnFoldersAndStopWithTheirExitCode) {
    ASSERT_EQ(tool.selectedProfile, 0);
    const std::filesystem::path dados = root() / "servidores" / "dados";
    tool.StartInstance(0, false);
    EXPECT_EQ(tool.message, "comecando teste");
    ASSERT_EQ(tool.instances.size(), 1u);
    EXPECT_EQ(tool.instances[0]->dataFolder, dados / "teste");
    ASSERT_TRUE(
        FramesUntil([&] { return tool.instances[0]->status.state == InstanceState::Ready; }));
    EXPECT_EQ(tool.instances[0]->status.port, 41234);
    EXPECT_NE(tool.instances[0]->status.pid, 0u);
    // The server said it is ready: the start's words no longer stand.
    EXPECT_EQ(tool.message, "teste pronto na porta 41234");
    EXPECT_FALSE(tool.messageIsError);

    // A second start of the same profile while the first still runs gets a folder of its own, so
    // two servers do not share one set of data.
    tool.StartInstance(0, false);
    ASSERT_EQ(tool.instances.size(), 2u);
    EXPECT_EQ(tool.instances[1]->dataFolder, dados / "teste-2");
    EXPECT_EQ(tool.selectedInstance, 1);

    tool.StopInstance(0);
    // No frame runs between the call and this check: the exit code is already known when
    // StopInstance returns.
    EXPECT_EQ(tool.message, "teste parou: parado, codigo 0");
    EXPECT_FALSE(tool.messageIsError);
    const std::vector<std::string>& log = tool.instances[0]->server.log;
    // "drenando" in the log shows that the server was asked to drain and had the chance to do so,
    // and was not simply killed.
    EXPECT_NE(std::find(log.begin(), log.end(), "drenando"), log.end());

    tool.StartInstance(0, false);
    // The stopped instance keeps its place in the list, so indices held elsewhere stay valid, yet
    // its data folder is free for the new one.
    ASSERT_EQ(tool.instances.size(), 3u);
    EXPECT_EQ(tool.instances[2]->dataFolder, dados / "teste");
    // Two instances have not been stopped at this point. Release has to deal with them without a
    // StopInstance from the caller.
    tool.Release();
    EXPECT_TRUE(tool.instances.empty());
}

#ifndef _WIN32
// The game is a shell script, the package a Linux one checked by sha256sum.
TEST_F(StandInTest, TheTestConnectsItsGamesAndSendsTheSimulatedNetworkInOrder) {
    tool.testClients = 3;
    // Set on purpose before the start: StartTest puts the loss back to 0, so a new test begins
    // without the choice left by an earlier one.
    tool.testLoss = 2;
    tool.StartTest();
    EXPECT_EQ(tool.message, "comecando teste para o teste multiplayer");
    ASSERT_EQ(tool.testInstance, 0);
    EXPECT_EQ(tool.testLoss, 0);
    ASSERT_TRUE(FramesUntil([&] { return GameArguments().size() == 3; }));
    EXPECT_EQ(tool.message, "teste: servidor na porta 41234 e 3 jogos conectando");
    for (const std::string& args : GameArguments())
        EXPECT_EQ(args, "--conectar\n127.0.0.1:41234\n");
    ASSERT_TRUE(FramesUntil([&] { return tool.testStatus.State == RemoteState::Running; }));
    EXPECT_EQ(tool.testStatus.Tick, 42);
    EXPECT_EQ(tool.testStatus.Players, 0);
    EXPECT_EQ(tool.RunningClients(), 3);

    // A status query the full queue refuses leaves nothing pending, so the
    // next one is made once the queue has room again.
    // Every job waits at the gate: a job that ended on another worker would
    // make room in the queue before the query is tried.
    // A query still in flight when the queue fills would stay pending behind
    // the held jobs and no new one would be tried: the fill waits for a turn
    // with none pending.
    // Workers take held jobs off the queue as they come free, which makes
    // room again: the fill ends with a refusal that comes after the workers
    // have taken none for a second.
    ASSERT_TRUE(FramesUntil([&] { return !tool.testQueryPending; }));
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    // Counts the jobs the workers have taken off the queue. It is atomic because several workers
    // may raise it at once.
    std::atomic<int> started{0};
    const auto held = [open, &started]() -> std::function<void()> {
        started.fetch_add(1);
        open.wait();
        return [] {};
    };
    for (bool full = false; !full;) {
        // Fills the queue until a job is refused. Taken jobs stay blocked at the gate, so each
        // worker can make room once at most.
        while (tool.Background(held)) {
        }
        const int seen = started.load();
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (started.load() == seen && std::chrono::steady_clock::now() < quiet) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Full means that no worker took a job during the quiet second and one more try was
        // refused. If that try is accepted, the job is just another held one and the round starts
        // again.
        full = started.load() == seen && !tool.Background(held);
    }
    // The fill left the same refusal text behind. It is cleared so that the text found below must
    // come from the status query.
    tool.message.clear();
    for (int i = 0; i < 60; ++i) tool.Update(ui, &noInput);
    EXPECT_FALSE(tool.testQueryPending);
    EXPECT_EQ(tool.message, "a fila de trabalho esta cheia; tente de novo");
    gate.set_value();
    ASSERT_TRUE(FramesUntil([&] { return tool.busyJobs.load() == 0; }));
    // Wiping the old status makes the wait below depend on a fresh answer. The earlier Running
    // would satisfy it at once.
    tool.testStatus = RemoteStatus{};
    ASSERT_TRUE(FramesUntil([&] { return tool.testStatus.State == RemoteState::Running; }));

    // Two settings are sent with no frame between them, so both are under way together. The answer
    // to the second must be the one that stands at the end; out of order, the tool would show a
    // network the server no longer simulates.
    tool.testLoss = 1;
    tool.ApplyNetwork();
    tool.testLoss = 2;
    tool.testLag = 3;
    tool.ApplyNetwork();
    ASSERT_TRUE(FramesUntil([&] { return tool.busyJobs.load() == 0; }));
    // The choices are indices into lists of values: loss 2 is sent as 10 and lag 3 as 200.
    EXPECT_EQ(tool.networkText, "ok simular perda 10 atraso 200");
    EXPECT_EQ(tool.message, "rede simulada: ok simular perda 10 atraso 200");

    // Ending the test closes its games and stops its server, but the instance stays in the list as
    // stopped.
    tool.StopTest();
    EXPECT_EQ(tool.testInstance, -1);
    EXPECT_TRUE(tool.clients.empty());
    EXPECT_EQ(tool.instances[0]->status.state, InstanceState::Stopped);
}

TEST_F(StandInTest, AStoppedTestServerLeavesNoLiveLookingStatus) {
    tool.testClients = 3;
    tool.StartTest();
    ASSERT_EQ(tool.testInstance, 0);
    ASSERT_TRUE(FramesUntil([&] { return tool.testStatus.State == RemoteState::Running; }));
    ASSERT_EQ(tool.RunningClients(), 3);

    // Stopped from elsewhere (its row on the instances page): the test stays.
    tool.StopInstance(tool.testInstance);
    ASSERT_EQ(tool.testInstance, 0);
    // All three conditions are needed: a query still pending or a result not yet delivered could
    // write an old answer into the status after the server has stopped.
    ASSERT_TRUE(FramesUntil([&] {
        return tool.instances[0]->status.state == InstanceState::Stopped &&
               !tool.testQueryPending && tool.busyJobs.load() == 0;
    }));
    // Gives the tool many more turns to ask the vanished server, so a live status that came back
    // later would be caught too.
    for (int i = 0; i < 120; ++i) tool.Update(ui, &noInput);
    EXPECT_NE(tool.testStatus.State, RemoteState::Running);
    EXPECT_NE(tool.testStatus.State, RemoteState::Draining);
    EXPECT_EQ(tool.testStatus.Tick, 0);

    // A game that ends is no longer counted.
    tool.clients[0]->Kill();
    EXPECT_EQ(tool.RunningClients(), 2);
    // The games that still run keep the tool at work with its server gone.
    EXPECT_TRUE(tool.Working());
    tool.StopTest();
    EXPECT_EQ(tool.RunningClients(), 0);
    EXPECT_FALSE(tool.Working());
}

TEST_F(StandInTest, PackagesAreBuiltInTheBackgroundAndACancelledBuildLeavesNone) {
    // The tool's folder holds the templates, the licences and the control tool.
    const std::filesystem::path ctl = QUORIN_SERVER_CTL;
    // Replaces the folder given to Init. The export request is built from the setup when it is
    // made, so the change takes effect without a new Init.
    tool.setup.toolFolder = ctl.parent_path();
    tool.exportPlatform = 1;
    tool.exportFolder = quorin::core::Utf8Of(dir / "saida");

    // Held behind a job that waits, the build sees its cancel flag at once.
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    tool.Background([open]() -> std::function<void()> {
        open.wait();
        return [] {};
    });
    tool.StartExport();
    EXPECT_EQ(tool.message, "exportando o pacote linux...");
    EXPECT_TRUE(tool.exporting);
    // The flag is reached through a pointer, so it is checked before it is used below.
    ASSERT_TRUE(tool.exportCancel);
    // Raised while the build still waits behind the gate, so the outcome does not depend on how
    // fast a package is built.
    tool.exportCancel->store(true);
    gate.set_value();
    ASSERT_TRUE(FramesUntil([&] { return !tool.exporting; }));
    EXPECT_TRUE(tool.messageIsError);
    EXPECT_TRUE(tool.lastPackage.folder.empty());
    std::error_code ec;
    // Both outcomes are accepted, no output folder or an empty one. A half-written package left
    // inside is what must not happen.
    EXPECT_TRUE(!std::filesystem::exists(dir / "saida", ec) ||
                std::filesystem::is_empty(dir / "saida", ec));

    // A second export after the cancelled one has to run to its end, so the raised flag must not
    // carry over.
    tool.StartExport();
    ASSERT_TRUE(FramesUntil([&] { return !tool.exporting; }));
    ASSERT_FALSE(tool.lastPackage.folder.empty()) << tool.message;
    EXPECT_FALSE(tool.messageIsError) << tool.message;
    EXPECT_EQ(tool.lastPackage.platform, "linux");
    EXPECT_FALSE(tool.lastPackage.tool.empty());
    // The size is divided in whole numbers and so rounded down: 2047 bytes read as 1 KiB.
    EXPECT_EQ(tool.message, "pacote em " + quorin::core::Utf8Of(tool.lastPackage.folder) + ": " +
                                std::to_string(tool.lastPackage.files) + " arquivos, " +
                                std::to_string(tool.lastPackage.bytes / 1024) + " KiB");
    // sha256sum looks up the names in its list from the current folder, so it has to run inside
    // the package.
    quorin::test::WorkingFolder inside(tool.lastPackage.folder);
    const quorin::core::ProgramRun check =
        quorin::core::RunProgram("sha256sum", {"-c", "--quiet", "SHA256SUMS"}, 1 << 16);
    ASSERT_TRUE(check.started);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

#endif

TEST(ServersToolRemote, OutcomesReadAsOneLineInTheirStateColour) {
    // A fresh status reads as unavailable. The same object is changed step by step below, so
    // fields set earlier carry over into later expectations.
    RemoteStatus s;
    s.ErrorText = "sem resposta";
    EXPECT_EQ(quorin::server_tools::RemoteText(s),
              "indisponivel (parado ou fora de alcance, nao se sabe): sem resposta");
    s.State = RemoteState::Refused;
    EXPECT_EQ(quorin::server_tools::RemoteText(s), "recusado: sem resposta");
    s.State = RemoteState::Running;
    s.Profile = "dedicated";
    s.Tick = 42;
    s.Port = 27015;
    // The error text set at the start is still there but is left out for a running server, and so
    // are the players, whose number has not been set.
    EXPECT_EQ(quorin::server_tools::RemoteText(s),
              "rodando | perfil dedicated | tick 42 | porta 27015");
    s.State = RemoteState::Draining;
    // A player count set to 0 is printed. Zero is a known number here and differs from the
    // untouched field.
    s.Players = 0;
    EXPECT_EQ(quorin::server_tools::RemoteText(s),
              "drenando | perfil dedicated | tick 42 | porta 27015 | jogadores 0");
    s.State = RemoteState::Stopped;
    s.ErrorText = "o servidor aceitou o pedido e o endpoint deixou de responder";
    EXPECT_EQ(quorin::server_tools::RemoteText(s),
              "parado (confirmado: o servidor aceitou o pedido e o endpoint deixou de responder)");
    s.State = RemoteState::NotContacted;
    s.ErrorText =
        "a credencial local nao abre: a variavel X nao existe no ambiente desta "
        "ferramenta";
    EXPECT_EQ(quorin::server_tools::RemoteText(s),
              "nao contatado: a credencial local nao abre: a variavel X nao existe no ambiente "
              "desta ferramenta");
    // A value outside the named states gives an empty line rather than the words of some other
    // state.
    s.State = static_cast<RemoteState>(7);
    EXPECT_EQ(quorin::server_tools::RemoteText(s), "");

    namespace tk = quorin::editor::tk;
    // States are given as numbers so that one without a name can be listed too: 9 falls back to
    // the muted colour that 0 has.
    const std::pair<int, Color> colours[] = {
        {0, tk::TextMuted},     {1, tk::Error},   {2, tk::Success},  {3, tk::Warning},
        {4, tk::TextSecondary}, {5, tk::Warning}, {9, tk::TextMuted}};
    for (const auto& [state, colour] : colours) {
        const Color c = quorin::server_tools::RemoteColor(static_cast<RemoteState>(state));
        EXPECT_EQ(c.r, colour.r) << state;
        EXPECT_EQ(c.g, colour.g) << state;
        EXPECT_EQ(c.b, colour.b) << state;
    }
}

// What a person reads after "Consultar" and "Drenar" on a target that cannot
// be asked: a credential variable missing from this tool's environment
// contacts nothing and is no refusal; a peer that takes the connection and
// keeps silent is given up after the query's 3 s.
TEST_F(ServersToolTest, ATargetThatCannotBeAskedSaysWhyWithoutBlamingTheServer) {
    InitTool();
    quorin::core::platform::TcpListener door;
    std::string opened;
    // Port 0 lets the system pick a free port, so the test does not clash with a server already
    // running on the machine.
    ASSERT_TRUE(door.Open("127.0.0.1", 0, opened)) << opened;
    const std::string doorText = "127.0.0.1:" + std::to_string(door.Port());
    const quorin::server_tools::RemoteTarget missing{"sem", doorText,
                                                     "env:QUORIN_TESTE_NAO_DEFINIDA"};
    const std::string why =
        "a credencial local nao abre: a variavel QUORIN_TESTE_NAO_DEFINIDA nao existe no "
        "ambiente desta ferramenta";
    struct Case {
        std::string command;
        std::string message;
    };
    // Both commands fail for the same reason but read differently: the status query puts the state
    // before the reason, the drain gives the reason alone.
    const Case cases[] = {{"status", "sem: nao contatado: " + why}, {"drenar", "sem: " + why}};
    for (const Case& c : cases) {
        tool.QueryTarget(missing, c.command);
        ASSERT_TRUE(FramesUntil([&] { return tool.busyJobs.load() == 0; }));
        EXPECT_EQ(tool.message, c.message);
        EXPECT_TRUE(tool.messageIsError) << "the person has this side to mend";
        // The outcome is kept under the target's name, so it can be read back although the target
        // was passed in directly and not added to the list.
        const RemoteStatus* status = tool.TargetStatus("sem");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->State, RemoteState::NotContacted) << c.command;
        EXPECT_EQ(status->ErrorText, why);
    }
    // Both commands have been made by now, so a connection from either would be waiting at the
    // listener.
    EXPECT_EQ(door.Accept(), nullptr) << "the target was contacted";

    // The listening socket takes the connection for the tool though nobody
    // ever answers on it.
    quorin::test::ScopedEnv secret("QUORIN_TESTE_CREDENCIAL_CALADA", std::string(64, 'c'));
    const quorin::server_tools::RemoteTarget silent{"calado", doorText,
                                                    "env:QUORIN_TESTE_CREDENCIAL_CALADA"};
    tool.QueryTarget(silent, "status");
    // The wait of about ten seconds leaves room for the query's own limit of 3 s.
    ASSERT_TRUE(FramesUntil([&] { return tool.busyJobs.load() == 0; }));
    EXPECT_EQ(tool.message,
              "calado: indisponivel (parado ou fora de alcance, nao se sabe): o outro lado "
              "aceitou a conexao, mas nao respondeu em 3 s");
    // A silent peer is an outcome of the query and not a mistake on this side, so it is not marked
    // as an error, unlike the missing variable above.
    EXPECT_FALSE(tool.messageIsError);
    ASSERT_NE(tool.TargetStatus("calado"), nullptr);
    EXPECT_EQ(tool.TargetStatus("calado")->State, RemoteState::Unavailable);
}

TEST_F(ServersToolTest, TargetsAreAddedByReferenceAndAnUnreadableListIsLeftAlone) {
    InitTool();
    tool.newTargetName = "central";
    tool.newTargetEndpoint = "127.0.0.1:27016";
    // Neither "env:" nor "arquivo:" stands in front, so this reads as the secret itself. It must
    // reach neither the list nor the disk, which the missing file below confirms.
    tool.newTargetCredential = "segredo-puro";
    tool.AddTarget();
    EXPECT_EQ(tool.message,
              "a credencial do destino central vai por referencia (env:NOME ou arquivo:caminho), "
              "nunca o valor");
    EXPECT_FALSE(std::filesystem::exists(root() / "servidores" / "destinos.json"));
    // The refused secret leaves the field; the name and the endpoint stay.
    EXPECT_TRUE(tool.newTargetCredential.empty());
    EXPECT_EQ(tool.newTargetName, "central");
    EXPECT_EQ(tool.newTargetEndpoint, "127.0.0.1:27016");

    tool.newTargetCredential = "env:CENTRAL";
    tool.AddTarget();
    EXPECT_EQ(tool.message, "destino central guardado (so a referencia da credencial)");
    // The error mark of the refused try must not outlive the successful one.
    EXPECT_FALSE(tool.messageIsError);
    ASSERT_EQ(tool.targets.size(), 1u);
    EXPECT_EQ(tool.selectedTarget, 0);
    EXPECT_TRUE(tool.newTargetName.empty());
    EXPECT_EQ(tool.editing, nullptr);

    // The JSON breaks off inside its first entry, so the file holds something a person may want to
    // mend by hand.
    const std::string broken = "[{\"nome\": \"antigo\"";
    ASSERT_TRUE(quorin::test::WriteFileBytes(root() / "servidores" / "destinos.json", broken));
    // The list is read in Init, so a second tool is needed to meet the broken file. The first one
    // already holds its target in memory.
    ServersTool other;
    ServersTool::Setup setup;
    setup.root = root();
    other.Init(setup);
    // rfind with position 0 tests for the beginning of the text. What follows the colon is the
    // reader's own reason and is not pinned down here.
    EXPECT_EQ(other.message.rfind("servidores/destinos.json nao abre: ", 0), 0u);
    EXPECT_TRUE(other.targets.empty());
    other.newTargetName = "novo";
    other.newTargetEndpoint = "127.0.0.1:1";
    other.newTargetCredential = "env:NOVO";
    other.AddTarget();
    EXPECT_TRUE(other.messageIsError);
    EXPECT_EQ(other.message,
              "servidores/destinos.json nao abriu quando a ferramenta comecou; conserte o arquivo "
              "e abra a ferramenta de novo antes de adicionar um destino");
    // Compared byte for byte: the refused add must not rewrite the file, as saving the empty list
    // plus the new target would lose the old entries.
    EXPECT_EQ(quorin::test::ReadFileBytes(root() / "servidores" / "destinos.json"), broken);
    EXPECT_TRUE(other.targets.empty());
}

#ifndef _WIN32
// The list a sudo run left (root's, 0600) still holds the person's targets:
// the tool says it did not open, calls it neither empty nor broken, and an
// add neither replaces nor renames it.
TEST(ServersToolTargets, AListItsUserCannotReadIsShownAsUnopenedAndKept) {
    quorin::test::UserFolder home;
    const std::filesystem::path project = home / "jogo";
    const std::filesystem::path file = project / "servidores" / "destinos.json";
    const std::string kept =
        "[{\"nome\":\"prod\",\"endpoint\":\"10.0.0.9:27016\",\"credencial\":\"env:PROD\"}]\n";
    ASSERT_TRUE(quorin::test::WriteFileBytes(project / "projeto.quorin", "nome=Jogo\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(file, kept));
    // The files are written first, then the folder is handed over, and the list is made unreadable
    // last so that the hand-over cannot undo it.
    quorin::test::HandToOrdinaryUser(home.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(file);
    quorin::test::RunAsOrdinaryUser([&] {
        // The harness's own folders go where this user may write.
        quorin::test::ScopedEnv area("QUORIN_TEST_TMP", home.Path().string());
        ServersTool tool;
        ServersTool::Setup setup;
        setup.root = project;
        setup.toolFolder = home / "ferramenta";
        tool.Init(setup);
        EXPECT_TRUE(tool.messageIsError);
        EXPECT_EQ(tool.message,
                  "servidores/destinos.json nao abre: nao pode ser lido; a ferramenta nao grava "
                  "destinos por cima dele");
        {
            quorin::editor::test::UiHarness harness;
            harness.Frame([&](quorin::editor::UI& ui) { tool.DrawTargets(ui, 0, 0, 1200, 700); });
            const auto drawn = [&](const std::string& text) {
                // Compares whole texts here, not parts of them, so a longer text that merely
                // contains the words does not count.
                return std::any_of(harness.texts.begin(), harness.texts.end(),
                                   [&](const std::string& t) { return t == text; });
            };
            EXPECT_TRUE(drawn("destinos.json nao abre; nada e gravado nele nesta sessao."));
            EXPECT_FALSE(drawn("Nenhum destino. O administrativo remoto chega pelo tunel SSH."));
        }
        // These fields are well formed, so the refusal can be put down to the unopened list alone.
        tool.newTargetName = "novo";
        tool.newTargetEndpoint = "127.0.0.1:1";
        tool.newTargetCredential = "env:NOVO";
        tool.AddTarget();
        EXPECT_TRUE(tool.messageIsError);
        EXPECT_EQ(tool.message.rfind("servidores/destinos.json nao abriu quando", 0), 0u)
            << tool.message;
        EXPECT_TRUE(tool.targets.empty());
        tool.Release();
    });
    // Read outside the ordinary user's block, because that user has no right to open the file.
    EXPECT_EQ(quorin::test::ReadFileBytes(file), kept);
    // The word struct is needed because a function named stat exists as well and would hide the
    // type.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits, with the set-id and sticky
    // ones among them. A file replaced by a new one could hold the same text and still fail here.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}
#endif

}  // namespace
