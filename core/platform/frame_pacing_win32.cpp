// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

#include "core/platform/frame_pacing.h"

namespace quorin::core::platform {

void SleepMilliseconds(int milliseconds) {
    // The default 15.6 ms tick would turn a 5 ms wait into 15; the 1 ms
    // period is asked for once and kept for the life of the process.
    static const bool finePeriod = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)finePeriod;
    if (milliseconds <= 0) return;
    ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace quorin::core::platform
