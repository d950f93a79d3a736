// SHA-256 of 64 MiB: ours (the compressor chosen for this processor, and the
// portable one forced) against OpenSSL's EVP interface, in the same run.
// Prints "razao" lines: our throughput divided by OpenSSL's.
//
// On a processor with the SHA instructions OpenSSL uses them too, which no
// portable compressor can match; so the run also starts itself once more with
// OpenSSL's SHA path masked off (OPENSSL_ia32cap is read when the library
// starts) and compares the portable compressor against OpenSSL's own
// instruction-free code there.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/sha256.h"

extern char** environ;

namespace {

constexpr std::size_t kSize = 64u << 20;

const std::vector<std::uint8_t>& Input() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> bytes(kSize);
        std::uint64_t x = 0x9e3779b97f4a7c15ull;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = static_cast<std::uint8_t>(x);
        }
        return bytes;
    }();
    return data;
}

void Quorin(benchmark::State& state, bool portableOnly) {
    const auto& data = Input();
    for (auto _ : state) {
        quorin::core::Sha256 hash(portableOnly);
        hash.Update(data.data(), data.size());
        auto digest = hash.Finish();
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_QuorinSha256(benchmark::State& state) { Quorin(state, false); }
void BM_QuorinSha256Portable(benchmark::State& state) { Quorin(state, true); }

void BM_OpenSslSha256(benchmark::State& state) {
    const auto& data = Input();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        EVP_DigestUpdate(context, data.data(), data.size());
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

// Repetitions, interleaved at random, and the best of each, because the machine
// is shared and a busy neighbour slows whichever run it meets.
BENCHMARK(BM_QuorinSha256)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_QuorinSha256Portable)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_OpenSslSha256)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

// Keeps each benchmark's best time per iteration so the ratios can be printed
// after the usual table.
}  // namespace

namespace {

constexpr const char* kChildFlag = "QUORIN_BENCH_SHA_SEM_INSTRUCOES";

// Runs this program again with OpenSSL's SHA-instruction path disabled; the
// child prints its own ratio line.
void RunWithoutOpenSslShaPath() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "OPENSSL_ia32cap=", 16) != 0) env.emplace_back(*e);
    }
    // Bit 29 of CPUID leaf 7 EBX is the SHA extension.
    env.emplace_back("OPENSSL_ia32cap=:~0x20000000");
    env.emplace_back(std::string(kChildFlag) + "=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--benchmark_filter=Portable|OpenSsl";
    std::string color = "--benchmark_color=false";
    char* argv[] = {self.data(), filter.data(), color.data(), nullptr};
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::printf("nao foi possivel medir o OpenSSL sem instrucoes SHA\n");
        return;
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool child = std::getenv(kChildFlag) != nullptr;
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    Input();
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Throughput ratio: the peer's time over ours; the fastest repetition of
    // each side, as interleaved runs on a shared machine only ever slow down.
    auto ratio = [&](const char* ours, const char* label) {
        quorin::bench::PrintRatio(label, "quorin/openssl",
                                  quorin::bench::LeastRealTime(reporter, "BM_OpenSslSha256"),
                                  quorin::bench::LeastRealTime(reporter, ours));
    };
    if (child) {
        ratio("BM_QuorinSha256Portable", "sha256_portatil (openssl sem instrucoes SHA)");
        return 0;
    }
    std::printf("instrucoes SHA: %s\n", quorin::core::Sha256Accelerated() ? "sim" : "nao");
    ratio("BM_QuorinSha256", "sha256");
    ratio("BM_QuorinSha256Portable", "sha256_portatil");
    std::fflush(stdout);
    if (quorin::core::Sha256Accelerated()) RunWithoutOpenSslShaPath();
    return 0;
}
