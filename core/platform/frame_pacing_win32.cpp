#include <windows.h>

#include "core/platform/frame_pacing.h"

namespace quorin::core::platform {

void SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) return;
    ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace quorin::core::platform
