// A child editing a partitioned world through a world session is killed with
// SIGKILL at random moments of its saves, checkpoints and memory relief. The
// world reopened after each kill must hold, in every cell and in the features,
// the saved state or a newer checkpoint or relief copy: never an older state,
// and never a shell from one round with features from another.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "authoring/service/inspection/world_session.h"
#include "tests/authoring/service/inspection/world_session_fixture.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace quorin::authoring::test {
namespace {

namespace fs = std::filesystem;
using core::partition::CellKey;

constexpr CellKey Cells[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void SleepMicroseconds(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) != 0) {
    }
}

// Starts the child and returns its process id.
pid_t Start(const fs::path& world, const fs::path& ready, const fs::path& progress, int first,
            int rounds) {
    const std::string a = world.string(), b = ready.string(), c = progress.string();
    const std::string d = std::to_string(first), e = std::to_string(rounds);
    char* argv[] = {const_cast<char*>(QUORIN_SESSION_CHILD),
                    const_cast<char*>(a.c_str()),
                    const_cast<char*>(b.c_str()),
                    const_cast<char*>(c.c_str()),
                    const_cast<char*>(d.c_str()),
                    const_cast<char*>(e.c_str()),
                    nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, QUORIN_SESSION_CHILD, nullptr, nullptr, argv, environ), 0);
    return child;
}

// The newest round that a finished save or checkpoint reached, as the child wrote it.
int Progress(const fs::path& progress) {
    std::ifstream in(progress);
    int saved = 0, checkpoint = 0;
    in >> saved >> checkpoint;
    return std::max(saved, checkpoint);
}

int Marker(const std::string& name) { return name.empty() ? 0 : std::stoi(name); }

// The rounds the reopened world shows: one per cell, then the shell's and
// the features' own.
std::vector<int> Reopened(core::jobs::Scheduler& scheduler, const fs::path& world,
                          std::string& notes) {
    WorldSession session(scheduler);
    const core::Error e = session.Open(world, notes);
    EXPECT_TRUE(e.Ok()) << e.message;
    std::vector<int> rounds;
    for (const CellKey key : Cells) {
        std::string error;
        const auto cell = session.streamer.LoadNow(key, &error);
        EXPECT_TRUE(cell != nullptr || error.empty()) << error;
        int round = 0;
        if (cell != nullptr) {
            for (const core::SceneObject& o : cell->scene.objects) round = Marker(o.name);
        }
        rounds.push_back(round);
    }
    const core::partition::WorldFeatures& f = session.streamer.Store().features;
    rounds.push_back(f.shell.name == "Mundo" ? 0 : Marker(f.shell.name));
    rounds.push_back(f.waterfalls.empty() ? 0 : static_cast<int>(f.waterfalls.front().yaw));
    return rounds;
}

TEST(WorldSessionCrash, KilledEditsReopenAsSavedOrNewerNeverOlderOrMixed) {
    quorin::test::TempDir dir;
    const fs::path world = dir.Path() / "mundo.qrnworld";
    MakeWorld(world, 2);
    const fs::path ready = dir.Path() / "pronto";
    const fs::path progress = dir.Path() / "progresso";
    core::jobs::Scheduler scheduler;

    // How long a round takes here, from a child left to finish three rounds.
    const auto timing = std::chrono::steady_clock::now();
    pid_t child = Start(world, ready, progress, 1, 3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "o filho falhou sozinho";
    const long perRound = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - timing)
                                                .count() /
                                            3);
    int floor = Progress(progress);
    ASSERT_EQ(floor, 3);  // rounds 1 and 2 checkpointed, round 3 saved

    std::mt19937 random(20261218);
    std::uniform_int_distribution<long> delay(0, std::max(50000L, 5 * perRound));
    int kills = 0;
    for (int run = 1; run <= 40; ++run) {
        fs::remove(ready);
        fs::remove(progress);
        const int first = run * 24;
        child = Start(world, ready, progress, first, 20);
        for (int wait = 0; wait < 40000 && !fs::exists(ready); ++wait) SleepMicroseconds(500);
        SleepMicroseconds(delay(random));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "o filho falhou sozinho na rodada " << run;
        kills += WIFSIGNALED(status) ? 1 : 0;
        floor = std::max(floor, Progress(progress));

        std::string notes;
        const std::vector<int> rounds = Reopened(scheduler, world, notes);
        for (std::size_t i = 0; i < rounds.size(); ++i) {
            EXPECT_GE(rounds[i], floor) << "rodada " << run << ", posicao " << i << "\n" << notes;
            EXPECT_LT(rounds[i], first + 20) << "rodada " << run << ", posicao " << i;
        }
        EXPECT_EQ(rounds[4], rounds[5]) << "casca e features de rodadas diferentes\n" << notes;
        if (HasFailure()) break;
    }
    EXPECT_GT(kills, 0);
}

}  // namespace
}  // namespace quorin::authoring::test

#endif
