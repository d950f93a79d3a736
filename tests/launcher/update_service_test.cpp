/*
 * Checks the update service from the manifest it fetches to the installer it starts. Most tests
 * replace its fetch function with a site held in memory, and some replace its launch function with
 * a counter; one goes through a real HTTPS site on loopback and starts a real program. A check has
 * to find a release before a download can do anything, and a download has to succeed before an
 * install can. CheckNow and DownloadNow hand back the resulting status, while Check and Download
 * leave the work to the scheduler, so after those a test waits for the stage to change.
 */
#include "launcher/update_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "core/foundation/jobs.h"
#include "core/foundation/sha256.h"
#include "tests/launcher/https_fixture.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

using namespace quorin;
using namespace quorin::editor::launcher;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The digest as the system's own tool computes it.
std::string Sha256Sum(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char digest[65] = {};
    if (pipe == nullptr) return {};
    // Reads only the first word of the tool's output, the digest, and leaves the file name. The
    // width of 64 leaves the array's last byte for the terminator.
    const int read = std::fscanf(pipe, "%64s", digest);
    ::pclose(pipe);
    return read == 1 ? digest : "";
}

// The installer's name always carries the version given, so 0.21.0 names QuorinSetup-0.21.0.exe. A
// test that wants the two to disagree has to write its own text.
std::string Manifest(const std::string& version, const std::string& digest) {
    return "{\"versao\": \"" + version + "\", \"instalador\": \"QuorinSetup-" + version +
           ".exe\", \"sha256\": \"" + digest + "\", \"novidades\": [\"Mais rápido.\"]}";
}

// Waits until the service leaves the given stage (bounded).
UpdateStatus WaitWhile(const UpdateService& service, UpdateStage stage) {
    // Gives up after 500 x 10 ms, five seconds, and returns the status as it stands, so a stuck
    // job fails the caller's expectation instead of hanging the run. It is called right after
    // Check or Download, so those must have set the running stage before they return; otherwise
    // the old status would come back at once.
    for (int i = 0; i < 500 && service.Status().stage == stage; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return service.Status();
}

bool WaitForFile(const fs::path& p) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A site held in memory: address -> body; anything else fails with `missing`.
struct FakeSite {
    // Keyed by the full address, site and file name together, as the service asks for it.
    std::map<std::string, std::string> bodies;
    // Counts every fetch, failed ones included; a test sets it to zero before the part it
    // measures.
    int calls = 0;
    UpdateService::FetchFunction Fetch() {
        // Keeps a pointer to this site, so the site must outlive the service that holds the
        // function. A body larger than the cap is answered like a missing one. Progress is
        // reported twice, with nothing received and with everything received; only the first
        // report can cancel, and then the body stays empty.
        return [this](const std::string& address, std::string& body, std::uint64_t cap,
                      const core::DownloadProgress& progress, std::string& error) {
            ++calls;
            body.clear();
            auto it = bodies.find(address);
            if (it == bodies.end() || it->second.size() > cap) {
                error = "O servidor de atualização respondeu 404.";
                return false;
            }
            if (progress && !progress(0, it->second.size())) {
                error = "Download cancelado.";
                return false;
            }
            body = it->second;
            if (progress) progress(body.size(), body.size());
            return true;
        };
    }
};

class UpdateServiceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // As fixture members, the scheduler and the site outlive the services, which are local to each
    // test.
    core::jobs::Scheduler scheduler;
    FakeSite site;
    // The service takes itself for version 0.20.0 unless told otherwise, and its site and fetch
    // are replaced before any use, so nothing reaches a network. The download folder isn't created
    // here; a test that puts a file there first creates it.
    std::unique_ptr<UpdateService> Make(core::EngineVersion current = {0, 20, 0}) {
        auto service = std::make_unique<UpdateService>(current, dir / "baixados", scheduler);
        service->site = "https://site.test";
        service->fetch = site.Fetch();
        return service;
    }
};

TEST(InstalledCopyTest, MarkersMustBeRegularFiles) {
    test::TempDir dir;
    EXPECT_FALSE(InstalledCopy(dir.Path()));
    // A folder with the marker's name doesn't count. It is still there when the second marker is
    // written, so that one regular file is enough by itself.
    fs::create_directory(dir / "instalacao.quorin");
    EXPECT_FALSE(InstalledCopy(dir.Path()));
    WriteFile(dir / "unins000.exe", "");
    EXPECT_TRUE(InstalledCopy(dir.Path()));
}

