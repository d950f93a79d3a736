#include <malloc.h>

#include "script_tool/server_memory.h"

namespace quorin::script_lsp {

void KeepFreedMemory() {
#ifdef M_TRIM_THRESHOLD
    // Blocks up to 32 MiB (the allocator's ceiling) come from the heap, and the
    // heap's top is given back only beyond 256 MiB of free space.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace quorin::script_lsp
