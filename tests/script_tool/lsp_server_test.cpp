/*
 * Drives the language server in memory: each message goes to Handle as a JSON string, and the
 * strings it returns are checked without pipes or framing. Text arrives by didOpen, didChange or
 * didSave and is stored under its URI; hover, definition, completion and formatting are then
 * answered from that store, so a document is opened before its contents are queried. Two
 * constructor arguments decide what else the server sees: a world table, which may be null, and a
 * loader for imports, which several tests use to record or count reads. Lines and characters in
 * positions count from zero.
 */
#include "script_tool/lsp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/script/world_api.h"

using quorin::core::Json;
using quorin::script_lsp::Server;

namespace {

// A failed parse is reported with the parser's error text, but EXPECT doesn't stop the test, so
// the caller still receives a value and its later checks may fail too.
Json Parsed(const std::string& text) {
    Json value;
    std::string error;
    EXPECT_TRUE(quorin::core::ParseJson(text, value, error)) << error;
    return value;
}

// Builds the notification through the JSON writer instead of pasting strings, so quotes, line
// breaks and even a NUL byte in the script text arrive correctly escaped. It carries no id, hence
// what Handle returns for it is a diagnostics notification and not a reply. Opening the same URI
// again replaces the stored text.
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

// The order matters at the end: Exited must still be false after both shutdown messages and the
// malformed input, and turns true on the exit notification.
TEST(Server, InitializeShutdownExitAndUnknownMethods) {
    Server server(nullptr, {});
    auto out = server.Handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    ASSERT_EQ(out.size(), 1u);
    // The reply is compared as exact text, so the order of the keys counts as well as their
    // values. In the protocol, change 1 means that each edit sends the full document text.
    EXPECT_EQ(out[0],
              R"({"jsonrpc":"2.0","id":0,"result":{"capabilities":{"textDocumentSync":)"
              R"({"openClose":true,"change":1,"save":true},"completionProvider":)"
              R"({"triggerCharacters":["."]},"hoverProvider":true,"definitionProvider":true,)"
              R"("documentFormattingProvider":true},"serverInfo":{"name":"quorin_script"}}})");
    // The same method gives different results depending on the id: without one it is a
    // notification and gets no reply, with one it gets a null result. The id is echoed with its
    // own JSON type, here the string "a".
    EXPECT_TRUE(server.Handle(R"({"method":"shutdown"})").empty());
    EXPECT_EQ(server.Handle(R"({"id":"a","method":"shutdown"})")[0],
              R"({"jsonrpc":"2.0","id":"a","result":null})");
    EXPECT_EQ(
        server.Handle(R"({"id":3,"method":"x/y"})")[0],
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"metodo desconhecido: x/y"}})");
    // An array is valid JSON but not a single message object, and it is dropped without a reply.
    // An unknown method without an id is dropped too, whereas the one with id 3 above got error
    // -32601.
    EXPECT_TRUE(server.Handle("[1,2]").empty());
    EXPECT_TRUE(server.Handle(R"({"method":"x/y"})").empty());
    // Text that isn't JSON does get an answer, the standard parse error -32700, even though no id
    // could be read from it.
    const Json bad = Parsed(server.Handle("{")[0]);
    EXPECT_EQ(bad.At("error").At("code").IntOr(0), -32700);
    // rfind with position 0 can match at the start alone, so this tests for a prefix and leaves
    // the parser's own wording after it free.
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
    // ASSERT stops the test here if the list is empty, since the next lines index its first
    // element.
    ASSERT_GE(list.items.size(), 1u);
    EXPECT_EQ(list[0].At("severity").IntOr(0), 1);
    EXPECT_EQ(list[0].At("source").TextOr(""), "quorinscript");
    // The default is -1 because the expected line is 0: a missing field would otherwise look like
    // a correct answer.
    EXPECT_EQ(list[0].At("range").At("start").At("line").IntOr(-1), 0);

    // Two changes travel in one message and the last one wins. The first leaves a string open, so
    // diagnostics computed from it, or from the text before the change, would not be empty.
    const std::string change =
        R"({"method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///p/a.qsl"},)"
        R"("contentChanges":[{"text":"x = \"a"},{"text":"modulo A\n"}]}})";
    const Json fixed = Parsed(server.Handle(change)[0]);
    EXPECT_TRUE(fixed.At("params").At("diagnostics").items.empty());
    EXPECT_EQ(*server.Document(uri), "modulo A\n");

    // Closing publishes an empty list, which clears the markers in the editor. This holds even for
    // a URI that was not opened before, as here.
    const Json closed = Parsed(server.Handle(
        R"({"method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///q.qsl"}}})")
                                   [0]);
    EXPECT_EQ(closed.At("params").At("uri").TextOr(""), "file:///q.qsl");
    EXPECT_TRUE(closed.At("params").At("diagnostics").items.empty());
}

