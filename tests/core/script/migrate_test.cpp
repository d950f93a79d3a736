/*
 * Checks how qs::MigrateState moves the estado globals of one qs::Vm into another built from a
 * changed program. Each test describes the programs as Spec values, turns them into qs::Program
 * with Build, fills the old machine's globals by hand, and then looks at the new machine's
 * globals, its count of live heap objects and the returned report. No script is parsed, so record,
 * field and enumeration tables can be shaped at will to differ between the two sides.
 */
#include "core/script/migrate.h"

#include <gtest/gtest.h>

#include <functional>

namespace qs = quorin::core::script;
using qs::Kind;
using qs::Value;

namespace {

// A program built by hand: records, enumerations and globals.
struct Spec {
    // Positions in these two vectors are the indices that RecordList and EnumType pass on, so
    // reordering an entry changes what a global's type refers to.
    std::vector<qs::RecordInfo> records;
    std::vector<qs::EnumInfo> enums;
    // name, type builder, category
    std::vector<
        std::tuple<std::string, std::function<std::int32_t(qs::Program&)>, qs::GlobalCategory>>
        globals;
};

// Each type builder runs against the program under construction, because list, record and
// enumeration types are created in that program's own type table. Globals are pushed in the order
// of the spec, which is why the tests can address spec entry i as globals[i] of the machine.
qs::Program Build(const Spec& spec) {
    qs::Program p;
    p.records = spec.records;
    p.enums = spec.enums;
    for (const auto& [name, type, category] : spec.globals) {
        std::int32_t id = type(p);
        p.globals.push_back({name, id, category, false});
    }
    return p;
}

// Ignores the program, as built-in types have fixed ids. In the specs below 2 is inteiro, 3 is
// real and 5 is texto.
auto Builtin(std::int32_t id) {
    return [id](qs::Program&) { return id; };
}
// Captures by value, since the builder is stored in a Spec and runs long after this call has
// returned.
auto RecordList(std::int32_t record, std::string name) {
    return [record, name](qs::Program& p) { return p.types.List(p.types.Record(record, name)); };
}
auto EnumType(std::int32_t index, std::string name) {
    return [index, name](qs::Program& p) { return p.types.Enum(index, name); };
}

constexpr auto Estado = qs::GlobalCategory::Estado;
constexpr auto Visual = qs::GlobalCategory::Visual;

}  // namespace

TEST(Migrate, SameEstadoBlockCarriesEverythingAndTheGenerator) {
    Spec spec;
    spec.globals = {
        {"vida", Builtin(2), Estado}, {"brilho", Builtin(3), Visual}, {"nome", Builtin(5), Estado}};
    qs::Program oldProgram = Build(spec);
    qs::Program newProgram = Build(spec);
    qs::Vm from(oldProgram);
    from.globals[0] = Value::Integer(7);
    from.globals[1] = Value::RealOf(0.5f);
    // The slot already owns a default text. Its reference has to be given up before the slot is
    // overwritten, or that text could no longer be released.
    from.heap.Drop(from.globals[2]);
    from.globals[2] = Value::Ref(Kind::Texto, from.heap.NewText("Ana"));
    from.SeedRandom(1, 2);
    qs::Vm to(newProgram);
    std::uint64_t live = to.heap.live;

    qs::Migration m = qs::MigrateState(from, to);
    ASSERT_TRUE(m.ok) << m.message;
    EXPECT_EQ(m.carried, (std::vector<std::string>{"vida", "nome"}));
    EXPECT_TRUE(m.message.empty());
    EXPECT_EQ(to.globals[0].integer, 7);
    EXPECT_EQ(to.globals[1].real, 0.0f);  // visual globals are not carried
    EXPECT_EQ(qs::ValueToText(to.heap, to.globals[2]), "Ana");
    EXPECT_EQ(to.randomState, from.randomState);
    EXPECT_EQ(to.randomIncrement, 11u);
    EXPECT_EQ(to.heap.live, live);  // the new text replaced the default one
}

