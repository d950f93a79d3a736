#pragma once
// The fixed texts of quorin_mcp: names and versions it announces, and the
// three informational outputs of its command line.

#include <string>

namespace quorin::mcp {

inline constexpr const char* ServerName = "quorin-mcp";
inline constexpr const char* ServerTitle = "QUORIN - autoria de mundos";
inline constexpr const char* ServerVersion = "0.1.0";
// The protocol served to requests that name it in their own metadata.
inline constexpr const char* CurrentProtocol = "2026-07-28";
inline constexpr const char* BridgeTag = "quorin-bridge/1";
// How long a tool call may wait for its editor.
inline constexpr long long ToolDeadlineMilliseconds = 120000;

// "quorin-mcp 0.1.0 (MCP 2026-07-28; legado ...; ponte quorin-bridge/1)" and LF.
std::string VersionText();
// The catalogue as Markdown, one block per tool.
std::string CatalogueText();
// Two lines, each ended by LF.
std::string HelpText();

}  // namespace quorin::mcp
