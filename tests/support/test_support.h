#pragma once
// Small helpers shared by the test programs: a fresh scratch folder per test
// and whole-file reads and writes for fixtures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorin::test {

// A new empty folder below the build tree's test area (QUORIN_TEST_TMP), removed
// when the object goes away. Each instance gets its own name, so tests may run
// in parallel.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, with a null value, clears) an environment variable for one scope
// and restores what was there before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const char* value);

    std::string name_;
    std::optional<std::string> before_;
};

// Moves the working folder for one scope and moves it back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before_;
};

// CPU time the calling thread has used, in seconds. Bounds on work that must
// stay cheap measure this rather than the wall clock, which a loaded machine
// stretches many times over.
double ThreadCpuSeconds();

// Suites that type, click and count frames through the X server start one of
// their own (Xvfb on a number it picks itself) and point DISPLAY at it before
// main, so windows of suites running beside them cannot take the focus or
// wake them. Without a display, or on Windows, it does nothing; the server
// ends with the process. Use it at namespace scope:
//   const bool kOwnDisplay = quorin::test::UsePrivateDisplay();
bool UsePrivateDisplay();

// For a child just forked from `parent` (POSIX only; call before exec): the
// kernel ends the child with SIGKILL when the parent dies, so a suite killed
// on its time-out leaves no editor or display server running behind it. The
// death is tied to the thread that forked, so fork from the main thread. Only
// async-signal-safe calls; false when the request failed or the parent is
// already gone (the child should then _exit).
bool EndWithParent(int parent);

// For the message of a wait on another program that failed: what the program
// is doing. Its state and kernel wait, every window it owns (mapped or not)
// with its name and size, and every thread's stack when gdb is installed.
// POSIX only; a single line elsewhere.
std::string DescribeProgram(int pid);

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Whole file as bytes; nothing when it cannot be opened (on Windows, a file
// being replaced at that moment refuses to open).
std::optional<std::string> ReadOpenedFile(const std::filesystem::path& path);
// Writes bytes, creating missing folders; returns false when it fails.
bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// Sets the length of an existing file, the new bytes read as zeros (sparse
// where the file system allows); throws std::filesystem::filesystem_error when
// it fails. Tests use this in place of std::filesystem::resize_file: on
// Windows the MinGW runtime's resize first walks every volume, takes the first
// whose serial number is the file's and refuses to grow the file past that
// volume's free space ("File too large"). Under Wine the volumes and their
// serial numbers come from the host's mounts, and on one machine that refused
// 64 KiB.
void ResizeFile(const std::filesystem::path& path, std::uintmax_t size);

// Where this process's durable write of `target` puts its content before the
// rename: the target's name, ".", the process number and ".tmp".
std::filesystem::path TemporaryOf(const std::filesystem::path& target);
// The names beside `target` that are a temporary of it, whichever process
// wrote them: the target's name, "." and anything, ending in ".tmp".
std::vector<std::string> TemporariesBeside(const std::filesystem::path& target);

}  // namespace quorin::test
