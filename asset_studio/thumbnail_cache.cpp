/*
 * Matches picture requests to a bounded set of slots. A Request that misses queues its key, Next
 * takes one key out, and Place gives that key a slot, after which the same Request hits. Ages are
 * measured against frame, which this code only reads, so its owner must advance it for requests to
 * go stale and slots to become evictable.
 */
#include "asset_studio/thumbnail_cache.h"

namespace quorin::editor {

int ThumbnailCache::Request(const ThumbnailKey& key, bool prefetch) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].ready && slots[i].key == key) {
            slots[i].lastUsed = frame;
            return static_cast<int>(i);
        }
    }
    for (Pending& p : pending) {
        if (p.key == key) {
            p.lastRequested = frame;
            p.prefetch = p.prefetch && prefetch;  // once urgent, always urgent
            return -1;
        }
    }
    pending.push_back(Pending{key, frame, prefetch});
    return -1;
}

bool ThumbnailCache::Next(ThumbnailKey& key) {
    std::deque<Pending> kept;
    for (const Pending& p : pending) {
        // Added on the left because frame - 1 would wrap at frame 0. At frame 10 a request from 9
        // stays and one from 8 goes.
        if (p.lastRequested + 1 >= frame) kept.push_back(p);
    }
    pending.swap(kept);
    if (pending.empty()) return false;
    // Among equals the earliest queued wins, as only a strictly better one replaces it.
    std::size_t best = 0;
    for (std::size_t i = 1; i < pending.size(); ++i) {
        const Pending& a = pending[i];
        const Pending& b = pending[best];
        if (a.prefetch != b.prefetch) {
            if (!a.prefetch) best = i;
        } else if (a.lastRequested > b.lastRequested) {
            best = i;
        }
    }
    key = pending[best].key;
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(best));
    return true;
}

int ThumbnailCache::Place(const ThumbnailKey& key) {
    if (capacity <= 0) return -1;
    int taken = -1;
    for (std::size_t i = 0; i < slots.size() && taken < 0; ++i) {
        if (!slots[i].ready) taken = static_cast<int>(i);
    }
    if (taken < 0 && static_cast<int>(slots.size()) < capacity) {
        slots.emplace_back();
        taken = static_cast<int>(slots.size()) - 1;
    }
    if (taken < 0) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].lastUsed >= frame) continue;
            if (taken < 0 || slots[i].lastUsed < slots[taken].lastUsed) taken = static_cast<int>(i);
        }
        // Next has already removed the key from the queue, so a refused picture needs a new
        // Request.
        if (taken < 0) return -1;
    }
    Slot& slot = slots[static_cast<std::size_t>(taken)];
    slot.key = key;
    slot.ready = true;
    slot.lastUsed = frame;
    return taken;
}

int ThumbnailCache::Ready() const {
    int n = 0;
    for (const Slot& s : slots) n += s.ready ? 1 : 0;
    return n;
}

void ThumbnailCache::Clear() {
    for (Slot& s : slots) s = Slot{};
    pending.clear();
}

}  // namespace quorin::editor
