// Editor record files. Records are only ever stored whole through a rename,
// and listing reads only names ending exactly in ".json", so a lister never
// sees half a record nor a temporary file.

#include "authoring/editor_record.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "authoring/local_time.h"
#include "authoring/mcp_home.h"
#include "authoring/process_utilities.h"
#include "core/foundation/regular_file.h"
#include "core/platform/paths.h"

namespace quorin::core {
namespace {

std::filesystem::path Folder() { return McpHome() / "editors"; }

std::filesystem::path RecordPath(std::uint32_t pid) {
    return Folder() / (std::to_string(pid) + ".json");
}

// Unreadable files, folders included, read as empty text, and so do a FIFO
// or a device (never waited on: a lister must not hang on a stray FIFO) and
// a file past the JSON reader's limit, which refuses the document anyway.
std::string ReadWhole(const std::filesystem::path& path) {
    return ReadRegularFile(path, JsonMaxDocumentBytes).bytes;
}

}  // namespace

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!LocalCalendarTime(now, local)) return {};
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, n);
}

Json EditorRecordJson(const EditorRecord& r) {
    Json o = Json::Object();
    o.Set("editor_id", Json::Text(r.editor_id));
    o.Set("pid", Json::Int(r.pid));
    o.Set("pipe", Json::Text(r.pipe));
    o.Set("token", Json::Text(r.token));
    o.Set("bridge", Json::Text(r.bridge));
    o.Set("engine_version", Json::Text(r.engine_version));
    o.Set("project", Json::Text(r.project));
    o.Set("project_name", Json::Text(r.project_name));
    o.Set("world", Json::Text(r.world));
    o.Set("world_id", Json::Text(r.world_id));
    o.Set("started", Json::Text(r.started));
    return o;
}

EditorRecord EditorRecordFromJson(const Json& v) {
    EditorRecord r;
    r.editor_id = v.At("editor_id").TextOr("");
    r.pipe = v.At("pipe").TextOr("");
    r.token = v.At("token").TextOr("");
    r.bridge = v.At("bridge").TextOr("");
    r.engine_version = v.At("engine_version").TextOr("");
    r.project = v.At("project").TextOr("");
    r.project_name = v.At("project_name").TextOr("");
    r.world = v.At("world").TextOr("");
    r.world_id = v.At("world_id").TextOr("");
    r.started = v.At("started").TextOr("");
    r.pid = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.At("pid").IntOr(0)));
    return r;
}

WriteResult WriteEditorRecord(const EditorRecord& record) {
    // The home is made owner-only when we are the ones creating it; the
    // "editors" folder, which holds the tokens, must be owner-only in any case.
    std::string problem;
    EnsurePrivateFolder(McpHome(), false, problem);
    return WriteOwnerOnlyFile(RecordPath(record.pid), WriteJson(EditorRecordJson(record)) + "\n");
}

void RemoveEditorRecord(std::uint32_t pid) {
    std::error_code ec;
    std::filesystem::remove(RecordPath(pid), ec);
}

std::vector<EditorRecord> ListEditorRecords() {
    std::vector<EditorRecord> result;
    const std::filesystem::path folder = Folder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return result;

    std::vector<std::filesystem::path> paths;
    std::filesystem::directory_iterator it(folder, ec);
    const std::filesystem::directory_iterator end;
    // A scan that fails half-way keeps what it found so far.
    while (!ec && it != end) {
        const std::filesystem::path& p = it->path();
        if (p.extension() == ".json") paths.push_back(p);
        it.increment(ec);
    }
    std::sort(paths.begin(), paths.end());

    for (const std::filesystem::path& p : paths) {
        Json value;
        std::string message;
        if (!ParseJson(ReadWhole(p), value, message) || value.type != Json::TypeObject) continue;
        EditorRecord record = EditorRecordFromJson(value);
        if (record.pid == 0 || record.pipe.empty()) continue;
        if (ProcessAlive(record.pid)) {
            result.push_back(std::move(record));
        } else {
            std::error_code ignored;
            std::filesystem::remove(p, ignored);
        }
    }
    std::sort(result.begin(), result.end(),
              [](const EditorRecord& a, const EditorRecord& b) { return a.pid < b.pid; });
    return result;
}

void RemoveEndedEditorPipes() {
    std::string ignored;
    const std::filesystem::path folder = PrivateRuntimeFolder(ignored);
    if (folder.empty()) return;
    const std::string prefix = "quorin-editor-";
    std::vector<std::filesystem::path> ended;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = platform::NarrowPath(it->path().filename());
        if (name.rfind(prefix, 0) != 0) continue;
        std::size_t at = prefix.size();
        std::uint64_t pid = 0;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid <= 0xFFFFFFFFu) {
            pid = pid * 10 + static_cast<std::uint64_t>(name[at++] - '0');
        }
        if (at == prefix.size() || at >= name.size() || name[at] != '-' || pid > 0xFFFFFFFFu) {
            continue;
        }
        const auto owner = static_cast<std::uint32_t>(pid);
        if (owner == CurrentProcessId() || ProcessAlive(owner)) continue;
        std::error_code kind;
        if (it->symlink_status(kind).type() != std::filesystem::file_type::socket) continue;
        ended.push_back(it->path());
    }
    for (const std::filesystem::path& p : ended) {
        std::error_code gone;
        std::filesystem::remove(p, gone);
    }
}

}  // namespace quorin::core
