#pragma once
// Item lists: the small ordered lists of texts the editor keeps in its
// project's maps folder (recent maps, favourite and recent assets). A tag
// line, then one double-quoted item per line with '"' and '\' escaped by a
// backslash. The reader is strict: a list it refuses is left untouched by the
// callers and not written again while the editor runs. No file access here.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::editor {

inline constexpr const char* kRecentTag = "QUORIN_RECENT_1";
inline constexpr const char* kFavoritesTag = "QUORIN_FAVORITES_1";

// The whole file text; items are written as they are.
std::string WriteItemList(std::string_view tag, const std::vector<std::string>& items);
// True when the whole input is a list of `tag` (or its earlier form) with at
// most `limit` distinct valid items; `items` stays empty otherwise.
bool ReadItemList(std::istream& in, std::string_view tag, std::size_t limit,
                  std::vector<std::string>& items);
// Moves `item` to the front, drops its repeats and cuts to `limit`; a bad
// item (empty, over 1024 bytes, control bytes) leaves the list as it was.
void PushRecent(std::vector<std::string>& items, const std::string& item, std::size_t limit);

}  // namespace quorin::editor
