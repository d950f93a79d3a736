// A process killed (SIGKILL) at random instants while it saves a map over and
// over with backups: the map always loads and holds one of the texts saved,
// every listed copy is whole, and no half-written file is listed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "studio/documents/backups.h"
#include "studio/documents/editor_session.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A map heavy enough that a save takes a while: many objects.
qc::Scene Heavy(const std::string& name) {
    qc::Scene scene = qc::BlankScene(name, 128.0f, 128.0f, false);
    for (int i = 0; i < 400; ++i) {
        qc::SceneObject o;
        o.id = scene.nextId++;
        o.name = "Caixa " + std::to_string(i);
        o.asset = "caixa";
        o.x = static_cast<float>(i % 20) * 2.0f - 20.0f;
        o.z = static_cast<float>(i / 20) * 2.0f - 20.0f;
        scene.objects.push_back(o);
    }
    return scene;
}

TEST(SaveCrashTest, AKilledSaveLeavesTheOldOrTheNewMap) {
    test::TempDir dir;
    const fs::path map = dir / "maps" / "ilha.scene";
    const std::string names[3] = {"Original", "Primeira", "Segunda"};
    std::set<std::string> texts;
    for (const std::string& n : names) texts.insert(qc::SceneText(Heavy(n)));
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_TRUE(qc::SaveScene(map, Heavy(names[0])));
    std::mt19937 random(64);
    std::set<std::string> seen;
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            EditorSession session;
            qc::SceneDocument document;
            qc::Scene scenes[2] = {Heavy(names[1]), Heavy(names[2])};
            // The kill is timed from the first save on, not from start-up.
            const char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(1);
            for (int i = 0;; ++i) {
                document.Replace(scenes[i % 2]);
                session.Save(document, map, true);
            }
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 600));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        qc::Scene loaded;
        ASSERT_TRUE(qc::LoadScene(map, loaded)) << "round " << round;
        EXPECT_EQ(texts.count(Read(map)), 1u) << "round " << round;
        seen.insert(Read(map));
        const std::vector<fs::path> copies = Backups(map);
        // A kill between a new copy and the trimming leaves one over the ten;
        // the next save trims it.
        EXPECT_LE(copies.size(), 11u);
        for (const fs::path& copy : copies) {
            EXPECT_EQ(texts.count(Read(copy)), 1u) << copy;
        }
    }
    // The kills did land among saves, not all before the first one.
    EXPECT_GE(seen.size(), 2u);
    EXPECT_FALSE(Backups(map).empty());
}

// Kills swept across the steps of one save (the copy of the previous map, its
// folder sync, the new map's temporary file, flush and rename): after each,
// the copies that survived keep their bytes through the next save and through
// an edit of the map in place by another program, so no copy is left sharing
// the map's file.
TEST(SaveCrashTest, CopiesLeftByAKilledSaveKeepTheirBytesThroughLaterSaves) {
    constexpr int kKillMicros[] = {0,    100,  200,  300,  450,  600,  800,  1000,  1300,
                                   1700, 2200, 2800, 3500, 4500, 6000, 8000, 11000, 15000};
    test::TempDir dir;
    const fs::path map = dir / "maps" / "ilha.scene";
    const std::string names[4] = {"Original", "Primeira", "Segunda", "Terceira"};
    std::set<std::string> texts;
    for (const std::string& n : names) texts.insert(qc::SceneText(Heavy(n)));
    ASSERT_TRUE(qc::SaveScene(map, Heavy(names[0])));
    qc::SceneDocument document;
    for (const int micros : kKillMicros) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            EditorSession session;
            qc::SceneDocument own;
            qc::Scene scenes[2] = {Heavy(names[1]), Heavy(names[2])};
            // The kill is timed from the first save on, not from start-up.
            const char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(1);
            for (int i = 0;; ++i) {
                own.Replace(scenes[i % 2]);
                session.Save(own, map, true);
            }
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(texts.count(Read(map)), 1u) << micros << " us";
        std::map<fs::path, std::string> kept;
        for (const fs::path& copy : Backups(map)) {
            kept[copy] = Read(copy);
            EXPECT_EQ(texts.count(kept[copy]), 1u) << copy;
        }
        // The editor saves once more, then another program rewrites the map
        // where it lies.
        EditorSession session;
        document.Replace(Heavy(names[3]));
        ASSERT_TRUE(session.Save(document, map, true).saved) << micros << " us";
        ASSERT_TRUE(test::WriteFileBytes(map, "mexido por outro programa"));
        for (const fs::path& copy : Backups(map)) {
            const auto before = kept.find(copy);
            if (before != kept.end()) {
                EXPECT_EQ(Read(copy), before->second) << copy;
            }
            EXPECT_EQ(texts.count(Read(copy)), 1u) << copy;
            EXPECT_FALSE(fs::equivalent(copy, map)) << copy;
        }
        // The next round starts from a map the editor wrote.
        ASSERT_TRUE(qc::SaveScene(map, Heavy(names[0])));
    }
}

}  // namespace
}  // namespace quorin::editor
