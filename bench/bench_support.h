#pragma once
// Shared by the benchmark programs that print ratios: the command-line
// defaults they all run with, a console reporter that keeps what each
// benchmark measured, and the few ways of reading it back and printing it.
//
// Every figure rests on repetitions: a program started through Initialize runs
// each benchmark five times (unless its command line asks otherwise), in random
// interleaved order so a busy neighbour on a shared machine slows both sides of
// a ratio alike, and prints the median and the least of what it measured.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorin::bench {

// Repetitions a figure rests on when the command line does not say.
constexpr int kRepetitions = 5;

// benchmark::Initialize with the shared defaults put in front of the
// program's own arguments (which win, being later): kRepetitions repetitions,
// interleaved at random. False after printing the arguments no one knows; the
// program should then end with status 1.
inline bool Initialize(int* argc, char** argv) {
    static std::vector<std::string> words;
    static std::vector<char*> args;
    const auto given = [&](const char* flag) {
        for (int i = 1; i < *argc; ++i) {
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        }
        return false;
    };
    words.assign(1, *argc > 0 ? argv[0] : "bench");
    if (!given("--benchmark_repetitions"))
        words.push_back("--benchmark_repetitions=" + std::to_string(kRepetitions));
    if (!given("--benchmark_enable_random_interleaving"))
        words.push_back("--benchmark_enable_random_interleaving=true");
    for (int i = 1; i < *argc; ++i) words.emplace_back(argv[i]);
    args.clear();
    for (std::string& word : words) args.push_back(word.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Writes a GLB of one JSON chunk and one binary chunk, each padded to four
// bytes, for the benchmarks that read models they made.
inline void WriteGlb(const std::string& path, std::string json, const void* bin, std::size_t size) {
    while (json.size() % 4 != 0) json.push_back(' ');
    const std::size_t padded = (size + 3) / 4 * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    out.write("glTF", 4);
    u32(2);
    u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + padded));
    u32(static_cast<std::uint32_t>(json.size()));
    u32(0x4E4F534Au);
    out.write(json.data(), static_cast<std::streamsize>(json.size()));
    u32(static_cast<std::uint32_t>(padded));
    u32(0x004E4942u);
    out.write(static_cast<const char*>(bin), static_cast<std::streamsize>(size));
    for (std::size_t i = size; i < padded; ++i) out.put('\0');
}

// Per-iteration times of every repetition of one benchmark function, in the
// benchmark's own time unit (the two sides of a ratio share one unit).
struct RunTimes {
    std::vector<double> real;
    std::vector<double> cpu;
};

class TimingReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so a saved log reads as plain text.
    TimingReporter() : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    explicit TimingReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Iteration) {
                RunTimes& kept = functions[run.run_name.function_name];
                kept.real.push_back(run.GetAdjustedRealTime());
                kept.cpu.push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;        // last real time by full run name
    std::map<std::string, RunTimes> functions;  // repetitions by function name
};

// Real time of the first run whose name starts with `prefix`; 0 when none ran.
// One run only: figures that are printed use the repetitions instead.
inline double TimeOf(const TimingReporter& reporter, const std::string& prefix) {
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind(prefix, 0) == 0) return time;
    }
    return 0.0;
}

// The median keeps one slow repetition on a loaded machine from moving a ratio.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Least(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Prints "<function>: M us por <unit>, mediana (de L a H, N repeticoes)" from
// the function's repetitions (benchmarks timed in microseconds); nothing when
// it did not run.
inline void PrintMicroseconds(const TimingReporter& reporter, const std::string& function,
                              const char* unit) {
    const auto found = reporter.functions.find(function);
    if (found == reporter.functions.end() || found->second.real.empty()) return;
    const std::vector<double>& us = found->second.real;
    std::printf("%s: %.1f us por %s, mediana (de %.1f a %.1f, %zu repeticoes)\n", function.c_str(),
                Median(us), unit, *std::min_element(us.begin(), us.end()),
                *std::max_element(us.begin(), us.end()), us.size());
}

// Median wall time of `rounds` calls of `work`, in microseconds: the stages a
// benchmark prints beside its ratio.
inline double MedianMicroseconds(const std::function<void()>& work, int rounds) {
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    return Median(us);
}

// Median real (or CPU) time of a benchmark function's repetitions; 0 when it did not run.
inline double MedianRealTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Median(found->second.real);
}
inline double MedianCpuTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Median(found->second.cpu);
}
inline double LeastRealTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Least(found->second.real);
}
inline double LeastCpuTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Least(found->second.cpu);
}

// Prints "razao <label> <sides>: <numerator / denominator>" when both were measured.
inline void PrintRatio(const std::string& label, const char* sides, double numerator,
                       double denominator) {
    if (numerator <= 0.0 || denominator <= 0.0) return;
    std::printf("razao %s %s: %.2f\n", label.c_str(), sides, numerator / denominator);
}

// Which of a run's times a ratio compares: wall time, or the process's CPU time
// (steadier on a shared machine for work that stays on one thread).
enum class Clock { Real, Cpu };

// Prints "razao <label> <sides>: mediana M, menor L (N repeticoes)": the ratio
// of the two functions' median times and of their least times, N being the
// fewer repetitions of the two. Nothing when either side did not run.
inline void PrintRatioOf(const TimingReporter& reporter, const std::string& label,
                         const char* sides, const std::string& numerator,
                         const std::string& denominator, Clock clock = Clock::Real) {
    const auto top = reporter.functions.find(numerator);
    const auto bottom = reporter.functions.find(denominator);
    if (top == reporter.functions.end() || bottom == reporter.functions.end()) return;
    const std::vector<double>& a = clock == Clock::Real ? top->second.real : top->second.cpu;
    const std::vector<double>& b = clock == Clock::Real ? bottom->second.real : bottom->second.cpu;
    if (Least(a) <= 0.0 || Least(b) <= 0.0) return;
    std::printf("razao %s %s: mediana %.2f, menor %.2f (%zu repeticoes)\n", label.c_str(), sides,
                Median(a) / Median(b), Least(a) / Least(b), std::min(a.size(), b.size()));
}

// Prints "<what>: mediana M, menor L (N repeticoes)" for a figure measured once
// per repetition (a peak, a percentile, a ratio of paired runs).
inline void PrintSpread(const std::string& what, const std::vector<double>& values,
                        int decimals = 2) {
    if (values.empty()) return;
    std::printf("%s: mediana %.*f, menor %.*f (%zu repeticoes)\n", what.c_str(), decimals,
                Median(values), decimals, Least(values), values.size());
}

// The machine's load averages over 1, 5 and 15 minutes ("a b c"), empty when
// the system does not say; printed beside a ratio measured on a shared machine.
inline std::string MachineLoad() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen)) return "";
    return one + " " + five + " " + fifteen;
}

// CPU time of a running process's threads from /proc in milliseconds, to the
// nanosecond (the scheduler's own account; the tick-based user and system
// times would round an idle second of the peer to nothing); -1 when it cannot
// be read.
inline double ProcessCpuMs(pid_t pid) {
    namespace fs = std::filesystem;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    double ns = 0.0;
    bool any = false;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0.0;
        if (in >> onCpu) {
            ns += onCpu;
            any = true;
        }
    }
    return any ? ns / 1e6 : -1.0;
}

}  // namespace quorin::bench
