/*
 * Checks that WriteFileDurably leaves either the old file or the whole new one, and says which
 * through a result code. Content goes from the caller into a temporary beside the target, is
 * flushed to disk, and then replaces the target by a rename; the tests stop that path at each
 * stage. Code 2 means the folder, 3 the temporary's opening, writing or flushing, 4 the
 * replacement and 5 a writer that refused. Most tests therefore look at three things together: the
 * code, the target's bytes and the temporaries left in the folder. InjectWriteFailure arms a state
 * shared by all threads, so a test must not leave it set.
 */
#include "core/foundation/durable_write.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/foundation/file_sync.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using quorin::core::FileEncoding;
using quorin::core::InjectWriteFailure;
using quorin::core::WriteFileDurably;
using quorin::core::WriteFileReplacing;
using quorin::core::WriteResult;
using quorin::core::WriteStep;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

using quorin::test::TemporariesBeside;
using quorin::test::TemporaryOf;
using Names = std::vector<std::string>;

// u8string gives char8_t characters, which do not convert to std::string by themselves; they are
// copied one by one to compare with the UTF-8 path in a WriteResult.
std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

// Text puts a carriage return before every line feed, whatever the platform and whatever stands
// before it. Text that already has "\r\n" therefore ends up with "\r\r\n", so callers must hand
// over bare line feeds.
TEST(DurableWrite, EncodingDecidesLineEnds) {
    struct Case {
        // Both sides are std::string so a row can hold a zero byte; such rows give the length,
        // because a plain literal would be cut at the zero.
        std::string in;
        FileEncoding encoding;
        std::string out;
    };
    const Case cases[] = {
        {std::string("a\nb"), FileEncoding::Binary, std::string("a\nb")},
        {std::string("a\nb"), FileEncoding::Text, std::string("a\r\nb")},
        {std::string("a\r\nb"), FileEncoding::Text, std::string("a\r\r\nb")},
        {std::string("\n\n"), FileEncoding::Text, std::string("\r\n\r\n")},
        {std::string("x\0\ny", 4), FileEncoding::Text, std::string("x\0\r\ny", 5)},
        {std::string("\r"), FileEncoding::Text, std::string("\r")},
        {std::string(), FileEncoding::Text, std::string()},
        {std::string(), FileEncoding::Binary, std::string()},
        // Any value other than Binary is text.
        {std::string("a\n"), static_cast<FileEncoding>(7), std::string("a\r\n")},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path target = dir / "f.txt";
        // Each row writes over the result of the one before, so a short or empty content also
        // shows that nothing of the longer one remains.
        const WriteResult r = WriteFileDurably(target, c.in, c.encoding);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.path.empty());
        EXPECT_TRUE(r.message.empty());
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(ReadFileBytes(target), c.out);
        EXPECT_EQ(TemporariesBeside(target), Names{});
    }
}

TEST(DurableWrite, TextTranslationSurvivesLargeStreamedContent) {
    // Built from many small writes and single characters so both paths of the
    // translating buffer and the file buffer's refills are crossed.
    TempDir dir;
    // Filled inside the writer, next to the output it describes, so the comparison also relies on
    // the writer being run exactly once.
    std::string expected;
    const WriteResult r = WriteFileDurably(
        dir / "big.txt",
        [&](std::ostream& out, std::string&) {
            for (int i = 0; i < 20000; ++i) {
                out << "linha " << i << '\n';
                // One character at a time, then a block with a line feed in its middle: the five
                // bytes "ab\ncd" must come out as six.
                out.put('z');
                out.write("ab\ncd", 5);
                expected += "linha " + std::to_string(i) + "\r\nzab\r\ncd";
            }
            return true;
        },
        FileEncoding::Text);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(ReadFileBytes(dir / "big.txt"), expected);
}

// Neither a, b nor c exists at first. The second content is far shorter than the first, so writing
// into the old file without cutting it would leave 4995 old bytes behind "curto".
TEST(DurableWrite, CreatesTheFolderChainAndReplacesWholly) {
    TempDir dir;
    const fs::path target = dir / "a" / "b" / "c" / "mapa.scene";
    ASSERT_EQ(WriteFileDurably(target, std::string(5000, 'x'), FileEncoding::Binary).code, 0);
    ASSERT_EQ(WriteFileDurably(target, "curto", FileEncoding::Binary).code, 0);
    EXPECT_EQ(ReadFileBytes(target), "curto");
    EXPECT_EQ(TemporariesBeside(target), Names{});
}

