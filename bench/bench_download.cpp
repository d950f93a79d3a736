// The launcher's installer download body (HTTPS fetch into memory, SHA-256,
// durable write) against the same work done by curl -o, sha256sum and
// `sync FILE`, on a 256 MiB file served over loopback HTTPS in the same run:
// the body is written once on both sides, and only its own file is flushed.
// Target: the download body takes at most 1.3 times the three tools together.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/foundation/sha256.h"
#include "launcher/update_service.h"
#include "tests/launcher/https_fixture.h"

namespace fs = std::filesystem;
using namespace quorin;

namespace {

// Times an installer download through UpdateService and through three command-line tools, both
// fetching one generated file from a local HTTPS site. main writes the file and its manifest,
// starts the site and publishes it through Shared(), since benchmark functions receive only their
// state. Each side writes to its own subfolder, and main deletes the work folder once the ratio is
// printed.
constexpr std::size_t kInstallerBytes = std::size_t{256} << 20;
const char* const kInstaller = "QuorinSetup-9.9.9.exe";

struct Setup {
    fs::path work;
    // Borrowed from main, where the site lives; set only while the benchmarks run and the ratio is
    // printed.
    test::LoopbackSite* site = nullptr;
    std::string digest;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void BM_DownloadBody(benchmark::State& state) {
    Setup& s = Shared();
    core::jobs::Scheduler scheduler;
    // The running version is given as 0.20.0, so the 9.9.9 in the manifest counts as newer and is
    // offered.
    editor::launcher::UpdateService service({0, 20, 0}, s.work / "ours", scheduler);
    service.site = s.site->Url("/files");
    const std::string ca = s.site->CaFile();
    // Passes the site's own CA file so that its certificate can be verified. ca is captured by
    // value, as the lambda is kept in the service.
    service.fetch = [ca](const std::string& address, std::string& body, std::uint64_t cap,
                         const core::DownloadProgress& progress, std::string& error) {
        core::DownloadLimits limits;
        limits.ca_file = ca;
        return core::DownloadBytes(address, body, cap, progress, error, limits);
    };
    // Done before the loop, so that reading the manifest is not timed.
    if (service.CheckNow().stage != editor::launcher::UpdateStage::Available) {
        state.SkipWithError("the loopback site offers no release");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(service.InstallerPath(), ec);
        state.ResumeTiming();
        const editor::launcher::UpdateStatus status = service.DownloadNow();
        if (status.stage != editor::launcher::UpdateStage::Downloaded) {
            state.SkipWithError(status.error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}

void BM_CurlSha256sumSync(benchmark::State& state) {
    Setup& s = Shared();
    const fs::path out = s.work / "curl" / kInstaller;
    fs::create_directories(out.parent_path());
    const std::string url = s.site->Url(std::string("/files/") + kInstaller);
    // -f turns an HTTP error status into a failing exit code; without it curl would save the error
    // page and report success.
    const std::string fetch =
        "curl -s -f --cacert " + Quoted(s.site->CaFile()) + " -o " + Quoted(out) + " " + url;
    const std::string hash = "sha256sum " + Quoted(out) + " > /dev/null";
    const std::string sync = "sync " + Quoted(out);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(out, ec);
        state.ResumeTiming();
        // The tools run in order and the first failure ends the chain. Starting a shell for each
        // is part of the measured time.
        if (std::system(fetch.c_str()) != 0 || std::system(hash.c_str()) != 0 ||
            std::system(sync.c_str()) != 0) {
            state.SkipWithError("a peer tool failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}

// Real time, because the peer's work happens in child processes that this process's CPU clock does
// not see. One iteration already moves 256 MiB.
BENCHMARK(BM_DownloadBody)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CurlSha256sumSync)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!bench::Initialize(&argc, argv)) return 1;
    Setup& s = Shared();
    s.work = fs::temp_directory_path() / ("quorin-bench-download-" + std::to_string(::getpid()));
    fs::create_directories(s.work / "site");
    {
        // The enclosing braces close the stream, so the whole file is written out before the site
        // starts.
        std::ofstream out(s.work / "site" / kInstaller, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        core::Sha256 hasher;
        for (std::size_t done = 0; done < kInstallerBytes; done += block.size()) {
            // Stamps the block number, 0 to 255, on the first byte so that no two of the 256
            // blocks are equal; the hash is taken over exactly the bytes written.
            block[0] = static_cast<char>(done >> 20);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            hasher.Update(block.data(), block.size());
        }
        s.digest = core::ToHex(hasher.Finish());
    }
    {
        std::ofstream manifest(s.work / "site" / "versao.json", std::ios::binary);
        manifest << "{\"versao\": \"9.9.9\", \"instalador\": \"" << kInstaller
                 << "\", \"sha256\": \"" << s.digest << "\"}";
    }
    test::LoopbackSite site(s.work, s.work / "site");
    if (!site.Ready()) {
        std::fprintf(stderr, "the loopback HTTPS site did not start\n");
        fs::remove_all(s.work);
        return 1;
    }
    s.site = &site;
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::PrintRatioOf(reporter, "download_256MiB", "quorin/curl+sha256sum+sync_arquivo",
                        "BM_DownloadBody", "BM_CurlSha256sumSync");
    s.site = nullptr;
    std::error_code ec;
    fs::remove_all(s.work, ec);
    benchmark::Shutdown();
    return 0;
}
