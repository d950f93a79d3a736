#pragma once
// Starting other programs. Arguments always travel as a vector of words to
// the program itself: no shell ever reads them, so blanks, quotes and ";" in
// a path or an argument stay plain characters. A started program gets its own
// process group and no descriptor of ours besides standard output and error.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::core {

// The program file to start: `program` when a regular file is there, else,
// for a name ending in ".exe" as Windows writes it, the same without the
// ending when that exists; otherwise `program` unchanged.
std::filesystem::path ProgramFile(const std::filesystem::path& program);

// Starts `program` detached (not tracked). `arguments` is a command-line tail
// quoted the Windows way (QuoteArguments); it is split back into words here.
// The working folder is `workingFolder`, else the program's folder, else
// ours. False when the program could not be started; the caller words it.
bool LaunchProgram(const std::filesystem::path& program, std::string_view arguments,
                   const std::filesystem::path& workingFolder);
// The same with the words given one by one.
bool LaunchProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder);

// A finished run of a helper program whose standard output we read.
struct ProgramRun {
    bool started = false;    // false: not found or not startable (see `error`)
    int error = 0;           // system error number when not started
    int exitCode = -1;       // exit status; 1 when a signal ended it
    bool outputCut = false;  // it wrote more than the limit; `output` holds the limit
    std::string output;      // what it wrote to standard output
};

// Runs `name` (looked up on PATH when it has no slash) with `arguments`,
// waits for it and collects up to `outputLimit` bytes of its standard
// output. Its standard input and error are the null device. Blocks the caller.
ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& arguments,
                      std::size_t outputLimit);

}  // namespace quorin::core

namespace quorin::core::platform {

// What StartProcess needs to start a tracked child.
struct ProcessStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;   // after the program's own name
    std::filesystem::path workingFolder;  // empty: ours
    bool silent = false;                  // standard output and error to the null device
};

// Starts a child in its own process group and returns its process id, or 0
// with the system error number in `error`. The caller reaps it.
int StartProcess(const ProcessStart& start, int& error);

}  // namespace quorin::core::platform
