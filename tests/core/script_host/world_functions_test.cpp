/*
 * Runs small scripts against a hand-made world and checks what each world function prints, returns
 * or refuses. A script is compiled with the world API, a virtual machine runs one hook of it, and
 * calls to world functions go through the script host to the test's world. The result is compared
 * as printed text plus the fault message, which is empty on success. Some tests call the host
 * directly, for ids and values that scripts do not easily reach, and need a virtual machine left
 * by an earlier run.
 */
#include "core/script_host/world_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_descriptor.h"
#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene_document.h"
#include "core/script/script.h"
#include "core/script/world_api.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

const char* const ClientMessage =
    "no cliente em rede quem muda o mundo e o servidor: esta funcao so roda nele";
const char* const BodyMessage = "este corpo ja nao existe na fisica";

// A map of three objects (ids 7, 2, 30) with ground height x + z.
class World : public qc::ScriptWorld {
public:
    // The ids are out of order on purpose, so that a script listing the objects shows whether they
    // come sorted.
    World() : collision(4.0f) {
        document.scene.name = "Fazenda";
        for (int id : {7, 2, 30}) {
            qc::SceneObject object;
            object.id = id;
            object.asset = "pedra";
            document.scene.objects.push_back(object);
        }
        // The house is object 7, the first in the list. Its yaw is stored in radians, and scripts
        // should read it as 90 degrees.
        qc::SceneObject& house = document.scene.objects[0];
        house.asset = "casa";
        house.name = "Casa";
        house.x = 1.5f;
        house.y = 2.0f;
        house.z = -3.0f;
        house.yaw = 3.14159265f / 2.0f;
        house.visible = false;
        // One past the highest id, 30, so an object created by a script becomes number 31.
        document.scene.nextId = 31;
        // "casa" is the one asset known here; "pedra", used by the other two objects, is not in
        // the library.
        assets["casa"].id = "casa";
        input[1]["pular"].down = true;  // player 2
        // Slot 0 is player 1. Its action has a value but is not down, the reverse of player 2's,
        // so reading the wrong slot shows up in either field.
        input[0]["pular"].value = 0.25f;
    }

    qc::SceneDocument& Document() override { return document; }
    float Height(float x, float z) const override { return x + z; }
    qc::SpatialHit Ground(float x, float z) const override {
        qc::SpatialHit hit;
        hit.position[0] = x;
        hit.position[1] = x + z;
        hit.position[2] = z;
        hit.material = 2;
        return hit;
    }
    const qc::physics::CollisionWorld& Collision() override { return collision; }
    qc::ObjectDynamics& Dynamics() override { return dynamics; }
    qc::DoorSystem& Doors() override { return doors; }
    std::uint64_t Tick() const override { return 0; }
    const qc::ScriptActionStates& TickInput(int slot) const override {
        auto found = input.find(slot);
        // Returns a reference, so the empty answer must be a member that outlives the call and not
        // a temporary.
        return found == input.end() ? none : found->second;
    }
    bool HasAsset(const std::string& id) override { return assets.count(id) != 0; }
    const qc::AssetDescriptor* Asset(const std::string& id) override {
        auto found = assets.find(id);
        return found == assets.end() ? nullptr : &found->second;
    }
    std::filesystem::path ProjectRoot() const override { return "/jogos/Vale Verde"; }
    qc::ScriptSession Session() const override { return session; }

    qc::SceneDocument document;
    qc::physics::CollisionWorld collision;
    qc::ObjectDynamics dynamics;
    qc::DoorSystem doors;
    std::map<int, qc::ScriptActionStates> input;
    qc::ScriptActionStates none;
    std::map<std::string, qc::AssetDescriptor> assets;
    qc::ScriptSession session{qc::ScriptSession::Local, 1, {1u}};
};

struct Outcome {
    std::string output;
    std::string fault;  // empty when the hook ran to its end
};

// Compiles `hook` + `body` as a script of its own and runs that hook once.
class Scripted {
public:
    // The host keeps the address of `world`; the two belong to the same object and share its
    // lifetime.
    Scripted() { host.world = &world; }

