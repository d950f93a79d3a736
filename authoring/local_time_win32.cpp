#include <time.h>

#include "authoring/local_time.h"

namespace quorin::core {

// The C runtime's reentrant form on Windows takes its arguments the other way round.
bool LocalCalendarTime(std::time_t moment, std::tm& out) {
    return ::localtime_s(&out, &moment) == 0;
}

}  // namespace quorin::core
