// JSON reading and writing against RapidJSON's DOM on one generated document
// of about 5 MB (objects, arrays, texts with escapes, integers and decimals),
// and reading plus freeing of one big array (16 MiB, about 8.4 million
// one-digit numbers) against RapidJSON's DOM and Python's `json` module; the
// first read of the big array in a fresh process is timed on our side and
// Python's, five turns taken in turn, beside the warm figures.
// Prints the ratios quorin/rapidjson for parse, parse with freeing, freeing
// alone and write, quorin/rapidjson and quorin/python for the big array, and
// the peak memory of reading the big array on every side.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/bench_support.h"
#include "core/foundation/json.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"

// Counts the bytes held through operator new while `g_counting` is on, as the
// C library reports each block's usable size, so the peak of our reader and
// the size of what it built can be told apart. Off, it costs one branch.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::int64_t> g_liveBytes{0};
std::atomic<std::int64_t> g_peakBytes{0};

void CountAllocated(void* block) {
#if defined(__GLIBC__)
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t live = g_liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak &&
           !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
#else
    (void)block;
#endif
}
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    if (g_counting.load(std::memory_order_relaxed)) CountAllocated(block);
    return block;
}

void operator delete(void* block) noexcept {
#if defined(__GLIBC__)
    if (block != nullptr && g_counting.load(std::memory_order_relaxed)) {
        g_liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                              std::memory_order_relaxed);
    }
#endif
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

// The reader takes the storage of large documents in blocks aligned to large
// pages; those are counted too.
void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (block == nullptr) throw std::bad_alloc();
    if (g_counting.load(std::memory_order_relaxed)) CountAllocated(block);
    return block;
}

void operator delete(void* block, std::align_val_t) noexcept { operator delete(block); }

void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    operator delete(block);
}