// The content goes through a file named after the target and the process, so
// two programs saving one file never write into the same temporary.
TEST(DurableWrite, TheTemporaryIsNamedAfterTheTargetAndTheProcess) {
    TempDir dir;
    const fs::path target = dir / "mapa.scene";
    Names seen;
    ASSERT_EQ(WriteFileDurably(
                  target,
                  [&](std::ostream& out, std::string&) {
                      // Looked up while the writer runs, the only moment at which the temporary
                      // can be seen; before the first byte is written it already exists.
                      seen = TemporariesBeside(target);
                      out << "x";
                      return true;
                  },
                  FileEncoding::Binary)
                  .code,
              0);
    EXPECT_EQ(seen, Names{TemporaryOf(target).filename().string()});
    EXPECT_EQ(TemporariesBeside(target), Names{});
}

// What a killed or powered-off writer leaves is removed by the next write of
// the same target; a temporary whose process still runs may be a write under
// way and stays, and names that are not the target's temporaries stay too.
TEST(DurableWrite, LeftoversOfEndedWritersGoAndThoseOfRunningOnesStay) {
    // No system gives a process this number (Linux stops far below it,
    // Windows numbers are multiples of four).
    const std::string ended = "999999999";
#ifdef _WIN32
    const std::string self = std::to_string(::_getpid());
#else
    const std::string self = std::to_string(::getpid());
#endif
    struct Case {
        std::string name;
        // Whether the file must still be there after a write of x.bin.
        bool stays;
    };
    // A name goes only if it reads as x.bin's own temporary and its process has ended. An extra
    // ".tmp", letters in place of the number, a leading zero, a missing ending or another target
    // in front make it somebody else's file, which must not be deleted.
    std::vector<Case> cases = {
        {"x.bin.tmp", false},  // written by earlier versions
        {"x.bin." + ended + ".tmp", false},
        {"x.bin." + ended + "-3.tmp", false},
        {"x.bin." + self + "-7.tmp", true},  // this process may be writing it
        {"x.bin.tmp.tmp", true},
        {"x.bin.abc.tmp", true},
        {"x.bin.0" + ended + ".tmp", true},
        {"x.bin." + ended, true},
        {"y.bin." + ended + ".tmp", true},
        {"xx.bin." + ended + ".tmp", true},
    };
#ifndef _WIN32
    // The parent is a live process other than this one, so the rule cannot be met by comparing
    // with our own number alone.
    cases.push_back({"x.bin." + std::to_string(::getppid()) + ".tmp", true});
#endif
    // In a small folder and in one with as many names as a cache holds,
    // which is not listed again for every write.
    for (const int others : {0, 1000}) {
        SCOPED_TRACE(std::to_string(others) + " other names");
        TempDir dir;
        const fs::path target = dir / "x.bin";
        // None of these names belongs to a target under test; they only make the folder large.
        for (int i = 0; i < others; ++i) {
            ASSERT_TRUE(WriteFileBytes(dir / ("cozido" + std::to_string(i) + ".qrntex"), "c"));
        }
        for (const Case& c : cases) {
            ASSERT_TRUE(WriteFileBytes(dir / c.name, std::string(100, 'q')));
        }
        // A folder under an ended writer's name is nobody's temporary.
        fs::create_directories(dir / ("x.bin." + ended + "-2.tmp") / "dentro");
        // A leftover under this process's own name, from a process that had
        // its number before, is simply written over.
        ASSERT_TRUE(WriteFileBytes(TemporaryOf(target), std::string(100, 'q')));

        // This one write does all the cleaning checked below, and its success shows that leftovers
        // do not get in its way.
        ASSERT_EQ(WriteFileDurably(target, "ok", FileEncoding::Binary).code, 0);
        EXPECT_EQ(ReadFileBytes(target), "ok");
        for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
        EXPECT_TRUE(fs::is_directory(dir / ("x.bin." + ended + "-2.tmp")));
        // The leftover under our own name became this write's temporary and was then renamed to
        // the target, so no file of that name remains.
        EXPECT_FALSE(fs::exists(TemporaryOf(target)));

        // Another target's leftover that was there at the listing goes with
        // that target's next write.
        const fs::path second = dir / "y.bin";
        // The write of x.bin must have left this one alone, otherwise its absence after the next
        // write would say nothing.
        EXPECT_TRUE(fs::exists(dir / ("y.bin." + ended + ".tmp")));
        ASSERT_EQ(WriteFileDurably(second, "ok", FileEncoding::Binary).code, 0);
        EXPECT_FALSE(fs::exists(dir / ("y.bin." + ended + ".tmp")));
    }
}

