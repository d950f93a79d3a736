// quorin_sample_project: makes the sample project that the main job opens in
// the world editor, from a description file kept in the tree.
//   quorin_sample_project <descrição.json> <pasta do projeto>
// Exit codes: 0 done (or already up to date), 1 failure, 2 usage.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/platform/paths.h"
#include "studio/sample/sample_project.h"

namespace sample = quorin::editor::sample;

namespace {

void Line(const std::string& text) {
    std::printf("amostra: %s\n", text.c_str());
    std::fflush(stdout);
}

std::filesystem::path PathOf(const char* utf8) {
    const std::string text(utf8);
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: quorin_sample_project <descrição.json> <pasta do projeto>\n");
        return 2;
    }
    const std::filesystem::path descriptionFile = PathOf(argv[1]);
    std::ifstream in(descriptionFile, std::ios::binary);
    if (!in.is_open()) {
        std::fprintf(stderr, "amostra: não foi possível ler a descrição %s.\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sample::SampleDescription description;
    std::string error;
    if (!sample::ReadSampleDescription(text, description, error)) {
        std::fprintf(stderr, "amostra: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    sample::SampleReport report;
    if (!sample::MakeSampleProject(description, PathOf(argv[2]),
                                   quorin::core::ApplicationDirectory(), Line, report, error)) {
        std::fprintf(stderr, "amostra: %s\n", error.c_str());
        return 1;
    }
    Line("Pronto: " + std::to_string(report.packagesCompiled) + " pacotes compilados, " +
         std::to_string(report.packagesKept) + " já em dia, " +
         std::to_string(report.filesWritten) + " arquivos gravados.");
    return 0;
}
