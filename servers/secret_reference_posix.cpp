// The secret file read of this system: open, check the open file's owner and
// rights, read. Checking the same descriptor that is read leaves no window in
// which the file could be swapped for another.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "servers/secret_reference.h"

namespace quorin::server {

SecretFileRead ReadOwnerOnlySecretFile(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return SecretFileRead::DoesNotOpen;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return SecretFileRead::DoesNotOpen;
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(fd);
        return SecretFileRead::OpenToOthers;
    }
    std::string content;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return SecretFileRead::DoesNotOpen;
        }
    }
    ::close(fd);
    bytes = std::move(content);
    return SecretFileRead::Read;
}

}  // namespace quorin::server
