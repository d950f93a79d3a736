// quorin_sample_project: makes the sample project that the main job opens in
// the world editor, from a description file kept in the tree.
//   quorin_sample_project <descrição.json> <pasta do projeto>
// Exit codes: 0 done (or already up to date), 1 failure, 2 usage.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/command_line.h"
#include "core/platform/file_size_limit.h"
#include "core/platform/paths.h"
#include "studio/sample/sample_project.h"

namespace sample = quorin::editor::sample;

namespace {

// Also handed to MakeSampleProject for its messages. The flush makes each line appear at once even
// when the output goes to a pipe or a file.
void Line(const std::string& text) {
    std::printf("amostra: %s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    const std::vector<std::string> words = quorin::core::Arguments(argc, argv);
    // The program's own name is the first word, so two arguments make three.
    if (words.size() != 3) {
        std::fprintf(stderr, "uso: quorin_sample_project <descrição.json> <pasta do projeto>\n");
        return 2;
    }
    // Binary mode hands the parser the bytes as they are in the file, without newline conversion.
    std::ifstream in(quorin::core::PathFromUtf8(words[1]), std::ios::binary);
    if (!in.is_open()) {
        std::fprintf(stderr, "amostra: não foi possível ler a descrição %s.\n", words[1].c_str());
        return 1;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sample::SampleDescription description;
    std::string error;
    // The description is read and checked in full before the project folder is passed on, so a bad
    // one ends here with code 1.
    if (!sample::ReadSampleDescription(text, description, error)) {
        std::fprintf(stderr, "amostra: %s: %s\n", words[1].c_str(), error.c_str());
        return 1;
    }
    sample::SampleReport report;
    if (!sample::MakeSampleProject(description, quorin::core::PathFromUtf8(words[2]),
                                   quorin::core::ApplicationDirectory(), Line, report, error)) {
        std::fprintf(stderr, "amostra: %s\n", error.c_str());
        return 1;
    }
    // Packages already up to date are counted apart from those compiled, so a repeated run can
    // report no compilations and still succeed.
    Line("Pronto: " + std::to_string(report.packagesCompiled) + " pacotes compilados, " +
         std::to_string(report.packagesKept) + " já em dia, " +
         std::to_string(report.filesWritten) + " arquivos gravados.");
    return 0;
}
