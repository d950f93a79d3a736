// The JSON-RPC core and the tool calls of quorin_mcp against a fake gateway.

#include "mcp/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/tool_catalogue.h"
#include "authoring/tool_schema.h"
#include "core/foundation/json.h"

namespace {

using quorin::core::Json;
using quorin::core::ParseJson;
using quorin::core::WriteJson;
using quorin::mcp::EditorGateway;
using quorin::mcp::Server;

// Stands in for the pipes: a test fills the public lists, the server reads them through the
// gateway interface, and the lines it sends are kept for comparison. With no threads and no
// waiting, an answer arrives exactly when the test queues it and polls.
class FakeGateway : public EditorGateway {
public:
    std::vector<quorin::core::EditorRecord> records;
    // Lines are kept as written text, so the tests compare member order as well as values.
    std::vector<std::pair<std::string, std::string>> sent;  // editor_id, line
    bool refuse = false;
    std::vector<Reply> replies;
    std::vector<std::string> dropped;

    std::vector<quorin::core::EditorRecord> List() override { return records; }
    bool Send(const quorin::core::EditorRecord& record, const Json& line,
              std::string& error) override {
        if (refuse) {
            // Worded like the real gateway's refusal, because the server copies this sentence into
            // its answer. Nothing is recorded as sent.
            error = "nenhum editor escuta em " + record.pipe;
            return false;
        }
        sent.emplace_back(record.editor_id, WriteJson(line));
        return true;
    }
    void Poll(std::vector<Reply>& out, std::vector<std::string>& gone) override {
        // Each queued entry is handed over once: moved out, then the list is cleared, so a second
        // poll brings nothing unless the test queues more.
        for (Reply& r : replies) out.push_back(std::move(r));
        replies.clear();
        for (std::string& d : dropped) gone.push_back(std::move(d));
        dropped.clear();
    }

    // The pipe and token are derived from the id, so a test can predict them: id 10-a gives the
    // token tok-10-a.
    void Add(const std::string& id, std::uint32_t pid) {
        quorin::core::EditorRecord r;
        r.editor_id = id;
        r.pid = pid;
        r.pipe = "quorin-editor-" + id;
        r.token = "tok-" + id;
        r.bridge = "quorin-bridge/1";
        r.engine_version = "0.20.0";
        r.project = "/p";
        r.project_name = "P";
        r.world = "/p/maps/m.scene";
        r.world_id = "w";
        r.started = "2026-01-01T00:00:00";
        records.push_back(r);
    }
};

// Wires the server to the fake gateway and to two lists, one for the lines it answers and one for
// its log. The server keeps nothing waiting in the background: a line goes in through Receive, and
// replies, drops and deadlines take effect on Poll.
class McpServer : public ::testing::Test {
protected:
    explicit McpServer(std::int64_t deadline = 120000)
        : server_(
              gateway_, [this](const std::string& l) { out_.push_back(l); },
              [this](const std::string& t) { log_.push_back(t); }, deadline) {}

    // Sends one line and returns the single answer line ("" when none).
    std::string Ask(const std::string& line) {
        // Cleared first, so the result belongs to this line alone. Even a batch must come back as
        // a single line.
        out_.clear();
        server_.Receive(line);
        EXPECT_LE(out_.size(), 1u);
        return out_.empty() ? "" : out_[0];
    }
    Json AskJson(const std::string& line) {
        Json v;
        std::string e;
        EXPECT_TRUE(ParseJson(Ask(line), v, e)) << line;
        return v;
    }
    // Later tests lean on this client: it shows up as "teste 9", the name and version joined by a
    // blank.
    void Initialize(const std::string& version = "2025-06-18") {
        Ask(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
            version + R"(","clientInfo":{"name":"teste","version":"9"}}})");
    }
    // The immediate answer of a call, or null when it went to an editor.
    Json Call(const std::string& tool, const std::string& args, const std::string& id = "1") {
        // The parse result is ignored on purpose, because a forwarded call answers with an empty
        // string. The id is pasted in as it stands, so a text id must bring its own quotes:
        // "\"7\"" is text and "7" an integer.
        Json v;
        std::string e;
        ParseJson(
            Ask(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" +
                tool + R"(","arguments":)" + args + "}}"),
            v, e);
        return v;
    }
    static const Json& Body(const Json& answer) {
        return answer.At("result").At("structuredContent");
    }

    FakeGateway gateway_;
    std::vector<std::string> out_;
    std::vector<std::string> log_;
    // Declared last so that the gateway and both lists exist before the server that uses them, and
    // are destroyed after it.
    Server server_;
};

