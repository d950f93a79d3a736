// Two programs saving one file at the same moment, as two editors on one map
// do, or every program writing its settings when a logout ends them all at
// once. The test program runs itself twice as the two writers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;
using quorin::core::FileEncoding;
using quorin::core::WriteFileDurably;
using quorin::core::WriteResult;
using quorin::test::ReadFileBytes;
using quorin::test::ScopedEnv;
using quorin::test::TempDir;

namespace {

constexpr int kRounds = 1000;
constexpr int kPieces = 8;
constexpr std::size_t kPieceSize = 2048;
constexpr const char* kTargetVariable = "QUORIN_DURABLE_RACE_TARGET";
constexpr const char* kWriterVariable = "QUORIN_DURABLE_RACE_WRITER";

// Writer w's content for round r: one line naming both, then that line again
// and again, so a cut, a mixture or an older round shows at once.
std::string Content(int writer, int round) {
    char line[32];
    std::snprintf(line, sizeof line, "escritor %d rodada %04d\n", writer, round);
    const std::string piece(line);
    std::string text;
    text.reserve(kPieces * kPieceSize);
    while (text.size() + piece.size() <= kPieces * kPieceSize) text += piece;
    text.resize(kPieces * kPieceSize, '.');
    return text;
}

// The writer and round of a whole content; false for anything else.
bool Identify(const std::string& bytes, int& writer, int& round) {
    if (std::sscanf(bytes.c_str(), "escritor %d rodada %d", &writer, &round) != 2) return false;
    return writer >= 0 && writer <= 1 && round >= 0 && round < kRounds &&
           bytes == Content(writer, round);
}

// What one writer saw: per round the write's code and the content found in
// the target right after it (-1 when it was not one whole content, kUnopened
// when the target could not be opened).
constexpr int kUnopened = -2;
struct Round {
    int code = -1;
    int seenWriter = -1;
    int seenRound = -1;
};

fs::path LogOf(const fs::path& marks, int writer) {
    return marks / ("rodadas" + std::to_string(writer) + ".txt");
}

std::vector<Round> ReadLog(const fs::path& file) {
    std::vector<Round> rounds;
    std::ifstream in(file);
    Round r;
    while (in >> r.code >> r.seenWriter >> r.seenRound) rounds.push_back(r);
    return rounds;
}

fs::path ThisProgram() {
#ifdef _WIN32
    wchar_t name[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, name, 32768);
    return fs::path(std::wstring(name, n));
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

// Starts this program running only the writer below; the environment it
// inherits says which writer it is.
#ifdef _WIN32
using Child = intptr_t;
Child StartWriter() {
    const std::wstring program = ThisProgram().wstring();
    const std::wstring quoted = L"\"" + program + L"\"";
    const wchar_t* argv[] = {quoted.c_str(), L"--gtest_filter=DurableWriteRace.OneWriter", nullptr};
    return ::_wspawnv(_P_NOWAIT, program.c_str(), argv);
}
bool EndedWell(Child child) {
    int status = -1;
    if (child == -1 || ::_cwait(&status, child, 0) == -1) return false;
    return status == 0;
}
#else
using Child = pid_t;
Child StartWriter() {
    const std::string program = ThisProgram().string();
    std::string filter = "--gtest_filter=DurableWriteRace.OneWriter";
    char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}
bool EndedWell(Child child) {
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

}  // namespace

// One of the two writers; it runs only as a child of the test below.
TEST(DurableWriteRace, OneWriter) {
    const char* targetText = std::getenv(kTargetVariable);
    const char* writerText = std::getenv(kWriterVariable);
    if (targetText == nullptr || writerText == nullptr) {
        GTEST_SKIP() << "só roda como um dos dois escritores";
    }
    const std::string target = targetText;
    const std::string which = writerText;
    const int writer = std::atoi(which.c_str());
    const fs::path file = quorin::core::PathFromUtf8(target);
    const fs::path marks = file.parent_path().parent_path() / "marcas";

    // Both start writing together: each marks itself ready and waits for the other.
    ASSERT_TRUE(quorin::test::WriteFileBytes(marks / ("pronto" + which), "x"));
    const fs::path other = marks / ("pronto" + std::to_string(1 - writer));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(other)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "o outro escritor não começou";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<Round> rounds(kRounds);
    for (int r = 0; r < kRounds; ++r) {
        const std::string content = Content(writer, r);
        // In pieces, as the programs stream a map, so the other writer has
        // room to come in between.
        const WriteResult result = WriteFileDurably(
            file,
            [&](std::ostream& out, std::string&) {
                for (int p = 0; p < kPieces; ++p) {
                    out.write(content.data() + p * kPieceSize,
                              static_cast<std::streamsize>(kPieceSize));
                }
                return true;
            },
            FileEncoding::Binary);
        rounds[r].code = result.code;
        const std::optional<std::string> now = quorin::test::ReadOpenedFile(file);
        int w = -1;
        int seen = -1;
        if (!now) {
            rounds[r].seenWriter = kUnopened;
        } else if (Identify(*now, w, seen)) {
            rounds[r].seenWriter = w;
            rounds[r].seenRound = seen;
        }
    }
    std::ostringstream log;
    for (const Round& r : rounds)
        log << r.code << ' ' << r.seenWriter << ' ' << r.seenRound << '\n';
    ASSERT_TRUE(quorin::test::WriteFileBytes(LogOf(marks, writer), log.str()));
}

TEST(DurableWriteRace, TwoProgramsWritingOneFileLeaveOneWholeContent) {
    TempDir dir;
    const fs::path folder = dir / "mapas";
    const fs::path target = folder / "mundo.scene";
    const fs::path marks = dir / "marcas";
    fs::create_directories(folder);
    fs::create_directories(marks);

    Child children[2];
    {
        const std::u8string name = target.u8string();
        ScopedEnv targetSet(kTargetVariable, std::string(name.begin(), name.end()));
        for (int w = 0; w < 2; ++w) {
            ScopedEnv writerSet(kWriterVariable, std::to_string(w));
            children[w] = StartWriter();
        }
    }

    // A third program's view while they write: nothing yet, or one whole content.
    int looks = 0;
    int torn = 0;
    const fs::path done = LogOf(marks, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(fs::exists(LogOf(marks, 0)) && fs::exists(done)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (!fs::exists(target, ec)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const std::optional<std::string> now = quorin::test::ReadOpenedFile(target);
        if (!now) continue;
        int w = -1;
        int r = -1;
        ++looks;
        if (!Identify(*now, w, r)) ++torn;
    }
    const bool ended[2] = {EndedWell(children[0]), EndedWell(children[1])};
    ASSERT_TRUE(ended[0] && ended[1]);
    EXPECT_EQ(torn, 0) << "de " << looks << " leituras";

    const std::vector<Round> logs[2] = {ReadLog(LogOf(marks, 0)), ReadLog(LogOf(marks, 1))};
    ASSERT_EQ(logs[0].size(), static_cast<std::size_t>(kRounds));
    ASSERT_EQ(logs[1].size(), static_cast<std::size_t>(kRounds));
    std::map<int, int> failures;  // code -> count, over both writers
    int succeeded[2] = {0, 0};
    int mixed = 0;     // a reported success that left other bytes
    int notWhole = 0;  // the target right after a write was not whole
    for (int w = 0; w < 2; ++w) {
        for (int r = 0; r < kRounds; ++r) {
            const Round& round = logs[w][static_cast<std::size_t>(r)];
            if (round.seenWriter == -1) ++notWhole;
            if (round.code != 0) {
                ++failures[round.code];
                continue;
            }
            ++succeeded[w];
            if (round.seenWriter < 0) continue;
            // Right after a success the target holds this write's content,
            // unless the other writer has since put in one of its own, whose
            // write then succeeded too.
            if (round.seenWriter == w) {
                if (round.seenRound != r) ++mixed;
            } else if (logs[round.seenWriter][static_cast<std::size_t>(round.seenRound)].code !=
                       0) {
                ++mixed;
            }
        }
    }
    EXPECT_EQ(notWhole, 0);
    EXPECT_EQ(mixed, 0);
    int w = -1;
    int r = -1;
    EXPECT_TRUE(Identify(ReadFileBytes(target), w, r));
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path() != target) left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
#ifdef _WIN32
    // Windows refuses a replace while another program holds the file open
    // (here to read it); that write says so and keeps the file whole.
    for (const auto& [code, count] : failures) EXPECT_EQ(code, 4) << count << " vezes";
    EXPECT_GT(succeeded[0], 0);
    EXPECT_GT(succeeded[1], 0);
#else
    // Nothing in two whole writes can make one of them fail.
    EXPECT_EQ(failures, (std::map<int, int>{}));
    EXPECT_EQ(succeeded[0] + succeeded[1], 2 * kRounds);
#endif
}