// A name is the target, a dot, the process number, perhaps a dash and a counter, then ".tmp". The
// target must not be empty, the process runs from 1 to 4294967295, and the counter is refused as 1
// or with a leading zero. Reading goes from the end, as targets may hold dots, digits and dashes:
// "20260131-235958-00.scene.17-31.tmp" gives process 17.
TEST(DurableWrite, TemporaryNamesAreReadBackWithTheirTargetAndProcess) {
    struct Case {
        std::string name;
        bool read;
        std::string target;
        std::uint32_t process;
    };
    const Case cases[] = {
        {"mapa.scene.4242.tmp", true, "mapa.scene", 4242},
        {"mapa.scene.4242-2.tmp", true, "mapa.scene", 4242},
        {"20260131-235958-00.scene.17-31.tmp", true, "20260131-235958-00.scene", 17},
        {"editor.settings.4294967295.tmp", true, "editor.settings", 4294967295u},
        {"a.1.tmp", true, "a", 1},
        {"mapa.scene.tmp", false, "", 0},  // the bare form says no process
        {"mapa.scene.4242", false, "", 0},
        {"mapa.scene.4242-1.tmp", false, "", 0},
        {"mapa.scene.4242-02.tmp", false, "", 0},
        {"mapa.scene.04242.tmp", false, "", 0},
        {"mapa.scene.0.tmp", false, "", 0},
        {"mapa.scene.4294967296.tmp", false, "", 0},
        {"mapa.scene.-2.tmp", false, "", 0},
        {"mapa.scene.42a.tmp", false, "", 0},
        {"mapa.scene.4242-.tmp", false, "", 0},
        {"4242.tmp", false, "", 0},
        {".4242.tmp", false, "", 0},
        {".tmp", false, "", 0},
    };
    for (const Case& c : cases) {
        quorin::core::DurableTemporaryName read;
        EXPECT_EQ(quorin::core::ReadDurableTemporaryName(c.name, read), c.read) << c.name;
        // The fields mean something only after a successful read, so refused names are not
        // compared further.
        if (!c.read) continue;
        EXPECT_EQ(read.target, c.target) << c.name;
        EXPECT_EQ(read.process, c.process) << c.name;
    }
}

// Threads of one program writing one target at once each go through a
// temporary of their own as well.
TEST(DurableWrite, ThreadsWritingOneTargetEachLeaveAWholeContent) {
    TempDir dir;
    const fs::path target = dir / "editor.settings";
    constexpr int kThreads = 4;
    constexpr int kWrites = 30;
    std::vector<std::string> contents;
    // Each thread has a letter of its own, so a file with bytes of two writes, or with too few,
    // equals none of the four contents.
    for (int t = 0; t < kThreads; ++t) contents.push_back(std::string(64 * 1024, char('a' + t)));
    std::atomic<int> failures{0};
    std::atomic<int> refused{0};  // replaced while another thread read it (Windows)
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is taken by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined before anything is checked.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                const std::string& mine = contents[static_cast<std::size_t>(t)];
                const WriteResult r = WriteFileDurably(
                    target,
                    [&](std::ostream& out, std::string&) {
                        // 64 KiB is sixteen full blocks of 4096. The block size has to keep
                        // dividing the content, as the last write would otherwise read past its
                        // end.
                        for (std::size_t at = 0; at < mine.size(); at += 4096) {
                            out.write(mine.data() + at, 4096);
                        }
                        return true;
                    },
                    FileEncoding::Binary);
                // Code 4 is counted apart because only the check at the end knows whether this
                // platform allows a refused replace.
                if (r.code == 4) {
                    ++refused;
                } else if (r.code != 0) {
                    ++failures;
                }
                const std::optional<std::string> now = quorin::test::ReadOpenedFile(target);
                // Another thread may have replaced the file since, so the whole content of any
                // thread is right here. A file that could not be opened is no evidence either way
                // and is passed over.
                if (now && std::find(contents.begin(), contents.end(), *now) == contents.end()) {
                    ++torn;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
#ifdef _WIN32
    // Windows refuses a replace while another handle holds the file open; the
    // write says so and keeps the file whole.
    EXPECT_LT(refused.load(), kThreads * kWrites);
#else
    EXPECT_EQ(refused.load(), 0);
#endif
    EXPECT_EQ(TemporariesBeside(target), Names{});
}

// The folder chain cannot be made because a plain file stands in it. The message names just the
// file, for a person to read, while path carries the full target.
TEST(DurableWrite, ParentThatIsAFileGivesCode2) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "arquivo", "antes"));
    const fs::path target = dir / "arquivo" / "dentro.txt";
    const WriteResult r = WriteFileDurably(target, "x", FileEncoding::Binary);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "não foi possível criar a pasta de dentro.txt.");
    EXPECT_EQ(r.path, Utf8(target));
    EXPECT_EQ(ReadFileBytes(dir / "arquivo"), "antes");
}

