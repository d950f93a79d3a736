// The editor gateway against a local pipe server playing the editor's side.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "authoring/process_utilities.h"
#include "core/foundation/json.h"
#include "mcp/editor_gateway.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::Json;
using quorin::core::LocalPipeServer;
using quorin::mcp::EditorGateway;
using quorin::mcp::PipeGateway;

// Holds both ends of one conversation: a pipe server acting as the editor and the gateway under
// test. Everything runs on the test's thread, so nothing moves unless both are polled. Messages,
// replies and drops pile up across polls, and a test that wants to count afresh clears the list
// first.
class Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QUORIN_MCP_HOME", (dir_.Path() / "home").c_str(), 1);
        // The id starts with this process's number, which names a running process and keeps the
        // pipe name apart from that of another test process running at the same time.
        record_.editor_id = std::to_string(quorin::core::CurrentProcessId()) + "-00000001";
        record_.pid = quorin::core::CurrentProcessId();
        record_.pipe = "quorin-editor-" + record_.editor_id;
        record_.token = "segredo";
        record_.bridge = "quorin-bridge/1";
        std::string error;
        // The pipe listens before the record is written, so whoever finds the record can already
        // connect. The record goes under the home folder set above, inside the temporary
        // directory.
        ASSERT_TRUE(server_.Open(record_.pipe, error, 4)) << error;
        ASSERT_EQ(quorin::core::WriteEditorRecord(record_).code, 0);
    }
    // The environment belongs to the whole process, so the variable is removed before another test
    // can see it.
    void TearDown() override { ::unsetenv("QUORIN_MCP_HOME"); }

    static Json Line(const std::string& text) {
        Json v;
        std::string e;
        EXPECT_TRUE(quorin::core::ParseJson(text, v, e)) << text;
        return v;
    }
    // Polls both sides until `done` holds or ~2 s pass.
    bool Pump(const std::function<bool()>& done) {
        // At most 400 rounds of 5 ms. Both sides are polled before the condition is tested, so at
        // least one exchange happens even if it already held.
        for (int i = 0; i < 400; ++i) {
            server_.Poll(messages_, lost_);
            gateway_.Poll(replies_, dropped_);
            if (done()) return true;
            quorin::core::SleepMilliseconds(5);
        }
        return false;
    }

    quorin::test::TempDir dir_;
    quorin::core::EditorRecord record_;
    LocalPipeServer server_;
    PipeGateway gateway_;
    std::vector<LocalPipeServer::Message> messages_;
    std::vector<std::int32_t> lost_;
    std::vector<EditorGateway::Reply> replies_;
    std::vector<std::string> dropped_;
};

TEST_F(Gateway, ListsRecordsAndGreetsOnlyNewConnections) {
    const auto records = gateway_.List();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].editor_id, record_.editor_id);

    std::string error;
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":1,"op":"world.info"})"), error)) << error;
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":2,"op":"world.info"})"), error)) << error;
    // Two requests give three lines: the gateway puts one greeting in front of the first and sends
    // the second over the connection already open.
    ASSERT_TRUE(Pump([&] { return messages_.size() == 3; }));
    EXPECT_EQ(messages_[0].line,
              R"({"id":0,"op":"hello","token":"segredo","bridge":"quorin-bridge/1"})");
    EXPECT_EQ(messages_[1].line, R"({"id":1,"op":"world.info"})");
    EXPECT_EQ(messages_[2].line, R"({"id":2,"op":"world.info"})");

    const std::int32_t c = messages_[0].connection;
    // Four lines go back but only two become replies. The answer to the greeting, id 0, is kept by
    // the gateway, and the line that is not JSON is skipped without ending the connection.
    server_.Send(c, R"({"id":0,"ok":true,"result":{}})");
    server_.Send(c, "not json");
    server_.Send(c, R"({"id":1,"ok":true,"result":{"a":1},"revision":3})");
    server_.Send(c, R"({"ok":true})");
    ASSERT_TRUE(Pump([&] { return replies_.size() == 2; }));
    EXPECT_EQ(replies_[0].editor, record_.editor_id);
    EXPECT_EQ(quorin::core::WriteJson(replies_[0].message),
              R"({"id":1,"ok":true,"result":{"a":1},"revision":3})");
    EXPECT_FALSE(replies_[1].message.Has("id")) << "a line without id still reaches the server";
    // Neither the unreadable line nor the one without an id counts as a reason to drop the editor.
    EXPECT_TRUE(dropped_.empty());
}

