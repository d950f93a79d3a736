// A stand-in for the world editor's AI bridge, built on the same channel code:
// it opens its local pipe, publishes its editor record, greets clients that
// bring the record's token and bridge tag, and answers requests with fixed
// results, late or never, as its options ask. Tests start it as a child.
//
//   quorin_stand_in_editor [--mode answer|silent|slow] [--delay-ms N]
//                          [--trace FILE] [--spin]
//
// It prints "pronto <editor_id>" once its record is published and runs until
// its standard input closes or it gets SIGTERM; then it removes its record.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "authoring/process_utilities.h"
#include "authoring/stdio_channel.h"
#include "core/foundation/json.h"

namespace {

using quorin::core::Json;
using Clock = std::chrono::steady_clock;

// Written by the signal handler and read at the top of each pass of the main loop, so a signal
// ends the loop between passes and the cleanup after it still runs.
std::atomic<bool> stopRequested{false};

// Does no more than store to the atomic, because a signal can land in the middle of nearly any
// call; removing the record or closing the pipe here would not be async-signal-safe.
void OnSignal(int) { stopRequested.store(true); }

// Goes into the published record and is compared with the "bridge" of each hello, so both sides
// must hold the same text exactly.
constexpr const char* Bridge = "quorin-bridge/1";
// Sent with the hello reply and every successful answer. It stays fixed because no request here
// changes anything; refusals carry no revision.
constexpr std::int64_t Revision = 7;

// A request waiting for its answer. The whole request is kept because Answer echoes its fields and
// a cancel looks for its id.
struct Queued {
    std::int32_t connection = 0;
    Json request;
    Clock::time_point due;
};

// An empty hint leaves the key out altogether, as the "cancelled" error does, rather than sending
// an empty text.
Json Error(const std::string& code, const std::string& message, const std::string& hint) {
    Json e = Json::Object();
    e.Set("code", Json::Text(code));
    e.Set("message", Json::Text(message));
    if (!hint.empty()) e.Set("hint", Json::Text(hint));
    return e;
}

// Takes the id as Json so that a request's own id goes back unchanged, whatever its type; refusals
// of a hello pass 0, the id its successful reply also uses.
Json Refusal(const Json& id, Json error) {
    Json r = Json::Object();
    r.Set("id", id);
    r.Set("ok", Json::Bool(false));
    r.Set("error", std::move(error));
    return r;
}

// The fixed answer: what was asked, so tests can see it arrived intact.
// "inspect.capture" also carries a one-pixel image.
Json Answer(const Json& request) {
    Json result = Json::Object();
    result.Set("op", request.At("op"));
    result.Set("args", request.At("args"));
    result.Set("client", request.At("client"));
    result.Set("deadline_ms", request.At("deadline_ms"));
    if (request.At("op").TextOr("") == "inspect.capture") {
        Json image = Json::Object();
        image.Set("mime", Json::Text("image/png"));
        image.Set("data_base64", Json::Text("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQV"
                                            "R42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII="));
        image.Set("width", Json::Int(1));
        Json images = Json::Array();
        images.Add(std::move(image));
        result.Set("images", std::move(images));
    }
    Json r = Json::Object();
    r.Set("id", request.At("id"));
    r.Set("ok", Json::Bool(true));
    r.Set("result", std::move(result));
    r.Set("revision", Json::Int(Revision));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = "answer";
    int delayMs = 0;
    std::string tracePath;
    bool spin = false;
    // An option that lacks its value, like an unknown word, is passed over silently, and a delay
    // that is not a number becomes 0. The mode is not checked either: anything but "answer" and
    // "silent" behaves as "slow".
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--mode" && i + 1 < argc)
            mode = argv[++i];
        else if (word == "--delay-ms" && i + 1 < argc)
            delayMs = std::atoi(argv[++i]);
        else if (word == "--trace" && i + 1 < argc)
            tracePath = argv[++i];
        else if (word == "--spin")
            spin = true;
    }
#ifdef SIGPIPE  // Windows has none: a write to a closed pipe just fails there
    ::signal(SIGPIPE, SIG_IGN);
#endif
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    const std::uint32_t pid = quorin::core::CurrentProcessId();
    const std::string suffix = quorin::core::RandomHex(4);
    const std::string token = quorin::core::RandomHex(16);
    // An empty text from RandomHex counts as failure. Going on would publish a record whose token
    // is empty, which a request with no token at all would match.
    if (suffix.empty() || token.empty()) {
        std::fprintf(stderr, "stand-in: sem fonte de numeros aleatorios\n");
        return 1;
    }
    quorin::core::EditorRecord record;
    record.editor_id = std::to_string(pid) + "-" + suffix;
    record.pid = pid;
    record.pipe = "quorin-editor-" + record.editor_id;
    record.token = token;
    record.bridge = Bridge;
    record.engine_version = "0.20.0";
    record.project = "/projetos/teste";
    record.project_name = "Teste";
    record.world = "/projetos/teste/maps/mundo.scene";
    record.world_id = "mundo-1";
    record.started = quorin::core::LocalTimestamp();