TEST_F(McpServer, EnvelopeFaultsAnswerWithTheirCodesAndNullIds) {
    struct Case {
        std::string line;
        std::string answer;
    };
    // An envelope that is not accepted answers with a null id even when the request carried one,
    // as the 1.0 case shows. Three cases expect no answer: a notification, an object with an id
    // but no text method, and a batch made only of notifications, which gives nothing and not an
    // empty list.
    const std::vector<Case> cases = {
        {"[]",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: lote vazio"}})"},
        {"5",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: esperava um objeto JSON-RPC 2.0"}})"},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: esperava um objeto JSON-RPC 2.0"}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: id deve ser texto ou inteiro"}})"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: id deve ser texto ou inteiro"}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Sem initialize e sem _meta.io.modelcontextprotocol/protocolVersion; versoes suportadas: 2026-07-28, 2025-11-25, 2025-06-18, 2025-03-26"}})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {R"({"jsonrpc":"2.0","id":3,"method":7})", ""},
        {R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":"b"}])", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.line), c.answer) << c.line;

    const std::string parse = Ask("{nope");
    // Only the start is compared, since the rest of the message comes from the JSON parser. The
    // text must also leave a line in the log.
    EXPECT_EQ(
        parse.rfind(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )",
                    0),
        0u)
        << parse;
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back().rfind("mensagem invalida: ", 0), 0u);
}

TEST_F(McpServer, InitializeServesOnlyOlderVersionsAndRemembersTheClient) {
    // Pairs of the version asked and the version served. A version initialize does not serve,
    // whether the newest 2026-07-28 or an unknown one, gets 2025-11-25; the three older ones are
    // returned as asked.
    const std::vector<std::pair<std::string, std::string>> cases = {{"2026-07-28", "2025-11-25"},
                                                                    {"1999-01-01", "2025-11-25"},
                                                                    {"2025-03-26", "2025-03-26"},
                                                                    {"2025-06-18", "2025-06-18"},
                                                                    {"2025-11-25", "2025-11-25"}};
    for (const auto& [asked, served] : cases) {
        const Json a = AskJson(
            R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":")" +
            asked + R"("}})");
        EXPECT_EQ(a.At("id").text, "i");
        EXPECT_EQ(a.At("result").At("protocolVersion").text, served) << asked;
        EXPECT_EQ(WriteJson(a.At("result").At("capabilities")),
                  R"({"tools":{"listChanged":false},"logging":{}})");
        EXPECT_EQ(a.At("result").At("serverInfo").At("name").text, "quorin-mcp");
        // Pins the length of the instructions in bytes, so a change to that text needs this number
        // changed too.
        EXPECT_EQ(a.At("result").At("instructions").text.size(), 578u);
    }
    EXPECT_EQ(server_.Client(), "cliente ") << "no client information: the word and a blank";
    // The log repeats both versions, which are equal here because the last case asked for one that
    // is served.
    EXPECT_EQ(log_.back(),
              "initialize (legado): cliente pediu 2025-11-25, servindo 2025-11-25 para cliente ");
    Initialize();
    EXPECT_EQ(server_.Client(), "teste 9");

    EXPECT_EQ(Ask(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"),
              R"({"jsonrpc":"2.0","id":7,"result":{}})");
    // The id comes back with its type: text "7" stays text. The level is not checked, so an
    // unknown one still gets an empty result.
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":"7","method":"logging/setLevel","params":{"level":"x"}})"),
        R"({"jsonrpc":"2.0","id":"7","result":{}})");
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":8,"method":"resources/list"})"),
        R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"Method not found: resources/list"}})");
    // The id makes this a request, and the name is known only as a notification, so it is refused
    // like an unknown method.
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":9,"method":"notifications/cancelled"})"),
        R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"Method not found: notifications/cancelled"}})");
    // A batch answers in one array, in the order asked, and the notification in the middle leaves
    // no entry.
    EXPECT_EQ(
        Ask(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"n"},{"jsonrpc":"2.0","id":2,"method":"ping"}])"),
        R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":2,"result":{}}])");
}

