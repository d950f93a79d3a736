// The OS-free half of the owner-only files: the staging write and the one-step
// replace over the per-OS fresh private file.

#include "core/platform/owner_only_file.h"

#include <system_error>

#include "core/foundation/file_sync.h"

namespace quorin::core::platform {
namespace {

bool Fail(std::string& error, const std::filesystem::path& subject, const char* reason) {
    const std::u8string text = subject.u8string();
    error = std::string(text.begin(), text.end()) + ": " + reason;
    return false;
}

}  // namespace

bool WriteOwnerOnlyFile(const std::filesystem::path& path, const std::string& bytes, bool replace,
                        std::string& error) {
    std::error_code ec;
    if (!replace && std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return Fail(error, path,
                    "ja existe um segredo aqui; para trocar, use a troca, que invalida o antigo");
    }
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        // A folder that cannot be made shows up as the staging file's failure.
        std::filesystem::create_directories(folder, ec);
    }
    std::filesystem::path staging = path;
    staging += ".novo";
    switch (WriteFreshPrivateFile(staging, bytes)) {
        case FreshFileWrite::Written:
            break;
        case FreshFileWrite::NotCreated:
            return Fail(error, staging, "o arquivo do segredo nao pode ser criado");
        case FreshFileWrite::NotWritten:
            return Fail(error, staging, "o segredo nao foi gravado inteiro");
    }
    if (!ReplaceDurably(staging, path)) {
        std::filesystem::remove(staging, ec);
        return Fail(error, path, "o segredo novo nao tomou o lugar do antigo");
    }
    // The new secret already stands under its name; a folder that does not
    // confirm the rename on disk must not make the caller believe the old one
    // is still in force.
    SyncDirectory(folder);
    return true;
}

}  // namespace quorin::core::platform
