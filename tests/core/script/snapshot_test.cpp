/*
 * Captures a virtual machine's state to bytes, restores it into another machine of the same
 * program, and checks that damaged or inconsistent bytes are refused. MakeProgram and Populate
 * build a machine whose globals cover plain values, texts, a list, a dictionary, a record and a
 * vector; CaptureOf and RefusalOf turn the snapshot calls into values that are easy to compare.
 * Capturing writes what it finds, even a broken heap, and the consistency checks come when the
 * bytes are validated or restored. Tests address globals by position, so the order in MakeProgram
 * matters to the whole file.
 */
#include "core/script/snapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace qs = quorin::core::script;
using qs::Kind;
using qs::Value;
using qs::VmSnapshot;

namespace {

// globals: n inteiro, nome texto, lista de inteiro, dicionario de texto para
// inteiro, ponto (record {x inteiro, rotulo texto}), posicao vetor2.
qs::Program MakeProgram() {
    qs::Program p;
    // Field types are type table ids: 2 is inteiro and 5 is texto, both built in.
    p.records.push_back({"ponto", {"x", "rotulo"}, {2, 5}, -1});
    std::int32_t ponto = p.types.Record(0, "ponto");
    std::int32_t lista = p.types.List(2);
    std::int32_t dict = p.types.Dict(5, 2);
    auto global = [&p](const char* name, std::int32_t type) {
        p.globals.push_back({name, type, qs::GlobalCategory::Estado, false});
    };
    // These calls fix the indexes used below: 0 n, 1 nome, 2 numeros, 3 tabela, 4 p, 5 posicao.
    global("n", 2);
    global("nome", 5);
    global("numeros", lista);
    global("tabela", dict);
    global("p", ponto);
    global("posicao", 6);
    p.texts = {"ola", "mundo"};
    // Computed from the program itself, so it comes after the other fields are set. A snapshot
    // carrying another digest is refused.
    p.digest = qs::DigestOf(p);
    return p;
}

// Fills the machine's state the way runs would.
void Populate(qs::Vm& vm) {
    vm.globals[0] = Value::Integer(42);
    qs::HeapObject& list = vm.heap.objects[static_cast<std::size_t>(vm.globals[2].ref)];
    list.items = {Value::Integer(1), Value::Integer(2)};
    list.version = 2;
    // Made before the dictionary is looked up, because a new object can grow the heap and may move
    // what an earlier reference points to.
    int key = vm.heap.NewText("chave");
    qs::HeapObject& dict = vm.heap.objects[static_cast<std::size_t>(vm.globals[3].ref)];
    // A new text starts with one reference, and the dictionary takes that one over, so no Retain
    // is needed. An extra one would make the counts disagree with what the heap stores.
    dict.keys.push_back(Value::Ref(Kind::Texto, key));
    dict.items.push_back(Value::Integer(7));
    // A freed slot, so that the free list is not empty.
    vm.heap.Drop(Value::Ref(Kind::Texto, vm.heap.NewText("lixo")));
    vm.globals[5] = Value::Vector(Kind::Vetor2, 1.5f, -2);
    vm.SeedRandom(3, 4);
    vm.started = true;
}

// Instances are values held outside the globals; they must be passed in, or their objects would
// carry counts that nothing in the snapshot explains. The check is an EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value.
std::vector<std::uint8_t> CaptureOf(const qs::Vm& vm, const std::vector<Value>& instances = {}) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(VmSnapshot::Capture(vm, instances, bytes, error)) << error;
    return bytes;
}

// Gives the refusal text, or "aceito" when the bytes pass, so one string comparison covers both
// outcomes. The machine is const here and stays as it was.
std::string RefusalOf(const qs::Vm& vm, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    std::vector<Value> instances;
    if (VmSnapshot::Validate(vm, bytes, &instances, error)) return "aceito";
    return error;
}

}  // namespace

