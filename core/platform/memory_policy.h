#pragma once
// How the process's heap treats memory it has freed. Programs that compile
// large assets again and again on worker threads call this once, first thing
// in main, before any thread starts.

namespace quorin::core::platform {

// Keeps freed heap memory in the process for the next allocations instead of
// handing it back to the system. True when the heap took the setting; false
// where the heap has no such setting or needs none (Windows, a sanitizer's
// allocator).
bool KeepFreedMemoryForReuse();

}  // namespace quorin::core::platform
