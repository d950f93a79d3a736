// Linux side of the geometry stream's temporary root: the user's private
// runtime folder, never the shared /tmp itself, so other users can neither
// read the packs nor plant files or links where the stream writes.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/gpu_assets/geometry_page.h"

namespace quorin::core {

std::filesystem::path GeometryTemporaryRoot() {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::string(runtime) + "/quorin";
    } else {
        folder = "/tmp/quorin-" + std::to_string(::getuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
    return std::filesystem::path(folder);
}

}  // namespace quorin::core
