// The MCP home rule. The variable is read afresh on every call so that tests
// and the editor's capture code see a change at once.

#include "authoring/mcp_home.h"

#include <cstdlib>
#include <string>

#include "authoring/process_utilities.h"

namespace quorin::core {
namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path McpHome() {
    if (const char* home = Variable("QUORIN_MCP_HOME")) return std::filesystem::path(home);
    if (const char* state = Variable("XDG_STATE_HOME")) {
        return std::filesystem::path(state) / "quorin" / "mcp";
    }
    if (const char* user = Variable("HOME")) {
        return std::filesystem::path(user) / ".local" / "state" / "quorin" / "mcp";
    }
    // No home folder at all (a service account): the private runtime folder,
    // which is owner-only too. Callers expect a path in every case.
    std::string error;
    std::filesystem::path runtime = PrivateRuntimeFolder(error);
    if (runtime.empty()) {
        runtime = std::filesystem::path("/tmp") / ("quorin-" + std::to_string(CurrentProcessId()));
    }
    return runtime / "mcp";
}

}  // namespace quorin::core
