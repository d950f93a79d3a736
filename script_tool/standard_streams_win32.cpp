// The C runtime opens the standard streams in text mode on Windows, which
// writes every LF as CR LF and would change the byte counts of the frames.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "script_tool/standard_streams.h"

namespace quorin::script_lsp {

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace quorin::script_lsp
