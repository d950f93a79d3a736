#pragma once
// The simulation content of a project (script sources, maps, and the asset
// library's packages apart from images and sounds) and one SHA-256 over all
// of it that does not depend on where the project lies or on listing order.
//
// Links are treated one way by the digest and by the package copy: a link to
// a file inside the project counts as that file under the link's own name,
// and a link that leaves the project is refused, so a package never carries
// content that the digest did not see.

#include <cstdint>
#include <filesystem>
#include <string>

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

// For a walked entry `file` of the project whose canonical folder is
// `canonicalRoot`: empty when it is no link or a link to a file inside the
// project, otherwise the Portuguese sentence that refuses it (`relative`
// names it there).
std::string ContentLinkProblem(const std::filesystem::path& canonicalRoot,
                               const std::filesystem::path& file, const std::string& relative);

}  // namespace quorin::core
