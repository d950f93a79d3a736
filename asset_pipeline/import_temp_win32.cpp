// The private temporary folder on Windows: "quorin" inside the user's own
// temporary folder, which the system already keeps to that user.

#include <string>
#include <system_error>

#include "asset_pipeline/import_model.h"

namespace quorin::core::import_detail {

bool PrivateTemporaryFolder(std::filesystem::path& folder, std::string& error) {
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    folder = (failure ? std::filesystem::path(".") : base) / "quorin";
    if (failure) {
        error = "Não foi possível achar a pasta temporária do usuário.";
        return false;
    }
    std::filesystem::create_directories(folder, failure);
    if (!std::filesystem::is_directory(folder, failure)) {
        const std::u8string text = folder.u8string();
        error = "Não foi possível criar a pasta temporária " +
                std::string(text.begin(), text.end()) + ".";
        return false;
    }
    return true;
}

}  // namespace quorin::core::import_detail
