/*
 * Turns a marked place into an absolute path at run time, starting from where the running program
 * lies. The first marked place triggers the search for both roots; later calls reuse them, and a
 * repeated place gets its stored text back. A search that fails aborts the process, so callers
 * have no error to check.
 */
#include "tests/support/test_place.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace quorin::test {

namespace {

namespace fs = std::filesystem;

struct Roots {
    std::string build;
    std::string source;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "test_place: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The build tree is the nearest folder above the running program that holds
// a CMakeCache.txt; the checkout is the one that cache names.
Roots FindRoots() {
    Roots roots;
    std::error_code error;
    fs::path at = fs::read_symlink("/proc/self/exe", error);
    if (error) Fail("não foi possível saber onde está o programa de teste");
    fs::path cache;
    for (at = at.parent_path(); !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / "CMakeCache.txt", error)) {
            cache = at / "CMakeCache.txt";
            break;
        }
        // The parent of the root is the root itself, so without this the walk would not end.
        if (at == at.root_path()) break;
    }
    if (cache.empty()) Fail("nenhum CMakeCache.txt acima do programa de teste");
    roots.build = cache.parent_path().string();
    std::ifstream in(cache);
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) == 0) {
            roots.source = line.substr(key.size());
            break;
        }
    }
    if (roots.source.empty())
        Fail("o CMakeCache.txt não diz onde está o código: " + cache.string());
    return roots;
}

}  // namespace

const char* Place(const char* place) {
    // Each character is read only when the one before it matched, so a text shorter than three
    // characters is not read past its end.
    if (place == nullptr || place[0] != '@' || (place[1] != 'b' && place[1] != 's') ||
        place[2] != '/')
        return place;
    static std::mutex guard;
    static std::map<std::string, std::string> known;
    std::lock_guard<std::mutex> lock(guard);
    auto it = known.find(place);
    if (it != known.end()) return it->second.c_str();
    static const Roots roots = FindRoots();
    std::string path = (place[1] == 'b' ? roots.build : roots.source) + (place + 2);
    // Map entries keep their address as others are added, and none is erased, so the returned
    // pointer stays valid. With the build root /w/build, "@b/bin/x" gives "/w/build/bin/x", the
    // slash coming from place + 2.
    return known.emplace(place, std::move(path)).first->second.c_str();
}

}  // namespace quorin::test
