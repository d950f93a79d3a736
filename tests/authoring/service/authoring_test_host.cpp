// The authoring service served over the editor's own MCP bridge, for
// end-to-end runs: a temporary project with compiled packages, a World with
// its runtime, the service, and a host whose person is driven through
// standard input.
//
//   quorin_authoring_test_host [--packages N] [--objects N] [--samples N]
//                              [--project DIR] [--trace FILE]
//                              [--flat HEIGHT] [--joined N]
//
// --flat gives the default map its height samples, all at HEIGHT; --joined
// adds N pairs of dynamic objects, each pair joined by a hinge and its first
// object also to the world.
//
// It prints "pronto <editor_id> <revision>" once its record is published and
// answers every input line with "ok <line>" after applying it (or "erro
// <line>: <why>"). Input lines:
//   gesture on|off        the person is (not) mid-gesture
//   ai on|off             the person allows (stops) AI edits
//   stop                  the person stops the AI as the editor's command
//                         does: edits refused and the bridge's queues and
//                         the AI's jobs cancelled
//   capture on|off        the host draws (answers "no GPU") captures
//   save ok|fail          saves write the map (fail on demand)
//   person move ID X Z    the person moves an object, one undo step
//   person jump ID X Z    the same in two steps the service sees as one jump
//   person undo|redo      the person's undo and redo
//   person relief DY      the person raises every height sample by DY
//   doors sync            the runtime's door system follows the map, as the
//                         editor's own door access does
//   revision              prints "revision N"
//   digest                prints "digest <SHA-256 of the map's scene text>"
// It ends when its input closes or on "quit", and removes its record. A world
// folder (".qrnworld") opened through it is edited through a world session,
// attached at the middle of its extent and stepped every loop.

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/process_utilities.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/inspection/world_session.h"
#include "authoring/service/inspection/world_tools.h"
#include "authoring/stdio_channel.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene_file.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "host_world.h"
#include "studio/shell/mcp_bridge.h"

namespace {

namespace fs = std::filesystem;
using quorin::authoring::AuthoringHost;

class PipeHost : public AuthoringHost {
public:
    PipeHost(quorin::core::World& world, fs::path root, fs::path map)
        : world_(world), root_(std::move(root)), map_(std::move(map)) {}

    bool gesture = false;
    bool ai = true;
    bool capture = false;
    bool saveFails = false;
    int changes = 0;
    quorin::authoring::WorldSession* session = nullptr;
    float focusX = 0.0f, focusZ = 0.0f;

