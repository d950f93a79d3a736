/*
 * Exercises the type table, the reference-counted heap and the functions that compare and print
 * values. Types are small integer ids, with the twelve built-in ones first, and composite types
 * are added behind them on request. Heap objects are addressed by index, start with one reference
 * and give their slot back when the last one is dropped, so the tests follow live counts, free
 * slots and kept storage through each step. The value tests then read those objects through
 * comparison and printing, including structures that contain themselves or grow too large to print
 * whole.
 */
#include "core/script/value.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/script/types.h"

namespace qs = quorin::core::script;
using qs::Kind;
using qs::Value;

TEST(TypeTable, BuiltinsLookupsAndNames) {
    qs::TypeTable table;
    // The ids 0 to 11 are fixed, and other tests write them as plain numbers.
    ASSERT_EQ(table.entries.size(), 12u);
    const char* names[] = {"?",      "nada",   "inteiro", "real",   "logico", "texto",
                           "vetor2", "vetor3", "cor",     "objeto", "corpo",  "som"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(table.Name(i), names[i]);
        EXPECT_EQ(table.At(i).decl, -1);
        EXPECT_EQ(table.At(i).space, -1);
    }
    // An id outside the table gives the unknown type and does not fail, at both ends of the range.
    EXPECT_EQ(table.At(-1).kind, Kind::None);
    EXPECT_EQ(table.At(12).name, "?");
    EXPECT_EQ(table.Name(-5), "?");

    EXPECT_EQ(table.List(2), 12);
    // Asking again for the same list type returns the same id, so two types can be compared by id
    // alone.
    EXPECT_EQ(table.List(2), 12);
    EXPECT_EQ(table.Dict(5, 2), 13);
    EXPECT_EQ(table.Name(13), "dicionario de texto para inteiro");
    // Key and value order matters: texto to inteiro is 13, inteiro to texto is 14.
    EXPECT_EQ(table.Dict(2, 5), 14);
    std::int32_t inner = table.List(3);
    EXPECT_EQ(table.Name(table.List(inner)), "lista de lista de real");
    EXPECT_EQ(table.Name(table.List(13)), "lista de dicionario de texto para inteiro");
    std::int32_t ponto = table.Record(0, "Ponto");
    // A record type is found by its declaration index; the second name is ignored and the first
    // one stays. Space below works in the same way.
    EXPECT_EQ(table.Record(0, "Outro"), ponto);
    EXPECT_EQ(table.Name(ponto), "Ponto");
    std::int32_t cores = table.Enum(0, "Cores");
    std::int32_t space = table.Space(3, "mapa.ambiente");
    EXPECT_EQ(table.Space(3, "x"), space);
    EXPECT_EQ(table.Name(space), "mapa.ambiente");

    // Comparable covers the numbers, logico, texto, the three handle types and enumerations.
    // Ordered is narrower, with just inteiro, real and texto among the ids tried.
    for (std::int32_t id : {2, 3, 4, 5, 9, 10, 11, cores}) EXPECT_TRUE(table.Comparable(id)) << id;
    for (std::int32_t id : {0, 1, 6, 7, 8, 12, 13, ponto, space})
        EXPECT_FALSE(table.Comparable(id)) << id;
    for (std::int32_t id : {2, 3, 5}) EXPECT_TRUE(table.Ordered(id));
    for (std::int32_t id : {4, 9, cores, 12}) EXPECT_FALSE(table.Ordered(id));
    // These are the types whose values live in the heap and need counting; vectors, colours and
    // enumerations carry their data in the value itself.
    for (std::int32_t id : {5, 12, 13, ponto}) EXPECT_TRUE(table.Reference(id));
    for (std::int32_t id : {2, 8, cores, space}) EXPECT_FALSE(table.Reference(id));

    // Trusted ids may still refer to themselves; the name stays finite.
    std::int32_t self = table.List(static_cast<std::int32_t>(table.entries.size()));
    EXPECT_NE(table.Name(self).find("?"), std::string::npos);
}

