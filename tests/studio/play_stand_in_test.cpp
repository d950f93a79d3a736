// The stand-in runtime the replay suites lean on: its recordings come from the
// engine's simulation of the map and its verification re-simulates them, so
// a tampered input, digest or map must be caught where it happens.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "core/platform/play_process.h"
#include "core/runtime/replay_report.h"
#include "core/scene/scene_file.h"
#include "studio/editor_state.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

#ifndef _WIN32
class StandInMatch : public ::testing::Test {
protected:
    StandInMatch() {
        fs::create_directories(dir / "maps");
        fs::create_directories(dir / "replays");
        map = dir / "maps" / "pilha.scene";
        EXPECT_TRUE(qc::SaveScene(map, Pile(0.0f)));
    }
    // Crates dropped on one another, the lowest id first.
    static qc::Scene Pile(float shift) {
        qc::Scene scene = qc::BlankScene("Pilha", 64.0f, 64.0f, false);
        for (int i = 0; i < 4; ++i) {
            qc::SceneObject o;
            o.id = scene.nextId++;
            o.asset = "caixa";
            o.body = qc::SceneObject::BodyDynamic;
            o.x = 0.3f * static_cast<float>(i) + shift;
            o.y = 0.5f + 1.2f * static_cast<float>(i);
            scene.objects.push_back(o);
        }
        return scene;
    }
    // The scripted player: the lowest dynamic object.
    static int Player() {
        for (const qc::SceneObject& o : Pile(0.0f).objects) {
            if (o.body == qc::SceneObject::BodyDynamic) return o.id;
        }
        return 0;
    }
    int Run(const std::vector<std::string>& arguments, int ticks = 300) {
        test::ScopedEnv count("QUORIN_PLAY_TICKS", std::to_string(ticks));
        qc::PlayProcess play;
        std::string error;
        EXPECT_TRUE(play.Start(QUORIN_PLAY_STAND_IN, arguments, error, true)) << error;
        EXPECT_TRUE(play.Wait(60000));
        return play.exitCode;
    }
    fs::path Record(const std::string& name) {
        const fs::path replay = dir / "replays" / (name + ".qrnreplay");
        EXPECT_EQ(Run(ReplaySession::RecordArguments(map, replay)), 0);
        return replay;
    }
    qc::ReplayReport Verify(const fs::path& replay) {
        const fs::path report = dir / "relatorio.txt";
        fs::remove(report);
        const int code = Run({"--reproduzir", replay.string(), "--relatorio", report.string()});
        qc::ReplayReport read;
        std::string problem;
        EXPECT_TRUE(qc::ReadReplayReport(report, read, problem)) << problem;
        EXPECT_EQ(code, read.ExitCode());
        return read;
    }
    // Replaces the value after "key=" up to the line's end (or its first
    // space when `first` is set).
    static void Edit(std::string& text, const std::string& key, const std::string& value,
                     bool first = false) {
        const std::size_t at = ("\n" + text).find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t from = at + key.size() + 1;
        const std::size_t to = text.find(first ? ' ' : '\n', from);
        text.replace(from, to - from, value);
    }

    test::TempDir dir;
    fs::path map;
};

TEST_F(StandInMatch, RecordingsFollowTheSimulationOfTheMap) {
    const std::string a = test::ReadFileBytes(Record("a"));
    const std::string b = test::ReadFileBytes(Record("b"));
    // The same map and script give the same match, byte for byte.
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("\nmapa=" + map.string() + "\n"), std::string::npos);
    // The bodies fall and get pushed: the per-tick sums keep changing.
    std::set<std::string> sums;
    std::size_t at = 0;
    while ((at = a.find("\nt", at + 1)) != std::string::npos) {
        sums.insert(a.substr(a.find(' ', at) + 1, 16));
    }
    EXPECT_GT(sums.size(), 200u);
    // Another starting pose of one crate is another match.
    ASSERT_TRUE(qc::SaveScene(map, Pile(0.5f)));
    EXPECT_NE(test::ReadFileBytes(Record("c")), a);
}

TEST_F(StandInMatch, VerificationReSimulatesAndFindsEachTamper) {
    const fs::path replay = Record("partida");
    const std::string recorded = test::ReadFileBytes(replay);
    const qc::ReplayReport ok = Verify(replay);
    EXPECT_EQ(ok.verdict, qc::ReplayVerdict::Ok);
    EXPECT_EQ(ok.ticks, 300u);
    EXPECT_EQ(ok.checkpoints, 5u);

    struct Case {
        const char* what;
        std::function<void(std::string&)> tamper;
        qc::ReplayVerdict verdict;
        std::uint64_t tick, previous;
    };
    const Case cases[] = {
        // A push that was not played moves the match from that tick on.
        {"entrada", [](std::string& t) { Edit(t, "t130", "2", true); }, qc::ReplayVerdict::Diverged,
         130, 120},
        {"soma do tick", [](std::string& t) { Edit(t, "t45", "0 0000000000000000"); },
         qc::ReplayVerdict::Diverged, 45, 0},
        {"checkpoint", [](std::string& t) { Edit(t, "c180", "12345"); },
         qc::ReplayVerdict::Diverged, 180, 120},
        {"cortada", [](std::string& t) { t.erase(t.find("\nt201=")); }, qc::ReplayVerdict::NotRun,
         0, 0},
        {"outra simulacao", [](std::string& t) { Edit(t, "simulacao", "quorin-substituto-0"); },
         qc::ReplayVerdict::Version, 0, 0},
        {"sem ticks", [](std::string& t) { Edit(t, "ticks", "muitos"); },
         qc::ReplayVerdict::Invalid, 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = recorded;
        c.tamper(text);
        const fs::path changed = dir / "replays" / "mexida.qrnreplay";
        ASSERT_TRUE(test::WriteFileBytes(changed, text));
        const qc::ReplayReport report = Verify(changed);
        EXPECT_EQ(report.verdict, c.verdict) << c.what;
        EXPECT_EQ(report.tick, c.tick) << c.what;
        EXPECT_EQ(report.previousTick, c.previous) << c.what;
        if (c.verdict == qc::ReplayVerdict::Diverged) {
            ASSERT_EQ(report.differences.size(), 1u) << c.what;
            EXPECT_EQ(report.differences[0].entity, static_cast<std::uint64_t>(Player())) << c.what;
            EXPECT_NE(report.differences[0].recorded, report.differences[0].obtained) << c.what;
        }
    }
    EXPECT_EQ(Verify(replay).verdict, qc::ReplayVerdict::Ok);

    // The map is re-simulated, not trusted: moved, the match diverges at once;
    // gone, the replay needs what the project lacks.
    ASSERT_TRUE(qc::SaveScene(map, Pile(0.5f)));
    const qc::ReplayReport moved = Verify(replay);
    EXPECT_EQ(moved.verdict, qc::ReplayVerdict::Diverged);
    EXPECT_EQ(moved.tick, 1u);
    fs::remove(map);
    const qc::ReplayReport gone = Verify(replay);
    EXPECT_EQ(gone.verdict, qc::ReplayVerdict::Resources);
    EXPECT_EQ(gone.resources, (std::vector<std::string>{"pilha.scene"}));
}
#endif

}  // namespace
}  // namespace quorin::editor
