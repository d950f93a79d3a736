// Line framing and the process utilities the channels and the bridge share.

#include "authoring/line_channel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "authoring/process_utilities.h"

namespace {

using quorin::core::MaxPendingLineBytes;
using quorin::core::TakeLines;

// Checks the helpers that line-based channels build on: TakeLines, which moves finished lines out
// of a byte buffer and leaves the rest, and small process helpers for error text, random hex,
// sleeping and liveness. The framing checks run from a table whose rows give the input, the lines
// expected and what must remain pending. The tests share no variables, but an injected random
// failure stays armed until a RandomHex call uses it up.
struct FramingCase {
    std::string pending;
    std::vector<std::string> lines;
    std::string rest;
};

TEST(TakeLines, SplitsStripsOneCarriageReturnAndDropsEmptyLines) {
    // The row with a NUL passes explicit lengths, since building a string from the bare literal
    // would stop at the NUL and lose the newline.
    const std::vector<FramingCase> cases = {
        {"a\r\nb\n", {"a", "b"}, ""},
        {"a\nb", {"a"}, "b"},
        {"\n\n", {}, ""},
        {"\r\n", {}, ""},
        {"\r\n\r\n", {}, ""},
        {"a\rb\n", {"a\rb"}, ""},
        {"a\r\r\n", {"a\r"}, ""},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}, ""},
        {"x", {}, "x"},
        {"", {}, ""},
    };
    for (const FramingCase& c : cases) {
        std::string pending = c.pending;
        // The line already present shows that TakeLines appends to the list and does not replace
        // it.
        std::vector<std::string> lines = {"earlier"};
        EXPECT_TRUE(TakeLines(pending, lines));
        std::vector<std::string> expected = {"earlier"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, expected) << "pending: " << c.pending;
        EXPECT_EQ(pending, c.rest) << "pending: " << c.pending;
    }
}

TEST(TakeLines, LimitAppliesOnlyToTheUnfinishedRest) {
    std::string pending(MaxPendingLineBytes, 'a');
    std::vector<std::string> lines;
    EXPECT_TRUE(TakeLines(pending, lines));
    pending.push_back('a');
    EXPECT_FALSE(TakeLines(pending, lines));
    EXPECT_EQ(pending.size(), MaxPendingLineBytes + 1) << "the caller decides what to drop";

    // Tells something only while 17 MiB is above MaxPendingLineBytes: a finished line may be
    // longer than the limit.
    std::string whole(17u * 1024u * 1024u, 'b');
    whole.push_back('\n');
    EXPECT_TRUE(TakeLines(whole, lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 17u * 1024u * 1024u);
    EXPECT_TRUE(whole.empty());
}

TEST(SystemMessage, NamesTheCodeInDecimal) {
    EXPECT_EQ(quorin::core::SystemMessage(231), "erro do Linux 231");
    EXPECT_EQ(quorin::core::SystemMessage(0), "erro do Linux 0");
}

// An empty string passes too, so callers must check the length separately.
bool IsLowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(RandomHex, GivesTwoDigitsPerByteAndAtLeastOneByte) {
    // Counts below one are raised to one byte: 0 and -3 both give 2 digits, while 4 gives 8.
    const std::vector<std::pair<int, std::size_t>> cases = {{0, 2}, {-3, 2}, {4, 8}, {16, 32}};
    for (auto [count, length] : cases) {
        const std::string text = quorin::core::RandomHex(count);
        EXPECT_EQ(text.size(), length) << count;
        EXPECT_TRUE(IsLowerHex(text)) << text;
    }
    EXPECT_NE(quorin::core::RandomHex(16), quorin::core::RandomHex(16));
}

TEST(RandomHex, FailsInsteadOfFallingBackToGuessableBytes) {
    quorin::core::InjectRandomFailure();
    EXPECT_EQ(quorin::core::RandomHex(16), "");
    EXPECT_EQ(quorin::core::RandomHex(16).size(), 32u) << "the failure is one-shot";
}

TEST(SleepMilliseconds, NegativeOnlyYieldsAndPositiveWaits) {
    const auto t0 = std::chrono::steady_clock::now();
    // Read as unsigned 32-bit, -5 would be 4294967291 ms, about 49 days.
    quorin::core::SleepMilliseconds(-5);
    const auto t1 = std::chrono::steady_clock::now();
    quorin::core::SleepMilliseconds(20);
    const auto t2 = std::chrono::steady_clock::now();
    // A loaded machine may delay the yield, but a negative count must never turn
    // into a long (or, converted to unsigned, endless) wait.
    EXPECT_LT(t1 - t0, std::chrono::seconds(2));
    EXPECT_GE(t2 - t1, std::chrono::milliseconds(20));
}

TEST(ProcessAlive, KnowsRunningEndedAndUnreapedProcesses) {
    using quorin::core::ProcessAlive;
    EXPECT_TRUE(ProcessAlive(quorin::core::CurrentProcessId()));
    EXPECT_EQ(quorin::core::CurrentProcessId(), static_cast<std::uint32_t>(::getpid()));
    // Signalling init as an ordinary user is denied, and a denial must not be read as "ended".
    EXPECT_TRUE(ProcessAlive(1)) << "init runs, whoever owns it";
    EXPECT_FALSE(ProcessAlive(0));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and buffered output inherited from the test runner.
    if (child == 0) ::_exit(0);
    // Until reaped the child is a zombie: ended, though its id still answers.
    for (int i = 0; i < 200 && ProcessAlive(static_cast<std::uint32_t>(child)); ++i) {
        quorin::core::SleepMilliseconds(5);
    }
    // Checked before waitpid on purpose, while the zombie still holds its id.
    EXPECT_FALSE(ProcessAlive(static_cast<std::uint32_t>(child)));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(ProcessAlive(static_cast<std::uint32_t>(child)));
}

}  // namespace