TEST(Heap, FreeListAndDrop) {
    qs::Heap heap;
    // Takes slots 0 to 7. The free list is then set by hand to control which slots come back.
    for (int i = 0; i < 8; ++i) heap.Take(Kind::Texto);
    heap.free = {4, 7};
    // The last free slot is used first: 7, then 4, and with none left the heap grows to slot 8.
    EXPECT_EQ(heap.Take(Kind::Lista), 7);
    EXPECT_EQ(heap.Take(Kind::Lista), 4);
    EXPECT_EQ(heap.Take(Kind::Lista), 8);
    // Counts calls and not slots: eight at the start plus three, though two of those reused a
    // slot.
    EXPECT_EQ(heap.taken, 11u);

    qs::Heap h;
    int a = h.NewText("a");
    int b = h.NewText("b");
    int list = h.NewList();
    // The list takes over the one reference each text was born with, so dropping the list is
    // enough to free all three.
    h.objects[list].items = {Value::Ref(Kind::Texto, a), Value::Ref(Kind::Texto, b)};
    EXPECT_EQ(h.live, 3u);
    h.Drop(Value::Ref(Kind::Lista, list));
    EXPECT_EQ(h.live, 0u);
    // The list is freed first, then its elements from the last to the first.
    EXPECT_EQ(h.free, (std::vector<std::int32_t>{list, b, a}));
    EXPECT_TRUE(h.objects[a].text.empty());

    qs::Heap shared;
    int t = shared.NewText("x");
    int l = shared.NewList();
    // The text now has two holders, the test and the list. Dropping the list takes away one, so
    // the text survives with a count of 1.
    shared.Retain(Value::Ref(Kind::Texto, t));
    shared.objects[l].items = {Value::Ref(Kind::Texto, t)};
    shared.Drop(Value::Ref(Kind::Lista, l));
    EXPECT_EQ(shared.live, 1u);
    EXPECT_EQ(shared.objects[t].refs, 1);
    shared.Drop(Value::Integer(3));  // not a reference: nothing happens
    EXPECT_EQ(shared.live, 1u);

    // A long chain is released without recursion.
    qs::Heap chain;
    int head = chain.NewList();
    int at = head;
    for (int i = 0; i < 200000; ++i) {
        // Objects are kept by index here because NewList can grow the heap, after which a
        // reference to an earlier object might no longer be valid.
        int next = chain.NewList();
        chain.objects[at].items.push_back(Value::Ref(Kind::Lista, next));
        at = next;
    }
    chain.Drop(Value::Ref(Kind::Lista, head));
    EXPECT_EQ(chain.live, 0u);
    // Takes a slot that the chain gave back. The declaration number is stored as given, and both
    // fields start as nada.
    int record = chain.NewRecord(3, 2);
    EXPECT_EQ(chain.objects[record].record, 3);
    EXPECT_EQ(chain.objects[record].items.size(), 2u);
    EXPECT_EQ(chain.objects[record].items[1].kind, Kind::Nada);
    chain.Clear();
    EXPECT_EQ(chain.live, 0u);
    EXPECT_TRUE(chain.objects.empty());
    // The head, 200000 further lists and one record. Clear empties the heap but leaves this
    // running total alone.
    EXPECT_EQ(chain.taken, 200002u);
}