TEST(Snapshot, RoundTripGivesTheSameBytes) {
    qs::Program program = MakeProgram();
    qs::Vm first(program);
    Populate(first);
    // The record's one reference belongs to this test, which hands it to the capture and drops it
    // later.
    Value instance = first.NewRecord(0, nullptr, 0);
    std::vector<std::uint8_t> bytes = CaptureOf(first, {instance});
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "QRNVMSNP");

    qs::Vm second(program);
    std::vector<Value> instances;
    std::string error;
    ASSERT_TRUE(VmSnapshot::Restore(second, bytes, instances, error)) << error;
    ASSERT_EQ(instances.size(), 1u);
    // Capturing the restored machine again compares everything the format holds at once, without
    // naming the fields one by one.
    EXPECT_EQ(CaptureOf(second, instances), bytes);
    EXPECT_TRUE(second.started);
    EXPECT_EQ(second.randomState, first.randomState);
    // Printing the dictionary follows its key's reference into the restored heap, so a wrong index
    // would show here.
    EXPECT_EQ(qs::ValueToText(second.heap, second.globals[3]), "[chave: 7]");

    // The restored heap keeps counting: dropping everything frees every object.
    second.heap.Drop(instances[0]);
    first.heap.Drop(instance);
    // Dropping the same record in both machines must free the same number of objects, which holds
    // only if the reference counts were restored too.
    EXPECT_EQ(second.heap.live, first.heap.live);

    // A fresh machine's capture restores too.
    qs::Vm fresh(program);
    qs::Vm other(program);
    ASSERT_TRUE(VmSnapshot::Restore(other, CaptureOf(fresh), instances, error)) << error;
    EXPECT_EQ(CaptureOf(other), CaptureOf(fresh));
}

// Just the value of one global differs between the two captures, so the growth in size is the
// payload alone. The capture accepts a vector in a global declared inteiro, since types are
// checked on the way back in.
TEST(Snapshot, VectorsAreWrittenWithSixteenBytes) {
    qs::Program program = MakeProgram();
    qs::Vm vm(program);
    std::vector<std::uint8_t> before = CaptureOf(vm);
    vm.globals[0] = Value::Vector(Kind::Vetor2, 1, 2);  // a stand-in global of one kind
    std::vector<std::uint8_t> after = CaptureOf(vm);
    // inteiro: kind + 8 bytes; vetor2: kind + 16 bytes.
    EXPECT_EQ(after.size(), before.size() + 8);
    vm.globals[0] = Value::Integer(0);
}

TEST(Snapshot, RefusesCapturesAndRestoresDuringACall) {
    qs::Program program = MakeProgram();
    qs::Vm vm(program);
    // Taken while no call is running, so the later restore has good bytes and can fail only
    // because of the machine's state.
    std::vector<std::uint8_t> bytes = CaptureOf(vm);
    // A single entry in frames is enough to count as being inside a call.
    vm.frames.push_back({});
    std::string error;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(VmSnapshot::Capture(vm, {}, out, error));
    EXPECT_EQ(error, "a maquina esta no meio de uma chamada: o snapshot e entre ticks");
    std::vector<Value> instances;
    EXPECT_FALSE(VmSnapshot::Restore(vm, bytes, instances, error));
    EXPECT_EQ(error, "a maquina esta no meio de uma chamada: a restauracao e entre ticks");
    vm.frames.clear();
}

TEST(Snapshot, RefusesCorruptedBytes) {
    qs::Program program = MakeProgram();
    qs::Vm vm(program);
    Populate(vm);
    const std::vector<std::uint8_t> good = CaptureOf(vm);

    // Works on a fresh copy, so one edit does not carry over into the next.
    auto edited = [&good](const std::function<void(std::vector<std::uint8_t>&)>& edit) {
        std::vector<std::uint8_t> bytes = good;
        edit(bytes);
        return bytes;
    };
    // The globals close the snapshot and must end exactly at the last byte: one byte more and one
    // byte fewer get the same refusal.
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b.push_back(0); })),
              "as globais do snapshot estao truncadas ou ha bytes a mais");
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b.pop_back(); })),
              "as globais do snapshot estao truncadas ou ha bytes a mais");
    // With 44 bytes the header can be read in full and the complaint moves on to the heap; 30
    // bytes are too few for the header itself.
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b.resize(44); })),
              "o heap do snapshot esta truncado ou grande demais");
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b.resize(30); })),
              "o snapshot de maquina esta truncado");
    // Byte 8 belongs to the version, after the eight-byte tag, and byte 12 to the program digest.
    // Flipping one bit there is enough to make it another program.
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b[8] = 2; })),
              "snapshot de maquina versao 2; esta engine le a 1");
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b[0] = 'X'; })),
              "nao e um snapshot de maquina do QuorinScript");
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b[12] ^= 1; })),
              "o snapshot e de outro programa (o resumo do bytecode nao e o deste)");
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b[44] = 2; })),
              "o heap do snapshot esta truncado ou grande demais");
    EXPECT_EQ(RefusalOf(vm, edited([](auto& b) { b[65] = 9; })),
              "um objeto do heap tem especie 9, que o heap nao guarda");

    // Each byte count short of the whole is refused, never read past.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_NE(RefusalOf(vm, cut), "aceito") << n;
    }
}