namespace {

// Small deterministic generator, so every run measures the same bytes.
struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

std::string MakeDocument(std::size_t targetBytes) {
    static const char* const kWords[] = {"pedra",      "arvore",     "casa",        "\\\"porta\\\"",
                                         "ponte",      "caminho\\n", "agua\\tfria", "luz\\u00e9",
                                         "c:\\\\jogo", "nuvem",      "tijolo",      "ch\xC3\xA3o"};
    Lcg rng;
    std::string doc = "{\"versao\":3,\"nome\":\"mundo de teste\",\"objetos\":[";
    for (int n = 0; doc.size() < targetBytes; ++n) {
        if (n) doc += ',';
        doc += "{\"id\":";
        doc += std::to_string(n);
        doc += ",\"nome\":\"";
        for (int w = 0; w < 3; ++w) {
            if (w) doc += ' ';
            doc += kWords[rng.Next() % 12];
        }
        doc += "\",\"visivel\":";
        doc += (rng.Next() & 1) ? "true" : "false";
        doc += ",\"posicao\":[";
        for (int i = 0; i < 3; ++i) {
            if (i) doc += ',';
            const std::int64_t whole = static_cast<std::int64_t>(rng.Next() % 20000) - 10000;
            doc += std::to_string(whole);
            doc += '.';
            doc += std::to_string(rng.Next() % 1000000);
        }
        doc += "],\"escala\":";
        doc += std::to_string(rng.Next() % 4);
        doc += '.';
        doc += std::to_string(rng.Next() % 100);
        doc += ",\"tags\":[\"estatico\",\"colisao\",\"sombra\"],\"pai\":null";
        doc += ",\"props\":{\"massa\":";
        doc += std::to_string(rng.Next() % 1000);
        doc += ",\"material\":\"assets/materiais/m";
        doc += std::to_string(rng.Next() % 50);
        doc += ".mat\",\"energia\":";
        doc += std::to_string(rng.Next());
        doc += "e-3}}";
    }
    doc += "]}";
    return doc;
}

const std::string& Document() {
    static const std::string doc = MakeDocument(5 * 1024 * 1024);
    return doc;
}

// The biggest array a document may hold at the size limit: "[d,d,...,d]"
// with 8,388,607 one-digit numbers in 16,777,215 bytes.
const std::string& BigArrayDocument() {
    static const std::string doc = [] {
        constexpr std::size_t kValues = (quorin::core::JsonMaxDocumentBytes - 1) / 2;
        Lcg rng;
        std::string text;
        text.reserve(2 * kValues + 1);
        text += '[';
        for (std::size_t i = 0; i < kValues; ++i) {
            if (i) text += ',';
            text += static_cast<char>('0' + rng.Next() % 10);
        }
        text += ']';
        return text;
    }();
    return doc;
}

// Page faults this process has taken so far. Counted around the loops that
// read and free, they show how much of a time is the system handing memory
// back in, which grows with the bytes a DOM holds, not with the reading.
double PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Sets the counter "faltas_de_pagina" to the faults per iteration since `before`.
void CountFaults(benchmark::State& state, double before) {
    state.counters["faltas_de_pagina"] =
        benchmark::Counter(PageFaults() - before, benchmark::Counter::kAvgIterations);
}

// Reading and freeing `doc` together, once per turn, counting page faults:
// RapidJSON drops its pool at once, ours frees value by value, and a caller
// pays both. The big array and the ordinary document both go through these.
void ReadFreeQuorin(benchmark::State& state, const std::string& doc) {
    const double faults = PageFaults();
    for (auto _ : state) {
        quorin::core::Json value;
        std::string error;
        if (!quorin::core::ParseJson(doc, value, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(value);
    }
    CountFaults(state, faults);
}

void ReadFreeRapidJson(benchmark::State& state, const std::string& doc) {
    const double faults = PageFaults();
    for (auto _ : state) {
        rapidjson::Document value;
        value.Parse(doc.data(), doc.size());
        if (value.HasParseError()) state.SkipWithError("rapidjson");
        benchmark::DoNotOptimize(value);
    }
    CountFaults(state, faults);
}

void BM_BigArrayQuorin(benchmark::State& state) { ReadFreeQuorin(state, BigArrayDocument()); }

void BM_BigArrayRapidJson(benchmark::State& state) { ReadFreeRapidJson(state, BigArrayDocument()); }

// Parse time only: both DOMs are freed with the clock stopped, since freeing
// is not reading (ours frees node by node, RapidJSON drops its memory pool).
void BM_ParseQuorin(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        auto value = std::make_unique<quorin::core::Json>();
        std::string error;
        const bool ok = quorin::core::ParseJson(doc, *value, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(*value);
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_ParseRapidJson(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        auto value = std::make_unique<rapidjson::Document>();
        value->Parse(doc.data(), doc.size());
        if (value->HasParseError()) state.SkipWithError("rapidjson");
        benchmark::DoNotOptimize(*value);
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The same including the freeing of the DOM.
void BM_ParseFreeQuorin(benchmark::State& state) { ReadFreeQuorin(state, Document()); }

void BM_ParseFreeRapidJson(benchmark::State& state) { ReadFreeRapidJson(state, Document()); }

// Freeing alone, with the reading done while the clock is stopped: what the
// difference between the two figures above is made of.
void BM_FreeQuorin(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        state.PauseTiming();
        auto value = std::make_unique<quorin::core::Json>();
        std::string error;
        if (!quorin::core::ParseJson(doc, *value, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(*value);
        state.ResumeTiming();
        value.reset();
    }
}

void BM_FreeRapidJson(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        state.PauseTiming();
        auto value = std::make_unique<rapidjson::Document>();
        value->Parse(doc.data(), doc.size());
        if (value->HasParseError()) state.SkipWithError("rapidjson");
        benchmark::DoNotOptimize(*value);
        state.ResumeTiming();
        value.reset();
    }
}

void BM_WriteQuorin(benchmark::State& state) {
    quorin::core::Json value;
    std::string error;
    quorin::core::ParseJson(Document(), value, error);
    for (auto _ : state) {
        std::string text = quorin::core::WriteJson(value);
        benchmark::DoNotOptimize(text);
    }
}

void BM_WriteRapidJson(benchmark::State& state) {
    rapidjson::Document value;
    value.Parse(Document().data(), Document().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

BENCHMARK(BM_ParseQuorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFreeQuorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFreeRapidJson)->Unit(benchmark::kMillisecond);
// A fixed count: RapidJSON frees in microseconds, and reaching the usual
// timed length with reads in between would take many minutes.
BENCHMARK(BM_FreeQuorin)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FreeRapidJson)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WriteQuorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJson)->Unit(benchmark::kMillisecond);
// One read of the big array takes long enough to time alone, so each
// repetition is one read.
BENCHMARK(BM_BigArrayQuorin)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BigArrayRapidJson)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatios(const quorin::bench::TimingReporter& reporter, const char* suffix) {
    const auto ratio = [&](const char* label, const char* ours, const char* peer) {
        quorin::bench::PrintRatioOf(reporter, std::string(label) + suffix, "quorin/rapidjson", ours,
                                    peer);
    };
    ratio("json_parse", "BM_ParseQuorin", "BM_ParseRapidJson");
    ratio("json_parse_e_liberar", "BM_ParseFreeQuorin", "BM_ParseFreeRapidJson");
    ratio("json_liberar", "BM_FreeQuorin", "BM_FreeRapidJson");
    ratio("json_write", "BM_WriteQuorin", "BM_WriteRapidJson");
    ratio("json_lista_grande", "BM_BigArrayQuorin", "BM_BigArrayRapidJson");
}

// Where the big array is written for Python to read: beside this program.
std::filesystem::path BigArrayFile() {
    return quorin::core::platform::ExecutablePath().parent_path() / "bench_json_lista_grande.json";
}

// Python's side of the big array, from the same file: the times of seven
// json.loads plus freeing (least and median, in milliseconds), the peak
// resident growth of the process's first read, measured as for our side
// below, and that first read's time (the process's memory still fresh).
constexpr const char* kPythonProgram = R"(import json, sys, time
def status(key):
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    return 0
with open(sys.argv[1], 'rb') as f:
    text = f.read()
with open('/proc/self/clear_refs', 'w') as f:
    f.write('5')
base = status('VmRSS:')
start = time.perf_counter()
value = json.loads(text)
first = (time.perf_counter() - start) * 1000.0
peak = status('VmHWM:') - base
assert len(value) == int(sys.argv[2])
del value
times = []
for _ in range(7):
    start = time.perf_counter()
    value = json.loads(text)
    del value
    times.append((time.perf_counter() - start) * 1000.0)
times.sort()
print('%.3f %.3f %d %.3f' % (times[0], times[len(times) // 2], peak, first))
)";

struct PythonFigures {
    bool measured = false;
    double leastMs = 0.0;
    double medianMs = 0.0;
    long long peakBytes = 0;
    double firstMs = 0.0;  // the first read of a fresh process
};

PythonFigures MeasurePython() {
    PythonFigures figures;
    const std::filesystem::path file = BigArrayFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(BigArrayDocument().data(),
                  static_cast<std::streamsize>(BigArrayDocument().size()));
        if (!out) {
            std::printf("python: nao consegui gravar %s\n", file.string().c_str());
            return figures;
        }
    }
    const std::string count = std::to_string((BigArrayDocument().size() - 1) / 2);
    const quorin::core::ProgramRun run =
        quorin::core::RunProgram("python3", {"-c", kPythonProgram, file.string(), count}, 4096);
    std::filesystem::remove(file);
    if (!run.started || run.exitCode != 0) {
        std::printf("python: nao mediu (python3 %s)\n", run.started ? "falhou" : "nao encontrado");
        return figures;
    }
    figures.measured = std::sscanf(run.output.c_str(), "%lf %lf %lld %lf", &figures.leastMs,
                                   &figures.medianMs, &figures.peakBytes, &figures.firstMs) == 4;
    return figures;
}

// Resident set size of this process from /proc/self/status, in bytes.
long long ResidentBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    }
    return -1;
}

// Two figures a child process measured; -1 where it could not.
struct ChildFigures {
    long long first = -1;
    long long second = -1;
};

// Runs `measure` in a child process and returns what it reports. The reads it
// makes then leave this process's heap as it was: the C library adapts its
// thresholds to the blocks a process has freed, which would change what the
// timed rounds below measure.
template <typename Measure>
ChildFigures InChild(Measure measure) {
    ChildFigures figures;
    int channel[2];
    if (pipe(channel) != 0) return figures;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return figures;
    }
    if (child == 0) {
        close(channel[0]);
        figures = measure();
        const ssize_t written = write(channel[1], &figures, sizeof figures);
        _exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
    }
    close(channel[1]);
    if (::read(channel[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) {
        figures = ChildFigures{};
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return figures;
}

// Peak resident growth of one read, measured inside a fresh child: it resets
// its high-water mark (/proc/self/clear_refs), notes its resident size, reads,
// and takes the high-water mark minus that size. Python's side is measured the
// same way. -1 when it could not be measured.
template <typename ReadOnce>
long long PeakResidentGrowth(ReadOnce readOnce) {
    return InChild([&] {
               ChildFigures figures;
               std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
               if (clear != nullptr && std::fputs("5", clear) >= 0 && std::fclose(clear) == 0) {
                   const long long base = ResidentBytes("VmRSS:");
                   readOnce();
                   figures.first = ResidentBytes("VmHWM:") - base;
               }
               return figures;
           })
        .first;
}

double Mebibytes(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Peak memory of reading the big array on every side, measured before any
// benchmark has run. Ours also counts the bytes it holds through operator new
// (the peak while reading against what the finished value keeps), which is
// the figure the reader's design is judged by: at most 1.2 times the value.
void PrintBigArrayMemory(const PythonFigures& python) {
    const std::string& doc = BigArrayDocument();
    const long long ours = PeakResidentGrowth([&] {
        quorin::core::Json value;
        std::string error;
        quorin::core::ParseJson(doc, value, error);
        benchmark::DoNotOptimize(value);
    });
    const long long rapid = PeakResidentGrowth([&] {
        rapidjson::Document value;
        value.Parse(doc.data(), doc.size());
        benchmark::DoNotOptimize(value);
    });
    std::printf(
        "memoria json_lista_grande (pico residente a mais durante a leitura):"
        " quorin %.1f MiB, rapidjson %.1f MiB",
        Mebibytes(ours), Mebibytes(rapid));
    if (python.measured) std::printf(", python %.1f MiB", Mebibytes(python.peakBytes));
    std::printf("\n");
    if (ours > 0 && rapid > 0) {
        std::printf("razao memoria_json_lista_grande quorin/rapidjson: %.2f\n",
                    static_cast<double>(ours) / static_cast<double>(rapid));
    }
    if (ours > 0 && python.measured && python.peakBytes > 0) {
        std::printf("razao memoria_json_lista_grande quorin/python: %.2f\n",
                    static_cast<double>(ours) / static_cast<double>(python.peakBytes));
    }

#if defined(__GLIBC__)
    const ChildFigures counted = InChild([&] {
        quorin::core::Json value;
        std::string error;
        g_liveBytes.store(0, std::memory_order_relaxed);
        g_peakBytes.store(0, std::memory_order_relaxed);
        g_counting.store(true, std::memory_order_relaxed);
        const bool ok = quorin::core::ParseJson(doc, value, error);
        g_counting.store(false, std::memory_order_relaxed);
        ChildFigures figures;
        if (ok) {
            figures.first = g_peakBytes.load(std::memory_order_relaxed);
            figures.second = g_liveBytes.load(std::memory_order_relaxed);
        }
        return figures;
    });
    if (counted.first > 0 && counted.second > 0) {
        std::printf(
            "memoria json_lista_grande quorin (bytes pedidos a operator new): pico %.1f MiB,"
            " valor pronto %.1f MiB, pico/valor %.3f\n",
            Mebibytes(counted.first), Mebibytes(counted.second),
            static_cast<double>(counted.first) / static_cast<double>(counted.second));
    }
#endif
}

// Times of one benchmark function measured in a child process of its own.
struct ChildTimes {
    int count = 0;
    double real[64] = {};
    double cpu[64] = {};
};

// Runs the one benchmark function `function` in a fresh child process and
// returns its repetitions' times (none when it could not run). The child's
// heap is this process's as it was before any benchmark ran, so no side
// starts with memory another side's reads left behind.
quorin::bench::RunTimes RunInFreshChild(const std::string& function) {
    quorin::bench::RunTimes times;
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0) return times;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return times;
    }
    if (child == 0) {
        close(channel[0]);
        quorin::bench::TimingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter, "^" + function + "(/|$)");
        std::fflush(stdout);
        ChildTimes measured;
        const auto found = reporter.functions.find(function);
        if (found != reporter.functions.end()) {
            const std::size_t count = std::min<std::size_t>(found->second.real.size(), 64);
            measured.count = static_cast<int>(count);
            for (std::size_t i = 0; i < count; ++i) {
                measured.real[i] = found->second.real[i];
                measured.cpu[i] = found->second.cpu[i];
            }
        }
        const ssize_t written = write(channel[1], &measured, sizeof measured);
        _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
    }
    close(channel[1]);
    ChildTimes measured;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&measured);
    while (got < sizeof measured) {
        const ssize_t n = ::read(channel[0], bytes + got, sizeof measured - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof measured || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
    times.real.assign(measured.real, measured.real + measured.count);
    times.cpu.assign(measured.cpu, measured.cpu + measured.count);
    return times;
}

// Our big-array times against Python's, in the shared "mediana, menor" form.
void PrintPythonRatios(const quorin::bench::TimingReporter& reporter, const char* suffix,
                       const PythonFigures& python) {
    const auto found = reporter.functions.find("BM_BigArrayQuorin");
    if (!python.measured || found == reporter.functions.end() || python.leastMs <= 0.0) return;
    const std::vector<double>& ours = found->second.real;
    std::printf(
        "razao json_lista_grande%s quorin/python: mediana %.2f, menor %.2f (%zu repeticoes)\n",
        suffix, quorin::bench::Median(ours) / python.medianMs,
        quorin::bench::Least(ours) / python.leastMs, ours.size());
}

// Milliseconds of our first read of the big array in a fresh child, whose
// heap is this process's before any benchmark ran: the memory it reads into
// is new to it, as in a program that reads the file once. -1 when it failed.
double OurFirstRead() {
    const ChildFigures figures = InChild([] {
        ChildFigures out;
        const std::string& doc = BigArrayDocument();
        quorin::core::Json value;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = quorin::core::ParseJson(doc, value, error);
        const auto end = std::chrono::steady_clock::now();
        if (ok) {
            out.first = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
        }
        return out;
    });
    return figures.first < 0 ? -1.0 : static_cast<double>(figures.first) / 1000.0;
}

// Five turns, each one Python process and one fresh child of ours, taken in
// turn so that load from elsewhere falls on both: the first read of each, and
// Python's warm times. Returns Python's figures over the turns (least of the
// least, median of the medians, the first turn's peak).
PythonFigures MeasureTurns() {
    PythonFigures all;
    std::vector<double> pythonFirst;
    std::vector<double> oursFirst;
    std::vector<double> pythonMedians;
    std::vector<double> ratios;
    for (int turn = 0; turn < quorin::bench::kRepetitions; ++turn) {
        const PythonFigures python = MeasurePython();
        const double ours = OurFirstRead();
        if (!python.measured || ours <= 0.0) continue;
        if (!all.measured) all = python;
        all.leastMs = std::min(all.leastMs, python.leastMs);
        pythonMedians.push_back(python.medianMs);
        pythonFirst.push_back(python.firstMs);
        oursFirst.push_back(ours);
        if (python.firstMs > 0.0) ratios.push_back(ours / python.firstMs);
    }
    if (!all.measured) return all;
    all.medianMs = quorin::bench::Median(pythonMedians);
    auto range = [](const char* what, std::vector<double> values) {
        std::sort(values.begin(), values.end());
        std::printf("%s: mediana %.2f, faixa %.2f a %.2f (%zu vezes)\n", what,
                    quorin::bench::Median(values), values.front(), values.back(), values.size());
    };
    range("primeira leitura num processo novo, lista grande, quorin (ms)", oursFirst);
    range("primeira leitura num processo novo, lista grande, python (ms)", pythonFirst);
    if (!ratios.empty()) {
        range("razao json_lista_grande_primeira_leitura quorin/python", ratios);
    }
    return all;
}

}  // namespace

// Two rounds. In the first the C library hands freed memory back to the
// system as it likes, so every iteration pays page faults in proportion to the
// size of the DOM (ours holds 96-byte values, RapidJSON 16-byte ones); on a
// virtual machine those faults can dominate (the faltas_de_pagina counter
// shows them; our reader builds large documents in large pages, which cuts
// them). Each benchmark function of this round runs in a fresh child process
// of its own, so no side profits from a heap another side has warmed, nor
// from the order the functions run in. The second keeps freed memory, as
// the heap of a long-running program does in steady state, and so compares
// the reading and writing themselves; there even the biggest blocks come from
// the heap and stay, since blocks above the mapping threshold (at most 32 MiB)
// would otherwise be mapped afresh on every read. Both rounds are printed.
// Python runs with its own allocator in its own process, so its figures are
// compared with both rounds.
int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    std::printf("documento: %zu bytes\n", Document().size());
    std::printf("lista grande: %zu bytes, %zu numeros\n", BigArrayDocument().size(),
                (BigArrayDocument().size() - 1) / 2);

    const PythonFigures python = MeasureTurns();
    if (python.measured) {
        std::printf(
            "python json.loads e liberar, lista grande, quente: menor %.1f ms, mediana das "
            "medianas %.1f ms (%d processos)\n",
            python.leastMs, python.medianMs, quorin::bench::kRepetitions);
    }
    PrintBigArrayMemory(python);

    std::printf("rodada 1: memoria devolvida ao sistema, cada funcao num processo novo\n");
    quorin::bench::TimingReporter returning;
    // The command line's filter chooses among the functions here as well.
    std::string filter = benchmark::GetBenchmarkFilter();
    const bool negated = !filter.empty() && filter.front() == '-';
    if (negated) filter.erase(0, 1);
    if (filter.empty() || filter == "all") filter = ".";
    const std::regex chosen(filter, std::regex::extended);
    for (const char* function :
         {"BM_ParseQuorin", "BM_ParseRapidJson", "BM_ParseFreeQuorin", "BM_ParseFreeRapidJson",
          "BM_FreeQuorin", "BM_FreeRapidJson", "BM_WriteQuorin", "BM_WriteRapidJson",
          "BM_BigArrayQuorin", "BM_BigArrayRapidJson"}) {
        if (std::regex_search(function, chosen) == negated) continue;
        quorin::bench::RunTimes times = RunInFreshChild(function);
        if (!times.real.empty()) returning.functions[function] = std::move(times);
    }
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    std::printf("rodada 2: memoria liberada mantida no processo\n");
    quorin::bench::TimingReporter steady;
    benchmark::RunSpecifiedBenchmarks(&steady);
    benchmark::Shutdown();

    PrintRatios(returning, "_memoria_devolvida");
    PrintPythonRatios(returning, "_memoria_devolvida", python);
    PrintRatios(steady, "");
    PrintPythonRatios(steady, "", python);
    return 0;
}
