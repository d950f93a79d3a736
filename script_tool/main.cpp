// quorin_script: checks, formats and runs script files without a world, and
// serves code editors as a language server ("--lsp").
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/sha256.h"
#include "core/platform/command_line.h"
#include "core/platform/file_size_limit.h"
#include "core/script/bytecode.h"
#include "core/script/canonical.h"
#include "core/script/diagnostics.h"
#include "core/script/script.h"
#include "core/script/value.h"
#include "core/script/vm.h"
#include "core/script/world_api.h"
#include "script_tool/format.h"
#include "script_tool/lsp_server.h"
#include "script_tool/lsp_transport.h"
#include "script_tool/server_memory.h"
#include "script_tool/standard_streams.h"

namespace fs = std::filesystem;
using quorin::core::script::Diagnostics;
using quorin::core::script::SourceFile;

namespace {

// Runs one command for each start of the program: main reads the first argument and hands the rest
// to FileCommand, RunCommand or Serve. The first two parse the whole command line, let Collect
// turn files and folders into one list, and only then call Verify, FormatFiles or Run. Verify and
// Run compile through BuildFile, which resolves imports beside the file being built. Serve instead
// answers framed messages until the server exits or the input ends. The exit status is 0 on
// success, 1 when a file or script fails, and 2 when the command line cannot be used, which
// includes a path that is not found.
void Usage() {
    std::fputs(
        "uso: quorin_script <comando> [argumentos]\n"
        "\n"
        "  verificar <arquivo.qsl | pasta>...   compila e mostra os erros\n"
        "  formatar  <arquivo.qsl | pasta>...   arruma o texto no lugar\n"
        "            --conferir                 nao grava; falha se houver o que arrumar\n"
        "  executar  <arquivo.qsl>              roda o script sem mundo\n"
        "            --ticks N                  quantos ticks (padrao 60)\n"
        "            --semente S                a semente do sorteio (padrao 1)\n"
        "  --lsp                                servidor de linguagem, por stdin/stdout\n",
        stderr);
}

// Accepts decimal digits alone, so an empty text, a sign or a space is refused. `out` is written
// only on success, so the caller's default survives a failure.
bool Number(const std::string& text, std::uint64_t& out) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives exactly UINT64_MAX, while digit 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// Paths and the text of names and messages meet in UTF-8 on every system: the
// narrow conversions of the standard library follow the Windows code page,
// which turns a name with letters outside ASCII into another name.
std::string Generic(const fs::path& path) {
    // In C++20 this is char8_t text, which does not convert to std::string, so the bytes are
    // copied one by one. The generic form also puts forward slashes in messages on every system.
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Appends to `list` the file named, or the scripts directly inside the folder named; subfolders
// are not entered. A file named outright is taken with any extension, and a path given twice is
// listed twice. A folder without scripts still returns true, so callers must check for an empty
// list.
bool Collect(const std::string& argument, std::vector<fs::path>& list) {
    const fs::path path = quorin::core::PathFromUtf8(argument);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
        std::vector<fs::path> kept;
        fs::directory_iterator it(path, error);
        if (error) {
            std::fprintf(stderr, "erro: nao consegui ler a pasta %s\n", argument.c_str());
            return false;
        }
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) break;
            std::error_code typeError;
            // The type check has its own error code, so an entry whose type cannot be read is
            // passed over without counting as a failed listing.
            if (!it->is_regular_file(typeError) || typeError) continue;
            if (it->path().extension() == ".qsl") kept.push_back(it->path());
        }
        // A failed increment turns the iterator into the end iterator, so the loop can stop as if
        // it had finished. This check tells a broken listing from a complete one and keeps a
        // partial list from being used.
        if (error) {
            std::fprintf(stderr, "erro: nao consegui ler a pasta %s\n", argument.c_str());
            return false;
        }
        // Directory order is unspecified; sorting makes the reports come out in the same order on
        // each run. Only this folder's files are sorted, so the arguments keep the order they were
        // typed in.
        std::sort(kept.begin(), kept.end());
        list.insert(list.end(), kept.begin(), kept.end());
        return true;
    }
    if (fs::is_regular_file(status)) {
        list.push_back(path);
        return true;
    }
    std::fprintf(stderr, "erro: nao achei %s\n", argument.c_str());
    return false;
}