// Each case changes base in one way, and one problem is enough to carry nothing. In "added" both
// old globals still match by name and type, yet vida must stay 0 and not become 9. A rename counts
// twice, as placar added and pontos refused, and the message then speaks of the refusal.
TEST(Migrate, RefusalsLeaveTheNewMachineAsBuilt) {
    struct Case {
        const char* name;
        Spec newSpec;
        std::vector<std::string> added;
        std::vector<std::string> refused;
        const char* message;
    };
    Spec base;
    base.globals = {{"vida", Builtin(2), Estado}, {"pontos", Builtin(2), Estado}};
    Spec addedSpec = base;
    addedSpec.globals.push_back({"mana", Builtin(2), Estado});
    Spec renamed;
    renamed.globals = {{"vida", Builtin(2), Estado}, {"placar", Builtin(2), Estado}};
    Spec retyped;
    retyped.globals = {{"vida", Builtin(3), Estado}, {"pontos", Builtin(2), Estado}};
    const Case cases[] = {
        {"added", addedSpec, {"mana"}, {}, "\"mana\" e nova no bloco estado"},
        {"renamed", renamed, {"placar"}, {"pontos"}, "\"pontos\" saiu do bloco estado"},
        {"retyped", retyped, {}, {"vida"}, "\"vida\" era inteiro e agora e real"},
    };
    qs::Program oldProgram = Build(base);
    qs::Vm from(oldProgram);
    from.globals[0] = Value::Integer(9);
    from.SeedRandom(5, 5);
    for (const Case& c : cases) {
        qs::Program newProgram = Build(c.newSpec);
        qs::Vm to(newProgram);
        qs::Migration m = qs::MigrateState(from, to);
        EXPECT_FALSE(m.ok) << c.name;
        EXPECT_EQ(m.added, c.added) << c.name;
        EXPECT_EQ(m.refused, c.refused) << c.name;
        EXPECT_EQ(m.message, c.message) << c.name;
        EXPECT_TRUE(m.carried.empty()) << c.name;
        EXPECT_EQ(to.randomState, 0u) << c.name;
        // In the "retyped" case slot 0 holds a real, so its integer member is not the one to read;
        // the 0 put in its place lets one check serve all three cases.
        EXPECT_EQ(to.globals[0].kind == Kind::Inteiro ? to.globals[0].integer : 0, 0) << c.name;
    }
}

TEST(Migrate, RecordsMatchFieldsByNameAndType) {
    Spec oldSpec;
    oldSpec.records = {{"inimigo", {"vida", "raiva", "nome"}, {2, 3, 5}, -1}};
    oldSpec.globals = {{"inimigos", RecordList(0, "inimigo"), Estado}};
    // "raiva" is gone, "nome" became an inteiro, "nivel" is new.
    Spec newSpec;
    newSpec.records = {{"inimigo", {"nivel", "nome", "vida"}, {2, 2, 2}, -1}};
    newSpec.globals = {{"inimigos", RecordList(0, "inimigo"), Estado}};
    qs::Program oldProgram = Build(oldSpec);
    qs::Program newProgram = Build(newSpec);

    qs::Vm from(oldProgram);
    Value name = Value::Ref(Kind::Texto, from.heap.NewText("Zed"));
    Value fields[3] = {Value::Integer(30), Value::RealOf(2), name};
    Value enemy = from.NewRecord(0, fields, 3);
    // The record holds its own reference to the text by now, so the test gives up the one NewText
    // returned.
    from.heap.Drop(name);
    // push_back adds no reference: the list takes over the one NewRecord returned, so enemy must
    // not be dropped here.
    from.heap.objects[static_cast<std::size_t>(from.globals[0].ref)].items.push_back(enemy);

    qs::Vm to(newProgram);
    qs::Migration m = qs::MigrateState(from, to);
    ASSERT_TRUE(m.ok) << m.message;
    // nivel: default 0; nome: default 0 (its type changed); vida carried.
    EXPECT_EQ(qs::ValueToText(to.heap, to.globals[0]), "[{0, 0, 30}]");
    // The global is the sole owner of the list, and through it of the record. Once it is dropped a
    // count of 0 shows that the copy left no extra reference; the slot is then cleared so that it
    // does not name a freed object.
    to.heap.Drop(to.globals[0]);
    to.globals[0] = Value();
    EXPECT_EQ(to.heap.live, 0u);
}

