// The editor's camera members and the nine saved views of a map.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/foundation/path_text.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drives a MapEditor with no window: most tests set the camera or a file on disk, call the view
// and camera-mode members, then read the public fields and the status sentence they leave. The
// fixture puts the map under a temporary directory, so the views file lands there too, where a
// second editor or the raw bytes from Slurp show what reached the disk. Slots run from 1 to 9 in
// calls, sentences and the file, but from 0 to 8 in the bookmarks array, so slot 3 is
// bookmarks[2].
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CameraTest : public ::testing::Test {
protected:
    // The world's paths are built from dir, so dir must stay declared before world: members are
    // constructed in declaration order.
    CameraTest() : world(test::ScratchPaths(dir)) {
        // The 128 side is also the input of FlySpeedFollowsTheMapSize; changing it changes the
        // speeds expected there.
        world.document.Reset(qc::BlankScene("Novo mundo", 128.0f, 128.0f, false));
        editor.mapPath = dir / "maps" / "ilha.scene";
    }
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

TEST_F(CameraTest, SavedViewsFillTheFirstFreeSlotAndComeBack) {
    EditorContext& ctx = editor.Context(world);
    editor.SaveBookmark(1);
    editor.SaveBookmark(2);
    editor.camera.target = {5.0f, 2.0f, -7.0f};
    editor.camera.yaw = 1.25f;
    // Slot 0 asks for the first free slot. With 1 and 2 taken it resolves to 3, and the sentence
    // names the slot chosen, not the 0 passed in.
    editor.SaveBookmark(0);
    EXPECT_EQ(editor.status, "Vista 3 guardada. Shift 3 volta a ela.");
    EXPECT_TRUE(editor.bookmarks[2].filled);
    // Moves the camera off the stored values, so the 5 and 1.25 read below can only come from the
    // saved view.
    editor.camera.target = {0.0f, 0.0f, 0.0f};
    editor.camera.yaw = 0.0f;
    editor.GoToBookmark(ctx, 3);
    EXPECT_EQ(editor.status, "Vista 3.");
    EXPECT_FLOAT_EQ(editor.camera.target.x, 5.0f);
    EXPECT_FLOAT_EQ(editor.camera.yaw, 1.25f);
    // All nine filled: slot 0 overwrites slot 1.
    for (int s = 4; s <= 9; ++s) editor.SaveBookmark(s);
    // A yaw that no earlier save used, so finding it in bookmarks[0] proves that the old view was
    // replaced.
    editor.camera.yaw = 2.0f;
    editor.SaveBookmark(0);
    EXPECT_EQ(editor.status, "Vista 1 guardada. Shift 1 volta a ela.");
    EXPECT_FLOAT_EQ(editor.bookmarks[0].yaw, 2.0f);
    editor.GoToBookmark(ctx, 9);
    // The filled flag alone decides whether a slot can be recalled; the other values of the view
    // are still there.
    editor.bookmarks[8].filled = false;
    editor.GoToBookmark(ctx, 9);
    EXPECT_EQ(editor.status, "Nenhuma vista 9 guardada. Ctrl 9 guarda a vista atual.");
}

// Slot 0 is special only when saving, so GoToBookmark treats it as out of range. Unchecked, slots
// 10 and -1 would index bookmarks[9] and bookmarks[-2], outside the array. The status must stay as
// it was: these calls are ignored without a message.
TEST_F(CameraTest, SlotsOutsideOneToNineDoNothing) {
    EditorContext& ctx = editor.Context(world);
    editor.status = "antes";
    editor.SaveBookmark(10);
    editor.SaveBookmark(-1);
    editor.GoToBookmark(ctx, 0);
    editor.GoToBookmark(ctx, 10);
    EXPECT_EQ(editor.status, "antes");
    for (const CameraBookmark& b : editor.bookmarks) EXPECT_FALSE(b.filled);
}

TEST_F(CameraTest, ViewsFileIsWrittenAndReadBackForTheMap) {
    editor.camera.distance = 80.0f;
    editor.SaveBookmark(4);
    const std::filesystem::path file = CameraBookmarksPath(editor.mapPath);
    // The views file keeps the map's full file name, extension included, in a vistas folder beside
    // the map.
    EXPECT_EQ(file, dir / "maps" / "vistas" / "ilha.scene");
    ASSERT_TRUE(std::filesystem::exists(file));
    // A fresh editor shares no memory with the first, so the view it shows must have come through
    // the file.
    MapEditor other;
    other.mapPath = editor.mapPath;
    other.LoadBookmarks();
    EXPECT_TRUE(other.bookmarksReadable);
    EXPECT_TRUE(other.bookmarks[3].filled);
    EXPECT_FLOAT_EQ(other.bookmarks[3].distance, 80.0f);
    EXPECT_FALSE(other.bookmarks[0].filled);
}

TEST_F(CameraTest, AnUnreadableViewsFileIsKeptAndNotWritten) {
    const std::filesystem::path file = CameraBookmarksPath(editor.mapPath);
    // An output stream does not create missing folders, so the vistas folder has to exist before
    // the junk is written.
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file, std::ios::binary) << "lixo que nao e um arquivo de vistas\n"; }
    editor.status = "Pronto.";
    editor.LoadBookmarks();
    EXPECT_FALSE(editor.bookmarksReadable);
    EXPECT_NE(editor.status.find("não puderam ser lidas"), std::string::npos);
    editor.SaveBookmark(2);
    // The save still works in memory after a failed load, but the sentence adds that the view
    // lasts only for this session.
    EXPECT_EQ(editor.status,
              "Vista 2 guardada. Shift 2 volta a ela. Vale só nesta sessão: o arquivo de vistas "
              "deste mapa não pôde ser lido.");
    EXPECT_TRUE(editor.bookmarks[1].filled);
    // Compares the bytes after the save: a failed load must also stop later saves from replacing a
    // file the editor could not understand.
    EXPECT_EQ(Slurp(file), "lixo que nao e um arquivo de vistas\n");
}