    // `header` opens the hook and must fit `kind`; the closing "fim" is added here, so `body` must
    // not close the hook itself. The two actions are declared so that bodies can name them. A
    // compile error fails the test and returns an empty Outcome. The program and machine stay in
    // the members, and later direct calls can use them until the next Run.
    Outcome Run(const std::string& header, qs::HookKind kind, const std::string& body) {
        program = std::make_unique<qs::Program>();
        qs::Diagnostics diagnostics;
        qs::SourceFile file;
        file.name = "t.qsl";
        file.text = "modulo T\nacao pular = tecla ESPACO\nacao correr = tecla A\n" + header + "\n" +
                    body + "\nfim\n";
        if (!qs::Build({file}, diagnostics, *program, &qc::WorldApi())) {
            ADD_FAILURE() << diagnostics.Describe();
            return {};
        }
        vm = std::make_unique<qs::Vm>(*program);
        vm->host = &host;
        Outcome out;
        vm->output = [&out](const std::string& line) { out.output += line + "\n"; };
        EXPECT_TRUE(vm->Start());
        // Each hook used here takes one real, a step or a time, so the same argument serves them
        // all.
        qs::Value step = qs::Value::RealOf(1.0f / 60.0f);
        // Output printed before a fault stays in `out`, so a test can see how far the hook got.
        if (!vm->RunHook(kind, &step, 1)) out.fault = vm->fault.message;
        return out;
    }
    Outcome Tick(const std::string& body) {
        return Run("a cada tick (passo: real)", qs::HookKind::CadaTick, body);
    }

    World world;
    qc::ScriptWorldHost host;
    std::unique_ptr<qs::Program> program;
    std::unique_ptr<qs::Vm> vm;
};

struct Case {
    const char* body;
    const char* output;
    const char* fault;
};

