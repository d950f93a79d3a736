// The game's script host: sound, camera, commands, live input and drawing as
// small scripts in a temporary project see them, over a real game context.
// The pixel test draws the diagnostic shapes into a render target under a
// hidden OpenGL window (Xvfb with Mesa in CI) and skips without a display.

#include "core/script_host/world_script_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/gpu_assets/model.h"
#include "core/platform/input_service.h"
#include "core/platform/project_paths.h"
#include "core/platform/virtual_input_device.h"
#include "core/render/render_submission.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/runtime/game_audio.h"
#include "core/scene/scene_document.h"
#include "core/script_host/presentation.h"
#include "core/script_host/script_runner.h"
#include "core/world/game_context.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "tests/core/render/gl_support.h"
#include "tests/core/script_host/runner_support.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;
using quorin::test::script_host::Project;

// The tests compare these faults as whole strings, so a change of wording in the host has to be
// repeated here, accents and quotes included.
const char* const OutsideHook = "esta funcao do mundo foi chamada fora de um gancho";
const char* const CommandRange = "o valor de um comando vai de -1000000 a 1000000";
const char* const OnlyWhileDrawing = "desenhar so vale dentro de \"ao desenhar\"";
const char* const NoShapes = "as formas de diagnostico nao foram registradas neste host";

// Stands in for the sound device with no real playback. Clip numbers count up from 0 and voice
// handles from 10, so the two ranges stay apart in a short test. A voice never ends by itself: it
// counts as playing until StopVoice receives its handle.
class FakeBackend final : public qc::AudioBackend {
public:
    bool ready = true;
    std::set<int> stopped;
    std::map<int, bool> looping;
    int nextClip = 0;
    int nextHandle = 10;

    bool Ready() override { return ready; }
    int LoadClip(const std::filesystem::path&) override { return -1; }
    int LoadSamples(const std::vector<float>&, int) override { return nextClip++; }
    void ReleaseClip(int) override {}
    // The loop flag is stored under the handle before the counter moves on, so looping.at(handle)
    // answers for the voice that was just returned. The clip number is ignored.
    int StartVoice(int, bool loop) override {
        looping[nextHandle] = loop;
        return nextHandle++;
    }
    void StopVoice(int handle) override { stopped.insert(handle); }
    // Volume, pitch and the like are dropped here, which is why the sound test reads them from the
    // voices GameAudio keeps and not from the backend.
    void SetVoice(int, float, float, float) override {}
    bool VoicePlaying(int handle) override { return stopped.count(handle) == 0; }
};

// Keeps what the drawing functions queue.
class Recorder final : public qc::RenderSubmission {
public:
    // The model is kept by address, so a test can check that the very entry of the library was
    // queued. The pointer is good only while that entry stays in place.
    struct Item {
        const Model* model;
        Matrix transform;
        bool character;
    };
    void ModelDraw(Model& model, Matrix transform, bool character) override {
        items.push_back({&model, transform, character});
    }
    std::vector<Item> items;
};

// What one run of a hook left behind. A script that fails to build gives both strings empty, but
// the test has already been marked as failed by then.
struct Outcome {
    std::string output;
    std::string fault;  // empty when the hook ran to its end
};

// A game context over an empty world with a ready game audio, the script host
// bound to it as the script module binds it, and one script at a time.
class Game {
public:
    // The context and the host receive raw pointers to members of this object, so a Game must stay
    // where it was built; a copy or a move would leave them pointing at the old one. Two tick maps
    // are made because the input test reads players 1 and 2.
    Game() : host_(world_) {
        context = &host_.Context();
        context->audio = &audio;
        context->inputs = &tickInputs;
        context->tick = &tick;
        host.context = context;
        host.world.context = context;
        host.worldHost.world = &host.world;
        audio.Register("sino", {0.0f, 0.5f}, 1);
        tickInputs.resize(2);
    }

    qc::AssetLibrary& Library() { return context->assets; }
    qc::SceneDocument& Document() { return context->Document(); }

