// POSIX side of the owner-only files: the file's owner and mode bits carry
// what an access list naming one user carries elsewhere. The staging file is
// born 0600 with O_EXCL and O_NOFOLLOW, so nobody can slip a link or a wider
// file in its place.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "core/foundation/file_sync.h"
#include "core/platform/owner_only_file.h"

namespace quorin::core::platform {
namespace {

std::string UserName(uid_t uid) {
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An id with no entry gives a return of 0 and a null `found`, so both are tested before the
    // number stands in for the name.
    if (::getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) == 0 && found) {
        return found->pw_name;
    }
    return "usuario " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> scratch(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, scratch.data(), scratch.size(), &found) == 0 && found) {
        return std::string("grupo ") + found->gr_name;
    }
    return "grupo " + std::to_string(gid);
}

}  // namespace

FreshFileWrite WriteFreshPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    ::unlink(path.c_str());
    // The unlink above clears a leftover that would make O_EXCL fail. If something reappears at
    // the path in between, open fails and nothing is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FreshFileWrite::NotCreated;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A short write advances `done` and the loop sends the rest; zero counts as failure, since
        // retrying it could spin forever.
        if (put <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    // Written is returned only after fsync has succeeded. close runs even after a failure, so the
    // descriptor is not leaked.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return FreshFileWrite::NotWritten;
    }
    return FreshFileWrite::Written;
}

bool IsOwnerOnly(const std::filesystem::path& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "a lista de acesso do arquivo nao pode ser lida";
        return false;
    }
    // The order of the tests picks the sentence: 0644 stops here on its last digit, while 0640
    // owned by us passes this and the owner test and ends at the group test. `error` is written
    // only on failure.
    if ((st.st_mode & 007) != 0) {
        error = "o arquivo nao tem lista de acesso: qualquer um o le";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = UserName(st.st_uid) + " tambem tem acesso";
        return false;
    }
    if ((st.st_mode & 070) != 0) {
        error = GroupName(st.st_gid) + " tambem tem acesso";
        return false;
    }
    return true;
}

}  // namespace quorin::core::platform
