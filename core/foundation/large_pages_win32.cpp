// Windows maps large pages only for memory reserved as such up front (and with
// the lock-memory privilege), never as a hint on memory already allocated, so
// the buffers keep their ordinary pages here.

#include "core/foundation/large_pages.h"

namespace quorin::core::platform {

void PreferLargePages(void* start, std::size_t bytes) {
    (void)start;
    (void)bytes;
}

}  // namespace quorin::core::platform