    // Builds "principal" from the lines (after the module line and the
    // actions) and runs `hook` once with one real argument when it takes one.
    Outcome Run(const std::string& hook, qs::HookKind kind, const std::string& body) {
        // Each run overwrites the same "principal" file. The fixed header declares two actions,
        // "pular" with a key and "mirar" without one, so a body can use both without declaring
        // them.
        project.Write("principal", "modulo T\nacao pular = tecla ESPACO\nacao mirar\n" + hook +
                                       "\n" + body + "\nfim\n");
        // Assigning alone would destroy the old runner only after the new one had been built on
        // the same host. The reset puts the destruction first.
        runner.reset();
        runner = project.Runner(host);
        Outcome out;
        if (!runner->Built()) {
            ADD_FAILURE() << quorin::test::script_host::Diagnostics(*runner);
            return out;
        }
        // The callback holds a reference to the local `out`, while the runner lives on after this
        // method returns. The machine must therefore not print again until the next run has
        // replaced it.
        runner->machine->output = [&out](const std::string& line) { out.output += line + "\n"; };
        // The value 0.5 serves as dt, passo or tempo, whichever the hook names its parameter. The
        // camera hook declares none, so it gets an argument count of 0 and the pointer carries no
        // meaning.
        qs::Value argument = qs::Value::RealOf(0.5f);
        const bool takesArgument = kind != qs::HookKind::Camera;
        // A false return means the hook stopped on a fault. Output written before that point stays
        // in `out`, so a case can expect both text and a message.
        if (!runner->Hook(kind, &argument, takesArgument ? 1 : 0)) {
            out.fault = runner->machine->fault.message;
        }
        return out;
    }
    Outcome Frame(const std::string& body) {
        return Run("a cada quadro (dt: real)", qs::HookKind::CadaQuadro, body);
    }
    Outcome Drawing(const std::string& body) {
        // The target is set for this one run only. A drawing hook started through Run directly
        // finds it null, and the first drawing case relies on that to get the OnlyWhileDrawing
        // fault.
        host.drawingTarget = &recorder;
        Outcome out = Run("ao desenhar (tempo: real)", qs::HookKind::Desenhar, body);
        host.drawingTarget = nullptr;
        return out;
    }
    // The two diagnostic natives, as the script module registers them.
    void RegisterShapes() {
        Library().AddNative("_script_caixa", "Caixa de diagnostico", "script",
                            qc::UnitBoxGeometry());
        Library().AddNative("_script_esfera", "Esfera de diagnostico", "script",
                            qc::UnitSphereGeometry(8, 12));
        // Handles are looked up by name after both entries exist. Until this method runs, the host
        // holds no usable handle and drawing a shape ends in the NoShapes fault.
        host.boxHandle = Library().Handle("_script_caixa");
        host.sphereHandle = Library().Handle("_script_esfera");
    }

private:
    // Declaration order matters in this class. host_ is built from world_, and audio further down
    // takes the address of backend. Destruction runs in reverse, so the runner goes first, before
    // the project and the host it was built on.
    qc::World world_{qc::ProjectPaths{}};
    qc::RuntimeHost host_;

public:
    qc::GameContext* context = nullptr;
    FakeBackend backend;
    qc::GameAudio audio{&backend, 24};
    std::vector<qc::ActionMap> tickInputs;
    // Nothing advances this number, so every run of one Game happens in the same tick unless a
    // test changes it.
    std::uint64_t tick = 7;
    qc::WorldScriptHost host;
    Recorder recorder;
    Project project;
    std::unique_ptr<qc::ScriptRunner> runner;
};

// One script body with the exact output and fault it must give. An empty fault means that the hook
// must run to its end.
struct Case {
    const char* body;
    const char* output;
    const char* fault;
};

void RunCases(Game& game, const Case* begin, const Case* end,
              Outcome (Game::*run)(const std::string&)) {
    // All cases share one Game, so sounds, requests and queued models carry over from one case to
    // the next and their order can matter. The member pointer picks the hook, Frame or Drawing,
    // and the trace names the body that failed.
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->body);
        Outcome out = (game.*run)(c->body);
        EXPECT_EQ(out.output, c->output);
        EXPECT_EQ(out.fault, c->fault);
    }
}

