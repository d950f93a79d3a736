// Linux side of the command line: the kernel hands the words over already
// split, as bytes, so there is nothing to decode.

#include "core/platform/command_line.h"

namespace quorin::core {

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> words;
    if (argc <= 0 || argv == nullptr) return words;
    words.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    return words;
}

}  // namespace quorin::core