TEST_F(McpServer, PerRequestVersionDecidesTheModernEra) {
    // The older handshake comes first on purpose: each request below carries its own version, and
    // that decides how it is handled, whatever initialize settled.
    Initialize();
    // Left open after the key: each request appends its version and closes the braces, so the
    // pieces must be read together.
    const std::string meta = R"("_meta":{"io.modelcontextprotocol/protocolVersion":)";
    // 2025-06-18 is fine through initialize but refused here, since only the modern version can be
    // named per request. The error lists the supported versions and echoes the one asked for.
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{)" + meta + R"("2025-06-18"}}})"),
        R"({"jsonrpc":"2.0","id":1,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"],"requested":"2025-06-18"}}})");
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{)" + meta + R"("2026-07-28"}}})"),
        R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid params: _meta sem io.modelcontextprotocol/clientCapabilities"}})");
    // The modern shape adds a result type and the server's own information even to an empty ping.
    // The client information replaces the name remembered from initialize; with no version given,
    // the blank after the name remains.
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{)" + meta +
            R"("2026-07-28","io.modelcontextprotocol/clientCapabilities":{},"io.modelcontextprotocol/clientInfo":{"name":"novo"}}}})"),
        R"({"jsonrpc":"2.0","id":3,"result":{"resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":{"name":"quorin-mcp","title":"QUORIN - autoria de mundos","version":"0.1.0"}}}})");
    EXPECT_EQ(server_.Client(), "novo ");
    const Json discover =
        AskJson(R"({"jsonrpc":"2.0","id":4,"method":"server/discover","params":{)" + meta +
                R"("2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})");
    // Discovery offers only the version usable per request, while the refusal above lists all
    // four.
    EXPECT_EQ(WriteJson(discover.At("result").At("supportedVersions")), R"(["2026-07-28"])");
    EXPECT_EQ(discover.At("result").At("resultType").text, "complete");
}

TEST_F(McpServer, ToolListFollowsTheCatalogueAndTheLegacyShape) {
    Initialize("2025-06-18");
    const Json full = AskJson(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    const auto& tools = full.At("result").At("tools").items;
    const auto& catalogue = quorin::authoring::Tools();
    ASSERT_EQ(tools.size(), catalogue.size());
    // The first check only ties the list to the catalogue; this one pins the count, so adding or
    // removing a tool means changing the number here.
    ASSERT_EQ(tools.size(), 71u);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        // A read tool is announced as both read-only and idempotent and any other as neither; the
        // destructive and open-world hints are false for all of them.
        const bool read = catalogue[i].kind == quorin::authoring::ToolKind::Read;
        EXPECT_EQ(tools[i].At("name").text, catalogue[i].name);
        // Checks position as well as presence: the title must be the second member, so a
        // reordering would fail here.
        EXPECT_EQ(tools[i].members[1].first, "title");
        EXPECT_EQ(WriteJson(tools[i].At("inputSchema")), WriteJson(catalogue[i].input_schema));
        EXPECT_TRUE(tools[i].Has("outputSchema"));
        EXPECT_EQ(WriteJson(tools[i].At("annotations")),
                  std::string(R"({"readOnlyHint":)") + (read ? "true" : "false") +
                      R"(,"destructiveHint":false,"idempotentHint":)" + (read ? "true" : "false") +
                      R"(,"openWorldHint":false})");
    }
    // A second initialize on the same server switches the shape of later lists. For 2025-03-26 the
    // title moves into the annotations, as their first member, and the output schema disappears.
    Initialize("2025-03-26");
    const Json legacy = AskJson(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    const Json& first = legacy.At("result").At("tools")[0];
    EXPECT_FALSE(first.Has("title"));
    EXPECT_FALSE(first.Has("outputSchema"));
    EXPECT_EQ(first.At("annotations").members[0].first, "title");
    EXPECT_EQ(first.At("annotations").At("title").text, catalogue[0].title);
}

TEST_F(McpServer, ArgumentsAreCheckedBeforeAnythingElse) {
    Initialize();
    // An unknown tool is a protocol error, while wrong arguments to a known tool come back as a
    // normal result marked as an error, with the details inside.
    EXPECT_EQ(Ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nada"}})"),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown tool: nada"}})");
    const Json array = Call("editor_list", "[]");
    EXPECT_TRUE(array.At("result").At("isError").boolean);
    EXPECT_EQ(
        WriteJson(Body(array)),
        R"({"ok":false,"error":{"code":"invalid_argument","message":"Argumento invalido: arguments deve ser um objeto","hint":"Confira o inputSchema de editor_list.","details":{"field":"","reason":"arguments deve ser um objeto"}}})");

    // A schema refusal carries the checker's own path and reason.
    const auto* tool = quorin::authoring::FindTool("objects_get");
    ASSERT_NE(tool, nullptr);
    Json bad;
    std::string e;
    ASSERT_TRUE(ParseJson(R"({"ids":"x","nao_existe":1})", bad, e));
    std::string path, reason;
    // Runs the same checker directly to learn the path and reason it gives, so the test follows
    // the checker's wording instead of repeating it.
    ASSERT_FALSE(quorin::authoring::Validate(tool->input_schema, bad, path, reason));
    // With exactly one editor open the call could be forwarded, so the refusal can only come from
    // the arguments, and the empty sent list proves that they are checked first.
    gateway_.Add("1-a", 1);
    const Json refused = Call("objects_get", WriteJson(bad));
    const Json& error = Body(refused).At("error");
    EXPECT_EQ(error.At("code").text, "invalid_argument");
    // The path is mentioned only when there is one; a fault in the arguments as a whole leaves
    // that part out.
    EXPECT_EQ(error.At("message").text,
              "Argumento invalido" + (path.empty() ? "" : " em " + path) + ": " + reason);
    EXPECT_EQ(error.At("details").At("field").text, path);
    EXPECT_EQ(error.At("details").At("reason").text, reason);
    EXPECT_TRUE(gateway_.sent.empty());
}

