#include "script_tool/lsp_server.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/foundation/json.h"
#include "core/script/world_api.h"

using quorin::core::Json;
using quorin::script_lsp::Server;

namespace {

Json Parsed(const std::string& text) {
    Json value;
    std::string error;
    EXPECT_TRUE(quorin::core::ParseJson(text, value, error)) << error;
    return value;
}

std::string Open(const std::string& uri, const std::string& text) {
    Json doc = Json::Object();
    doc.Set("uri", Json::Text(uri));
    doc.Set("text", Json::Text(text));
    Json params = Json::Object();
    params.Set("textDocument", std::move(doc));
    Json message = Json::Object();
    message.Set("jsonrpc", Json::Text("2.0"));
    message.Set("method", Json::Text("textDocument/didOpen"));
    message.Set("params", std::move(params));
    return quorin::core::WriteJson(message);
}

TEST(Server, InitializeShutdownExitAndUnknownMethods) {
    Server server(nullptr, {});
    auto out = server.Handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0],
              R"({"jsonrpc":"2.0","id":0,"result":{"capabilities":{"textDocumentSync":)"
              R"({"openClose":true,"change":1,"save":true},"completionProvider":)"
              R"({"triggerCharacters":["."]},"hoverProvider":true,"definitionProvider":true,)"
              R"("documentFormattingProvider":true},"serverInfo":{"name":"quorin_script"}}})");
    EXPECT_TRUE(server.Handle(R"({"method":"shutdown"})").empty());
    EXPECT_EQ(server.Handle(R"({"id":"a","method":"shutdown"})")[0],
              R"({"jsonrpc":"2.0","id":"a","result":null})");
    EXPECT_EQ(
        server.Handle(R"({"id":3,"method":"x/y"})")[0],
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"metodo desconhecido: x/y"}})");
    EXPECT_TRUE(server.Handle("[1,2]").empty());
    EXPECT_TRUE(server.Handle(R"({"method":"x/y"})").empty());
    const Json bad = Parsed(server.Handle("{")[0]);
    EXPECT_EQ(bad.At("error").At("code").IntOr(0), -32700);
    EXPECT_EQ(bad.At("error").At("message").TextOr("").rfind("JSON invalido: ", 0), 0u);
    EXPECT_FALSE(server.Exited());
    EXPECT_TRUE(server.Handle(R"({"method":"exit"})").empty());
    EXPECT_TRUE(server.Exited());
}

TEST(Server, DiagnosticsFollowTheDocumentText) {
    Server server(nullptr, {});
    const std::string uri = "file:///p/a.qsl";
    const Json broken = Parsed(server.Handle(Open(uri, "x = \"sem fim\n"))[0]);
    EXPECT_EQ(broken.At("method").TextOr(""), "textDocument/publishDiagnostics");
    EXPECT_EQ(broken.At("params").At("uri").TextOr(""), uri);
    const Json& list = broken.At("params").At("diagnostics");
    ASSERT_GE(list.items.size(), 1u);
    EXPECT_EQ(list[0].At("severity").IntOr(0), 1);
    EXPECT_EQ(list[0].At("source").TextOr(""), "quorinscript");
    EXPECT_EQ(list[0].At("range").At("start").At("line").IntOr(-1), 0);

    const std::string change =
        R"({"method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///p/a.qsl"},)"
        R"("contentChanges":[{"text":"x = \"a"},{"text":"modulo A\n"}]}})";
    const Json fixed = Parsed(server.Handle(change)[0]);
    EXPECT_TRUE(fixed.At("params").At("diagnostics").items.empty());
    EXPECT_EQ(*server.Document(uri), "modulo A\n");

    const Json closed = Parsed(server.Handle(
        R"({"method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///q.qsl"}}})")
                                   [0]);
    EXPECT_EQ(closed.At("params").At("uri").TextOr(""), "file:///q.qsl");
    EXPECT_TRUE(closed.At("params").At("diagnostics").items.empty());
}