TEST(Heap, FreedStorageIsReusedEmptyAndBounded) {
    qs::Heap heap;
    const int list = heap.NewList();
    heap.objects[static_cast<std::size_t>(list)].items.assign(1000, Value{});
    heap.Drop(Value::Ref(Kind::Lista, list));
    // The freed list keeps its storage for later use. The bound is a minimum, as a vector may
    // reserve more than it was asked for.
    EXPECT_GE(heap.keptBytes, 1000 * sizeof(Value));

    // The same slot comes back empty, as a fresh object, and its storage no
    // longer counts as kept.
    const int again = heap.NewDict();
    // It is the one free slot, so the dictionary must land where the list was, with nothing of the
    // list left in it.
    ASSERT_EQ(again, list);
    const qs::HeapObject& reused = heap.objects[static_cast<std::size_t>(again)];
    EXPECT_TRUE(reused.items.empty());
    EXPECT_TRUE(reused.keys.empty());
    EXPECT_EQ(reused.kind, Kind::Dicionario);
    EXPECT_EQ(reused.refs, 1);
    EXPECT_EQ(heap.keptBytes, 0u);
    heap.Drop(Value::Ref(Kind::Dicionario, again));

    // A burst of large lists is handed back beyond the ceiling.
    std::vector<int> lists;
    // 64 lists of 8192 values are 524288 values in total, all dropped in one go.
    for (int i = 0; i < 64; ++i) {
        lists.push_back(heap.NewList());
        heap.objects[static_cast<std::size_t>(lists.back())].items.assign(8192, Value{});
    }
    for (int index : lists) heap.Drop(Value::Ref(Kind::Lista, index));
    EXPECT_LE(heap.keptBytes, qs::Heap::MaxKeptBytes);
    std::size_t held = 0;
    // Adds up the real capacity of the freed objects, so the ceiling is tested on the memory
    // itself and not just on the heap's own tally.
    for (const qs::HeapObject& object : heap.objects) {
        held += (object.items.capacity() + object.keys.capacity()) * sizeof(Value);
    }
    EXPECT_LE(held, qs::Heap::MaxKeptBytes);
    EXPECT_EQ(heap.live, 0u);
}

TEST(Values, EqualityAndOrder) {
    qs::Heap heap;
    float nan = std::numeric_limits<float>::quiet_NaN();
    Value abc1 = Value::Ref(Kind::Texto, heap.NewText("abc"));
    Value abc2 = Value::Ref(Kind::Texto, heap.NewText("abc"));
    Value ab = Value::Ref(Kind::Texto, heap.NewText("ab"));
    Value upperB = Value::Ref(Kind::Texto, heap.NewText("B"));
    Value lowerA = Value::Ref(Kind::Texto, heap.NewText("a"));
    Value list = Value::Ref(Kind::Lista, heap.NewList());
    // Two nada values are not the same, and neither is a list and itself: sameness is answered for
    // comparable types and for vectors and colours.
    EXPECT_FALSE(qs::SameValue(heap, Value(), Value()));
    EXPECT_FALSE(qs::SameValue(heap, Value::RealOf(nan), Value::RealOf(nan)));
    EXPECT_TRUE(qs::SameValue(heap, Value::RealOf(0.0f), Value::RealOf(-0.0f)));
    // Texts are compared by content, since these are two separate heap objects.
    EXPECT_TRUE(qs::SameValue(heap, abc1, abc2));
    EXPECT_FALSE(qs::SameValue(heap, list, list));
    EXPECT_TRUE(qs::SameValue(heap, Value::Vector(Kind::Cor, 1, 2, 3, 4),
                              Value::Vector(Kind::Cor, 1, 2, 3, 4)));
    EXPECT_FALSE(qs::SameValue(heap, Value::Vector(Kind::Cor, 1, 2, 3, 4),
                               Value::Vector(Kind::Cor, 1, 2, 3, 5)));
    // A text that is the start of another comes first.
    EXPECT_EQ(qs::CompareValues(heap, ab, abc1), -1);
    // Texts are ordered by bytes and not by alphabet: "B" is 66 and "a" is 97.
    EXPECT_EQ(qs::CompareValues(heap, upperB, lowerA), -1);
    EXPECT_EQ(qs::CompareValues(heap, Value::Logical(false), Value::Logical(true)), -1);
    // NaN compares as 0 with a number although it is the same as nothing, so a result of 0 does
    // not imply SameValue.
    EXPECT_EQ(qs::CompareValues(heap, Value::RealOf(nan), Value::RealOf(1.0f)), 0);
    // The first number of an enumeration value decides before the second: 1 with 5 comes before 2
    // with 0.
    EXPECT_EQ(qs::CompareValues(heap, Value::EnumOf(1, 5), Value::EnumOf(2, 0)), -1);
    // Handles are ordered as unsigned numbers; read as signed, 0xFFFFFFFF would be -1 and come
    // first.
    EXPECT_EQ(qs::CompareValues(heap, Value::Handle(Kind::Objeto, 0xFFFFFFFFu),
                                Value::Handle(Kind::Objeto, 1)),
              1);
}

