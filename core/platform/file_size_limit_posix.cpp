/*
 * Ignoring SIGXFSZ covers the whole process, threads started later included.
 */
#include <csignal>

#include "core/platform/file_size_limit.h"

namespace quorin::core::platform {

void KeepRunningPastTheFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quorin::core::platform
