#pragma once
// Keeps an installed launcher current: asks the update site which release it
// offers, downloads its installer, proves it against the published SHA-256
// and starts it. Operations are called on the main thread; checks and
// downloads run as jobs on the file-work queue or, in the synchronous forms,
// on the caller's thread. Both write one mutex-guarded status.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/foundation/jobs.h"
#include "launcher/engine_version.h"
#include "launcher/release_manifest.h"
#include "launcher/web_download.h"

namespace quorin::editor::launcher {

enum class UpdateStage : std::int32_t {
    Idle = 0,
    Checking = 1,
    UpToDate = 2,
    CheckFailed = 3,
    Available = 4,
    Downloading = 5,
    DownloadFailed = 6,
    Downloaded = 7,
    InstallerStarted = 8,
    InstallFailed = 9,
};

struct UpdateStatus {
    UpdateStage stage = UpdateStage::Idle;
    core::UpdateKind kind = core::UpdateKind::None;
    ReleaseManifest release;
    std::uint64_t received = 0;
    std::uint64_t total = 0;  // 0 while unknown
    std::string error;
};

class UpdateService {
public:
    using FetchFunction =
        std::function<bool(const std::string& address, std::string& body, std::uint64_t cap,
                           const core::DownloadProgress& progress, std::string& error)>;
    using LaunchFunction =
        std::function<bool(const std::filesystem::path& program, const std::string& arguments,
                           const std::filesystem::path& workingFolder)>;

    struct Shared {
        std::mutex mutex;
        UpdateStatus status;
        std::atomic<bool> cancel{false};
    };

    // `folder` should be private to the user: the installer is run from it.
    UpdateService(core::EngineVersion current, std::filesystem::path folder,
                  core::jobs::Scheduler& scheduler);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    UpdateStatus Status() const;
    void Check();
    UpdateStatus CheckNow();
    void Download();
    UpdateStatus DownloadNow();
    void CancelDownload();
    // Starts the downloaded installer with "/atualizar" after proving it again.
    bool Install(std::string& error);
    std::filesystem::path InstallerPath() const;
    void Close();

    FetchFunction fetch;
    LaunchFunction launch;
    std::string site;
    core::EngineVersion current;
    std::filesystem::path folder;
    core::jobs::Scheduler& scheduler;
    core::jobs::JobOwner owner;
    std::shared_ptr<Shared> shared;

private:
    bool BeginDownload();
};

// One check against the site; pure apart from the fetch.
UpdateStatus RunUpdateCheck(const UpdateService::FetchFunction& fetch, const std::string& site,
                            const core::EngineVersion& current);

// True when the folder holds "instalacao.quorin", "instalacao.teska" or
// "unins000.exe" as a regular file.
bool InstalledCopy(const std::filesystem::path& folder);

}  // namespace quorin::editor::launcher