TEST_F(UpdateServiceTest, CheckClassifiesWhatTheSiteOffers) {
    const std::string digest(64, 'a');
    struct Case {
        const char* offered;
        UpdateStage stage;
        core::UpdateKind kind;
    };
    // Measured from 0.20.0: a higher last number is small, a higher middle one intermediate, a
    // higher first one large. The same version or an older one is no update.
    const Case cases[] = {
        {"0.20.0", UpdateStage::UpToDate, core::UpdateKind::None},
        {"0.19.9", UpdateStage::UpToDate, core::UpdateKind::None},
        {"0.20.1", UpdateStage::Available, core::UpdateKind::Small},
        {"0.21.0", UpdateStage::Available, core::UpdateKind::Intermediate},
        {"1.0.0", UpdateStage::Available, core::UpdateKind::Large},
    };
    auto service = Make();
    for (const Case& c : cases) {
        // The same service checks every case, so each result must replace the one before it.
        site.bodies["https://site.test/versao.json"] = Manifest(c.offered, digest);
        const UpdateStatus status = service->CheckNow();
        EXPECT_EQ(status.stage, c.stage) << c.offered;
        EXPECT_EQ(status.kind, c.kind) << c.offered;
        EXPECT_EQ(service->Status().stage, c.stage);
        // Runs the same check through the scheduler, which must come to the same kind as the
        // direct call.
        service->Check();
        EXPECT_EQ(WaitWhile(*service, UpdateStage::Checking).kind, c.kind) << c.offered;
    }
}

TEST_F(UpdateServiceTest, FailedChecksKeepTheirSentenceAndForgetTheRelease) {
    auto service = Make();
    // A good check comes first so that there is a release for the failed one to forget.
    site.bodies["https://site.test/versao.json"] = Manifest("0.21.0", std::string(64, 'b'));
    ASSERT_EQ(service->CheckNow().stage, UpdateStage::Available);
    site.bodies.clear();
    UpdateStatus status = service->CheckNow();
    EXPECT_EQ(status.stage, UpdateStage::CheckFailed);
    EXPECT_EQ(status.error, "O servidor de atualização respondeu 404.");
    EXPECT_TRUE(status.release.installer.empty());
    EXPECT_TRUE(service->InstallerPath().empty());
    // The version and the digest are well formed; only the installer's name, 0.21.1 against
    // 0.21.0, makes this check fail.
    site.bodies["https://site.test/versao.json"] =
        "{\"versao\": \"0.21.0\", \"instalador\": \"QuorinSetup-0.21.1.exe\", \"sha256\": \"" +
        std::string(64, 'c') + "\"}";
    status = service->CheckNow();
    EXPECT_EQ(status.stage, UpdateStage::CheckFailed);
    EXPECT_EQ(status.error,
              "O servidor de atualização publicou um instalador com nome inesperado.");
    // Nothing offered: a download does nothing.
    service->Download();
    EXPECT_EQ(service->Status().stage, UpdateStage::CheckFailed);
}

TEST_F(UpdateServiceTest, CheckDuringARunningCheckSubmitsNothing) {
    auto service = Make();
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    int fetches = 0;
    service->fetch = [&](const std::string&, std::string&, std::uint64_t,
                         const core::DownloadProgress&, std::string& error) {
        // Holds the first check inside its fetch until the test opens the gate, so the second
        // Check meets one still running. The wait ends after five seconds by itself, so a failing
        // test can't block for good.
        std::unique_lock<std::mutex> lock(gate);
        ++fetches;
        opened.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
        error = "fora";
        return false;
    };
    service->Check();
    service->Check();
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    EXPECT_EQ(WaitWhile(*service, UpdateStage::Checking).stage, UpdateStage::CheckFailed);
    // The fetch function refers to locals declared after the service, which are destroyed before
    // it, so the service is closed while they still exist. The count below is read without the
    // lock, and therefore after the close.
    service->Close();
    EXPECT_EQ(fetches, 1);
}

