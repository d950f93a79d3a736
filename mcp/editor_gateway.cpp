// The editor gateway over local pipes. A new connection starts with a hello
// that carries the record's token; the request follows at once, since the
// editor handles one connection's lines in order.

#include "mcp/editor_gateway.h"

#include "mcp/program_texts.h"

namespace quorin::mcp {

std::vector<core::EditorRecord> PipeGateway::List() { return core::ListEditorRecords(); }

bool PipeGateway::Send(const core::EditorRecord& record, const core::Json& line,
                       std::string& error) {
    std::unique_ptr<Link>& slot = links_[record.editor_id];
    if (!slot) slot = std::make_unique<Link>();
    Link& link = *slot;
    if (!link.client.Connected() || link.record.pipe != record.pipe) {
        link.record = record;
        if (!link.client.Connect(record.pipe, ConnectTimeoutMilliseconds, error)) return false;
        core::Json hello = core::Json::Object();
        hello.Set("id", core::Json::Int(0));
        hello.Set("op", core::Json::Text("hello"));
        hello.Set("token", core::Json::Text(record.token));
        hello.Set("bridge", core::Json::Text(BridgeTag));
        if (!link.client.Send(core::WriteJson(hello), error)) return false;
    }
    return link.client.Send(core::WriteJson(line), error);
}

void PipeGateway::CollectHandles(std::vector<int>& handles) const {
    for (const auto& [editor, link] : links_) {
        if (link->client.Connected()) handles.push_back(link->client.Handle());
    }
}

void PipeGateway::Poll(std::vector<Reply>& replies, std::vector<std::string>& dropped) {
    for (auto& [editor, link] : links_) {
        if (!link->client.Connected()) continue;
        std::vector<std::string> lines;
        std::string error;
        bool alive = link->client.Receive(lines, error);
        for (const std::string& line : lines) {
            core::Json message;
            std::string problem;
            if (!core::ParseJson(line, message, problem)) continue;
            const std::int64_t id = message.At("id").IntOr(-1);
            // A refused token or bridge tag, in the hello or in a request: the
            // editor drops the connection, and every call waiting on it has
            // failed. Closing ours at once makes the next call connect and
            // greet again with the record as it is then, instead of writing
            // into the connection the editor is about to drop.
            const bool refused =
                !message.At("ok").BoolOr(false) &&
                (id == 0 || message.At("error").At("code").TextOr("") == "protocol_mismatch");
            if (id != 0) replies.push_back(Reply{editor, std::move(message)});
            if (refused) {
                link->client.Close();
                alive = false;
                break;
            }
        }
        if (!alive) dropped.push_back(editor);
    }
}

}  // namespace quorin::mcp
