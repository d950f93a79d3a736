/*
 * Takes a whole-file flock on a descriptor that the object keeps until Unlock or its destructor
 * closes it. The handle is stored only after the lock is granted, so a failure leaves the object
 * unheld.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/file_lock.h"

namespace quorin::core::platform {

bool ExclusiveFileLock::Lock(const std::filesystem::path& file, std::string& error) {
    Unlock();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "Não foi possível abrir a trava " + file.string() + ".";
        return false;
    }
    int result;
    // A signal may interrupt the wait; the lock is then asked for again.
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        error = "Não foi possível travar " + file.string() + ".";
        return false;
    }
    handle_ = fd;
    return true;
}

void ExclusiveFileLock::Unlock() {
    if (handle_ == Closed) return;
    const int fd = static_cast<int>(handle_);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    handle_ = Closed;
}

}  // namespace quorin::core::platform
