#pragma once
// The process's environment variables as UTF-8 text, on every system: on
// Windows they are read as UTF-16, so a value outside the ANSI code page (a
// user folder with an accented name) arrives whole.

#include <string>

namespace quorin::core {

// The variable's value; empty when it is unset, empty, or not valid text.
std::string EnvironmentVariable(const char* name);

}  // namespace quorin::core
