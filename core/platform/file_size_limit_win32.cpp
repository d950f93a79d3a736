// A write past a quota fails with its error here: there is no signal to
// keep from ending the program.

#include "core/platform/file_size_limit.h"

namespace quorin::core::platform {

void KeepRunningPastTheFileSizeLimit() {}

}  // namespace quorin::core::platform
