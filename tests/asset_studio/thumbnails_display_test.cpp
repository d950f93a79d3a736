// Library pictures made on a real device: the editor opened from its index
// with photos on, three packages asked for by the library panel's keys, the
// photos shot, written as files and uploaded into slots; a second editor
// reads them back from the files instead of shooting. The pictures are saved
// side by side into the gallery. A picture's mip chain, averaged on the CPU,
// reaches every level of its slot's texture, and a second picture in the same
// slot replaces every level in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

// An image of `channels` 8-bit channels whose texel (x, y) channel c holds f.
Image Filled(int width, int height, int format, int channels,
             const std::function<int(int, int, int)>& f) {
    Image image;
    image.width = width;
    image.height = height;
    image.mipmaps = 1;
    image.format = format;
    auto* p = static_cast<unsigned char*>(
        std::malloc(static_cast<std::size_t>(width) * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                p[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(f(x, y, c));
            }
        }
    }
    image.data = p;
    return image;
}

TEST(Thumbnails, MipChainHalvesEachLevelByTwoByTwoAverages) {
    struct Case {
        int width, height, format, channels;
        std::vector<std::pair<int, int>> sizes;  // every level, finest first
    };
    const std::vector<Case> cases = {
        {192,
         144,
         7,
         4,
         {{192, 144}, {96, 72}, {48, 36}, {24, 18}, {12, 9}, {6, 4}, {3, 2}, {1, 1}}},
        {5, 3, 4, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {1, 4, 1, 1, {{1, 4}, {1, 2}, {1, 1}}},
        {3, 3, 2, 2, {{3, 3}, {1, 1}}},
        {1, 1, 7, 4, {{1, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        const auto value = [](int x, int y, int c) { return (x * 37 + y * 91 + c * 53) % 256; };
        Image image = Filled(k.width, k.height, k.format, k.channels, value);
        ASSERT_TRUE(AppendMipChain(image));
        ASSERT_EQ(image.mipmaps, static_cast<int>(k.sizes.size()));
        EXPECT_EQ(image.width, k.width);
        // Each level from the one above it: the 2 x 2 block at (2x, 2y), the
        // last row or column standing in where a side is odd, rounded.
        const auto* above = static_cast<const unsigned char*>(image.data);
        for (std::size_t level = 1; level < k.sizes.size(); ++level) {
            const int pw = k.sizes[level - 1].first, ph = k.sizes[level - 1].second;
            const auto [w, h] = k.sizes[level];
            const unsigned char* here = above + static_cast<std::size_t>(pw) * ph * k.channels;
            const auto at = [&](int x, int y, int c) {
                return above[(static_cast<std::size_t>(std::min(y, ph - 1)) * pw +
                              std::min(x, pw - 1)) *
                                 k.channels +
                             c];
            };
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < k.channels; ++c) {
                        const int sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) +
                                        at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c);
                        ASSERT_EQ(here[(static_cast<std::size_t>(y) * w + x) * k.channels + c],
                                  (sum + 2) / 4)
                            << "level " << level << " at " << x << "," << y << " channel " << c;
                    }
                }
            }
            above = here;
        }
        core::FreeImage(image);
    }

    // Formats it cannot average, and images that already have levels, stay as they were.
    Image packed = Filled(4, 4, 3, 2, [](int, int, int) { return 7; });
    EXPECT_FALSE(AppendMipChain(packed));
    EXPECT_EQ(packed.mipmaps, 1);
    core::FreeImage(packed);
    Image chained = Filled(4, 4, 7, 4, [](int, int, int) { return 7; });
    ASSERT_TRUE(AppendMipChain(chained));
    EXPECT_FALSE(AppendMipChain(chained));
    EXPECT_EQ(chained.mipmaps, 3);
    core::FreeImage(chained);
    Image empty;
    EXPECT_FALSE(AppendMipChain(empty));
}

// Texel (0, 0) of one level of a texture, read through a framebuffer.
Color LevelTexel(const Texture& t, int level) {
    const unsigned fb = core::rhi::CreateFramebuffer();
    core::rhi::AttachTexture(fb, t.id, core::rhi::Attachment::Color0,
                             core::rhi::AttachmentKind::Texture2D, level);
    Color texel{};
    if (core::rhi::FramebufferComplete(fb)) {
        core::rhi::BindFramebuffer(fb);
        Image screen = core::rhi::ReadScreen(1, 1);
        core::rhi::UnbindFramebuffer();
        if (screen.data != nullptr) std::memcpy(&texel, screen.data, 4);
        core::FreeImage(screen);
    }
    core::rhi::DestroyFramebuffer(fb);
    return texel;
}

TEST(Thumbnails, UploadFillsEveryLevelAndReplacesThemInPlace) {
    if (!window->opened) GTEST_SKIP() << "no display";
    AssetPreviewRenderer renderer;
    // A 192 x 144 picture of four quadrant colours (red by column, green by
    // row): texel (0, 0) of every level down to 3 x 2 is the top left colour;
    // the last texel averages the 3 x 2 level's first two columns, and the
    // rows of odd levels that straddle the middle (12 x 9 has one) pull its
    // green towards the lower colour: worked out by hand from the 2 x 2 rule.
    const auto quadrants = [](int r0, int g0, int r1, int g1) {
        return [=](int x, int y, int c) {
            const bool right = x >= 96, low = y >= 72;
            const int r = right ? r1 : r0, g = low ? g1 : g0;
            return c == 0 ? r : c == 1 ? g : c == 2 ? 100 : 255;
        };
    };
    Image first = Filled(192, 144, 7, 4, quadrants(0, 40, 200, 120));
    renderer.Upload(0, first);
    EXPECT_EQ(first.data, nullptr);
    const Texture t = renderer.ThumbnailTexture(0);
    ASSERT_NE(t.id, 0u);
    EXPECT_EQ(t.mipmaps, 8);
    for (int level = 0; level < 7; ++level) {
        const Color c = LevelTexel(t, level);
        EXPECT_EQ(c.r, 0) << "level " << level;
        EXPECT_EQ(c.g, 40) << "level " << level;
        EXPECT_EQ(c.b, 100) << "level " << level;
    }
    const Color mean = LevelTexel(t, 7);
    EXPECT_NEAR(mean.r, 50, 1);
    EXPECT_NEAR(mean.g, 75, 1);

    // Another picture of the same size: the same texture, every level new.
    Image second = Filled(192, 144, 7, 4, quadrants(240, 10, 16, 250));
    renderer.Upload(0, second);
    const Texture again = renderer.ThumbnailTexture(0);
    EXPECT_EQ(again.id, t.id);
    EXPECT_EQ(again.mipmaps, 8);
    for (int level = 0; level < 7; ++level) {
        const Color c = LevelTexel(again, level);
        EXPECT_EQ(c.r, 240) << "level " << level;
        EXPECT_EQ(c.g, 10) << "level " << level;
    }
    const Color mean2 = LevelTexel(again, 7);
    EXPECT_NEAR(mean2.r, 184, 1);
    EXPECT_NEAR(mean2.g, 115, 1);
    renderer.Release();
}

}  // namespace
}  // namespace quorin::editor