    bool GestureOpen() const override { return gesture; }
    fs::path MapPath() const override { return map_; }
    fs::path ProjectRoot() const override { return root_; }
    std::string ProjectName() const override { return "Projeto de teste"; }
    bool AiAllowed() const override { return ai; }
    SaveResult Save() override {
        SaveResult r;
        r.file = map_.string();
        if (session != nullptr && session->attached) {
            // A partitioned world saves its cells through the session.
            if (saveFails) {
                r.message = "o editor recusou o salvamento";
                return r;
            }
            const quorin::core::Error e = session->Save(world_.document);
            r.ok = e.Ok();
            r.message = e.message;
            return r;
        }
        r.ok = !saveFails && quorin::core::SaveScene(map_, world_.document.scene);
        if (r.ok) {
            world_.document.MarkSaved();
        } else {
            r.message = "o editor recusou o salvamento";
        }
        return r;
    }
    void DocumentChanged() override { ++changes; }
    void Focus(float x, float z) override {
        focusX = x;
        focusZ = z;
    }
    OpenResult Open(const fs::path& path, bool save_first) override {
        OpenResult r;
        r.file = path.string();
        if (save_first && world_.document.Dirty()) {
            if (!Save().ok) {
                r.message = "o mapa aberto nao pode ser salvo";
                return r;
            }
            r.saved_before = true;
        }
        if (path.extension() == ".qrnworld" && session != nullptr) {
            std::string notes, error;
            const quorin::core::Error e = session->Open(path, notes);
            const auto& extent = session->streamer.Store().manifest.extent;
            focusX = static_cast<float>(extent[0] + extent[2]) * 128.0f;
            focusZ = static_cast<float>(extent[1] + extent[3]) * 128.0f;
            if (!e.Ok() || !session->Attach(world_.document, focusX, focusZ, error)) {
                r.message = e.Ok() ? error : e.message;
                return r;
            }
            map_ = path;
            r.ok = true;
            return r;
        }
        if (session != nullptr) session->Detach(world_.document);
        quorin::core::Scene scene;
        if (!quorin::core::LoadScene(path, scene)) {
            r.message = "o arquivo nao e um mapa valido ou nao pode ser lido";
            return r;
        }
        world_.document.Reset(std::move(scene));
        map_ = path;
        r.ok = true;
        return r;
    }
    CaptureResult Capture(const CaptureRequest& request) override {
        if (!capture) return AuthoringHost::Capture(request);
        CaptureResult r;
        r.ok = true;
        r.complete = true;
        r.rendered_revision = world_.document.revision;
        r.png = std::string("\x89PNG\r\n\x1a\n", 8);  // the signature stands for the picture
        return r;
    }

private:
    quorin::core::World& world_;
    fs::path root_, map_;
};

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

// The person's own edits, as the editor makes them: a copy, one Apply.
std::string PersonLine(quorin::core::World& world, std::istringstream& words) {
    std::string what;
    words >> what;
    auto& doc = world.document;
    if (what == "undo") return doc.Undo() ? "" : "nada a desfazer";
    if (what == "redo") return doc.Redo() ? "" : "nada a refazer";
    if (what == "relief") {
        float dy = 0;
        words >> dy;
        quorin::core::Scene next = doc.scene;
        if (next.terrain.heights.empty()) return "sem relevo";
        for (float& h : next.terrain.heights.Edit()) h += dy;
        next.terrain.AdvanceRevision();
        return doc.Apply(std::move(next), quorin::core::HistoryMeta()) ? "" : "recusado";
    }
    if (what == "move" || what == "jump") {
        int id = 0;
        float x = 0, z = 0;
        words >> id >> x >> z;
        // A jump is two steps between two looks of the service.
        for (int step = what == "jump" ? 2 : 1; step > 0; --step) {
            quorin::core::Scene next = doc.scene;
            bool found = false;
            for (auto& o : next.objects) {
                if (o.id == id) {
                    o.x = x + static_cast<float>(step - 1);
                    o.z = z;
                    found = true;
                }
            }
            if (!found) return "objeto desconhecido";
            if (!doc.Apply(std::move(next), quorin::core::HistoryMeta())) return "recusado";
        }
        return "";
    }
    return "comando desconhecido";
}

void AddJoinedPairs(quorin::core::Scene& scene, int pairs) {
    for (int i = 0; i < pairs; ++i) {
        int ids[2];
        for (int k = 0; k < 2; ++k) {
            quorin::core::SceneObject o;
            o.id = ids[k] = scene.nextId++;
            o.asset = "peca_0";
            o.x = -10.0f + 2.0f * static_cast<float>(k);
            o.z = -10.0f + 3.0f * static_cast<float>(i);
            o.body = quorin::core::SceneObject::BodyDynamic;
            scene.objects.push_back(o);
        }
        quorin::core::SceneJoint hinge;
        hinge.id = scene.nextId++;
        hinge.a = ids[0];
        hinge.b = ids[1];
        scene.joints.push_back(hinge);
        quorin::core::SceneJoint anchor;
        anchor.id = scene.nextId++;
        anchor.a = ids[0];
        scene.joints.push_back(anchor);
    }
}

}  // namespace

