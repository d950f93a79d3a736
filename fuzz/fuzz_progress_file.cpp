// Progress files from disk: whatever the reader accepts must leave a machine
// whose progress variables write back to a text that reads to the same
// values, and no value may be built in a size the file alone decides.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/script/script.h"
#include "core/script_host/script_progress.h"

namespace qc = quorin::core;
namespace qs = quorin::core::script;

namespace {

const qs::Program& FuzzProgram() {
    static const qs::Program program = [] {
        qs::Program p;
        std::vector<qs::SourceFile> files;
        files.emplace_back(
            "p.qsl",
            "modulo Farol\nregistro Ponto\nx: inteiro\nrotulo: texto\nvizinhos: lista de "
            "Ponto\nfim\n"
            "enumeracao Tom = AZUL, VERDE\n"
            "progresso \"farol\"\na: inteiro\nb: real\nc: logico\nd: texto\nev: vetor2\nf: vetor3\n"
            "g: cor\nh: lista de inteiro\ni: dicionario de texto para real\nj: Ponto\nk: Tom\n"
            "l: lista de lista de texto\nm: dicionario de Tom para Ponto\nfim\n");
        qs::Diagnostics diagnostics;
        if (!qs::Build(std::move(files), diagnostics, p, nullptr)) std::abort();
        return p;
    }();
    return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qs::Program& program = FuzzProgram();
    std::string text =
        qc::ProgressTextFromDisk(std::string(reinterpret_cast<const char*>(data), size));
    qs::Vm first(program);
    if (!first.Start()) std::abort();
    std::vector<std::string> messages;
    if (!qc::ReadScriptProgress(text, first, messages)) return 0;
    std::string written = qc::WriteScriptProgress(first);
    qs::Vm second(program);
    if (!second.Start()) std::abort();
    messages.clear();
    if (!qc::ReadScriptProgress(written, second, messages) || !messages.empty()) std::abort();
    if (qc::WriteScriptProgress(second) != written) std::abort();
    return 0;
}
