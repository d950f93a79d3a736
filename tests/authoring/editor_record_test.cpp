// Editor records in the MCP home: the home rule, the file format, listing and
// the removal of records whose editor has ended.

#include "authoring/editor_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "authoring/mcp_home.h"
#include "authoring/process_utilities.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using quorin::core::EditorRecord;
using quorin::core::ListEditorRecords;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

// Each test gets its own temporary folder as the MCP home, so records are written, listed and
// deleted there and not in the user's own home. Editors() only computes a path: the folder exists
// once a record write or the test itself has made it.
class EditorRecords : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QUORIN_MCP_HOME", dir_.Path().c_str(), 1); }
    // The variable belongs to the whole process and dir_ is destroyed after this call, so leaving
    // it set would point later tests at a deleted folder.
    void TearDown() override { ::unsetenv("QUORIN_MCP_HOME"); }
    fs::path Editors() const { return dir_.Path() / "editors"; }

    quorin::test::TempDir dir_;
};

// Builds a record in which only the pid and the two names made from it vary: pid 42 gives the id
// 42-0a1b2c3d and the pipe quorin-editor-42-0a1b2c3d. The quotes inside project make the written
// file show its escaping.
EditorRecord Sample(std::uint32_t pid) {
    EditorRecord r;
    r.editor_id = std::to_string(pid) + "-0a1b2c3d";
    r.pid = pid;
    r.pipe = "quorin-editor-" + r.editor_id;
    r.token = "00112233445566778899aabbccddeeff";
    r.bridge = "quorin-bridge/1";
    r.engine_version = "0.20.0";
    r.project = "/p/Jogo \"um\"";
    r.project_name = "Jogo";
    r.world = "/p/maps/mundo.scene";
    r.world_id = "w1";
    r.started = "2026-01-02T03:04:05";
    return r;
}

// A pid that certainly belongs to no running process: a child we reaped.
std::uint32_t EndedPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers inherited from the parent, so the child
    // cannot print test output a second time.
    if (child == 0) ::_exit(0);
    // An ended child keeps its pid as a zombie until it is waited for, so the wait has to come
    // before the pid is handed out.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<std::uint32_t>(child);
}

// The first variable that holds a value decides. QUORIN_MCP_HOME is taken as it stands, even when
// relative, while XDG_STATE_HOME and HOME are bases to which a fixed subpath is added.
TEST(McpHome, FollowsTheVariablesInOrder) {
    ::setenv("QUORIN_MCP_HOME", "rel/home", 1);
    EXPECT_EQ(quorin::core::McpHome(), fs::path("rel/home"));
    ::setenv("QUORIN_MCP_HOME", "", 1);
    ::setenv("XDG_STATE_HOME", "/state", 1);
    // An empty QUORIN_MCP_HOME counts as unset, so the choice falls through to XDG_STATE_HOME.
    EXPECT_EQ(quorin::core::McpHome(), fs::path("/state/quorin/mcp"));
    ::unsetenv("XDG_STATE_HOME");
    const char* home = ::getenv("HOME");
    ::setenv("HOME", "/casa", 1);
    EXPECT_EQ(quorin::core::McpHome(), fs::path("/casa/.local/state/quorin/mcp"));
    // Other tests run in the same process and may need the real HOME.
    if (home != nullptr) ::setenv("HOME", home, 1);
    ::unsetenv("QUORIN_MCP_HOME");
}

