// Size and last-write time of a file: the catalogue scan takes them for every
// manifest of the library.
#include <system_error>

#include "asset_pipeline/asset_index.h"

namespace quorin::core {

bool ManifestStamp(const std::filesystem::path& file, std::uint64_t& size, std::int64_t& time) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) return false;
    const auto written = std::filesystem::last_write_time(file, ec);
    if (ec) return false;
    size = bytes;
    time = static_cast<std::int64_t>(written.time_since_epoch().count());
    return true;
}

ManifestProbeResult ProbeManifest(const std::filesystem::path& file, std::uint64_t& size,
                                  std::int64_t& time) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::is_regular_file(status)) {
        return !ec || status.type() == std::filesystem::file_type::not_found
                   ? ManifestProbeResult::Absent
                   : ManifestProbeResult::Unreadable;
    }
    // A file that vanished between the two looks is no manifest any more.
    return ManifestStamp(file, size, time) ? ManifestProbeResult::Present
                                           : ManifestProbeResult::Absent;
}

}  // namespace quorin::core
