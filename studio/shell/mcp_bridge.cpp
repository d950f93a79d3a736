/*
 * Serves MCP clients over a local pipe: lines become queued requests, which run against the
 * authoring service within a time budget per frame. TakeLine checks a line and queues it;
 * RunRequests then answers it, holds it in deferredRequests or parks it in jobWaits until its job
 * ends. Frame sets the order: ended connections, new lines, the service's own frame, job answers,
 * held requests back to the front, then running. The queues are plain members without locks, so
 * the calls must come from one thread. Start must succeed before Frame does more than run the
 * service.
 */
#include "studio/shell/mcp_bridge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "authoring/process_utilities.h"
#include "core/foundation/path_text.h"

namespace quorin::editor {

namespace {

using authoring::AuthoringService;
using authoring::Outcome;
using core::Json;

constexpr std::int64_t MaxWhole = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MinWhole = std::numeric_limits<std::int64_t>::min();

// A wire number cut toward zero; numbers beyond the signed 64-bit range stop
// at its ends; anything that is not a number gives the fallback.
std::int64_t Whole(const Json& value, std::int64_t fallback) {
    // NaN takes the fallback because casting it to an integer is undefined.
    if (value.type != Json::TypeNumber || std::isnan(value.number)) return fallback;
    // As a double this literal is exactly 2^63, one more than MaxWhole, so >= stops each value the
    // cast below could not hold.
    if (value.number >= 9.223372036854775807e18) return MaxWhole;
    if (value.number <= -9.223372036854775808e18) return MinWhole;
    return static_cast<std::int64_t>(value.number);
}

// `from` plus `ms` milliseconds (not negative), stopping at the clock's end
// instead of wrapping into the past.
McpBridge::TimePoint Later(McpBridge::TimePoint from, std::int64_t ms) {
    constexpr std::int64_t PerMs = 1000000;
    // Expects `from` at or after the clock's epoch; an earlier time would overflow this
    // subtraction.
    const std::int64_t left = MaxWhole - from.time_since_epoch().count();
    // Dividing the room left, instead of multiplying `ms`, keeps the test itself from overflowing.
    // With 2500000 ns left, 2 ms still fits, while 3 ms is more than 2 and gives the clock's end.
    if (ms > left / PerMs) return McpBridge::TimePoint::max();
    return from + std::chrono::nanoseconds(ms * PerMs);
}

constexpr const char* TokenRefused = "Token da ponte invalido.";
constexpr const char* TokenHint = "Use o quorin_mcp da mesma instalacao do editor.";
constexpr const char* TagHint = "Atualize quorin_mcp e o editor juntos.";
constexpr const char* CancelledByClient = "Cancelado antes de executar.";
constexpr const char* TimedOut = "O pedido ficou na fila alem do prazo e nao foi aplicado.";
constexpr const char* TimedOutHint = "Repita com o mesmo request_id.";
constexpr const char* Busy =
    "A pessoa esta no meio de um gesto no editor (pincelada, arraste, renomear ou uma pergunta "
    "aberta).";
constexpr const char* BusyHint = "Espere alguns segundos e repita; use wait_ms para esperar mais.";
constexpr const char* JobGoesOn = "O job continua; consulte jobs_get com o job_id.";
constexpr const char* StoppedBeforeRun = "A pessoa parou a IA antes deste pedido rodar.";
constexpr const char* StoppedJob = "A pessoa parou a IA; o job foi cancelado antes de aplicar.";
constexpr const char* DefaultClient = "cliente MCP";

}  // namespace

McpBridge::McpBridge() = default;

McpBridge::~McpBridge() { Stop(); }

// Limits, budget and activity are all measured through this one function, so a test clock moves
// them together.
McpBridge::TimePoint McpBridge::Now() const {
    if (clock_) return clock_();
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(Clock::now());
}

void McpBridge::UseClock(std::function<TimePoint()> clock) { clock_ = std::move(clock); }

bool McpBridge::Start(const Identity& identity, std::string& error) {
    Stop();
    record = core::EditorRecord();
    record.pid = core::CurrentProcessId();
    const std::string suffix = core::RandomHex(4);
    const std::string token = core::RandomHex(16);
    // Without the system's random source there is no secret to demand: a
    // pipe open to any token would let every local program edit the map.
    if (suffix.empty() || token.empty()) {
        error = "o sistema nao forneceu numeros aleatorios para o token da ponte";
        return false;
    }
    // The process id would repeat if this process started the bridge again; the random suffix
    // tells the two starts apart.
    record.editor_id = std::to_string(record.pid) + "-" + suffix;
    record.pipe = "quorin-editor-" + record.editor_id;
    record.token = token;
    record.bridge = BridgeTag;
    record.engine_version = EngineVersion;
    record.started = core::LocalTimestamp();
    record.project = identity.project;
    record.project_name = identity.project_name;
    record.world = identity.world;
    record.world_id = identity.world_id;
    core::RemoveEndedEditorPipes();
    // The pipe opens before the record is written, so a client that reads the record finds a pipe
    // that already exists.
    if (!server.Open(record.pipe, error, MaxClients)) return false;
    const core::WriteResult written = core::WriteEditorRecord(record);
    if (written.code != 0) {
        // Closing makes the bridge count as not started: Stop, UpdateIdentity and Frame all go by
        // server.IsOpen().
        server.Close();
        error = "o registro da ponte nao foi gravado: " + written.message;
        return false;
    }
    return true;
}

void McpBridge::Stop() {
    if (!server.IsOpen()) return;
    server.Close();
    core::RemoveEditorRecord(record.pid);
    connections.clear();
    // Held requests and job waits belong to connections that have just
    // ended too: none may run or be answered in a later start's session.
    requests.clear();
    deferredRequests.clear();
    // aiJobs_ is kept on purpose of its use: those jobs live in the service, which goes on, and a
    // later StopAi must still know them as the AI's.
    jobWaits.clear();
}

void McpBridge::UpdateIdentity(const Identity& identity) {
    if (!server.IsOpen()) return;
    if (identity.world == record.world && identity.world_id == record.world_id &&
        identity.project == record.project) {
        return;
    }
    record.project = identity.project;
    record.project_name = identity.project_name;
    record.world = identity.world;
    record.world_id = identity.world_id;
    // A failed write keeps the previous file; the next change tries again.
    core::WriteEditorRecord(record);
}

bool McpBridge::Active() const {
    if (!requests.empty() || !deferredRequests.empty() || !jobWaits.empty()) return true;
    // Without this test, a clock less than 3 s past its epoch would count as recent activity
    // before any request ran.
    if (lastActivity == TimePoint{}) return false;
    // The limit is one nanosecond short of 3 s, so at exactly 3 s the bridge is no longer active.
    return Now() - lastActivity <= std::chrono::nanoseconds(2999999999);
}

void McpBridge::Reply(std::int32_t connection, const Json& id, const Outcome& outcome,
                      std::uint64_t revision) {
    Json reply = Json::Object();
    reply.Set("id", id);
    reply.Set("ok", Json::Bool(outcome.ok));
    if (outcome.ok) {
        reply.Set("result", outcome.result);
        reply.Set("revision", Json::Int(static_cast<std::int64_t>(revision)));
    } else {
        reply.Set("error", outcome.error);
    }
    server.Send(connection, core::WriteJson(reply));
}

// Builds a failure and sends it through Reply, which writes a revision only for successes; the 0
// passed here is not sent.
void McpBridge::Refuse(std::int32_t connection, const Json& id, const char* code,
                       const std::string& message, const std::string& hint, Json details) {
    Reply(connection, id, Outcome::Failure(code, message, hint, std::move(details)), 0);
}

// Only the waits are dropped. A job the connection started runs on in the service and stays in
// aiJobs_.
void McpBridge::ForgetEnded(std::int32_t connection) {
    connections.erase(connection);
    auto mine = [connection](const Request& r) { return r.connection == connection; };
    std::erase_if(requests, mine);
    std::erase_if(deferredRequests, mine);
    std::erase_if(jobWaits,
                  [connection](const JobWait& w) { return w.request.connection == connection; });
}

// Takes one line through its checks in order: JSON object, token, hello, then cancel or queue. A
// line that is not an object, or that comes before an accepted hello, closes the connection
// without a reply; a wrong token or bridge tag is answered first.
void McpBridge::TakeLine(AuthoringService& service, std::int32_t connection,
                         const std::string& text) {
    // Lines that came in the same read as the one that closed the connection
    // are as good as never received.
    if (std::find(closedThisFrame_.begin(), closedThisFrame_.end(), connection) !=
        closedThisFrame_.end()) {
        return;
    }
    auto close = [&] {
        server.Drop(connection);
        connections.erase(connection);
        closedThisFrame_.push_back(connection);
    };
    Json line;
    std::string problem;
    if (!core::ParseJson(text, line, problem) || line.type != Json::TypeObject) {
        close();
        return;
    }
    // Creates an ungreeted entry on a connection's first line. close() erases that entry, so
    // `state` must not be used after it.
    Connection& state = connections[connection];
    const std::string op = line.At("op").TextOr("");
    const Json& id = line.At("id");
    if (line.At("token").TextOr("") != record.token) {
        Refuse(connection, id, "protocol_mismatch", TokenRefused, TokenHint);
        close();
        return;
    }
    if (op == "hello") {
        const std::string tag = line.At("bridge").TextOr("");
        if (tag != BridgeTag) {
            Refuse(connection, id, "protocol_mismatch",
                   "Ponte " + tag + " incompativel com " + BridgeTag + ".", TagHint);
            close();
            return;
        }
        state.greeted = true;
        Json result = Json::Object();
        result.Set("editor_id", Json::Text(record.editor_id));
        result.Set("bridge", Json::Text(BridgeTag));
        result.Set("engine_version", Json::Text(record.engine_version));
        Reply(connection, id, Outcome::Success(std::move(result)), service.Revision());
        return;
    }
    if (!state.greeted) {
        close();
        return;
    }
    if (op == "cancel") {
        // The two fallbacks differ, -1 here and -2 for the request, so a cancel without a numeric
        // target does not match a request without a numeric id.
        const std::int64_t target = Whole(line.At("target"), -1);
        // Requests held in the last frame are still in deferredRequests at this point, so both
        // queues are searched. A request whose job has started is in neither and is not cancelled
        // here.
        for (std::deque<Request>* queue : {&requests, &deferredRequests}) {
            auto it = std::find_if(queue->begin(), queue->end(), [&](const Request& r) {
                return r.connection == connection && Whole(r.message.At("id"), -2) == target;
            });
            if (it == queue->end()) continue;
            Refuse(connection, it->message.At("id"), "cancelled", CancelledByClient);
            // Erased after the refusal, because the id sent there lives inside the request.
            queue->erase(it);
        }
        return;
    }
    Request request;
    request.connection = connection;
    request.arrival = Now();
    // A missing wait_ms gives 5000; 45000 is cut to 30000 and -1 is raised to 0.
    const std::int64_t wait =
        std::clamp<std::int64_t>(Whole(line.At("args").At("wait_ms"), 5000), 0, 30000);
    std::int64_t deadline = Whole(line.At("deadline_ms"), 120000);
    // The bridge's limit lies 2 s before the one the line names: the default 120000 becomes
    // 118000, and 1500 becomes -500, which is raised to 0 below. The comparison keeps the
    // subtraction from overflowing near MinWhole.
    deadline = deadline > MinWhole + 2000 ? deadline - 2000 : MinWhole;
    request.waitLimit = Later(request.arrival, wait);
    request.deadline = Later(request.arrival, std::max<std::int64_t>(deadline, 0));
    lastClient = line.At("client").TextOr(DefaultClient);
    // `id` refers into `line` and must not be read after this move.
    request.message = std::move(line);
    requests.push_back(std::move(request));
}

void McpBridge::AnswerJobWaits(AuthoringService& service) {
    for (auto it = jobWaits.begin(); it != jobWaits.end();) {
        const Json& id = it->request.message.At("id");
        Outcome final;
        // The outcome is asked for before the limit is checked, so a job that ended just as its
        // wait ran out still gives its real result. Past the limit the reply is a success carrying
        // the job's state.
        if (service.JobOutcome(it->job, final)) {
            Reply(it->request.connection, id, final, service.Revision());
        } else if (it->request.waitLimit <= Now()) {
            Json state = service.JobJson(it->job);
            state.Set("hint", Json::Text(JobGoesOn));
            Reply(it->request.connection, id, Outcome::Success(std::move(state)),
                  service.Revision());
        } else {
            ++it;
            continue;
        }
        it = jobWaits.erase(it);
    }
}

// Drops jobs that have finished or that the service no longer knows, so the list does not grow
// over a long session, then adds the new one.
void McpBridge::NoteAiJob(const AuthoringService& service, std::uint64_t job) {
    std::erase_if(aiJobs_, [&](std::uint64_t known) {
        authoring::AuthoringJobs::View view;
        return !service.jobs.Get(known, view) || view.finished;
    });
    aiJobs_.push_back(job);
}

void McpBridge::RunRequests(AuthoringService& service) {
    const TimePoint start = Now();
    // The budget is looked at before each request, never during one: a
    // frame with work runs at least one request, however slow.
    while (!requests.empty() && Now() - start < requestBudget) {
        Request request = std::move(requests.front());
        requests.pop_front();
        const TimePoint now = Now();
        const Json& id = request.message.At("id");
        // Checked on every attempt, so a request held for a gesture can also run out of time. One
        // exactly at its deadline still runs.
        if (now > request.deadline) {
            Refuse(request.connection, id, "timeout", TimedOut, TimedOutHint);
            continue;
        }
        const std::string op = request.message.At("op").TextOr("");
        const authoring::CallContext context{
            request.message.At("client").TextOr(DefaultClient),
            request.message.At("args").At("request_id").TextOr("")};
        lastOperation = op;
        lastActivity = now;
        const Outcome outcome = service.Execute(op, request.message.At("args"), context);
        if (outcome.job != 0) {
            NoteAiJob(service, outcome.job);
            // The request is moved away here and in the held case, so `id`, which refers into it,
            // is not used after either move.
            jobWaits.push_back(JobWait{std::move(request), outcome.job});
        } else if (outcome.wait) {
            // With wait_ms 0 the limit equals the arrival time, so the request is refused on its
            // first attempt instead of being held.
            if (now < request.waitLimit) {
                // Goes to the other queue because pushing it back into `requests` would retry it
                // in this same loop until the budget ran out.
                deferredRequests.push_back(std::move(request));
            } else {
                Json details = Json::Object();
                details.Set("reason", Json::Text("gesture_open"));
                Refuse(request.connection, id, "editor_busy", Busy, BusyHint, std::move(details));
            }
        } else {
            Reply(request.connection, id, outcome, service.Revision());
        }
    }
}

void McpBridge::Frame(AuthoringService& service) {
    if (!server.IsOpen()) {
        service.Frame();
        return;
    }
    std::vector<core::LocalPipeServer::Message> lines;
    std::vector<std::int32_t> ended;
    server.Poll(lines, ended);
    for (std::int32_t connection : ended) ForgetEnded(connection);
    closedThisFrame_.clear();
    for (const core::LocalPipeServer::Message& line : lines) {
        TakeLine(service, line.connection, line.line);
    }
    closedThisFrame_.clear();
    // Runs before the job waits are looked at, so a job that ends in this call is answered in the
    // same frame.
    service.Frame();
    AnswerJobWaits(service);
    // Requests held for the gesture go back in front of everything that
    // arrived after them, in their own order.
    while (!deferredRequests.empty()) {
        // Taking from the back and pushing to the front keeps the order: held A, B and new C
        // become B, C and then A, B, C.
        requests.push_front(std::move(deferredRequests.back()));
        deferredRequests.pop_back();
    }
    RunRequests(service);
}

void McpBridge::StopAi(AuthoringService& service) {
    for (std::deque<Request>* queue : {&requests, &deferredRequests}) {
        for (const Request& request : *queue) {
            Refuse(request.connection, request.message.At("id"), "cancelled", StoppedBeforeRun);
        }
        queue->clear();
    }
    // Every job the AI started is cancelled, but not what the person started
    // from the editor (imports, compositions): stopping the AI never stops
    // the person's own work. A job some AI request started is the AI's
    // whatever client name that request gave.
    authoring::AuthoringJobs& jobs = service.jobs;
    // The ids are gathered first so that Cancel does not work on the entries while they are being
    // walked.
    std::vector<std::uint64_t> cancel;
    for (const authoring::AuthoringJobs::Entry& entry : jobs.entries) {
        if (entry.finished) continue;
        // A job from a client that calls itself "editor" is caught through aiJobs_; a job with
        // that label that is not in the list is the person's and is left alone.
        const bool ai = std::find(aiJobs_.begin(), aiJobs_.end(), entry.id) != aiJobs_.end();
        if (ai || entry.client != PersonJobLabel) cancel.push_back(entry.id);
    }
    for (std::uint64_t id : cancel) jobs.Cancel(id);
    jobs.Frame();
    for (const JobWait& wait : jobWaits) {
        Refuse(wait.request.connection, wait.request.message.At("id"), "cancelled", StoppedJob);
    }
    // Emptied so that AnswerJobWaits cannot answer the same requests a second time in the next
    // Frame.
    jobWaits.clear();
}

McpBridge::Identity BridgeIdentity(const authoring::AuthoringHost& host,
                                   const AuthoringService& service) {
    McpBridge::Identity identity;
    identity.project = core::Utf8Of(host.ProjectRoot());
    identity.project_name = host.ProjectName();
    identity.world = core::Utf8Of(host.MapPath());
    identity.world_id = service.WorldId();
    return identity;
}

}  // namespace quorin::editor
