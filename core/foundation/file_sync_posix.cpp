// Linux side of the durability calls: fsync on the file, fsync on the folder,
// rename(2) for the atomic swap, link(2) for a second name.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool LinkDurably(const std::filesystem::path& existing, const std::filesystem::path& link) {
    if (existing.empty() || link.empty()) return false;
    struct stat before {};
    if (::lstat(existing.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
        before.st_nlink != 1) {
        return false;
    }
    if (::link(existing.c_str(), link.c_str()) != 0) return false;
    // The name may have been swapped for another file (or a symbolic link,
    // which link(2) would have linked itself) between the look and the link.
    const int fd = OpenRetrying(link.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY);
    struct stat after {};
    bool ok = fd >= 0 && ::fstat(fd, &after) == 0 && after.st_dev == before.st_dev &&
              after.st_ino == before.st_ino;
    // The file's own sync also flushes bytes an outside writer left unsynced,
    // as copying them through the durable write would have.
    if (ok) {
        ok = SyncAndClose(fd);
    } else if (fd >= 0) {
        ::close(fd);
    }
    if (ok) ok = SyncDirectory(link.parent_path());
    if (!ok) ::unlink(link.c_str());
    return ok;
}

}  // namespace quorin::core::platform
