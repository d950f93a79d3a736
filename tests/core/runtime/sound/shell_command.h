// The fixtures' shell commands (sox, flac, lame, oggenc), with std::system's
// status: run by the shell on Linux, and on the Linux side from a test
// program under Wine.
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "tests/core/runtime/sound/win32/linux_shell.h"
#endif

namespace quorin::test {

inline int ShellCommand(const std::string& command) {
#ifdef _WIN32
    return LinuxShell(command) ? 0 : 1;
#else
    return std::system(command.c_str());
#endif
}

}  // namespace quorin::test
