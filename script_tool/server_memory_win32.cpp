#include "script_tool/server_memory.h"

namespace quorin::script_lsp {

// The Windows heap keeps freed blocks for reuse by itself; there is nothing
// to tune.
void KeepFreedMemory() {}

}  // namespace quorin::script_lsp
