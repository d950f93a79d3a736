// SHA-256 of 64 MiB against OpenSSL's EVP interface, in the same run. Prints
// "razao" lines: our throughput divided by OpenSSL's.
//
// Two pairs, each with a peer of its own kind:
// - the compressor chosen for this processor against OpenSSL as it starts,
//   with whatever SHA or vector instructions it picks;
// - the portable compressor (plain integer code) against OpenSSL's plain
//   integer code: the program starts itself once more with OpenSSL's SHA,
//   AVX2, AVX, XOP and SSSE3 paths masked off (OPENSSL_ia32cap is read when
//   the library starts), so neither side of that pair uses vector units.

#include <benchmark/benchmark.h>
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

#include "bench/bench_support.h"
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

BENCHMARK(BM_QuorinSha256)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_QuorinSha256Portable)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_OpenSslSha256)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

namespace {

constexpr const char* kChildFlag = "QUORIN_BENCH_SHA_SEM_INSTRUCOES";

// OPENSSL_ia32cap masks: the first word is CPUID leaf 1 (EDX in the low half,
// ECX in the high half), the second CPUID leaf 7 (EBX low, ECX high); "~"
// clears the bits given. Cleared: SSSE3 (ECX 9), XOP (AMD's ECX 11), AVX
// (ECX 28); BMI1 (EBX 3), AVX2 (EBX 5), BMI2 (EBX 8) and the SHA extension
// (EBX 29). Without them OpenSSL's SHA-256 falls back to its integer code.
constexpr const char* kPlainOpenSsl = "OPENSSL_ia32cap=~0x10000a0000000000:~0x20000128";

// Runs this program again with OpenSSL held to its integer code; the child
// prints its own ratio line.
void RunWithPlainOpenSsl(int argc, char** argv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "OPENSSL_ia32cap=", 16) != 0) env.emplace_back(*e);
    }
    env.emplace_back(kPlainOpenSsl);
    env.emplace_back(std::string(kChildFlag) + "=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child gets this program's arguments (repetitions and the like) and
    // its own filter, which comes last and so wins.
    std::vector<std::string> words;
    words.emplace_back("/proc/self/exe");
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    words.emplace_back("--benchmark_filter=Portable|OpenSsl");
    words.emplace_back("--benchmark_color=false");
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, words[0].c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) {
        std::printf("nao foi possivel medir o OpenSSL sem instrucoes vetoriais\n");
        return;
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool child = std::getenv(kChildFlag) != nullptr;
    // The parent measures the pair of best paths; the child the plain pair.
    std::vector<char*> args(argv, argv + argc);
    std::string filter = "--benchmark_filter=BM_QuorinSha256/|OpenSsl";
    if (!child) args.insert(args.begin() + 1, filter.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    if (!quorin::bench::Initialize(&count, args.data())) return 1;
    // A fast wrong digest measures nothing: both sides must agree before timing.
    {
        const auto& data = Input();
        unsigned char peer[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), peer, &length, EVP_sha256(), nullptr);
        for (bool portableOnly : {false, true}) {
            quorin::core::Sha256 hash(portableOnly);
            hash.Update(data.data(), data.size());
            const quorin::core::Sha256Digest ours = hash.Finish();
            if (length != ours.size() || std::memcmp(peer, ours.data(), ours.size()) != 0) {
                std::printf("sha256: o resumo %s difere do OpenSSL; nada foi medido.\n",
                            portableOnly ? "portatil" : "escolhido");
                return 1;
            }
        }
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Throughput ratio: the peer's time over ours.
    if (child) {
        quorin::bench::PrintRatioOf(reporter, "sha256_portatil", "quorin/openssl_sem_vetores",
                                    "BM_OpenSslSha256", "BM_QuorinSha256Portable");
        return 0;
    }
    std::printf("instrucoes SHA: %s\n", quorin::core::Sha256Accelerated() ? "sim" : "nao");
    quorin::bench::PrintRatioOf(reporter, "sha256", "quorin/openssl", "BM_OpenSslSha256",
                                "BM_QuorinSha256");
    RunWithPlainOpenSsl(argc, argv);
    return 0;
}
