// Windows has no SIGPIPE (a write to a closed pipe just fails); the C
// runtime's text mode, which writes every LF as CR LF, is turned off.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "mcp/program_os.h"

namespace quorin::mcp {

void PrepareStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace quorin::mcp
