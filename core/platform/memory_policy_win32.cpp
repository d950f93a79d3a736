// The Windows heap has no per-thread arenas: a compile on a worker thread
// draws on the same heap, and keeps or gives back its memory the same way, as
// one on the main thread, so the difference the glibc settings remove does
// not arise here. Nothing to set.

#include "core/platform/memory_policy.h"

namespace quorin::core::platform {

bool KeepFreedMemoryForReuse() { return false; }

}  // namespace quorin::core::platform
