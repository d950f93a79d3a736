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
#include <random>
#include <set>
#include <thread>

#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "studio/backups.h"
#include "studio/editor_session.h"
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

}  // namespace
}  // namespace quorin::editor