int main(int argc, char** argv) {
    quorin::authoring::test::HostWorldOptions options;
    fs::path project;
    std::string tracePath;
    bool flatOn = false;
    float flat = 0.0f;
    int joined = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string word = argv[i];
        const char* value = argv[i + 1];
        if (word == "--packages") options.packages = std::atoi(value);
        if (word == "--objects") options.objects = std::atoi(value);
        if (word == "--samples") options.samples = std::atoi(value);
        if (word == "--project") project = value;
        if (word == "--trace") tracePath = value;
        if (word == "--flat") {
            flatOn = std::from_chars(value, value + std::strlen(value), flat).ec == std::errc();
        }
        if (word == "--joined") joined = std::atoi(value);
    }
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    const std::uint32_t pid = quorin::core::CurrentProcessId();
    if (project.empty()) {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        project = fs::path(base ? base : fs::temp_directory_path().string()) /
                  ("host-" + std::to_string(pid) + "-" + quorin::core::RandomHex(4));
    }
    std::string error;
    if (!quorin::authoring::test::WriteHostProject(project, options.packages, error)) {
        std::fprintf(stderr, "host: %s\n", error.c_str());
        return 1;
    }
    const fs::path map = project / "maps" / "mundo.scene";
    quorin::core::World world(quorin::core::ProjectPaths{project, {}});
    quorin::core::Scene scene = quorin::authoring::test::HostScene(options);
    if (flatOn) scene.terrain.Fill([flat](float, float) { return flat; });
    AddJoinedPairs(scene, joined);
    world.document.Reset(std::move(scene));
    quorin::core::RuntimeHost runtime(world);
    runtime.Runtime().library.LoadLibrary();

    PipeHost host(world, project, map);
    quorin::authoring::AuthoringService service(world, host);
    quorin::core::jobs::Scheduler scheduler;
    quorin::authoring::WorldSession session(scheduler);
    host.session = &session;
    quorin::authoring::UseWorldSession(service, &session);

    quorin::editor::McpBridge bridge;
    if (!bridge.Start(quorin::editor::BridgeIdentity(host, service), error)) {
        std::fprintf(stderr, "host: %s\n", error.c_str());
        return 1;
    }
    fs::path identityMap = host.MapPath();
    quorin::core::StdioChannel console;
    console.Write("pronto " + bridge.record.editor_id + " " + std::to_string(service.Revision()));
    std::ofstream trace;
    if (!tracePath.empty()) trace.open(tracePath, std::ios::app | std::ios::binary);

    std::vector<std::string> lines;
    bool quit = false;
    bool stopAi = false;
    while (!quit && stopRequested == 0) {
        lines.clear();
        bool ended = false;
        if (console.InputIsPipe()) console.Poll(lines, ended);
        for (const std::string& line : lines) {
            std::istringstream words(line);
            std::string head, arg;
            words >> head;
            std::string problem;
            if (head == "quit") {
                quit = true;
            } else if (head == "gesture" || head == "ai" || head == "capture") {
                words >> arg;
                bool& flag = head == "gesture" ? host.gesture
                             : head == "ai"    ? host.ai
                                               : host.capture;
                flag = arg == "on";
            } else if (head == "stop") {
                host.ai = false;
                stopAi = true;
            } else if (head == "save") {
                words >> arg;
                host.saveFails = arg == "fail";
            } else if (head == "person") {
                problem = PersonLine(world, words);
            } else if (head == "doors") {
                words >> arg;
                if (arg == "sync") {
                    runtime.Runtime().SyncDoors();
                } else {
                    problem = "comando desconhecido";
                }
            } else if (head == "revision") {
                console.Write("revision " + std::to_string(service.Revision()));
                continue;
            } else if (head == "digest") {
                console.Write("digest " +
                              quorin::core::partition::Sha256Hex(world.document.Text()));
                continue;
            } else {
                problem = "comando desconhecido";
            }
            if (trace.is_open()) trace << line << '\n' << std::flush;
            console.Write(problem.empty() ? "ok " + line : "erro " + line + ": " + problem);
        }
        if (ended) break;
        session.Frame(world.document, host.focusX, host.focusZ, host.gesture);
        // The bridge's turn, as the editor's frame takes it.
        if (host.MapPath() != identityMap) {
            identityMap = host.MapPath();
            bridge.UpdateIdentity(quorin::editor::BridgeIdentity(host, service));
        }
        if (stopAi) {
            bridge.StopAi(service);
            stopAi = false;
        }
        const auto ranBefore = bridge.lastActivity;
        bridge.Frame(service);
        runtime.Runtime().Pump(8);
        // Replies go out at the next frame's poll: after a frame that ran
        // requests the next one comes at once. Otherwise wake as soon as a
        // client or the console writes; while the bridge is busy (held
        // requests, job waits) a frame follows soon.
        if (bridge.lastActivity != ranBefore) continue;
        std::vector<int> handles = bridge.server.Handles();
        handles.push_back(console.InputHandle());
        quorin::core::WaitForInput(handles, bridge.Active() ? 1 : 20);
    }
    bridge.Stop();
    session.Detach(world.document);
    return 0;
}
