// Envelopes, batches and protocol eras of the JSON-RPC core.

#include "mcp/server.h"

#include "authoring/protocol_versions.h"
#include "mcp/program_texts.h"

namespace quorin::mcp {

using core::Json;

namespace {

// Sent by both initialize and server/discover, so an edit here reaches clients of either era.
const char* const Instructions =
    "Servidor de autoria de mundos da QUORIN: controla o editor de mundo aberto nesta maquina, "
    "que a pessoa acompanha e pode editar ao mesmo tempo. Comece por world_capabilities "
    "(unidades, eixos, limites) e world_info (o mundo aberto e a `revision`). Unidades em metros "
    "e graus; +Y para cima, +X leste, -Z norte; o y de um objeto raiz e a altura sobre o chao. "
    "Leituras sao paginadas (cursor/limit) e filtraveis por area: nao peca o mundo inteiro. Com "
    "mais de um editor aberto, passe editor_id (editor_list). Erros vem em "
    "structuredContent.error.code com um codigo estavel e uma dica.";

Json ServerInfo() {
    Json info = Json::Object();
    info.Set("name", Json::Text(ServerName));
    info.Set("title", Json::Text(ServerTitle));
    info.Set("version", Json::Text(ServerVersion));
    return info;
}

// `listChanged` is false, so clients are told not to expect a notice when the tool list changes.
// The empty `logging` object declares the feature that HandleRequest backs by accepting
// logging/setLevel.
Json Capabilities() {
    Json tools = Json::Object();
    tools.Set("listChanged", Json::Bool(false));
    Json caps = Json::Object();
    caps.Set("tools", std::move(tools));
    caps.Set("logging", Json::Object());
    return caps;
}

// The current protocol comes first, then the legacy ones in table order. Both version errors in
// HandleRequest take their list from here.
Json SupportedList() {
    Json list = Json::Array();
    list.Add(Json::Text(CurrentProtocol));
    for (const std::string& v : authoring::LegacyProtocols()) list.Add(Json::Text(v));
    return list;
}

// Without a name the text starts with "cliente"; without a version it ends in the space.
std::string ClientText(const Json& info) {
    return info.At("name").TextOr("cliente") + " " + info.At("version").TextOr("");
}

}  // namespace

// The gateway is held, not owned, so it must outlive the server; main declares it first for that
// reason.
Server::Server(EditorGateway& gateway, SendFunction send, LogFunction log, std::int64_t deadline_ms)
    : deadline_ms_(deadline_ms), gateway_(gateway), send_(std::move(send)), log_(std::move(log)) {}

// An empty log function is allowed and drops the text. Write makes no such check, so the send
// function must be callable.
void Server::Log(const std::string& text) {
    if (log_) log_(text);
}

void Server::Write(const Json& answer) { send_(core::WriteJson(answer)); }

Json Server::Response(const Json& id, Json result) {
    Json r = Json::Object();
    r.Set("jsonrpc", Json::Text("2.0"));
    r.Set("id", id);
    r.Set("result", std::move(result));
    return r;
}

// Legacy results pass through unchanged. Modern ones must be objects, since the result type and
// the server's identity are set on them.
Json Server::Result(const Era& era, Json result) {
    if (!era.modern) return result;
    result.Set("resultType", Json::Text("complete"));
    Json meta = Json::Object();
    meta.Set("io.modelcontextprotocol/serverInfo", ServerInfo());
    result.Set("_meta", std::move(meta));
    return result;
}

// A null `data` leaves the member out of the error object. Callers pass a null `id` when the
// message gave no usable one.
Json Server::Failure(const Json& id, int code, const std::string& message, Json data) {
    Json error = Json::Object();
    error.Set("code", Json::Int(code));
    error.Set("message", Json::Text(message));
    if (data.type != Json::TypeNull) error.Set("data", std::move(data));
    Json r = Json::Object();
    r.Set("jsonrpc", Json::Text("2.0"));
    r.Set("id", id);
    r.Set("error", std::move(error));
    return r;
}

void Server::Receive(const std::string& line) {
    Json value;
    std::string problem;
    if (!core::ParseJson(line, value, problem)) {
        Log("mensagem invalida: " + problem);
        Write(Failure(Json(), -32700, "Parse error: " + problem));
        return;
    }
    if (value.type == Json::TypeArray) {
        if (value.items.empty()) {
            Write(Failure(Json(), -32600, "Invalid Request: lote vazio"));
            return;
        }
        // Messages are handled in order, so an initialize early in a batch sets the era for those
        // after it. Null answers are skipped: a ping plus a notification yields an array with one
        // answer, and a batch of notifications writes nothing.
        Json answers = Json::Array();
        for (const Json& message : value.items) {
            Json answer = Handle(message);
            if (answer.type != Json::TypeNull) answers.Add(std::move(answer));
        }
        if (!answers.items.empty()) Write(answers);
        return;
    }
    Json answer = Handle(value);
    if (answer.type != Json::TypeNull) Write(answer);
}

// A null return means that nothing is to be written now; Receive tests for it in both the single
// and the batch path.
Json Server::Handle(const Json& message) {
    if (message.type != Json::TypeObject || message.At("jsonrpc").TextOr("") != "2.0") {
        return Failure(Json(), -32600, "Invalid Request: esperava um objeto JSON-RPC 2.0");
    }
    const Json& method = message.At("method");
    // Without a text method the message gets no answer, even if it has an id. A response such as
    // {"jsonrpc":"2.0","id":5,"result":{}} ends here.
    if (method.type != Json::TypeText) return Json();
    const Json& id = message.At("id");
    const Json& params = message.At("params");
    // Has tells an explicit `"id": null` from a missing id. The first is refused below as an
    // invalid request; the second is a notification and never gets an answer.
    if (id.type != Json::TypeNull || message.Has("id")) {
        if (id.type == Json::TypeText || id.IsInteger()) {
            return HandleRequest(id, method.text,
                                 params.type == Json::TypeObject ? params : Json::Object());
        }
        return Failure(Json(), -32600, "Invalid Request: id deve ser texto ou inteiro");
    }
    if (method.text == "notifications/cancelled") Cancel(params.At("requestId"));
    return Json();
}

Json Server::HandleRequest(const Json& id, const std::string& method, const Json& params) {
    if (method == "initialize") {
        const std::string requested = params.At("protocolVersion").TextOr("");
        const auto& legacy = authoring::LegacyProtocols();
        // Starts from the first legacy version, so the table must not be empty. A requested
        // version found in the table replaces it; a request for "abc" matches nothing and is
        // served the first entry.
        std::string served = legacy.front();
        for (const std::string& v : legacy) {
            if (v == requested) served = v;
        }
        // Kept for later requests that carry no version in their metadata; another initialize
        // replaces it.
        negotiated_ = served;
        client_ = ClientText(params.At("clientInfo"));
        Log("initialize (legado): cliente pediu " + requested + ", servindo " + served + " para " +
            client_);
        Json result = Json::Object();
        result.Set("protocolVersion", Json::Text(served));
        result.Set("capabilities", Capabilities());
        result.Set("serverInfo", ServerInfo());
        result.Set("instructions", Json::Text(Instructions));
        return Response(id, std::move(result));
    }

    // The era is settled before the method is looked at. A version in the request's own metadata
    // wins over the one initialize negotiated, and with neither the request is refused.
    Era era;
    const Json& meta = params.At("_meta");
    const Json& pv = meta.At("io.modelcontextprotocol/protocolVersion");
    if (pv.type == Json::TypeText) {
        // Only an exact match passes. A legacy version named here is refused too, since those are
        // served through initialize.
        if (pv.text != CurrentProtocol) {
            Json data = Json::Object();
            data.Set("supported", SupportedList());
            data.Set("requested", pv);
            return Failure(id, -32022, "Unsupported protocol version", std::move(data));
        }
        // The member must be present, but an empty object is enough.
        if (meta.At("io.modelcontextprotocol/clientCapabilities").type != Json::TypeObject) {
            return Failure(id, -32602,
                           "Invalid params: _meta sem io.modelcontextprotocol/clientCapabilities");
        }
        // `negotiated_` is left alone, so a modern request does not change the era of later
        // requests without metadata.
        era = Era{true, CurrentProtocol};
        const Json& info = meta.At("io.modelcontextprotocol/clientInfo");
        if (info.type == Json::TypeObject) client_ = ClientText(info);
    } else if (negotiated_) {
        era = Era{false, *negotiated_};
    } else {
        std::string list;
        for (const Json& v : SupportedList().items) list += (list.empty() ? "" : ", ") + v.text;
        return Failure(id, -32600,
                       "Sem initialize e sem _meta.io.modelcontextprotocol/protocolVersion; "
                       "versoes suportadas: " +
                           list);
    }

    // Both get an empty result; the requested log level is not read.
    if (method == "ping" || method == "logging/setLevel") {
        return Response(id, Result(era, Json::Object()));
    }
    if (method == "server/discover") {
        // Lists only the version that a request may name in its metadata, unlike SupportedList,
        // which adds the legacy ones.
        Json versions = Json::Array();
        versions.Add(Json::Text(CurrentProtocol));
        Json result = Json::Object();
        result.Set("supportedVersions", std::move(versions));
        result.Set("capabilities", Capabilities());
        result.Set("instructions", Json::Text(Instructions));
        return Response(id, Result(era, std::move(result)));
    }
    if (method == "tools/list") return Response(id, Result(era, ToolList(era)));
    // Returned without the Response wrapper, so CallTool must supply the whole envelope itself.
    if (method == "tools/call") return CallTool(id, era, params);
    // Reached only once an era is known; an unknown method without one gets -32600 above instead.
    return Failure(id, -32601, "Method not found: " + method);
}

}  // namespace quorin::mcp
