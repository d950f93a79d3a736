/*
 * Checks that reading a file whole takes regular files up to a size limit and turns everything
 * else into a state instead of blocking or returning partial data. The reading tests build one
 * file or object of each sort and expect the text reader, the byte reader and the inspection to
 * agree on its state. The head reader is tried beside them, as it reads a few bytes of a file of
 * any size. The refusal tests then turn states into the sentences shown to the user, including the
 * cause when permissions are in the way.
 */
#include "core/foundation/regular_file.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using quorin::core::FileRead;
using quorin::core::FileReadRefusal;
using quorin::core::FileReadState;
using quorin::core::InspectRegularFile;
using quorin::core::ReadRegularFile;
using quorin::core::ReadRegularFileHead;
using quorin::core::SizeLimitText;
using quorin::core::UnreadableCause;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

// The limit is inclusive: a file of exactly 65536 bytes is read, one of 65537 is TooLarge.
constexpr std::uint64_t kLimit = 64 * 1024;

TEST(ReadRegularFile, TakesRegularFilesUpToTheLimitOnly) {
    TempDir dir;
    const fs::path small = dir / "pequeno.settings";
    // The length is given because the text holds a zero byte after 26 characters, where a plain C
    // string would end. All 29 bytes, the carriage return included, must come back unchanged.
    ASSERT_TRUE(WriteFileBytes(small, std::string("lembrar 1\r\nprojeto C:\\Jogo\0x\n", 29)));
    const fs::path exact = dir / "exato.settings";
    ASSERT_TRUE(WriteFileBytes(exact, "a"));
    quorin::test::ResizeFile(exact, kLimit);
    // A readable line, then a sparse run of zeros: read whole it would pass.
    const fs::path over = dir / "grande.settings";
    ASSERT_TRUE(WriteFileBytes(over, "lembrar 1\n"));
    quorin::test::ResizeFile(over, kLimit + 1);
    const fs::path empty = dir / "vazio.settings";
    ASSERT_TRUE(WriteFileBytes(empty, ""));
    fs::create_directories(dir / "pasta.settings");

    // size is what the caller receives, not what lies on disk: a refused file gives no bytes, even
    // one that is too large.
    struct Case {
        fs::path file;
        FileReadState state;
        std::size_t size;
    };
    const Case cases[] = {
        {small, FileReadState::Read, 29},
        {exact, FileReadState::Read, kLimit},
        {empty, FileReadState::Read, 0},
        {over, FileReadState::TooLarge, 0},
        {dir / "pasta.settings", FileReadState::NotRegular, 0},
        {dir / "nada.settings", FileReadState::Missing, 0},
        {dir / "nada" / "x.settings", FileReadState::Missing, 0},
        {fs::path(), FileReadState::Missing, 0},
    };
    for (const Case& c : cases) {
        // One pass per path through all three entry points, so a caller may inspect first and read
        // later without meeting a different verdict.
        const FileRead read = ReadRegularFile(c.file, kLimit);
        EXPECT_EQ(read.state, c.state) << c.file;
        EXPECT_EQ(read.bytes.size(), c.size) << c.file;
        EXPECT_EQ(read.Ok(), c.state == FileReadState::Read) << c.file;
        EXPECT_EQ(InspectRegularFile(c.file, kLimit), c.state) << c.file;
        // Holds a byte beforehand, so the size of 0 expected on a refusal shows that the vector is
        // emptied and not left with old data.
        std::vector<unsigned char> bytes{'x'};
        EXPECT_EQ(quorin::core::ReadRegularFileBytes(c.file, kLimit, bytes), c.state) << c.file;
        EXPECT_EQ(bytes.size(), c.size) << c.file;
    }
    EXPECT_EQ(ReadRegularFile(small, kLimit).bytes,
              std::string("lembrar 1\r\nprojeto C:\\Jogo\0x\n", 29));
    // Growing the file filled it with zeros, so the byte after a is a real zero byte and must be
    // kept.
    EXPECT_EQ(ReadRegularFile(exact, kLimit).bytes.substr(0, 2), std::string("a\0", 2));
    std::vector<unsigned char> bytes;
    ASSERT_EQ(quorin::core::ReadRegularFileBytes(small, kLimit, bytes), FileReadState::Read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string("lembrar 1\r\nprojeto C:\\Jogo\0x\n", 29));

    // The head of a file of any size, and never more than asked.
    const FileRead head = ReadRegularFileHead(over, 4);
    EXPECT_EQ(head.state, FileReadState::Read);
    // The same file is TooLarge for a full read; the head has no such limit.
    EXPECT_EQ(head.bytes, "lemb");
    // Asking for more than the file holds is no error: 100 requested, 29 returned.
    EXPECT_EQ(ReadRegularFileHead(small, 100).bytes.size(), 29u);
    EXPECT_EQ(ReadRegularFileHead(dir / "pasta.settings", 4).state, FileReadState::NotRegular);
}

