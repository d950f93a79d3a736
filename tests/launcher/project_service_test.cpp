/*
 * Exercises the launcher's project service on real folders inside a temporary directory: opening,
 * relocating and forgetting projects, saving and loading settings, and starting modules. Most
 * tests take a service from the fixture's Make(), which swaps in a counting clock and a launch
 * hook that records its calls, then compare the service's public state, its message and the files
 * on disk. List order matters throughout, because entries are addressed by index and a successful
 * open moves its project to index 0. Messages are compared whole, so rewording one in the service
 * breaks these tests.
 */
#include "launcher/project_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

using namespace quorin;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so tests can name deep paths directly. Binary mode keeps "\n"
// as one byte, and an existing file is replaced.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Binary mode leaves CR LF visible to the comparisons. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One recorded call of the launch hook, with the fields in the order of the hook's parameters.
struct Launch {
    fs::path program;
    std::string arguments;
    fs::path folder;
};

class ProjectServiceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path program = dir / "programa";
    // The next clock reading. Each reading advances it by one, so uses get distinct, predictable
    // times: the first is 100, the ninth 108.
    std::int64_t now = 100;
    std::vector<Launch> launches;

    // A folder with a descriptor naming the tools.
    fs::path MakeProject(const std::string& name, const std::string& descriptor = "") {
        const fs::path root = dir / name;
        // An empty descriptor argument means a minimal one holding just the project's name.
        WriteFile(root / "projeto.quorin", descriptor.empty() ? "nome " + name + "\n" : descriptor);
        return root;
    }

    // The hooks capture the fixture, not the local service, so they stay valid once the service is
    // returned. Two services made in one test share the clock and the launch record.
    ProjectService Make() {
        fs::create_directories(program);
        ProjectService service({dir / "casa", program}, program);
        service.clock = [this] { return now++; };
        service.launch = [this](const fs::path& p, const std::string& a, const fs::path& f) {
            launches.push_back({p, a, f});
            // True stands for a program that started; Start passes that success on to its caller.
            return true;
        };
        return service;
    }
};

TEST_F(ProjectServiceTest, RecentListKeepsEightMostRecentWithTheirTimes) {
    ProjectService s = Make();
    std::string message;
    // Nine opens read the clock as 100 to 108. The list holds eight, so p0 falls off the end and
    // p1 becomes the oldest entry.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(s.Open(MakeProject("p" + std::to_string(i)), message));
    ASSERT_EQ(s.settings.projects.size(), 8u);
    EXPECT_EQ(s.settings.projects.front(), dir / "p8");
    EXPECT_EQ(s.settings.projects.back(), dir / "p1");
    EXPECT_EQ(s.settings.last_use.front(), 108);
    EXPECT_EQ(s.recent.size(), 8u);
    // The same path again, written with a doubled separator, moves to the front.
    ASSERT_TRUE(s.Open(fs::path(dir.Path().string() + "//p3"), message));
    EXPECT_EQ(s.settings.projects.size(), 8u);
    // The tenth open reads 109, which shows that reopening renews the time as well as the
    // position.
    EXPECT_EQ(s.settings.last_use.front(), 109);
    EXPECT_EQ(s.current.paths.root, fs::path(dir.Path().string() + "//p3"));
    // Adds one for each entry that counts as p3. A second spelling stored beside the first would
    // make this 2.
    int copies = 0;
    for (const fs::path& p : s.settings.projects) copies += SameProjectPath(p, dir / "p3");
    EXPECT_EQ(copies, 1);
    // Path matching is narrow: a trailing separator or a different letter case makes another
    // project.
    EXPECT_FALSE(SameProjectPath(dir / "p3", fs::path((dir / "p3").string() + "/")));
    EXPECT_FALSE(SameProjectPath(dir / "p3", dir / "P3"));
}

TEST_F(ProjectServiceTest, OpenNeedsADescriptorOrBothMapsAndAssets) {
    ProjectService s = Make();
    const fs::path bare = dir / "sem";
    // With maps/ alone the folder is refused; adding assets/ below is the one change that makes it
    // open without a descriptor.
    fs::create_directories(bare / "maps");
    std::string message = "antes";
    EXPECT_FALSE(s.Open(bare, message));
    EXPECT_EQ(message,
              "A pasta não é um projeto QUORIN: precisa de projeto.quorin, ou de assets/ e maps/.");
    EXPECT_TRUE(s.settings.projects.empty());
    fs::create_directories(bare / "assets");
    // A marker value, to prove that a successful open leaves the caller's message untouched.
    message = "antes";
    EXPECT_TRUE(s.Open(bare, message));
    EXPECT_EQ(message, "antes");
}

