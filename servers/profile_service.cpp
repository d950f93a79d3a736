#include "servers/profile_service.h"

#include <algorithm>
#include <system_error>

namespace quorin::server_tools {
namespace {

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool RegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::status(path, ec));
}

}  // namespace

std::filesystem::path ProfilesFolder(const std::filesystem::path& project) {
    return project / "servidores";
}

bool ValidProfileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == kReservedProfileName) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

ServerProfileFile ValidateProfile(const std::filesystem::path& file) {
    ServerProfileFile result;
    result.File = file;
    result.Name = Utf8(file.stem());

    // The profile decides the defaults the file is applied over, so it is
    // learnt first from a throw-away application.
    server::ServerConfig probe = server::DefaultServerConfig(server::ServerProfile::Dedicated);
    server::ApplyConfigFile(probe, file);

    result.Config = server::DefaultServerConfig(probe.Profile);
    result.Problems = server::ApplyConfigFile(result.Config, file);
    for (server::ConfigProblem& problem : server::ValidateServerConfig(result.Config)) {
        result.Problems.push_back(std::move(problem));
    }
    if (!result.Config.Project.empty() && !RegularFile(result.Config.Project / "projeto.quorin")) {
        result.Problems.push_back({"projeto", "a pasta " + Utf8(result.Config.Project) +
                                                  " nao e um projeto (falta projeto.quorin)"});
    }
    return result;
}

std::vector<ServerProfileFile> ListProfiles(const std::filesystem::path& project) {
    const std::filesystem::path folder = ProfilesFolder(project);
    std::vector<std::filesystem::path> kept;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return {};
    // A walk that fails part-way keeps what it found so far.
    while (it != std::filesystem::directory_iterator()) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        bool regular = false;
        if (!entry.is_symlink(typeError) && !typeError) {
            regular = entry.is_regular_file(typeError) && !typeError;
        } else {
            regular = RegularFile(entry.path());
        }
        const std::filesystem::path name = entry.path().filename();
        if (regular && name.extension() == ".json" && name != kTargetsFileName) {
            kept.push_back(folder / name);
        }
        it.increment(ec);
        if (ec) break;
    }
    std::sort(kept.begin(), kept.end());
    std::vector<ServerProfileFile> result;
    result.reserve(kept.size());
    for (const std::filesystem::path& path : kept) result.push_back(ValidateProfile(path));
    return result;
}

}  // namespace quorin::server_tools
