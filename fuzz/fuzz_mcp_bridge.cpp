// Lines from two clients through the editor's MCP bridge, over the real pipe,
// on an authoring service with a small map. Each input line starts with the
// client that sends it ('b' for the second, anything else the first); "$T"
// in it becomes the bridge's token. No line may crash the bridge, and every
// reply must be one JSON object {"id", "ok": true, "result", "revision"} or
// {"id", "ok": false, "error": {"code", "message", ...}}.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/local_pipe.h"
#include "authoring/service/core/authoring_service.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/shell/mcp_bridge.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

using quorin::core::Json;
using quorin::editor::McpBridge;

// Each broken rule ends in abort, which the fuzzer records as a finding. The order matters: the
// line must parse as an object before its members are looked at, and "ok" must be a boolean before
// it picks the branch.
void Check(const std::string& line) {
    Json reply;
    std::string error;
    if (!quorin::core::ParseJson(line, reply, error) || reply.type != Json::TypeObject)
        std::abort();
    // The emptiness test comes first because members[0] does not exist in an empty object. The
    // position counts too: an "id" further along is refused.
    if (reply.members.empty() || reply.members[0].first != "id") std::abort();
    const Json& ok = reply.At("ok");
    if (ok.type != Json::TypeBool) std::abort();
    if (ok.boolean) {
        // The result may be of any type, null included, so only its presence is asked for.
        if (!reply.Has("result") || !reply.At("revision").IsInteger()) std::abort();
    } else {
        const Json& e = reply.At("error");
        // Members beside these two are let through, so an error may carry more detail.
        if (e.type != Json::TypeObject || e.At("code").type != Json::TypeText ||
            e.At("message").type != Json::TypeText) {
            std::abort();
        }
    }
}

// State shared by every input of the process. Members are destroyed in reverse order, so the
// service and the runtime go before the world they were built on.
struct Fixture {
    std::filesystem::path home;
    quorin::core::World world{quorin::core::ProjectPaths{}};
    quorin::core::Scene start;
    std::unique_ptr<quorin::core::RuntimeHost> runtime;
    quorin::authoring::test::FixedHost host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    McpBridge bridge;
    // Time moves only by hand: a microsecond for each reading and a jump after each frame, so the
    // bridge's clock does not depend on the machine's speed.
    McpBridge::TimePoint now{std::chrono::seconds(1000)};
    quorin::core::LocalPipeClient clients[2];
    int calls = 0;

    // The home directory has a random suffix to keep parallel processes apart, and the variable is
    // set before Start so that whatever reads it from then on sees that directory.
    Fixture() {
        std::random_device random;
        home = std::filesystem::temp_directory_path() /
               ("quorin-fuzz-bridge-" + std::to_string(random()));
        std::filesystem::create_directories(home);
        setenv("QUORIN_MCP_HOME", home.string().c_str(), 1);
        start.terrain.Fill([](float, float) { return 0.0f; });
        world.document.Reset(start);
        runtime = std::make_unique<quorin::core::RuntimeHost>(world);
        quorin::core::Geometry g;
        g.vertices.resize(3);
        g.vertices[1].position = {1, 0, 0};
        g.vertices[2].position = {0, 1, 0};
        runtime->Runtime().library.AddNative("caixa", "Caixa", "blocos", g);
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
        // The lambda holds this, so the fixture must stay at one address; the static in the entry
        // point does.
        bridge.UseClock([this] { return now += std::chrono::microseconds(1); });
        std::string error;
        if (!bridge.Start(quorin::editor::BridgeIdentity(host, *service), error)) std::abort();
    }

    // Polls the server and then reads both clients, three times over, so a reply that needs
    // another round is still checked. Whatever Poll puts into lines and lost is dropped with the
    // round.
    void Drain() {
        for (int round = 0; round < 3; ++round) {
            std::vector<quorin::core::LocalPipeServer::Message> lines;
            std::vector<std::int32_t> lost;
            bridge.server.Poll(lines, lost);
            for (auto& client : clients) {
                if (!client.Connected()) continue;
                std::vector<std::string> replies;
                std::string error;
                client.Receive(replies, error);
                for (const std::string& reply : replies) Check(reply);
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    // The count rises first, so the map is reset on calls 64, 128 and so on; edits pile up over
    // the inputs in between.
    if (++f.calls % 64 == 0) f.world.document.Reset(f.start);
    std::string error;
    // A client cut off during an earlier input is connected again here; one still connected keeps
    // its connection.
    for (auto& client : f.clients) {
        if (!client.Connected() && !client.Connect(f.bridge.record.pipe, 1000, error)) {
            std::abort();
        }
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        // A last line without a line end runs to the end of the input; at then passes the size and
        // the loop stops.
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        auto& client = f.clients[line[0] == 'b' ? 1 : 0];
        line.erase(0, 1);
        // The search resumes after the inserted token, so the token's own bytes are never expanded
        // again.
        for (std::size_t t = line.find("$T"); t != std::string::npos; t = line.find("$T", t)) {
            line.replace(t, 2, f.bridge.record.token);
            t += f.bridge.record.token.size();
        }
        // The gesture, the permission and a stop follow the input too.
        f.host.gesture = line.size() % 7 == 3;
        // The length is taken after the client byte is gone and the token is in: 10 bytes set the
        // gesture, 5 turn the permission off. The frames below see only the values of the last
        // non-empty line.
        f.host.ai = line.size() % 11 != 5;
        if (client.Connected()) client.Send(line, error);
    }
    for (int frame = 0; frame < 3; ++frame) {
        // An input of 14 bytes, for instance, gets its stop between the first and the second
        // frame.
        if (size % 13 == 1 && frame == 1) f.bridge.StopAi(*f.service);
        f.bridge.Frame(*f.service);
        f.now += std::chrono::milliseconds(2500);
        f.Drain();
    }
    // Nothing is left waiting for the next input.
    f.host.gesture = false;
    f.bridge.StopAi(*f.service);
    f.Drain();
    return 0;
}
