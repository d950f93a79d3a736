/*
 * Wraps the POSIX localtime_r call, turning its null result into false.
 */
#include <time.h>

#include "authoring/local_time.h"

namespace quorin::core {

bool LocalCalendarTime(std::time_t moment, std::tm& out) {
    return ::localtime_r(&moment, &out) != nullptr;
}

}  // namespace quorin::core
