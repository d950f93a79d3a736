#pragma once
// The MCP protocol versions older than the current one that the authoring
// side still serves, newest first. Shared so that the MCP server and the
// editor's bridge agree on one list.

#include <string>
#include <vector>

namespace quorin::authoring {

// "2025-11-25", "2025-06-18", "2025-03-26"; never empty, built once.
const std::vector<std::string>& LegacyProtocols();

}  // namespace quorin::authoring
