/*
 * Turns one incoming JSON-RPC message into the texts to send back. Handle parses the message,
 * takes out method, id, document and position once, then runs down a chain of method names; Reply,
 * Failure and Notify wrap the outcome. The requests share one state, the map from URI to the full
 * text of each open document: didOpen, didChange, didSave and didClose alter it, and the other
 * methods read it through Document or FileOf. A new text must therefore be stored before Diagnose
 * runs. Nothing parsed is kept between messages.
 */
#include "script_tool/lsp_server.h"

#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "script_tool/format.h"

namespace quorin::script_lsp {

using core::Json;
using core::script::Diagnostics;
using core::script::SourceFile;

// The test is on text alone and does not touch the disk. "util.v2" passes because a single dot is
// harmless to the path; "../util" is refused for its slash as well as its dots.
bool SafeModuleName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find(':') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

// Lets Handle chain lookups through a message of the wrong shape: a value that is not an object
// yields a null instead of being searched. That null is static because the function returns a
// reference, which must outlive the call.
const Json& Member(const Json& value, std::string_view key) {
    static const Json none;
    if (value.type != Json::TypeObject) return none;
    return value.At(key);
}

// A coordinate of the wrong type, or NaN, counts as 0, so a malformed position still points into
// the document. A fraction is dropped: 3.7 gives 3.
std::int32_t Coordinate(const Json& value) {
    if (value.type != Json::TypeNumber) return 0;
    const double d = value.number;
    if (!(d == d)) return 0;
    // Cut toward zero, then keep the low 32 bits as a signed value.
    const double clamped = d > 9.0e18 ? 9.0e18 : (d < -9.0e18 ? -9.0e18 : d);
    // Converting a double that does not fit the integer type is undefined, hence the clamp to just
    // inside 64 bits first. The unsigned steps then cut to 32 bits: 4294967301 (2^32 + 5) becomes
    // 5.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(clamped))));
}

}  // namespace

// The slash is kept so that a module path is plain concatenation: "a/b/main.qsl" gives "a/b/", and
// importing "util" reads "a/b/util.qsl".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The table is held as a bare pointer, so it must outlive the server. It may be null; Hover then
// answers from the document alone.
Server::Server(const core::script::Api* api, FileLoader loader)
    : api_(api), loader_(std::move(loader)) {}

