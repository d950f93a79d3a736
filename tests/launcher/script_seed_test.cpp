/*
 * Tests how a new project folder is filled: descriptor, first map, first script and the editor
 * files under .vscode. BuildProject writes into temporary folders, and the results are checked
 * both as text and by running the real script tool and node through a shell, so node must be on
 * the path. Later tests run the build again over existing or obstructed folders to show that it
 * fills gaps, keeps what is there and can resume after a failure.
 */
#include "launcher/script_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "launcher/launcher.h"
#include "launcher/project_service.h"
#include "tests/support/test_support.h"

using namespace quorin;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Runs a shell command and returns its standard output and exit status.
std::string RunShell(const std::string& command, int& status) {
    // The pipe carries standard output alone; a command that needs its error lines must add 2>&1
    // itself.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose returns a wait status, not the plain exit code, so callers compare it with zero and
    // nothing else.
    status = ::pclose(pipe);
    return out;
}

// Wraps the path for the shell in single quotes. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. The JavaScript passed to node below relies
// on this.
std::string Quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class ScriptSeedTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(ScriptSeedTest, BuildsAProjectTheToolsAccept) {
    // A tool folder whose name holds a quotation mark and a backslash still
    // gives valid JSON.
    const fs::path tools = dir / "ferra\"men\\tas";
    fs::create_directories(tools);
    // The build looks for the tool in this folder, and its path must end up in both .vscode files.
    fs::copy_file(QUORIN_SCRIPT_PROGRAM, tools / "quorin_script");
    const fs::path root = dir / "Ilha Azul";
    std::vector<int> steps;
    std::string error;
    ASSERT_TRUE(ProjectService::BuildProject(root, WriteFirstMap, tools, error, [&](int step) {
        steps.push_back(step);
    })) << error;
    // Progress is reported once per step, in order.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(fs::is_regular_file(root / "maps" / "mundo.scene"));
    EXPECT_NE(ReadFile(root / "projeto.quorin").find("runtime quorin_play.exe\r\n"),
              std::string::npos);
    const std::string script = ReadFile(root / "scripts" / "principal.qsl");
    EXPECT_EQ(script.rfind("// O script do Ilha Azul.\r\n//\r\n", 0), 0u);
    EXPECT_EQ(script.find("\n\n"), std::string::npos);  // every line ends in CR LF
    EXPECT_NE(script.find("    escreva(\"Olá do script!\")\r\n"), std::string::npos);

    int status = 0;
    // Runs from the project folder because "scripts" is a relative path, as it is in the generated
    // task.
    RunShell("cd " + Quoted(root) + " && " + Quoted(QUORIN_SCRIPT_PROGRAM) + " verificar scripts",
             status);
    EXPECT_EQ(status, 0) << "the first script does not pass the script tool";

    // Both files parse, the tool path comes back as written, and the problem
    // matcher reads the script tool's own error lines.
    const fs::path bad = dir / "ruim";
    // Deliberately broken code; the tool is expected to report three errors for it.
    WriteFile(bad / "scripts" / "ruim.qsl", "modulo X\n\nao iniciar\n    escreva(\n fim\n");
    const std::string errors = RunShell(
        "cd " + Quoted(bad) + " && " + Quoted(QUORIN_SCRIPT_PROGRAM) + " verificar scripts 2>&1",
        status);
    EXPECT_NE(status, 0);
    WriteFile(dir / "erros.txt", errors);
    // With node -e, the first extra argument is process.argv[1]. The script prints both tool
    // paths, the number of error lines, how many of them the matcher reads with the right file, a
    // numeric line and the word erro, and the task's arguments.
    const std::string check =
        "const fs = require('fs');"
        "const s = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));"
        "const t = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));"
        "const task = t.tasks[0];"
        "const re = new RegExp(task.problemMatcher.pattern.regexp);"
        "const lines = fs.readFileSync(process.argv[3], 'utf8').split('\\n')"
        "  .filter(l => l.includes(': erro: '));"
        "const hits = lines.filter(l => { const m = re.exec(l);"
        "  return m && m[1] === 'scripts/ruim.qsl' && /^\\d+$/.test(m[2]) && m[4] === 'erro'; });"
        "console.log([s['quorinscript.executavel'], task.command, lines.length, hits.length,"
        "  task.args.join(' ')].join('|'));";
    const std::string out = RunShell(
        "node -e " + Quoted(check) + " " + Quoted(root / ".vscode" / "settings.json") + " " +
            Quoted(root / ".vscode" / "tasks.json") + " " + Quoted(dir / "erros.txt"),
        status);
    ASSERT_EQ(status, 0) << out;
    const std::string tool = (tools / "quorin_script").generic_string();
    // Equal paths show that the quotation mark and backslash survived the JSON escaping; 3|3 means
    // no error line escaped the matcher.
    EXPECT_EQ(out, tool + "|" + tool + "|3|3|verificar scripts\n");
}