TEST_F(ProjectServiceTest, ForgetRelocateAndOpenRecent) {
    ProjectService s = Make();
    std::string message;
    const fs::path a = MakeProject("a"), b = MakeProject("b"), c = MakeProject("c");
    s.Open(a, message);
    s.Open(b, message);
    s.Open(c, message);  // list: c b a
    // The opens read 100, 101 and 102 for a, b and c, so index 2 holds a's time, 100.
    const std::int64_t timeOfA = s.settings.last_use[2];
    // Three entries occupy indices 0 to 2, so 3 is the first index out of range.
    EXPECT_FALSE(s.OpenRecent(3, message));
    EXPECT_EQ(message, "Nenhum projeto escolhido.");
    // Relocating entry 2 (a) onto c's folder removes c; a keeps its time.
    ASSERT_TRUE(s.Relocate(2, c, message));
    // The relocated entry keeps its place at the end instead of moving to the front, although it
    // becomes the current project. The older c entry goes, so one folder is not listed twice.
    EXPECT_EQ(s.settings.projects, (std::vector<fs::path>{b, c}));
    EXPECT_EQ(s.settings.last_use[1], timeOfA);
    EXPECT_EQ(s.current.paths.root, c);
    EXPECT_FALSE(s.Relocate(0, dir / "nada", message));
    // An entry whose folder vanished stays listed but cannot be opened.
    fs::remove_all(b);
    // Refresh looks at the disk again; b was a valid project when it was opened.
    s.Refresh();
    EXPECT_FALSE(s.recent[0].isProject);
    EXPECT_FALSE(s.OpenRecent(0, message));
    EXPECT_EQ(message, "Esse projeto não existe mais nessa pasta.");
    EXPECT_EQ(s.settings.projects.size(), 2u);
    ASSERT_TRUE(s.OpenRecent(1, message));
    // Opening entry 1 moves c to the front, so the list is now c b, and the Forget calls below
    // depend on that order.
    EXPECT_EQ(s.settings.projects.front(), c);
    // Forgetting the current project makes the new entry 0 current, absent or not.
    EXPECT_FALSE(s.Forget(5));
    ASSERT_TRUE(s.Forget(0));
    EXPECT_EQ(s.current.paths.root, b);
    EXPECT_FALSE(s.current.isProject);
    ASSERT_TRUE(s.Forget(0));
    EXPECT_TRUE(s.current.paths.root.empty());
    // With the list empty, the current project falls back to a default descriptor, which still
    // names an editor.
    EXPECT_EQ(s.current.descriptor.editor, "quorin_studio.exe");
}

TEST_F(ProjectServiceTest, RefusedDescriptorSaysWhyOnEveryOpen) {
    const std::string huge =
        "O projeto.quorin tem mais de 1 MiB e não foi lido: um descritor de projeto tem "
        "poucas linhas.";
    const std::string odd =
        "O projeto.quorin não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
        "não foi lido.";
    ProjectService s = Make();
    std::string message;
    const fs::path a = MakeProject("a"), b = MakeProject("b");
    ASSERT_TRUE(s.Open(a, message));
    ASSERT_TRUE(s.Open(b, message));  // list: b a

    const fs::path big = MakeProject("grande", "nome Grande\n");
    // The text at the start is a valid descriptor, so size is the sole ground for refusal here.
    quorin::test::ResizeFile(big / "projeto.quorin", 4 * core::kDescriptorSizeLimit);
    // Makes projeto.quorin itself a folder, so the name exists but is not a regular file.
    fs::create_directories(dir / "pasta" / "projeto.quorin");
    struct Case {
        const char* what;
        std::function<bool()> open;
        std::string expected;
    };
    // The lambdas run in the loop, in this order, against one shared service. Index 1 means a in
    // both the Relocate and the OpenRecent case because no refusal may change the list.
    const Case cases[] = {
        {"Open, oversize", [&] { return s.Open(big, message); }, huge},
        {"Open, folder", [&] { return s.Open(dir / "pasta", message); }, odd},
        {"Relocate, oversize", [&] { return s.Relocate(1, big, message); }, huge},
        {"OpenRecent, oversize",
         [&] {
             // The descriptor grows after a was listed, so OpenRecent has to check the file again
             // instead of relying on the earlier open.
             quorin::test::ResizeFile(a / "projeto.quorin", 2 * core::kDescriptorSizeLimit);
             return s.OpenRecent(1, message);
         },
         huge},
        {"Open, no descriptor", [&] { return s.Open(dir / "vazia", message); },
         "A pasta não é um projeto QUORIN: precisa de projeto.quorin, ou de assets/ e maps/."},
    };
    fs::create_directories(dir / "vazia");
    for (const Case& c : cases) {
        // Without this, a message left by the previous case could satisfy the comparison.
        message.clear();
        EXPECT_FALSE(c.open()) << c.what;
        EXPECT_EQ(message, c.expected) << c.what;
        // A refused open must change neither the current project nor the list: b stays current and
        // the order stays b a.
        EXPECT_EQ(s.current.paths.root, b) << c.what;
        EXPECT_EQ(s.settings.projects, (std::vector<fs::path>{b, a})) << c.what;
    }

    // Seeding the runtime into a folder whose descriptor is refused stops there.
    std::string error;
    EXPECT_FALSE(ProjectService::SeedRuntime(big, error));
    EXPECT_EQ(error, huge);
}

