// Linux side of the regular-file read: stat(2) before opening, so that no
// device is ever opened (opening one can itself act, a terminal becoming the
// program's own), then open(2) with O_NONBLOCK, which returns at once even
// for a FIFO that took the file's place meanwhile, and fstat(2) on that
// descriptor before a byte is read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/foundation/regular_file.h"

namespace quorin::core {
namespace {

FileReadState StateOfMissingOr(int error) {
    return error == ENOENT || error == ENOTDIR ? FileReadState::Missing : FileReadState::Unreadable;
}

// The state a stat result gives before any byte is read; Read when it may be.
FileReadState JudgeRegular(const struct stat& info, std::uint64_t limit, bool whole) {
    if (!S_ISREG(info.st_mode)) return FileReadState::NotRegular;
    if (whole && static_cast<std::uint64_t>(info.st_size) > limit) return FileReadState::TooLarge;
    return FileReadState::Read;
}

// `whole`: the file must fit in `limit` bytes; otherwise at most `limit` bytes are taken.
// `Bytes` is the caller's container (text or bytes); it is filled only on Read.
template <typename Bytes>
FileReadState TakeRegularFile(const std::filesystem::path& file, std::uint64_t limit, bool whole,
                              Bytes& taken) {
    if (file.empty()) return FileReadState::Missing;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return StateOfMissingOr(errno);
    }
    FileReadState state = JudgeRegular(info, limit, whole);
    if (state != FileReadState::Read) return state;
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return StateOfMissingOr(errno);
    }
    state = ::fstat(fd, &info) != 0 ? FileReadState::Unreadable : JudgeRegular(info, limit, whole);
    if (state != FileReadState::Read) {
        ::close(fd);
        return state;
    }
    // One byte past a whole file's limit tells a file that grew while read.
    constexpr std::uint64_t kMost = std::numeric_limits<std::size_t>::max() - 1;
    const std::uint64_t want = std::min<std::uint64_t>(whole ? limit + 1 : limit, kMost);
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), want)));
    char buffer[65536];
    while (bytes.size() < want) {
        const std::size_t ask =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, want - bytes.size()));
        const ssize_t got = ::read(fd, buffer, ask);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return FileReadState::Unreadable;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    if (whole && bytes.size() > limit) {
        return FileReadState::TooLarge;
    }
    taken = std::move(bytes);
    return state;
}

}  // namespace

FileRead ReadRegularFile(const std::filesystem::path& file, std::uint64_t limit) {
    FileRead read;
    read.state = TakeRegularFile(file, limit, true, read.bytes);
    return read;
}

FileReadState ReadRegularFileBytes(const std::filesystem::path& file, std::uint64_t limit,
                                   std::vector<unsigned char>& bytes) {
    bytes.clear();
    return TakeRegularFile(file, limit, true, bytes);
}

FileRead ReadRegularFileHead(const std::filesystem::path& file, std::size_t count) {
    FileRead read;
    read.state = TakeRegularFile(file, count, false, read.bytes);
    return read;
}

FileReadState InspectRegularFile(const std::filesystem::path& file, std::uint64_t limit) {
    struct stat info {};
    if (file.empty()) return FileReadState::Missing;
    if (::stat(file.c_str(), &info) != 0) return StateOfMissingOr(errno);
    return JudgeRegular(info, limit, true);
}

std::string UnreadableCause(const std::filesystem::path& file) {
    if (file.empty()) return {};
    // The effective user's rights, as the refused open had them; a folder
    // is read by listing it, which needs both bits.
    struct stat info {};
    const bool folder = ::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const int wanted = folder ? (R_OK | X_OK) : R_OK;
    if (::faccessat(AT_FDCWD, file.c_str(), wanted, AT_EACCESS) == 0) return {};
    return errno == EACCES || errno == EPERM ? "sem permissão de leitura" : std::string();
}

}  // namespace quorin::core