// Reads in binary so that CR LF pairs survive, which FormatFiles needs to recognise the file's
// line ends. A leading UTF-8 byte order mark is dropped, so the text starts at the first real
// character. `text` is left alone when the file does not open.
bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    text = std::move(bytes);
    return true;
}

// Imports are looked up in the folder of the file named on the command line.
// Names that could leave that folder are refused like missing modules.
quorin::core::script::ImportReader LoaderFor(const fs::path& main) {
    // Captured by value below, since the returned function outlives this local. For
    // "scripts/a.qsl", importing "b" reads "scripts/b.qsl"; for a bare "a.qsl" the folder is empty
    // and the name is looked up in the working directory.
    const fs::path folder = main.parent_path();
    return [folder](const std::string& name, SourceFile& file) {
        if (!quorin::script_lsp::SafeModuleName(name)) return false;
        const fs::path path = folder / quorin::core::PathFromUtf8(name + ".qsl");
        std::string text;
        if (!ReadText(path, text)) return false;
        file = SourceFile(Generic(path), std::move(text));
        return true;
    };
}

// Shared by Verify and Run, so both compile with the same import rules and the same world API,
// even though no world exists here.
bool BuildFile(const fs::path& path, const std::string& text, Diagnostics& diagnostics,
               quorin::core::script::Program& program) {
    return quorin::core::script::BuildWithImports(SourceFile(Generic(path), text), LoaderFor(path),
                                                  diagnostics, program, &quorin::core::WorldApi());
}

// Builds each file as a main program of its own, with fresh diagnostics, so one failure neither
// stops nor affects the files after it.
int Verify(const std::vector<fs::path>& files) {
    int failed = 0;
    for (const fs::path& path : files) {
        std::string text;
        if (!ReadText(path, text)) {
            std::fprintf(stderr, "erro: nao consegui ler %s\n", Generic(path).c_str());
            ++failed;
            continue;
        }
        Diagnostics diagnostics;
        quorin::core::script::Program program;
        const bool built = BuildFile(path, text, diagnostics, program);
        // Printed before the result is tested, so that items left by a build that succeeded are
        // shown too.
        if (!diagnostics.items.empty()) std::fputs(diagnostics.Describe().c_str(), stderr);
        if (!built) {
            ++failed;
            continue;
        }
        std::printf("%s: modulo %s, %zu funcao(oes), %zu variavel(is), resumo %s\n",
                    Generic(path).c_str(), program.module.c_str(), program.functions.size(),
                    program.globals.size(), quorin::core::ToHex(program.digest).c_str());
    }
    if (failed > 0) {
        std::fprintf(stderr, "%d de %zu arquivo(s) com erro\n", failed, files.size());
        return 1;
    }
    std::printf("%zu arquivo(s) sem erro\n", files.size());
    return 0;
}

// Counts files that differ apart from files that failed: a difference makes the command fail only
// with `check`, a failure does so in both modes.
int FormatFiles(const std::vector<fs::path>& files, bool check) {
    int differing = 0;
    int failures = 0;
    for (const fs::path& path : files) {
        const std::string name = Generic(path);
        std::string text;
        if (!ReadText(path, text)) {
            std::fprintf(stderr, "erro: nao consegui ler %s\n", name.c_str());
            ++failures;
            continue;
        }
        Diagnostics diagnostics;
        std::string output;
        if (!quorin::core::script::Format(SourceFile(name, text), diagnostics, output)) {
            std::fputs(diagnostics.Describe().c_str(), stderr);
            std::fprintf(stderr, "%s: nao formatei, porque o arquivo nao pode ser lido inteiro\n",
                         name.c_str());
            ++failures;
            continue;
        }
        // Format's output is taken to end lines with LF alone. One CR LF anywhere in the input
        // makes the whole output CR LF, so a file that mixes both kinds comes out uniform:
        // "a\r\nb\n" becomes "a\r\nb\r\n" and counts as differing.
        if (text.find("\r\n") != std::string::npos) {
            std::string crlf;
            // The extra sixteenth is room for one CR per 16 bytes; with shorter lines the string
            // simply grows.
            crlf.reserve(output.size() + output.size() / 16);
            for (char c : output) {
                if (c == '\n') crlf += '\r';
                crlf += c;
            }
            output = std::move(crlf);
        }
        // Compared after the line ends are restored, otherwise each CR LF file would look
        // different. Files that already match are never written.
        if (output == text) continue;
        ++differing;
        if (check) {
            std::printf("%s: ha o que arrumar\n", name.c_str());
            continue;
        }
        const quorin::core::WriteResult written =
            quorin::core::WriteFileDurably(path, output, quorin::core::FileEncoding::Binary);
        if (written.code == 0) {
            std::printf("%s: arrumado\n", name.c_str());
        } else {
            std::fprintf(stderr, "erro: nao consegui gravar %s: %s\n", name.c_str(),
                         written.message.c_str());
            ++failures;
        }
    }
    // Tested first because a file that could not be written is also in `differing`; the closing
    // totals are therefore printed only when no file failed.
    if (failures > 0) return 1;
    if (check && differing > 0) {
        std::fprintf(stderr, "%d arquivo(s) fora do formato\n", differing);
        return 1;
    }
    if (check)
        std::printf("%zu arquivo(s) no formato\n", files.size());
    else
        std::printf("%zu arquivo(s) no formato, %d arrumado(s)\n", files.size(), differing);
    return 0;
}

