/*
 * Turns lines from a local pipe into service calls and sends the answers back on the connection
 * that asked. Frame first sorts the new lines, answering a hello or cancel on the spot and
 * queueing the rest. It then gives the service its own frame, answers requests whose job ended or
 * whose wait ran out, and runs queued requests within a time budget. A request that must wait
 * moves to a second queue and returns to the front next turn. The closing poll sends the replies
 * and may read lines early.
 */
#include "test_bridge.h"

#include <algorithm>
#include <cmath>

namespace quorin::authoring::test {

namespace {

using core::Json;

// A wire number cut toward zero; the fallback for anything else or out of range.
std::int64_t Whole(const Json& value, std::int64_t fallback) {
    // The range check comes before the cast because converting a double that does not fit is
    // undefined. Within 9.0e15 a double still holds every whole number exactly. 2.9 gives 2 and
    // -2.9 gives -2.
    if (value.type != Json::TypeNumber || !std::isfinite(value.number) ||
        std::fabs(value.number) > 9.0e15) {
        return fallback;
    }
    return static_cast<std::int64_t>(value.number);
}

}  // namespace

TestBridge::TestBridge(core::LocalPipeServer& server, std::string token, std::string editor_id,
                       std::string engine_version)
    : server_(server),
      token_(std::move(token)),
      editor_id_(std::move(editor_id)),
      engine_version_(std::move(engine_version)) {}

// The revision goes out with a success only; a failure carries the error object instead, so Refuse
// can pass 0.
void TestBridge::Reply(std::int32_t connection, const Json& id, const Outcome& outcome,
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
    server_.Send(connection, core::WriteJson(reply));
}

void TestBridge::Refuse(std::int32_t connection, const Json& id, const char* code,
                        const std::string& message, const std::string& hint, Json details) {
    Reply(connection, id, Outcome::Failure(code, message, hint, std::move(details)), 0);
}

// Clears the connection from the greeted map, both queues and the job waits, so its pending
// requests are neither run nor answered.
void TestBridge::Forget(std::int32_t connection) {
    greeted_.erase(connection);
    auto mine = [&](const Request& r) { return r.connection == connection; };
    std::erase_if(queue_, mine);
    std::erase_if(held_, mine);
    std::erase_if(job_waits_, [&](const JobWait& w) { return w.request.connection == connection; });
}

void TestBridge::Frame(AuthoringService& service) {
    if (!server_.IsOpen()) {
        service.Frame();
        return;
    }
    // Lines gathered by the write-out at the end of the last frame come first.
    std::vector<core::LocalPipeServer::Message> lines = std::move(early_);
    std::vector<std::int32_t> lost = std::move(earlyLost_);
    // A moved-from vector has no guaranteed contents, so both are emptied before the closing poll
    // fills them again.
    early_.clear();
    earlyLost_.clear();
    server_.Poll(lines, lost);
    for (std::int32_t c : lost) Forget(c);
    for (const auto& m : lines) {
        Json line;
        std::string problem;
        if (!core::ParseJson(m.line, line, problem) || line.type != Json::TypeObject) {
            server_.Drop(m.connection);
            greeted_.erase(m.connection);
            continue;
        }
        // The lookup inserts false for a new connection. Erasing the entry leaves this reference
        // dangling, so each branch that erases goes straight on to the next line.
        bool& greeted = greeted_[m.connection];
        const std::string op = line.At("op").TextOr("");
        const Json& id = line.At("id");
        // Checked before the operation is looked at, so a greeted connection still has to send the
        // token.
        if (line.At("token").TextOr("") != token_) {
            Refuse(m.connection, id, "protocol_mismatch", "Token da ponte invalido.",
                   "Use o quorin_mcp da mesma instalacao do editor.");
            server_.Drop(m.connection);
            greeted_.erase(m.connection);
            continue;
        }
        if (op == "hello") {
            const std::string bridge = line.At("bridge").TextOr("");
            if (bridge != Tag) {
                Refuse(m.connection, id, "protocol_mismatch",
                       "Ponte " + bridge + " incompativel com " + Tag + ".",
                       "Atualize quorin_mcp e o editor juntos.");
                server_.Drop(m.connection);
                greeted_.erase(m.connection);
                continue;
            }
            greeted = true;
            Json result = Json::Object();
            result.Set("editor_id", Json::Text(editor_id_));
            result.Set("bridge", Json::Text(Tag));
            result.Set("engine_version", Json::Text(engine_version_));
            Reply(m.connection, id, Outcome::Success(std::move(result)), service.Revision());
            continue;
        }
        if (!greeted) {
            server_.Drop(m.connection);
            greeted_.erase(m.connection);
            continue;
        }
        if (op == "cancel") {
            // The two fallbacks differ so that a cancel without a usable target cannot match a
            // request without a usable id. Requests already waiting on a job are not searched.
            const std::int64_t target = Whole(line.At("target"), -1);
            for (auto* q : {&queue_, &held_}) {
                auto it = std::find_if(q->begin(), q->end(), [&](const Request& r) {
                    return r.connection == m.connection && Whole(r.message.At("id"), -2) == target;
                });
                if (it != q->end()) {
                    Refuse(m.connection, it->message.At("id"), "cancelled",
                           "Cancelado antes de executar.", "");
                    q->erase(it);
                }
            }
            continue;
        }
        Request r;
        r.connection = m.connection;
        r.arrival = Clock::now();
        const std::int64_t wait =
            std::clamp<std::int64_t>(Whole(line.At("args").At("wait_ms"), 5000), 0, 30000);
        // Two seconds come off the sent deadline: 10000 leaves 8000, the default leaves 118000,
        // and 1500 is raised to 0. The cap below is one day.
        const std::int64_t deadline =
            std::max<std::int64_t>(Whole(line.At("deadline_ms"), 120000) - 2000, 0);
        r.wait_limit = r.arrival + std::chrono::milliseconds(wait);
        r.deadline =
            r.arrival + std::chrono::milliseconds(std::min<std::int64_t>(deadline, 86400000));
        r.message = std::move(line);
        queue_.push_back(std::move(r));
    }
    service.Frame();
    for (auto it = job_waits_.begin(); it != job_waits_.end();) {
        Outcome final;
        const Json& id = it->request.message.At("id");
        if (service.JobOutcome(it->job, final)) {
            Reply(it->request.connection, id, final, service.Revision());
        } else if (it->request.wait_limit <= Clock::now()) {
            // Running out of wait is answered as a success holding the job's current state;
            // nothing here stops the job.
            Json state = service.JobJson(it->job);
            state.Set("hint", Json::Text("O job continua; consulte jobs_get com o job_id."));
            Reply(it->request.connection, id, Outcome::Success(std::move(state)),
                  service.Revision());
        } else {
            ++it;
            continue;
        }
        it = job_waits_.erase(it);
    }
    // Taking from the back and pushing to the front keeps the order: held A, B and queued C become
    // A, B, C.
    while (!held_.empty()) {
        queue_.push_front(std::move(held_.back()));
        held_.pop_back();
    }
    const auto start = Clock::now();
    // The clock is read between requests, so one slow request can overrun the budget. Those left
    // over stay queued for the next turn.
    while (!queue_.empty() && Clock::now() - start < Budget) {
        Request r = std::move(queue_.front());
        queue_.pop_front();
        const auto now = Clock::now();
        const Json& id = r.message.At("id");
        // Tested before Execute, so an expired request is never applied. A held request passes
        // here again on each retry.
        if (now > r.deadline) {
            Refuse(r.connection, id, "timeout",
                   "O pedido ficou na fila alem do prazo e nao foi aplicado.",
                   "Repita com o mesmo request_id.");
            continue;
        }
        const CallContext context{r.message.At("client").TextOr("cliente MCP"),
                                  r.message.At("args").At("request_id").TextOr("")};
        const Outcome outcome =
            service.Execute(r.message.At("op").TextOr(""), r.message.At("args"), context);
        if (outcome.job != 0) {
            job_waits_.push_back(JobWait{std::move(r), outcome.job});
            continue;
        }
        if (outcome.wait) {
            // Held apart from the queue being drained, or this loop would retry it at once. Later
            // requests may run meanwhile, and a wait_ms of 0 is refused on the first attempt.
            if (now < r.wait_limit) {
                held_.push_back(std::move(r));
            } else {
                Json details = Json::Object();
                details.Set("reason", Json::Text("gesture_open"));
                Refuse(r.connection, id, "editor_busy",
                       "A pessoa esta no meio de um gesto no editor (pincelada, arraste, renomear "
                       "ou uma pergunta aberta).",
                       "Espere alguns segundos e repita; use wait_ms para esperar mais.",
                       std::move(details));
            }
            continue;
        }
        Reply(r.connection, id, outcome, service.Revision());
    }
    // Write the replies out now instead of a frame later; what this reads
    // waits for the next frame.
    server_.Poll(early_, earlyLost_);
}

}  // namespace quorin::authoring::test