#ifndef _WIN32
// Read as the map opens: a FIFO in the views file's place does not hold the
// editor, is named on the status line and is never written over.
TEST_F(CameraTest, AFifoInTheViewsFilesPlaceIsNamedAndNeverWritten) {
    const std::filesystem::path file = CameraBookmarksPath(editor.mapPath);
    ASSERT_TRUE(::quorin::test::MakeFifo(file));
    editor.status = "Pronto.";
    bool loaded = false;
    // Opening a FIFO for reading normally blocks until a writer appears, so the load runs inside a
    // helper that reports whether it returned.
    EXPECT_TRUE(::quorin::test::ReturnsBesideFifo(
        file,
        [&] {
            editor.LoadBookmarks();
            return true;
        },
        loaded))
        << "opening the map waited on the FIFO";
    EXPECT_FALSE(editor.bookmarksReadable);
    // The notice is appended to the "Pronto." already on the status line instead of replacing it.
    EXPECT_EQ(editor.status, "Pronto. As vistas guardadas em " + qc::Utf8Of(file) +
                                 " não puderam ser lidas; o arquivo ficou como estava e nada "
                                 "será gravado nele nesta sessão. O ilha.scene não é um arquivo "
                                 "comum (é uma pasta, um canal ou um dispositivo) e não foi lido.");
    editor.SaveBookmark(2);
    // Checks the type of the entry itself: a save that wrote a new file and renamed it over the
    // FIFO would leave a regular file here.
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), std::filesystem::file_type::fifo);
}
#endif

TEST_F(CameraTest, AMapWithoutAPathKeepsViewsInMemoryOnly) {
    editor.mapPath.clear();
    editor.LoadBookmarks();
    editor.SaveBookmark(5);
    // The plain sentence, without the session-only warning: having no path is not treated as a
    // views file that failed to load.
    EXPECT_EQ(editor.status, "Vista 5 guardada. Shift 5 volta a ela.");
    EXPECT_TRUE(editor.bookmarks[4].filled);
}

