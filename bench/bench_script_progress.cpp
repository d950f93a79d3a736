// Loading a progress file against writing it: one dictionary of 80,000 text
// keys (a file just under 1 MB), read into a fresh machine and written from
// the machine that holds it. Both sides walk the same entries once on one
// thread, so the ratio shows what the reader adds per key (finding its place
// among the keys read so far and building the key and value objects) over
// formatting it; a reader that walked the keys from the first for every insert
// would grow with the square of the count.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/script/script.h"
#include "core/script_host/script_progress.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

constexpr int kKeys = 80000;

struct Setup {
    Setup() {
        std::vector<qs::SourceFile> files;
        files.emplace_back("p.qsl",
                           "modulo Banco\nprogresso \"banco\"\n"
                           "d: dicionario de texto para inteiro\nfim\n");
        qs::Diagnostics diagnostics;
        ok = qs::Build(std::move(files), diagnostics, program, nullptr);
        if (!ok) return;
        machine = std::make_unique<qs::Vm>(program);
        ok = machine->Start();
        if (!ok) return;
        // Three-byte keys in ascending byte order, as a machine keeps them.
        static const char digits[] =
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        qs::Heap& heap = machine->heap;
        const qs::Value dict = qs::Value::Ref(qs::Kind::Dicionario, heap.NewDict());
        for (int i = 0; i < kKeys; ++i) {
            std::string key = {digits[i / (62 * 62)], digits[i / 62 % 62], digits[i % 62]};
            const qs::Value text = qs::Value::Ref(qs::Kind::Texto, heap.NewText(std::move(key)));
            qs::HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
            object.keys.push_back(text);
            object.items.push_back(qs::Value::Integer(i % 10));
        }
        heap.Drop(machine->globals[0]);
        machine->globals[0] = dict;
        text = qc::WriteScriptProgress(*machine);
    }
    qs::Program program;
    std::unique_ptr<qs::Vm> machine;
    std::string text;
    bool ok = false;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_WriteProgress(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.ok) state.SkipWithError("o programa nao montou");
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string written = qc::WriteScriptProgress(*s.machine);
        bytes = written.size();
        benchmark::DoNotOptimize(written.data());
    }
    if (bytes != s.text.size()) state.SkipWithError("o texto escrito mudou");
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteProgress)->Unit(benchmark::kMillisecond);

void BM_ReadProgress(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.ok) state.SkipWithError("o programa nao montou");
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<qs::Vm>(s.program);
        if (!fresh->Start()) state.SkipWithError("a maquina nao iniciou");
        std::vector<std::string> messages;
        state.ResumeTiming();
        if (!qc::ReadScriptProgress(s.text, *fresh, messages) || !messages.empty()) {
            state.SkipWithError("o progresso nao foi lido");
        }
        state.PauseTiming();
        if (fresh->heap.objects[static_cast<std::size_t>(fresh->globals[0].ref)].keys.size() !=
            static_cast<std::size_t>(kKeys)) {
            state.SkipWithError("faltam chaves");
        }
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadProgress)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("arquivo de progresso: %zu bytes, %d chaves\n", Shared().text.size(), kKeys);
    quorin::bench::PrintRatioOf(reporter, "progresso_80000_chaves", "leitura/escrita",
                                "BM_ReadProgress", "BM_WriteProgress", quorin::bench::Clock::Cpu);
    return 0;
}
