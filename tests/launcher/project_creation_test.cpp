/*
 * Exercises the path from proposing a new project to creating it: the suggested folder and name,
 * the checks on what the user typed, and the background job that writes the project. The creation
 * tests start a job on a scheduler, poll it through WaitWhileBusy and read the outcome from its
 * status, which stays until it is acknowledged or another start replaces it. The remaining tests
 * run synchronously against temporary folders, environment variables or plain text, so they
 * replace the variables that would otherwise let the real desktop settings in.
 */
#include "launcher/project_creation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "launcher/user_documents.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

using namespace quorin;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p);
}

// Up to two minutes by the clock: the creation writes its files durably, and
// under ThreadSanitizer on a two-core machine busy with other suites it has
// taken longer than the five seconds this wait once allowed.
CreationStatus WaitWhileBusy(const ProjectCreation& creation) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (creation.Busy() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // After a timeout this still reports the unfinished stage, so the caller's comparison fails
    // instead of the test waiting forever.
    return creation.Status();
}

TEST(ProjectCreationTest, CreatesInTheBackgroundAndReportsStages) {
    test::TempDir dir;
    core::jobs::Scheduler scheduler;
    ProjectCreation creation(scheduler);
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    // The first map waits, so the running job can be observed.
    FirstMapFunction slowMap = [&](const fs::path&, const std::string&, std::string&) {
        // The flag is read under the mutex, and the predicate covers both a spurious wake-up and a
        // gate opened before the job got here. The five-second cap lets the job go on even if the
        // gate is never opened.
        std::unique_lock<std::mutex> lock(gate);
        opened.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
        return true;
    };
    ASSERT_TRUE(creation.Start(dir / "novo", slowMap, fs::path()));
    EXPECT_TRUE(creation.Busy());
    EXPECT_FALSE(creation.Status().folder_existed);
    // One creation runs at a time: the refused start returns false and leaves the status
    // describing the first folder.
    EXPECT_FALSE(creation.Start(dir / "outro", nullptr, fs::path()));
    EXPECT_EQ(creation.Status().folder, dir / "novo");
    // Acknowledging has no effect on a running job; it returns the stage to Idle only once there
    // is a result, as checked further down.
    creation.Acknowledge();
    EXPECT_TRUE(creation.Busy());
    {
        // Setting the flag under the mutex keeps the change from falling between the waiter's
        // check and its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    CreationStatus status = WaitWhileBusy(creation);
    EXPECT_EQ(status.stage, CreationStage::Created);
    EXPECT_TRUE(fs::exists(dir / "novo" / ".vscode" / "tasks.json"));
    creation.Acknowledge();
    EXPECT_EQ(creation.Status().stage, CreationStage::Idle);

    // A failing first map without a text, in a folder that already existed.
    FirstMapFunction failing = [](const fs::path&, const std::string&, std::string&) {
        // The error text is left empty on purpose, so the creation has to supply its own message.
        return false;
    };
    fs::create_directories(dir / "existe");
    ASSERT_TRUE(creation.Start(dir / "existe", failing, fs::path()));
    status = WaitWhileBusy(creation);
    EXPECT_EQ(status.stage, CreationStage::Failed);
    EXPECT_EQ(status.error, "Não foi possível criar o primeiro mapa.");
    EXPECT_TRUE(status.folder_existed);
    // An unacknowledged result is discarded by the next start.
    ASSERT_TRUE(creation.Start(dir / "existe2", nullptr, fs::path()));
    status = WaitWhileBusy(creation);
    EXPECT_EQ(status.stage, CreationStage::Created);
    // The earlier failure's message must not leak into this result. The null map function also
    // shows that a project can be created without a first map.
    EXPECT_TRUE(status.error.empty());
}

TEST(ProjectCreationTest, RefusedJobFails) {
    test::TempDir dir;
    core::jobs::Scheduler scheduler;
    // A scheduler that is already shut down refuses the job. Unlike a start refused because
    // another is running, this one is recorded in the status as a failure with its message.
    scheduler.Shutdown();
    ProjectCreation creation(scheduler);
    EXPECT_FALSE(creation.Start(dir / "p", nullptr, fs::path()));
    EXPECT_EQ(creation.Status().stage, CreationStage::Failed);
    EXPECT_EQ(creation.Status().error, "A criação do projeto não pôde começar.");
    EXPECT_EQ(CreationStageText(CreationStage::Failed), "A criação não terminou");
    EXPECT_EQ(CreationStageText(static_cast<CreationStage>(7)), "");
}

TEST(NewProjectCheckTest, NameRulesInOrder) {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    struct Case {
        std::string name;
        // An empty text means the name is accepted. It must not be null, because the loop reads
        // its first character.
        const char* problem;
    };
    // Blanks and tabs are trimmed from the ends first, so "  Ilha\t" passes while the inner tab in
    // "a\tb" is a control character. Reserved names ignore case and are compared up to the first
    // dot: "nul.tar.gz" is refused as "nul". COM and LPT are reserved with one digit from 1 to 9,
    // which leaves COM0, COM10 and a bare LPT free.
    const Case cases[] = {
        {"  \t ", "Dê um nome ao projeto."},
        {"a:b", "O nome não pode ter < > : \" / \\ | ? *"},
        {"a\tb", "O nome tem caracteres de controle."},
        {"..", "O nome não pode terminar com ponto."},
        {"con", "Esse nome é reservado pelo Windows."},
        {"Con.txt", "Esse nome é reservado pelo Windows."},
        {"nul.tar.gz", "Esse nome é reservado pelo Windows."},
        {"LPT9", "Esse nome é reservado pelo Windows."},
        {"com1", "Esse nome é reservado pelo Windows."},
        {"COM10", ""},
        {"COM0", ""},
        {"CONSOLE", ""},
        {"LPT", ""},
        {std::string(120, 'a'), ""},
        {std::string(121, 'a'), "O nome passa de 120 bytes."},
        {[] {
             // Each of these characters takes two bytes in UTF-8, so 61 of them make 122 bytes:
             // the limit of 120 counts bytes, not characters.
             std::string s;
             for (int i = 0; i < 61; ++i) s += "\xC3\xA9";
             return s;
         }(),
         "O nome passa de 120 bytes."},
        {"  Ilha\t", ""},
    };
    for (const Case& c : cases) {
        const NewProjectCheck check = CheckNewProject(folder, c.name);
        EXPECT_EQ(check.name_problem, c.problem) << c.name;
        EXPECT_EQ(check.target_state == TargetState::NewFolder, c.problem[0] == '\0') << c.name;
    }
    EXPECT_EQ(CheckNewProject(folder, "  Ilha\t").target, dir / "Ilha");
}

TEST(NewProjectCheckTest, FolderRulesAndTargetStates) {
    test::TempDir dir;
    // The two fields are checked independently, so both problems are reported at once.
    const NewProjectCheck both = CheckNewProject("", "");
    EXPECT_EQ(both.name_problem, "Dê um nome ao projeto.");
    EXPECT_EQ(both.folder_problem, "Escolha onde criar o projeto.");
    EXPECT_EQ(CheckNewProject("Projetos", "a").folder_problem,
              "Use um caminho completo, como C:\\Projetos.");
    EXPECT_EQ(CheckNewProject((dir / "nada").string(), "a").folder_problem,
              "Essa pasta não existe.");
    const std::string folder = dir.Path().string();
    Touch(dir / "arquivo");
    // A file in the way is a problem with the name, and the target is then left unclassified.
    const NewProjectCheck file = CheckNewProject(folder, "arquivo");
    EXPECT_EQ(file.name_problem, "Já existe um arquivo com esse nome nessa pasta.");
    EXPECT_EQ(file.target_state, TargetState::Unchecked);
    fs::create_directories(dir / "vazia");
    EXPECT_EQ(CheckNewProject(folder, "vazia").target_state, TargetState::EmptyFolder);
    Touch(dir / "cheia" / "x");
    EXPECT_EQ(CheckNewProject(folder, "cheia").target_state, TargetState::FolderWithFiles);
    // The descriptor decides before the mere presence of files does; otherwise this folder would
    // count as FolderWithFiles.
    Touch(dir / "antigo" / "projeto.teska");
    EXPECT_EQ(CheckNewProject(folder, "antigo").target_state, TargetState::ExistingProject);
}

TEST(NewProjectCheckTest, SuggestionUsesARecentParentOrTheDocumentsFolder) {
    test::TempDir dir;
    {
        test::ScopedEnv home("HOME", nullptr);
        const NewProjectSuggestion none = SuggestNewProject({});
        EXPECT_TRUE(none.folder.empty());
        EXPECT_EQ(none.name, "Meu projeto");
    }
    const fs::path user = dir / "usuário";
    fs::create_directories(user / "Documents");
    test::ScopedEnv home("HOME", user.string());
    test::ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    // Neither recent project helps: the first path is relative and the second one's parent does
    // not exist. The documents folder is the fallback.
    EXPECT_EQ(SuggestNewProject({"relativo/p", dir / "sumiu" / "p"}).folder,
              (user / "Documents").string());
    fs::create_directories(dir / "jogos");
    const NewProjectSuggestion recent = SuggestNewProject({dir / "jogos" / "p"});
    EXPECT_EQ(recent.folder, (dir / "jogos").string());
    fs::create_directories(dir / "jogos" / "Meu projeto");
    // With the plain name and the numbers 2 to 98 taken, 99 is the first one free. The numbering
    // stops there, so once 99 is taken too the same name is still suggested, and it may belong to
    // an existing folder.
    for (int i = 2; i <= 98; ++i)
        fs::create_directories(dir / "jogos" / ("Meu projeto " + std::to_string(i)));
    EXPECT_EQ(SuggestNewProject({dir / "jogos" / "p"}).name, "Meu projeto 99");
    fs::create_directories(dir / "jogos" / "Meu projeto 99");
    EXPECT_EQ(SuggestNewProject({dir / "jogos" / "p"}).name, "Meu projeto 99");
}

TEST(UserDocumentsTest, UserDirsLinesNameTheDocumentsFolderAsTheDesktopWritesThem) {
    const fs::path home = "/home/ana";
    struct Case {
        const char* text;
        fs::path named;  // empty: no folder named
    };
    // The last assignment wins, escaped quotes are unescaped, and "$HOME/" yields the home path
    // without a trailing slash, which path comparison would notice. $HOME counts only as a whole
    // word, so $HOMEM is refused, as are relative paths and values with a missing quote.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", home / "Documentos"},
        {"# comentário\nXDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\r\n"
         "  XDG_DOCUMENTS_DIR = \"$HOME/Meus documentos\"\r\n",
         home / "Meus documentos"},
        {"XDG_DOCUMENTS_DIR=\"/dados/documentos\"", "/dados/documentos"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Meus \\\"papéis\\\"\"\n", home / "Meus \"papéis\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Antigos\"\nXDG_DOCUMENTS_DIR=\"$HOME/Novos\"\n",
         home / "Novos"},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Comentado\"\n", {}},
        {"XDG_DOCUMENTS_DIR=\"relativo/documentos\"\n", {}},
        {"XDG_DOCUMENTS_DIR=\"$HOMEM/documentos\"\n", {}},
        {"XDG_DOCUMENTS_DIR=\"$HOME/sem fim\n", {}},
        {"XDG_DOCUMENTS_DIR=$HOME/sem aspas\n", {}},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentsInUserDirs(c.text, home), c.named) << c.text;
}