// A distance of zero is refused and leaves the slot empty, so a bad camera cannot overwrite a
// stored view.
TEST_F(CameraTest, AnInvalidCameraIsNotStored) {
    editor.camera.distance = 0.0f;
    editor.SaveBookmark(1);
    EXPECT_EQ(editor.status, "Esta vista não pode ser guardada.");
    EXPECT_FALSE(editor.bookmarks[0].filled);
}

TEST_F(CameraTest, ReaderSkipsBadLinesAndRefusesOtherFiles) {
    std::array<CameraBookmark, 9> views{};
    // One good row, for slot 2, and four bad ones: slot 12 is out of range, slot 3 has a distance
    // of -4, slot 4 has a nan coordinate and slot 5 ends after three numbers. Bad rows are dropped
    // one by one, so the call still returns true.
    std::istringstream good(
        "QUORIN_VIEWS_1\n"
        "2 1 2 3 0.5 0.6 30 0 0 0 0 1 0\n"
        "12 1 2 3 0.5 0.6 30 0 0 0 0 0 0\n"
        "3 1 2 3 0.5 0.6 -4 0 0 0 0 0 0\n"
        "4 1 2 nan 0.5 0.6 30 0 0 0 0 0 0\n"
        "5 1 2\n");
    ASSERT_TRUE(ReadCameraBookmarks(good, views));
    EXPECT_TRUE(views[1].filled);
    EXPECT_TRUE(views[1].orthographic);
    for (int s : {0, 2, 3, 4}) EXPECT_FALSE(views[static_cast<std::size_t>(s)].filled) << s;
    // A wrong first line refuses the whole stream and also empties the array: slot 2, filled by
    // the previous call, must be gone.
    std::istringstream other("outra coisa\n");
    EXPECT_FALSE(ReadCameraBookmarks(other, views));
    EXPECT_FALSE(views[1].filled);
}

TEST_F(CameraTest, StatusSentencesOfTheCameraModes) {
    EditorContext& ctx = editor.Context(world);
    editor.SetFlying(ctx, true);
    EXPECT_EQ(editor.status.rfind("Câmera livre:", 0), 0u);
    // A marker that shows whether the next call writes a sentence. Asking for the mode already in
    // force must leave the status alone.
    editor.status = "x";
    editor.SetFlying(ctx, true);
    EXPECT_EQ(editor.status, "x");
    editor.SetFlying(ctx, false);
    EXPECT_EQ(editor.status, "Câmera em órbita.");
    // Speeds are clamped: 25 becomes 10, and the sentence shows the clamped value with a decimal
    // comma.
    editor.SetCameraSpeed(25.0f);
    EXPECT_EQ(editor.status, "Velocidade da câmera: 10,00×.");
    editor.SetCameraSpeed(1.5f);
    EXPECT_EQ(editor.status, "Velocidade da câmera: 1,50×.");
    editor.SetOrthographic(false);
    EXPECT_EQ(editor.status, "Projeção em perspectiva.");
    // Channel 12 is clamped to the last one, 8, and the sentence names that channel.
    editor.SetShading(ShadingView::Shore, 12);
    EXPECT_EQ(editor.shoreChannel, 8);
    EXPECT_EQ(editor.status,
              "Beira do mar: um canal da areia e da água, sem luz (menu Visualização). Canal: "
              "profundidade da água.");
    // A channel of -1 means no change, so the 8 chosen above survives the switch to another view.
    editor.SetShading(ShadingView::Unlit, -1);
    EXPECT_EQ(editor.shoreChannel, 8);
    EXPECT_EQ(editor.shadingView, ShadingView::Unlit);
}

TEST_F(CameraTest, FlySpeedFollowsTheMapSize) {
    EditorContext& ctx = editor.Context(world);
    EXPECT_FLOAT_EQ(editor.FlySpeed(ctx), 6.4f);  // 128 / 20
    // The camera's speed multiplies the base taken from the map: 6.4 times 2 is 12.8.
    editor.camera.SetSpeed(2.0f);
    EXPECT_FLOAT_EQ(editor.FlySpeed(ctx), 12.8f);
}

}  // namespace
}  // namespace quorin::editor
