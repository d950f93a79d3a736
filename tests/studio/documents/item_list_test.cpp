// Item-list files: the writer's text, the strict reader and the recent push.

#include "studio/documents/item_list.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorin::editor {
namespace {

using Items = std::vector<std::string>;

// Checks the text form of the item lists, a tag line followed by one quoted item per line, and the
// in-memory push of a recent entry. Read wraps a string in a stream for ReadItemList, and the
// tests look at both the result and the items left behind. The writer is held to its exact text
// and to a round trip through the reader.
bool Read(const std::string& text, const char* tag, std::size_t limit, Items& items) {
    std::istringstream in(text);
    return ReadItemList(in, tag, limit, items);
}

TEST(ItemListTest, StrictReading) {
    struct Case {
        const char* what;
        std::string text;
        // The most items a file may hold. Three items under a limit of 2 refuse the whole file; it
        // is not cut to the first two.
        std::size_t limit;
        bool ok;
        Items items;
    } cases[] = {
        {"tag alone", "QUORIN_RECENT_1\n", 8, true, {}},
        {"empty file", "", 8, false, {}},
        {"foreign tag", "OUTRA_1\n\"a\"\n", 8, false, {}},
        {"CR LF tag line", "QUORIN_RECENT_1\r\n\"a\"\n", 8, false, {}},
        {"CR on an item line", "QUORIN_RECENT_1\n\"a\"\r\n", 8, true, {"a"}},
        {"blank lines skipped", "QUORIN_RECENT_1\n\n\"a\"\n\n\"b\"\n", 8, true, {"a", "b"}},
        {"escapes", "QUORIN_RECENT_1\n\"a\\\"b\"\n\"c\\\\d\"\n", 8, true, {"a\"b", "c\\d"}},
        {"two quoted texts", "QUORIN_RECENT_1\n\"a\" \"b\"\n", 8, false, {}},
        {"no closing quote", "QUORIN_RECENT_1\n\"a\n", 8, false, {}},
        {"ends after a backslash", "QUORIN_RECENT_1\n\"a\\\n", 8, false, {}},
        {"blank before the quote", "QUORIN_RECENT_1\n \"a\"\n", 8, false, {}},
        {"empty item", "QUORIN_RECENT_1\n\"\"\n", 8, false, {}},
        {"control byte", "QUORIN_RECENT_1\n\"a\tb\"\n", 8, false, {}},
        {"repeated item", "QUORIN_RECENT_1\n\"a\"\n\"a\"\n", 8, false, {}},
        {"over the limit", "QUORIN_RECENT_1\n\"1\"\n\"2\"\n\"3\"\n", 2, false, {}},
        {"earlier form", "TESKA_RECENT_1\n\"a\"\n", 8, true, {"a"}},
        {"no final line feed", "QUORIN_RECENT_1\n\"a\"", 8, true, {"a"}},
        {"UTF-8 item", "QUORIN_RECENT_1\n\"mapas/praça.scene\"\n", 8, true, {"mapas/praça.scene"}},
    };
    for (const Case& c : cases) {
        // Starting from junk shows that the reader replaces the list, and that a refusal leaves it
        // empty even when earlier lines were good.
        Items items = {"lixo"};
        EXPECT_EQ(Read(c.text, kRecentTag, c.limit, items), c.ok) << c.what;
        EXPECT_EQ(items, c.items) << c.what;
    }
    Items items;
    // The earlier prefix is accepted for the favourites tag too, not just for the recent one.
    EXPECT_TRUE(Read("TESKA_FAVORITES_1\n\"pedra\"\n", kFavoritesTag, 256, items));
    // The line is well formed; only the item's length of 1025 bytes gets it refused.
    EXPECT_FALSE(Read(std::string("QUORIN_RECENT_1\n\"") + std::string(1025, 'a') + "\"\n",
                      kRecentTag, 8, items));
}

TEST(ItemListTest, WrittenListsReadBackAndBadItemsAreRefused) {
    const Items items = {"a\"b", "c\\d", "mapas/ilha.scene"};
    EXPECT_EQ(WriteItemList(kRecentTag, {"a\"b"}), "QUORIN_RECENT_1\n\"a\\\"b\"\n");
    Items back;
    ASSERT_TRUE(Read(WriteItemList(kRecentTag, items), kRecentTag, 8, back));
    EXPECT_EQ(back, items);
    // A line feed inside an item must not come back as a valid list.
    EXPECT_FALSE(Read(WriteItemList(kRecentTag, {"a\nb"}), kRecentTag, 8, back));
}

TEST(ItemListTest, PushRecent) {
    Items items = {"a", "b", "c"};
    // A known entry moves to the front and is not doubled.
    PushRecent(items, "b", 8);
    EXPECT_EQ(items, (Items{"b", "a", "c"}));
    // With a limit of 3 the push gives d, b, a, c and the last one, c, falls off.
    PushRecent(items, "d", 3);
    EXPECT_EQ(items, (Items{"d", "b", "a"}));
    // Too long, broken over lines, or empty: each of these pushes leaves the list as it was.
    PushRecent(items, std::string(1025, 'x'), 8);
    PushRecent(items, "linha\nquebrada", 8);
    PushRecent(items, "", 8);
    EXPECT_EQ(items, (Items{"d", "b", "a"}));
    // The argument refers to an element of the very list being reordered, so its text has to
    // survive the move: d, b, a becomes a, d, b.
    PushRecent(items, items.back(), 8);  // an entry of the list itself
    EXPECT_EQ(items, (Items{"a", "d", "b"}));
    // A limit of 0 drops even the entry just pushed.
    PushRecent(items, "e", 0);
    EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace quorin::editor