void PrintFault(const quorin::core::script::Vm& vm) {
    std::fprintf(stderr, "%s\n", vm.DescribeFault().c_str());
}

// Compiles the script, starts it, runs its hooks in order and prints the final state with its
// digest. The first fault ends the run with status 1, and then no state is printed.
int Run(const fs::path& path, std::uint64_t ticks, std::uint64_t seed) {
    using quorin::core::script::HookKind;
    std::string text;
    if (!ReadText(path, text)) {
        std::fprintf(stderr, "erro: nao consegui ler %s\n", Generic(path).c_str());
        return 1;
    }
    Diagnostics diagnostics;
    quorin::core::script::Program program;
    const bool built = BuildFile(path, text, diagnostics, program);
    if (!diagnostics.items.empty()) std::fputs(diagnostics.Describe().c_str(), stderr);
    if (!built) return 1;

    quorin::core::script::Vm vm(program);
    // Set before Start so that lines from the earliest script code are not lost. Writing by length
    // keeps a zero byte inside a line from cutting it short.
    vm.output = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    // Comes before Start and the Iniciar hook, so draws made there already follow the chosen seed.
    vm.SeedRandom(seed, 0);
    if (!vm.Start() || !vm.RunHook(HookKind::Iniciar, nullptr, 0)) {
        PrintFault(vm);
        return 1;
    }
    // One sixtieth of a second as the nearest float, the same bits on every machine.
    const quorin::core::script::Value step =
        quorin::core::script::Value::RealOf(std::bit_cast<float>(0x3C888889u));
    // Each round runs one CadaTick and then one CadaQuadro with the same step. Rounds count from
    // 0, so a fault in the first one is reported as "tick 0" or "quadro 0". With zero ticks the
    // script goes straight from Iniciar to Encerrar.
    for (std::uint64_t k = 0; k < ticks; ++k) {
        if (!vm.RunHook(HookKind::CadaTick, &step, 1)) {
            std::fprintf(stderr, "tick %llu: %s\n", static_cast<unsigned long long>(k),
                         vm.DescribeFault().c_str());
            return 1;
        }
        if (!vm.RunHook(HookKind::CadaQuadro, &step, 1)) {
            std::fprintf(stderr, "quadro %llu: %s\n", static_cast<unsigned long long>(k),
                         vm.DescribeFault().c_str());
            return 1;
        }
    }
    if (!vm.RunHook(HookKind::Encerrar, nullptr, 0)) {
        PrintFault(vm);
        return 1;
    }
    quorin::core::CanonicalWriter writer;
    // Must be on before the state is written: the recorded fields feed the listing below, while
    // the writer's bytes feed the digest.
    writer.recordFields = true;
    quorin::core::script::WriteScriptState(vm, writer, "script");
    // Checked before anything is printed, so an incomplete state never appears with a digest.
    if (!writer.error.empty()) {
        std::fprintf(stderr, "erro: o estado do script nao entra no canonico: %s\n",
                     writer.error.c_str());
        return 1;
    }
    std::printf("--- estado depois de %llu tick(s) ---\n", static_cast<unsigned long long>(ticks));
    for (const quorin::core::CanonicalField& field : writer.fields)
        std::printf("%s = %s\n", field.name.c_str(), field.text.c_str());
    std::printf(
        "resumo do estado %s\n",
        quorin::core::ToHex(quorin::core::HashSha256(writer.bytes.data(), writer.bytes.size()))
            .c_str());
    return 0;
}

