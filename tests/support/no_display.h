#pragma once
// Starting a windowed program where there is no display at all, as on a
// server or in a session without graphics.

#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "tests/support/test_support.h"

namespace quorin::test {

// Runs `program` in the working folder with DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER removed from its environment. A program still running after
// `seconds` is killed, and its exit code then reads 137. POSIX only.
inline core::ProgramRun RunWithoutDisplay(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          int seconds = 60) {
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    // In the foreground the time limit ends the program alone, so the limit's
    // own end (137) cannot pass for one of the program's codes.
    std::vector<std::string> words = {"--foreground", "-s", "KILL", std::to_string(seconds),
                                      program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return core::RunProgram("timeout", words, 1 << 16);
}

}  // namespace quorin::test
