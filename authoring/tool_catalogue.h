#pragma once
// The one list of the 71 authoring tools that AI clients may call: names,
// operations, titles, kinds, descriptions and schemas. The world editor and
// the MCP server both compile it in, so they agree without exchanging it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"

namespace quorin::authoring {

enum class ToolKind : std::uint8_t {
    // Answered outside the mutation path; read-only and idempotent for clients.
    Read = 0,
    // One transaction on a draft of the world.
    Mutation = 1,
    // A mutation that runs as background work of the authoring service.
    Job = 2,
};

struct ToolSpec {
    // MCP name: lower-case words joined by "_" (objects_create).
    std::string name;
    // The name with its first "_" made "." (objects.create); the part before
    // the "." is the tool's family.
    std::string operation;
    std::string title;
    std::string description;
    ToolKind kind = ToolKind::Read;
    // Only editor_list: the MCP server answers it from the editor records.
    bool answered_by_server = false;
    core::Json input_schema;
    // The shared result envelope: "ok" required, further members admitted.
    core::Json output_schema;
};

// The catalogue in its fixed order, built on the first call and never changed;
// the same vector (and address) on every call, safe to read from any thread.
const std::vector<ToolSpec>& Tools();

// The entry with exactly this MCP name (bytes compared), or null.
const ToolSpec* FindTool(std::string_view name);

// The entry with exactly this dotted operation, or null.
const ToolSpec* FindOperation(std::string_view operation);

}  // namespace quorin::authoring
