/*
 * Finds, downloads and starts a new release, in that order, with the stage in UpdateStatus
 * deciding what may come next. The status and the cancel flag live in one Shared block that jobs
 * hold by shared_ptr; its mutex guards the status, while the flag is read without it. Check and
 * Download run their work as jobs on the scheduler's File queue, CheckNow and DownloadNow on the
 * calling thread. Install accepts only the Downloaded stage and hashes the file again before
 * launching it.
 */
#include "launcher/update_service.h"

#include <system_error>
#include <utility>

#include "core/foundation/durable_write.h"
#include "core/foundation/regular_file.h"
#include "core/foundation/sha256.h"
#include "core/platform/program_launch.h"
#include "launcher/local_content.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// The limits are 256 KiB for the manifest and 512 MiB for the installer; the second also bounds
// reading an installer back from disk.
constexpr std::uint64_t kManifestCap = 262144;
constexpr std::uint64_t kInstallerCap = 536870912;

std::string Digest(const std::string& bytes) {
    return core::ToHex(core::HashSha256(bytes.data(), bytes.size()));
}

// The installer as it lies on disk, no larger than a download may be: a FIFO
// or a device put in its place would hold the window that asked.
bool ReadWhole(const fs::path& file, std::string& bytes) {
    core::FileRead read = core::ReadRegularFile(file, kInstallerCap);
    if (!read.Ok()) return false;
    bytes = std::move(read.bytes);
    return true;
}

// Only the owner may read, change or run the installer.
bool MakeOwnerExecutable(const fs::path& file) {
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace, ec);
    return !ec;
}

// Replaces the whole status, the release included, which suits a check. A download changes single
// fields instead, so the release it works on stays in place.
void Store(UpdateService::Shared& shared, const UpdateStatus& status) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.status = status;
}

// Expects BeginDownload to have set the stage and cleared the flag. The lock is held only for
// short reads and writes of the status, not across the fetch, the hashing or the file access, so
// Status() doesn't wait for them.
void RunDownload(const std::shared_ptr<UpdateService::Shared>& shared,
                 const UpdateService::FetchFunction& fetch, const std::string& site,
                 const fs::path& folder) {
    UpdateStatus status;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        status = shared->status;
    }
    const ReleaseManifest& release = status.release;
    const fs::path target = folder / fs::path(release.installer);
    std::string existing;
    std::error_code ec;
    // An installer left from an earlier download is reused when its hash matches, without the
    // network. Setting both counters to its size makes the fraction 1.
    if (fs::is_regular_file(target, ec) && ReadWhole(target, existing) &&
        Digest(existing) == release.sha256) {
        MakeOwnerExecutable(target);
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->status.stage = UpdateStage::Downloaded;
        shared->status.received = shared->status.total = existing.size();
        return;
    }
    // Asks for the memory of a file that didn't match, up to 512 MiB, to be given back before the
    // download fills another buffer.
    existing.clear();
    existing.shrink_to_fit();
    // The return value is how a cancel reaches the transfer: false asks it to stop.
    auto progress = [&shared](std::uint64_t received, std::uint64_t total) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->status.received = received;
        shared->status.total = total;
        return !shared->cancel.load();
    };
    std::string body, error;
    const bool fetched =
        fetch && fetch(site + "/" + release.installer, body, kInstallerCap, progress, error);
    // Sets stage and message under one lock, so no reader sees one without the other. Call it with
    // the mutex free, as one thread can't lock a std::mutex twice.
    auto finish = [&](UpdateStage stage, std::string message) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->status.stage = stage;
        shared->status.error = std::move(message);
    };
    if (!fetched) {
        // A cancel isn't a failure: the stage goes back to Available with no error, and the
        // download can be started again.
        if (shared->cancel.load()) return finish(UpdateStage::Available, {});
        return finish(UpdateStage::DownloadFailed, error.empty() ? "O download falhou." : error);
    }
    if (shared->cancel.load()) return finish(UpdateStage::Available, {});
    // Hashing comes before writing, so bytes that don't match never reach the target.
    if (Digest(body) != release.sha256)
        return finish(UpdateStage::DownloadFailed,
                      "O arquivo baixado não confere com o publicado; nada foi instalado.");
    const core::WriteResult written =
        core::WriteFileDurably(target, body, core::FileEncoding::Binary);
    if (written.code != 0)
        return finish(UpdateStage::DownloadFailed,
                      "Não foi possível gravar o instalador: " + written.message);
    // The result can be ignored here because Install sets the permissions again and refuses if
    // that fails.
    MakeOwnerExecutable(target);
    finish(UpdateStage::Downloaded, {});
}

}  // namespace

bool InstalledCopy(const fs::path& folder) {
    for (const char* name : {"instalacao.quorin", "instalacao.teska", "unins000.exe"}) {
        std::error_code ec;
        if (fs::is_regular_file(fs::status(folder / name, ec))) return true;
    }
    return false;
}

UpdateStatus RunUpdateCheck(const UpdateService::FetchFunction& fetch, const std::string& site,
                            const core::EngineVersion& current) {
    UpdateStatus result;
    if (!fetch) {
        result.stage = UpdateStage::CheckFailed;
        return result;
    }
    std::string body, error;
    if (fetch(site + "/versao.json", body, kManifestCap, {}, error) &&
        ParseReleaseManifest(body, result.release, error)) {
        result.kind = core::ClassifyUpdate(current, result.release.version);
        result.stage =
            result.kind != core::UpdateKind::None ? UpdateStage::Available : UpdateStage::UpToDate;
        return result;
    }
    result.stage = UpdateStage::CheckFailed;
    // With None, BeginDownload refuses even if the parser left part of a release behind.
    result.kind = core::UpdateKind::None;
    result.error = error;
    return result;
}

