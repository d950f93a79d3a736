#pragma once
// The local calendar time of a moment, as the operating system's time zone
// rules give it. Reentrant: nothing is shared between callers.

#include <ctime>

namespace quorin::core {

// False when the system cannot convert the moment.
bool LocalCalendarTime(std::time_t moment, std::tm& out);

}  // namespace quorin::core
