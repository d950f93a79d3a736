// quorin_servers: the servers tool window.
#include "core/foundation/path_text.h"
#include "servers/tool/host.h"

int main(int argc, char** argv) { return quorin::server_tools::RunServersTool(argc, argv); }
