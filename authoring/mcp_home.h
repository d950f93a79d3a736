#pragma once
// The MCP home: the per-user folder that world editors and the MCP server find
// by the same rule. It holds "editors" (the discovery records), "logs" (the
// MCP server's log files) and "captures" (the editor's capture images).

#include <filesystem>

namespace quorin::core {

// "QUORIN_MCP_HOME" when set and not empty (taken as it is, relative paths
// included); else "$XDG_STATE_HOME/quorin/mcp"; else "~/.local/state/quorin/mcp";
// without a home folder, "mcp" in the private runtime folder. Creates nothing.
std::filesystem::path McpHome();

}  // namespace quorin::core
