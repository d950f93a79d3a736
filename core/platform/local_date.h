#pragma once
// Today's date on the local calendar, as stamped into files people read.

#include <string>

namespace quorin::core::platform {

// "YYYY-MM-DD" with leading zeros, or empty text when the local time cannot be had.
std::string LocalDateText();

}  // namespace quorin::core::platform
