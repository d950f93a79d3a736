// An editor killed in the middle of writing the brush presets or a heightmap
// export leaves the old file or the new one, never a torn or missing file: a
// child process writes in a loop through the editor's own write path, two
// contents in turn, and is killed with SIGKILL at varying moments.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/terrain/brush_presets.h"
#include "tests/studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
namespace fs = std::filesystem;

// From a fifth of a millisecond, where a kill lands in the first writes,
// to 20 ms, where it lands after many.
constexpr int kDelaysMicros[] = {200,  300,  450,  650,  900,   1300,  1800,
                                 2500, 3500, 5000, 7000, 10000, 14000, 20000};

// The table run `rounds` times, each time a little later, so that the kills
// fall on every part of a write and not always on the same few.
std::vector<int> KillDelays(int rounds) {
    std::vector<int> delays;
    for (int round = 0; round < rounds; ++round) {
        for (int micros : kDelaysMicros) delays.push_back(micros + round * 41);
    }
    return delays;
}

// Runs `write(i)` for i = 0, 1, 2... in a child until it is killed after
// `micros`; returns when the child is gone.
template <typename Write>
void KillWhileWriting(int micros, Write write) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int i = 0;; ++i) write(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    ::kill(pid, SIGKILL);
    int state = 0;
    ::waitpid(pid, &state, 0);
    EXPECT_TRUE(WIFSIGNALED(state)) << "the writer stopped by itself";
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sixteen presets whose names carry `tag`, so that the two lists differ on
// every line and a file cut anywhere matches neither.
std::vector<BrushPreset> Presets(char tag, float radius) {
    std::vector<BrushPreset> list(16);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].name = std::string(24, tag) + std::to_string(i);
        list[i].tool = static_cast<int>(i % 10);
        list[i].radius = radius + static_cast<float>(i);
    }
    return list;
}

TEST(TerrainInterruptedWrites, TheBrushPresetsFileIsOldOrNew) {
    test::TempDir dir;
    const fs::path file = dir / "maps" / "brushes.settings";
    fs::create_directories(file.parent_path());
    MapEditor editor;
    ASSERT_TRUE(editor.LoadBrushPresets(file));
    const std::vector<BrushPreset> lists[] = {Presets('a', 2.0f), Presets('b', 30.0f)};
    editor.terrain.presets = lists[0];
    ASSERT_TRUE(editor.StoreBrushPresets()) << editor.status;
    const std::string whole[] = {WriteBrushPresets(lists[0]), WriteBrushPresets(lists[1])};
    ASSERT_NE(whole[0], whole[1]);
    for (int micros : KillDelays(4)) {
        KillWhileWriting(micros, [&](int i) {
            editor.terrain.presets = lists[i % 2];
            editor.StoreBrushPresets();
        });
        ASSERT_TRUE(fs::exists(file)) << micros << " µs: the file is gone";
        const std::string text = FileBytes(file);
        EXPECT_TRUE(text == whole[0] || text == whole[1])
            << micros << " µs: " << text.size() << " bytes, neither list whole";
        // And the editor's next start reads one of the lists back.
        MapEditor restarted;
        ASSERT_TRUE(restarted.LoadBrushPresets(file)) << micros << " µs: " << restarted.status;
        ASSERT_EQ(restarted.terrain.presets.size(), 16u) << micros;
        const char tag = restarted.terrain.presets[0].name[0];
        EXPECT_TRUE(tag == 'a' || tag == 'b') << micros;
        EXPECT_EQ(restarted.terrain.presets[15].name[0], tag) << micros;
    }
}

// A 129-sample map whose relief rises along x, or along z when `across`.
qc::Scene SlopedScene(bool across) {
    qc::Scene scene = qc::BlankScene("Encosta", 128.0f, 128.0f, false);
    qc::Terrain& t = scene.terrain;
    t.width = t.depth = 128.0f;
    t.samples = 129;
    t.legacyField = false;
    std::vector<float> heights(129u * 129u);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const std::size_t step = across ? i / 129 : i % 129;
        heights[i] = -3.0f + 0.2f * static_cast<float>(step);
    }
    t.heights = std::move(heights);
    t.AdvanceRevision();
    return scene;
}

TEST(TerrainInterruptedWrites, AHeightmapExportIsOldOrNew) {
    test::TempDir dir;
    qc::World worlds[] = {qc::World(test::ScratchPaths(dir)), qc::World(test::ScratchPaths(dir))};
    worlds[0].document.Reset(SlopedScene(false));
    worlds[1].document.Reset(SlopedScene(true));
    MapEditor editor;
    // The two files whole, written once each where the test reads them.
    std::string whole[2];
    for (int k = 0; k < 2; ++k) {
        const fs::path one = dir / ("inteiro-" + std::to_string(k) + ".png");
        ASSERT_TRUE(editor.ExportReliefHeightmap(worlds[k], one)) << editor.status;
        whole[k] = FileBytes(one);
    }
    ASSERT_NE(whole[0], whole[1]);
    const fs::path file = dir / "mundo-heightmap.png";
    ASSERT_TRUE(editor.ExportReliefHeightmap(worlds[0], file)) << editor.status;
    // Encoding takes most of each export, so the kills that land inside the
    // write are few, and there are more rounds.
    for (int micros : KillDelays(16)) {
        KillWhileWriting(micros, [&](int i) { editor.ExportReliefHeightmap(worlds[i % 2], file); });
        ASSERT_TRUE(fs::exists(file)) << micros << " µs: the file is gone";
        const std::string bytes = FileBytes(file);
        EXPECT_TRUE(bytes == whole[0] || bytes == whole[1])
            << micros << " µs: " << bytes.size() << " bytes of " << whole[0].size()
            << ", neither export whole";
    }
}

}  // namespace
}  // namespace quorin::editor