// Turning off the sync must come before any output. From then on std::cout has its own buffer, so
// replies go through it alone; mixing in stdio writes to stdout could break the order of the
// frames.
int Serve() {
    std::ios::sync_with_stdio(false);
    quorin::script_lsp::KeepFreedMemory();
    quorin::script_lsp::Server server(&quorin::core::WorldApi(),
                                      [](const std::string& path, std::string& text) {
                                          return ReadText(quorin::core::PathFromUtf8(path), text);
                                      });
    quorin::script_lsp::StdinInput input;
    quorin::script_lsp::FrameReader reader(input);
    std::string body;
    // Exited is asked before each read, so the loop does not block waiting for more input after
    // the exit message. A skipped frame gets no reply. One message may produce several replies,
    // and they are flushed together, because the editor may be waiting for them before it sends
    // more.
    while (!server.Exited()) {
        const quorin::script_lsp::ReadStatus status = reader.ReadMessage(body);
        if (status == quorin::script_lsp::ReadStatus::End) break;
        if (status == quorin::script_lsp::ReadStatus::Skipped) continue;
        for (const std::string& out : server.Handle(body))
            std::cout << quorin::script_lsp::Frame(out);
        std::cout.flush();
    }
    return 0;
}

// Reads the whole command line before touching a file, so a bad option at the end leaves the files
// before it unformatted. `--conferir` is known only when formatting; with "verificar" it is
// refused like other unknown options.
int FileCommand(const std::vector<std::string>& args, bool format) {
    if (args.size() < 3) {
        std::fputs("erro: diga qual arquivo ou pasta\n", stderr);
        return 2;
    }
    bool check = false;
    std::vector<fs::path> files;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (format && a == "--conferir") {
            check = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "erro: nao conheco a opcao %s\n", a.c_str());
            return 2;
        } else if (!Collect(a, files)) {
            return 2;
        }
    }
    // Still possible after the count check above: the only argument may be `--conferir`, or a
    // folder may hold no scripts.
    if (files.empty()) {
        std::fputs("erro: diga qual arquivo ou pasta\n", stderr);
        return 2;
    }
    return format ? FormatFiles(files, check) : Verify(files);
}

int RunCommand(const std::vector<std::string>& args) {
    std::uint64_t ticks = 60;
    std::uint64_t seed = 1;
    std::vector<fs::path> files;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word as the value, and a repeated option keeps the last one. An option
        // that ends the line has no value to take, falls to the branch below and is refused.
        if ((a == "--ticks" || a == "--semente") && i + 1 < args.size()) {
            if (!Number(args[i + 1], a == "--ticks" ? ticks : seed)) {
                std::fprintf(stderr, "erro: %s pede um numero\n", a.c_str());
                return 2;
            }
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "erro: nao conheco a opcao %s\n", a.c_str());
            return 2;
        } else if (!Collect(a, files)) {
            return 2;
        }
    }
    // Counts files after Collect, so a folder is accepted when it holds exactly one script.
    if (files.size() != 1) {
        std::fputs("erro: \"executar\" roda um arquivo por vez\n", stderr);
        return 2;
    }
    return Run(files.front(), ticks, seed);
}

}  // namespace

int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    // Has to run before the first output, including Usage, and before Serve reads its first frame.
    quorin::script_lsp::UseBinaryStandardStreams();
    const std::vector<std::string> args = quorin::core::Arguments(argc, argv);
    if (args.size() < 2) {
        Usage();
        return 2;
    }
    const std::string& command = args[1];
    if (command == "--lsp") return Serve();
    // Help that was asked for returns 0; the same text shown for a missing or unknown command
    // returns 2.
    if (command == "--ajuda" || command == "-h" || command == "--help") {
        Usage();
        return 0;
    }
    if (command == "verificar" || command == "formatar")
        return FileCommand(args, command == "formatar");
    if (command == "executar") return RunCommand(args);
    std::fprintf(stderr, "erro: nao conheco o comando \"%s\"\n", command.c_str());
    Usage();
    return 2;
}
