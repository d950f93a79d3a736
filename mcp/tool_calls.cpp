// Tool listing and tool calls: the catalogue as the MCP tool list, and the
// road of one call through the checker, the choice of editor, the gateway and
// the pending table until it is answered exactly once (or cancelled).

#include "authoring/error_body.h"
#include "authoring/tool_catalogue.h"
#include "authoring/tool_schema.h"
#include "mcp/server.h"

namespace quorin::mcp {

using core::Json;

namespace {

// Tool results under this version carry no title, outputSchema nor
// structuredContent: those came later.
bool LegacyShape(const Server::Era& era) { return !era.modern && era.version == "2025-03-26"; }

// The body has the same shape as a failed editor reply after Finish has rebuilt it, "ok" false
// beside an "error" object, so ToolResult turns local failures and editor failures into results by
// one path.
Json ToolError(const std::string& code, const std::string& message, const std::string& hint,
               Json details) {
    Json body = Json::Object();
    body.Set("ok", Json::Bool(false));
    body.Set("error", authoring::ErrorBody(code, message, hint, std::move(details)));
    return body;
}

// Goes into the error details when Target cannot settle on an editor, so the client can pick an id
// from the failure itself without another call.
Json EditorIds(const std::vector<core::EditorRecord>& records) {
    Json ids = Json::Array();
    for (const core::EditorRecord& r : records) ids.Add(Json::Text(r.editor_id));
    return ids;
}

// Measured on the steady clock, so a change of the system time cannot bend the logged figure. The
// cast truncates: 1.9 ms is logged as 1.
long long ElapsedMilliseconds(Server::Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Server::Clock::now() - since)
        .count();
}

}  // namespace

// Newer versions get "title" and "outputSchema" at the top of each tool; the legacy shape has no
// place for them there, so the title moves into the annotations and the output schema is left out.
// Tools of kind Read are marked read-only and idempotent, the others neither.
Json Server::ToolList(const Era& era) {
    const bool legacy = LegacyShape(era);
    Json tools = Json::Array();
    for (const authoring::ToolSpec& t : authoring::Tools()) {
        const bool read = t.kind == authoring::ToolKind::Read;
        Json tool = Json::Object();
        tool.Set("name", Json::Text(t.name));
        if (!legacy) tool.Set("title", Json::Text(t.title));
        tool.Set("description", Json::Text(t.description));
        tool.Set("inputSchema", t.input_schema);
        if (!legacy) tool.Set("outputSchema", t.output_schema);
        Json annotations = Json::Object();
        if (legacy) annotations.Set("title", Json::Text(t.title));
        annotations.Set("readOnlyHint", Json::Bool(read));
        annotations.Set("destructiveHint", Json::Bool(false));
        annotations.Set("idempotentHint", Json::Bool(read));
        annotations.Set("openWorldHint", Json::Bool(false));
        tool.Set("annotations", std::move(annotations));
        tools.Add(std::move(tool));
    }
    Json result = Json::Object();
    result.Set("tools", std::move(tools));
    return result;
}

// Picture data is moved out of the JSON so that it travels once, as image content, and is not
// repeated in the text and the structured content. An element {"mime": "image/png", "width": 64,
// "data_base64": "AAAA"} becomes an image item with data "AAAA", while the structured copy keeps
// only mime and width. `body` itself stays unchanged.
Json Server::ToolResult(const Era& era, const Json& body) {
    Json structured = body;
    Json images = Json::Array();
    const Json& given = body.At("images");
    if (given.type == Json::TypeArray) {
        Json kept = Json::Array();
        for (const Json& element : given.items) {
            Json item = Json::Object();
            item.Set("type", Json::Text("image"));
            item.Set("data", element.At("data_base64"));
            item.Set("mimeType", Json::Text(element.At("mime").TextOr("image/png")));
            images.Add(std::move(item));
            Json rest = Json::Object();
            for (const auto& [key, value] : element.members) {
                if (key != "data_base64") rest.Set(key, value);
            }
            // An element that is not an object has no members to copy, so it is kept whole; this
            // keeps the "images" array at its original length and order.
            if (element.type != Json::TypeObject) rest = element;
            kept.Add(std::move(rest));
        }
        structured.Set("images", std::move(kept));
    }
    // The text item repeats the structured body as JSON, which is all that a legacy client
    // receives of it. It must be written before `structured` is moved into the result below, and
    // it comes first in the content, ahead of the images.
    Json text = Json::Object();
    text.Set("type", Json::Text("text"));
    text.Set("text", Json::Text(core::WriteJson(structured)));
    Json content = Json::Array();
    content.Add(std::move(text));
    for (Json& image : images.items) content.Add(std::move(image));

    Json result = Json::Object();
    result.Set("content", std::move(content));
    if (!LegacyShape(era)) result.Set("structuredContent", std::move(structured));
    // A body without a boolean "ok" counts as a failure, so a malformed answer is never reported
    // as a success.
    result.Set("isError", Json::Bool(!body.At("ok").BoolOr(false)));
    return result;
}

