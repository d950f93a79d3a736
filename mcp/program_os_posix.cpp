#include <signal.h>

#include "mcp/program_os.h"

namespace quorin::mcp {

void PrepareStandardStreams() {
    // A client that goes away must end the loop through a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quorin::mcp