// The writer gets an empty error text. What it puts there becomes the message, and if it leaves it
// empty a general one with the file's name is used. The bytes already streamed went to the
// temporary, which is removed.
TEST(DurableWrite, WriterRefusalGivesCode5AndLeavesTargetAlone) {
    TempDir dir;
    const fs::path target = dir / "cena.scene";
    ASSERT_TRUE(WriteFileBytes(target, "velho"));
    struct Case {
        std::string reason;
        std::string expected;
    };
    const Case cases[] = {
        {"", "o conteúdo de cena.scene não pôde ser produzido."},
        {"A cena tem objetos demais.", "A cena tem objetos demais."},
    };
    for (const Case& c : cases) {
        const WriteResult r = WriteFileDurably(
            target,
            [&](std::ostream& out, std::string& error) {
                EXPECT_TRUE(error.empty());
                out << "parcial";
                error = c.reason;
                return false;
            },
            FileEncoding::Text);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.message, c.expected);
        EXPECT_EQ(r.path, Utf8(target));
        EXPECT_EQ(ReadFileBytes(target), "velho");
        EXPECT_EQ(TemporariesBeside(target), Names{});
    }
}

// Arming a step makes the next write that reaches it fail there, with the code and message a real
// failure of that kind would give. The folder already exists when CreateFolder is armed, so that
// step counts as reached even with nothing to create.
TEST(DurableWrite, InjectedFailureAtEachStepFiresOnce) {
    struct Case {
        WriteStep step;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {WriteStep::CreateFolder, 2, "não foi possível criar a pasta de dados.bin."},
        {WriteStep::OpenTemporary, 3,
         "não foi possível gravar dados.bin (disco cheio ou pasta sem permissão)."},
        {WriteStep::WriteContent, 3,
         "não foi possível gravar dados.bin (disco cheio ou pasta sem permissão)."},
        {WriteStep::SyncContent, 3,
         "não foi possível gravar dados.bin no disco (o disco recusou a sincronização). O "
         "arquivo anterior foi preservado."},
        {WriteStep::ReplaceTarget, 4,
         "não foi possível substituir dados.bin; ele pode estar protegido contra escrita ou "
         "aberto em outro programa. O arquivo anterior foi preservado."},
    };
    TempDir dir;
    const fs::path target = dir / "sub" / "dados.bin";
    // Gives each failure an older content to preserve, which the messages for the flush and the
    // replacement promise.
    ASSERT_EQ(WriteFileDurably(target, "anterior", FileEncoding::Binary).code, 0);
    for (const Case& c : cases) {
        InjectWriteFailure(c.step);
        const WriteResult r = WriteFileDurably(target, "novo", FileEncoding::Binary);
        EXPECT_EQ(r.code, c.code) << static_cast<int>(c.step);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.path, Utf8(target));
        EXPECT_EQ(ReadFileBytes(target), "anterior");
        EXPECT_EQ(TemporariesBeside(target), Names{});
    }
    // Nothing is armed anew here, so success shows that the last injected failure was used up by
    // the write that hit it.
    ASSERT_EQ(WriteFileDurably(target, "novo", FileEncoding::Binary).code, 0);
    EXPECT_EQ(ReadFileBytes(target), "novo");
}

