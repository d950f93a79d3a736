#include "script_tool/standard_streams.h"

namespace quorin::script_lsp {

// Streams carry bytes unchanged here already.
void UseBinaryStandardStreams() {}

}  // namespace quorin::script_lsp
