#pragma once
// Editor discovery records: every world editor that serves AI clients keeps
// one small JSON file in the "editors" folder of the MCP home, saying where
// its local pipe is, which token the pipe demands and what it has open. The
// MCP server lists them to choose an editor; listing also removes the records
// of editors whose process has ended.

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/durable_write.h"
#include "core/foundation/json.h"

namespace quorin::core {

struct EditorRecord {
    // Process id, "-" and 8 random hexadecimal digits.
    std::string editor_id;
    // "quorin-editor-" and the editor id, without any system prefix.
    std::string pipe;
    // 32 random hexadecimal digits the pipe's hello must carry. Secret.
    std::string token;
    // "quorin-bridge/1".
    std::string bridge;
    std::string engine_version;
    // Root folder of the open project, UTF-8.
    std::string project;
    std::string project_name;
    // Path of the open map or world, UTF-8.
    std::string world;
    std::string world_id;
    // LocalTimestamp() of the bridge's start.
    std::string started;
    // Names the record file and is the key of the liveness test.
    std::uint32_t pid = 0;
};

// The current local time as "%Y-%m-%dT%H:%M:%S".
std::string LocalTimestamp();

// The record as the compact JSON object of its file, members in file order.
Json EditorRecordJson(const EditorRecord& record);
// Reads a record from a parsed file; missing or mistyped members read empty (0).
EditorRecord EditorRecordFromJson(const Json& value);

// Stores the record of its pid ("editors/<pid>.json", one line and an LF),
// owner-only (folder 0700, file 0600), atomically replacing an older one.
WriteResult WriteEditorRecord(const EditorRecord& record);

// Deletes the record of `pid`; every failure is ignored.
void RemoveEditorRecord(std::uint32_t pid);

// The records of running editors, by pid ascending. Files that are not records
// are left alone; records of ended processes are deleted on the way.
std::vector<EditorRecord> ListEditorRecords();

// Deletes the pipe sockets that editors whose process has ended left in the
// private runtime folder ("quorin-editor-<pid>-..."; a killed editor cannot
// delete its own). Entries that are not sockets are left alone, and so is
// everything on Windows, whose pipes go with their process.
void RemoveEndedEditorPipes();

}  // namespace quorin::core