// Multiplies the matrix by the point as a column with a fourth coordinate of 1, so m3, m7 and m11
// are the translation. With an identity matrix whose m7 is 0.5, the point (0, 0, 0) becomes (0,
// 0.5, 0).
Vector3 Apply(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

// Checks a transform by where it sends a point, which leaves the host free to compose its matrices
// in any way. The source point is printed because several checks share one matrix.
void ExpectPoint(const Matrix& m, Vector3 from, Vector3 to) {
    Vector3 got = Apply(m, from);
    EXPECT_NEAR(got.x, to.x, 1e-5f) << from.x << " " << from.y << " " << from.z;
    EXPECT_NEAR(got.y, to.y, 1e-5f) << from.x << " " << from.y << " " << from.z;
    EXPECT_NEAR(got.z, to.z, 1e-5f) << from.x << " " << from.y << " " << from.z;
}

TEST(WorldScriptHost, SoundsReachTheGameAudio) {
    Game game;
    // The second case shows that an unknown name gives nenhum_som and no fault. The third shows
    // that the other calls accept nenhum_som, so a script need not test the result before using
    // it.
    const Case cases[] = {
        {"v: som = som.tocar(\"sino\", 0.5, 2.0, MUSICA, 3, verdadeiro)\n"
         "escreva(texto(som.tocando(v)))\nsom.parar(v)\nescreva(texto(som.tocando(v)))",
         "verdadeiro\nfalso\n", ""},
        {"escreva(texto(som.tocar(\"nao_existe\") == nenhum_som))", "verdadeiro\n", ""},
        {"som.parar(nenhum_som)\nsom.volume(nenhum_som, 0.5)\n"
         "som.mover(nenhum_som, vetor3(1, 2, 3))\nescreva(texto(som.tocando(nenhum_som)))",
         "falso\n", ""},
    };
    RunCases(game, std::begin(cases), std::end(cases), &Game::Frame);

    // The options land in the voice's parameters; the distances keep their defaults.
    Outcome out = game.Frame(
        "v: som = som.tocar_em(\"sino\", vetor3(1, 2, 3), 0.25, 1.5, AMBIENTE, 9, "
        "verdadeiro)\nsom.volume(v, 0.75)\nsom.mover(v, vetor3(4, 5, 6))");
    // An assertion and not an expectation, because the lines below read the voice this run should
    // have started.
    ASSERT_EQ(out.fault, "");
    ASSERT_FALSE(game.audio.Voices().empty());
    // The newest voice is taken from the end of the list. The values expected below mix both
    // sources: volume 0.75 and position (4, 5, 6) come from the later calls, pitch, category,
    // priority and loop from the start call.
    const qc::GameAudio::Voice& voice = game.audio.Voices().back();
    EXPECT_TRUE(voice.positional);
    EXPECT_EQ(voice.position.x, 4.0f);
    EXPECT_EQ(voice.position.z, 6.0f);
    EXPECT_EQ(voice.params.volume, 0.75f);
    EXPECT_EQ(voice.params.pitch, 1.5f);
    EXPECT_EQ(voice.params.category, qc::SoundCategory::Ambiente);
    EXPECT_EQ(voice.params.priority, 9);
    EXPECT_TRUE(voice.params.loop);
    // Looks the loop flag up by the voice's own handle, which proves that the option reached the
    // backend and not just the stored parameters.
    EXPECT_TRUE(game.backend.looping.at(voice.handle));
    EXPECT_EQ(voice.params.nearDistance, 2.0f);
    EXPECT_EQ(voice.params.farDistance, 40.0f);

    // An emission is admitted once per key and tick; another key plays.
    out = game.Run("a cada tick (passo: real)", qs::HookKind::CadaTick,
                   "a: som = som.emitir(5, \"sino\")\nb: som = som.emitir(5, \"sino\")\n"
                   "c: som = som.emitir_em(6, \"sino\", vetor3(0, 0, 0))\n"
                   "escreva(texto(a == nenhum_som) + \" \" + texto(b == nenhum_som) + \" \" + "
                   "texto(c == nenhum_som))");
    EXPECT_EQ(out.fault, "");
    // `a` takes key 5 in this tick, `b` asks for the same key and gets nenhum_som, and `c` has key
    // 6 and plays.
    EXPECT_EQ(out.output, "falso verdadeiro falso\n");

    // Without a ready backend, or without game audio at all, nothing starts.
    game.backend.ready = false;
    const Case silent[] = {
        {"escreva(texto(som.tocar(\"sino\") == nenhum_som))", "verdadeiro\n", ""},
    };
    RunCases(game, std::begin(silent), std::end(silent), &Game::Frame);
    // A null audio differs from a backend that is not ready, since there is no object to ask. The
    // script must still run to its end, with nenhum_som from tocar and falso from tocando.
    game.context->audio = nullptr;
    const Case noAudio[] = {
        {"v: som = som.tocar(\"sino\")\nescreva(texto(v == nenhum_som))\nsom.parar(v)\n"
         "som.volume(v, 1.0)\nsom.mover(v, vetor3(0, 0, 0))\nescreva(texto(som.tocando(v)))",
         "verdadeiro\nfalso\n", ""},
    };
    RunCases(game, std::begin(noAudio), std::end(noAudio), &Game::Frame);
}

TEST(WorldScriptHost, CameraRecordsFollowTheContextsMap) {
    Game game;
    qc::SceneObject object;
    object.id = 4;
    object.x = 1.0f;
    object.z = 2.0f;
    // A quarter turn makes the object face along +x, so a mistake between x and z in the camera
    // code changes the result.
    object.yaw = 3.14159265f / 2.0f;
    game.Document().scene.objects.push_back(object);
    // Appended to each `make` line. It prints the record before returning it, so when making the
    // camera faults, as with object 42, the output stays empty.
    const char* const show =
        "escreva(texto(c.posicao) + \" \" + texto(c.alvo) + \" \" + "
        "texto(c.cima) + \" \" + texto(c.abertura))\nretorne c";
    // The orbit case puts distance 10 on z at angle 0 and height 5 on y, giving (0, 5, 10). The up
    // vector and the opening of 60 are not passed by the script, so the output pins their
    // defaults.
    const struct {
        const char* make;
        const char* output;
        const char* fault;
    } cases[] = {
        {"c: camera = camera.orbita(vetor3(0, 0, 0), 10, 5, 0)",
         "vetor3(0, 5, 10) vetor3(0, 0, 0) vetor3(0, 1, 0) 60\n", ""},
        {"c: camera = camera.livre(vetor3(1, 2, 3), vetor3(4, 5, 6))",
         "vetor3(1, 2, 3) vetor3(4, 5, 6) vetor3(0, 1, 0) 60\n", ""},
        {"c: camera = camera.atras(mapa.objeto(42), 4, 2)", "", "o objeto 42 nao esta no mapa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        Outcome out = game.Run("camera", qs::HookKind::Camera, std::string(c.make) + "\n" + show);
        EXPECT_EQ(out.output, c.output);
        EXPECT_EQ(out.fault, c.fault);
    }
    // The object behind which the camera sits is found in the context's document.
    Outcome out = game.Run("camera", qs::HookKind::Camera,
                           "c: camera = camera.atras(mapa.objeto(4), 4, 2)\n"
                           "escreva(texto(arredondar(c.posicao.x)) + \" \" + "
                           "texto(c.posicao.y) + \" \" + texto(c.alvo))\nretorne c");
    EXPECT_EQ(out.fault, "");
    // The object stands at (1, 0, 2) facing +x. Four metres behind gives x = 1 - 4 = -3, and
    // height 2 gives y = 2. The script rounds x because the quarter turn is only approximated by a
    // float.
    EXPECT_EQ(out.output, "-3 2 vetor3(1, 0, 2)\n");
}

TEST(WorldScriptHost, CommandsAreBoundAndInjected) {
    Game game;
    std::vector<std::pair<std::string, float>> injected;
    game.context->injectAction = [&](const std::string& name, float value) {
        injected.emplace_back(name, value);
    };
    // Both limits are accepted themselves. The value 1000000.1 is close enough to test the edge
    // yet survives rounding: floats of that size lie 0.0625 apart, so it becomes 1000000.125,
    // still above the limit.
    const Case cases[] = {
        {"entrada.mirar.enviar(1000000.0)\nentrada.mirar.enviar(-1000000.0)", "", ""},
        {"entrada.mirar.enviar(1000000.1)", "", CommandRange},
        {"entrada.mirar.enviar(-2000000.0)", "", CommandRange},
    };
    RunCases(game, std::begin(cases), std::end(cases), &Game::Frame);
    // Exactly two entries, in the order sent, also proves that the refused commands injected
    // nothing before they faulted.
    EXPECT_EQ(injected, (std::vector<std::pair<std::string, float>>{{"mirar", 1000000.0f},
                                                                    {"mirar", -1000000.0f}}));

    // Without injectAction a command succeeds and does nothing.
    game.context->injectAction = nullptr;
    Outcome out = game.Frame("entrada.mirar.enviar(3.0)\nescreva(\"seguiu\")");
    EXPECT_EQ(out.fault, "");
    EXPECT_EQ(out.output, "seguiu\n");
}

TEST(WorldScriptHost, LiveInputOutsideTheTickTickMapsInside) {
    Game game;
    // The binding and the pressed key must carry the same code, 32. The single Update after the
    // press is what makes the action both held and newly pressed for the frame read.
    qc::InputBinding space;
    space.code = 32;
    game.context->input.Bind("pular", space);
    quorin::core::platform::VirtualInputDevice device;
    device.PressKey(32);
    game.context->input.Update(device);
    // The value differs from the device's full 1 on purpose, so the printed number tells which
    // source answered for player 1.
    game.tickInputs[0]["pular"].value = 0.25f;  // player 1 in the tick: held lightly, no edge
    game.tickInputs[0]["pular"].down = true;
    game.tickInputs[1]["pular"].pressed = true;  // player 2 in the tick
    const char* const reads =
        "escreva(texto(entrada.pular.apertado) + \" \" + texto(entrada.pular.pressionado) + \" \" "
        "+ texto(entrada.pular.solto) + \" \" + texto(entrada.pular.valor) + \" \" + "
        "texto(entrada(2).pular.pressionado))";
    // In a frame the devices answer for player 1; player 2 reads the tick's map.
    Outcome frame = game.Frame(reads);
    EXPECT_EQ(frame.fault, "");
    EXPECT_EQ(frame.output, "verdadeiro verdadeiro falso 1 verdadeiro\n");
    // Inside a fixed tick every player reads the tick's maps.
    game.host.worldHost.ticking = true;
    Outcome tick = game.Run("a cada tick (passo: real)", qs::HookKind::CadaTick, reads);
    game.host.worldHost.ticking = false;
    EXPECT_EQ(tick.fault, "");
    EXPECT_EQ(tick.output, "verdadeiro falso falso 0.25 verdadeiro\n");
    // An action the service does not have reads as nothing held.
    game.context->input.Unbind("pular");
    // Only player 1 falls back to nothing held. Player 2 still prints verdadeiro because its
    // answer comes from tickInputs[1], which Unbind does not touch.
    EXPECT_EQ(game.Frame(reads).output, "falso falso falso 0 verdadeiro\n");
}

TEST(WorldScriptHost, DrawingQueuesTheNativesWithTheirTransforms) {
    Game game;
    // Outside "ao desenhar" and before the natives are registered.
    {
        // Runs the hook without the Drawing helper, so it is the right hook but has no target to
        // draw into.
        Outcome out = game.Run("ao desenhar (tempo: real)", qs::HookKind::Desenhar,
                               "desenhar.caixa(vetor3(0, 0, 0), vetor3(1, 1, 1))");
        EXPECT_EQ(out.fault, OnlyWhileDrawing);
        const Case cases[] = {
            {"desenhar.caixa(vetor3(0, 0, 0), vetor3(1, 1, 1))", "", NoShapes},
            {"desenhar.esfera(vetor3(0, 0, 0), 1)", "", NoShapes},
            {"desenhar.linha(vetor3(0, 0, 0), vetor3(0, 0, 1))", "", NoShapes},
            // A line without length draws nothing, so it needs no native.
            {"desenhar.linha(vetor3(1, 1, 1), vetor3(1, 1, 1))\nescreva(\"ok\")", "ok\n", ""},
        };
        RunCases(game, std::begin(cases), std::end(cases), &Game::Drawing);
        EXPECT_TRUE(game.recorder.items.empty());
    }

    game.RegisterShapes();
    // These addresses are compared with the recorded ones below, so nothing may be added to the
    // library between here and the checks.
    const Model* box = &game.Library().Find("_script_caixa")->model;
    const Model* sphere = &game.Library().Find("_script_esfera")->model;
    Outcome out = game.Drawing(
        "desenhar.caixa(vetor3(1, 2, 3), vetor3(2, 4, 6), cor(255, 0, 0, 255))\n"
        "desenhar.esfera(vetor3(0, 1, 0), 2)\n"
        "desenhar.linha(vetor3(1, 1, 1), vetor3(1, 1, 1))\n"
        "desenhar.linha(vetor3(0, 0, 0), vetor3(0, 0, 2))\n"
        "desenhar.linha(vetor3(1, 0, 0), vetor3(1, 3, 4))");
    ASSERT_EQ(out.fault, "");
    // Five calls leave four items, because the line from (1, 1, 1) to itself queues nothing. The
    // later indices count on that gap.
    ASSERT_EQ(game.recorder.items.size(), 4u);
    for (const Recorder::Item& item : game.recorder.items) EXPECT_FALSE(item.character);

    const Recorder::Item& caixa = game.recorder.items[0];
    EXPECT_EQ(caixa.model, box);
    // The unit box reaches from -0.5 to 0.5, so the script's second vector is the full size. Its
    // far corner lands at (1 + 0.5 * 2, 2 + 0.5 * 4, 3 + 0.5 * 6) = (2, 4, 6).
    ExpectPoint(caixa.transform, {0.5f, 0.5f, 0.5f}, {2, 4, 6});
    ExpectPoint(caixa.transform, {-0.5f, -0.5f, -0.5f}, {0, 0, 0});

    const Recorder::Item& esfera = game.recorder.items[1];
    EXPECT_EQ(esfera.model, sphere);
    // The sphere has radius 1 before scaling, so the script's number is a radius: the top goes to
    // 1 + 1 * 2 = 3.
    ExpectPoint(esfera.transform, {0, 1, 0}, {0, 3, 0});
    ExpectPoint(esfera.transform, {1, 0, 0}, {2, 1, 0});

    // Along z: the box scaled to (0.02, 0.02, 2), unturned, centred on (0, 0, 1).
    const Recorder::Item& straight = game.recorder.items[2];
    EXPECT_EQ(straight.model, box);
    ExpectPoint(straight.transform, {0, 0, 0.5f}, {0, 0, 2});
    ExpectPoint(straight.transform, {0, 0, -0.5f}, {0, 0, 0});
    ExpectPoint(straight.transform, {0.5f, 0.5f, 0}, {0.01f, 0.01f, 1});

    // A slanted bar runs from one end to the other and keeps its thickness.
    const Recorder::Item& slanted = game.recorder.items[3];
    // The bar's length lies along the box's z axis. From (1, 0, 0) to (1, 3, 4) the length is 5,
    // so z is scaled by 5 and the ends at -0.5 and 0.5 fall on the two points.
    ExpectPoint(slanted.transform, {0, 0, -0.5f}, {1, 0, 0});
    ExpectPoint(slanted.transform, {0, 0, 0.5f}, {1, 3, 4});
    // Measured as a distance from the centre because the roll of the bar about its own axis is
    // left open. Half of the 0.02 thickness must remain 0.01 whichever way the side points.
    Vector3 side = Apply(slanted.transform, {0.5f, 0, 0});
    Vector3 centre = Apply(slanted.transform, {0, 0, 0});
    EXPECT_NEAR(std::hypot(side.x - centre.x, side.y - centre.y, side.z - centre.z), 0.01f, 1e-6f);
}

TEST(WorldScriptHost, DrawingAModelLoadsItsPackageFirst) {
    Game game;
    qc::AssetLibrary& library = game.Library();
    // "barco" is known only by its manifest path. "farol" has a loaded model, and "pedra" has an
    // entry but is neither loaded nor deferred, so it ends in the same fault as a name the library
    // lacks.
    library.onDemand = true;
    library.deferred["barco"] = "/biblioteca/barco/barco.manifest";
    library.AddNative("farol", "Farol", "x", qc::UnitBoxGeometry());
    library.Find("farol")->loaded = true;
    library.Find("farol")->transform.m7 = 0.5f;  // the fit lifts the model half a metre
    library.AddNative("pedra", "Pedra", "x", qc::UnitBoxGeometry());

    const Case cases[] = {
        // Listed, not loaded: queued, nothing drawn this frame.
        {"desenhar.modelo(\"barco\", vetor3(0, 0, 0))\nescreva(\"ok\")", "ok\n", ""},
        {"desenhar.modelo(\"ilha\", vetor3(0, 0, 0))", "",
         "o asset \"ilha\" nao esta na biblioteca deste projeto"},
        // An entry that holds no model yet and cannot be requested.
        {"desenhar.modelo(\"pedra\", vetor3(0, 0, 0))", "",
         "o asset \"pedra\" nao esta na biblioteca deste projeto"},
        {"desenhar.modelo(\"farol\", vetor3(10, 0, 0), 90, 2)", "", ""},
    };
    RunCases(game, std::begin(cases), std::end(cases), &Game::Drawing);
    // Drawing "barco" moves it from deferred to requests and marks it to stay resident. "farol"
    // was loaded already, so it is marked resident without a request.
    ASSERT_EQ(library.requests.size(), 1u);
    EXPECT_EQ(library.requests.front().first, "barco");
    EXPECT_EQ(library.deferred.count("barco"), 0u);
    EXPECT_EQ(library.keepResident.count("barco"), 1u);
    EXPECT_EQ(library.keepResident.count("farol"), 1u);

    ASSERT_EQ(game.recorder.items.size(), 1u);
    const Recorder::Item& farol = game.recorder.items[0];
    EXPECT_EQ(farol.model, &library.Find("farol")->model);
    // Placement, then scale 2, then a quarter turn, then the move to (10, 0, 0).
    ExpectPoint(farol.transform, {0, 0, 0}, {10, 1, 0});
    // The point (0, 0, 1) is lifted to (0, 0.5, 1), scaled to (0, 1, 2), turned by 90 degrees to
    // (2, 1, 0) and moved to (12, 1, 0). Scaling before the lift would leave y at 0.5.
    ExpectPoint(farol.transform, {0, 0, 1}, {12, 1, 0});
    ExpectPoint(farol.transform, {1, 0, 0}, {10, 1, -2});

    // A listed-only entry of the catalogue is requested like a listed package.
    game.recorder.items.clear();
    library.AddNative("navio", "Navio", "x", qc::UnitBoxGeometry());
    library.Find("navio")->listedOnly = true;
    library.deferred["navio"] = "/biblioteca/navio/navio.manifest";
    Outcome out = game.Drawing("desenhar.modelo(\"navio\", vetor3(0, 0, 0))");
    EXPECT_EQ(out.fault, "");
    EXPECT_TRUE(game.recorder.items.empty());
    // The request for "barco" is still in the list, so the new one is looked for at the end.
    EXPECT_EQ(library.requests.back().first, "navio");
}

TEST(WorldScriptHost, PresentRefusesWithoutContextAndForeignIds) {
    Game game;
    // No hook is needed here: the script exists to supply a built machine on which Present can
    // leave its fault.
    game.project.Write("principal", "modulo T\n");
    auto runner = game.project.Runner(game.host);
    ASSERT_TRUE(runner->Built());
    // Unbound, the known functions report that they were called outside a hook. Bound, an id that
    // the presentation does not carry out is named in the message.
    const struct {
        std::uint32_t id;
        bool bound;
        const char* fault;
    } cases[] = {
        {300, false, OutsideHook},
        {704, false, OutsideHook},
        {999, true, "a API do mundo tem a funcao 999, e a apresentacao deste host nao a executa"},
        {5, true, "a API do mundo tem a funcao 5, e a apresentacao deste host nao a executa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        game.host.context = c.bound ? game.context : nullptr;
        qs::HostCall call;
        call.vm = runner->machine.get();
        call.function = c.id;
        // Cleared for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        runner->machine->fault = {};
        EXPECT_FALSE(game.host.Present(call, false));
        EXPECT_EQ(runner->machine->fault.message, c.fault);
    }
    // Both compare addresses: the table must be the shared one and not a copy, and the host must
    // have linked itself as the presentation, since Game never sets that pointer.
    EXPECT_EQ(&game.host.Table(), &qc::WorldApi());
    EXPECT_EQ(game.host.worldHost.presentation, &game.host);
}

// --- Pixels ---------------------------------------------------------------

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// Draws each queued model at once with its own materials, under the camera.
class DirectSubmission final : public qc::RenderSubmission {
public:
    void ModelDraw(Model& model, Matrix transform, bool) override {
        for (int i = 0; i < model.meshCount; ++i) {
            const Material& material = model.materials[model.meshMaterial[i]];
            qc::rhi::DrawMeshWith(model.meshes[i], material, transform);
        }
        // Counts models and not meshes, so one script call adds one however many meshes its model
        // has.
        ++drawn;
    }
    int drawn = 0;
};

// A drawable model of the geometry's triangles, as a graphics process would
// make of a native; the library releases it with the entry.
Model Upload(const qc::Geometry& geometry) {
    // The geometry holds three vertices per triangle with no index list, hence count / 3
    // triangles. The arrays are zeroed, and texcoords stay that way because the loop does not fill
    // them.
    const std::size_t count = geometry.vertices.size();
    Mesh mesh;
    mesh.vertexCount = static_cast<int>(count);
    mesh.triangleCount = static_cast<int>(count / 3);
    mesh.vertices = static_cast<float*>(std::calloc(count * 3, sizeof(float)));
    mesh.normals = static_cast<float*>(std::calloc(count * 3, sizeof(float)));
    mesh.texcoords = static_cast<float*>(std::calloc(count * 2, sizeof(float)));
    mesh.colors = static_cast<unsigned char*>(std::calloc(count * 4, 1));
    for (std::size_t i = 0; i < count; ++i) {
        const qc::Vertex& v = geometry.vertices[i];
        const float position[3] = {v.position.x, v.position.y, v.position.z};
        const float normal[3] = {v.normal.x, v.normal.y, v.normal.z};
        const unsigned char colour[4] = {v.color.r, v.color.g, v.color.b, v.color.a};
        std::memcpy(mesh.vertices + i * 3, position, sizeof position);
        std::memcpy(mesh.normals + i * 3, normal, sizeof normal);
        std::memcpy(mesh.colors + i * 4, colour, sizeof colour);
    }
    // Has to follow the loop, because the buffers are made from the arrays it fills. The arrays
    // are not freed here: they leave with the mesh inside the model.
    qc::rhi::CreateMeshBuffers(mesh, false);
    return qc::ModelFromMesh(mesh);
}

TEST(WorldScriptHostDisplay, DiagnosticShapesShowWhereTheScriptDrawsThem) {
    // Stands first because Upload and the canvas below need a live graphics context.
    REQUIRE_CONTEXT();
    Game game;
    game.RegisterShapes();
    // Only the model inside the existing entry is replaced, so the handles taken in RegisterShapes
    // still lead to it.
    game.Library().Find("_script_caixa")->model = Upload(qc::UnitBoxGeometry());
    game.Library().Find("_script_esfera")->model = Upload(qc::UnitSphereGeometry(8, 12));

    render_test::Canvas canvas(64, 32);
    Camera3D camera;
    camera.position = {0.0f, 0.0f, 5.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 45.0f;
    qc::rhi::BeginCamera(camera);
    DirectSubmission submission;
    // Set by hand because the Drawing helper would install the recorder, and then no pixel would
    // change.
    game.host.drawingTarget = &submission;
    Outcome out = game.Run("ao desenhar (tempo: real)", qs::HookKind::Desenhar,
                           "desenhar.caixa(vetor3(-1, 0, 0), vetor3(1, 1, 1))\n"
                           "desenhar.esfera(vetor3(1.2, 0, 0), 0.5)\n"
                           "desenhar.linha(vetor3(-3, -1.5, 0), vetor3(3, -1.5, 0))");
    game.host.drawingTarget = nullptr;
    qc::rhi::EndCamera();
    canvas.Read();
    EXPECT_EQ(out.fault, "");
    // The line is checked only by this count. At 0.02 metres it is about 0.15 pixels thick, too
    // thin to rely on a probe finding it.
    EXPECT_EQ(submission.drawn, 3);
    ASSERT_EQ(canvas.width(), 64);
    // One metre at the origin's depth is about 7.7 pixels across the 64.
    const struct {
        int x, y;
        bool lit;
        const char* what;
    } probes[] = {
        {24, 16, true, "box centre"}, {41, 16, true, "sphere centre"}, {33, 16, false, "gap"},
        {2, 2, false, "corner"},      {24, 4, false, "above the box"},
    };
    for (const auto& p : probes) {
        const Color c = canvas.At(p.x, p.y);
        // Lit means all three channels above half, as the shapes are drawn here without a colour
        // of their own. The cast prints the red channel as a number, since a byte would come out
        // as a character.
        EXPECT_EQ(c.r > 128 && c.g > 128 && c.b > 128, p.lit) << p.what << " " << int(c.r);
    }
}

}  // namespace