TEST(WorldFunctions, MapObjectProjectAndSessionReads) {
    // Some expected values need working out. Object -5 reads as id 0, while 12345 keeps its id and
    // faults only when a field is read, after two lines were printed. The field is 88 wide and its
    // edge counts as inside: 44 is in, 44.01 is not. Ground at (1, 2) has height 1 + 2 = 3. Player
    // 65 would be the first bit of a second mask word, which the session lacks. The `entrada`
    // actions are those of player 1, so player 2's pressed key stays unseen.
    const Case cases[] = {
        {"escreva(mapa.nome)\nescreva(texto(mapa.largura))\nescreva(texto(mapa.profundidade))",
         "Fazenda\n88\n88\n", ""},
        {"para cada o em mapa.objetos\nescreva(texto(o.id))\nfim", "2\n7\n30\n", ""},
        {"escreva(texto(mapa.objeto(-5).id))\nescreva(texto(mapa.objeto(-5).existe))", "0\nfalso\n",
         ""},
        {"o: objeto = mapa.objeto(12345)\nescreva(texto(o.id))\nescreva(texto(o.existe))\n"
         "escreva(texto(o.x))",
         "12345\nfalso\n", "o objeto 12345 nao esta no mapa"},
        {"o: objeto = mapa.objeto(7)\nescreva(o.asset)\nescreva(o.nome)\nescreva(texto(o.x))\n"
         "escreva(texto(o.y))\nescreva(texto(o.z))\nescreva(texto(o.visivel))\n"
         "se o.giro_y > 89.999 e o.giro_y < 90.001 entao\nescreva(\"90 graus\")\nfim",
         "casa\nCasa\n1.5\n2\n-3\nfalso\n90 graus\n", ""},
        {"escreva(texto(mapa.dentro(44.0, -44.0)))\nescreva(texto(mapa.dentro(44.01, 0.0)))\n"
         "escreva(texto(mapa.dentro(0.0, -44.01)))",
         "verdadeiro\nfalso\nfalso\n", ""},
        {"escreva(texto(mapa.altura(2.0, 3.0)))", "5\n", ""},
        {"c: Chao = mapa.chao(1.0, 2.0)\nescreva(texto(c.acertou))\nescreva(texto(c.ponto))\n"
         "escreva(texto(c.material))\nescreva(texto(c.objeto.id))",
         "verdadeiro\nvetor3(1, 3, 2)\n2\n0\n", ""},
        {"a: Agua = mapa.agua_em(5.0, 5.0)\nescreva(texto(a.existe))\nescreva(texto(a.nivel))\n"
         "escreva(texto(a.profundidade))",
         "falso\n0\n0\n", ""},
        {"escreva(projeto.nome)\nescreva(projeto.pasta)", "Vale Verde\n/jogos/Vale Verde\n", ""},
        {"escreva(texto(sessao.presente(0)))\nescreva(texto(sessao.presente(1)))\n"
         "escreva(texto(sessao.presente(2)))\nescreva(texto(sessao.presente(65)))",
         "falso\nverdadeiro\nfalso\nfalso\n", ""},
        {"escreva(texto(entrada.pular.apertado))\nescreva(texto(entrada.pular.valor))\n"
         "escreva(texto(entrada.correr.pressionado))",
         "falso\n0.25\nfalso\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh world and host for each case, so no script sees what another one left.
        Scripted s;
        Outcome out = s.Tick(c.body);
        EXPECT_EQ(out.output, c.output);
        EXPECT_EQ(out.fault, c.fault);
    }
}

TEST(WorldFunctions, WritingFunctionsAreExactlyTheWorldChangingOnes) {
    std::vector<std::int32_t> writes;
    // The range starts below zero and runs well past the highest id in use, so a stray id at
    // either end would show up in the list.
    for (std::int32_t id = -5; id < 1000; ++id) {
        if (qc::ScriptWorldHost::Writes(id)) writes.push_back(id);
    }
    EXPECT_EQ(writes, (std::vector<std::int32_t>{14, 206, 207, 208, 209, 210, 211, 212, 213, 800,
                                                 801, 802}));
}

TEST(WorldFunctions, ClientRefusesWritesButStillReads) {
    // Names no body, so the call fails in each role. Which of the two messages appears tells how
    // far the call got.
    const char* impulse = "fisica.impulso(nenhum_corpo, vetor3(0.0, 1.0, 0.0))";
    for (std::uint8_t role :
         {qc::ScriptSession::Local, qc::ScriptSession::Server, qc::ScriptSession::Client}) {
        SCOPED_TRACE(static_cast<int>(role));
        Scripted s;
        s.world.session.role = role;
        // The body check comes after the client check: reaching it means the write was let through.
        EXPECT_EQ(s.Tick(impulse).fault,
                  role == qc::ScriptSession::Client ? ClientMessage : BodyMessage);
        // Reading works in all three roles, the client included. The world holds no bodies, so the
        // ray returns an empty list and object 7 has no body.
        Outcome reads = s.Tick(
            "l: lista de Acerto = fisica.raio(vetor3(0.0, 5.0, 0.0), vetor3(0.0, -1.0, 0.0), "
            "10.0)\nescreva(texto(tamanho(l)))\nescreva(texto(fisica.corpo_de(mapa.objeto(7))."
            "existe))");
        EXPECT_EQ(reads.fault, "");
        EXPECT_EQ(reads.output, "0\nfalso\n");
    }
    Scripted s;
    s.world.session.role = qc::ScriptSession::Client;
    // A client may start a sound even though this host has no presentation: the call gives a
    // handle that does not play, and no fault.
    Outcome papel = s.Run("a cada quadro (dt: real)", qs::HookKind::CadaQuadro,
                          "escreva(sessao.papel)\nescreva(texto(sessao.jogador))\n"
                          "v: som = som.tocar(\"sino\")\nescreva(texto(som.tocando(v)))");
    EXPECT_EQ(papel.fault, "");
    EXPECT_EQ(papel.output, "cliente\n1\nfalso\n");
}

TEST(WorldFunctions, WithoutPresentationDrawingFails) {
    Scripted s;
    // The missing "depois" shows that the fault ends the hook at the drawing call.
    Outcome out = s.Run("ao desenhar (tempo: real)", qs::HookKind::Desenhar,
                        "escreva(\"antes\")\ndesenhar.caixa(vetor3(0.0, 0.0, 0.0), vetor3(1.0, "
                        "1.0, 1.0))\nescreva(\"depois\")");
    EXPECT_EQ(out.output, "antes\n");
    EXPECT_EQ(out.fault,
              "desenho e camera so existem no cliente: esta composicao nao tem apresentacao");
}

// Calls the host directly: ids a script cannot compile to, and calls outside any hook.
TEST(WorldFunctions, DirectCallsOutsideHooksUnknownIdsAndInputSlots) {
    Scripted s;
    // An empty hook, run so that `s.vm` exists for the direct calls below.
    s.Tick("");
    qs::Vm& vm = *s.vm;
    // Clears the last fault first, so a message checked afterwards comes from this call. `args` is
    // taken by value and lives until the call returns, as the host gets a pointer into it. The
    // result is passed on only when the call succeeded.
    auto call = [&](std::uint32_t id, std::vector<qs::Value> args) {
        vm.fault = {};
        qs::HostCall c;
        c.vm = &vm;
        c.function = id;
        c.args = args.data();
        c.count = static_cast<std::int32_t>(args.size());
        bool ok = s.host.Invoke(c);
        return std::make_pair(ok, ok ? c.result : qs::Value());
    };
    EXPECT_FALSE(call(217, {}).first);
    EXPECT_EQ(vm.fault.message, "a API do mundo tem a funcao 217, e este host ainda nao a executa");
    EXPECT_FALSE(call(50, {}).first);
    EXPECT_EQ(vm.fault.message, "a API do mundo tem a funcao 50, e este host ainda nao a executa");

    // The text lives on the machine's heap and is used by several calls, so it is dropped once, at
    // the end of the test.
    qs::Value action = qs::Value::Ref(qs::Kind::Texto, vm.heap.NewText("pular"));
    auto down = call(700, {action, qs::Value::Integer(2)});
    // Stops here on failure, since the result checked next would be a default value. Player 2 is
    // slot 1, whose "pular" is down; player 1 is slot 0, where it is not.
    ASSERT_TRUE(down.first);
    EXPECT_EQ(down.second.logical, 1);  // slot 1 of the tick input
    EXPECT_EQ(call(700, {action, qs::Value::Integer(1)}).second.logical, 0);
    // The lowest inteiro as a player number wraps in unsigned arithmetic instead of overflowing.
    EXPECT_TRUE(
        call(700, {action, qs::Value::Integer(std::numeric_limits<std::int64_t>::min())}).first);

    // fisica.andar on a record of another type (Chao, five fields) refuses it.
    qs::Value ground = vm.NewRecord(0, nullptr, 0);
    EXPECT_FALSE(call(216, {ground, qs::Value::Vector(qs::Kind::Vetor2, 1.0f, 0.0f),
                            qs::Value::RealOf(6.0f)})
                     .first);
    EXPECT_EQ(vm.fault.message,
              "este \"Andarilho\" nao tem os campos que \"fisica.andar\" precisa");
    vm.heap.Drop(ground);

    // Done last, because the calls above need the world. A host without one answers a world
    // function with this fault.
    s.host.world = nullptr;
    EXPECT_FALSE(call(6, {qs::Value::RealOf(1.0f), qs::Value::RealOf(1.0f)}).first);
    EXPECT_EQ(vm.fault.message, "esta funcao do mundo foi chamada fora de um gancho");
    vm.heap.Drop(action);
}

TEST(WorldFunctions, MapCreationChecksAssetThenPlaceThenLimit) {
    const std::string upgrade = "funcao atualizar_mapa(): logico";
    struct CreateCase {
        const char* call;
        int limit;
        const char* fault;
    };
    // Each case breaks a rule and the ones after it, so the message shows which check comes first.
    // "torre" is unknown and also lies outside the field, and the asset is reported. At 44.5 the
    // map is full as well, with three objects and a limit of 3, and the place is reported. The
    // third case is left with the limit alone, and the last one passes.
    const CreateCase cases[] = {
        {"mapa.criar(\"torre\", 100.0, 0.0)", 600,
         "o asset \"torre\" nao esta na biblioteca deste projeto"},
        {"mapa.criar(\"casa\", 44.5, 0.0)", 3, "o lugar (44.5, 0) esta fora do campo do mapa"},
        {"mapa.criar(\"casa\", 1.0, 2.0)", 3, "o mapa ja tem o maximo de objetos (3)"},
        {"mapa.criar(\"casa\", 1.0, 2.0)", 600, ""},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.call);
        Scripted s;
        s.world.document.scene.objectLimit = c.limit;
        qs::Diagnostics diagnostics;
        // Built here and not through Scripted::Run, which runs hooks: map creation is tried in an
        // ordinary function that returns a logico.
        qs::Program program;
        qs::SourceFile file;
        file.name = "t.qsl";
        file.text = "modulo T\n" + upgrade + "\no: objeto = " + c.call +
                    "\nescreva(texto(o.id))\nretorne verdadeiro\nfim\n";
        ASSERT_TRUE(qs::Build({file}, diagnostics, program, &qc::WorldApi()))
            << diagnostics.Describe();
        qs::Vm vm(program);
        vm.host = &s.host;
        std::string output;
        vm.output = [&output](const std::string& line) { output += line + "\n"; };
        ASSERT_TRUE(vm.Start());
        int function = -1;
        // RunFunction takes an index, so the function is looked up by name; -1 would mean that the
        // program lacks it.
        for (std::size_t i = 0; i < program.functions.size(); ++i) {
            if (program.functions[i].name == "atualizar_mapa") function = static_cast<int>(i);
        }
        ASSERT_GE(function, 0);
        qs::Value result;
        bool ok = vm.RunFunction(function, nullptr, 0, result);
        const auto& objects = s.world.document.scene.objects;
        if (*c.fault != '\0') {
            EXPECT_FALSE(ok);
            EXPECT_EQ(vm.fault.message, c.fault);
            // A refused creation must leave the map with its three objects.
            EXPECT_EQ(objects.size(), 3u);
        } else {
            ASSERT_TRUE(ok) << vm.DescribeFault();
            // The new object takes the scene's nextId, 31, and stands last in the list.
            EXPECT_EQ(output, "31\n");
            ASSERT_EQ(objects.size(), 4u);
            EXPECT_EQ(objects.back().asset, "casa");
            EXPECT_EQ(objects.back().x, 1.0f);
            EXPECT_EQ(objects.back().z, 2.0f);
        }
    }
}