// A Portuguese desktop names its documents folder "Documentos" in
// user-dirs.dirs, in the configuration folder XDG_CONFIG_HOME names (when it
// is absolute), else in ~/.config; the suggestion takes it when it exists.
TEST(UserDocumentsTest, TheSuggestionIsTheDocumentsFolderTheDesktopNames) {
    test::TempDir dir;
    const fs::path user = dir / "usuária";
    // Each folder marks one source: Documentos comes from ~/.config, Trabalho from
    // XDG_CONFIG_HOME, and Documents is the fallback when no usable folder is named.
    for (const char* folder : {"Documents", "Documentos", "Trabalho"})
        fs::create_directories(user / folder);
    const std::string line = "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
    ASSERT_TRUE(test::WriteFileBytes(user / ".config" / "user-dirs.dirs", line));
    ASSERT_TRUE(test::WriteFileBytes(dir / "config" / "user-dirs.dirs",
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Trabalho\"\n"));
    ASSERT_TRUE(test::WriteFileBytes(dir / "sumida" / "user-dirs.dirs",
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Nao existe\"\n"));
    ASSERT_TRUE(test::MakeFifo(dir / "canal" / "user-dirs.dirs"));
    test::ScopedEnv home("HOME", user.string());
    test::ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    struct Case {
        const char* what;
        const char* config;  // XDG_CONFIG_HOME, null when unset
        fs::path suggested;
    };
    // These strings must outlive the table, which keeps only the pointers from c_str().
    const std::string config = (dir / "config").string();
    const std::string missing = (dir / "sumida").string();
    const std::string fifo = (dir / "canal").string();
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config. An absolute one is final: if
    // its file names a missing folder or is a FIFO, the answer is Documents, not the Documentos
    // that ~/.config names.
    const Case cases[] = {
        {"~/.config", nullptr, user / "Documentos"},
        {"XDG_CONFIG_HOME", config.c_str(), user / "Trabalho"},
        {"XDG_CONFIG_HOME relativo", "config", user / "Documentos"},
        {"pasta nomeada que não existe", missing.c_str(), user / "Documents"},
        {"um canal no lugar do arquivo", fifo.c_str(), user / "Documents"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv configHome("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(UserDocumentsFolder(), c.suggested) << c.what;
        EXPECT_EQ(SuggestNewProject({}).folder, c.suggested.string()) << c.what;
    }
}

}  // namespace