TEST_F(McpServer, ChoosesTheEditorOrSaysWhyNot) {
    Initialize();
    // Null arguments are taken as none given, so the call gets as far as choosing an editor and
    // fails there.
    EXPECT_EQ(
        WriteJson(Body(Call("world_info", "null"))),
        R"({"ok":false,"error":{"code":"no_editor","message":"Nenhum editor de mundo da QUORIN aberto com a ponte de IA.","hint":"Abra o editor (quorin_studio) no projeto e confira Executar > Permitir IA."}})");
    // Listing needs no editor, so an empty list is a success and not the error above.
    EXPECT_EQ(WriteJson(Body(Call("editor_list", "{}"))), R"({"ok":true,"editors":[]})");

    gateway_.Add("10-a", 10);
    gateway_.Add("20-b", 20);
    // An empty editor_id counts as absent. With two editors open the server does not pick one; it
    // returns both ids so that the caller can choose.
    EXPECT_EQ(
        WriteJson(Body(Call("world_info", R"({"editor_id":""})"))),
        R"({"ok":false,"error":{"code":"ambiguous_editor","message":"Ha 2 editores abertos.","hint":"Passe editor_id (editor_list mostra os ids).","details":{"editors":["10-a","20-b"]}}})");
    EXPECT_EQ(
        WriteJson(Body(Call("world_info", R"({"editor_id":"30-c"})"))),
        R"({"ok":false,"error":{"code":"editor_disconnected","message":"O editor 30-c nao esta aberto (ou fechou).","hint":"Chame editor_list e use um dos ids.","details":{"editors":["10-a","20-b"]}}})");
    const Json list = Call("editor_list", "{}");
    EXPECT_FALSE(list.At("result").At("isError").boolean);
    // Editors keep the order the gateway lists them in, so index 1 is the second one added.
    EXPECT_EQ(
        WriteJson(Body(list).At("editors")[1]),
        R"({"editor_id":"20-b","pid":20,"project":"/p","project_name":"P","world":"/p/maps/m.scene","world_id":"w","bridge":"quorin-bridge/1","engine_version":"0.20.0","started":"2026-01-01T00:00:00"})");
    EXPECT_EQ(WriteJson(Body(list)).find("tok-"), std::string::npos) << "tokens stay private";

    // The editor is still listed but its pipe refuses the line, as when it closes between the
    // listing and the send.
    gateway_.refuse = true;
    EXPECT_EQ(
        WriteJson(Body(Call("world_info", R"({"editor_id":"20-b"})"))),
        R"({"ok":false,"error":{"code":"editor_disconnected","message":"Sem conexao com o editor 20-b: nenhum editor escuta em quorin-editor-20-b","hint":"O editor pode ter fechado; chame editor_list."}})");
    // A call whose line could not be sent must leave nothing waiting, or it would be answered a
    // second time at its deadline.
    EXPECT_EQ(server_.PendingCount(), 0u);
}

