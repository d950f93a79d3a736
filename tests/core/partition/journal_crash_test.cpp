// A child process saves a world over and over and is killed with SIGKILL at
// random moments; each time, recovery must give one whole save, never a mix.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "tests/core/partition/world_state.h"
#include "tests/support/test_support.h"

extern char** environ;

using namespace quorin::core::partition;
namespace fs = std::filesystem;

namespace {

void SleepMicroseconds(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) != 0) {
    }
}

// The state every file of the world agrees on, or a failure.
std::uint64_t WholeState(const fs::path& world) {
    WorldManifest m;
    std::string error;
    std::ifstream in(world / "world.qrnworld", std::ios::binary);
    EXPECT_TRUE(ReadManifest(in, m, error)) << error;
    const std::uint64_t state = m.revision;
    for (const CellEntry& e : m.cells) {
        const std::string bytes =
            quorin::test::ReadFileBytes(world / "cells" / (CellName(e.key) + ".scene"));
        EXPECT_EQ(Sha256Hex(bytes), e.sha256) << CellName(e.key) << " no estado " << state;
        EXPECT_EQ(e.revision, state);
    }
    EXPECT_EQ(quorin::test::ReadFileBytes(world / "world.scene"),
              quorin::test::StateFileText(state, "world.scene"));
    return state;
}

}  // namespace

TEST(JournalCrash, KilledSavesRecoverToOneWholeSave) {
    quorin::test::TempDir dir;
    const fs::path world = dir.Path() / "mundo";
    ASSERT_EQ(CommitFiles(world, quorin::test::StateFiles(0)).code, 0);

    // Kills must land both inside saves and after whole ones, so the window
    // they fall in follows how long a save takes here: under the sanitizers
    // on a loaded machine a save with its syncs can take many times longer
    // than on a quiet one.
    const auto timing = std::chrono::steady_clock::now();
    constexpr std::uint64_t kTimedSaves = 3;
    for (std::uint64_t state = 1; state <= kTimedSaves; ++state) {
        ASSERT_EQ(CommitFiles(world, quorin::test::StateFiles(state)).code, 0);
    }
    const long perSave = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - timing)
                                               .count() /
                                           kTimedSaves);

    std::mt19937 random(20261216);
    std::uniform_int_distribution<long> delay(0, std::max(60000L, 4 * perSave));
    std::uint64_t last = kTimedSaves;
    int recoveredJournals = 0;
    int finished = 0;
    for (int run = 0; run < 60; ++run) {
        const std::string folder = world.string();
        const std::string ready = (dir.Path() / "pronto").string();
        fs::remove(ready);
        char* argv[] = {const_cast<char*>(QUORIN_SAVE_CHILD), const_cast<char*>(folder.c_str()),
                        const_cast<char*>(ready.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, QUORIN_SAVE_CHILD, nullptr, nullptr, argv, environ), 0);
        for (int wait = 0; wait < 20000 && !fs::exists(ready); ++wait) SleepMicroseconds(500);
        SleepMicroseconds(delay(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "o filho falhou sozinho na rodada " << run;

        RecoveryReport report;
        const auto e = RecoverJournal(world, report);
        ASSERT_EQ(e.code, 0) << e.message;
        recoveredJournals += report.finished + report.discarded;
        finished += report.finished;
        EXPECT_FALSE(fs::exists(world / "journal"));
        const std::uint64_t state = WholeState(world);
        EXPECT_GE(state, last) << "rodada " << run;
        last = state;
        if (HasFailure()) break;
    }
    std::printf("save medido: %ld us; saves: %llu, journals recuperados: %d (terminados %d)\n",
                perSave, static_cast<unsigned long long>(last), recoveredJournals, finished);
    // The kills must have landed inside saves, or the test proved nothing.
    EXPECT_GT(recoveredJournals, 0);
    EXPECT_GT(last, kTimedSaves);
}

// The longest save there is, killed while it moves its files into place: its
// COMMIT is far longer than a small save's, and recovery must still read it
// back and finish every move.
TEST(JournalCrash, KilledWhileMovingTheLongestSaveRecoversEveryFile) {
    const auto files = quorin::test::QuotedFiles();
    bool killedWhileMoving = false;
    for (int attempt = 0; attempt < 3 && !killedWhileMoving; ++attempt) {
        quorin::test::TempDir dir;
        const fs::path world = dir.Path() / "mundo";
        const std::string folder = world.string();
        const std::string ready = (dir.Path() / "pronto").string();
        char* argv[] = {const_cast<char*>(QUORIN_SAVE_CHILD), const_cast<char*>(folder.c_str()),
                        const_cast<char*>(ready.c_str()), const_cast<char*>("aspas"), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, QUORIN_SAVE_CHILD, nullptr, nullptr, argv, environ), 0);
        // The first target appears only once every file is staged and the COMMIT
        // is written; the kill then lands among thousands of moves.
        const fs::path first = world / files.front().path;
        int status = 0;
        pid_t ended = 0;
        while (!fs::exists(first) && (ended = waitpid(child, &status, WNOHANG)) == 0) {
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "o filho falhou sozinho";
        const fs::path commit = world / "journal" / "1" / "COMMIT";
        killedWhileMoving = fs::exists(commit) && !fs::exists(world / "world.qrnworld");
        if (!killedWhileMoving) continue;  // the save ended before the kill

        // Larger than the 2,102,272 bytes recovery once took as its limit.
        EXPECT_GT(fs::file_size(commit), 2102272u);
        int alreadyMoved = 0;
        for (const auto& f : files) alreadyMoved += fs::exists(world / f.path) ? 1 : 0;
        RecoveryReport report;
        const auto e = RecoverJournal(world, report);
        ASSERT_EQ(e.code, 0) << e.message;
        EXPECT_EQ(report.finished, 1);
        EXPECT_EQ(report.discarded, 0);
        EXPECT_EQ(report.moved + alreadyMoved, static_cast<int>(files.size()));
        EXPECT_FALSE(fs::exists(world / "journal"));
        int wrong = 0;
        for (const auto& f : files) {
            if (quorin::test::ReadFileBytes(world / f.path) != f.contents && wrong++ == 0) {
                ADD_FAILURE() << "nao recuperado: " << f.path;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(killedWhileMoving) << "nenhuma morte caiu entre as trocas de arquivos";
}