TEST(DurableWrite, ArmedStepWaitsForAWriteThatReachesIt) {
    TempDir dir;
    InjectWriteFailure(WriteStep::SyncContent);
    // A refused write stops before the flush, so the armed step stays armed.
    EXPECT_EQ(
        WriteFileDurably(
            dir / "a", [](std::ostream&, std::string&) { return false; }, FileEncoding::Binary)
            .code,
        5);
    // Nothing was armed again after the refused write, so the 3 here comes from the step armed at
    // the start, and the 0 that follows shows it is now spent.
    EXPECT_EQ(WriteFileDurably(dir / "b", "x", FileEncoding::Binary).code, 3);
    EXPECT_EQ(WriteFileDurably(dir / "c", "x", FileEncoding::Binary).code, 0);
    // Disarms in any case, so a failed expectation above cannot make a write in some later test
    // fail.
    InjectWriteFailure(WriteStep::None);
}

// The step is armed by this thread and met by others, so it is shared and must be taken in one
// atomic move. A separate look and reset could let two of the eight threads both fail.
TEST(DurableWrite, ArmedStepFiresInExactlyOneOfManyThreads) {
    TempDir dir;
    InjectWriteFailure(WriteStep::WriteContent);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const fs::path target = dir / ("t" + std::to_string(t));
            // Separate targets keep the threads from disturbing each other, so the injected
            // failure is the only reason for a code other than zero.
            if (WriteFileDurably(target, "x", FileEncoding::Binary).code != 0) ++failures;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 1);
}

TEST(DurableWrite, TemporaryThatCannotBeOpenedGivesCode3) {
    TempDir dir;
    const fs::path target = dir / "alvo.txt";
    ASSERT_TRUE(WriteFileBytes(target, "velho"));
    // The write neither removes the folder nor picks another name; it gives up before the target
    // is touched.
    fs::create_directory(TemporaryOf(target));  // a folder squats on the temporary name
    const WriteResult r = WriteFileDurably(target, "novo", FileEncoding::Binary);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.message, "não foi possível gravar alvo.txt (disco cheio ou pasta sem permissão).");
    EXPECT_EQ(ReadFileBytes(target), "velho");
}

// Windows has no file size limit to make a write fall short.
#ifndef _WIN32
TEST(DurableWrite, ARealShortWriteIsCaughtInBothEncodings) {
    // A file size limit makes write(2) fail the way a full disk does, even for root.
    TempDir dir;
    const fs::path target = dir / "cheio.txt";
    ASSERT_TRUE(WriteFileBytes(target, "velho"));
    // 400001 bytes, and one more as text, well above the limit of 65536 set below, so both
    // encodings run into it.
    const std::string big = std::string(200000, 'a') + "\n" + std::string(200000, 'b');
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
    // special rights.
    rlimit small = before;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const WriteResult binary = WriteFileDurably(target, big, FileEncoding::Binary);
    const WriteResult text = WriteFileDurably(target, big, FileEncoding::Text);
    // Put back before the expectations, so neither the test's own output nor later tests work
    // under the small limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    for (const WriteResult& r : {binary, text}) {
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.message,
                  "não foi possível gravar cheio.txt (disco cheio ou pasta sem permissão).");
    }
    EXPECT_EQ(ReadFileBytes(target), "velho");
    EXPECT_EQ(TemporariesBeside(target), Names{});
}
#endif

// The content is written in full and fails only at the rename, since a file cannot take the place
// of a folder with something in it. The temporary must still be cleaned up.
TEST(DurableWrite, TargetThatIsAFolderCannotBeReplaced) {
    TempDir dir;
    const fs::path target = dir / "ocupado";
    ASSERT_TRUE(WriteFileBytes(target / "dentro.txt", "fica"));
    const WriteResult r = WriteFileDurably(target, "novo", FileEncoding::Binary);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.message,
              "não foi possível substituir ocupado; ele pode estar protegido contra escrita ou "
              "aberto em outro programa. O arquivo anterior foi preservado.");
    EXPECT_EQ(TemporariesBeside(target), Names{});
    EXPECT_EQ(ReadFileBytes(target / "dentro.txt"), "fica");
}

