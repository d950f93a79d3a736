#pragma once
// The simulation content of a project (script sources, maps, and the asset
// library's packages apart from images and sounds) and one SHA-256 over all
// of it that does not depend on where the project lies or on listing order.
//
// The digest and the package copy take their files from one listing, so a
// package carries exactly the content the digest saw. A link, to a file or to
// a folder (the content folders themselves included), counts as what it leads
// to under its own name when that lies inside the project; a link that leaves
// the project, or a folder link back into a folder it lies in, is refused.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/sha256.h"
#include "core/platform/project_paths.h"

namespace quorin::core {

struct ContentDigest {
    Sha256Digest digest{};  // all zero when a file could not be read
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::string error;  // empty on success
};

// Whether a path relative to the project ("/" separators, UTF-8) is simulation content.
bool IsSimulationContent(const std::string& relative);
ContentDigest SimulationContentDigest(const ProjectPaths& paths);

struct ContentFile {
    std::string relative;        // "/" separators, UTF-8, the names as listed
    std::filesystem::path file;  // the way to the file below the project root
};

// Every simulation content file below the project `root` (empty: the current
// folder) in relative-path order, byte by byte. Empty on success; otherwise
// the Portuguese sentence that says which link or folder stopped the listing.
std::string ListSimulationContent(const std::filesystem::path& root, std::vector<ContentFile>& out);

}  // namespace quorin::core
