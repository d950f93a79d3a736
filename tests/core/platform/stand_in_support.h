#pragma once
// Helpers of the suites that start the stand-in game runtime: copying it under
// another name and reading back the lines it recorded. The test target defines
// QUORIN_STAND_IN_PLAY as the stand-in's path.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace quorin::test {

// The lines of `text`, each without its line feed.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find('\n', start);
        lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// The lines the stand-in recorded, once the record file appears (10 s at most).
inline std::vector<std::string> AwaitRecord(const std::filesystem::path& record) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Lines(ReadFileBytes(record));
}

// A copy of the stand-in in `folder` under `name`.
inline std::filesystem::path CopyStandIn(const std::filesystem::path& folder,
                                         const std::filesystem::path& name) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(QUORIN_STAND_IN_PLAY, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
    return folder / name;
}

}  // namespace quorin::test
