#pragma once
// The large-page hint for big buffers that are filled from end to end at once
// (the JSON reader's arrays, the FBX import's arrays, the launcher's download
// body). It belongs to the platform layer by name, like file_sync.h, and sits
// here because the JSON reader (foundation) needs it.

#include <cstddef>

namespace quorin::core::platform {

// Asks the system to map the whole large pages inside [start, start + bytes)
// as such when they are first touched: one fault per large page instead of one
// per small page saves most of the time of filling a fresh buffer on machines
// where a fault is expensive. Only pages wholly inside the range are marked.
// A hint only: without support for it, or when refused, nothing changes.
void PreferLargePages(void* start, std::size_t bytes);

}  // namespace quorin::core::platform
