// The console line channel over pipes, sockets, files and missing handles.

#include "authoring/stdio_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using quorin::core::StdioChannel;

// Closes both ends on destruction. Tests declare it before the channel, so the channel is
// destroyed while its descriptor is still open.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        CloseWriter();
        if (fds[0] >= 0) ::close(fds[0]);
    }
    // A failed ASSERT leaves only this helper, so the calling test carries on after it.
    void Put(const std::string& bytes) {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseWriter() {
        if (fds[1] >= 0) ::close(fds[1]);
        // -1 marks the end as closed, so the destructor does not close a number the system may
        // have handed out again.
        fds[1] = -1;
    }
};

TEST(StdioChannel, PipeIsPolledWithoutWaitingAndEndsWithTheLastLine) {
    Pipe in;
    StdioChannel channel(in.fds[0], -1);
    EXPECT_TRUE(channel.InputIsPipe());
    std::vector<std::string> lines;
    // Starts true so the check below proves that Poll itself writes false.
    bool ended = true;
    channel.Poll(lines, ended);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(lines.empty()) << "nothing waiting: returns at once";

    // The carriage return is stripped, the blank line is skipped and the unfinished tail stays in
    // the channel until more bytes arrive.
    in.Put("{\"a\":1}\r\n\n{\"b\"");
    channel.Poll(lines, ended);
    EXPECT_FALSE(ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}"}));

    in.Put(":2}\r");
    in.CloseWriter();
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    // Poll appends to the vector, so the line from the earlier call is still first.
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));

    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines.size(), 2u);
}

TEST(StdioChannel, LastLineOfOnlyACarriageReturnIsDropped) {
    Pipe in;
    StdioChannel channel(in.fds[0], -1);
    // Without its carriage return the unfinished tail is empty, so the end of input adds no second
    // line.
    in.Put("x\n\r");
    in.CloseWriter();
    std::vector<std::string> lines;
    bool ended = false;
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"x"}));
}

TEST(StdioChannel, SocketCountsAsAPipe) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    StdioChannel channel(pair[0], pair[0]);
    EXPECT_TRUE(channel.InputIsPipe());
    ASSERT_EQ(::write(pair[1], "one\n", 4), 4);
    std::vector<std::string> lines;
    bool ended = false;
    channel.Poll(lines, ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"one"}));
    EXPECT_TRUE(channel.Write("reply"));
    char buffer[16] = {};
    // Five letters and the line feed that Write adds.
    ASSERT_EQ(::read(pair[1], buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "reply\n");
    ::close(pair[1]);
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    ::close(pair[0]);
}

TEST(StdioChannel, OverflowEndsInputButKeepsLinesCompletedBefore) {
    Pipe in;
    ::fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
    // The write end does not block: this thread both fills and drains the pipe, so a blocking
    // write to a full pipe would hang the test.
    StdioChannel channel(in.fds[0], -1);
    std::vector<std::string> lines;
    bool ended = false;
    in.Put("first\n");
    const std::string chunk(60000, 'z');
    // Counts the bytes the pipe took, so the loop gives up at 18 MiB if no limit trips.
    std::size_t written = 0;
    // Feed the unfinished line a pipe-full at a time until the limit trips.
    while (!ended && written < 18u * 1024u * 1024u) {
        std::size_t put = 0;
        while (put < chunk.size()) {
            const ssize_t n = ::write(in.fds[1], chunk.data() + put, chunk.size() - put);
            if (n <= 0) break;
            put += static_cast<std::size_t>(n);
        }
        written += put;
        channel.Poll(lines, ended);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"first"}));
    in.Put("later\n");
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines.size(), 1u) << "never reads again";
}

TEST(StdioChannel, FileIsReadOneBlockingChunkAtATime) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "in.txt", "a\nb"));
    const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    StdioChannel channel(fd, -1);
    EXPECT_FALSE(channel.InputIsPipe());
    std::vector<std::string> lines;
    bool ended = false;
    // The first read returns all three bytes but not the end of the file, so b is held back until
    // the next poll finds the end.
    channel.Poll(lines, ended);
    EXPECT_FALSE(ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"a"}));
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    ::close(fd);
}

TEST(StdioChannel, MissingHandlesEndAtOnceAndRefuseWrites) {
    StdioChannel channel(-1, -1);
    std::vector<std::string> lines;
    bool ended = false;
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(channel.Write("x"));
}

TEST(StdioChannel, WriteOfAnEmptyLineIsOneLineFeed) {
    Pipe out;
    StdioChannel channel(-1, out.fds[1]);
    // Output keeps an empty line, unlike input, where blank lines are skipped.
    EXPECT_TRUE(channel.Write(""));
    char c = 0;
    ASSERT_EQ(::read(out.fds[0], &c, 1), 1);
    EXPECT_EQ(c, '\n');
}

TEST(StdioChannel, WriteToAClosedReaderFailsWithoutKillingTheProcess) {
    Pipe out;
    ::close(out.fds[0]);
    // Keeps the destructor from closing this end twice.
    out.fds[0] = -1;
    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored the write fails with an error; by default the signal would end the
    // process. The setting outlasts this test.
    StdioChannel channel(-1, out.fds[1]);
    EXPECT_FALSE(channel.Write("lost"));
}

}  // namespace