// Values of two kinds meet where the compiler does not stand between them (a
// dictionary read from a file): they order by kind and are never the same,
// whatever their payloads hold.
TEST(Values, DifferentKindsOrderByKindAndAreNeverTheSame) {
    qs::Heap heap;
    // One value of each kind, so the skip in the inner loop leaves out just a value paired with
    // itself. The other 210 pairs are tried both ways round, which also checks that swapping the
    // sides flips the sign.
    const std::vector<Value> values = {
        Value(),
        Value::Integer(7),
        Value::RealOf(1.0f),
        Value::Logical(true),
        Value::Ref(Kind::Texto, heap.NewText("a")),
        Value::Vector(Kind::Vetor2, 1, 2),
        // Payloads that a text or a list would take for a heap index far past the heap.
        Value::Vector(Kind::Vetor3, 1, 2, 3),
        Value::Vector(Kind::Cor, 255, 255, 255, 255),
        Value::Handle(Kind::Objeto, 0x7FFFFFFFu),
        Value::Handle(Kind::Corpo, 3),
        Value::Handle(Kind::Som, 3),
        Value::Ref(Kind::Lista, heap.NewList()),
        Value::Ref(Kind::Dicionario, heap.NewDict()),
        Value::Ref(Kind::Record, heap.NewRecord(0, 1)),
        Value::EnumOf(0, 7),
    };
    for (const Value& a : values) {
        for (const Value& b : values) {
            if (a.kind == b.kind) continue;
            SCOPED_TRACE(::testing::Message() << "kinds " << static_cast<int>(a.kind) << " and "
                                              << static_cast<int>(b.kind));
            EXPECT_EQ(qs::CompareValues(heap, a, b), a.kind < b.kind ? -1 : 1);
            EXPECT_FALSE(qs::SameValue(heap, a, b));
        }
    }
    // An integer and an enumeration value with the same 64 bits are still two kinds.
    EXPECT_EQ(qs::CompareValues(heap, Value::Integer(7), Value::EnumOf(0, 7)), -1);
    // Drop ignores the values that hold no reference, so the whole list can be passed through it.
    for (const Value& v : values) heap.Drop(v);
}