TEST_F(McpServer, ForwardedCallIsAnsweredWithTheEditorsReply) {
    Initialize();
    gateway_.Add("10-a", 10);
    // Forwarding gives no immediate answer: the call stays pending until a poll brings the
    // editor's reply.
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","id":"c1","method":"tools/call","params":{"name":"world_info","arguments":{"editor_id":"10-a"}}})"),
        "");
    ASSERT_EQ(gateway_.sent.size(), 1u);
    // The line to the editor has its own number, 1, and not the client's "c1". The editor_id only
    // chose the destination and is left out of the arguments; the token comes from that editor's
    // record and the client name from initialize.
    EXPECT_EQ(
        gateway_.sent[0].second,
        R"({"id":1,"token":"tok-10-a","op":"world.info","args":{},"client":"teste 9","deadline_ms":120000})");
    EXPECT_EQ(server_.PendingCount(), 1u);

    Json reply;
    std::string e;
    // Two revisions that differ on purpose: 3 inside the result and 12 beside it. The answer below
    // carries 3, so the result's own revision wins and moves up next to ok.
    ASSERT_TRUE(ParseJson(
        R"({"id":1,"ok":true,"result":{"objects":[],"revision":3},"revision":12})", reply, e));
    gateway_.replies.push_back({"10-a", reply});
    gateway_.replies.push_back({"10-a", reply});  // a second answer finds nothing pending
    out_.clear();
    server_.Poll();
    ASSERT_EQ(out_.size(), 1u);
    // The same object appears twice, once as text and once as structured content, under the
    // client's own id.
    EXPECT_EQ(
        out_[0],
        R"({"jsonrpc":"2.0","id":"c1","result":{"content":[{"type":"text","text":"{\"ok\":true,\"revision\":3,\"objects\":[]}"}],"structuredContent":{"ok":true,"revision":3,"objects":[]},"isError":false}})");
    EXPECT_EQ(server_.PendingCount(), 0u);
    // The log ends with the elapsed time, which varies, so only the part before it is compared.
    EXPECT_EQ(log_.back().rfind("world_info -> ok em ", 0), 0u);

    // This is the second line sent to an editor, so the reply must carry number 2. With a single
    // editor open, no editor_id is needed.
    Call("world_info", "{}", "2");
    ASSERT_TRUE(ParseJson(R"({"id":2,"ok":false})", reply, e));
    gateway_.replies.push_back({"10-a", reply});
    out_.clear();
    server_.Poll();
    ASSERT_EQ(out_.size(), 1u);
    // A reply that says it failed but gives no error still needs a usable answer, so the server
    // supplies an internal error of its own.
    EXPECT_NE(
        out_[0].find(
            R"("structuredContent":{"ok":false,"error":{"code":"internal","message":"Resposta do editor sem erro nem resultado."}},"isError":true)"),
        std::string::npos)
        << out_[0];
    EXPECT_EQ(log_.back().rfind("world_info -> erro em ", 0), 0u);
}

TEST_F(McpServer, DroppedEditorEndsItsPendingCallsOnly) {
    Initialize();
    gateway_.Add("10-a", 10);
    gateway_.Add("20-b", 20);
    Call("world_info", R"({"editor_id":"10-a"})", "1");
    Call("world_info", R"({"editor_id":"20-b"})", "2");
    // The same editor is reported twice: the first report ends its call, and the second finds
    // nothing left and must not answer again.
    gateway_.dropped = {"10-a", "10-a"};
    out_.clear();
    server_.Poll();
    ASSERT_EQ(out_.size(), 1u);
    EXPECT_NE(out_[0].find(R"("id":1)"), std::string::npos);
    EXPECT_NE(out_[0].find("A conexao com o editor 10-a caiu antes da resposta."),
              std::string::npos);
    // The call to the other editor keeps waiting.
    EXPECT_EQ(server_.PendingCount(), 1u);
    EXPECT_EQ(log_.back(), "world_info -> editor_disconnected");
}