// The pointer leads into the map and stays good until that document is closed. An open but empty
// document gives a pointer to an empty string, which differs from null.
const std::string* Server::Document(const std::string& uri) const {
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

// On failure `text` is left as it was, because the loader fills a local string first.
bool Server::ModuleText(const std::string& path, std::string& text) const {
    if (const std::string* open = Document(UriFromPath(path))) {
        text = *open;
        return true;
    }
    std::string read;
    // Calling an empty std::function throws, so a server built without a loader reports the module
    // as unreadable here.
    if (!loader_ || !loader_(path, read)) return false;
    text = std::move(read);
    return true;
}

// A document that is not open becomes an empty file under its own path, so requests on it run
// normally and find nothing.
SourceFile Server::FileOf(const std::string& uri) const {
    const std::string* text = Document(uri);
    return SourceFile(PathFromUri(uri), text ? *text : std::string());
}

std::string Server::Reply(const Json& id, Json result) {
    Json out = Json::Object();
    out.Set("jsonrpc", Json::Text("2.0"));
    out.Set("id", id);
    out.Set("result", std::move(result));
    return core::WriteJson(out);
}

// Answers carry either "result" or "error", never both; this one and Reply are the two halves of
// that rule.
std::string Server::Failure(const Json& id, std::int32_t code, const std::string& message) {
    Json error = Json::Object();
    error.Set("code", Json::Int(code));
    error.Set("message", Json::Text(message));
    Json out = Json::Object();
    out.Set("jsonrpc", Json::Text("2.0"));
    out.Set("id", id);
    out.Set("error", std::move(error));
    return core::WriteJson(out);
}

std::string Server::Notify(const std::string& method, Json params) {
    Json out = Json::Object();
    out.Set("jsonrpc", Json::Text("2.0"));
    out.Set("method", Json::Text(method));
    out.Set("params", std::move(params));
    return core::WriteJson(out);
}

// Builds the document with its imports and reports the problems as one notification. An empty list
// is sent too, since that is what clears the marks of an earlier run in the editor.
std::string Server::Diagnose(const std::string& uri) const {
    const SourceFile source = FileOf(uri);
    const std::string folder = FolderOf(source.name);
    // Captures by reference, which holds because the reader is used only during the build below.
    // Returning false tells the build that the module could not be had.
    const core::script::ImportReader reader = [&](const std::string& name, SourceFile& file) {
        if (!SafeModuleName(name)) return false;
        const std::string path = folder + name + ".qsl";
        std::string text;
        if (!ModuleText(path, text)) return false;
        file = SourceFile(path, std::move(text));
        return true;
    };
    Diagnostics diagnostics;
    core::script::Program program;
    core::script::BuildWithImports(source, reader, diagnostics, program, api_);
    Json list = Json::Array();
    for (const core::script::Diagnostic& d : diagnostics.items) {
        // Problems inside an imported module carry that module's path. Their spans index another
        // text, so converting them against this source would mark unrelated places.
        if (d.file != source.name) continue;
        Json item = Json::Object();
        item.Set("range", RangeOf(source, d.span));
        item.Set("severity", Json::Int(d.severity == core::script::SeverityError ? 1 : 2));
        item.Set("source", Json::Text("quorinscript"));
        item.Set("message", Json::Text(d.hint.empty() ? d.message : d.message + "\n" + d.hint));
        list.Add(std::move(item));
    }
    Json params = Json::Object();
    params.Set("uri", Json::Text(uri));
    params.Set("diagnostics", std::move(list));
    return Notify("textDocument/publishDiagnostics", std::move(params));
}

// Answers with a single edit that replaces the whole text, or with no edits when formatting fails
// or changes nothing, so the editor's buffer is not touched needlessly.
Json Server::Formatting(const std::string& uri) const {
    const SourceFile source = FileOf(uri);
    Diagnostics diagnostics;
    std::string output;
    Json edits = Json::Array();
    if (!core::script::Format(source, diagnostics, output) || output == source.text) return edits;
    Json edit = Json::Object();
    edit.Set("range", RangeOf(source, {0, static_cast<std::uint32_t>(source.text.size())}));
    edit.Set("newText", Json::Text(std::move(output)));
    edits.Add(std::move(edit));
    return edits;
}

std::vector<std::string> Server::Handle(const std::string& message) {
    Json root;
    std::string problem;
    // The id could not be read from a broken message, so the error goes out with a null id, as
    // JSON-RPC asks.
    if (!core::ParseJson(message, root, problem))
        return {Failure(Json(), -32700, "JSON invalido: " + problem)};
    const std::string method = Member(root, "method").TextOr("");
    const Json& id = Member(root, "id");
    // Separates requests, which must be answered, from notifications, which must not be. A null id
    // counts as a notification.
    const bool request =
        root.type == Json::TypeObject && root.Has("id") && id.type != Json::TypeNull;
    const Json& params = Member(root, "params");
    const std::string uri = Member(Member(params, "textDocument"), "uri").TextOr("");
    Position position;
    position.line = Coordinate(Member(Member(params, "position"), "line"));
    position.character = Coordinate(Member(Member(params, "position"), "character"));

    if (method == "initialize") {
        Json sync = Json::Object();
        sync.Set("openClose", Json::Bool(true));
        // 1 asks the editor for the full text on every change; the didChange branch relies on it.
        sync.Set("change", Json::Int(1));
        sync.Set("save", Json::Bool(true));
        Json triggers = Json::Array();
        triggers.Add(Json::Text("."));
        Json completion = Json::Object();
        completion.Set("triggerCharacters", std::move(triggers));
        Json capabilities = Json::Object();
        capabilities.Set("textDocumentSync", std::move(sync));
        capabilities.Set("completionProvider", std::move(completion));
        capabilities.Set("hoverProvider", Json::Bool(true));
        capabilities.Set("definitionProvider", Json::Bool(true));
        capabilities.Set("documentFormattingProvider", Json::Bool(true));
        Json info = Json::Object();
        info.Set("name", Json::Text("quorin_script"));
        Json result = Json::Object();
        result.Set("capabilities", std::move(capabilities));
        result.Set("serverInfo", std::move(info));
        return {Reply(id, std::move(result))};
    }
    if (method == "initialized") return {};
    if (method == "shutdown" && request) return {Reply(id, Json())};
    if (method == "exit") {
        exit_ = true;
        return {};
    }
    if (method == "textDocument/didOpen") {
        documents_[uri] = Member(Member(params, "textDocument"), "text").TextOr("");
        return {Diagnose(uri)};
    }
    if (method == "textDocument/didChange") {
        // With full sync each change holds the complete text, so the last one alone is the current
        // state. With no changes the stored text stays and is diagnosed again.
        const Json& changes = Member(params, "contentChanges");
        if (changes.type == Json::TypeArray && !changes.items.empty())
            documents_[uri] = Member(changes.items.back(), "text").TextOr("");
        return {Diagnose(uri)};
    }
    if (method == "textDocument/didSave") {
        // The text is optional in a save; without it the stored copy is kept.
        const Json& text = Member(params, "text");
        if (text.type != Json::TypeNull) documents_[uri] = text.TextOr("");
        return {Diagnose(uri)};
    }
    if (method == "textDocument/didClose") {
        // After this, imports of the file read it through the loader again.
        documents_.erase(uri);
        Json out = Json::Object();
        out.Set("uri", Json::Text(uri));
        out.Set("diagnostics", Json::Array());
        return {Notify("textDocument/publishDiagnostics", std::move(out))};
    }
    // Unknown notifications end here in silence; below this point every path sends exactly one
    // answer.
    if (!request) return {};
    if (method == "textDocument/formatting") return {Reply(id, Formatting(uri))};
    if (method == "textDocument/completion") return {Reply(id, Completion(uri, position))};
    if (method == "textDocument/hover") return {Reply(id, Hover(uri, position))};
    if (method == "textDocument/definition") return {Reply(id, Definition(uri, position))};
    return {Failure(id, -32601, "metodo desconhecido: " + method)};
}

}  // namespace quorin::script_lsp
