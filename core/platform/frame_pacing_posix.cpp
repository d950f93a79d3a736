#include <cerrno>
#include <ctime>

#include "core/platform/frame_pacing.h"

namespace quorin::core::platform {

void SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec wait{};
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal cuts the sleep short; sleep the rest.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
    }
}

}  // namespace quorin::core::platform