TEST(Values, TextForms) {
    qs::Heap heap;
    EXPECT_EQ(qs::ValueToText(heap, Value::Logical(true)), "verdadeiro");
    EXPECT_EQ(qs::ValueToText(heap, Value()), "nada");
    // Numbers are printed without needless decimals: 1.5 stays, while -2.0 becomes -2.
    EXPECT_EQ(qs::ValueToText(heap, Value::Vector(Kind::Vetor2, 1.5f, -2.0f)), "vetor2(1.5, -2)");
    EXPECT_EQ(qs::ValueToText(heap, Value::Vector(Kind::Cor, 255, 255, 255, 255)),
              "cor(255, 255, 255, 255)");
    EXPECT_EQ(qs::ValueToText(heap, Value::Handle(Kind::Objeto, 7)), "objeto(7)");
    EXPECT_EQ(qs::ValueToText(heap, Value::Handle(Kind::Som, 0xFFFFFFFFu)), "som(4294967295)");
    // Printing has no access to the enumeration's names, so it shows the raw 64 bits: 2 in the
    // upper half and 1 in the lower, 2 * 4294967296 + 1.
    EXPECT_EQ(qs::ValueToText(heap, Value::EnumOf(2, 1)), "8589934593");
    Value none;
    // Set by hand because a default value is nada, which is a kind of its own and prints as a
    // word.
    none.kind = Kind::None;
    EXPECT_EQ(qs::ValueToText(heap, none), "?");

    int list = heap.NewList();
    EXPECT_EQ(qs::ValueToText(heap, Value::Ref(Kind::Lista, list)), "[]");
    heap.objects[list].items = {Value::Ref(Kind::Texto, heap.NewText("a")),
                                Value::Ref(Kind::Texto, heap.NewText("b"))};
    EXPECT_EQ(qs::ValueToText(heap, Value::Ref(Kind::Lista, list)), "[a, b]");
    int record = heap.NewRecord(0, 2);
    heap.objects[record].items = {Value::Integer(1), Value::Ref(Kind::Texto, heap.NewText("x"))};
    EXPECT_EQ(qs::ValueToText(heap, Value::Ref(Kind::Record, record)), "{1, x}");
    int dict = heap.NewDict();
    // An empty dictionary prints exactly like an empty list.
    EXPECT_EQ(qs::ValueToText(heap, Value::Ref(Kind::Dicionario, dict)), "[]");
    // Keys and values are two parallel vectors, paired by position.
    heap.objects[dict].keys = {Value::Integer(1), Value::Integer(2)};
    heap.objects[dict].items = {Value::RealOf(0.5f), Value::Logical(false)};
    EXPECT_EQ(qs::ValueToText(heap, Value::Ref(Kind::Dicionario, dict)), "[1: 0.5, 2: falso]");
}

TEST(Values, CyclicAndDeepStructuresEnd) {
    qs::Heap heap;
    // A record that reaches itself through a list field.
    int record = heap.NewRecord(0, 1);
    int list = heap.NewList();
    heap.objects[record].items[0] = Value::Ref(Kind::Lista, list);
    heap.objects[list].items = {Value::Ref(Kind::Record, record), Value::Ref(Kind::Record, record)};
    // Printing enters the record and then the list, and finds the same record still open. Each of
    // the list's two entries therefore becomes a marker.
    EXPECT_EQ(qs::ValueToText(heap, Value::Ref(Kind::Record, record)), "{[..., ...]}");

    // Deeper than the bound: the part beyond it is the marker.
    int head = heap.NewList();
    int at = head;
    for (int i = 0; i < 100; ++i) {
        int next = heap.NewList();
        heap.objects[at].items = {Value::Ref(Kind::Lista, next)};
        at = next;
    }
    std::string text = qs::ValueToText(heap, Value::Ref(Kind::Lista, head));
    // The chain has 101 lists. The first 64 are opened, the next one is replaced by the marker,
    // and the open ones are then closed as usual.
    EXPECT_EQ(text, std::string(64, '[') + "..." + std::string(64, ']'));

    // A shared structure that doubles per level is cut at the size bound.
    int level = heap.NewList();
    heap.objects[level].items = {Value::Integer(123456789), Value::Integer(987654321)};
    // Both entries of a new list point at the level below, so the 40 steps add just 40 objects,
    // while the full text would repeat the first list 2^40 times.
    for (int i = 0; i < 40; ++i) {
        int up = heap.NewList();
        heap.objects[up].items = {Value::Ref(Kind::Lista, level), Value::Ref(Kind::Lista, level)};
        level = up;
    }
    std::string huge = qs::ValueToText(heap, Value::Ref(Kind::Lista, level));
    // The extra 32 bytes leave room for the last piece written and the marker. Unlike the depth
    // cut, this one ends the text at the marker, with no closing brackets after it.
    EXPECT_LE(huge.size(), qs::MaxTextBytes + 32);
    EXPECT_EQ(huge.substr(huge.size() - 3), "...");
}
