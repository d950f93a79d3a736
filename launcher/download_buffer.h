#pragma once
// Memory hints for the download's one large body buffer. Filling a fresh
// buffer of hundreds of megabytes page by page costs more than the transfer
// itself; large pages make it a few hundred faults instead of tens of
// thousands.

#include <cstddef>

namespace quorin::core::detail {

// Asks the system to back [data, data + size) with large pages where it can.
// A hint only: nothing changes when the system declines.
void AdviseLargeBuffer(void* data, std::size_t size);

}  // namespace quorin::core::detail
