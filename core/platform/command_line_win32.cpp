// Windows side of the command line: the C runtime's argv is in the ANSI code
// page, so the words are taken again from the UTF-16 command line, split by
// the system's own rules, and turned into UTF-8.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "core/platform/command_line.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core {

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> words;
    if (argc <= 0 || argv == nullptr) return words;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
        return words;
    }
    words.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string word;
        // A lone surrogate has no UTF-8 form; the word is kept as the C
        // runtime saw it rather than dropped, so positions stay the same.
        if (!platform::Utf8FromWide(wide[i], word) && i < argc && argv[i]) word = argv[i];
        words.push_back(std::move(word));
    }
    ::LocalFree(wide);
    return words;
}

}  // namespace quorin::core
