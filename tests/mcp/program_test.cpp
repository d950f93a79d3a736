// quorin_mcp as a program: its informational options, a serving run from
// start to end of input, and its log file.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "authoring/tool_catalogue.h"
#include "mcp/log_file.h"
#include "mcp/program_texts.h"
#include "tests/support/test_support.h"

namespace {

// What one finished run left behind. The code stays -1 when the process did not exit by itself,
// for example when a signal ended it.
struct ProgramRun {
    std::string out;
    std::string err;
    int code = -1;
    int pid = 0;
};

// Runs quorin_mcp with `args`, feeding `input` and then closing its input.
ProgramRun RunMcp(const std::vector<std::string>& args, const std::string& input) {
    // In each pair index 0 is the reading end and index 1 the writing end, so the child reads from
    // in[0] and the parent writes to in[1].
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The standard descriptors are copies by now, so the originals can go. A writing end of
        // the input pipe left open in the child would keep it from ever seeing the end of its own
        // input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        std::vector<char*> argv = {const_cast<char*>(QUORIN_MCP_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv takes the program path as the first word and needs a null pointer to mark the end
        // of the list.
        argv.push_back(nullptr);
        ::execv(QUORIN_MCP_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Small inputs fit the pipe, so writing everything first cannot block.
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    ProgramRun run;
    run.pid = child;
    char buffer[65536];
    // Each read loop ends when no writing end is left open, which is why the parent closed its own
    // copies above.
    for (int* fd : {&out[0], &err[0]}) {
        std::string& sink = fd == &out[0] ? run.out : run.err;
        ssize_t n;
        while ((n = ::read(*fd, buffer, sizeof buffer)) > 0)
            sink.append(buffer, static_cast<std::size_t>(n));
        ::close(*fd);
    }
    // Waiting comes after both outputs are drained: a child blocked on a full pipe would never
    // exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(McpProgram, FirstInformationalOptionDecides) {
    // Both options are given, and the output must be the help text alone: the one that comes first
    // wins.
    const ProgramRun help = RunMcp({"--help", "--version"}, "");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, quorin::mcp::HelpText());
    const ProgramRun version = RunMcp({"--version"}, "");
    EXPECT_EQ(version.out,
              "quorin-mcp 0.1.0 (MCP 2026-07-28; legado 2025-11-25 2025-06-18 2025-03-26; ponte "
              "quorin-bridge/1)\n");
    // A word the program does not know is passed over, and the option behind it still takes
    // effect.
    const ProgramRun catalogue = RunMcp({"outra", "--catalogo"}, "");
    EXPECT_EQ(catalogue.code, 0);
    std::size_t blocks = 0;
    // Counts the tool headings. Each search starts one character past the last match, so the same
    // heading is not found again.
    for (std::size_t at = catalogue.out.find("### `"); at != std::string::npos;
         at = catalogue.out.find("### `", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, quorin::authoring::Tools().size());
    const auto& first = quorin::authoring::Tools().front();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the output begins with the first tool's whole block.
    EXPECT_EQ(
        catalogue.out.rfind("### `" + first.name + "` \xE2\x80\x94 " + first.title + "\n\n" +
                                first.description + "\n\nTipo: leitura. Operacao na ponte: `" +
                                first.operation + "`.\n\n```json\n",
                            0),
        0u);
}

TEST(McpProgram, ServesUntilInputEndsAndLogsBothWays) {
    quorin::test::TempDir dir;
    ::setenv("QUORIN_MCP_HOME", (dir / "home").c_str(), 1);
    // The second request has no line end, and then the input closes; the run must answer both
    // before it stops.
    const ProgramRun run =
        RunMcp({"palavra"},
               "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
               "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}");
    ::unsetenv("QUORIN_MCP_HOME");
    EXPECT_EQ(run.code, 0);
    // Skips the long initialize answer, so the comparison covers exactly what follows it: the ping
    // answer and nothing more.
    const auto newline = run.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(run.out.substr(newline + 1), "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n")
        << "the last line without LF is still handled";
    EXPECT_EQ(run.err.rfind("[quorin_mcp] iniciado: quorin-mcp 0.1.0, registro em ", 0), 0u);
    EXPECT_NE(run.err.find("[quorin_mcp] encerrado\n"), std::string::npos);
    // The log's name carries the program's process id. The id returned by fork fits, because execv
    // replaces the program without changing it.
    const std::string log = quorin::test::ReadFileBytes(
        dir / "home" / "logs" / ("quorin_mcp-" + std::to_string(run.pid) + ".log"));
    // The request named no version and no client, so the asked version is empty before the comma
    // and the client is the plain word with its blank.
    EXPECT_NE(log.find(" initialize (legado): cliente pediu , servindo 2025-11-25 para cliente \n"),
              std::string::npos);
    // The last 11 bytes are a blank, the nine letters of the word and the line end, so nothing may
    // be logged after it.
    EXPECT_EQ(log.substr(log.size() - 11), " encerrado\n");
    // A date written as year, month and day takes ten characters, at indexes 0 to 9, so the T that
    // separates it from the time sits at index 10.
    EXPECT_EQ(log[10], 'T');
}

// Writes lines until the file becomes smaller than it was, then checks both sizes around the cut.
// 300 lines of 1000 letters make at least 300000 bytes, so the cap must lie below that for the
// test to pass.
TEST(McpLogFile, ShrinksToItsLastPartPastTheCap) {
    quorin::test::TempDir dir;
    const auto path = dir / "logs" / "x.log";
    // An older process with the same id left its log: the first line replaces it.
    ASSERT_TRUE(quorin::test::WriteFileBytes(path, "old content\n"));
    quorin::mcp::LogFile log(path);
    const std::string text(1000, 'a');
    std::size_t largest = 0;
    for (int i = 0; i < 300; ++i) {
        log.Line(text);
        const std::string content = quorin::test::ReadFileBytes(path);
        // Checked after each line, so the file and the text in memory must agree before and after
        // the cut. On the first round it also proves that the old content is gone.
        ASSERT_EQ(content, log.Text()) << "after line " << i;
        const std::size_t size = content.size();
        // Sizes only grow until the cut, so the first smaller one marks it. The previous size must
        // not have passed the cap, and what remains is exactly the part to keep.
        if (size < largest) {
            EXPECT_EQ(size, quorin::mcp::LogFile::KeepBytes);
            EXPECT_LE(largest, quorin::mcp::LogFile::CapBytes);
            return;
        }
        largest = size;
    }
    FAIL() << "the log never shrank";
}

}  // namespace