TEST(Server, ImportsComeFromOpenDocumentsThenTheLoaderButNeverLeaveTheFolder) {
    std::vector<std::string> asked;
    // The loader accepts whatever path it gets and notes it down, so an empty list proves that the
    // server made no request, not that a request failed.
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
    // A NUL byte would cut the path before ".qsl": "segredo\0" would open "segredo".
    const std::vector<std::string> names = {"../segredo", "a/b", "c:x", "a\\\\b",
                                            std::string("segredo\0", 8)};
    for (const std::string& name : names) {
        const Json refused = Parsed(server.Handle(
            Open("file:///p/b.qsl", std::string("modulo B\nimportar \"") + name + "\"\n"))[0]);
        // A refused import must show up as a problem in the importing document; being silently
        // ignored would not be enough.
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
    // This text already has the formatter's layout. The reply is then an empty list of edits, so
    // the editor has nothing to apply and the document isn't marked as changed.
    server.Handle(Open("file:///p/a.qsl", "x = 1\n"));
    const Json none = Parsed(server.Handle(
        R"({"id":8,"method":"textDocument/formatting","params":{"textDocument":{"uri":"file:///p/a.qsl"}}})")
                                 [0]);
    EXPECT_TRUE(none.At("result").items.empty());
}

}  // namespace

namespace {

// Label and kind must match on the same item, because one label may appear under several kinds:
// "texto" is offered both as a keyword (14) and as a function (3).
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
    // The minimum of 54 is the number of keywords that open the list; a later test finds the first
    // document declaration at index 54.
    ASSERT_GE(items.items.size(), 54u);
    EXPECT_EQ(items[0].At("label").TextOr(""), "se");
    EXPECT_EQ(items[0].At("kind").IntOr(0), 14);
    EXPECT_FALSE(items[0].Has("detail"));
    // A keyword that is also a native is offered under both kinds, once each.
    EXPECT_TRUE(Offers(items, "texto", 14));
    EXPECT_TRUE(Offers(items, "texto", 3));
    // Each label and kind pair goes into a set, and insert reports false for a pair already
    // present, so a duplicate is caught at the item that repeats it.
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

namespace {

// Sends one positional request and returns its result alone. The URI is pasted into the JSON
// without escaping, so it must not contain quotes or backslashes. A missing reply is reported and
// becomes an empty Json, which keeps the index below within bounds.
Json Ask(Server& server, const char* method, const std::string& uri, int line, int character) {
    const std::string message = std::string(R"({"id":9,"method":")") + method +
                                R"(","params":{"textDocument":{"uri":")" + uri +
                                R"("},"position":{"line":)" + std::to_string(line) +
                                R"(,"character":)" + std::to_string(character) + "}}}";
    const auto out = server.Handle(message);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? Json() : Parsed(out[0]).At("result");
}

// Writes a range as "line:character-line:character", for example "2:0-2:4", so one comparison
// covers four numbers. A missing field shows as -1, which is no valid position, and so a null
// result can't pass for a range at 0:0.
std::string RangeText(const Json& range) {
    return std::to_string(range.At("start").At("line").IntOr(-1)) + ":" +
           std::to_string(range.At("start").At("character").IntOr(-1)) + "-" +
           std::to_string(range.At("end").At("line").IntOr(-1)) + ":" +
           std::to_string(range.At("end").At("character").IntOr(-1));
}

// Shared by the definition and hover tests, which address it by fixed line and character; adding a
// line or shifting a column here changes the expected values in both. Some names are repeated on
// purpose: "vida" is a global and a parameter, and "Chao" is declared here but is also a world
// record.
const char* const MainText =
    "modulo Jogo\n"                     // 0
    "importar \"util\"\n"               // 1
    "vida: inteiro\n"                   // 2
    "registro Ponto\n  x: real\nfim\n"  // 3-5
    "comportamento Porta\n"             // 6
    "  parametro vida: real = 1.0\n"    // 7
    "fim\n"                             // 8
    "ao iniciar\n"                      // 9
    "  vida = dobro(vida) + 1\n"        // 10
    "  fisica.impulso(c, v)\n"          // 11
    "  h = mapa.ambiente.hora\n"        // 12
    "  Chao = Categoria.EFEITOS\n"      // 13
    "fim\n"                             // 14
    "Chao: inteiro\n"                   // 15
    "y = Outra.EFEITOS\n";              // 16

TEST(Server, DefinitionGoesToTheFirstDeclarationHereOrInADirectImport) {
    std::vector<std::string> asked;
    // The loader knows a single file. Its text imports a further module, "longe", so the recorded
    // paths reveal whether a search goes beyond direct imports.
    Server server(&quorin::core::WorldApi(), [&](const std::string& path, std::string& text) {
        asked.push_back(path);
        if (path != "/p/util.qsl") return false;
        text =
            "modulo Util\nimportar \"longe\"\nfuncao dobro(n: inteiro): inteiro\n  retorne "
            "n\nfim\n";
        return true;
    });
    const std::string uri = "file:///p/principal.qsl";
    server.Handle(Open(uri, MainText));
    asked.clear();  // the diagnostics of the open followed every import
    // Both uses of "vida" reach the module's global, listed before the parameter.
    for (int character : {2, 6, 17}) {
        const Json at = Ask(server, "textDocument/definition", uri, 10, character);
        EXPECT_EQ(at.At("uri").TextOr(""), uri);
        EXPECT_EQ(RangeText(at.At("range")), "2:0-2:4");
    }
    // The cursor right after a name counts as on it.
    EXPECT_EQ(RangeText(Ask(server, "textDocument/definition", uri, 3, 14).At("range")), "3:0-3:8");
    // Character 11 is inside "dobro", which the open document doesn't declare, so the search moves
    // on to its imports.
    const Json imported = Ask(server, "textDocument/definition", uri, 10, 11);
    EXPECT_EQ(imported.At("uri").TextOr(""), "file:///p/util.qsl");
    EXPECT_EQ(RangeText(imported.At("range")), "2:0-2:6");
    // One path and no request for "longe" show that a definition looks one import deep, unlike the
    // diagnostics.
    EXPECT_EQ(asked, std::vector<std::string>{"/p/util.qsl"});
    // World names, blanks and operators have no definition.
    EXPECT_TRUE(Ask(server, "textDocument/definition", uri, 11, 12).type == Json::TypeNull);
    // Character 22 follows the "+" at 21 and precedes a blank, so no word touches the cursor.
    EXPECT_TRUE(Ask(server, "textDocument/definition", uri, 10, 22).type == Json::TypeNull);
    // This URI was not opened, and the answer is a null result instead of an error.
    EXPECT_TRUE(Ask(server, "textDocument/definition", "file:///p/fechado.qsl", 0, 0).type ==
                Json::TypeNull);

    // The editor's unsaved text of the module wins over the disk.
    server.Handle(Open("file:///p/util.qsl",
                       "modulo Util\n\nfuncao dobro(n: inteiro): inteiro\n  "
                       "retorne n\nfim\n"));
    asked.clear();
    EXPECT_EQ(RangeText(Ask(server, "textDocument/definition", uri, 10, 11).At("range")),
              "2:0-2:6");
    EXPECT_TRUE(asked.empty());
}

// The loader would supply a module that declares "segredo", so following the import would yield a
// location. Both checks are needed: a null result shows that nothing was found, and the empty list
// shows that nothing was read.
TEST(Server, DefinitionNeverReadsOutsideTheDocumentsFolder) {
    std::vector<std::string> asked;
    Server server(nullptr, [&](const std::string& path, std::string& text) {
        asked.push_back(path);
        text = "modulo Fora\nsegredo: inteiro\n";
        return true;
    });
    server.Handle(Open("file:///p/a.qsl", "modulo A\nimportar \"../fora\"\nx = segredo\n"));
    EXPECT_TRUE(Ask(server, "textDocument/definition", "file:///p/a.qsl", 2, 5).type ==
                Json::TypeNull);
    EXPECT_TRUE(asked.empty());
}

TEST(Server, DefinitionReadsAModuleImportedManyTimesOnce) {
    int reads = 0;
    Server server(nullptr, [&](const std::string&, std::string& text) {
        ++reads;
        text = "modulo B\n";
        return true;
    });
    std::string text = "modulo A\n";
    for (int i = 0; i < 2000; ++i) text += "importar \"b\"\n";
    text += "x = nada_disto\n";
    server.Handle(Open("file:///p/a.qsl", text));
    // Opening the document already read the module for its diagnostics, so the counter restarts
    // here to measure the definition request alone.
    reads = 0;
    EXPECT_TRUE(Ask(server, "textDocument/definition", "file:///p/a.qsl", 2001, 6).type ==
                Json::TypeNull);
    EXPECT_EQ(reads, 1);
}

TEST(Server, HoverPrefersTheWorldThenTheDocument) {
    Server server(&quorin::core::WorldApi(), {});
    const std::string uri = "file:///p/principal.qsl";
    server.Handle(Open(uri, MainText));
    struct Case {
        int line, character;
        const char* text;
        const char* range;
    };
    // Each row holds the cursor, the expected text and the word's range. In row two,
    // "mapa.ambiente.hora" starts at 6, so "hora" is 20 to 24, and the qualifier before it is what
    // selects the world entry.
    const Case cases[] = {
        {11, 12, "fisica.impulso(corpo: corpo, impulso: vetor3)", "11:9-11:16"},
        {12, 22, "mapa.ambiente.hora: real", "12:20-12:24"},
        {13, 3, "registro Chao", "13:2-13:6"},
        // A world record shadows the document's declaration of the same name.
        {15, 1, "registro Chao", "15:0-15:4"},
        // A world enumeration's value whatever the qualifier written before it.
        {16, 12, "Categoria.EFEITOS", "16:10-16:17"},
        {13, 22, "Categoria.EFEITOS", "13:19-13:26"},
        {13, 12, "enumeracao Categoria", "13:9-13:18"},
        {10, 4, "vida: inteiro", "10:2-10:6"},
        {3, 10, "registro Ponto", "3:9-3:14"},
    };
    for (const Case& c : cases) {
        const Json hover = Ask(server, "textDocument/hover", uri, c.line, c.character);
        EXPECT_EQ(hover.At("contents").At("kind").TextOr(""), "plaintext");
        EXPECT_EQ(hover.At("contents").At("value").TextOr(""), c.text)
            << c.line << ":" << c.character;
        EXPECT_EQ(RangeText(hover.At("range")), c.range) << c.line << ":" << c.character;
    }
    EXPECT_TRUE(Ask(server, "textDocument/hover", uri, 10, 22).type == Json::TypeNull);  // "+"
    EXPECT_TRUE(Ask(server, "textDocument/hover", uri, 11, 20).type ==
                Json::TypeNull);  // "v": unknown
    // Without a world table only the document answers.
    Server plain(nullptr, {});
    plain.Handle(Open(uri, MainText));
    EXPECT_TRUE(Ask(plain, "textDocument/hover", uri, 11, 12).type == Json::TypeNull);
}

// Flattens each item to "label/kind/detail" in the order received, so lists can be compared
// exactly. An item without a detail ends in a slash, as in "se/14/".
std::vector<std::string> Labels(const Json& items) {
    std::vector<std::string> out;
    for (const Json& item : items.items)
        out.push_back(item.At("label").TextOr("") + "/" + std::to_string(item.At("kind").IntOr(0)) +
                      "/" + item.At("detail").TextOr(""));
    return out;
}

TEST(Server, CompletionAfterANameAndADotOffersItsMembers) {
    Server server(&quorin::core::WorldApi(), {});
    const std::string uri = "file:///p/a.qsl";
    // Several lines end in a bare dot, as they do while someone is typing, so the declarations and
    // the locals' types must be found although the text is unfinished. Each request below puts the
    // cursor right after such a dot: "  fisica." is 9 characters long, hence 9:9.
    server.Handle(Open(uri,
                       "modulo A\n"                                       // 0
                       "acao pular = tecla espaco\n"                      // 1
                       "registro Ponto\n  x: real\n  nome: texto\nfim\n"  // 2-5
                       "p: Ponto\n"                                       // 6
                       "ao iniciar\n"                                     // 7
                       "  o: objeto = mapa.objeto(1)\n"                   // 8
                       "  fisica.\n"                                      // 9
                       "  mapa.\n"                                        // 10
                       "  entrada.\n"                                     // 11
                       "  entrada.pular.\n"                               // 12
                       "  p.\n"                                           // 13
                       "  o.\n"                                           // 14
                       "  solo: Chao = mapa.chao(1.0, 2.0)\n"             // 15
                       "  solo.\n"                                        // 16
                       "fim\n"));
    const std::vector<std::string> fisica =
        Labels(Ask(server, "textDocument/completion", uri, 9, 9));
    auto has = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    EXPECT_TRUE(has(fisica, "impulso/3/fisica.impulso(corpo: corpo, impulso: vetor3)"));
    // No keyword may leak into a member list; "se", the first of the general list, stands for
    // them.
    for (const std::string& item : fisica) EXPECT_EQ(item.rfind("se/14", 0), std::string::npos);

    const std::vector<std::string> mapa =
        Labels(Ask(server, "textDocument/completion", uri, 10, 7));
    EXPECT_TRUE(has(mapa, "objeto/3/mapa.objeto(id: inteiro): objeto"));
    EXPECT_TRUE(has(mapa, "largura/5/largura: real"));
    EXPECT_TRUE(has(mapa, "ambiente/9/mapa.ambiente"));
    // Names that lie deeper, such as mapa.ambiente.hora, are folded into one entry for their
    // group, however many share it.
    EXPECT_EQ(std::count_if(mapa.begin(), mapa.end(),
                            [](const std::string& s) { return s.rfind("ambiente/", 0) == 0; }),
              1);

    // The members of "entrada" come from the actions the document declares, and an action in turn
    // has four fixed fields. Comparing complete lists also checks that nothing else is offered.
    EXPECT_EQ(Labels(Ask(server, "textDocument/completion", uri, 11, 10)),
              std::vector<std::string>{"pular/6/acao pular"});
    EXPECT_EQ(Labels(Ask(server, "textDocument/completion", uri, 12, 16)),
              (std::vector<std::string>{"apertado/5/logico", "pressionado/5/logico",
                                        "solto/5/logico", "valor/5/real"}));
    // The fields of a record declared in the document keep their declaration order.
    EXPECT_EQ(Labels(Ask(server, "textDocument/completion", uri, 13, 4)),
              (std::vector<std::string>{"x/5/x: real", "nome/5/nome: texto"}));
    const std::vector<std::string> handle =
        Labels(Ask(server, "textDocument/completion", uri, 14, 4));
    EXPECT_TRUE(has(handle, "asset/5/asset: texto"));
    EXPECT_TRUE(has(handle, "existe/5/existe: logico"));
    EXPECT_FALSE(has(handle, "posicao/5/posicao: vetor3"));  // a corpo field
    // "solo" is a local whose declared type is a world record, so its fields come from the world
    // table. The size is asserted first because index 4 is read below.
    const std::vector<std::string> ground =
        Labels(Ask(server, "textDocument/completion", uri, 16, 7));
    ASSERT_EQ(ground.size(), 5u);
    EXPECT_EQ(ground[0], "acertou/5/acertou: logico");
    EXPECT_EQ(ground[4], "objeto/5/objeto: objeto");

    // The general list carries the document's own declarations after the keywords.
    const std::vector<std::string> general =
        Labels(Ask(server, "textDocument/completion", uri, 7, 0));
    EXPECT_TRUE(has(general, "p/6/p: Ponto"));
    EXPECT_TRUE(has(general, "Ponto/22/registro Ponto"));
    EXPECT_TRUE(has(general, "Categoria/13/enumeracao Categoria"));
    // The 54 keywords fill indices 0 to 53. The global then comes ahead of the record "Ponto",
    // though the record is written first in the text.
    EXPECT_EQ(general[54], "p/6/p: Ponto");

    // Without a world table nothing follows a dot.
    Server plain(nullptr, {});
    // The record is declared in this very document and its fields could be known, yet the list
    // stays empty without a table.
    plain.Handle(
        Open(uri, "modulo A\nregistro Ponto\n  x: real\nfim\np: Ponto\nao iniciar\n  p.\nfim\n"));
    EXPECT_TRUE(Ask(plain, "textDocument/completion", uri, 6, 4).items.empty());
}

}  // namespace

namespace {

TEST(Server, DiagnosticsCarryTheCheckersProblemsOfTheDocumentOnly) {
    Server server(&quorin::core::WorldApi(), {});
    // Gives one line per problem: range, severity and message. The checks below compare the start
    // of that line, so they fix the place and the severity but not the wording; severity 1 is an
    // error.
    const auto messages = [](const Json& notification) {
        std::vector<std::string> out;
        for (const Json& d : notification.At("params").At("diagnostics").items)
            out.push_back(RangeText(d.At("range")) + " " +
                          std::to_string(d.At("severity").IntOr(0)) + " " +
                          d.At("message").TextOr(""));
        return out;
    };
    // In "  retorne \"a\"" the string literal takes characters 10 to 13 with its quotes, and the
    // problem is reported on the literal, not on the whole statement.
    const Json module = Parsed(server.Handle(
        Open("file:///p/util.qsl", "modulo Util\nfuncao f(): inteiro\n  retorne \"a\"\nfim\n"))[0]);
    ASSERT_EQ(messages(module).size(), 1u);
    EXPECT_EQ(messages(module)[0].rfind("2:10-2:13 1 ", 0), 0u) << messages(module)[0];
    // The importing document shows none of the module's problems.
    const Json main = Parsed(
        server.Handle(Open("file:///p/a.qsl", "modulo A\nimportar \"util\"\nx: inteiro = 1\n"))[0]);
    EXPECT_TRUE(messages(main).empty()) << quorin::core::WriteJson(main);
    const Json typed =
        Parsed(server.Handle(Open("file:///p/b.qsl", "modulo B\nx: inteiro = \"a\"\n"))[0]);
    ASSERT_EQ(messages(typed).size(), 1u);
    EXPECT_EQ(messages(typed)[0].rfind("1:13-1:16 1 ", 0), 0u) << messages(typed)[0];
}

}  // namespace

namespace {

TEST(Server, DocumentStoreKeepsTheTextWhenAChangeCarriesNone) {
    Server server(nullptr, {});
    const std::string uri = "file:///p/a.qsl";
    server.Handle(Open(uri, "modulo A\n"));
    // None of these three messages brings a new text: an empty change list, a save without text
    // and a save with a null text. Treating any of them as an empty document would lose what the
    // user wrote.
    const char* const keeping[] = {
        R"({"method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///p/a.qsl"},"contentChanges":[]}})",
        R"({"method":"textDocument/didSave","params":{"textDocument":{"uri":"file:///p/a.qsl"}}})",
        R"({"method":"textDocument/didSave","params":{"textDocument":{"uri":"file:///p/a.qsl"},"text":null}})",
    };
    for (const char* message : keeping) {
        const auto out = server.Handle(message);
        ASSERT_EQ(out.size(), 1u) << message;
        // Diagnostics are published again even though the text stayed the same.
        EXPECT_EQ(Parsed(out[0]).At("method").TextOr(""), "textDocument/publishDiagnostics");
        EXPECT_EQ(*server.Document(uri), "modulo A\n") << message;
    }
    // A save that does carry text stores it, even for a URI that was not opened.
    server.Handle(
        R"({"method":"textDocument/didSave","params":{"textDocument":{"uri":"file:///p/b.qsl"},"text":"modulo B\n"}})");
    ASSERT_NE(server.Document("file:///p/b.qsl"), nullptr);
    EXPECT_EQ(*server.Document("file:///p/b.qsl"), "modulo B\n");
    server.Handle(
        R"({"method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///p/a.qsl"}}})");
    // Closing removes the entry, so Document gives null, while FileOf still gives a usable file
    // with the path taken from the URI and an empty text.
    EXPECT_EQ(server.Document(uri), nullptr);
    EXPECT_EQ(server.FileOf(uri).name, "/p/a.qsl");
    EXPECT_EQ(server.FileOf(uri).text, "");
    // Requests on a closed document work on the empty text.
    EXPECT_EQ(
        Parsed(
            server.Handle(
                R"({"id":1,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p/a.qsl"},"position":{"line":0,"character":0}}})")
                [0])
            .At("result")
            .type,
        Json::TypeNull);
    // Without an id "initialize" is still answered, with a null id.
    EXPECT_EQ(Parsed(server.Handle(R"({"method":"initialize"})")[0]).At("id").type, Json::TypeNull);
}

}  // namespace