    quorin::core::LocalPipeServer server;
    std::string error;
    // The pipe opens before the record is written, so a client that finds the record already has
    // something to connect to. A failure here leaves no record behind.
    if (!server.Open(record.pipe, error, 4)) {
        std::fprintf(stderr, "stand-in: %s\n", error.c_str());
        return 1;
    }
    const auto written = quorin::core::WriteEditorRecord(record);
    if (written.code != 0) {
        std::fprintf(stderr, "stand-in: %s\n", written.message.c_str());
        return 1;
    }
    // Through the channel, not printf: a Windows C runtime would end the
    // line with CR LF.
    quorin::core::StdioChannel input;
    input.Write("pronto " + record.editor_id);

    std::ofstream trace;
    if (!tracePath.empty()) trace.open(tracePath, std::ios::app | std::ios::binary);

    // Connections whose hello was accepted. Only the presence of the key is tested, so forgetting
    // a connection means erasing it, not setting it to false.
    std::map<std::int32_t, bool> greeted;
    std::deque<Queued> queue;
    std::vector<quorin::core::LocalPipeServer::Message> messages;
    std::vector<std::int32_t> lost;
    std::vector<std::string> inputLines;
    while (!stopRequested.load()) {
        inputLines.clear();
        bool ended = false;
        // The lines read are discarded; only the end of input matters. When input is not a pipe,
        // the loop ends by signal alone.
        if (input.InputIsPipe()) {
            input.Poll(inputLines, ended);
            if (ended) break;
        }
        // Lines gathered by the second poll of the last pass come first.
        server.Poll(messages, lost);
        // Without this, a later connection given the same number would count as greeted before its
        // own hello.
        for (std::int32_t id : lost) greeted.erase(id);
        lost.clear();
        // The batch is taken out and the vector emptied before any handling, so the second poll
        // below can gather new lines without these being handled twice.
        const auto batch = std::move(messages);
        messages.clear();
        for (const auto& m : batch) {
            // Recorded before parsing, so malformed and refused lines show up too, and flushed at
            // once so a test can read the trace while this process runs.
            if (trace.is_open()) {
                trace << m.line << '\n';
                trace.flush();
            }
            Json line;
            std::string problem;
            if (!quorin::core::ParseJson(m.line, line, problem) || line.type != Json::TypeObject) {
                server.Drop(m.connection);
                continue;
            }
            const std::string op = line.At("op").TextOr("");
            if (op == "hello") {
                // The bridge is checked before the token, so a client with both wrong is told
                // about the version mismatch.
                if (line.At("bridge").TextOr("") != Bridge) {
                    server.Send(
                        m.connection,
                        quorin::core::WriteJson(Refusal(
                            Json::Int(0), Error("protocol_mismatch",
                                                "Ponte " + line.At("bridge").TextOr("") +
                                                    " incompativel com " + Bridge + ".",
                                                "Atualize quorin_mcp e o editor juntos."))));
                    server.Drop(m.connection);
                    continue;
                }
                if (line.At("token").TextOr("") != token) {
                    server.Send(m.connection,
                                quorin::core::WriteJson(Refusal(
                                    Json::Int(0),
                                    Error("protocol_mismatch", "Token da ponte invalido.",
                                          "Use o quorin_mcp da mesma instalacao do editor."))));
                    server.Drop(m.connection);
                    continue;
                }
                greeted[m.connection] = true;
                Json result = Json::Object();
                result.Set("editor_id", Json::Text(record.editor_id));
                result.Set("bridge", Json::Text(Bridge));
                result.Set("engine_version", Json::Text(record.engine_version));
                Json hello = Json::Object();
                hello.Set("id", Json::Int(0));
                hello.Set("ok", Json::Bool(true));
                hello.Set("result", std::move(result));
                hello.Set("revision", Json::Int(Revision));
                server.Send(m.connection, quorin::core::WriteJson(hello));
                continue;
            }
            // Anything but a hello on a connection not yet greeted is dropped without an answer.
            if (!greeted.count(m.connection)) {
                server.Drop(m.connection);
                continue;
            }
            // The hello does not vouch for later lines: each request and cancel must bring the
            // token again, and the refusal carries that line's own id.
            if (line.At("token").TextOr("") != token) {
                server.Send(m.connection, quorin::core::WriteJson(Refusal(
                                              line.At("id"),
                                              Error("protocol_mismatch", "Token da ponte invalido.",
                                                    "Use o quorin_mcp da mesma instalacao do "
                                                    "editor."))));
                server.Drop(m.connection);
                continue;
            }
            if (op == "cancel") {
                // The two defaults differ so that a cancel without a target (-1) does not match a
                // queued request without a numeric id (-2).
                const std::int64_t target = line.At("target").IntOr(-1);
                for (auto it = queue.begin(); it != queue.end(); ++it) {
                    // Ids are chosen by clients, so two connections may both have a request 3; a
                    // cancel reaches only those of its own connection.
                    if (it->connection != m.connection ||
                        it->request.At("id").IntOr(-2) != target) {
                        continue;
                    }
                    server.Send(m.connection,
                                quorin::core::WriteJson(Refusal(
                                    it->request.At("id"),
                                    Error("cancelled", "Cancelado antes de executar.", ""))));
                    // Erasing invalidates the iterator, so the refusal is sent first and the loop
                    // is left right after. The cancel itself gets no reply, and one that matches
                    // nothing is ignored.
                    queue.erase(it);
                    break;
                }
                continue;
            }
            // Only "answer" without a delay replies on the spot. "answer" with a delay of 200
            // queues just as "slow" does, and "slow" with 0 is queued but due within this same
            // pass.
            if (mode == "answer" && delayMs <= 0) {
                server.Send(m.connection, quorin::core::WriteJson(Answer(line)));
            } else {
                queue.push_back(
                    Queued{m.connection, line, Clock::now() + std::chrono::milliseconds(delayMs)});
            }
        }
        // In "silent" mode the queue only grows, yet its requests can still be cancelled.
        if (mode != "silent") {
            const auto now = Clock::now();
            // Looking at the front is enough: every entry gets the same delay on a steady clock,
            // so due times never decrease. With a delay of 200, requests taken at 1000 and 1050
            // are due at 1200 and 1250; a pass at 1210 answers the first and stops.
            while (!queue.empty() && queue.front().due <= now) {
                server.Send(queue.front().connection,
                            quorin::core::WriteJson(Answer(queue.front().request)));
                queue.pop_front();
            }
        }
        // Push the answers out in this same pass; what it reads waits for the next.
        server.Poll(messages, lost);
        // With --spin the pause drops to zero, so passes follow one another without the
        // millisecond's wait.
        quorin::core::SleepMilliseconds(spin ? 0 : 1);
    }
    // Both ways out of the loop, signal and end of input, arrive here. The record goes before the
    // pipe closes, so clients are not pointed to a pipe that is already gone.
    quorin::core::RemoveEditorRecord(pid);
    server.Close();
    return 0;
}
