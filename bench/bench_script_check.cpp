// The world editor's script check (ScriptTools::Check: every ".qsl" file of
// the project's scripts folder built with its imports against the engine's
// world functions) over 50 generated scripts that import one another, against
// the script tool checking the same folder: `quorin_script verificar
// <scripts>` started as a child process and waited for. The peer's figure is
// the wall time of the whole check including its process start and exit,
// which is what a person waits for when checking from a terminal; both sides
// read the same files on one thread (the editor in this process, the tool in
// its own, with this process waiting). Wall time on both sides, so the
// child's work counts. Before timing, both must find the scripts clean.
// Target within 1.2 times. Prints microseconds per check, the ratio of the
// medians and of the least times over the repetitions, and the machine's load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "studio/editor_state.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorin::editor::ScriptTools;

constexpr int kScripts = 50;

// Script i imports up to three earlier ones, so the imports form a graph
// without cycles in which the early modules are read many times over.
std::vector<int> ImportsOf(int i) {
    std::vector<int> out;
    for (int j : {i - 1, i / 2, i / 3}) {
        if (j >= 0 && j < i && std::find(out.begin(), out.end(), j) == out.end())
            out.push_back(j);
    }
    return out;
}

std::string ScriptText(int i) {
    const std::string n = std::to_string(i);
    std::string s = "modulo M" + n + "\n";
    const std::vector<int> imports = ImportsOf(i);
    for (int j : imports) s += "importar \"m" + std::to_string(j) + "\"\n";
    s += "\nfuncao soma" + n + "(n: inteiro): inteiro\n"
         "  total: inteiro = 0\n"
         "  para k de 1 ate n\n"
         "    se k % 3 == 0 entao\n"
         "      total = total + k * " + std::to_string(i + 1) + "\n"
         "    senao se k % 3 == 1 entao\n"
         "      total = total - 1\n"
         "    senao\n"
         "      total = total + 2\n"
         "    fim\n"
         "  fim\n"
         "  retorne total\n"
         "fim\n\n"
         "funcao nome" + n + "(t: texto): texto\n"
         "  partes: lista de texto = [t, \"m" + n + "\", \"fim\"]\n"
         "  s: texto = \"\"\n"
         "  para cada p em partes\n"
         "    s = s + p + \"-\"\n"
         "  fim\n"
         "  retorne s\n"
         "fim\n\n"
         "funcao usa" + n + "(n: inteiro): inteiro\n"
         "  r: inteiro = soma" + n + "(n)\n";
    for (int j : imports) s += "  r = r + soma" + std::to_string(j) + "(n % 7 + 1)\n";
    s += "  i: inteiro = 0\n"
         "  enquanto i < 4 e r > -1000000\n"
         "    r = r - i\n"
         "    i = i + 1\n"
         "  fim\n"
         "  retorne r\n"
         "fim\n";
    return s;
}

struct Project {
    fs::path root;     // the project folder
    fs::path scripts;  // its scripts folder
    ScriptTools tools;

    Project() {
        std::string pattern = (fs::temp_directory_path() / "quorin_bench_scripts_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        scripts = root / "scripts";
        fs::create_directories(scripts);
        for (int i = 0; i < kScripts; ++i) {
            std::ofstream out(scripts / ("m" + std::to_string(i) + ".qsl"), std::ios::binary);
            out << ScriptText(i);
        }
        tools.workingFolder = root;
        tools.programFolder = root / "programa";
    }
    ~Project() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Project& Shared() {
    static Project project;
    return project;
}

// Runs `quorin_script verificar <folder>` with its output sent to `output`;
// its exit status, or -1 when it did not end normally.
int RunTool(const fs::path& folder, const char* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = QUORIN_SCRIPT_PROGRAM, verb = "verificar", path = folder.string();
    char* argv[] = {program.data(), verb.data(), path.data(), nullptr};
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ScriptToolsCheck(benchmark::State& state) {
    Project& p = Shared();
    if (p.tools.Scripts().size() != static_cast<std::size_t>(kScripts)) {
        state.SkipWithError("the scripts folder does not hold the generated scripts");
        return;
    }
    const std::vector<quorin::editor::ScriptIssue> issues = p.tools.Check();
    if (!issues.empty()) {
        state.SkipWithError(("Check found problems: " + issues.front().Describe()).c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<quorin::editor::ScriptIssue> found = p.tools.Check();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["scripts"] = kScripts;
}

void BM_QuorinScriptVerificar(benchmark::State& state) {
    Project& p = Shared();
    // Once with its report kept, to know it found the same clean files.
    const fs::path report = p.root / "verificar.txt";
    const int code = RunTool(p.scripts, report.c_str());
    std::ifstream in(report, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string clean = std::to_string(kScripts) + " arquivo(s) sem erro\n";
    if (code != 0 || text.size() < clean.size() ||
        text.compare(text.size() - clean.size(), clean.size(), clean) != 0) {
        state.SkipWithError(("quorin_script verificar did not pass: " + text).c_str());
        return;
    }
    for (auto _ : state) {
        if (RunTool(p.scripts, "/dev/null") != 0) {
            state.SkipWithError("quorin_script verificar failed");
            return;
        }
    }
    state.counters["scripts"] = kScripts;
}

BENCHMARK(BM_ScriptToolsCheck)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuorinScriptVerificar)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_ScriptToolsCheck", "BM_QuorinScriptVerificar"})
        quorin::bench::PrintMicroseconds(reporter, name, "verificacao");
    quorin::bench::PrintRatioOf(reporter, "verificar_50_scripts",
                                "ScriptTools::Check/quorin_script verificar",
                                "BM_ScriptToolsCheck", "BM_QuorinScriptVerificar");
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    benchmark::Shutdown();
    return 0;
}