// The returned pointer aims into `records`, so the caller must keep that vector alive and
// unchanged while using it. `error` is written only when null is returned. An explicit editor_id
// must match exactly and never falls back to another editor; without one, the call goes through
// only when a single editor is open. With two open it fails as ambiguous and lists both ids.
const core::EditorRecord* Server::Target(const Json& args,
                                         const std::vector<core::EditorRecord>& records,
                                         Json& error) {
    const std::string wanted = args.At("editor_id").TextOr("");
    if (!wanted.empty()) {
        for (const core::EditorRecord& r : records) {
            if (r.editor_id == wanted) return &r;
        }
        Json details = Json::Object();
        details.Set("editors", EditorIds(records));
        error =
            ToolError("editor_disconnected", "O editor " + wanted + " nao esta aberto (ou fechou).",
                      "Chame editor_list e use um dos ids.", std::move(details));
        return nullptr;
    }
    if (records.empty()) {
        error = ToolError(
            "no_editor", "Nenhum editor de mundo da QUORIN aberto com a ponte de IA.",
            "Abra o editor (quorin_studio) no projeto e confira Executar > Permitir IA.", Json());
        return nullptr;
    }
    if (records.size() == 1) return &records.front();
    Json details = Json::Object();
    details.Set("editors", EditorIds(records));
    error =
        ToolError("ambiguous_editor", "Ha " + std::to_string(records.size()) + " editores abertos.",
                  "Passe editor_id (editor_list mostra os ids).", std::move(details));
    return nullptr;
}

// Answers from the gateway's list alone, with no message to an editor, so it works with no editor
// open and then gives an empty array. The record's token is not among the copied fields.
Json Server::EditorList() {
    Json editors = Json::Array();
    for (const core::EditorRecord& r : gateway_.List()) {
        Json e = Json::Object();
        e.Set("editor_id", Json::Text(r.editor_id));
        e.Set("pid", Json::Int(r.pid));
        e.Set("project", Json::Text(r.project));
        e.Set("project_name", Json::Text(r.project_name));
        e.Set("world", Json::Text(r.world));
        e.Set("world_id", Json::Text(r.world_id));
        e.Set("bridge", Json::Text(r.bridge));
        e.Set("engine_version", Json::Text(r.engine_version));
        e.Set("started", Json::Text(r.started));
        editors.Add(std::move(e));
    }
    Json body = Json::Object();
    body.Set("ok", Json::Bool(true));
    body.Set("editors", std::move(editors));
    return body;
}

