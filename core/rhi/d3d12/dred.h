#pragma once
// The text of a device-removal report that needs no device: which operations
// of a stopped command list surround the one that did not finish.

#include <cstdint>
#include <string>

namespace quorin::core::rhi::d3d12 {

// The operation codes around `last` (the index of the operation that did not
// finish) of a list of `count` operations: from three before it to seven
// after it, each as " %u", the unfinished one as " [%u]"; it stops once the
// text passes 243 bytes and never exceeds 255, so it fits a log line.
// A null `operations` gives an empty text.
std::string BreadcrumbText(const std::uint32_t* operations, std::uint32_t count,
                           std::uint32_t last);

}  // namespace quorin::core::rhi::d3d12
