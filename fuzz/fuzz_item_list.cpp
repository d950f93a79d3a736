// The editor's item-list reader on arbitrary bytes: whatever it accepts holds
// only valid, distinct items within the limit, and comes back unchanged from
// a write and a second read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "studio/documents/item_list.h"

using namespace quorin::editor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t limit = size > 0 ? data[0] % 12 : 8;
    std::istringstream in(text);
    std::vector<std::string> items;
    if (!ReadItemList(in, kRecentTag, limit, items)) {
        if (!items.empty()) std::abort();
        return 0;
    }
    if (items.size() > limit) std::abort();
    if (std::set<std::string>(items.begin(), items.end()).size() != items.size()) std::abort();
    for (const std::string& item : items) {
        if (item.empty() || item.size() > 1024) std::abort();
        for (unsigned char c : item) {
            if (c < 32 || c == 127) std::abort();
        }
    }
    std::istringstream again(WriteItemList(kRecentTag, items));
    std::vector<std::string> back;
    if (!ReadItemList(again, kRecentTag, limit, back) || back != items) std::abort();
    // A push keeps the rules.
    if (!items.empty()) {
        PushRecent(items, items.back(), limit);
        if (items.size() > limit) std::abort();
    }
    return 0;
}
