// The thumbnail cache frame by frame: ready slots answered at once, urgent
// requests before prefetch ones, stale requests dropped after two frames,
// and least recently used slots evicted only when not drawn this frame.
#include "asset_studio/thumbnail_cache.h"

#include <gtest/gtest.h>

namespace quorin::editor {
namespace {

ThumbnailKey Key(int entry) {
    ThumbnailKey k;
    k.entry = entry;
    k.content = 100 + static_cast<std::uint64_t>(entry);
    k.width = 48;
    k.height = 36;
    return k;
}

TEST(ThumbnailCache, ReadySlotsAnswerAtOnceAndQueueNothing) {
    ThumbnailCache c;
    c.frame = 1;
    EXPECT_EQ(c.Request(Key(1), false), -1);
    ThumbnailKey next;
    ASSERT_TRUE(c.Next(next));
    EXPECT_EQ(next, Key(1));
    EXPECT_EQ(c.Place(next), 0);
    c.frame = 2;
    EXPECT_EQ(c.Request(Key(1), false), 0);
    EXPECT_EQ(c.slots[0].lastUsed, 2u);
    EXPECT_TRUE(c.pending.empty());
    EXPECT_EQ(c.Ready(), 1);
    // Another size is another key.
    ThumbnailKey bigger = Key(1);
    bigger.width = 96;
    EXPECT_EQ(c.Request(bigger, false), -1);
    c.Clear();
    EXPECT_EQ(c.Ready(), 0);
    EXPECT_EQ(c.slots.size(), 1u);
    EXPECT_EQ(c.slots[0].key.entry, -1);
    EXPECT_TRUE(c.pending.empty());
}

TEST(ThumbnailCache, UrgentBeforePrefetchAndStaleRequestsDrop) {
    ThumbnailCache c;
    // Prefetch, then urgent, then prefetch again: it stays urgent.
    c.frame = 1;
    c.Request(Key(1), true);
    c.Request(Key(1), false);
    c.Request(Key(1), true);
    EXPECT_FALSE(c.pending.front().prefetch);

    ThumbnailCache d;
    d.frame = 6;
    d.Request(Key(1), false);
    d.frame = 7;
    d.Request(Key(2), true);
    ThumbnailKey next;
    ASSERT_TRUE(d.Next(next));
    EXPECT_EQ(next, Key(1));
    ASSERT_TRUE(d.Next(next));
    EXPECT_EQ(next, Key(2));
    EXPECT_FALSE(d.Next(next));

    // Among urgent requests the newest goes first; on a tie, the older one.
    ThumbnailCache e;
    e.frame = 4;
    e.Request(Key(1), false);
    e.Request(Key(2), false);
    e.frame = 5;
    e.Request(Key(3), false);
    ASSERT_TRUE(e.Next(next));
    EXPECT_EQ(next, Key(3));
    ASSERT_TRUE(e.Next(next));
    EXPECT_EQ(next, Key(1));

    // Requested in frame 3 only: still served in frame 4, dropped in frame 5.
    ThumbnailCache f;
    f.frame = 3;
    f.Request(Key(1), false);
    f.frame = 4;
    EXPECT_TRUE(f.Next(next));
    f.frame = 3;
    f.Request(Key(1), false);
    f.frame = 5;
    EXPECT_FALSE(f.Next(next));
    EXPECT_TRUE(f.pending.empty());
}

TEST(ThumbnailCache, AFullCacheEvictsOnlyWhatThisFrameDidNotDraw) {
    ThumbnailCache c;
    c.frame = 10;
    for (int i = 0; i < 160; ++i) ASSERT_EQ(c.Place(Key(i)), i);
    EXPECT_EQ(c.Place(Key(500)), -1);
    c.slots[37].lastUsed = 9;
    c.slots[12].lastUsed = 9;
    EXPECT_EQ(c.Place(Key(500)), 12);  // the lowest slot on a tie
    EXPECT_EQ(c.slots[12].key, Key(500));
    EXPECT_EQ(c.Place(Key(501)), 37);
    EXPECT_EQ(c.Place(Key(502)), -1);
    c.capacity = 0;
    EXPECT_EQ(c.Place(Key(503)), -1);
}

}  // namespace
}  // namespace quorin::editor
