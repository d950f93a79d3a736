#pragma once
// The editor's end of the local channel through which quorin_mcp (and so any
// MCP client) reads and changes the open world: a named-pipe server, the
// editor record that lets clients find it, the connections with their hello,
// and the queues between the pipe and the authoring service. Requests of all
// clients run in arrival order, at most 4000 microseconds of them per frame
// (at least one), each as one AuthoringService::Execute; a change refused
// because the person is mid-gesture is held and tried again every frame until
// its wait limit; a request that starts a job is answered when the job ends
// or at its wait limit. One reply line per request.
//
// The shell drives it from its frame loop, on the main thread only:
//   construct after the authoring service;
//   Start(BridgeIdentity(host, service), error) once the asset library is idle;
//   every frame: UpdateIdentity when the open map's path changed, StopAi when
//   the person asked to stop the AI, then Frame, then Active;
//   Stop at shut-down (the destructor stops too).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "authoring/service/core/authoring_host.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"

namespace quorin::editor {

class McpBridge {
public:
    using Clock = std::chrono::steady_clock;
    // Steady-clock time in signed 64-bit nanoseconds.
    using TimePoint = std::chrono::time_point<Clock, std::chrono::nanoseconds>;

    static constexpr const char* BridgeTag = "quorin-bridge/1";
    static constexpr const char* EngineVersion = "0.20.0";
    // The most clients connected at once.
    static constexpr std::int32_t MaxClients = 4;
    // Label of the jobs the person starts from the editor (imports,
    // compositions): stopping the AI leaves them running.
    static constexpr const char* PersonJobLabel = "editor";

    // What the record says is open. Texts are UTF-8.
    struct Identity {
        std::string project;       // the project's root folder, absolute
        std::string project_name;  // its display name
        std::string world;         // the open map or partitioned world, absolute
        std::string world_id;      // AuthoringService::WorldId
    };
    struct Connection {
        bool greeted = false;  // its hello was accepted
    };
    // One request line waiting to run.
    struct Request {
        std::int32_t connection = 0;
        core::Json message;     // the whole line, a JSON object
        TimePoint arrival{};    // when the bridge took the line from the pipe
        TimePoint waitLimit{};  // held for a gesture, or its job waited for, until then
        TimePoint deadline{};   // not run after this
    };
    // A request whose job is running.
    struct JobWait {
        Request request;
        std::uint64_t job = 0;  // never 0
    };

    McpBridge();
    // Stops; nothing still queued is answered.
    ~McpBridge();
    McpBridge(const McpBridge&) = delete;
    McpBridge& operator=(const McpBridge&) = delete;

    // Opens the pipe with a new editor id, pipe name and token and publishes
    // the record; a started bridge is stopped first. False with a sentence in
    // `error` when the pipe does not open, no random token can be made or the
    // record cannot be written (the pipe is then closed again).
    bool Start(const Identity& identity, std::string& error);
    // Closes the pipe with every connection, deletes the record and drops
    // every request without a reply. Nothing on a bridge that is not open.
    void Stop();
    // Rewrites the record when the project, world or world id differs from
    // it (a new project name alone is not written); nothing while closed.
    void UpdateIdentity(const Identity& identity);
    // Work is queued, held or waiting for a job, or a request ran under 3 s ago.
    bool Active() const;
    // One frame: reads the pipe, answers hellos and cancels, queues requests,
    // runs the service's frame, answers ended or overdue job waits, then runs
    // queued requests while less than `requestBudget` has passed. While
    // closed, only the service's frame.
    void Frame(authoring::AuthoringService& service);
    // One reply line: {"id", "ok": true, "result", "revision"} or
    // {"id", "ok": false, "error"}; dropped silently when the connection is gone.
    void Reply(std::int32_t connection, const core::Json& id, const authoring::Outcome& outcome,
               std::uint64_t revision);
    // The person stopped the AI: refuses every queued and held request,
    // cancels the AI's jobs and refuses every job wait. The person's own jobs
    // go on. At most once per frame, before Frame.
    void StopAi(authoring::AuthoringService& service);

    // Test hook: the clock the bridge reads instead of the steady clock.
    void UseClock(std::function<TimePoint()> clock);

    std::chrono::microseconds requestBudget{4000};  // request running per frame
    core::LocalPipeServer server;
    core::EditorRecord record;  // as last published; holds the token, never shown
    std::map<std::int32_t, Connection> connections;
    std::deque<Request> requests;          // arrival order
    std::deque<Request> deferredRequests;  // held this frame for the person's gesture
    std::deque<JobWait> jobWaits;
    std::string lastOperation;  // operation of the request run last; the status bar shows it
    std::string lastClient;     // client named by the request received last
    TimePoint lastActivity{};   // when a request last ran; zero before the first

private:
    TimePoint Now() const;
    void Refuse(std::int32_t connection, const core::Json& id, const char* code,
                const std::string& message, const std::string& hint = {}, core::Json details = {});
    // Forgets a connection that ended: its requests and job waits go unanswered.
    void ForgetEnded(std::int32_t connection);
    void TakeLine(authoring::AuthoringService& service, std::int32_t connection,
                  const std::string& text);
    void AnswerJobWaits(authoring::AuthoringService& service);
    void RunRequests(authoring::AuthoringService& service);
    // Remembers a job an AI request started, so a stop cancels it whatever
    // name its client gave.
    void NoteAiJob(const authoring::AuthoringService& service, std::uint64_t job);

    std::function<TimePoint()> clock_;
    std::vector<std::int32_t> closedThisFrame_;
    std::vector<std::uint64_t> aiJobs_;
};

// The identity the shell publishes: the host's project root, project name
// and open map path, and the service's world id.
McpBridge::Identity BridgeIdentity(const authoring::AuthoringHost& host,
                                   const authoring::AuthoringService& service);

}  // namespace quorin::editor
