#pragma once
// What the MCP server program asks of the operating system before it serves:
// standard output that a departed client can only fail, never end the process
// through a signal, and streams that carry the JSON lines byte for byte.

namespace quorin::mcp {

// Called once at the start of the program, before anything is written.
void PrepareStandardStreams();

}  // namespace quorin::mcp