TEST_F(UpdateServiceTest, MismatchCutAndCancelWriteNothingAndKeepAnEarlierFile) {
    const std::string installer = "instalador verdadeiro";
    const std::string digest = core::ToHex(core::HashSha256(installer.data(), installer.size()));
    site.bodies["https://site.test/versao.json"] = Manifest("0.21.0", digest);
    auto service = Make();
    ASSERT_EQ(service->CheckNow().stage, UpdateStage::Available);
    const fs::path target = service->InstallerPath();
    ASSERT_EQ(target, dir / "baixados" / "QuorinSetup-0.21.0.exe");
    fs::create_directories(target.parent_path());
    // These bytes don't match the published digest, so the service can't take the file for a
    // finished download and has to fetch. They also show whether a failed download touched the
    // file.
    WriteFile(target, "anterior");

    // The manifest holds the digest of the true installer, so this body arrives whole and is
    // refused only when its digest is compared.
    site.bodies["https://site.test/QuorinSetup-0.21.0.exe"] = "instalador adulterado";
    UpdateStatus status = service->DownloadNow();
    EXPECT_EQ(status.stage, UpdateStage::DownloadFailed);
    EXPECT_EQ(status.error, "O arquivo baixado não confere com o publicado; nada foi instalado.");
    EXPECT_EQ(ReadFile(target), "anterior");

    site.bodies.erase("https://site.test/QuorinSetup-0.21.0.exe");
    status = service->DownloadNow();
    EXPECT_EQ(status.stage, UpdateStage::DownloadFailed);
    EXPECT_EQ(status.error, "O servidor de atualização respondeu 404.");
    EXPECT_EQ(ReadFile(target), "anterior");

    site.bodies["https://site.test/QuorinSetup-0.21.0.exe"] = installer;
    // Cancels from inside the fetch, so the request surely falls in a running download, and the
    // next progress report must answer false. If it didn't, the empty body would go on to fail the
    // digest, and the stage would be DownloadFailed.
    service->fetch = [&](const std::string&, std::string& body, std::uint64_t,
                         const core::DownloadProgress& progress, std::string& error) {
        service->CancelDownload();
        body.clear();
        if (!progress(0, installer.size())) {
            error = "Download cancelado.";
            return false;
        }
        return true;
    };
    status = service->DownloadNow();
    // Cancelling is not a failure: the release stays on offer, with no error to show, and can be
    // downloaded again.
    EXPECT_EQ(status.stage, UpdateStage::Available);
    EXPECT_TRUE(status.error.empty());
    EXPECT_EQ(ReadFile(target), "anterior");

    std::string error;
    // Installing too early is refused with a sentence but leaves the stage alone, unlike a failed
    // proof, which ends in InstallFailed.
    EXPECT_FALSE(service->Install(error));
    EXPECT_EQ(error, "O instalador ainda não foi baixado.");
    EXPECT_EQ(service->Status().stage, UpdateStage::Available);
}

TEST_F(UpdateServiceTest, IntactInstallerOnDiskIsNotFetchedAgain) {
    const std::string installer = "já baixado";
    site.bodies["https://site.test/versao.json"] =
        Manifest("0.20.3", core::ToHex(core::HashSha256(installer.data(), installer.size())));
    auto service = Make();
    ASSERT_EQ(service->CheckNow().kind, core::UpdateKind::Small);
    fs::create_directories(dir / "baixados");
    WriteFile(service->InstallerPath(), installer);
    // The check has already fetched the manifest, so the count starts again from zero here.
    site.calls = 0;
    service->Download();
    const UpdateStatus status = WaitWhile(*service, UpdateStage::Downloading);
    EXPECT_EQ(status.stage, UpdateStage::Downloaded);
    // The file on disk counts as fully received although nothing was transferred. Sizes are in
    // bytes: in UTF-8 this text has 10 characters but 11 bytes.
    EXPECT_EQ(status.received, installer.size());
    EXPECT_EQ(status.total, installer.size());
    EXPECT_EQ(site.calls, 0);
}