UpdateService::UpdateService(core::EngineVersion currentVersion, fs::path downloadFolder,
                             core::jobs::Scheduler& jobScheduler)
    : fetch([](const std::string& address, std::string& body, std::uint64_t cap,
               const core::DownloadProgress& progress, std::string& error) {
          return core::DownloadBytes(address, body, cap, progress, error);
      }),
      launch([](const fs::path& program, const std::string& arguments, const fs::path& working) {
          return core::LaunchProgram(program, std::string_view(arguments), working);
      }),
      site(EngineSite()),
      current(currentVersion),
      folder(std::move(downloadFolder)),
      scheduler(jobScheduler),
      shared(std::make_shared<Shared>()) {}

UpdateService::~UpdateService() { Close(); }

void UpdateService::Close() {
    // Raised before draining, so a running download can stop at its next progress call instead of
    // finishing first.
    shared->cancel.exchange(true);
    scheduler.Drain(owner);
}

UpdateStatus UpdateService::Status() const {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->status;
}

void UpdateService::Check() {
    {
        // Testing and setting the stage under one lock keeps two calls from both submitting. It
        // happens before Submit, or a quick job's result could be overwritten by Checking.
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->status.stage == UpdateStage::Checking ||
            shared->status.stage == UpdateStage::Downloading)
            return;
        shared->status = UpdateStatus{};
        shared->status.stage = UpdateStage::Checking;
    }
    // The job holds copies and a shared_ptr and doesn't touch `this`.
    auto job = [state = shared, fetchCopy = fetch, siteCopy = site,
                version = current](const core::jobs::JobContext& context) {
        if (context.Stale()) return;
        Store(*state, RunUpdateCheck(fetchCopy, siteCopy, version));
    };
    // Without this the stage would stay at Checking, and each later Check would return early.
    if (!scheduler.Submit(core::jobs::Queue::File, owner, 0, std::move(job))) {
        UpdateStatus refused;
        refused.stage = UpdateStage::CheckFailed;
        refused.error = "A procura por atualização não pôde começar.";
        Store(*shared, refused);
    }
}

UpdateStatus UpdateService::CheckNow() {
    UpdateStatus checking;
    checking.stage = UpdateStage::Checking;
    Store(*shared, checking);
    const UpdateStatus result = RunUpdateCheck(fetch, site, current);
    Store(*shared, result);
    return result;
}

bool UpdateService::BeginDownload() {
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        UpdateStatus& s = shared->status;
        // Downloaded and InstallFailed are let through: RunDownload then finds the installer on
        // disk and, if the hash still matches, returns without fetching.
        if (s.release.installer.empty() || s.kind == core::UpdateKind::None ||
            s.stage == UpdateStage::Downloading || s.stage == UpdateStage::InstallerStarted)
            return false;
        s.stage = UpdateStage::Downloading;
        s.received = s.total = 0;
        s.error.clear();
    }
    // An earlier cancel leaves the flag raised, and it would stop the new download at once.
    shared->cancel.store(false);
    return true;
}

void UpdateService::Download() {
    if (!BeginDownload()) return;
    auto job = [state = shared, fetchCopy = fetch, siteCopy = site,
                folderCopy = folder](const core::jobs::JobContext& context) {
        if (context.Stale()) return;
        RunDownload(state, fetchCopy, siteCopy, folderCopy);
    };
    if (!scheduler.Submit(core::jobs::Queue::File, owner, 0, std::move(job))) {
        // Only stage and error change, so the release survives and a retry can pass BeginDownload.
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->status.stage = UpdateStage::DownloadFailed;
        shared->status.error = "O download não pôde começar.";
    }
}

UpdateStatus UpdateService::DownloadNow() {
    if (BeginDownload()) RunDownload(shared, fetch, site, folder);
    return Status();
}

// Only raises the flag; the stage changes when RunDownload notices it.
void UpdateService::CancelDownload() { shared->cancel.exchange(true); }

fs::path UpdateService::InstallerPath() const {
    const UpdateStatus status = Status();
    if (status.release.installer.empty()) return {};
    return folder / fs::path(status.release.installer);
}

bool UpdateService::Install(std::string& error) {
    const UpdateStatus status = Status();
    if (status.stage != UpdateStage::Downloaded) {
        error = "O instalador ainda não foi baixado.";
        return false;
    }
    const fs::path program = folder / fs::path(status.release.installer);
    // Once this has set InstallFailed, Install keeps refusing until a download brings the stage
    // back to Downloaded.
    auto fail = [&](const std::string& message) {
        error = message;
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->status.stage = UpdateStage::InstallFailed;
        shared->status.error = message;
        return false;
    };
    // The file is proved again just before it runs: what starts is exactly
    // what the site published, even if the folder was touched since.
    std::string bytes;
    if (!ReadWhole(program, bytes) || Digest(bytes) != status.release.sha256)
        return fail("O instalador no disco não confere com o publicado; nada foi instalado.");
    if (!MakeOwnerExecutable(program) || !launch || !launch(program, "/atualizar", folder))
        return fail("Não foi possível abrir o instalador.");
    // The lock isn't held while launching. The stage moves only after the launch succeeded, and
    // from then on BeginDownload refuses.
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->status.stage = UpdateStage::InstallerStarted;
    return true;
}

}  // namespace quorin::editor::launcher
