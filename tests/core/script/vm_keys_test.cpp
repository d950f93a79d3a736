// The machine's key search must stop where a walk from the first key stops,
// also for a key of another kind than the stored ones, which a dictionary
// read from a file can hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/vm.h"

namespace quorin::test::script {
namespace {

namespace qs = quorin::core::script;
using qs::Kind;
using qs::Value;

// Where a walk from the first key stops, and whether a same value is there.
qs::KeyPlace Walk(const qs::Heap& heap, const qs::HeapObject& dict, const Value& key) {
    for (std::size_t i = 0; i < dict.keys.size(); ++i) {
        const int order = qs::CompareValues(heap, dict.keys[i], key);
        if (order >= 0) return qs::KeyPlace{i, order};
    }
    return qs::KeyPlace{dict.keys.size(), 1};
}

std::size_t WalkSame(const qs::Heap& heap, const qs::HeapObject& dict, const Value& key) {
    for (std::size_t i = 0; i < dict.keys.size(); ++i) {
        if (qs::SameValue(heap, dict.keys[i], key)) return i;
    }
    return dict.keys.size();
}

TEST(KeySearch, KeysOfAnotherKindStopWhereTheWalkStops) {
    qs::Heap heap;
    struct Case {
        const char* name;
        std::vector<Value> keys;  // ascending
    };
    std::vector<Value> texts;
    // Enough texts that the search keeps its slots by hash.
    for (char c = 'a'; c <= 't'; ++c) {
        texts.push_back(Value::Ref(Kind::Texto, heap.NewText(std::string(1, c))));
    }
    std::vector<Value> integers;
    for (int i = 0; i < 20; ++i) integers.push_back(Value::Integer(i));
    std::vector<Value> mixed = {Value::Integer(7), Value::Ref(Kind::Texto, heap.NewText("a")),
                                Value::Vector(Kind::Vetor3, 1, 2, 3), Value::EnumOf(0, 2)};
    const std::vector<Case> cases = {{"texts", texts}, {"integers", integers}, {"mixed", mixed}};
    const std::vector<Value> sought = {
        Value(),
        Value::Integer(7),
        Value::Integer(30),
        Value::RealOf(2.0f),
        Value::Ref(Kind::Texto, heap.NewText("a")),
        Value::Ref(Kind::Texto, heap.NewText("k")),
        Value::Vector(Kind::Vetor3, 1, 2, 3),
        Value::Vector(Kind::Vetor3, 1.0e9f, 2, 3),
        Value::EnumOf(0, 7),
        Value::EnumOf(0, 2),
        Value::Handle(Kind::Som, 7),
    };
    for (const Case& c : cases) {
        qs::HeapObject dict;
        dict.kind = Kind::Dicionario;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            heap.Retain(c.keys[i]);
            const qs::KeyPlace place = qs::SearchKeyPlace(heap, dict, c.keys[i]);
            ASSERT_EQ(place.at, i) << c.name;
            qs::InsertKey(dict, place.at, c.keys[i], Value::Integer(static_cast<std::int64_t>(i)));
        }
        // Twice: the second round meets the hints and slots the first one left.
        for (int round = 0; round < 2; ++round) {
            for (const Value& key : sought) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", kind " << static_cast<int>(key.kind) << ", round "
                             << round);
                const qs::KeyPlace walked = Walk(heap, dict, key);
                const qs::KeyPlace found = qs::SearchKeyPlace(heap, dict, key);
                EXPECT_EQ(found.at, walked.at);
                EXPECT_EQ(found.order, walked.order);
                const qs::KeyPlace fromLast = qs::SearchKeyPlaceFromLast(heap, dict, key);
                EXPECT_EQ(fromLast.at, walked.at);
                EXPECT_EQ(fromLast.order, walked.order);
                EXPECT_EQ(qs::SearchSameKey(heap, dict, key), WalkSame(heap, dict, key));
                EXPECT_EQ(qs::FindSameKey(heap, dict, key), WalkSame(heap, dict, key));
            }
        }
        for (const Value& key : dict.keys) heap.Drop(key);
    }
    for (const Value& v : texts) heap.Drop(v);
    for (const Value& v : mixed) heap.Drop(v);
    for (const Value& v : sought) heap.Drop(v);
    EXPECT_EQ(heap.live, 0u);
}

// Integer keys with gaps between them, sought at every integer around and
// between them in a scattered order, so that the remembered position rarely
// holds the key: each search must stop where the walk stops.
TEST(KeySearch, IntegerKeysSoughtAtRandomStopWhereTheWalkStops) {
    qs::Heap heap;
    for (const int count : {1, 2, 3, 64}) {
        qs::HeapObject dict;
        dict.kind = Kind::Dicionario;
        for (int i = 0; i < count; ++i) {
            const Value key = Value::Integer(std::int64_t{i} * 7);
            const qs::KeyPlace place = qs::SearchKeyPlace(heap, dict, key);
            ASSERT_EQ(place.at, static_cast<std::size_t>(i)) << count;
            qs::InsertKey(dict, place.at, key, Value::Integer(i), place.order);
        }
        const std::int64_t span = std::int64_t{count} * 7 + 2;
        std::int64_t x = 12345;
        for (std::int64_t n = 0; n < 4 * span; ++n) {
            x = (x * 1103515245 + 12345) % 2147483648;
            const Value key = Value::Integer(x / 65536 % span - 1);
            SCOPED_TRACE(::testing::Message() << count << " keys, sought " << key.integer);
            const qs::KeyPlace walked = Walk(heap, dict, key);
            const qs::KeyPlace found = qs::SearchKeyPlace(heap, dict, key);
            EXPECT_EQ(found.at, walked.at);
            EXPECT_EQ(found.order, walked.order);
            EXPECT_EQ(qs::SearchSameKey(heap, dict, key), WalkSame(heap, dict, key));
        }
    }
}

}  // namespace
}  // namespace quorin::test::script
