// quorin_servers: the servers tool window.
#include "core/foundation/path_text.h"
#include "core/platform/file_size_limit.h"
#include "servers/tool/host.h"

int main(int argc, char** argv) {
    // Comes before RunServersTool so that the setting is already in place when the tool starts.
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    return quorin::server_tools::RunServersTool(argc, argv);
}
