// The console line channel over Windows handles: a pipe is only read for the
// bytes waiting in it, a file gets one read per poll, and missing or closed
// handles end the channel instead of blocking or killing the process.

#include "authoring/stdio_channel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "authoring/line_channel.h"
#include "tests/support/test_support.h"

using quorin::core::StdioChannel;

namespace {

// The channel takes handles as int. Windows handles carry only 32 significant bits, so
// HandleToLong loses nothing, and INVALID_HANDLE_VALUE becomes the -1 that these tests pass for a
// missing handle.
int Int(HANDLE h) { return HandleToLong(h); }

// ASSERT_TRUE needs a void function, and a failure here leaves only Put, not the test that called
// it.
void Put(HANDLE pipe, const std::string& bytes) {
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
}

}  // namespace

TEST(StdioChannel, PipeIsPolledWithoutWaitingAndEndsWithTheLastLine) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    StdioChannel channel(Int(read), -1);
    EXPECT_TRUE(channel.InputIsPipe());
    EXPECT_EQ(channel.InputHandle(), Int(read));
    std::vector<std::string> lines;
    bool ended = false;
    const ULONGLONG start = ::GetTickCount64();
    // Poll adds to lines and never clears it, so the expected vector grows from call to call.
    channel.Poll(lines, ended);  // nothing waiting: returns at once
    EXPECT_LT(::GetTickCount64() - start, 1000u);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(ended);

    // One write covers three rules: the \r before \n is dropped, the empty line gives no entry,
    // and "meio" has no newline yet, so it is held back.
    Put(write, "um\r\n\ndois\nmeio");
    channel.Poll(lines, ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"um", "dois"}));
    EXPECT_FALSE(ended);
    ::CloseHandle(write);
    // With the writer closed no newline can come any more, so the held "meio" is handed over as
    // the last line in the same poll that reports the end.
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"um", "dois", "meio"}));
    EXPECT_EQ(channel.InputHandle(), -1);
    lines.clear();
    // Polling after the end is allowed: it reports the end again and does not repeat "meio".
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(lines.empty());
    ::CloseHandle(read);
}

TEST(StdioChannel, FileIsReadOneChunkAtATimeAndWritesGoOutWhole) {
    quorin::test::TempDir dir;
    const auto path = dir / "entrada.txt";
    ASSERT_TRUE(quorin::test::WriteFileBytes(path, "a\nb\n"));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    StdioChannel channel(Int(file), Int(write));
    EXPECT_FALSE(channel.InputIsPipe());
    // A file gives no handle to wait on, so InputHandle is -1 here even though the input is open.
    EXPECT_EQ(channel.InputHandle(), -1);
    std::vector<std::string> lines;
    bool ended = false;
    // The four bytes come in one read, but the end only shows on the next poll, when nothing is
    // left to read.
    channel.Poll(lines, ended);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(ended);
    channel.Poll(lines, ended);
    EXPECT_TRUE(ended);

    // The backslash and n inside the JSON text are two plain characters. The only real newlines
    // are the ones Write adds, one per call, so an empty line goes out as a lone newline: 10 + 1 +
    // 1 = 12 bytes.
    ASSERT_TRUE(channel.Write("{\"x\":\"\\n\"}"));
    ASSERT_TRUE(channel.Write(""));
    char buffer[64] = {};
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(read, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "{\"x\":\"\\n\"}\n\n");
    ::CloseHandle(file);
    ::CloseHandle(write);
    ::CloseHandle(read);
}

TEST(StdioChannel, MissingHandlesEndAtOnceAndAClosedReaderFailsTheWrite) {
    StdioChannel none(-1, -1);
    std::vector<std::string> lines;
    bool ended = false;
    none.Poll(lines, ended);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(none.Write("x"));

    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    ::CloseHandle(read);
    // The reading end is already closed, so the write must come back as false.
    StdioChannel channel(-1, Int(write));
    EXPECT_FALSE(channel.Write("para ninguem"));
    ::CloseHandle(write);
}

TEST(SystemMessage, NamesWindowsAndTheCodeInDecimal) {
    EXPECT_EQ(quorin::core::SystemMessage(ERROR_ACCESS_DENIED), "erro do Windows 5");
    EXPECT_EQ(quorin::core::SystemMessage(0), "erro do Windows 0");
}
