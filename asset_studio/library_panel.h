#pragma once
// What the library and sources panels compute apart from drawing: the one
// case folding of their searches, the size text of a working-folder file, the
// loading header of a library that loads in the background, and the order of
// the library's packages. The panels themselves are members of AssetEditor
// (library_panel.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorin::editor {

// A copy of UTF-8 text with only "A" to "Z" turned into "a" to "z"; accented
// letters keep their bytes and so match only themselves.
std::string Lower(std::string text);

// A file size as the sources panel shows it: whole KB rounded up below 1 MiB,
// else MB with two decimals and a comma ("1024 KB", "1,00 MB").
std::string FileSizeText(std::uint64_t bytes);

// The line and bar over the library list while packages load in the background.
struct LoadingHeader {
    std::string label;
    float fraction = 0.0f;  // 0 to 1; -1 sweeps (the count of the load is unknown)
};
// From the loads in flight plus queued, the count the load expected and
// whether the library runs from its photos (models load only when chosen).
LoadingHeader LibraryLoadingHeader(int inFlightAndQueued, int expected, bool photoMode);

// The package order of the library list over catalogue indices: folded
// folder, then folded name (byte-wise, a prefix first), then the index.
// `folders` and `names` hold the folded texts by catalogue index.
struct LibraryOrder {
    std::vector<std::string> folders;
    std::vector<std::string> names;
    bool operator()(int a, int b) const;
};

// What a rebuild of the library rows works in, kept between rebuilds so that
// its storage is reused: folded names and folder ranks by catalogue index,
// the folded text of each folder met, and the kept indices.
struct LibraryRowScratch {
    std::vector<std::string> names;
    std::vector<int> folderRank;
    std::unordered_map<std::string_view, int> folderIds;  // raw folder text -> folders
    std::vector<std::string> folders;
    std::vector<int> kept;
};

}  // namespace quorin::editor