TEST(Migrate, EnumerationsAndFailedCopies) {
    Spec oldSpec;
    oldSpec.enums = {{"estado", {"parado", "andando"}}};
    oldSpec.records = {{"ficha", {"x"}, {2}, -1}};
    oldSpec.globals = {{"fase", EnumType(0, "estado"), Estado},
                       {"fichas", RecordList(0, "ficha"), Estado}};
    qs::Program oldProgram = Build(oldSpec);
    qs::Vm from(oldProgram);
    from.globals[0] = Value::EnumOf(0, 1);
    Value one = from.NewRecord(0, nullptr, 0);
    from.heap.objects[static_cast<std::size_t>(from.globals[1].ref)].items.push_back(one);

    Spec moved = oldSpec;
    // The enumeration moves from index 0 to 1 and "andando" from member 1 to 2, so copying the raw
    // number would give a wrong value; the match has to go through both names.
    moved.enums = {{"outra", {"a"}}, {"estado", {"correndo", "parado", "andando"}}};
    moved.globals = {{"fase", EnumType(1, "estado"), Estado},
                     {"fichas", RecordList(0, "ficha"), Estado}};
    qs::Program movedProgram = Build(moved);
    qs::Vm to(movedProgram);
    qs::Migration m = qs::MigrateState(from, to);
    ASSERT_TRUE(m.ok) << m.message;
    EXPECT_EQ(to.EnumText(to.globals[0]), "andando");
    // The upper 32 bits of an enumeration value hold the enumeration's index, and the unsigned
    // cast keeps the shift free of sign bits.
    EXPECT_EQ(static_cast<std::uint64_t>(to.globals[0].integer) >> 32, 1u);

    Spec renamedMember = oldSpec;
    // Member 1 still exists here but under another name, so the stored "andando" has to be refused
    // and not turned into "caminhando".
    renamedMember.enums = {{"estado", {"parado", "caminhando"}}};
    qs::Program renamedProgram = Build(renamedMember);
    qs::Vm other(renamedProgram);
    std::uint64_t live = other.heap.live;
    m = qs::MigrateState(from, other);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.refused, std::vector<std::string>{"fase"});
    EXPECT_EQ(m.message, "o valor \"andando\" saiu da enumeracao \"estado\"");
    EXPECT_EQ(other.heap.live, live);

    // The record left the script: the list's copy fails and frees what it made.
    Spec noRecord = oldSpec;
    // Record index 0 is still valid, but it now belongs to "cartao". Matching by index would pour
    // a ficha into a cartao, so the refusal shows that records are looked up by name.
    noRecord.records = {{"cartao", {"x"}, {2}, -1}};
    noRecord.globals = {{"fase", EnumType(0, "estado"), Estado},
                        {"fichas", RecordList(0, "ficha"), Estado}};
    qs::Program noRecordProgram = Build(noRecord);
    qs::Vm third(noRecordProgram);
    live = third.heap.live;
    m = qs::MigrateState(from, third);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.message, "o registro \"ficha\" saiu do script");
    EXPECT_EQ(m.refused, std::vector<std::string>{"fichas"});
    EXPECT_EQ(third.heap.live, live);
    EXPECT_EQ(third.globals[0].integer, 0);  // nothing stored, not even the first copy
}
