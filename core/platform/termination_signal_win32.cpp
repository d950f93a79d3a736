// Windows asks a windowed program to end through its window's messages,
// which the window layer already reads as a close request.

#include "core/platform/termination_signal.h"

namespace quorin::core::platform {

void WatchForTermination() {}

bool TakeTermination() { return false; }

}  // namespace quorin::core::platform
