// The geometry stream's temporary root: the user's private temporary folder,
// never the shared /tmp itself, so other users can neither read the packs nor
// plant files or links where the stream writes.

#include <string>

#include "core/gpu_assets/geometry_page.h"
#include "core/platform/paths.h"

namespace quorin::core {

std::filesystem::path GeometryTemporaryRoot() {
    std::filesystem::path folder;
    std::string ignored;
    if (!platform::PrivateTempFolder(folder, ignored)) return {};
    return folder;
}

}  // namespace quorin::core