// Returns the finished answer when the call ends here, or null once it is with an editor; in that
// case Poll writes the answer later, or Cancel drops the call. An unknown tool is a protocol
// error, while bad arguments, a missing editor and a failed send are tool results with "isError"
// true, which keep the structured error code and hint.
Json Server::CallTool(const Json& id, const Era& era, const Json& params) {
    const std::string name = params.At("name").TextOr("");
    const authoring::ToolSpec* tool = authoring::FindTool(name);
    if (tool == nullptr) return Failure(id, -32602, "Unknown tool: " + name);

    Json args = params.At("arguments");
    // A client may leave "arguments" out; an empty object then lets the schema decide whether
    // something required is missing. Any other non-object, such as an array, is refused without
    // reaching Validate.
    if (args.type == Json::TypeNull) args = Json::Object();
    std::string path;
    std::string reason;
    bool valid = false;
    if (args.type == Json::TypeObject) {
        valid = authoring::Validate(tool->input_schema, args, path, reason);
    } else {
        reason = "arguments deve ser um objeto";
    }
    if (!valid) {
        Json details = Json::Object();
        details.Set("field", Json::Text(path));
        details.Set("reason", Json::Text(reason));
        // The path is named only when there is one: an array as arguments gives "Argumento
        // invalido: arguments deve ser um objeto", with an empty "field" in the details.
        const std::string message =
            "Argumento invalido" + (path.empty() ? std::string() : " em " + path) + ": " + reason;
        return Response(
            id, Result(era, ToolResult(era, ToolError("invalid_argument", message,
                                                      "Confira o inputSchema de " + name + ".",
                                                      std::move(details)))));
    }
    // Placed after validation, so tools answered here have their arguments checked too, and before
    // the choice of editor, so they need none open.
    if (tool->answered_by_server) return Response(id, Result(era, ToolResult(era, EditorList())));

    // Kept in a local because `record` points into it and is read until the end of the call.
    const std::vector<core::EditorRecord> records = gateway_.List();
    Json error;
    const core::EditorRecord* record = Target(args, records, error);
    if (record == nullptr) return Response(id, Result(era, ToolResult(era, error)));

    Json forwarded = Json::Object();
    // editor_id has done its work in Target, so the operation receives its arguments without it.
    for (const auto& [key, value] : args.members) {
        if (key != "editor_id") forwarded.Set(key, value);
    }
    // The bridge gets a number of its own instead of the client's id, which may be text. The same
    // counter numbers the cancel lines, so no two lines sent by this server share an id.
    const std::uint64_t number = next_id_++;
    Json request = Json::Object();
    request.Set("id", Json::Int(static_cast<std::int64_t>(number)));
    request.Set("token", Json::Text(record->token));
    request.Set("op", Json::Text(tool->operation));
    request.Set("args", std::move(forwarded));
    request.Set("client", Json::Text(client_.empty() ? "cliente MCP" : client_));
    request.Set("deadline_ms", Json::Int(deadline_ms_));

    std::string problem;
    // The call enters the table only after a successful send. A failed one is answered right here
    // and leaves no entry behind that could be answered again when its deadline passes.
    if (!gateway_.Send(*record, request, problem)) {
        return Response(
            id, Result(era, ToolResult(era, ToolError("editor_disconnected",
                                                      "Sem conexao com o editor " +
                                                          record->editor_id + ": " + problem,
                                                      "O editor pode ter fechado; "
                                                      "chame editor_list.",
                                                      Json()))));
    }
    Pending p;
    p.id = id;
    // The era is stored because the answer is built later, in Poll, and must still have the shape
    // that this request asked for.
    p.era = era;
    p.tool = name;
    p.editor = record->editor_id;
    p.request = number;
    p.started = Clock::now();
    p.deadline = p.started + std::chrono::milliseconds(deadline_ms_);
    pending_.emplace(number, std::move(p));
    return Json();
}

// Flattens the editor's reply: the members of "result" end up beside "ok" and "revision" instead
// of one level down. A reply {"ok": true, "revision": 5, "result": {"count": 2}} becomes {"ok":
// true, "revision": 5, "count": 2}. A failure without an error object gets an "internal" one, so a
// failed body always carries an error.
void Server::Finish(const Pending& pending, const Json& reply) {
    Json body = Json::Object();
    const bool ok = reply.At("ok").BoolOr(false);
    if (ok) {
        body.Set("ok", Json::Bool(true));
        const Json& revision = reply.At("revision");
        if (revision.type == Json::TypeNumber) body.Set("revision", revision);
        const Json& result = reply.At("result");
        if (result.type == Json::TypeObject) {
            for (const auto& [key, value] : result.members) body.Set(key, value);
        }
    } else {
        body.Set("ok", Json::Bool(false));
        const Json& error = reply.At("error");
        body.Set("error", error.type == Json::TypeObject
                              ? error
                              : authoring::ErrorBody("internal",
                                                     "Resposta do editor sem erro nem resultado."));
    }
    const std::string outcome = ok ? "ok" : reply.At("error").At("code").TextOr("erro");
    Log(pending.tool + " -> " + outcome + " em " +
        std::to_string(ElapsedMilliseconds(pending.started)) + " ms");
    Write(Response(pending.id, Result(pending.era, ToolResult(pending.era, body))));
}

