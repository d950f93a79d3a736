// The library walk on Windows: ScanLibrary itself, its look at each manifest
// keeping the size and time for the catalogue.
#include <unordered_map>
#include <utility>

#include "asset_pipeline/asset_index.h"
#include "asset_pipeline/asset_library_scan.h"
#include "core/gpu_assets/library_scan.h"

namespace quorin::core {

PackageScan ScanPackages(const std::filesystem::path& root) {
    // Filled by the callback while ScanLibrary runs and read back after it returns, so the size
    // and time come from the same probe that found the manifest present. The native path string is
    // the key, which needs no text conversion.
    std::unordered_map<std::filesystem::path::string_type, std::pair<std::uint64_t, std::int64_t>>
        stamps;
    LibraryScan found = ScanLibrary(root, [&stamps](const std::filesystem::path& manifest) {
        std::uint64_t size = 0;
        std::int64_t time = 0;
        const ManifestProbeResult result = ProbeManifest(manifest, size, time);
        if (result == ManifestProbeResult::Present) stamps[manifest.native()] = {size, time};
        return result;
    });
    PackageScan scan;
    scan.folders = std::move(found.folders);
    scan.packages.reserve(found.manifests.size());
    for (std::filesystem::path& manifest : found.manifests) {
        const auto stamp = stamps.find(manifest.native());
        // The lookup above must come before this move, because a moved-from path no longer holds a
        // usable key. A manifest without a stamp keeps 0 for both size and time.
        ScannedPackage package{std::move(manifest), 0, 0};
        if (stamp != stamps.end()) {
            package.size = stamp->second.first;
            package.time = stamp->second.second;
        }
        scan.packages.push_back(std::move(package));
    }
    return scan;
}

}  // namespace quorin::core