TEST_F(Gateway, RefusedHelloDropsTheEditorAndTheNextSendGreetsAgain) {
    std::string error;
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":1})"), error)) << error;
    ASSERT_TRUE(Pump([&] { return messages_.size() == 2; }));
    // The editor refuses the greeting and then closes its side, and the gateway reports the
    // editor's id as dropped.
    server_.Send(
        messages_[0].connection,
        R"({"id":0,"ok":false,"error":{"code":"protocol_mismatch","message":"Token da ponte invalido."}})");
    server_.Drop(messages_[0].connection);
    ASSERT_TRUE(Pump([&] { return !dropped_.empty(); }));
    EXPECT_EQ(dropped_[0], record_.editor_id);

    // Cleared so that the count of 2 below means the new greeting and the new request, not the
    // lines from before.
    messages_.clear();
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":2})"), error)) << error;
    ASSERT_TRUE(Pump([&] { return messages_.size() == 2; }));
    EXPECT_NE(messages_[0].line.find(R"("op":"hello")"), std::string::npos);
    EXPECT_EQ(messages_[1].line, R"({"id":2})");
}

// A request whose token the editor refuses (its record changed under the
// open connection) ends that connection: the next call greets again at once,
// even before the editor has dropped its side.
TEST_F(Gateway, ARequestRefusedForItsTokenEndsTheConnectionAndTheNextSendGreetsAgain) {
    std::string error;
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":1})"), error)) << error;
    ASSERT_TRUE(Pump([&] { return messages_.size() == 2; }));
    // Kept to tell the first connection from the one opened later, since the server does not close
    // it in this test.
    const std::int32_t first = messages_[0].connection;
    server_.Send(first, R"({"id":0,"ok":true,"result":{}})");
    server_.Send(first, R"({"id":1,"ok":true,"result":{}})");
    ASSERT_TRUE(Pump([&] { return replies_.size() == 1; }));
    // On a connection already greeted, a request adds a single line, which takes the count from 2
    // to 3.
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":2})"), error)) << error;
    ASSERT_TRUE(Pump([&] { return messages_.size() == 3; }));
    server_.Send(
        first,
        R"({"id":2,"ok":false,"error":{"code":"protocol_mismatch","message":"Token da ponte invalido."}})");
    // The refusal does two things: it reaches the caller as an ordinary reply, so request 2 gets
    // its answer, and it also reports the editor as dropped, exactly once.
    ASSERT_TRUE(Pump([&] { return replies_.size() == 2 && !dropped_.empty(); }));
    EXPECT_EQ(replies_[1].message.At("error").At("code").TextOr(""), "protocol_mismatch");
    EXPECT_EQ(dropped_, (std::vector<std::string>{record_.editor_id}));

    messages_.clear();
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":3})"), error)) << error;
    ASSERT_TRUE(Pump([&] { return messages_.size() == 2; }));
    // A different connection number shows that the gateway opened a new pipe instead of reusing
    // the refused one.
    EXPECT_NE(messages_[0].connection, first);
    EXPECT_NE(messages_[0].line.find(R"("op":"hello")"), std::string::npos);
    EXPECT_EQ(messages_[1].line, R"({"id":3})");
}

TEST_F(Gateway, EditorThatClosesIsDroppedAndAMissingPipeIsRefused) {
    std::string error;
    ASSERT_TRUE(gateway_.Send(record_, Line(R"({"id":1})"), error)) << error;
    ASSERT_TRUE(Pump([&] { return messages_.size() == 2; }));
    // Closes the listening pipe as well as the connection, so the later send has nothing to
    // connect to.
    server_.Close();
    ASSERT_TRUE(Pump([&] { return !dropped_.empty(); }));
    EXPECT_EQ(dropped_, (std::vector<std::string>{record_.editor_id}));

    // The caller still holds a record naming the pipe. The send fails at once with a sentence
    // naming it, instead of queueing the line.
    EXPECT_FALSE(gateway_.Send(record_, Line(R"({"id":2})"), error));
    EXPECT_EQ(error, "nenhum editor escuta em " + record_.pipe);
}

}  // namespace