#ifndef _WIN32
TEST(ReadRegularFile, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    const fs::path fifo = dir / "maps" / "launcher.settings";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    FileRead read;
    // Opening a FIFO for reading normally waits until someone opens it for writing. The helper
    // reports whether the call came back, so a blocking read shows up as a failed expectation.
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return ReadRegularFile(fifo, kLimit); }, read))
        << "the read waited for a writer";
    EXPECT_EQ(read.state, FileReadState::NotRegular);
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return ReadRegularFileHead(fifo, 4); }, read))
        << "the head's read waited for a writer";
    EXPECT_EQ(read.state, FileReadState::NotRegular);
    // Starts as Read, the one state that must not come back, so a call that never stored its
    // result cannot pass.
    FileReadState bytesState = FileReadState::Read;
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return quorin::core::ReadRegularFileBytes(fifo, kLimit, bytes); }, bytesState))
        << "the byte read waited for a writer";
    EXPECT_EQ(bytesState, FileReadState::NotRegular);
    // Called without the helper, after the reads above have shown that a FIFO is recognised
    // without waiting.
    EXPECT_EQ(InspectRegularFile(fifo, kLimit), FileReadState::NotRegular);
    // A device is refused the same way, and never opened.
    EXPECT_EQ(ReadRegularFile("/dev/zero", kLimit).state, FileReadState::NotRegular);
    // Through a link, the file it names is judged.
    fs::create_symlink(fifo, dir / "ligado.settings");
    EXPECT_EQ(ReadRegularFile(dir / "ligado.settings", kLimit).state, FileReadState::NotRegular);
}

TEST(ReadRegularFile, AFileThatCannotBeOpenedIsUnreadable) {
    // Permission bits do not stop the superuser, so with them cleared the read would succeed and
    // the expectation below would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    TempDir dir;
    const fs::path file = dir / "fechado.settings";
    ASSERT_TRUE(WriteFileBytes(file, "lembrar 1\n"));
    fs::permissions(file, fs::perms::none);
    EXPECT_EQ(ReadRegularFile(file, kLimit).state, FileReadState::Unreadable);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}
#else
TEST(ReadRegularFile, APipeIsRefusedWithoutWaitingForAWriter) {
    // The process id keeps two test runs on the same machine from claiming the same pipe name.
    const std::wstring name =
        L"\\\\.\\pipe\\quorin-arquivo-comum-" + std::to_wstring(::GetCurrentProcessId());
    // The pipe has its server end here but nothing is ever written to it, so a reader that opened
    // it and asked for data would wait.
    HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const FileRead read = ReadRegularFile(fs::path(name), kLimit);
    // Only success is ruled out; which refusal a pipe gets is left open, unlike the NUL device
    // below, which must be NotRegular.
    EXPECT_NE(read.state, FileReadState::Read);
    EXPECT_TRUE(read.bytes.empty());
    ::CloseHandle(pipe);
    EXPECT_EQ(ReadRegularFile(fs::path(L"NUL"), kLimit).state, FileReadState::NotRegular);
}
#endif

