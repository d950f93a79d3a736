// An editor killed (SIGKILL) in the middle of rewriting a map's saved views,
// an asset package's collision shape, the favourite assets or the graphics
// profile leaves the old text or the new one, whole, under the file's own
// name: a child process writes in a loop and is killed at varying moments,
// and after every kill the file is read back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/manifest.h"
#include "core/gpu_assets/library_scan.h"
#include "core/platform/project_paths.h"
#include "core/render/quality_profile.h"
#include "studio/documents/item_list.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_settings.h"
#include "studio/viewport/camera_bookmarks.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

// From inside the first write to many writes in: each kill lands at another
// step of a write (temporary file, flush, rename, folder sync).
constexpr int kKillMicros[] = {200,  300,  450,  600,  800,  1000,  1300,  1700,  2200,
                               2800, 3500, 4500, 6000, 8000, 10000, 12500, 15000, 20000};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder other than `file` and the temporary the durable
// write leaves beside it when it is cut short ("<file>.<process>.tmp").
std::vector<std::string> Strangers(const fs::path& folder, const std::string& file) {
    const std::vector<std::string> cut = test::TemporariesBeside(folder / file);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != file && std::find(cut.begin(), cut.end(), name) == cut.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// Runs `write(i)` for i = 0, 1, 2... in a child until it is killed after
// `micros`; false when the child ended any other way than by the kill.
template <typename Write>
bool KillWhileWriting(int micros, Write write) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        for (int i = 0;; ++i) write(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

ViewportCamera Camera(Vector3 target, float yaw, float pitch, float distance, bool flying,
                      bool orthographic, int view) {
    ViewportCamera camera;
    camera.target = target;
    camera.yaw = yaw;
    camera.pitch = pitch;
    camera.distance = distance;
    camera.flying = flying;
    camera.eye = {target.x + 3.25f, target.y + 7.5f, target.z - 1.125f};
    camera.orthographic = orthographic;
    camera.view = view;
    return camera;
}

TEST(InterruptedWrites, TheSavedViewsFileIsOldOrNew) {
    test::TempDir dir;
    const fs::path map = dir / "maps" / "ilha.scene";
    const fs::path file = CameraBookmarksPath(map);
    MapEditor editor;
    editor.mapPath = map;
    editor.LoadBookmarks();
    // All nine slots filled, so every rewrite carries the longest file.
    for (int slot = 1; slot <= 9; ++slot) {
        const float f = static_cast<float>(slot);
        editor.camera = Camera({f * 11.5f, f, -f * 7.25f}, 0.1f * f, -0.9f + 0.2f * f, 12.0f * f,
                               slot % 2 == 0, slot % 3 == 0, slot % 5);
        editor.SaveBookmark(slot);
    }
    // Slot 1 alternates between two views that differ in every value.
    const ViewportCamera cameras[2] = {
        Camera({-120.5f, 4.0f, 88.25f}, -2.5f, 1.25f, 2500.0f, true, false, 2),
        Camera({0.000123f, -9.0f, 1.0e-3f}, 3.0f, -1.5f, 1.5f, false, true, 4)};
    std::string texts[2];
    for (int k : {0, 1}) {
        editor.camera = cameras[k];
        editor.SaveBookmark(1);
        ASSERT_EQ(editor.status, "Vista 1 guardada. Shift 1 volta a ela.");
        texts[k] = Read(file);
    }
    ASSERT_NE(texts[0], texts[1]);
    const std::set<std::string> whole(std::begin(texts), std::end(texts));

    for (int micros : kKillMicros) {
        SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
        ASSERT_TRUE(KillWhileWriting(micros, [&](int i) {
            editor.camera = cameras[i % 2];
            editor.SaveBookmark(1);
        }));
        ASSERT_TRUE(fs::is_regular_file(file));
        const std::string text = Read(file);
        EXPECT_EQ(whole.count(text), 1u) << text.size() << " bytes:\n" << text;
        EXPECT_EQ(Strangers(file.parent_path(), file.filename().string()),
                  std::vector<std::string>{});
        // The editor entering the map again reads the whole file, not a leftover.
        MapEditor again;
        again.mapPath = map;
        again.LoadBookmarks();
        EXPECT_TRUE(again.bookmarksReadable);
        EXPECT_EQ(WriteCameraBookmarks(again.bookmarks), text);
        // The next save takes the place of whatever the kill left behind.
        editor.camera = cameras[0];
        editor.SaveBookmark(1);
        EXPECT_EQ(editor.status, "Vista 1 guardada. Shift 1 volta a ela.");
        EXPECT_EQ(Read(file), texts[0]);
        EXPECT_EQ(test::TemporariesBeside(file), std::vector<std::string>{});
    }
}

TEST(InterruptedWrites, AnAssetsCollisionShapeIsOldOrNew) {
    test::TempDir dir;
    const fs::path library = dir / "biblioteca";
    const fs::path manifestPath = library / "Pedras" / "pedra" / qc::kPackageManifestName;
    qc::Manifest manifest;
    manifest.header = "QUORIN_ASSET_1";
    manifest.Set("tipo", "objeto");
    manifest.Set("id", "pedra");
    manifest.Set("nome", "Pedra");
    manifest.Set("colisao", "caixa");
    // A long value makes each write take a while, so kills land inside writes.
    manifest.Set("descricao", std::string(40000, 'p'));
    manifest.Set("tamanho", 2.5f);
    ASSERT_TRUE(qc::SaveManifest(manifestPath, manifest));

    qc::AssetLibrary assets;
    assets.SetFolders(library, dir / "arvores", dir.Path());
    qc::SceneAsset entry;
    entry.id = "pedra";
    entry.name = "Pedra";
    entry.manifestPath = manifestPath;
    assets.entries.push_back(entry);

    // The call the inspector's collision rows make, with two shapes in turn.
    const qc::AssetCollision kinds[2] = {qc::kCollisionMesh, qc::kCollisionCircle};
    const char* const ids[2] = {"malha", "circulo"};
    std::string texts[2];
    for (int k : {0, 1}) {
        ASSERT_TRUE(assets.SetObjectCollision(0, kinds[k]));
        texts[k] = Read(manifestPath);
    }
    ASSERT_NE(texts[0], texts[1]);

    for (int micros : kKillMicros) {
        SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
        ASSERT_TRUE(
            KillWhileWriting(micros, [&](int i) { assets.SetObjectCollision(0, kinds[i % 2]); }));
        ASSERT_TRUE(fs::is_regular_file(manifestPath));
        const std::string text = Read(manifestPath);
        const int k = text == texts[0] ? 0 : text == texts[1] ? 1 : -1;
        EXPECT_GE(k, 0) << text.size() << " bytes";
        qc::Manifest back;
        ASSERT_TRUE(qc::LoadManifest(manifestPath, back));
        if (k >= 0) EXPECT_EQ(back.Text("colisao", ""), ids[k]);
        EXPECT_EQ(back.Text("descricao", "").size(), 40000u);
        EXPECT_EQ(Strangers(manifestPath.parent_path(), qc::kPackageManifestName),
                  std::vector<std::string>{});
        // A library scan finds the one package by its manifest, never a leftover.
        EXPECT_EQ(qc::ScanLibrary(library).manifests, std::vector<fs::path>{manifestPath});
        // The next write takes the place of whatever the kill left behind.
        ASSERT_TRUE(assets.SetObjectCollision(0, kinds[0]));
        EXPECT_EQ(Read(manifestPath), texts[0]);
        EXPECT_EQ(test::TemporariesBeside(manifestPath), std::vector<std::string>{});
        EXPECT_EQ(assets.entries[0].collision, qc::kCollisionMesh);
    }
}

TEST(InterruptedWrites, TheFavouritesFileIsOldOrNew) {
    test::TempDir dir;
    const fs::path maps = dir / "maps";
    const fs::path file = maps / "assets-favoritos.settings";
    MapEditor editor;
    ASSERT_TRUE(editor.LoadAssetLists(maps));
    ASSERT_EQ(editor.library.favouritesPath, file);
    // 255 long ids, with the characters the list escapes, so each rewrite is
    // long enough for kills to land inside it; the star of one more asset
    // then turns on and off, and the file holds 255 or 256 ids in turn.
    for (int i = 0; i < 255; ++i) {
        editor.library.favourites.push_back("pedra\"" + std::to_string(i) + "\\" +
                                            std::string(400, 'p'));
    }
    const std::string star = "arvore \"alta\" " + std::string(900, 'a');
    std::string texts[2];
    const char* const messages[2] = {"Nos favoritos: a pasta Favoritos da biblioteca o mostra.",
                                     "Tirado dos favoritos."};
    for (int k : {0, 1}) {
        editor.ToggleFavorite(star);
        ASSERT_EQ(editor.status, messages[k]);
        texts[k] = Read(file);
    }
    ASSERT_NE(texts[0], texts[1]);
    ASSERT_GT(texts[1].size(), 100000u);
    std::vector<std::string> withStar = editor.library.favourites;
    withStar.push_back(star);
    const std::vector<std::string> lists[2] = {withStar, editor.library.favourites};

    for (int micros : kKillMicros) {
        SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
        // Each turn of the child flips the star, as a person clicking it would.
        ASSERT_TRUE(KillWhileWriting(micros, [&](int) { editor.ToggleFavorite(star); }));
        ASSERT_TRUE(fs::is_regular_file(file));
        const std::string text = Read(file);
        const int k = text == texts[0] ? 0 : text == texts[1] ? 1 : -1;
        EXPECT_GE(k, 0) << text.size() << " bytes";
        EXPECT_EQ(Strangers(maps, file.filename().string()), std::vector<std::string>{});
        // The editor's next start reads the whole list, never a refused file.
        MapEditor again;
        EXPECT_TRUE(again.LoadAssetLists(maps));
        EXPECT_TRUE(again.library.favouritesReadable);
        if (k >= 0) EXPECT_EQ(again.library.favourites, lists[k]);
        EXPECT_EQ(WriteItemList(kFavoritesTag, again.library.favourites), text);
        // The next change takes the place of whatever the kill left behind.
        if (editor.library.favourites.size() == 256) editor.ToggleFavorite(star);
        editor.ToggleFavorite(star);
        EXPECT_EQ(editor.status, messages[0]);
        EXPECT_EQ(Read(file), texts[0]);
        EXPECT_EQ(test::TemporariesBeside(file), std::vector<std::string>{});
    }
}

TEST(InterruptedWrites, TheGraphicsProfileIsOldOrNew) {
    test::TempDir dir;
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    const fs::path file = EditorGraphicsFile(paths);
    // Two profiles that differ in every line of the file after its header.
    qc::QualityProfile profiles[2] = {qc::QualityProfile::For(qc::QualityLevel::desempenho),
                                      qc::QualityProfile::For(qc::QualityLevel::qualidade)};
    profiles[0].options.exposure = -2.5f;
    profiles[0].options.frameLimit = 30;
    profiles[0].level = profiles[0].Matching();
    profiles[1].options.exposure = 1.5f;
    profiles[1].options.frameLimit = 144;
    profiles[1].level = profiles[1].Matching();
    // The save the graphics dialog's change makes, without a renderer to apply to.
    const auto save = [&](const qc::QualityProfile& profile) {
        std::string status;
        return ApplyGraphicsChange(profile, nullptr, nullptr, nullptr, file, status);
    };
    std::string texts[2];
    for (int k : {0, 1}) {
        ASSERT_TRUE(save(profiles[k]));
        texts[k] = Read(file);
    }
    ASSERT_NE(texts[0], texts[1]);

    for (int micros : kKillMicros) {
        SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
        ASSERT_TRUE(KillWhileWriting(micros, [&](int i) { save(profiles[i % 2]); }));
        ASSERT_TRUE(fs::is_regular_file(file));
        const std::string text = Read(file);
        const int k = text == texts[0] ? 0 : text == texts[1] ? 1 : -1;
        EXPECT_GE(k, 0) << text.size() << " bytes:\n" << text;
        EXPECT_EQ(Strangers(file.parent_path(), file.filename().string()),
                  std::vector<std::string>{});
        // The editor's next start takes its own file, not the project's fallback.
        const StartQuality start = LoadStartQuality(paths);
        EXPECT_EQ(start.savePath, file);
        if (k >= 0) {
            EXPECT_EQ(start.profile.level, profiles[k].level);
            EXPECT_EQ(start.profile.options.exposure, profiles[k].options.exposure);
            EXPECT_EQ(start.profile.options.frameLimit, profiles[k].options.frameLimit);
            EXPECT_EQ(start.profile.streaming.windowCells, profiles[k].streaming.windowCells);
        }
        // The next save takes the place of whatever the kill left behind.
        ASSERT_TRUE(save(profiles[0]));
        EXPECT_EQ(Read(file), texts[0]);
        EXPECT_EQ(test::TemporariesBeside(file), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace quorin::editor
