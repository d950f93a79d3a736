// The private temporary folder on POSIX systems: "$XDG_RUNTIME_DIR/quorin"
// when that variable is set, else "/tmp/quorin-<uid>". Unpacked archives from
// other people's downloads land here, so the folder must be ours alone: made
// with mode 0700 and refused when it exists with another owner or wider rights.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "asset_pipeline/import_model.h"

namespace quorin::core::import_detail {

bool PrivateTemporaryFolder(std::filesystem::path& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        folder = std::filesystem::path(runtime) / "quorin";
    } else {
        folder = std::filesystem::path("/tmp") / ("quorin-" + std::to_string(::getuid()));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Não foi possível criar a pasta temporária " + folder.string() + ".";
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        error = "A pasta temporária " + folder.string() +
                " não é só deste usuário; o importador não a usa.";
        return false;
    }
    return true;
}

}  // namespace quorin::core::import_detail
