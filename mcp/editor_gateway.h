#pragma once
// The MCP server's only door to world editors: list the open editors, deliver
// one bridge line to one of them, collect what they answered. PipeGateway does
// it over the editors' local pipes; tests put a fake in its place.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "core/foundation/json.h"

namespace quorin::mcp {

class EditorGateway {
public:
    // One line received from an editor.
    struct Reply {
        std::string editor;  // editor_id of the link it came from
        core::Json message;
    };

    virtual ~EditorGateway() = default;
    // The live editor records, by process id.
    virtual std::vector<core::EditorRecord> List() = 0;
    // Delivers one line to the record's editor; false with a reason in `error`.
    virtual bool Send(const core::EditorRecord& record, const core::Json& line,
                      std::string& error) = 0;
    // Appends what arrived since the last call and the editors whose link ended.
    virtual void Poll(std::vector<Reply>& replies, std::vector<std::string>& dropped) = 0;
};

class PipeGateway final : public EditorGateway {
public:
    // How long a connect may wait while the editor's pipe is busy.
    static constexpr int ConnectTimeoutMilliseconds = 3000;

    std::vector<core::EditorRecord> List() override;
    bool Send(const core::EditorRecord& record, const core::Json& line,
              std::string& error) override;
    void Poll(std::vector<Reply>& replies, std::vector<std::string>& dropped) override;
    // Appends the handles of the open editor links, for the loop's wait.
    void CollectHandles(std::vector<int>& handles) const;

private:
    // One connection per editor; kept closed after a drop and reopened (with a
    // new hello) by the next Send to that editor.
    struct Link {
        core::EditorRecord record;
        core::LocalPipeClient client;
    };
    // Ordered by editor_id, so polls visit editors in a stable order.
    std::map<std::string, std::unique_ptr<Link>> links_;
};

}  // namespace quorin::mcp
