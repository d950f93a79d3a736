/*
 * Lets a test exercise file permissions that bind the code under test, even in a suite run by
 * root. TheOrdinaryUser decides from the effective user whether a switch is needed, and the
 * fixture helpers act on that answer in the calling process. RunAsOrdinaryUser forks in both
 * cases, and the switch happens in the child alone, so the parent keeps the rights it needs to
 * remove the folders afterwards. Folders must therefore be handed over, or made unreadable, before
 * the body runs.
 */
#ifndef _WIN32

#include "tests/support/ordinary_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/test_support.h"

namespace quorin::test {

namespace {

// "nobody" and its group on Debian; looked up only to fill the struct, the
// numbers stand when the names are missing.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void RemoveAll(const std::filesystem::path& path) {
    std::error_code ec;
    // A folder the test left unlistable is opened again first.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // symlink_status does not follow links, so a link to a folder is removed as a link and the
    // contents of its target stay.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        // The names are gathered first, so the iterator is finished before its entries start to
        // disappear.
        std::vector<std::filesystem::path> children;
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
             it.increment(ec)) {
            children.push_back(it->path());
        }
        for (const std::filesystem::path& child : children) RemoveAll(child);
    }
    std::filesystem::remove(path, ec);
}

}  // namespace

OrdinaryUser TheOrdinaryUser() {
    OrdinaryUser user;
    if (::geteuid() != 0) {
        user.uid = ::geteuid();
        user.gid = ::getegid();
        return user;
    }
    user.uid = kNobody;
    user.gid = kNoGroup;
    user.switches = true;
    return user;
}

bool BecomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    // The order matters: changing groups needs root, which is gone after setresuid. Setting the
    // real, effective and saved ids together leaves no saved root id to return to.
    if (::setgroups(0, nullptr) != 0) return false;
    if (::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0) return false;
    if (::setresuid(kNobody, kNobody, kNobody) != 0) return false;
    return ::geteuid() == kNobody;
}

UserFolder::UserFolder() {
    std::string pattern = "/tmp/quorin-usuario.XXXXXX";
    // mkdtemp writes the final name over the X's in place. On failure path_ stays empty, and the
    // destructor then removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "não foi possível criar a pasta do usuário comum: "
                      << std::generic_category().message(errno);
        return;
    }
    path_ = pattern;
    // mkdtemp makes the folder with mode 0700 for its creator, so under root the other user could
    // not enter it without this.
    HandToOrdinaryUser(path_);
}

UserFolder::~UserFolder() {
    if (!path_.empty()) RemoveAll(path_);
}

void HandToOrdinaryUser(const std::filesystem::path& path) {
    const OrdinaryUser user = TheOrdinaryUser();
    if (!user.switches) return;
    std::error_code ec;
    // lchown changes a link itself, not the file it points to, which may lie outside the folder.
    if (::lchown(path.c_str(), user.uid, user.gid) != 0) {
        ADD_FAILURE() << "não foi possível entregar " << path << " ao usuário comum";
    }
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (::lchown(it->path().c_str(), user.uid, user.gid) != 0) {
                ADD_FAILURE() << "não foi possível entregar " << it->path() << " ao usuário comum";
            }
        }
    }
}

void MakeUnreadableToOrdinaryUser(const std::filesystem::path& path) {
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
    if (TheOrdinaryUser().switches) {
        if (::lchown(path.c_str(), 0, 0) != 0 || ::chmod(path.c_str(), folder ? 0700 : 0600) != 0) {
            ADD_FAILURE() << "não foi possível tirar " << path << " do usuário comum";
        }
        return;
    }
    // Mode 0 also stops the owner from reading. The owner may still change the mode, which is how
    // RemoveAll reopens such a folder.
    if (::chmod(path.c_str(), 0) != 0) {
        ADD_FAILURE() << "não foi possível tirar a leitura de " << path;
    }
}

FileState StateOf(const std::filesystem::path& file) {
    FileState state;
    struct stat info {};
    // A link is described as itself. Any failure of lstat gives the default state, which compares
    // equal to that of an absent file.
    if (::lstat(file.c_str(), &info) != 0) return state;
    state.exists = true;
    state.inode = info.st_ino;
    state.owner = info.st_uid;
    state.mode = info.st_mode;
    if (S_ISREG(info.st_mode)) state.bytes = ReadFileBytes(file);
    return state;
}

// GoogleTest calls this to show a state in a failed comparison. The mask drops the file type: mode
// 0100600 prints as 600.
void PrintTo(const FileState& state, std::ostream* out) {
    if (!state.exists) {
        *out << "ausente";
        return;
    }
    *out << "inode " << state.inode << ", dono " << state.owner << ", modo " << std::oct
         << (state.mode & 07777) << std::dec << ", " << state.bytes.size() << " bytes";
}

void RunAsOrdinaryUser(const std::function<void()>& body) {
    // Text still buffered here would be copied into the child and printed a second time by its own
    // flush.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork falhou";
    if (child == 0) {
        if (!BecomeOrdinaryUser()) {
            std::fprintf(stderr, "não foi possível virar o usuário comum\n");
            std::fflush(stderr);
            ::_exit(3);
        }
        body();
        // _exit skips stdio's flush as well as the exit handlers and destructors, which belong to
        // the parent.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    // A signal handled during the wait interrupts waitpid without the child having ended, so the
    // wait is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "o filho que rodava como usuário comum morreu com o sinal "
                      << WTERMSIG(status);
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << (WEXITSTATUS(status) == 3 ? "o filho não virou o usuário comum"
                                         : "houve falhas no filho que rodava como usuário comum");
    }
}

}  // namespace quorin::test

#endif
