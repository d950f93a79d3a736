#pragma once
// Which library pictures are still wanted and which of at most 160 slots a
// finished picture goes into. The library panel asks for each row it draws
// (and, as prefetch, the rows just beyond); a request not repeated for two
// frames is dropped; urgent requests are served before prefetch ones, newest
// first; a full cache evicts the least recently used slot that was not drawn
// in this frame. Plain data, main thread only.

#include <cstdint>
#include <deque>
#include <vector>

namespace quorin::editor {

struct ThumbnailKey {
    std::int32_t entry = -1;
    std::int32_t generation = 0;  // the entry's load generation when it must be shot afresh
    std::uint64_t content = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const ThumbnailKey&) const = default;
};

class ThumbnailCache {
public:
    struct Slot {
        ThumbnailKey key;
        bool ready = false;
        std::uint64_t lastUsed = 0;
    };
    struct Pending {
        ThumbnailKey key;
        std::uint64_t lastRequested = 0;
        bool prefetch = false;
    };

    // The ready slot of the key (used in this frame), else -1 after queueing
    // or refreshing the request.
    int Request(const ThumbnailKey& key, bool prefetch);
    // Drops stale requests; false when none is left, else takes the next out.
    bool Next(ThumbnailKey& key);
    // The slot that now holds the key, or -1 when none may be taken.
    int Place(const ThumbnailKey& key);
    int Ready() const;
    void Clear();

    int capacity = 160;
    std::vector<Slot> slots;
    std::deque<Pending> pending;
    std::uint64_t frame = 0;
};

}  // namespace quorin::editor
