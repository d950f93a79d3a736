#pragma once
// For suites about files a person may not read or write (POSIX only). Root
// reads and writes every file whatever its mode, so such a suite runs the code
// under test as an ordinary user: the suite's own user when it is not root,
// otherwise "nobody". A suite run by root leaves its fixtures as a `sudo` run
// leaves them (owned by root, mode 0600) and hands the folders the program
// works in to that user.

#ifndef _WIN32

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace quorin::test {

// The user the code under test runs as.
struct OrdinaryUser {
    uid_t uid = 0;
    gid_t gid = 0;
    bool switches = false;  // this process is root and a child must become the user
};
OrdinaryUser TheOrdinaryUser();

// Makes the calling process the ordinary user: no supplementary groups, then
// its group, then its user. Only async-signal-safe calls, so a child just
// forked may call it before exec; false when a step failed (the caller should
// then _exit). Does nothing when this process is not root.
bool BecomeOrdinaryUser();

// A new empty folder that the ordinary user owns, below a place every user
// can reach (the system's /tmp, not TMPDIR, which a test run may keep to
// itself), removed with everything in it when the object goes away.
class UserFolder {
public:
    UserFolder();
    ~UserFolder();
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Hands `path` and everything below it to the ordinary user (nothing to do
// when this process is not root).
void HandToOrdinaryUser(const std::filesystem::path& path);

// Leaves `path` (a file or a folder) so that the ordinary user cannot read
// it: when this process is root, owned by root with mode 0600 (0700 for a
// folder whose listing is then refused to the user); otherwise mode 0000.
void MakeUnreadableToOrdinaryUser(const std::filesystem::path& path);

// A file as the person left it: its bytes, the file itself, its owner and
// mode. The same before and after a program ran when the program neither
// wrote it nor put another file in its place by a rename. Only a regular
// file's bytes are read, so a FIFO standing there is never opened.
struct FileState {
    bool exists = false;
    std::string bytes;
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::filesystem::path& file);
void PrintTo(const FileState& state, std::ostream* out);

// Runs `body` in a child process that became the ordinary user. GoogleTest
// failures inside it are printed by the child and fail the calling test, as
// does a child that dies or cannot become the user.
void RunAsOrdinaryUser(const std::function<void()>& body);

}  // namespace quorin::test

#endif
