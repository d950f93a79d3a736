// Size and last-write time of a file in one status call: the catalogue scan
// takes them for every manifest of the library.
#include <sys/stat.h>

#include <cerrno>

#include "asset_pipeline/asset_index.h"

namespace quorin::core {

bool ManifestStamp(const std::filesystem::path& file, std::uint64_t& size, std::int64_t& time) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    time = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return true;
}

ManifestProbeResult ProbeManifest(const std::filesystem::path& file, std::uint64_t& size,
                                  std::int64_t& time) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // A missing file, or a part of the path that is not a folder, is no manifest.
        return errno == ENOENT || errno == ENOTDIR ? ManifestProbeResult::Absent
                                                   : ManifestProbeResult::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) return ManifestProbeResult::Absent;
    size = static_cast<std::uint64_t>(info.st_size);
    time = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return ManifestProbeResult::Present;
}

}  // namespace quorin::core