// Holds the file's name, so a test that compares with it must call its target alvo.txt.
const char* const kProtected =
    "não foi possível substituir alvo.txt; ele pode estar protegido contra escrita ou aberto em "
    "outro programa. O arquivo anterior foi preservado.";

// Renaming needs only the folder's rights; a file without any write bit is
// still the person's protection, and is refused even to root (this process,
// when the suite runs as root), as Windows refuses a read-only file.
TEST(DurableWrite, ATargetWithoutAnyWriteBitIsLeftAsItIs) {
    for (const fs::perms mode :
         {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
          fs::perms::owner_read}) {
        TempDir dir;
        const fs::path target = dir / "alvo.txt";
        ASSERT_TRUE(WriteFileBytes(target, "velho"));
        // Sets exactly these bits instead of adding to the ones the file was created with, so no
        // write bit remains.
        fs::permissions(target, mode, fs::perm_options::replace);
        const WriteResult r = WriteFileDurably(target, "novo", FileEncoding::Binary);
        EXPECT_EQ(r.code, 4);
        EXPECT_EQ(r.message, kProtected);
        EXPECT_EQ(ReadFileBytes(target), "velho");
        EXPECT_EQ(TemporariesBeside(target), Names{});
#ifndef _WIN32
        // Only checked here because Windows keeps a read-only mark and not the separate bits for
        // owner, group and others.
        EXPECT_EQ(static_cast<int>(fs::status(target).permissions() & fs::perms::mask),
                  static_cast<int>(mode));
#endif
        // Given back before dir goes out of scope, as a read-only file can resist deletion on
        // Windows.
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    }
}

#ifndef _WIN32
// What a person may not write stays as it is, bytes and rights, and what they
// may write keeps the rights they gave it; a new file is made as before.
TEST(DurableWrite, TheUsersRightsOnTheTargetDecideAndAreKept) {
    // The folder lets the user rename in every row, so what decides is the target's own mode and
    // owner. In "de outro usuário" the mode 0644 gives a stranger only reading, and the write is
    // refused.
    struct Case {
        const char* what;
        mode_t mode;  // the target's mode before the write; 0 for no target
        bool theirs;  // the ordinary user owns it (else root, as sudo leaves it)
        bool replaced;
        // An existing target passes its mode on to the file that replaces it: 0666 stays 0666
        // although the umask would take bits away. Only a new file follows the umask.
        mode_t after;
    };
    const Case cases[] = {
        {"somente leitura", 0444, true, false, 0444},
        {"só o dono lê", 0400, true, false, 0400},
        {"de outro usuário", 0644, false, false, 0644},
        {"privado", 0600, true, true, 0600},
        {"o grupo lê", 0640, true, true, 0640},
        {"todos escrevem", 0666, true, true, 0666},
        {"novo", 0, true, true, 0644},
    };
    const quorin::test::OrdinaryUser user = quorin::test::TheOrdinaryUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can leave a file that belongs to someone else.
        if (!c.theirs && !user.switches) continue;
        const quorin::test::UserFolder folder;
        const fs::path target = folder / "alvo.txt";
        if (c.mode != 0) {
            ASSERT_TRUE(WriteFileBytes(target, "velho"));
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            if (c.theirs) {
                quorin::test::HandToOrdinaryUser(target);
            } else {
                // Owner and group both become root, so the user falls under the rights for others.
                ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
            }
        }
        // The umask is fixed inside the call so the "novo" row does not depend on who runs the
        // suite: 0666 without 022 is 0644.
        quorin::test::RunAsOrdinaryUser([&] {
            ::umask(022);
            const WriteResult r = WriteFileDurably(target, "novo", FileEncoding::Binary);
            if (c.replaced) {
                EXPECT_EQ(r.code, 0) << r.message;
            } else {
                EXPECT_EQ(r.code, 4);
                EXPECT_EQ(r.message, kProtected);
            }
            EXPECT_EQ(TemporariesBeside(target), Names{});
        });
        // Read after the switch back, since a mode such as 0400 or 0600 would keep some readers
        // out.
        EXPECT_EQ(ReadFileBytes(target), c.replaced ? "novo" : "velho");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type that st_mode also carries and keeps the twelve permission
        // bits.
        EXPECT_EQ(st.st_mode & 07777, c.after);
        // A replaced target is a file the user has just made and so belongs to them. Only the
        // refused file of root keeps owner 0.
        EXPECT_EQ(st.st_uid, c.theirs || c.replaced ? user.uid : 0u);
    }
}
#endif