TEST_F(EditorRecords, WrittenFileIsOneCompactOwnerOnlyLine) {
    // The record carries this process's own pid because listing deletes records of ended
    // processes; an invented pid could make the record vanish before it is compared.
    const EditorRecord r = Sample(quorin::core::CurrentProcessId());
    const auto result = quorin::core::WriteEditorRecord(r);
    ASSERT_EQ(result.code, 0) << result.message;
    const fs::path file = Editors() / (std::to_string(r.pid) + ".json");
    // The comparison is byte for byte, so key order, the absence of spaces and the final line
    // break are all part of the format.
    EXPECT_EQ(ReadFileBytes(file),
              "{\"editor_id\":\"" + r.editor_id + "\",\"pid\":" + std::to_string(r.pid) +
                  ",\"pipe\":\"" + r.pipe +
                  "\",\"token\":\"00112233445566778899aabbccddeeff\",\"bridge\":\"quorin-bridge/"
                  "1\",\"engine_version\":\"0.20.0\",\"project\":\"/p/Jogo \\\"um\\\"\","
                  "\"project_name\":\"Jogo\",\"world\":\"/p/maps/mundo.scene\",\"world_id\":"
                  "\"w1\",\"started\":\"2026-01-02T03:04:05\"}\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the record holds the token";
    ASSERT_EQ(::stat(Editors().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The file is named after the pid, so a second write for the same pid replaces the first
    // record and does not add one.
    EditorRecord second = r;
    second.world = "/p/maps/outro.scene";
    ASSERT_EQ(quorin::core::WriteEditorRecord(second).code, 0);
    const auto listed = ListEditorRecords();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].world, "/p/maps/outro.scene");
    EXPECT_EQ(listed[0].token, r.token);
    EXPECT_EQ(listed[0].project, r.project);
    // A single directory entry also shows that the write left no temporary file beside the record.
    EXPECT_EQ(std::distance(fs::directory_iterator(Editors()), fs::directory_iterator()), 1);

    quorin::core::RemoveEditorRecord(r.pid);
    EXPECT_TRUE(ListEditorRecords().empty());
    quorin::core::RemoveEditorRecord(r.pid);  // missing: ignored
}

// The folder is made by hand here because a write that creates it gives it mode 0700. Once others
// may read and enter it, the write must fail with code 2 and a message, since the record would
// hold a token.
TEST_F(EditorRecords, SharedEditorsFolderIsRefused) {
    ASSERT_TRUE(fs::create_directories(Editors()));
    fs::permissions(Editors(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const auto result = quorin::core::WriteEditorRecord(Sample(quorin::core::CurrentProcessId()));
    EXPECT_EQ(result.code, 2);
    EXPECT_FALSE(result.message.empty());
}

TEST_F(EditorRecords, ListingSkipsWhatIsNotARecordAndKeepsIt) {
    const std::uint32_t me = quorin::core::CurrentProcessId();
    const std::string pipe = "\"pipe\":\"p\"";
    // Each entry breaks one rule. Those about the pipe or the file name use this process's pid, so
    // they cannot be skipped merely because their process has ended. 4294967296 is 2^32, one past
    // the 32-bit range, and would become 0 if it were cut to 32 bits.
    const std::vector<std::pair<std::string, std::string>> skipped = {
        {"empty.json", ""},
        {"text.json", "not json"},
        {"array.json", "[1]"},
        {"nopid.json", "{" + pipe + "}"},
        {"zero.json", "{\"pid\":0," + pipe + "}"},
        {"textpid.json", "{\"pid\":\"" + std::to_string(me) + "\"," + pipe + "}"},
        {"wrap.json", "{\"pid\":4294967296," + pipe + "}"},
        {"nopipe.json", "{\"pid\":" + std::to_string(me) + "}"},
        {"emptypipe.json", "{\"pid\":" + std::to_string(me) + ",\"pipe\":\"\"}"},
        {"numpipe.json", "{\"pid\":" + std::to_string(me) + ",\"pipe\":5}"},
        {"upper.JSON", "{\"pid\":" + std::to_string(me) + "," + pipe + "}"},
        {"tmp.json.tmp", "{\"pid\":" + std::to_string(me) + "," + pipe + "}"},
    };
    for (const auto& [name, bytes] : skipped) ASSERT_TRUE(WriteFileBytes(Editors() / name, bytes));
    // A folder whose name ends in .json must be passed over like the files.
    ASSERT_TRUE(fs::create_directories(Editors() / "folder.json"));
#ifndef _WIN32
    // A FIFO is never waited on for a writer: the listing goes on without it.
    ASSERT_TRUE(quorin::test::MakeFifo(Editors() / "canal.json"));
    std::vector<quorin::core::EditorRecord> listed;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        Editors() / "canal.json", [] { return ListEditorRecords(); }, listed))
        << "the listing waited on the FIFO";
    EXPECT_TRUE(listed.empty());
    // The FIFO goes before the next listing, which is called directly and would hang the test if
    // it blocked.
    EXPECT_TRUE(fs::remove(Editors() / "canal.json"));
#endif
    EXPECT_TRUE(ListEditorRecords().empty());
    // Being skipped is not a reason to be deleted: a file that is no record stays on disk.
    for (const auto& [name, bytes] : skipped) EXPECT_TRUE(fs::exists(Editors() / name)) << name;
    EXPECT_TRUE(fs::exists(Editors() / "folder.json"));
}

TEST_F(EditorRecords, ListingOrdersByPidAndDeletesRecordsOfEndedEditors) {
    const std::uint32_t me = quorin::core::CurrentProcessId();
    const std::uint32_t ended = EndedPid();
    // File names deliberately disagree with the pids inside.
    ASSERT_TRUE(WriteFileBytes(
        Editors() / "a.json",
        "{\"pid\":" + std::to_string(me) + ".75,\"pipe\":\"mine\",\"world\":7,\"extra\":{}}"));
    // Pid 1 is running on a Unix system but usually belongs to another user, so a process this one
    // may not signal still has to count as running.
    ASSERT_TRUE(WriteFileBytes(Editors() / "b.json", "{\"pid\":1,\"pipe\":\"init\"}"));
    ASSERT_TRUE(WriteFileBytes(Editors() / "c.json",
                               "{\"pid\":" + std::to_string(ended) + ",\"pipe\":\"gone\"}"));
    // By file name the order would be a, b. By pid it is b, a, because 1 is below this process's
    // pid, and c is dropped and deleted because its process has ended.
    const auto listed = ListEditorRecords();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].pid, 1u);
    EXPECT_EQ(listed[0].pipe, "init");
    EXPECT_EQ(listed[1].pid, me) << "a fractional pid is truncated";
    EXPECT_EQ(listed[1].world, "") << "a number where a text belongs reads empty";
    EXPECT_FALSE(fs::exists(Editors() / "c.json"));
    EXPECT_TRUE(fs::exists(Editors() / "a.json"));
}