// The real path: manifest and installer from a loopback HTTPS site, the
// installer proved against sha256sum's digest, made owner-only and started.
TEST_F(UpdateServiceTest, DownloadsProvesAndStartsTheInstallerFromAnHttpsSite) {
    const fs::path served = dir / "site";
    fs::create_directories(served);
    fs::copy_file(QUORIN_STAND_IN, served / "QuorinSetup-0.21.0.exe");
    const std::string digest = Sha256Sum(served / "QuorinSetup-0.21.0.exe");
    ASSERT_EQ(digest.size(), 64u);
    WriteFile(served / "versao.json", Manifest("0.21.0", digest));
    test::LoopbackSite https(dir.Path(), served);
    ASSERT_TRUE(https.Ready());

    auto service = Make();
    service->site = https.Url("/files");
    const std::string ca = https.CaFile();
    service->fetch = [ca](const std::string& address, std::string& body, std::uint64_t cap,
                          const core::DownloadProgress& progress, std::string& error) {
        core::DownloadLimits limits;
        limits.ca_file = ca;
        return core::DownloadBytes(address, body, cap, progress, error, limits);
    };
    ASSERT_EQ(service->CheckNow().stage, UpdateStage::Available) << service->Status().error;
    service->Download();
    const UpdateStatus status = WaitWhile(*service, UpdateStage::Downloading);
    ASSERT_EQ(status.stage, UpdateStage::Downloaded) << status.error;
    const fs::path installer = service->InstallerPath();
    // Hashes the file on disk with the system's tool, so this proof doesn't rest on the service's
    // own hashing.
    EXPECT_EQ(Sha256Sum(installer), digest);
    EXPECT_EQ(status.total, fs::file_size(installer));
    struct stat st {};
    ASSERT_EQ(::stat(installer.c_str(), &st), 0);
    // The owner's execute bit is needed to start the file; group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path record = dir / "instalador.txt";
    // Set before Install, because the started program inherits the environment as it is at that
    // moment.
    test::ScopedEnv env("QUORIN_STAND_IN_RECORD", record.string());
    std::string error;
    ASSERT_TRUE(service->Install(error)) << error;
    EXPECT_EQ(service->Status().stage, UpdateStage::InstallerStarted);
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_EQ(ReadFile(record), (dir / "baixados").string() + "\n/atualizar\n--\n");
}

TEST_F(UpdateServiceTest, InstallerChangedOnDiskIsNotStarted) {
    const std::string installer = "instalador";
    site.bodies["https://site.test/versao.json"] =
        Manifest("0.21.0", core::ToHex(core::HashSha256(installer.data(), installer.size())));
    site.bodies["https://site.test/QuorinSetup-0.21.0.exe"] = installer;
    auto service = Make();
    ASSERT_EQ(service->CheckNow().stage, UpdateStage::Available);
    ASSERT_EQ(service->DownloadNow().stage, UpdateStage::Downloaded);
    // The download has already been proved by now, so only a second proof inside Install can
    // notice this change.
    WriteFile(service->InstallerPath(), "trocado depois");
    int launched = 0;
    // Reports success and counts the call, so a start made in spite of the mismatch would show
    // both in Install's result and in the count.
    service->launch = [&](const fs::path&, const std::string&, const fs::path&) {
        return ++launched > 0;
    };
    std::string error;
    EXPECT_FALSE(service->Install(error));
    EXPECT_EQ(error, "O instalador no disco não confere com o publicado; nada foi instalado.");
    EXPECT_EQ(service->Status().stage, UpdateStage::InstallFailed);
    EXPECT_EQ(launched, 0);
}

// A FIFO put in the installer's place after the download: the proof before
// the start does not wait on it, and nothing starts.
TEST_F(UpdateServiceTest, InstallerReplacedByAFifoIsRefusedWithoutWaiting) {
    const std::string installer = "instalador";
    site.bodies["https://site.test/versao.json"] =
        Manifest("0.21.0", core::ToHex(core::HashSha256(installer.data(), installer.size())));
    site.bodies["https://site.test/QuorinSetup-0.21.0.exe"] = installer;
    auto service = Make();
    ASSERT_EQ(service->CheckNow().stage, UpdateStage::Available);
    ASSERT_EQ(service->DownloadNow().stage, UpdateStage::Downloaded);
    // The path has to be free first, since a FIFO can't be made where a file already stands.
    fs::remove(service->InstallerPath());
    ASSERT_TRUE(test::MakeFifo(service->InstallerPath()));
    int launched = 0;
    service->launch = [&](const fs::path&, const std::string&, const fs::path&) {
        return ++launched > 0;
    };
    std::string error;
    // Starts as true so that the check below passes only if Install really ran and returned false.
    bool installed = true;
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open in the
    // proof would hang here. The helper runs Install and tells whether it came back, with its
    // result placed in installed.
    EXPECT_TRUE(test::ReturnsBesideFifo(
        service->InstallerPath(), [&] { return service->Install(error); }, installed))
        << "the installer's proof waited on the FIFO";
    EXPECT_FALSE(installed);
    // The same sentence as for changed bytes: whatever stands in the installer's place and can't
    // be proved is reported alike.
    EXPECT_EQ(error, "O instalador no disco não confere com o publicado; nada foi instalado.");
    EXPECT_EQ(launched, 0);
}

}  // namespace