TEST(WorldFunctions, BodyFunctionsCheckTheBodyAndRefuseNonNumbers) {
    Scripted s;
    std::string error;
    qc::physics::DynamicBody body;
    body.motion = 1;
    qc::physics::DynamicBodyId id = s.world.dynamics.world.Add(body, error);
    ASSERT_NE(id, 0u) << error;
    // The entry ties body and object together: fisica.corpo_de finds the body of object 7 through
    // it, and ObjectOfBody goes the other way.
    qc::ObjectDynamics::Entry entry;
    entry.object = 7;
    entry.body = id;
    s.world.dynamics.entries.push_back(entry);
    const std::string get = "c: corpo = fisica.corpo_de(mapa.objeto(7))\n";
    struct BodyCase {
        qc::physics::Vec3 spin;
        const char* body;
        const char* output;
        const char* fault;
    };
    // Its square, 1e-60, is too small for a float and would become 0. Expecting "verdadeiro" for
    // it means that a spin test on the squared length would fail here. Negative zero compares
    // equal to 0 and counts as no spin.
    const float tiny = 1e-30f;
    const BodyCase cases[] = {
        {{0, 0, 0},
         "escreva(texto(c.existe))\nescreva(texto(c.girando))",
         "verdadeiro\nfalso\n",
         ""},
        {{0, -0.0f, 0}, "escreva(texto(c.girando))", "falso\n", ""},
        {{0, tiny, 0}, "escreva(texto(c.girando))", "verdadeiro\n", ""},
        {{0, 0, 0},
         "fisica.velocidade(c, vetor3(1.0, 2.0, 3.0))\nescreva(texto(c.velocidade))",
         "vetor3(1, 2, 3)\n",
         ""},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.body);
        // Get returns a const reference, and the cast lets the test set the motion directly. Both
        // velocities are set again for each case, so no case depends on the one before.
        qc::physics::DynamicBody& live =
            const_cast<qc::physics::DynamicBody&>(s.world.dynamics.world.Get(id));
        live.angularVelocity = c.spin;
        live.velocity = {0, 0, 0};
        Outcome out = s.Tick(get + c.body);
        EXPECT_EQ(out.output, c.output);
        EXPECT_EQ(out.fault, c.fault);
    }
    // A NaN impulse, which scripts reach by arithmetic, is refused and leaves the body as it was.
    qs::Value args[2] = {qs::Value::Handle(qs::Kind::Corpo, id),
                         qs::Value::Vector(qs::Kind::Vetor3, 0.0f, std::nanf(""), 0.0f)};
    qs::HostCall call;
    call.vm = s.vm.get();
    // 206 is the impulse function. Its arguments are the body and the vector, and the NaN sits in
    // y alone, so the unchanged x and y below show that nothing was applied in part.
    call.function = 206;
    call.args = args;
    call.count = 2;
    s.vm->fault = {};
    EXPECT_FALSE(s.host.Invoke(call));
    EXPECT_EQ(s.vm->fault.message, "a fisica recusou este valor (um numero que nao e numero?)");
    EXPECT_EQ(s.world.dynamics.world.Get(id).velocity.x, 1.0f);  // as the last case set it
    EXPECT_EQ(s.world.dynamics.world.Get(id).velocity.y, 2.0f);
    EXPECT_EQ(s.host.ObjectOfBody(id), 7);
    // An id that no entry holds gives 0, which stands for no object.
    EXPECT_EQ(s.host.ObjectOfBody(id + 1000), 0);
    // The body is removed but its entry stays in the list. A script then holds a body whose
    // `existe` reads false, and reading its position is a fault.
    ASSERT_TRUE(s.world.dynamics.world.Remove(id));
    Outcome gone = s.Tick(get + "escreva(texto(c.existe))\nescreva(texto(c.posicao))");
    EXPECT_EQ(gone.output, "falso\n");
    EXPECT_EQ(gone.fault, BodyMessage);
}

