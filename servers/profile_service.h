#pragma once
// The dedicated-server profiles of a project: JSON configuration files in the
// project's "servidores" folder, each read over the defaults of its own
// profile and judged as a whole. A profile is usable when its problem list is
// empty; a broken file is still listed, with its problems.

#include <filesystem>
#include <string>
#include <vector>

#include "servers/server_config.h"

namespace quorin::server_tools {

struct ServerProfileFile {
    std::string Name;            // file name without extension, UTF-8
    std::filesystem::path File;  // as passed in, not made absolute
    server::ServerConfig Config;
    // Applying the file, then validation, then the project check.
    std::vector<server::ConfigProblem> Problems;
};

// The remote targets file shares the profiles folder; its stem is never a
// profile name, so saving the targets cannot overwrite a profile.
inline constexpr char kTargetsFileName[] = "destinos.json";
inline constexpr char kReservedProfileName[] = "destinos";

// `project` joined with "servidores"; neither checked nor created.
std::filesystem::path ProfilesFolder(const std::filesystem::path& project);
// 1 to 64 bytes of "a"-"z", "0"-"9", "-" and "_", and not the targets file's name.
bool ValidProfileName(const std::string& name);
// Always returns a record; whatever is wrong is in its problem list.
ServerProfileFile ValidateProfile(const std::filesystem::path& file);
// Every ".json" regular file directly in the profiles folder except the targets
// file, in file-name order, each through ValidateProfile; a ".json" FIFO,
// socket or device among them is listed unread, with the dedicated defaults
// and one "arquivo" problem that says why. Empty when the folder is missing
// or cannot be listed.
std::vector<ServerProfileFile> ListProfiles(const std::filesystem::path& project);

}  // namespace quorin::server_tools
