#pragma once
// The one system hint of the JSON reader, for the storage of its biggest
// arrays. It belongs to the platform layer by name, like file_sync.h, and sits
// here because the reader (foundation) needs it.

#include <cstddef>

namespace quorin::core::platform {

// Asks the system to map the whole large pages inside [start, start + bytes)
// as such when they are first touched. A big array read from a document is
// written from end to end at once, so one fault per large page instead of one
// per small page saves most of the time of filling it on machines where a
// fault is expensive. Without support for it nothing changes.
void PreferLargePages(void* start, std::size_t bytes);

}  // namespace quorin::core::platform
