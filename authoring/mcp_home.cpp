// The MCP home rule. The variable is read afresh on every call so that tests
// and the editor's capture code see a change at once.

#include "authoring/mcp_home.h"

#include <string>

#include "authoring/process_utilities.h"
#include "core/foundation/environment.h"

namespace quorin::core {
namespace {

// The variable as a path (UTF-8 on every system); empty when unset or empty.
std::filesystem::path Variable(const char* name) {
    const std::string value = EnvironmentVariable(name);
    return std::filesystem::path(std::u8string(value.begin(), value.end()));
}

}  // namespace

std::filesystem::path McpHome() {
    if (std::filesystem::path home = Variable("QUORIN_MCP_HOME"); !home.empty()) return home;
    if (std::filesystem::path state = Variable("XDG_STATE_HOME"); !state.empty()) {
        return state / "quorin" / "mcp";
    }
    if (std::filesystem::path user = Variable("HOME"); !user.empty()) {
        return user / ".local" / "state" / "quorin" / "mcp";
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