TEST_F(McpServer, CancelSendsACancelLineAndNeverAnswers) {
    Initialize();
    gateway_.Add("10-a", 10);
    // Two calls whose ids differ only in type, text "7" and integer 7. Their lines to the editor
    // take the numbers 1 and 2.
    Call("world_info", "{}", "\"7\"");
    Call("world_info", "{}", "7");
    ASSERT_EQ(gateway_.sent.size(), 2u);
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"nada"}})"),
        "");
    EXPECT_EQ(gateway_.sent.size(), 2u) << "no match: nothing sent";
    // A cancellation is a notification, so it never gets an answer, and neither does the call it
    // ends.
    EXPECT_EQ(
        Ask(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})"),
        "");
    ASSERT_EQ(gateway_.sent.size(), 3u);
    // The cancel line takes the next number, 3, and its target is the forwarded line's number, 2,
    // because the editor never saw the client's 7.
    EXPECT_EQ(gateway_.sent[2].second, R"({"id":3,"op":"cancel","target":2,"token":"tok-10-a"})")
        << "the integer id matches only the integer call";
    EXPECT_EQ(log_.back(), "cancelado pelo cliente: world_info");
    EXPECT_EQ(server_.PendingCount(), 1u);
    Json late;
    std::string e;
    ASSERT_TRUE(ParseJson(R"({"id":2,"ok":true,"result":{}})", late, e));
    // The editor may have finished before it read the cancellation. Its reply finds no pending
    // call and is dropped without output.
    gateway_.replies.push_back({"10-a", late});
    out_.clear();
    server_.Poll();
    EXPECT_TRUE(out_.empty());
}

// The same fixture with a deadline of zero, so a forwarded call is already overdue at the next
// poll and the test needs no sleep.
class McpServerNoWait : public McpServer {
protected:
    McpServerNoWait() : McpServer(0) {}
};

TEST_F(McpServerNoWait, DeadlineEndsTheCallAndALateReplyIsIgnored) {
    Initialize();
    gateway_.Add("10-a", 10);
    Call("world_info", "{}", "1");
    Call("world_summary", "{}", "2");
    out_.clear();
    // The gateway has nothing queued, so both calls end by their deadline in this single poll, the
    // first one asked coming first.
    server_.Poll();
    ASSERT_EQ(out_.size(), 2u);
    EXPECT_NE(out_[0].find(
                  R"("code":"timeout","message":"O editor nao respondeu a world_info a tempo.")"),
              std::string::npos)
        << out_[0];
    EXPECT_EQ(server_.PendingCount(), 0u);
}

TEST(ToolResult, MovesImagesOutOfTheStructuredContent) {
    Json body;
    std::string e;
    ASSERT_TRUE(ParseJson(
        R"({"ok":true,"images":[{"data_base64":"QUJD","mime":"image/jpeg","width":4}]})", body, e));
    // The image data leaves the structured content and its text copy and becomes a content entry
    // of its own, with mime renamed to mimeType. The other fields, such as the width, stay in the
    // object, so the large data is sent only once.
    const Json full = Server::ToolResult(Server::Era{false, "2025-06-18"}, body);
    EXPECT_EQ(
        WriteJson(full),
        R"({"content":[{"type":"text","text":"{\"ok\":true,\"images\":[{\"mime\":\"image/jpeg\",\"width\":4}]}"},{"type":"image","data":"QUJD","mimeType":"image/jpeg"}],"structuredContent":{"ok":true,"images":[{"mime":"image/jpeg","width":4}]},"isError":false})");
    // Structured content is left out for 2025-03-26, so such a client has to read the text entry.
    const Json legacy = Server::ToolResult(Server::Era{false, "2025-03-26"}, body);
    EXPECT_FALSE(legacy.Has("structuredContent"));
    // Success must be stated: an empty object has no ok member and therefore counts as a failure.
    EXPECT_TRUE(Server::ToolResult(Server::Era{}, Json::Object()).At("isError").boolean)
        << "a body without ok is an error";
}

}  // namespace