// Each case breaks the machine in one way, captures, and puts it back.
TEST(Snapshot, RefusesBrokenHeaps) {
    // Validation is run on bytes and not on the live machine, so a broken state has to be captured
    // first and mended before the bytes are judged.
    qs::Program program = MakeProgram();
    qs::Vm vm(program);
    Populate(vm);
    // The one free slot is the text that Populate made and dropped; several cases below depend on
    // it.
    ASSERT_EQ(vm.heap.free.size(), 1u);
    const std::int32_t freeSlot = vm.heap.free[0];
    auto& objects = vm.heap.objects;
    // Finds the heap object behind a global. It is meant for globals that hold a reference, here
    // 2, 3 and 4; the others have no heap index to follow.
    auto object = [&](int global) -> qs::HeapObject& {
        return objects[static_cast<std::size_t>(vm.globals[static_cast<std::size_t>(global)].ref)];
    };

    // breakIt and mend work as a pair. A mend is empty where the damage is confined to global 1,
    // which the loop itself saves and puts back.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mend;
        const char* refusal;
    };
    // The extra key gives the dictionary two keys for one value, the extra field gives the record
    // three fields where two are declared, and record 3 does not exist since the program declares
    // just record 0. For the counts, the list's own count is raised with no new holder, while
    // pointing global 1 at vm.texts[0] without Retain gives that text one more holder than it
    // counts.
    const Case cases[] = {
        {"free twice", [&] { vm.heap.free.push_back(freeSlot); }, [&] { vm.heap.free.pop_back(); },
         "um lugar livre do heap nao e um objeto livre"},
        {"free slot in use", [&] { objects[static_cast<std::size_t>(freeSlot)].refs = 1; },
         [&] { objects[static_cast<std::size_t>(freeSlot)].refs = 0; },
         "um lugar livre do heap nao e um objeto livre"},
        {"global at a free slot", [&] { vm.globals[1] = Value::Ref(Kind::Texto, freeSlot); }, [] {},
         "uma global ou um exemplar aponta para um lugar do heap que nao vale"},
        {"count too high", [&] { ++object(2).refs; }, [&] { --object(2).refs; },
         "as contagens de referencias do heap nao batem com as referencias guardadas nele"},
        {"count too low", [&] { vm.globals[1] = vm.texts[0]; }, [] {},
         "as contagens de referencias do heap nao batem com as referencias guardadas nele"},
        {"dictionary keys without values", [&] { object(3).keys.push_back(Value::Integer(1)); },
         [&] { object(3).keys.pop_back(); },
         "um objeto do heap tem uma forma que nao combina com a sua especie"},
        {"record with an extra field", [&] { object(4).items.push_back(Value::Integer(1)); },
         [&] { object(4).items.pop_back(); },
         "um objeto do heap tem uma forma que nao combina com a sua especie"},
        {"record of no declaration", [&] { object(4).record = 3; }, [&] { object(4).record = 0; },
         "um objeto do heap tem uma forma que nao combina com a sua especie"},
        {"global of another type", [&] { vm.globals[0] = Value::RealOf(1); },
         [&] { vm.globals[0] = Value::Integer(42); },
         "um valor do snapshot nao tem o tipo que o programa declara para ele"},
        {"list element of another type", [&] { object(2).items[0] = Value::RealOf(1); },
         [&] { object(2).items[0] = Value::Integer(1); },
         "um valor do snapshot nao tem o tipo que o programa declara para ele"},
        {"record field of another type", [&] { object(4).items[0] = Value::Logical(true); },
         [&] { object(4).items[0] = Value::Integer(0); },
         "um valor do snapshot nao tem o tipo que o programa declara para ele"},
    };
    for (const Case& c : cases) {
        // Saved before the damage, because two of the cases overwrite it.
        Value savedName = vm.globals[1];
        c.breakIt();
        std::vector<std::uint8_t> bytes = CaptureOf(vm);
        // The machine is whole again before validating, so the refusal can come only from the
        // captured bytes.
        c.mend();
        vm.globals[1] = savedName;
        EXPECT_EQ(RefusalOf(vm, bytes), c.refusal) << c.name;
        std::vector<Value> instances;
        std::string error;
        std::vector<std::uint8_t> before = CaptureOf(vm);
        EXPECT_FALSE(VmSnapshot::Restore(vm, bytes, instances, error)) << c.name;
        // Equal captures before and after show that a restore checks the bytes before it replaces
        // any state that a snapshot records.
        EXPECT_EQ(CaptureOf(vm), before) << c.name << ": a refused restore changed the machine";
    }
    // After the last case the machine must still pass, which shows that the mends left no damage
    // behind to disturb later cases.
    EXPECT_EQ(RefusalOf(vm, CaptureOf(vm)), "aceito");
}
