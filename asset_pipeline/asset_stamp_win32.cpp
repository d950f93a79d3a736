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

}  // namespace quorin::core
