/*
 * Turns the steady clock's reading into seconds as a double, through a whole count of nanoseconds.
 */
#include "core/runtime/clocks.h"

#include <chrono>

namespace quorin::core {

double SystemClock::Now() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return static_cast<double>(ns) / 1000000000.0;
}

}  // namespace quorin::core