TEST_F(ProjectServiceTest, SaveAndLoadKeepTheListAndChooseTheFirstEntry) {
    ProjectService s = Make();
    std::string message;
    // Open must work without a clock, and the file compared below then holds no time for the
    // entry.
    s.clock = nullptr;
    const fs::path a = MakeProject("a");
    s.Open(a, message);
    s.settings.remember = true;
    ASSERT_TRUE(s.Save(message)) << message;
    EXPECT_EQ(ReadFile(dir / "casa" / "maps" / "launcher.settings"),
              "lembrar 1\r\nprojeto " + a.string() + "\r\n");
    // Removed before loading, to show that Load picks the first entry even when its folder is gone
    // and marks it as no project.
    fs::remove_all(a);
    ProjectService loaded = Make();
    loaded.Load();
    EXPECT_EQ(loaded.current.paths.root, a);
    EXPECT_FALSE(loaded.current.isProject);
    MakeProject("a");
    loaded.Refresh();
    EXPECT_TRUE(loaded.current.isProject);
}

// A FIFO, a folder or a huge file where the settings should be: the start
// does not wait on it, says so in one warning line, goes on with the defaults
// and never writes over it.
TEST_F(ProjectServiceTest, SettingsThatAreNoRegularFileOrTooLargeAreSkippedAndKept) {
    const fs::path settings = dir / "casa" / "maps" / "launcher.settings";
    const fs::path listed = MakeProject("listado");
    const std::string odd =
        "O launcher.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
        "não foi lido.";
    const std::string huge =
        "O launcher.settings tem mais de 1 MiB e não foi lido: o arquivo de configurações tem "
        "poucas linhas.";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string refusal;
    };
    const Case cases[] = {
#ifndef _WIN32
        {"FIFO", [&] { ASSERT_TRUE(test::MakeFifo(settings)); }, odd},
#endif
        {"pasta", [&] { fs::create_directories(settings / "dentro"); }, odd},
        {"grande",
         [&] {
             // Read whole, its first lines would name a project and remember it.
             WriteFile(settings, "lembrar 1\nprojeto " + listed.string() + "\n");
             // One byte past the limit, the smallest size that is refused; the same text at
             // exactly the limit loads further down.
             quorin::test::ResizeFile(settings, kLauncherSettingsSizeLimit + 1);
         },
         huge},
    };
    for (const Case& c : cases) {
        // The cases share one path, so what the previous one left must go first, including a
        // folder with contents.
        fs::remove_all(settings);
        c.make();
        // Taken without opening the path, since opening a FIFO could block. The type is compared
        // again after the refused save.
        const fs::file_status before = fs::symlink_status(settings);
        ProjectService s = Make();
        testing::internal::CaptureStdout();
#ifndef _WIN32
        bool loaded = false;
        // Opening a FIFO for reading normally blocks until a writer appears, so Load runs through
        // a helper whose result tells whether it returned.
        EXPECT_TRUE(test::ReturnsBesideFifo(
            settings,
            [&] {
                s.Load();
                return true;
            },
            loaded))
            << c.what << ": the start waited on the settings file";
#else
        s.Load();
#endif
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, "WARNING: LAUNCHER: " + c.refusal +
                           " O launcher segue com os valores padrão e não grava por cima dele.\n")
            << c.what;
        // The refusal outlives Load: Save further down turns it into its own message and declines
        // to write.
        EXPECT_EQ(s.settings_refusal, c.refusal) << c.what;
        EXPECT_TRUE(s.settings.projects.empty()) << c.what;
        EXPECT_FALSE(s.settings.remember) << c.what;
        EXPECT_FALSE(s.current.isProject) << c.what;

        // The program still works with its defaults; only the file is left alone.
        std::string message;
        ASSERT_TRUE(s.Open(listed, message)) << c.what << ": " << message;
        EXPECT_FALSE(s.Save(message)) << c.what;
        EXPECT_EQ(message, c.refusal + " Nada foi gravado por cima dele.") << c.what;
        EXPECT_EQ(fs::symlink_status(settings).type(), before.type()) << c.what;
        // The size is checked just for the oversize case, as the other two are not regular files.
        if (c.refusal == huge)
            EXPECT_EQ(fs::file_size(settings), kLauncherSettingsSizeLimit + 1) << c.what;
    }

    // At the limit it is still the settings file, and a missing one is no fault.
    fs::remove_all(settings);
    WriteFile(settings, "lembrar 1\nprojeto " + listed.string() + "\n");
    quorin::test::ResizeFile(settings, kLauncherSettingsSizeLimit);
    ProjectService s = Make();
    s.Load();
    EXPECT_EQ(s.settings_refusal, "");
    EXPECT_TRUE(s.settings.remember);
    EXPECT_EQ(s.current.paths.root, listed);
    fs::remove_all(settings);
    // Loading again with the file missing must also clear what the previous load set. Save then
    // writes remember as 0 and no project line.
    s.Load();
    EXPECT_EQ(s.settings_refusal, "");
    std::string message;
    EXPECT_TRUE(s.Save(message)) << message;
    EXPECT_EQ(ReadFile(settings), "lembrar 0\r\n");
}