// An exception is not turned into a result code: it passes through to the caller. It skips the
// cleanup that a refusal gets, but comes before the rename, so the target keeps its content.
TEST(DurableWrite, WriterExceptionReachesTheCallerAndTargetIsUntouched) {
    TempDir dir;
    const fs::path target = dir / "t.txt";
    ASSERT_TRUE(WriteFileBytes(target, "velho"));
    EXPECT_THROW(WriteFileDurably(
                     target,
                     [](std::ostream& out, std::string&) -> bool {
                         out << "meio";
                         throw std::runtime_error("falhou");
                     },
                     FileEncoding::Binary),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(target), "velho");
    // The cut temporary stays until the next write of the target takes its name.
    EXPECT_EQ(TemporariesBeside(target), Names{TemporaryOf(target).filename().string()});
    // The same process asks for the same temporary name, so this write takes over the cut file and
    // renames it away.
    ASSERT_EQ(WriteFileDurably(target, "novo", FileEncoding::Binary).code, 0);
    EXPECT_EQ(ReadFileBytes(target), "novo");
    EXPECT_EQ(TemporariesBeside(target), Names{});
}

// A bare name has an empty parent path, which must not be taken for a folder that has to be
// created.
TEST(DurableWrite, TargetWithoutFolderGoesToTheWorkingFolder) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    const WriteResult r = WriteFileDurably("solto.txt", "a\n", FileEncoding::Text);
    // The working folder belongs to the whole process, so it goes back at once, before dir is
    // removed and before other tests use relative paths.
    fs::current_path(before);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ReadFileBytes(dir / "solto.txt"), "a\r\n");
}

// The short form writes as Binary, since the line feed comes back unchanged. It touches the error
// text only on failure, so callers must not take an old text there for a new error.
TEST(WriteFileReplacing, ReducesTheResultToABool) {
    TempDir dir;
    std::string error = "intocado";
    EXPECT_TRUE(WriteFileReplacing(dir / "r.bin", "a\nb", error));
    EXPECT_EQ(error, "intocado");
    EXPECT_EQ(ReadFileBytes(dir / "r.bin"), "a\nb");

    ASSERT_TRUE(WriteFileBytes(dir / "f", ""));
    EXPECT_FALSE(WriteFileReplacing(dir / "f" / "g.bin", "x", error));
    EXPECT_EQ(error, "não foi possível criar a pasta de g.bin.");
}

// These are the steps under WriteFileDurably, called directly. They report failure as false and do
// not throw.
TEST(FileSync, SyncAndReplaceReportMissingThings) {
    using namespace quorin::core::platform;
    TempDir dir;
    EXPECT_FALSE(SyncFile(dir / "nao_existe"));
    EXPECT_FALSE(SyncDirectory(dir / "nao_existe"));
    EXPECT_TRUE(SyncDirectory(dir.Path()));
    // The empty path is what a target without a folder has as its parent, so it has to be
    // accepted.
    EXPECT_TRUE(SyncDirectory(fs::path()));
    ASSERT_TRUE(WriteFileBytes(dir / "novo", "n"));
    ASSERT_TRUE(WriteFileBytes(dir / "velho", "v"));
    EXPECT_TRUE(SyncFile(dir / "novo"));
    // With the source missing, the destination must keep its content: nothing may be removed ahead
    // of the rename.
    EXPECT_FALSE(ReplaceDurably(dir / "ausente", dir / "velho"));
    EXPECT_EQ(ReadFileBytes(dir / "velho"), "v");
    // The replacement is a move: the destination takes the new content and the source name is
    // gone, which is why a finished write leaves no temporary.
    EXPECT_TRUE(ReplaceDurably(dir / "novo", dir / "velho"));
    EXPECT_EQ(ReadFileBytes(dir / "velho"), "n");
    EXPECT_FALSE(fs::exists(dir / "novo"));
}
