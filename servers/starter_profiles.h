#pragma once
// New profiles of a project start from a short file holding the defaults of
// the chosen profile kind; everything else is filled from the same defaults
// when the profile is read back.

#include <filesystem>
#include <string>

#include "core/foundation/error.h"
#include "servers/server_config.h"

namespace quorin::server_tools {

// The starter file's text, with line feeds (CR LF is added when written).
std::string StarterProfileText(server::ServerProfile kind);

// Writes "<project>/servidores/<name>.json" for a new profile; never replaces
// anything already there. `file` is set once name and project are accepted.
// Codes: 0 written; 5 bad or reserved name; 1 not a project folder; 9 the
// profile exists; 2 the folder cannot be made; else the durable write's code.
core::Error CreateProfile(const std::filesystem::path& project, const std::string& name,
                          server::ServerProfile kind, std::filesystem::path& file);

}  // namespace quorin::server_tools