#ifndef _WIN32
// The settings a sudo run left (root's, 0600): their user cannot read them,
// yet they hold the recent projects. The start says so, keeps the defaults,
// and neither a save nor the close writes, renames or removes the file.
TEST(ProjectServiceSettings, SettingsItsUserCannotReadAreNamedAndKept) {
    test::UserFolder home;
    const fs::path settings = home / "casa" / "maps" / "launcher.settings";
    const fs::path program = home / "programa";
    fs::create_directories(program);
    WriteFile(home / "antigo" / "projeto.quorin", "nome antigo\n");
    WriteFile(home / "novo" / "projeto.quorin", "nome novo\n");
    const std::string kept = "lembrar 1\nprojeto " + (home / "antigo").string() + "\n";
    WriteFile(settings, kept);
    test::HandToOrdinaryUser(home.Path());
    test::MakeUnreadableToOrdinaryUser(settings);
    test::RunAsOrdinaryUser([&] {
        // Built without the fixture, so neither a clock nor a launch hook is set here.
        ProjectService s({home / "casa", program}, program);
        testing::internal::CaptureStdout();
        s.Load();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: LAUNCHER: O launcher.settings não pôde ser lido: sem permissão de "
                  "leitura. O launcher segue com os valores padrão e não grava por cima dele.\n");
        EXPECT_EQ(s.settings_refusal,
                  "O launcher.settings não pôde ser lido: sem permissão de leitura.");
        EXPECT_TRUE(s.settings.projects.empty());
        std::string message;
        // The refused settings file does not stop projects from being opened; the new entry simply
        // cannot be saved.
        ASSERT_TRUE(s.Open(home / "novo", message)) << message;
        EXPECT_FALSE(s.Save(message));
        EXPECT_EQ(message,
                  "O launcher.settings não pôde ser lido: sem permissão de leitura. Nada foi "
                  "gravado por cima dele.");
    });
    // Read outside the lambda, because the ordinary user has no permission to read this file.
    EXPECT_EQ(ReadFile(settings), kept);
}
#endif

