// Linux side of the durability calls: fsync on the file, fsync on the folder,
// rename(2) for the atomic swap after the target's own rights allow it,
// chmod(2) to carry those rights; getpid(2) and kill(2) for the processes.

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

// A rename needs only the folder's rights, so it would put a new file in the
// place of one its person protected; the target's own rights decide instead.
// Root may write any file, so for root only a file without any write bit
// counts as protected. A link is replaced itself, never what it points to, and
// a folder is refused by the rename.
bool MayWrite(const std::filesystem::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return true;
    if ((st.st_mode & 0222) == 0) return false;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return true;
    // A running program's file (ETXTBSY) may still be renamed over.
    return errno != EACCES && errno != EPERM && errno != EROFS;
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
    if (!MayWrite(to)) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename itself happened; the folder sync is the best we can add here
    // and its own failure is reported by SyncDirectory to callers who ask.
    (void)SyncDirectory(to.parent_path());
    return true;
}

bool TakePermissionsOf(const std::filesystem::path& model, const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(model.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) {
        return true;
    }
    // Only the access bits: a set-user or set-group bit of the old file is not
    // handed to a file someone else wrote.
    const mode_t bits = st.st_mode & 0777;
    if (::chmod(file.c_str(), bits) == 0) return true;
    // Some volumes (FAT) refuse any change of mode yet already give the bits.
    struct stat now {};
    return ::stat(file.c_str(), &now) == 0 && (now.st_mode & 0777) == bits;
}

std::uint32_t ThisProcessNumber() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessRuns(std::uint32_t process) {
    if (process == 0 || process > static_cast<std::uint32_t>(INT_MAX)) return false;
    // Signal 0 only asks; a process of another user refuses it and still runs.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

}  // namespace quorin::core::platform
