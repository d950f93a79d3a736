#pragma once
// The one step of sending an item to the trash that differs per operating
// system; one source per system defines it. Private to the recycle bin.

#include <filesystem>

namespace quorin::core::platform::trash {

// The system's name as a refusal names it ("Linux", "Windows").
extern const char* const kSystemName;

// Moves `item` (absolute, normalised, never a root) into the trash; false when
// the system refused, the item then left where it was.
bool MoveItem(const std::filesystem::path& item);

}  // namespace quorin::core::platform::trash