TEST_F(ProjectServiceTest, ModulesFindTheirProgramAndExplainWhenMissing) {
    ProjectService s = Make();
    std::string message;
    // With no project open, each module must give a reason and Start must refuse it.
    for (const Module& m : Modules) {
        const std::string why = s.Unavailable(m);
        EXPECT_FALSE(why.empty()) << m.key;
        EXPECT_FALSE(s.Start(m, false, 0, 0));
    }
    const fs::path root = MakeProject("p", "nome p\neditor meu_editor.exe\n");
    ASSERT_TRUE(s.Open(root, message));
    EXPECT_EQ(s.Unavailable(Modules[1]), "Este projeto não tem um runtime para executar.");
    EXPECT_EQ(s.Unavailable(Modules[4]),
              "O editor de assets não foi encontrado ao lado do launcher.");
    EXPECT_EQ(s.Unavailable(Modules[5]),
              "A ferramenta Servidores não foi encontrada ao lado do launcher.");
    EXPECT_EQ(s.Unavailable(Modules[0]), "O editor deste projeto não foi encontrado.");
    // A copy, so the shared module table keeps its own kind for the checks that follow.
    Module future = Modules[0];
    future.kind = 4;
    EXPECT_EQ(s.Unavailable(future), "Este módulo ainda não existe nesta versão.");
    // Beside the launcher wins over build/jogo; a program carries no ".exe" here.
    WriteFile(root / "build" / "jogo" / "meu_editor", "");
    // The descriptor says meu_editor.exe, yet the file without the suffix is found in the
    // project's build folder.
    EXPECT_EQ(s.ExecutableOf(Modules[0]), root / "build" / "jogo" / "meu_editor");
    WriteFile(program / "meu_editor.exe", "");
    EXPECT_EQ(s.ExecutableOf(Modules[0]), program / "meu_editor.exe");
    EXPECT_TRUE(s.Unavailable(Modules[0]).empty());
}

TEST_F(ProjectServiceTest, StartPassesArgumentsInTheProjectFolder) {
    ProjectService s = Make();
    std::string message;
    const fs::path root = MakeProject("p", "nome p\nruntime jogo.exe\n");
    WriteFile(root / "jogo", "");
    WriteFile(program / "quorin_studio", "");
    ASSERT_TRUE(s.Open(root, message));
    struct Case {
        std::size_t row;
        bool centre;
        float x, y;
        const char* api;
        const char* arguments;
    };
    // Arguments come in a fixed order: the module's own flag, --centro, then --api. Fractions are
    // dropped, not rounded, so 683.5 and 384.9 give 683 and 384. An empty api or a false centre
    // leaves its option out.
    const Case cases[] = {
        {3, true, 683.5f, 384.9f, "dx12", "--fisica --centro 683 384 --api dx12"},
        {0, false, 0, 0, "", ""},
        {1, true, -512.0f, 300.0f, "", "--centro -512 300"},
        {2, true, 683.0f, 384.0f, "gl", "--graficos --centro 683 384 --api gl"},
    };
    for (const Case& c : cases) {
        s.api = c.api;
        // Cleared per case, so a size of 1 means this Start launched exactly once.
        launches.clear();
        ASSERT_TRUE(s.Start(Modules[c.row], c.centre, c.x, c.y)) << c.arguments;
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].arguments, c.arguments);
        EXPECT_EQ(launches[0].folder, root);
    }
    // Looks at the last case, row 2, whose program comes from the launcher's folder while its
    // working folder is the project.
    EXPECT_EQ(launches[0].program, program / "quorin_studio");
    // Calling an empty std::function would throw, so Start has to test the hook and report
    // failure.
    s.launch = nullptr;
    EXPECT_FALSE(s.Start(Modules[0], false, 0, 0));
}

TEST_F(ProjectServiceTest, RememberedModuleMatchesTheKeyExactly) {
    ProjectService s = Make();
    std::string message;
    s.settings.remember = true;
    s.settings.module = "renderer";
    // The key is valid and remember is on, but no project is open yet, so there is nothing to
    // resume.
    EXPECT_FALSE(s.RememberedModule().has_value());
    ASSERT_TRUE(s.Open(MakeProject("p"), message));
    EXPECT_EQ(s.RememberedModule(), std::optional<std::size_t>(2));
    // Differs from the real key only in its capital letter.
    s.settings.module = "Editor";
    EXPECT_FALSE(s.RememberedModule().has_value());
    s.settings.module = "editor";
    s.settings.remember = false;
    EXPECT_FALSE(s.RememberedModule().has_value());
}

}  // namespace