TEST(FileReadRefusal, NamesTheFileAndWhy) {
    // The path has a folder in front, yet the messages carry only the last part,
    // launcher.settings.
    const fs::path file = fs::path("maps") / "launcher.settings";
    struct Case {
        FileReadState state;
        const char* why;
        std::string expected;
    };
    // why is added after a colon when it is not empty. Read and Missing give no sentence, so a
    // caller can take an empty text as nothing to report.
    const Case cases[] = {
        {FileReadState::NotRegular, "",
         "O launcher.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) "
         "e não foi lido."},
        {FileReadState::TooLarge, "", "O launcher.settings tem mais de 1 MiB e não foi lido."},
        {FileReadState::TooLarge, "tem poucas linhas",
         "O launcher.settings tem mais de 1 MiB e não foi lido: tem poucas linhas."},
        {FileReadState::Unreadable, "", "O launcher.settings não pôde ser lido."},
        {FileReadState::Read, "", ""},
        {FileReadState::Missing, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileReadRefusal(file, c.state, 1024 * 1024, c.why), c.expected);

    EXPECT_EQ(SizeLimitText(16 * 1024 * 1024), "16 MiB");
    EXPECT_EQ(SizeLimitText(256 * 1024), "256 KiB");
    // The largest unit that divides the size evenly is used. 1536 KiB is 1.5 MiB, so it stays in
    // KiB and no fraction is printed.
    EXPECT_EQ(SizeLimitText(1536 * 1024), "1536 KiB");
    EXPECT_EQ(SizeLimitText(100), "100 bytes");
    EXPECT_EQ(SizeLimitText(1), "1 byte");
}

#ifndef _WIN32
// A file or folder a sudo run left behind is intact: the words say that this
// user may not read it, not that it is broken; a readable one has no cause.
TEST(FileReadRefusal, SaysThatAUserMayNotReadWhatASudoRunLeft) {
    quorin::test::UserFolder place;
    const fs::path readable = place / "legivel.settings";
    const fs::path locked = place / "trancado.settings";
    const fs::path folder = place / "pasta";
    ASSERT_TRUE(WriteFileBytes(readable, "a\n"));
    ASSERT_TRUE(WriteFileBytes(locked, "b\n"));
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFileBytes(folder / "dentro.settings", "c\n"));
    quorin::test::HandToOrdinaryUser(place.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(locked);
    // Takes away access to the folder itself, which also shuts off dentro.settings inside it
    // although that file's own permissions are untouched.
    quorin::test::MakeUnreadableToOrdinaryUser(folder);
    quorin::test::RunAsOrdinaryUser([&] {
        struct Case {
            fs::path file;
            FileReadState state;
            std::string cause;
            std::string refusal;
        };
        // A path behind a closed folder must come out as Unreadable, not Missing: the user is told
        // of the permission and not that the file is gone. The closed folder itself is still
        // NotRegular, and its sentence leaves out the cause that UnreadableCause reports.
        const Case cases[] = {
            {locked, FileReadState::Unreadable, "sem permissão de leitura",
             "O trancado.settings não pôde ser lido: sem permissão de leitura."},
            // Behind a folder this user may not enter.
            {folder / "dentro.settings", FileReadState::Unreadable, "sem permissão de leitura",
             "O dentro.settings não pôde ser lido: sem permissão de leitura."},
            {folder, FileReadState::NotRegular, "sem permissão de leitura",
             "O pasta não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e não foi "
             "lido."},
            {readable, FileReadState::Read, "", ""},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(ReadRegularFile(c.file, kLimit).state, c.state) << c.file;
            EXPECT_EQ(UnreadableCause(c.file), c.cause) << c.file;
            // No why is passed, so the cause in the sentence is found by FileReadRefusal itself
            // from the path. It has to run as the same user as the read, or the file would look
            // readable.
            EXPECT_EQ(FileReadRefusal(c.file, c.state, kLimit), c.refusal) << c.file;
        }
    });
}
#endif

}  // namespace