TEST(WorldFunctions, WalkNeedsAWalkerRecordAndLeavesItsArgument) {
    Scripted s;
    // The walk returns a new record: `a` keeps its feet at the origin while `b` has moved along x.
    // `b` also shows the default radius of 0.3, which the script never set. An object that is no
    // door reads as not open.
    Outcome out = s.Tick(
        "a: Andarilho\na.pes = vetor3(0.0, 0.0, 0.0)\n"
        "b: Andarilho = fisica.andar(a, vetor2(1.0, 0.0), 6.0)\n"
        "escreva(texto(a.pes))\nescreva(texto(b.raio))\nse b.pes.x > 0.0 entao\n"
        "escreva(\"andou\")\nfim\nescreva(texto(portas.aberta(mapa.objeto(7))))");
    EXPECT_EQ(out.fault, "");
    EXPECT_EQ(out.output, "vetor3(0, 0, 0)\n0.3\nandou\nfalso\n");
}

TEST(WorldFunctions, RaysAndContactsBecomeListsOfRecords) {
    Scripted s;
    std::string error;
    qc::physics::DynamicBody ball;
    ball.motion = 1;
    // The ray starts at y = 10 and should travel about 7.75, which puts the hit at y = 2.25, a
    // quarter metre above the body's centre and with a normal that points up.
    ball.position = {0.0f, 2.0f, 0.0f};
    qc::physics::DynamicBodyId id = s.world.dynamics.world.Add(ball, error);
    ASSERT_NE(id, 0u) << error;
    qc::ObjectDynamics::Entry entry;
    entry.object = 30;
    entry.body = id;
    s.world.dynamics.entries.push_back(entry);
    // The event is put straight into the list, so no physics step is needed. Kind 2 reads as
    // TERMINOU in the script, and the second body id, 0, becomes a body that does not exist.
    qc::physics::DynamicWorld::ContactEvent ended;
    ended.kind = 2;
    ended.touch.first = id;
    ended.touch.second = 0;
    ended.touch.point = {1.0f, 2.0f, 3.0f};
    s.world.dynamics.world.events.push_back(ended);

    Outcome out = s.Tick(
        "para cada h em fisica.raio(vetor3(0.0, 10.0, 0.0), vetor3(0.0, -1.0, 0.0), 20.0)\n"
        "escreva(texto(h.acertou) + \" \" + texto(h.objeto.id) + \" \" + texto(h.corpo.existe))\n"
        "se h.distancia > 7.74 e h.distancia < 7.76 e h.normal.y > 0.99 entao\nescreva(\"no "
        "topo\")\nfim\n"
        "fim\n"
        "para cada c em fisica.eventos()\n"
        "escreva(texto(c.tipo) + \" \" + texto(c.a.existe) + \" \" + texto(c.b.existe) + "
        "\" \" + texto(c.ponto))\n"
        "fim");
    EXPECT_EQ(out.fault, "");
    EXPECT_EQ(out.output,
              "verdadeiro 30 verdadeiro\nno topo\nTERMINOU verdadeiro falso vetor3(1, 2, 3)\n");
}

}  // namespace