TEST_F(ScriptSeedTest, WritesOnlyWhatIsMissing) {
    const fs::path root = dir / "p";
    std::string error;
    // The map writer, tool folder and progress callback are all optional. With no map writer, no
    // scene file is made.
    ASSERT_TRUE(ProjectService::BuildProject(root, nullptr, fs::path(), error, nullptr)) << error;
    EXPECT_FALSE(fs::exists(root / "maps" / "mundo.scene"));
    // Without a script tool: eight lines, and the bare command.
    const std::string settings = ReadFile(root / ".vscode" / "settings.json");
    EXPECT_EQ(std::count(settings.begin(), settings.end(), '\n'), 8);
    EXPECT_NE(ReadFile(root / ".vscode" / "tasks.json").find("\"command\": \"quorin_script\","),
              std::string::npos);

    WriteFile(root / "scripts" / "principal.qsl", "");
    WriteFile(root / "projeto.quorin", "nome p\nruntime outro\nchave livre\n");
    // Removing this one file shows that the second build restores what is missing while leaving
    // the edited files alone.
    fs::remove(root / ".vscode" / "tasks.json");
    fs::remove(root / ".vscode" / "settings.json");
    // A folder occupying the name counts as present, so the build must succeed without replacing
    // it. The file has to be removed first to free the name.
    fs::create_directory(root / ".vscode" / "settings.json");
    ASSERT_TRUE(ProjectService::BuildProject(root, nullptr, fs::path(), error, nullptr)) << error;
    EXPECT_EQ(ReadFile(root / "scripts" / "principal.qsl"), "");
    // The descriptor already names a runtime, so it stays byte for byte as written.
    EXPECT_EQ(ReadFile(root / "projeto.quorin"), "nome p\nruntime outro\nchave livre\n");
    EXPECT_TRUE(fs::is_directory(root / ".vscode" / "settings.json"));
    EXPECT_TRUE(fs::is_regular_file(root / ".vscode" / "tasks.json"));

    // An empty runtime is filled in and unknown keys stay.
    WriteFile(root / "projeto.quorin", "nome p\nchave livre\n");
    ASSERT_TRUE(ProjectService::SeedRuntime(root, error));
    const std::string descriptor = ReadFile(root / "projeto.quorin");
    EXPECT_NE(descriptor.find("runtime quorin_play.exe"), std::string::npos);
    EXPECT_NE(descriptor.find("chave livre"), std::string::npos);
}

TEST_F(ScriptSeedTest, FailuresStopTheBuildAndKeepWhatWasWritten) {
    const fs::path root = dir / "q";
    // A regular file called scripts prevents a folder of that name from being created.
    WriteFile(root / "scripts", "um arquivo");
    std::string error;
    EXPECT_FALSE(ProjectService::BuildProject(root, nullptr, fs::path(), error, nullptr));
    EXPECT_EQ(error, "Não foi possível criar a pasta scripts.");
    EXPECT_TRUE(fs::exists(root / "projeto.quorin"));
    // The descriptor is written before the scripts folder, but its runtime is added after it, so a
    // build that stops here leaves no runtime line.
    EXPECT_EQ(ReadFile(root / "projeto.quorin").find("runtime quorin_play.exe"), std::string::npos);
    fs::remove(root / "scripts");
    // With the obstacle gone, the same call finishes the half-built project and adds the runtime
    // to the existing descriptor.
    ASSERT_TRUE(ProjectService::BuildProject(root, nullptr, fs::path(), error, nullptr));
    EXPECT_NE(ReadFile(root / "projeto.quorin").find("runtime quorin_play.exe"), std::string::npos);

    EXPECT_FALSE(ProjectService::SeedRuntime(dir / "nada", error));
    EXPECT_EQ(error, "Não foi possível ler projeto.quorin.");
}

TEST_F(ScriptSeedTest, EmptyNameReadsAsProjetoAndPathsAreEscaped) {
    // The text is produced with plain LF; the file on disk, checked above, has CR LF.
    EXPECT_EQ(FirstScript("").rfind("// O script do projeto.\n", 0), 0u);
    EXPECT_EQ(JsonPath("/a\"b\\c/d\te"), "/a\\\"b\\\\c/d\\u0009e");
    // An empty result means no tool, both for an empty path and for a folder that lacks the
    // program.
    EXPECT_TRUE(ScriptToolIn(fs::path()).empty());
    EXPECT_TRUE(ScriptToolIn(dir.Path()).empty());
}

}  // namespace
