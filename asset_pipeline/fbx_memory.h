#pragma once
// Sizing of the large arrays an FBX import fills: a mesh of a million
// triangles writes about a hundred megabytes of fresh memory, and on Linux
// the cost of first touching it page by page outweighs the work done in it.
// Arrays of several megabytes are therefore marked for large pages before
// their first write. The mark is only a hint to the system: contents and
// results never depend on it. No state; any thread.

#include <cstddef>
#include <vector>

#include "core/foundation/large_pages.h"

namespace quorin::core::fbx {

// Below this an array is left to the allocator as it is.
inline constexpr std::size_t kLargePageArrayBytes = 4u << 20;

// Resizes an empty `values` to `count` elements (value-initialised), marking
// its storage for large pages first when it is large.
template <typename T>
void ResizeLarge(std::vector<T>& values, std::size_t count) {
    if (values.empty() && count * sizeof(T) >= kLargePageArrayBytes) {
        values.reserve(count);
        platform::PreferLargePages(values.data(), count * sizeof(T));
    }
    values.resize(count);
}

// Reserves room for `count` elements in an empty `values`, marked the same way.
template <typename T>
void ReserveLarge(std::vector<T>& values, std::size_t count) {
    if (values.empty() && values.capacity() < count) {
        values.reserve(count);
        if (count * sizeof(T) >= kLargePageArrayBytes) {
            platform::PreferLargePages(values.data(), count * sizeof(T));
        }
    }
}

}  // namespace quorin::core::fbx
