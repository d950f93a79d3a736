#pragma once
// For suites that start a real program as the ordinary user (POSIX only). The
// sanitizer runtimes of the programs a suite starts write their reports into
// a folder of the suite's own (the "log_path" of the options it hands down),
// which the suite prints after each case; a program that cannot open its
// report there aborts instead. This hands that folder to the ordinary user,
// so the program's reports reach the suite as a root program's do.

#ifndef _WIN32

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ordinary_user.h"

namespace quorin::test {

inline void LetOrdinaryUserWriteSanitizerReports() {
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options == nullptr) return;
    const std::string text = options;
    const std::string key = "log_path=";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return;
    const std::size_t end = text.find_first_of(": \t", at);
    const std::filesystem::path base = text.substr(at + key.size(), end - at - key.size());
    if (!base.parent_path().empty()) HandToOrdinaryUser(base.parent_path());
}

}  // namespace quorin::test

#endif