TEST(Server, ImportsComeFromOpenDocumentsThenTheLoaderButNeverLeaveTheFolder) {
    std::vector<std::string> asked;
    Server server(nullptr, [&](const std::string& path, std::string& text) {
        asked.push_back(path);
        text = "modulo Fora\n";
        return true;
    });
    server.Handle(Open("file:///p/util.qsl", "modulo Util\n"));
    const Json ok =
        Parsed(server.Handle(Open("file:///p/a.qsl", "modulo A\nimportar \"util\"\n"))[0]);
    EXPECT_TRUE(ok.At("params").At("diagnostics").items.empty()) << quorin::core::WriteJson(ok);
    EXPECT_TRUE(asked.empty());
    for (const char* name : {"../segredo", "a/b", "c:x", "a\\\\b"}) {
        const Json refused = Parsed(server.Handle(
            Open("file:///p/b.qsl", std::string("modulo B\nimportar \"") + name + "\"\n"))[0]);
        EXPECT_FALSE(refused.At("params").At("diagnostics").items.empty()) << name;
    }
    EXPECT_TRUE(asked.empty());
}

TEST(Server, FormattingAnswersOneWholeDocumentEditOrNone) {
    Server server(nullptr, {});
    server.Handle(Open("file:///p/a.qsl", "x=1\ny=2"));
    const Json reply = Parsed(server.Handle(
        R"({"id":7,"method":"textDocument/formatting","params":{"textDocument":{"uri":"file:///p/a.qsl"}}})")
                                  [0]);
    const Json& edits = reply.At("result");
    ASSERT_EQ(edits.items.size(), 1u);
    EXPECT_EQ(edits[0].At("newText").TextOr(""), "x = 1\ny = 2\n");
    EXPECT_EQ(edits[0].At("range").At("end").At("line").IntOr(0), 1);
    EXPECT_EQ(edits[0].At("range").At("end").At("character").IntOr(0), 3);
    server.Handle(Open("file:///p/a.qsl", "x = 1\n"));
    const Json none = Parsed(server.Handle(
        R"({"id":8,"method":"textDocument/formatting","params":{"textDocument":{"uri":"file:///p/a.qsl"}}})")
                                 [0]);
    EXPECT_TRUE(none.At("result").items.empty());
}

}  // namespace

namespace {

bool Offers(const Json& items, const std::string& label, int kind) {
    for (const Json& item : items.items)
        if (item.At("label").TextOr("") == label && item.At("kind").IntOr(0) == kind) return true;
    return false;
}

TEST(Server, CompletionOffersKeywordsNativesAndTheWorldOnce) {
    Server server(&quorin::core::WorldApi(), {});
    server.Handle(Open("file:///p/a.qsl", "modulo A\nx = te\ny = f(1).\n"));
    const Json general = Parsed(server.Handle(
        R"({"id":1,"method":"textDocument/completion","params":{"textDocument":{"uri":"file:///p/a.qsl"},"position":{"line":1,"character":6}}})")
                                    [0]);
    const Json& items = general.At("result");
    ASSERT_GE(items.items.size(), 54u);
    EXPECT_EQ(items[0].At("label").TextOr(""), "se");
    EXPECT_EQ(items[0].At("kind").IntOr(0), 14);
    EXPECT_FALSE(items[0].Has("detail"));
    // A keyword that is also a native is offered under both kinds, once each.
    EXPECT_TRUE(Offers(items, "texto", 14));
    EXPECT_TRUE(Offers(items, "texto", 3));
    std::set<std::string> keys;
    for (const Json& item : items.items)
        EXPECT_TRUE(keys.insert(item.At("label").TextOr("") + "/" +
                                std::to_string(item.At("kind").IntOr(0)))
                        .second);
    // After a dot that follows a closing parenthesis the general list is offered.
    const Json afterCall = Parsed(server.Handle(
        R"({"id":2,"method":"textDocument/completion","params":{"textDocument":{"uri":"file:///p/a.qsl"},"position":{"line":2,"character":9}}})")
                                      [0]);
    EXPECT_TRUE(Offers(afterCall.At("result"), "se", 14));
}

}  // namespace
