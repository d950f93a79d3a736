/*
 * Follows behaviour instances from spawning to shutdown, and published fields from one machine to
 * another. The Instances fixture writes the lamp script; each test places its objects and then
 * calls Load, which builds, starts and hands over the world, because the instances are made from
 * what the world holds at that moment. Ticks then deliver contacts, and the checks read the record
 * fields by index. The published field tests use a script of their own and build their runners
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/script_host/runner_support.h"

namespace quorin::test::script_host {
namespace {

// A behaviour that counts its hooks and remembers the last object it touched.
const char* const kLamp =
    "modulo P\n"
    "comportamento Lampada\n"
    "parametro Velocidade: real = 1.5\nparametro Nome: texto = \"sem nome\"\n"
    "parametro nivel: inteiro = 4\nparametro acesa: logico = falso\n"
    "estado\nnasceu: inteiro = 0\ntoques: inteiro = 0\nsolturas: inteiro = 0\n"
    "outro_: objeto\nfim\n"
    "ao nascer\nnasceu = ordem\nordem = ordem + 1\nfim\n"
    "ao tocar (outro: objeto)\ntoques = toques + 1\noutro_ = outro\nfim\n"
    "ao soltar (outro: objeto)\nsolturas = solturas + 1\noutro_ = outro\nfim\n"
    "fim\n"
    "estado\nordem: inteiro = 1\nfim\n";

// Record fields of a Lampada.
enum : std::size_t {
    // The first two fields are not declared in the script; the tests read the object's own id and
    // its body there. The rest follow the text of kLamp, parameters before state, so a field added
    // there needs its place here too.
    kEu,
    kCorpo,
    kVelocidade,
    kNome,
    kNivel,
    kAcesa,
    kNasceu,
    kToques,
    kSolturas,
    kOutro
};

class Instances : public ::testing::Test {
protected:
    // Writes the script without building it, so that a test can fill the world first or ask a
    // runner that has no world.
    void SetUp() override { project.Write("principal", kLamp); }
    // Call it after the Place calls: objects added later are not among the instances made here.
    void Load() {
        runner = project.Runner(host);
        ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
        runner->Start(1);
        // Creates the instances and runs their `ao nascer` hooks, so the records are ready to read
        // when Load returns.
        runner->WorldLoaded(world);
    }
    // A text field holds a reference and the characters are in the heap object it names. Use it
    // for text fields only; the copy stays good when the heap changes.
    std::string Text(std::size_t instance, std::size_t field) {
        return runner->machine->heap
            .objects[static_cast<std::size_t>(Field(*runner, instance, field).ref)]
            .text;
    }

    Project project;
    TestHost host;
    TestWorld world;
    // Declared last, so it is destroyed before the host and the world it was used with.
    std::unique_ptr<qc::ScriptRunner> runner;
};

// Placed as 7, 3, 5, 9, the objects give two instances, 3 and then 7. The name must match in case
// too, and an empty behaviour gives no instance.
TEST_F(Instances, SpawnedInObjectIdOrderWithExactBehaviourNames) {
    world.Place(7, "lampada_b", "Lampada");
    world.Place(3, "lampada_a", "Lampada");
    world.Place(5, "lampada_c", "lampada");  // differs in case only
    world.Place(9, "pedra", "");
    Load();
    ASSERT_EQ(runner->instances.size(), 2u);
    EXPECT_EQ(runner->instances[0].object, 3);
    EXPECT_EQ(runner->instances[1].object, 7);
    // `ordem` starts at 1 in the module state: object 3 takes 1 and raises it to 2, which object 7
    // then takes.
    EXPECT_EQ(Field(*runner, 0, kNasceu).integer, 1);  // "ao nascer" ran for 3 first
    EXPECT_EQ(Field(*runner, 1, kNasceu).integer, 2);
    EXPECT_EQ(Field(*runner, 0, kEu).handle, 3u);
    EXPECT_EQ(Field(*runner, 0, kCorpo).handle, 0u);  // no body
    EXPECT_EQ(HeapProblem(*runner), "");
}

TEST_F(Instances, ParametersComeFromTheManifestByLowerCaseName) {
    // Three outcomes in one manifest: a real that parses, an integer that does not, and a yes
    // written as "sim". `nome` is left out, so the script's own text must remain.
    world.Place(1, "a", "Lampada", {{"velocidade", "2.5"}, {"nivel", "x12"}, {"acesa", "sim"}});
    world.Place(2, "b", "Lampada",
                {{"nome", "Farol Norte"}, {"nivel", "-12"}, {"Velocidade", "9"}});
    Load();
    ASSERT_EQ(runner->instances.size(), 2u);
    EXPECT_EQ(Field(*runner, 0, kVelocidade).real, 2.5f);
    EXPECT_EQ(Text(0, kNome), "sem nome");
    EXPECT_EQ(Field(*runner, 0, kNivel).integer, 4);  // does not parse: initial value stays
    EXPECT_EQ(Field(*runner, 0, kAcesa).logical, 1);
    // The lookup uses `velocidade`, so the "9" stored under `Velocidade` is not found and 1.5
    // remains.
    EXPECT_EQ(Field(*runner, 1, kVelocidade).real, 1.5f);  // keys are lower case
    EXPECT_EQ(Text(1, kNome), "Farol Norte");
    EXPECT_EQ(Field(*runner, 1, kNivel).integer, -12);
    EXPECT_EQ(HeapProblem(*runner), "");
}

// Contact events name bodies while the hooks receive objects; the dynamics entries link the two,
// here body 101 to object 10, 102 to 20 and 103 to 30.
TEST_F(Instances, ContactsReachBothInstancesBodyAFirst) {
    world.Place(10, "a", "Lampada");
    world.Place(20, "b", "Lampada");
    world.Place(30, "c", "");  // an object without an instance
    world.dynamics.entries.resize(3);
    world.dynamics.entries[0].object = 10;
    world.dynamics.entries[0].body = 101;
    world.dynamics.entries[1].object = 20;
    world.dynamics.entries[1].body = 102;
    world.dynamics.entries[2].object = 30;
    world.dynamics.entries[2].body = 103;
    Load();
    ASSERT_EQ(runner->instances.size(), 2u);
    // Kind 0 begins a contact, 1 continues it and 2 ends it, as the counters in the cases show.
    auto event = [](std::uint8_t kind, std::uint32_t a, std::uint32_t b) {
        qc::physics::DynamicWorld::ContactEvent e;
        e.kind = kind;
        e.touch.first = a;
        e.touch.second = b;
        return e;
    };
    struct Case {
        std::vector<qc::physics::DynamicWorld::ContactEvent> events;
        // Totals since Load, not changes per case. The instances live through the whole table, so
        // a row added or moved alters what the later rows must expect.
        std::int64_t toques[2];
        std::int64_t solturas[2];
        std::uint32_t outro[2];
    };
    // In the fourth row object 10 goes from 1 to 2 touches and notes partner 30, while object 20
    // keeps its values. In the last row bodies 0 and 999 belong to no entry, so neither counter
    // moves, on whichever side they stand.
    const Case cases[] = {
        {{event(0, 101, 102)}, {1, 1}, {0, 0}, {20, 10}},
        {{event(1, 101, 102)}, {1, 1}, {0, 0}, {20, 10}},  // goes on: nothing
        {{event(2, 102, 101)}, {1, 1}, {1, 1}, {20, 10}},  // ended
        {{event(0, 103, 101)}, {2, 1}, {1, 1}, {30, 10}},  // partner without instance
        {{event(0, 102, 0), event(0, 0, 102), event(0, 102, 999)}, {2, 1}, {1, 1}, {30, 10}},
    };
    for (const Case& c : cases) {
        // Replaces the list, so the events of the previous case are not delivered again.
        world.dynamics.world.events = c.events;
        runner->Tick(world, 0.1f);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(Field(*runner, i, kToques).integer, c.toques[i]);
            EXPECT_EQ(Field(*runner, i, kSolturas).integer, c.solturas[i]);
            EXPECT_EQ(Field(*runner, i, kOutro).handle, c.outro[i]);
        }
    }
    // Bodies without an object must be passed over quietly, not end in a script fault.
    EXPECT_TRUE(runner->Faults().empty());
}

TEST_F(Instances, BehavioursGiveProfilesWithScriptDefaults) {
    // Neither Start nor WorldLoaded is called: the profiles come from the built program alone.
    runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    std::vector<qc::AssetBehaviour> profiles = runner->Behaviours();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, "Lampada");
    EXPECT_EQ(profiles[0].label, "Lampada");
    EXPECT_FALSE(profiles[0].gameControlled);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Defaults are given as manifest text under lower-case names, in declaration order, so a false
    // logical becomes "falso". State fields are not parameters and do not appear.
    EXPECT_EQ(
        profiles[0].parameters,
        (Pairs{{"velocidade", "1.5"}, {"nome", "sem nome"}, {"nivel", "4"}, {"acesa", "falso"}}));
    // Reading the text default must leave no extra reference behind.
    EXPECT_EQ(HeapProblem(*runner), "");

    // Without a main machine: names only.
    Project broken;
    // The added lines give `x` an initial value of 1 / 0.
    broken.Write("principal", std::string(kLamp) + "zero: inteiro = 0\nx: inteiro = 1 / zero\n");
    auto unbuilt = broken.Runner(host);
    ASSERT_FALSE(unbuilt->Built());
    profiles = unbuilt->Behaviours();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, "Lampada");
    EXPECT_TRUE(profiles[0].parameters.empty());
}

TEST_F(Instances, WorldResetAndShutdownDropEveryRecord) {
    world.Place(1, "a", "Lampada", {{"nome", "x"}});
    Load();
    // Taken with one instance alive, as the base for the count after the reset.
    std::uint64_t before = runner->machine->heap.live;
    ASSERT_EQ(runner->instances.size(), 1u);
    runner->WorldReset(1);
    EXPECT_TRUE(runner->instances.empty());
    // The manifest's "x" is a heap object held by this record alone, so dropping the record frees
    // both.
    EXPECT_EQ(runner->machine->heap.live, before - 2);  // the record and its text
    // Loading the world again is enough to bring the instance back; no second Start is needed.
    runner->WorldLoaded(world);
    EXPECT_EQ(runner->instances.size(), 1u);
    runner->Shutdown();
    EXPECT_TRUE(runner->instances.empty());
    // The machine is still there after Shutdown, so its heap can be checked for leftovers.
    EXPECT_EQ(HeapProblem(*runner), "");
}

// Published fields: a module variable, a behaviour field seen by all and a
// private one seen by its owner only.
const char* const kPublished =
    "modulo P\n"
    "estado\npublico placar: inteiro = 3\npublico tempo: real = 0.1\nnome: texto = \"a\"\n"
    "publico pos: vetor3\npublico vivo: logico = verdadeiro\nfim\n"
    "evento chegou\n"
    "comportamento Bau\nparametro dono: inteiro = 3\n"
    "estado\npublico moedas: inteiro = 5\nprivado segredo: inteiro = 9\nfim\nfim\n"
    "a cada tick (passo: real)\neventos.chegou.emitir(1.0)\nfim\n";

TEST(PublishedFields, ListedAndAppliedByKind) {
    Project project;
    project.Write("principal", kPublished);
    TestHost host;
    TestWorld world;
    world.Place(42, "bau", "Bau");
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    runner->Start(1);
    runner->WorldLoaded(world);
    ASSERT_EQ(runner->instances.size(), 1u);

    std::vector<qc::PublishedField> fields;
    runner->Published(fields, nullptr);  // no owner mapping: the private field is left out
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.name);
    // Module variables come first, then the event's counter and value, then the fields of
    // instances.
    EXPECT_EQ(names, (std::vector<std::string>{"placar", "tempo", "pos", "vivo", "evento.chegou.n",
                                               "evento.chegou.v", "moedas"}))
        << "an unpublished texto is not listed";
    EXPECT_EQ(fields[1].kind, 2);
    // The script keeps 0.1 as a float. Widened to double it differs from the literal 0.1, so the
    // expected value takes the same route.
    EXPECT_EQ(fields[1].real, static_cast<double>(0.1f));
    EXPECT_EQ(fields.back().object, 42);

    fields.clear();
    // Only player 3, the initial value of `dono`, maps to a real id, so the private field is
    // listed with owner 77.
    runner->Published(fields, [](std::int64_t player) {
        return player == 3 ? qc::PlayerId{77} : qc::PlayerId{};
    });
    ASSERT_EQ(fields.back().name, "segredo");
    EXPECT_TRUE(fields.back().isPrivate);
    EXPECT_EQ(fields.back().owner.value, 77u);
    fields.clear();
    // An owner that maps to an empty PlayerId hides the private field, and `moedas` is last again.
    runner->Published(fields, [](std::int64_t) { return qc::PlayerId{}; });
    EXPECT_EQ(fields.back().name, "moedas");

    // Applied on another machine of the same program.
    auto other = project.Runner(host);
    other->Start(1);
    other->WorldLoaded(world);
    fields.clear();
    // With an owner for everyone the list has 8 entries: the seven names above and `segredo`.
    runner->Published(fields, [](std::int64_t) { return qc::PlayerId{5}; });
    fields[0].integer = 10;
    qc::PublishedField second = fields[0];
    second.integer = 11;  // the later one wins
    fields.push_back(second);
    qc::PublishedField wrongKind = fields[0];
    wrongKind.kind = 2;  // a real for an inteiro: not applied
    fields.push_back(wrongKind);
    // Object 43 was not placed. The kind is set back to 1, so that the unknown object alone is the
    // reason to refuse this entry.
    qc::PublishedField nobody = fields.back();
    nobody.object = 43;
    nobody.kind = 1;
    fields.push_back(nobody);
    // 8 listed entries and 3 added make 11; the wrong kind and the unknown object are refused,
    // which leaves 9. Both values for `placar` count as applied.
    EXPECT_EQ(other->ApplyPublished(fields), 9u);
    int placar = GlobalNamed(*other->program, "placar");
    int tempo = GlobalNamed(*other->program, "tempo");
    EXPECT_EQ(other->machine->globals[static_cast<std::size_t>(placar)].integer, 11);
    EXPECT_EQ(other->machine->globals[static_cast<std::size_t>(tempo)].real, 0.1f);
}

TEST(PublishedFields, AcknowledgeEventsCopiesTheEmissionCounter) {
    Project project;
    project.Write("principal", kPublished);
    TestHost host;
    TestWorld world;
    auto runner = project.Runner(host);
    ASSERT_TRUE(runner->Built()) << Diagnostics(*runner);
    runner->Start(1);
    runner->WorldLoaded(world);
    // The tick hook belongs to the module, so it emits once per tick even though the world holds
    // no objects.
    runner->Tick(world, 0.1f);
    runner->Tick(world, 0.1f);
    // The program keeps two globals per event: how often it was emitted and how much of that has
    // been seen.
    const qs::EventInfo& event = runner->program->events.at(0);
    auto& globals = runner->machine->globals;
    EXPECT_EQ(globals[static_cast<std::size_t>(event.countGlobal)].integer, 2);
    // Ticking raises the first counter alone; the second must wait for AcknowledgeEvents.
    EXPECT_NE(globals[static_cast<std::size_t>(event.seenGlobal)].integer, 2);
    runner->AcknowledgeEvents();
    EXPECT_EQ(globals[static_cast<std::size_t>(event.seenGlobal)].integer, 2);
}

}  // namespace
}  // namespace quorin::test::script_host
