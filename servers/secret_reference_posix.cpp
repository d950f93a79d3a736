// The secret file read of this system: a regular file only, then open,
// check the open file's owner, rights and size, read. Checking the same descriptor that is read
// leaves no window in which the file could be swapped for another.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "servers/secret_reference.h"

namespace quorin::server {

SecretFileRead ReadOwnerOnlySecretFile(const std::filesystem::path& path, std::string& bytes) {
    // Only a regular file is ever opened: opening a device can itself act
    // (a terminal becoming the program's own), and O_NONBLOCK keeps a FIFO
    // put there meanwhile from holding the open.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return SecretFileRead::DoesNotOpen;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return SecretFileRead::DoesNotOpen;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return SecretFileRead::DoesNotOpen;
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(fd);
        return SecretFileRead::OpenToOthers;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kSecretFileSizeLimit) {
        ::close(fd);
        return SecretFileRead::TooLarge;
    }
    // One byte past the limit tells a file that grew while it was read.
    std::string content;
    char buffer[4096];
    while (content.size() <= kSecretFileSizeLimit) {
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
    if (content.size() > kSecretFileSizeLimit) return SecretFileRead::TooLarge;
    bytes = std::move(content);
    return SecretFileRead::Read;
}

}  // namespace quorin::server
