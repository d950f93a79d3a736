#pragma once
// The catalogue scan's walk of the library folder: every package manifest with
// the size and last-write time its one look took, and the other folders. The
// packages, folders and order are those of ScanLibrary with ProbeManifest as
// its probe, stopping at the same places; only the work per folder is less.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core {

struct ScannedPackage {
    std::filesystem::path manifest;
    std::uint64_t size = 0;
    std::int64_t time = 0;  // as ManifestStamp gives it
};

struct PackageScan {
    std::vector<ScannedPackage> packages;  // in the order of ScanLibrary's manifests
    std::vector<std::string> folders;      // as ScanLibrary's folders
};

PackageScan ScanPackages(const std::filesystem::path& root);

}  // namespace quorin::core
