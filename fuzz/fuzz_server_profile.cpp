// The server configuration readers on arbitrary bytes: the bytes as a profile
// file (read, applied over the defaults of the profile it names, validated),
// and split at the first "=" as one key and value. Whatever they hold, every
// problem says something, applying a file twice changes nothing more, and a
// refused value leaves the record as it was.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "servers/profile_service.h"
#include "servers/server_config.h"

using namespace quorin::server;

namespace {

const std::filesystem::path& ScratchRoot() {
    static const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                              ("quorin-fuzz-perfil-" + std::to_string(::getpid()));
    return root;
}

const std::filesystem::path& ScratchFile() {
    static const std::filesystem::path path = ScratchRoot() / "servidores" / "perfil.json";
    static const bool made = [] {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchRoot(), ignored);
        });
        return true;
    }();
    (void)made;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path& file = ScratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    const quorin::server_tools::ServerProfileFile entry =
        quorin::server_tools::ValidateProfile(file);
    for (const ConfigProblem& problem : entry.Problems) {
        if (problem.Message.empty()) std::abort();
    }
    ServerConfig again = entry.Config;
    quorin::server::ApplyConfigFile(again, file);
    if (!(again == entry.Config)) std::abort();

    const std::size_t equals = bytes.find('=');
    if (equals != std::string::npos) {
        ServerConfig config = DefaultServerConfig(ServerProfile::Lan);
        const ServerConfig before = config;
        std::string error;
        if (!ApplyConfigField(config, bytes.substr(0, equals), bytes.substr(equals + 1), "/base",
                              error)) {
            if (error.empty() || !(config == before)) std::abort();
        }
    }
    return 0;
}
