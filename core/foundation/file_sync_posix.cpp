// Linux side of the durability calls: fsync on the file, fsync on the folder,
// rename(2) for the atomic swap; getpid(2) and kill(2) for the processes.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/foundation/file_sync.h"

namespace quorin::core::platform {
namespace {

int OpenRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool SyncAndClose(int fd) {
    if (fd < 0) return false;
    // fsync is not restarted after EINTR on every file system: try again.
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // close after a failed fsync must not hide that failure
    ::close(fd);
    return rc == 0;
}

}  // namespace

bool SyncFile(const std::filesystem::path& file) {
    if (file.empty()) return false;
    return SyncAndClose(OpenRetrying(file.c_str(), O_RDONLY | O_NOCTTY));
}

bool SyncDirectory(const std::filesystem::path& folder) {
    const char* name = folder.empty() ? "." : folder.c_str();
    return SyncAndClose(OpenRetrying(name, O_RDONLY | O_DIRECTORY));
}

bool ReplaceDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (from.empty() || to.empty()) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename itself happened; the folder sync is the best we can add here
    // and its own failure is reported by SyncDirectory to callers who ask.
    (void)SyncDirectory(to.parent_path());
    return true;
}

std::uint32_t ThisProcessNumber() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessRuns(std::uint32_t process) {
    if (process == 0 || process > static_cast<std::uint32_t>(INT_MAX)) return false;
    // Signal 0 only asks; a process of another user refuses it and still runs.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

}  // namespace quorin::core::platform
