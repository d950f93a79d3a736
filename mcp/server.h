#pragma once
// The JSON-RPC 2.0 core of quorin_mcp: one client line in, at most one answer
// line out. It negotiates the protocol era of each request, answers the
// protocol methods itself, lists the authoring tools, and carries tool calls
// to editors through the gateway, answering them when the editor replies, the
// link drops or the deadline passes. Protocol faults are JSON-RPC errors;
// tool failures are tool results with "isError" true.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "core/foundation/json.h"
#include "mcp/editor_gateway.h"

namespace quorin::mcp {

class Server {
public:
    using Clock = std::chrono::steady_clock;
    using SendFunction = std::function<void(const std::string& line)>;
    using LogFunction = std::function<void(const std::string& text)>;

    // The protocol generation of one request; it decides the shape of results.
    struct Era {
        bool modern = false;  // the request named the current version itself
        std::string version;
    };

    // A tool call sent to an editor and not yet answered.
    struct Pending {
        core::Json id;  // the client's request id, echoed in the answer
        Era era;
        std::string tool;
        std::string editor;         // editor_id of the target
        std::uint64_t request = 0;  // bridge request number, the table's key
        Clock::time_point started;
        Clock::time_point deadline;
    };

    // `deadline_ms` is how long a tool call may wait for its editor.
    Server(EditorGateway& gateway, SendFunction send, LogFunction log,
           std::int64_t deadline_ms = 120000);

    // Handles one input line: a message or a batch.
    void Receive(const std::string& line);
    // The answer to one message, or null when there is none.
    core::Json Handle(const core::Json& message);
    // The answer to one request, or null when it went to an editor.
    core::Json HandleRequest(const core::Json& id, const std::string& method,
                             const core::Json& params);
    // Replies from editors, dropped editors and deadlines; once per loop pass.
    void Poll();

    std::size_t PendingCount() const { return pending_.size(); }
    const std::string& Client() const { return client_; }

    static core::Json Response(const core::Json& id, core::Json result);
    static core::Json Result(const Era& era, core::Json result);
    static core::Json Failure(const core::Json& id, int code, const std::string& message,
                              core::Json data = {});
    // The MCP tool result of an answer body: text, images, structured content.
    static core::Json ToolResult(const Era& era, const core::Json& body);
    static core::Json ToolList(const Era& era);

private:
    core::Json CallTool(const core::Json& id, const Era& era, const core::Json& params);
    // The editor a call goes to, or null with a tool error in `error`.
    const core::EditorRecord* Target(const core::Json& args,
                                     const std::vector<core::EditorRecord>& records,
                                     core::Json& error);
    core::Json EditorList();
    void Finish(const Pending& pending, const core::Json& reply);
    void FinishError(const Pending& pending, const core::Json& body);
    void Cancel(const core::Json& request_id);
    void Write(const core::Json& answer);
    void Log(const std::string& text);

    std::int64_t deadline_ms_;
    EditorGateway& gateway_;
    SendFunction send_;
    LogFunction log_;
    std::optional<std::string> negotiated_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t next_id_ = 1;
    std::string client_;
};

}  // namespace quorin::mcp