// For calls that end without a reply; `body` is already a complete tool error and is passed on as
// it is.
void Server::FinishError(const Pending& pending, const Json& body) {
    Log(pending.tool + " -> " + body.At("error").At("code").TextOr(""));
    Write(Response(pending.id, Result(pending.era, ToolResult(pending.era, body))));
}

// The order decides what the client hears when several things happen in one pass: replies first,
// then dropped links, then deadlines. A reply that arrived just before its link fell, or just as
// its time ran out, is therefore still delivered. Each step takes the entry out of the table
// before answering, so the later steps cannot answer the same call again.
void Server::Poll() {
    std::vector<EditorGateway::Reply> replies;
    std::vector<std::string> dropped;
    gateway_.Poll(replies, dropped);
    for (const EditorGateway::Reply& reply : replies) {
        const std::int64_t n = reply.message.At("id").IntOr(-1);
        if (n < 0) continue;
        auto it = pending_.find(static_cast<std::uint64_t>(n));
        // Late replies to calls that timed out or were cancelled end here, as do replies to cancel
        // lines, whose numbers never enter the table.
        if (it == pending_.end()) continue;
        const Pending p = std::move(it->second);
        pending_.erase(it);
        Finish(p, reply.message);
    }
    for (const std::string& editor : dropped) {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.editor != editor) {
                ++it;
                continue;
            }
            const Pending p = std::move(it->second);
            it = pending_.erase(it);
            FinishError(p,
                        ToolError("editor_disconnected",
                                  "A conexao com o editor " + editor + " caiu antes da resposta.",
                                  "Se era uma alteracao, confira world_info e history antes de "
                                  "repetir; repita com o mesmo request_id para nao aplicar duas "
                                  "vezes.",
                                  Json()));
        }
    }
    // One reading of the clock serves the whole sweep. A call expires once its deadline is
    // reached: started at 10 s with the default 120000 ms, it survives a pass at 129.9 s and is
    // ended by one at 130 s.
    const Clock::time_point now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        const Pending p = std::move(it->second);
        it = pending_.erase(it);
        FinishError(p,
                    ToolError("timeout", "O editor nao respondeu a " + p.tool + " a tempo.",
                              "Repita com o mesmo request_id: uma alteracao que chegar tarde nao "
                              "e aplicada duas vezes.",
                              Json()));
    }
}

// Ids are compared as written JSON, so the number 7 does not match the text "7". The call is
// forgotten before the editor is told, and the client gets no answer to it. An id that matches no
// pending call has no effect, which covers a cancel that crosses with the answer.
void Server::Cancel(const Json& request_id) {
    const std::string wanted = core::WriteJson(request_id);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (core::WriteJson(it->second.id) != wanted) continue;
        const Pending p = std::move(it->second);
        pending_.erase(it);
        Json line = Json::Object();
        line.Set("id", Json::Int(static_cast<std::int64_t>(next_id_++)));
        line.Set("op", Json::Text("cancel"));
        line.Set("target", Json::Int(static_cast<std::int64_t>(p.request)));
        line.Set("token", Json::Text(""));
        // The token must come from the current record of the same editor. If that editor is no
        // longer listed, nothing is sent; a failed send is ignored too, since the call has already
        // left the table.
        for (const core::EditorRecord& r : gateway_.List()) {
            if (r.editor_id != p.editor) continue;
            line.Set("token", Json::Text(r.token));
            std::string ignored;
            gateway_.Send(r, line, ignored);
        }
        Log("cancelado pelo cliente: " + p.tool);
        return;
    }
}

}  // namespace quorin::mcp
