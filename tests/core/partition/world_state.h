#pragma once
// The world the crash test saves over and over: every file carries the number
// of the save that wrote it, so a mix of two saves is easy to see.

#include <string>
#include <vector>

#include "core/partition/journal.h"
#include "core/partition/world_manifest.h"

namespace quorin::test {

inline std::string StateFileText(std::uint64_t state, const std::string& name) {
    std::string text = "estado " + std::to_string(state) + " " + name + "\n";
    text.append(96 * 1024, static_cast<char>('a' + state % 26));  // long enough to be cut
    return text;
}

inline const char* const StateCells[] = {"cells/0_0.scene", "cells/1_0.scene", "cells/0_1.scene"};

inline std::vector<core::partition::JournalFile> StateFiles(std::uint64_t state) {
    using namespace core::partition;
    WorldManifest m;
    m.id = "teste";
    m.name = "Mundo de teste";
    m.extent = {0, 0, 1, 1};
    m.revision = state;
    std::vector<JournalFile> files;
    const CellKey keys[] = {{0, 0}, {1, 0}, {0, 1}};  // sorted by z, then x
    for (int i = 0; i < 3; ++i) {
        files.push_back({StateCells[i], StateFileText(state, StateCells[i])});
        m.cells.push_back(
            {keys[i], state, Sha256Hex(files.back().contents), files.back().contents.size()});
    }
    files.push_back({"world.scene", StateFileText(state, "world.scene")});
    files.push_back({"world.qrnworld", ManifestText(m)});
    return files;
}

// The most files a save takes, each but the manifest at the longest path made
// almost entirely of double quotes, so the COMMIT is about as long as it gets.
inline std::vector<core::partition::JournalFile> QuotedFiles() {
    std::vector<core::partition::JournalFile> files;
    for (int i = 0; i < 4103; ++i) {
        std::string path = "q/" + std::to_string(i) + "_";
        path.append(256 - path.size(), '"');
        files.push_back({path, "arquivo " + std::to_string(i)});
    }
    files.push_back({"world.qrnworld", "manifesto dos arquivos entre aspas"});
    return files;
}

}  // namespace quorin::test
