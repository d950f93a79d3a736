// Windows gives large pages only to accounts holding the lock-memory
// privilege and only through its own allocation calls, which the standard
// containers do not use: arrays keep ordinary pages here.
#include "asset_pipeline/fbx_memory.h"

namespace quorin::core::fbx {

void AdviseLargePages(void* data, std::size_t bytes) {
    (void)data;
    (void)bytes;
}

}  // namespace quorin::core::fbx
