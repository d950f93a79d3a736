/*
 * Tests how a script runner's state is captured, validated, restored and carried into a new
 * program. The fixture loads a small match whose script uses texts, lists, random draws, events
 * and a deliberate fault, so that a capture has varied contents. Digest reduces a runner to a
 * comparable string, which shows whether two runners agree or whether a refused operation changed
 * something. Encode writes the state layout by hand, letting the refusal tests damage one part
 * while the rest stays well formed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "tests/core/script_host/runner_support.h"

namespace quorin::test::script_host {
namespace {

// The layout is an instance count with object and behaviour pairs, two counted flag lists, then
// the snapshot behind a 64-bit length. It has to keep the order in which DecodeRunnerState reads,
// or the damaged cases would fail for the wrong reason.
std::vector<std::uint8_t> Encode(const qc::RunnerState& state) {
    qc::ByteWriter writer;
    writer.U32(static_cast<std::uint32_t>(state.instances.size()));
    for (const auto& entry : state.instances) {
        // Object ids may be negative; -5 travels as 0xFFFFFFFB.
        writer.U32(static_cast<std::uint32_t>(entry.object));
        writer.U32(static_cast<std::uint32_t>(entry.behaviour));
    }
    // Flag bytes as given, so that a test can write one that is neither 0 nor 1.
    for (const auto* flags : {&state.mainFlags, &state.terrainFlags}) {
        writer.U32(static_cast<std::uint32_t>(flags->size()));
        for (std::uint8_t flag : *flags) writer.U8(flag);
    }
    writer.U64(state.snapshot.size());
    writer.Append(state.snapshot);
    return writer.bytes;
}

// Joins the raw digest bytes of the sections. The string is meant for equality checks, not for
// printing.
std::string Digest(const qc::ScriptRunner& runner) {
    qc::CanonicalWriter writer;
    writer.Section("script");
    runner.WriteDeterministicState(writer);
    std::string out;
    for (const auto& [name, digest] : writer.SectionDigests()) {
        for (std::uint8_t b : digest) out += static_cast<char>(b);
    }
    return out;
}

// Two behaviours of different record shapes, contacts, events, random draws
// and a function that faults on its third tick.
const char* const kMatch =
    "modulo Jogo\n"
    "estado\nsorteio: inteiro = 0\nticks: inteiro = 0\nfim\n"
    "evento gol: inteiro\n"
    "comportamento Bola\nestado\ntoques: inteiro = 0\nnome: texto = \"bola\"\nfim\n"
    "ao tocar (outro: objeto)\ntoques = toques + 1\nnome = nome + \"!\"\nfim\nfim\n"
    "comportamento Trave\nestado\nbatidas: lista de inteiro\nfim\n"
    "ao tocar (outro: objeto)\nbatidas.adicionar(ticks)\nfim\nfim\n"
    "funcao relevo_base(x: real, z: real): real\nretorne x\nfim\n"
    "a cada tick (passo: real)\nticks = ticks + 1\nsorteio = aleatorio(1, "
    "1000)\neventos.gol.emitir(ticks)\n"
    "se ticks == 3\nzero: inteiro = 0\nsorteio = 1 / zero\nfim\nfim\n";

class RunnerState : public ::testing::Test {
protected:
    // The script and the world must be in place before Load, which builds from the one and hands
    // over the other.
    void SetUp() override {
        project.Write("principal", kMatch);
        world.Place(1, "bola", "Bola");
        world.Place(2, "trave", "Trave");
        world.dynamics.entries.resize(2);
        // Contacts name bodies, not objects: these entries lead from bodies 11 and 12 back to
        // objects 1 and 2.
        world.dynamics.entries[0].object = 1;
        world.dynamics.entries[0].body = 11;
        world.dynamics.entries[1].object = 2;
        world.dynamics.entries[1].body = 12;
        qc::physics::DynamicWorld::ContactEvent touch;
        touch.kind = 0;
        touch.touch.first = 11;
        touch.touch.second = 12;
        world.dynamics.world.events = {touch};
        runner = Load();
    }
    // A failed build returns early, without starting. Otherwise the runner comes back with an
    // instance for each of the two placed objects, before a single tick.
    std::unique_ptr<qc::ScriptRunner> Load() {
        auto loaded = project.Runner(host);
        EXPECT_TRUE(loaded->Built()) << Diagnostics(*loaded);
        if (!loaded->Built()) return loaded;
        loaded->Start(99);
        loaded->WorldLoaded(world);
        return loaded;
    }
    // The step is fixed so that two runners given the same number of ticks see the same input.
    void Ticks(qc::ScriptRunner& r, int n) {
        for (int i = 0; i < n; ++i) r.Tick(world, 1.0f / 60.0f);
    }

    // Project, host and world are declared before runner, so they outlive it at destruction.
    Project project;
    TestHost host;
    TestWorld world;
    std::unique_ptr<qc::ScriptRunner> runner;
};

TEST_F(RunnerState, CaptureAndRestoreBetweenContactsAndEvents) {
    Ticks(*runner, 4);  // contacts every tick, an event each, one fault on tick 3
    ASSERT_EQ(runner->Faults().size(), 1u);
    qc::CapturedState captured = runner->CaptureState();
    ASSERT_TRUE(captured.error.Ok()) << captured.error.message;
    EXPECT_TRUE(runner->ValidateState(captured.bytes).Ok());
    std::string digest = Digest(*runner);
    std::vector<std::uint8_t> disabled = runner->Disabled();
    std::uint64_t random = runner->machine->randomState;

    // The live state has to move away from the captured one first. Without the inequality below, a
    // restore that did nothing could pass the comparisons that follow.
    Ticks(*runner, 5);
    runner->ForgiveFaults();
    ASSERT_NE(Digest(*runner), digest);
    qc::Error restored = runner->RestoreState(captured.bytes);
    ASSERT_TRUE(restored.Ok()) << restored.message;
    EXPECT_EQ(Digest(*runner), digest);
    EXPECT_EQ(runner->Disabled(), disabled);
    EXPECT_EQ(runner->machine->randomState, random);
    EXPECT_EQ(runner->Faults().size(), 1u);  // no hook ran
    EXPECT_EQ(HeapProblem(*runner), "");

    // The same bytes restore into a fresh runner of the program, and both
    // go on identically.
    auto other = Load();
    ASSERT_TRUE(other->RestoreState(captured.bytes).Ok());
    Ticks(*runner, 3);
    Ticks(*other, 3);
    EXPECT_EQ(Digest(*runner), Digest(*other));
    // Equal states must also encode to equal bytes, whatever path each machine took to reach them.
    EXPECT_EQ(runner->CaptureState().bytes, other->CaptureState().bytes);
    EXPECT_EQ(HeapProblem(*other), "");
}

TEST_F(RunnerState, EmptyStateOfAMissingScriptIsTwentyBytes) {
    Project empty;
    auto a = empty.Runner(host);
    auto b = empty.Runner(host);
    qc::CapturedState captured = a->CaptureState();
    ASSERT_TRUE(captured.error.Ok());
    // Three empty 4-byte counts and an empty 8-byte length: 4 + 4 + 4 + 8 = 20 zero bytes.
    EXPECT_EQ(captured.bytes, std::vector<std::uint8_t>(20, 0));
    EXPECT_TRUE(b->ValidateState(captured.bytes).Ok());
    EXPECT_TRUE(b->RestoreState(captured.bytes).Ok());
}

TEST_F(RunnerState, DamagedStatesAreRefusedWithTheirReason) {
    qc::CapturedState captured = runner->CaptureState();
    ASSERT_TRUE(captured.error.Ok());
    qc::RunnerState good;
    // The decoded form lets a case edit one field and encode it again; cases about length and
    // counts work on the raw bytes instead.
    ASSERT_TRUE(qc::DecodeRunnerState(captured.bytes, good));
    ASSERT_EQ(good.instances.size(), 2u);
    const std::string truncated = "o estado do script esta truncado ou traz bytes a mais";

    struct Case {
        const char* what;
        // Each function damages its own copy, so captured and good stay intact for the cases after
        // it.
        std::function<std::vector<std::uint8_t>()> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"one byte more",
         [&] {
             auto b = captured.bytes;
             b.push_back(0);
             return b;
         },
         truncated},
        {"one byte less",
         [&] {
             auto b = captured.bytes;
             b.pop_back();
             return b;
         },
         truncated},
        {"three bytes", [&] { return std::vector<std::uint8_t>(3, 0); }, truncated},
        {"a flag byte of 2",
         [&] {
             auto s = good;
             // Flags decode only from 0 or 1; another value is refused with the same message as a
             // wrong length.
             s.mainFlags[0] = 2;
             return Encode(s);
         },
         truncated},
        {"instance count past the end",
         [&] {
             auto b = captured.bytes;
             // Byte 3 belongs to the leading instance count, which now promises more entries than
             // the bytes can hold.
             b[3] = 0x10;
             return b;
         },
         truncated},
        {"a function more",
         [&] {
             auto s = good;
             // Both lists grow together, so they still agree with each other and only the
             // comparison with the program's functions can fail.
             s.mainFlags.push_back(0);
             s.terrainFlags.push_back(0);
             return Encode(s);
         },
         "o estado do script nao tem as funcoes deste programa"},
        {"behaviour 9 of object -5",
         [&] {
             auto s = good;
             // The program has two behaviours, so index 9 is out of range. The negative object
             // checks that the message shows the id as signed again.
             s.instances[1] = {-5, 9};
             return Encode(s);
         },
         "o exemplar do objeto -5 e de um comportamento que este programa nao tem"},
        {"an instance without record",
         [&] {
             auto s = good;
             // The snapshot is left alone and still holds two records, now for a single instance.
             s.instances.pop_back();
             return Encode(s);
         },
         "o snapshot da maquina nao tem um registro por exemplar"},
        {"records handed to the other behaviour",
         [&] {
             auto s = good;
             // Both indices remain valid, so only the shape of the records gives the swap away:
             // one behaviour keeps a number and a text, the other a list. Object 1 is reported
             // because it comes first.
             std::swap(s.instances[0].behaviour, s.instances[1].behaviour);
             return Encode(s);
         },
         "o exemplar do objeto 1 traz um registro que nao e do seu comportamento"},
    };
    // Taken before the loop, to show afterwards that none of the refused restores left a partial
    // change.
    std::string digest = Digest(*runner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = c.bytes();
        qc::Error error = runner->ValidateState(bytes);
        EXPECT_EQ(error.code, 5);
        EXPECT_EQ(error.subject, "script");
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(runner->RestoreState(bytes).message, c.message);
    }
    EXPECT_EQ(Digest(*runner), digest);  // nothing changed

    // A damaged snapshot gives the machine's own message.
    auto s = good;
    // Flipping every bit is sure to change the byte, while the lengths around the snapshot stay
    // right, so the refusal comes from inside it.
    s.snapshot[0] ^= 0xFF;
    qc::Error error = runner->ValidateState(Encode(s));
    EXPECT_EQ(error.code, 5);
    EXPECT_FALSE(error.message.empty());
}

TEST_F(RunnerState, AStateNeedsAMachineWhenItHasInstances) {
    Project broken;
    // The text parses, but evaluating the initial values divides by zero, which leaves the runner
    // unbuilt with a program whose functions can still be counted.
    broken.Write("principal",
                 std::string(kMatch) + "zero_: inteiro = 0\nx_: inteiro = 1 / zero_\n");
    auto unbuilt = broken.Runner(host);
    ASSERT_FALSE(unbuilt->Built());
    qc::RunnerState state;
    // Flag lists of the program's own size get past the function count, so the instance added
    // below is the sole reason for the refusal.
    state.mainFlags.assign(unbuilt->program->functions.size(), 0);
    state.terrainFlags = state.mainFlags;
    EXPECT_TRUE(unbuilt->ValidateState(Encode(state)).Ok());
    state.instances.push_back({1, 0});
    EXPECT_EQ(unbuilt->ValidateState(Encode(state)).message,
              "o snapshot tem um programa que nao compilou aqui");
}

TEST_F(RunnerState, CaptureDuringACallIsRefused) {
    project.Write("principal",
                  "modulo P\na cada tick (passo: real)\nh: real = mapa.altura(1.0, 2.0)\nfim\n");
    auto calling = project.Runner(host);
    ASSERT_TRUE(calling->Built()) << Diagnostics(*calling);
    qc::CapturedState during;
    // mapa.altura reaches the host in the middle of the tick, so the capture runs while the script
    // is still inside that call. The hook must be set before Tick.
    host.during = [&] { during = calling->CaptureState(); };
    calling->Tick(world, 0.1f);
    EXPECT_EQ(during.error.code, 8);
    EXPECT_EQ(during.error.subject, "script");
    EXPECT_TRUE(during.bytes.empty());
}

TEST_F(RunnerState, SwapCarriesStateOrKeepsTheOldProgram) {
    Ticks(*runner, 4);  // the tick hook faults on its third run and stays off
    ASSERT_FALSE(runner->instances.empty());
    int ticks = GlobalNamed(*runner->program, "ticks");
    // The increment made before the fault is kept and the fourth tick adds nothing, hence 3 and
    // not 4.
    ASSERT_EQ(runner->machine->globals[static_cast<std::size_t>(ticks)].integer, 3);

    qs::Program failing;
    project.Write("principal",
                  std::string(kMatch) + "zero_: inteiro = 0\nx_: inteiro = 1 / zero_\n");
    std::string error;
    // Rebuild succeeds although the initial values are bad, because they are not evaluated until
    // Swap.
    ASSERT_TRUE(runner->Rebuild(failing, error)) << error;
    qs::Migration migration;
    // The list already holds the fault from the third tick, so the failed swap is measured as one
    // more.
    std::size_t faults = runner->Faults().size();
    EXPECT_FALSE(runner->Swap(std::move(failing), migration, error));
    const std::string prefix = "os valores iniciais do script novo falharam: ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the text after it is left open.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    ASSERT_EQ(runner->Faults().size(), faults + 1);
    EXPECT_EQ(runner->Faults().back().rfind(prefix, 0), 0u);
    EXPECT_EQ(runner->instances.size(), 2u);
    EXPECT_EQ(runner->name, "Jogo");

    // One function more than before, so per-function data sized for the old program would no
    // longer fit.
    project.Write("principal", std::string(kMatch) + "funcao nova(): inteiro\nretorne 8\nfim\n");
    qs::Program next;
    ASSERT_TRUE(runner->Rebuild(next, error)) << error;
    // Still holds the message of the failed swap, which would spoil the emptiness check below.
    error.clear();
    ASSERT_TRUE(runner->Swap(std::move(next), migration, error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(migration.ok) << migration.message;
    // A successful swap carries the globals but drops the instances; they return with
    // SpawnInstances below.
    EXPECT_TRUE(runner->instances.empty());
    // The flags start again at zero for the new function count, so the tick hook that faulted is
    // no longer off.
    EXPECT_EQ(runner->Disabled(), std::vector<std::uint8_t>(runner->program->functions.size(), 0));
    // An index belongs to one program, so it is looked up again before reading the carried value.
    ticks = GlobalNamed(*runner->program, "ticks");
    EXPECT_EQ(runner->machine->globals[static_cast<std::size_t>(ticks)].integer, 3);
    EXPECT_NE(runner->terrainMachine, nullptr);
    // relevo_base returns its x, so a height of 2 at x = 2 shows that the terrain machine runs the
    // new program.
    EXPECT_EQ(runner->BaselineHeight(2.0f, 0.0f), 2.0f);
    runner->SpawnInstances(world);
    EXPECT_EQ(runner->instances.size(), 2u);
    EXPECT_EQ(HeapProblem(*runner), "");
}

}  // namespace
}  // namespace quorin::test::script_host
