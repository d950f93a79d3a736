// Drives the language server the way "quorin_script --lsp" does: framed bytes
// through the frame reader, each body through Server::Handle, until "exit" or
// the end of the stream.
//
// An input that starts with "C" or "c" (a "Content-Length" header) is the raw
// stream an editor would send. Any other input is a session plan, split on
// lines holding "----":
//   0  the text opened as "file:///p/a.qsl"
//   1  the text of a later full change (omitted when the section is absent)
//   2  the text the file loader gives for every module of the same folder
//   3  steps, three bytes each: kind (hover, definition, completion, formatting,
//      save, close, open or close "b.qsl" in the editor), line, character
// The plan is framed and read through the same reader in uneven chunks, so
// the fuzzer reaches the requests without having to discover the protocol.
// Every answer must be one JSON document, and every request gets exactly one
// answer carrying its id.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"
#include "core/script/world_api.h"
#include "script_tool/format.h"
#include "script_tool/lsp_server.h"
#include "script_tool/lsp_transport.h"

namespace {

using quorin::core::Json;
namespace lsp = quorin::script_lsp;

constexpr const char* kDocument = "file:///p/a.qsl";
constexpr const char* kModule = "file:///p/b.qsl";
constexpr std::string_view kFolder = "/p/";

// Hands out the stream in chunks of changing size, so frames straddle the
// reader's refills at every possible place.
class ChunkedInput : public lsp::ByteInput {
public:
    ChunkedInput(std::string_view bytes, std::uint32_t seed) : bytes_(bytes), state_(seed | 1u) {}
    std::size_t Read(char* data, std::size_t size) override {
        if (at_ >= bytes_.size()) return 0;
        state_ = state_ * 1103515245u + 12345u;
        std::size_t take = 1 + (state_ >> 16) % 97;
        if ((state_ & 0x700u) == 0) take = size;
        take = std::min({take, size, bytes_.size() - at_});
        std::memcpy(data, bytes_.data() + at_, take);
        at_ += take;
        return take;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::uint32_t state_;
};

std::string Message(const char* method, Json params, std::int64_t id) {
    Json root = Json::Object();
    root.Set("jsonrpc", Json::Text("2.0"));
    if (id >= 0) root.Set("id", Json::Int(id));
    root.Set("method", Json::Text(method));
    root.Set("params", std::move(params));
    return quorin::core::WriteJson(root);
}

Json DocumentParams(const char* uri) {
    Json document = Json::Object();
    document.Set("uri", Json::Text(uri));
    Json params = Json::Object();
    params.Set("textDocument", std::move(document));
    return params;
}

Json PositionParams(const char* uri, std::int64_t line, std::int64_t character) {
    Json position = Json::Object();
    position.Set("line", Json::Int(line));
    position.Set("character", Json::Int(character));
    Json params = DocumentParams(uri);
    params.Set("position", std::move(position));
    return params;
}

std::vector<std::string_view> Sections(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t mark = text.find("\n----\n");
        if (mark == std::string_view::npos || out.size() == 3) {
            out.push_back(text);
            return out;
        }
        out.push_back(text.substr(0, mark));
        text.remove_prefix(mark + 6);
    }
}

std::string Open(const char* uri, std::string_view text) {
    Json params = DocumentParams(uri);
    Json document = params.At("textDocument");
    document.Set("languageId", Json::Text("quorinscript"));
    document.Set("version", Json::Int(1));
    document.Set("text", Json::Text(std::string(text)));
    params.Set("textDocument", std::move(document));
    return Message("textDocument/didOpen", std::move(params), -1);
}

// The frames of a session following the plan, and the ids of its requests.
std::string Session(std::string_view plan, std::vector<std::int64_t>& ids) {
    const std::vector<std::string_view> parts = Sections(plan);
    std::vector<std::string> messages;
    std::int64_t next = 1;
    auto request = [&](const char* method, Json params) {
        ids.push_back(next);
        messages.push_back(Message(method, std::move(params), next++));
    };
    request("initialize", Json::Object());
    messages.push_back(Message("initialized", Json::Object(), -1));

    messages.push_back(Open(kDocument, parts[0]));

    if (parts.size() > 1) {
        Json change = Json::Object();
        change.Set("text", Json::Text(std::string(parts[1])));
        Json changes = Json::Array();
        changes.Add(std::move(change));
        Json params = DocumentParams(kDocument);
        params.Set("contentChanges", std::move(changes));
        messages.push_back(Message("textDocument/didChange", std::move(params), -1));
    }

    static const char* const kMethods[] = {"textDocument/hover", "textDocument/definition",
                                           "textDocument/completion", "textDocument/formatting"};
    if (parts.size() > 3) {
        const std::string_view asks = parts[3];
        for (std::size_t i = 0; i + 3 <= asks.size() && i < 3 * 64; i += 3) {
            const auto kind = static_cast<unsigned char>(asks[i]);
            // Lines and characters a little below zero too: editors send them.
            const std::int64_t line =
                static_cast<std::int64_t>(static_cast<unsigned char>(asks[i + 1])) - 4;
            const std::int64_t character =
                static_cast<std::int64_t>(static_cast<unsigned char>(asks[i + 2])) - 4;
            switch (kind % 8) {
                case 6:
                    // The module's text open in the editor wins over the loader's.
                    messages.push_back(Open(kModule, parts.size() > 2 ? parts[2] : parts[0]));
                    break;
                case 7:
                    messages.push_back(
                        Message("textDocument/didClose", DocumentParams(kModule), -1));
                    break;
                case 4:
                    messages.push_back(
                        Message("textDocument/didSave", DocumentParams(kDocument), -1));
                    break;
                case 5:
                    messages.push_back(
                        Message("textDocument/didClose", DocumentParams(kDocument), -1));
                    break;
                default:
                    request(kMethods[kind % 8], PositionParams(kDocument, line, character));
                    break;
            }
        }
    } else {
        // No plan for the requests: ask everything at a few places spread over
        // the first text.
        const quorin::core::script::SourceFile source("/p/a.qsl", std::string(parts[0]));
        for (std::uint32_t k = 0; k <= 4; ++k) {
            const auto offset = static_cast<std::uint32_t>(source.text.size() * k / 4);
            const lsp::Position p = lsp::PositionOf(source, offset);
            for (int m = 0; m < 3; ++m)
                request(kMethods[m], PositionParams(kDocument, p.line, p.character));
        }
        request(kMethods[3], DocumentParams(kDocument));
    }
    request("shutdown", Json());
    messages.push_back(Message("exit", Json(), -1));

    std::string stream;
    for (const std::string& m : messages) stream += lsp::Frame(m);
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool raw = !input.empty() && (input[0] == 'C' || input[0] == 'c');
    std::vector<std::int64_t> ids;
    std::string module;
    const std::string stream = raw ? std::string(input) : Session(input, ids);
    if (!raw) {
        const std::vector<std::string_view> parts = Sections(input);
        if (parts.size() > 2) module = std::string(parts[2]);
    }

    lsp::Server server(&quorin::core::WorldApi(), [&](const std::string& path, std::string& text) {
        if (raw || path.compare(0, kFolder.size(), kFolder) != 0) return false;
        text = module;
        return true;
    });
    std::uint32_t seed = 0;
    for (std::size_t i = 0; i < size && i < 16; ++i) seed = seed * 31u + data[i];
    ChunkedInput bytes(stream, seed);
    lsp::FrameReader reader(bytes);
    std::string body;
    std::vector<std::int64_t> answered;
    while (!server.Exited()) {
        const lsp::ReadStatus status = reader.ReadMessage(body);
        if (status == lsp::ReadStatus::End) break;
        if (status == lsp::ReadStatus::Skipped) continue;
        for (const std::string& out : server.Handle(body)) {
            Json reply;
            std::string problem;
            if (!quorin::core::ParseJson(out, reply, problem)) std::abort();
            if (reply.Has("id") && reply.At("id").type == Json::TypeNumber)
                answered.push_back(reply.At("id").IntOr(-1));
            if (lsp::Frame(out).size() < out.size()) std::abort();
        }
    }
    if (!raw && answered != ids) std::abort();
    return 0;
}
