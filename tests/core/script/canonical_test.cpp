/*
 * Checks the named records in which a script machine's state and single values are written out
 * canonically. A CanonicalWriter with recordFields set keeps each record, and the tests compare
 * names, order and count, and now and then a value. Values are made directly on the machine's
 * heap, so the test owns their references and has to drop them before it checks that nothing is
 * left alive.
 */
#include "core/script/canonical.h"

#include <gtest/gtest.h>

#include "core/script/number.h"

namespace qs = quorin::core::script;
using qs::Kind;
using qs::Value;

namespace {

// "name=value" for every record the writer kept, in order.
std::vector<std::string> Records(const quorin::core::CanonicalWriter& w) {
    std::vector<std::string> out;
    for (const auto& field : w.fields) out.push_back(field.name + "=" + field.text);
    return out;
}

}  // namespace

TEST(Canonical, MachineLevelRecords) {
    qs::Program program;
    program.module = "jogo";
    program.globals.push_back({"brilho", 3, qs::GlobalCategory::Visual, false});
    qs::Vm vm(program);
    quorin::core::CanonicalWriter w;
    w.recordFields = true;
    qs::WriteScriptState(vm, w, "script");
    // The program has a Visual global, yet only the four names below and a second generator word
    // are written: "brilho" adds no record.
    ASSERT_EQ(w.fields.size(), 5u);
    EXPECT_EQ(w.sections.size(), 1u);
    EXPECT_EQ(w.fields[0].name, "formato");
    EXPECT_EQ(w.fields[1].name, "modulo");
    EXPECT_EQ(w.fields[2].name, "programa");
    EXPECT_EQ(w.fields[3].name, "aleatorio_estado");
    EXPECT_EQ(w.fields[3].value, 0u);
    EXPECT_EQ(w.fields[4].value, 1u);

    // Seeding with two zeros is not the same as not seeding: the last word goes from 1 to 11.
    vm.SeedRandom(0, 0);
    quorin::core::CanonicalWriter seeded;
    seeded.recordFields = true;
    // A null section name writes the same records without opening a section.
    qs::WriteScriptState(vm, seeded, nullptr);
    EXPECT_TRUE(seeded.sections.empty());
    EXPECT_EQ(seeded.fields[4].value, 11u);
}

TEST(Canonical, ValuesByKind) {
    qs::Program program;
    program.records.push_back({"jogador", {"vida", "nome"}, {2, 5}, -1});
    qs::Vm vm(program);
    Value a = Value::Ref(Kind::Texto, vm.heap.NewText("a"));
    Value b = Value::Ref(Kind::Texto, vm.heap.NewText("b"));
    Value items[2] = {a, b};
    Value list = vm.NewList(items, 2);
    Value dict = Value::Ref(Kind::Dicionario, vm.heap.NewDict());
    // Keys and items are parallel arrays, so a hand-made entry has to push to both.
    vm.heap.objects[static_cast<std::size_t>(dict.ref)].keys.push_back(Value::Integer(4));
    vm.heap.objects[static_cast<std::size_t>(dict.ref)].items.push_back(Value::Logical(true));
    // The record and the list each hold their own references to the two texts, which is why a and
    // b are still dropped separately at the end.
    Value player = vm.NewRecord(0, items, 2);
    // A plain copy of the handle takes no reference, so stray points at the same object as player
    // and must not be dropped as well.
    Value stray = player;

    quorin::core::CanonicalWriter w;
    w.recordFields = true;
    qs::WriteScriptValue(w, program, vm.heap, "lista", list);
    qs::WriteScriptValue(w, program, vm.heap, "d", dict);
    // The two components of a Vetor2 are named x and z; there is no y.
    qs::WriteScriptValue(w, program, vm.heap, "v", Value::Vector(Kind::Vetor2, 1, 2));
    qs::WriteScriptValue(w, program, vm.heap, "nada", Value());
    std::vector<std::string> names;
    for (const auto& field : w.fields) names.push_back(field.name);
    EXPECT_EQ(names, (std::vector<std::string>{"lista.n", "lista[0]", "lista[1]", "d.n",
                                               "d[0].chave", "d[0]", "v.x", "v.z", "nada"}));
    EXPECT_EQ(Records(w)[1], "lista[0]=" + w.fields[1].text);

    // A record of a known declaration uses field names; of an unknown one, positions.
    quorin::core::CanonicalWriter r;
    r.recordFields = true;
    qs::WriteScriptValue(r, program, vm.heap, "jogador", player);
    // No record 7 is declared, so the writer has no field names to use. The change also reaches
    // player, since both share the object, and is undone after the write.
    vm.heap.objects[static_cast<std::size_t>(stray.ref)].record = 7;
    qs::WriteScriptValue(r, program, vm.heap, "jogador", stray);
    vm.heap.objects[static_cast<std::size_t>(stray.ref)].record = 0;
    names.clear();
    for (const auto& field : r.fields) names.push_back(field.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"jogador.vida", "jogador.nome", "jogador.0", "jogador.1"}));

    // 65 nested lists: the innermost content becomes "<profundo>".
    Value inner = vm.NewList(nullptr, 0);
    // Each turn wraps the list once more. The new outer list holds its own reference, so the old
    // handle can be dropped at once.
    for (int i = 0; i < 65; ++i) {
        Value outer = vm.NewList(&inner, 1);
        vm.heap.Drop(inner);
        inner = outer;
    }
    quorin::core::CanonicalWriter deep;
    deep.recordFields = true;
    qs::WriteScriptValue(deep, program, vm.heap, "x", inner);
    ASSERT_FALSE(deep.fields.empty());
    EXPECT_EQ(deep.fields.back().kind, 's');
    // The empty list wrapped 65 times makes 66 lists. The outer 65 each write their count, and the
    // empty one at the bottom becomes the marker instead of a count of 0.
    EXPECT_EQ(deep.fields.size(), 66u);  // 65 counts, then the marker

    for (Value v : {a, b, list, dict, player, inner}) vm.heap.Drop(v);
    // Any reference dropped too few times, here or by the heap when it frees a container, would
    // leave an object alive.
    EXPECT_EQ(vm.heap.live, 0u);
}
