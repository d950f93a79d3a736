// Library pictures made on a real device: the editor opened from its index
// with photos on, three packages asked for by the library panel's keys, the
// photos shot, written as files and uploaded into slots; a second editor
// reads them back from the files instead of shooting. The pictures are saved
// side by side into the gallery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "core/platform/application_input.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "tests/asset_studio/hidden_window.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

// Keys, clicks and frame counts go to windows of this suite alone.
[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
namespace platform = core::platform;

test::HiddenWindow* const window = test::AddHiddenWindow(320, 240, "quorin-miniaturas");

void Compile(const fs::path& project, const fs::path& sources, const std::string& name, float sx,
             float sy, float sz) {
    core::CompileRequest r;
    r.sources = {test::WriteBox(sources / name, name, sx, sy, sz)};
    r.name = name;
    r.libraryFolder = project / "assets" / "biblioteca";
    core::CompileResult result;
    std::string error;
    ASSERT_TRUE(core::CompileAsset(r, result, error)) << error;
}

TEST(Thumbnails, PhotosAreShotWrittenUploadedAndReadBack) {
    if (!window->opened) GTEST_SKIP() << "no display";
    test::TempDir dir;
    const fs::path project = test::MakeProject(dir.Path() / "Projeto");
    Compile(project, dir.Path(), "alto", 1, 3, 1);
    Compile(project, dir.Path(), "largo", 3, 1, 1);
    Compile(project, dir.Path(), "cubo", 1, 1, 1);
    const fs::path photoFolder = dir.Path() / "fotos";

    const auto run = [&](std::vector<Image>* pictures) {
        auto editor = std::make_unique<AssetEditor>();
        editor->paths.root = project;
        editor->openFromIndex = true;
        editor->photosEnabled = true;
        editor->photoFolder = photoFolder;
        editor->controller.index_file = dir.Path() / "indice.txt";
        editor->Init({});
        UI ui;
        AssetEditor::Input none;
        EXPECT_EQ(editor->library.entries.size(), 3u);
        // The library panel asks for every row each frame until it has them.
        std::vector<int> slots(editor->library.entries.size(), -1);
        std::uint64_t frame = 0;
        // Photos load their packages in the background: frames until all are made.
        test::WaitFor(
            [&] {
                editor->renderer.thumbnails.frame = ++frame;
                bool all = true;
                for (std::size_t i = 0; i < slots.size(); ++i) {
                    const ThumbnailKey key = editor->ThumbKey(static_cast<int>(i), 48, 36);
                    slots[i] = editor->renderer.thumbnails.Request(key, false);
                    all = all && slots[i] >= 0;
                }
                if (!all) {
                    editor->Update(ui, &none);
                    editor->PrepareFrame(ui);
                }
                return all;
            },
            120);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_GE(slots[i], 0) << editor->library.entries[i].id;
            const Texture t = editor->renderer.ThumbnailTexture(slots[i]);
            EXPECT_NE(t.id, 0u);
            if (pictures != nullptr && t.id != 0) pictures->push_back(core::rhi::ReadTexture(t));
        }
        EXPECT_EQ(editor->renderer.ThumbnailTexture(-1).id, 0u);
        EXPECT_EQ(editor->renderer.ThumbnailTexture(999).id, 0u);
        EXPECT_EQ(editor->renderer.thumbnailsMade, 3);
        const int shots = editor->renderer.photos.shots;
        const int reads = editor->renderer.photos.reads;
        editor->Release();
        return std::pair<int, int>{shots, reads};
    };
    std::vector<Image> pictures;
    const auto [shots, reads] = run(&pictures);
    EXPECT_EQ(shots, 3);
    int files = 0;
    for (const auto& f : fs::directory_iterator(photoFolder)) {
        files += f.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_EQ(files, 3);
    // A second studio reads the photo files instead of shooting again.
    const auto [shotsAgain, readsAgain] = run(nullptr);
    EXPECT_EQ(shotsAgain, 0);
    EXPECT_GE(readsAgain, 3);
    (void)reads;

    // The three pictures side by side, each different from the others.
    ASSERT_EQ(pictures.size(), 3u);
    const int w = pictures[0].width, h = pictures[0].height;
    Image sheet;
    sheet.width = w * 3;
    sheet.height = h;
    sheet.mipmaps = 1;
    sheet.format = pictures[0].format;
    const int pixel = core::PixelDataSize(1, 1, sheet.format);
    sheet.data = std::calloc(static_cast<std::size_t>(sheet.width) * h, pixel);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(pictures[k].width, w);
        for (int y = 0; y < h; ++y) {
            std::memcpy(static_cast<unsigned char*>(sheet.data) +
                            (static_cast<std::size_t>(y) * sheet.width + k * w) * pixel,
                        static_cast<unsigned char*>(pictures[k].data) +
                            static_cast<std::size_t>(y) * w * pixel,
                        static_cast<std::size_t>(w) * pixel);
        }
    }
    EXPECT_NE(
        std::memcmp(pictures[0].data, pictures[1].data, static_cast<std::size_t>(w) * h * pixel),
        0);
    const fs::path gallery = QUORIN_ASSET_STUDIO_PICTURES;
    fs::create_directories(gallery);
    EXPECT_TRUE(core::SaveImageFile(sheet, (gallery / "miniaturas.png").string().c_str()));
    core::FreeImage(sheet);
    for (Image& p : pictures) core::FreeImage(p);
}

}  // namespace
}  // namespace quorin::editor