// Listing only reads: a missing folder gives an empty list and is not created, and a plain file at
// that path gives an empty list too.
TEST_F(EditorRecords, MissingFolderOrAFileInItsPlaceListsNothingAndCreatesNothing) {
    EXPECT_TRUE(ListEditorRecords().empty());
    EXPECT_FALSE(fs::exists(Editors()));
    ASSERT_TRUE(WriteFileBytes(Editors(), "x"));
    EXPECT_TRUE(ListEditorRecords().empty());
}

// The value depends on the clock, so only the shape is checked. In 2026-01-02T03:04:05 index 4 is
// a dash, 10 the T, 13 a colon, and the hour fills 11 and 12.
TEST(LocalTimestamp, HasNineteenCharactersWithTheLetterT) {
    const std::string t = quorin::core::LocalTimestamp();
    ASSERT_EQ(t.size(), 19u);
    EXPECT_EQ(t[4], '-');
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t[13], ':');
    const int hour = std::stoi(t.substr(11, 2));
    EXPECT_GE(hour, 0);
    EXPECT_LE(hour, 23);
}

}  // namespace

// A killed editor leaves its pipe's socket behind; the next editor's start
// removes it, and keeps the pipes of editors that still run and whatever is
// not a socket.
TEST(EditorPipes, SocketsOfEndedEditorsAreRemoved) {
    quorin::test::TempDir dir;
    // Set before the runtime folder is asked for, so the sockets are made and removed under the
    // temporary folder and not among the user's real ones.
    const quorin::test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
    std::string error;
    const fs::path folder = quorin::core::PrivateRuntimeFolder(error);
    ASSERT_FALSE(folder.empty()) << error;
    const std::string ended = std::to_string(EndedPid());
    // The parent process is still running and is not this one, so it stands for another live
    // editor.
    const std::string running = std::to_string(::getppid());
    struct Entry {
        std::string name;
        bool socket;
        bool kept;
    };
    // Only the first entry may go: it is a socket and its pid has ended. The fourth has the same
    // pid but is a plain file, and in the fifth an x stands before the pid, so the name does not
    // match.
    const Entry entries[] = {
        {"quorin-editor-" + ended + "-0a1b2c3d", true, false},
        {"quorin-editor-" + running + "-0a1b2c3d", true, true},
        {"quorin-editor-" + std::to_string(::getpid()) + "-0a1b2c3d", true, true},
        {"quorin-editor-" + ended + "-arquivo", false, true},
        {"quorin-editor-x" + ended + "-0a1b2c3d", true, true},
    };
    for (const Entry& e : entries) {
        const fs::path path = folder / e.name;
        if (!e.socket) {
            WriteFileBytes(path, "nao e pipe");
            continue;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, because the path needs a terminating zero. The copy below leaves it out,
        // and the zero-filled address supplies it.
        ASSERT_LT(path.native().size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.native().size());
        // Binding is what creates the socket file in the folder.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << e.name;
        ::close(fd);  // the socket file stays, as after a kill
    }
    quorin::core::RemoveEndedEditorPipes();
    for (const Entry& e : entries) {
        // symlink_status looks at the entry itself without following a link.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / e.name)), e.kept) << e.name;
    }
}
