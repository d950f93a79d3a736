// The editor's previews on a hidden window: thumbnails by catalogue index,
// the frame budget, the drop pass and its request cycle, photos through a
// photo folder of the test's own, entries without a package, the viewer's
// stage target, the emblem and the release.

#include "studio/assets/editor_previews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/geometry.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "studio/shell/editor_options.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

// A box of one colour, w x h x d metres standing on y = 0.
qc::AssetBundle Box(float w, float h, float d, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    qc::BundleMesh mesh;
    const float x = w / 2.0f, z = d / 2.0f;
    // Each face: its normal, then four corners counter-clockwise seen from outside.
    const float faces[6][15] = {
        {0, 0, 1, -x, 0, z, x, 0, z, x, h, z, -x, h, z},
        {0, 0, -1, x, 0, -z, -x, 0, -z, -x, h, -z, x, h, -z},
        {1, 0, 0, x, 0, z, x, 0, -z, x, h, -z, x, h, z},
        {-1, 0, 0, -x, 0, -z, -x, 0, z, -x, h, z, -x, h, -z},
        {0, 1, 0, -x, h, z, x, h, z, x, h, -z, -x, h, -z},
        {0, -1, 0, -x, 0, -z, x, 0, -z, x, 0, z, -x, 0, z},
    };
    for (const auto& f : faces) {
        const auto first = static_cast<std::uint16_t>(mesh.positions.size() / 3);
        for (int c = 0; c < 4; ++c) {
            mesh.positions.insert(mesh.positions.end(), {f[3 + 3 * c], f[4 + 3 * c], f[5 + 3 * c]});
            mesh.normals.insert(mesh.normals.end(), {f[0], f[1], f[2]});
            mesh.colors.insert(mesh.colors.end(), {r, g, b, 255});
        }
        for (const int k : {0, 1, 2, 0, 2, 3}) {
            mesh.indices.push_back(static_cast<std::uint16_t>(first + k));
        }
    }
    qc::AssetBundle bundle;
    bundle.meshes.push_back(std::move(mesh));
    return bundle;
}

// A PNG of that size in one colour.
std::string Png(int w, int h) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 200);
    Image image{pixels.data(), w, h, 1, 7};
    int size = 0;
    unsigned char* bytes = qc::EncodeImage(image, ".png", &size);
    std::string text(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(size));
    std::free(bytes);
    return text;
}

bool Near(const unsigned char* p, Color c, int tolerance) {
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
           std::abs(p[2] - c.b) <= tolerance;
}

// How many pixels of the image are far from the colour.
int Unlike(const Image& image, Color colour) {
    int count = 0;
    const auto* p = static_cast<const unsigned char*>(image.data);
    for (int i = 0; i < image.width * image.height; ++i, p += 4) {
        if (!Near(p, colour, 6)) ++count;
    }
    return count;
}

class EditorPreviewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
        qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
        ASSERT_TRUE(qc::platform::OpenAppWindow(320, 240, "miniaturas"));
        scope_ = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
        library_ = std::make_unique<qc::AssetLibrary>();
        lib_ = dir_ / "projeto" / "biblioteca";
        library_->SetFolders(lib_, dir_ / "projeto" / "arvores", dir_ / "projeto");
        // As the editor has it: packages are listed and load on request.
        library_->onDemand = true;
        library_->listFromIndex = true;
        library_->indexFile = dir_ / "cache" / "indice.txt";
        previews_ = std::make_unique<EditorPreviews>();
        previews_->photos.folder = dir_ / "fotos";
        previews_->Init(qc::FileLocator{dir_ / "nada", {}});
    }
    void TearDown() override {
        previews_.reset();
        library_.reset();
        if (scope_) {
            scope_->Close();
            scope_.reset();
            qc::platform::CloseAppWindow();
        }
    }

    void Package(const std::string& id, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const fs::path folder = lib_ / "objetos" / id;
        std::string problem;
        ASSERT_TRUE(qc::SaveAssetBundle(folder / "modelo.qrnasset", Box(1.0f, 0.8f, 0.6f, r, g, b),
                                        problem))
            << problem;
        ASSERT_TRUE(test::WriteFileBytes(
            folder / "asset.quorin",
            "QUORIN_ASSET_1\ntipo = objeto\nid = " + id + "\nmodelo = modelo.qrnasset\n"));
    }
    // Three listed packages, in path order "azul", "verde", "vermelho".
    void ThreePackages() {
        Package("vermelho", 200, 40, 40);
        Package("verde", 40, 180, 60);
        Package("azul", 40, 80, 200);
        library_->Refresh();
        ASSERT_EQ(library_->entries.size(), 3u);
        ASSERT_TRUE(library_->entries[0].listedOnly);
    }
    int Index(const std::string& id) const {
        for (std::size_t i = 0; i < library_->entries.size(); ++i) {
            if (library_->entries[i].id == id) return static_cast<int>(i);
        }
        return -1;
    }
    int PhotoFiles() const {
        std::error_code ec;
        if (!fs::is_directory(previews_->photos.folder, ec)) return 0;
        int n = 0;
        for (const auto& file : fs::directory_iterator(previews_->photos.folder)) {
            if (file.path().extension() == ".png") ++n;
        }
        return n;
    }
    // Frames of the editor until the thumb holds a result (at most 10 s of
    // background loading; the outcome is checked by the caller).
    void PumpPhotosUntilStored(int index, const EditorPreviews::Needed& needed) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        previews_->Thumbnail(*library_, index);
        while (!previews_->thumbs[static_cast<std::size_t>(index)].stored &&
               std::chrono::steady_clock::now() < end) {
            library_->Pump(6.0);
            previews_->Thumbnail(*library_, index);
            previews_->Pump(*library_, 4.0);
            previews_->PumpPhotos(*library_, needed);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    test::TempDir dir_;
    fs::path lib_;
    std::unique_ptr<qc::DeviceScope> scope_;
    std::unique_ptr<qc::AssetLibrary> library_;
    std::unique_ptr<EditorPreviews> previews_;
};

TEST_F(EditorPreviewsTest, InitSetsTheBackgroundTheViewerTargetAndTheEmblem) {
    EXPECT_EQ(EditorPreviews().photos.background.b, 42);  // #26262a before Init
    const Color raised = previews_->photos.background;
    EXPECT_TRUE(raised.r == tk::Raised.r && raised.g == tk::Raised.g && raised.b == tk::Raised.b);
    EXPECT_EQ(previews_->viewerTarget.texture.width, 880);
    EXPECT_EQ(previews_->viewerTarget.texture.height, 640);
    ASSERT_NE(previews_->wireMaterial.maps, nullptr);
    EXPECT_EQ(previews_->wireMaterial.maps[0].color.b, tk::Focus.b);
    // No emblem file in the first folder: nothing to draw.
    EXPECT_EQ(previews_->emblem.id, 0u);

    // The second folder holds it.
    ASSERT_TRUE(test::WriteFileBytes(
        dir_ / "programa" / "assets" / "marca" / "quorin-emblema-neutro-64.png", Png(64, 64)));
    previews_->Init(qc::FileLocator{dir_ / "nada", dir_ / "programa"});
    EXPECT_NE(previews_->emblem.id, 0u);
    EXPECT_EQ(previews_->emblem.width, 64);
    // A file that is not an image leaves it empty again.
    ASSERT_TRUE(test::WriteFileBytes(
        dir_ / "outro" / "assets" / "marca" / "quorin-emblema-neutro-64.png", "nao e imagem"));
    previews_->Init(qc::FileLocator{dir_ / "outro", dir_ / "programa"});
    EXPECT_EQ(previews_->emblem.id, 0u);
}

TEST_F(EditorPreviewsTest, ThumbnailsAreIndexedLikeTheCatalogueAndFilledWithinTheBudget) {
    ThreePackages();
    ASSERT_EQ(library_->LoadPackages({"azul", "verde", "vermelho"}), 3);
    EditorPreviews& p = *previews_;

    // Outside the catalogue: nothing returned and nothing changes.
    for (const int index : {-1, 3}) {
        EXPECT_FALSE(p.Thumbnail(*library_, index).has_value()) << index;
        EXPECT_TRUE(p.thumbs.empty()) << index;
        EXPECT_TRUE(p.queue.empty()) << index;
        EXPECT_FALSE(p.asked) << index;
    }

    // The array grows to the highest index asked; asked again, queued once.
    EXPECT_FALSE(p.Thumbnail(*library_, 2).has_value());
    EXPECT_EQ(p.thumbs.size(), 3u);
    EXPECT_FALSE(p.Thumbnail(*library_, 2).has_value());
    EXPECT_FALSE(p.Thumbnail(*library_, 0).has_value());
    EXPECT_EQ(p.queue, (std::deque<std::int32_t>{2, 0}));
    EXPECT_TRUE(p.asked);

    // A budget of 0 still renders exactly one: the first asked.
    EXPECT_TRUE(p.Pump(*library_, 0.0));
    EXPECT_TRUE(p.thumbs[2].stored);
    EXPECT_NE(p.thumbs[2].texture.id, 0u);
    EXPECT_FALSE(p.thumbs[0].stored);
    EXPECT_EQ(p.queue, (std::deque<std::int32_t>{0}));
    EXPECT_EQ(p.photos.shots, 1);
    EXPECT_EQ(PhotoFiles(), 1);  // written to the cache at once
    EXPECT_TRUE(p.Current(*library_, 2));
    EXPECT_EQ(p.thumbs[2].key, p.photos.Key(*library_, 2));

    // The next frame asks for all three; a large budget finishes them.
    for (int i = 0; i < 3; ++i) p.Thumbnail(*library_, i);
    EXPECT_EQ(p.queue.size(), 2u);  // the current one is not queued again
    EXPECT_TRUE(p.Pump(*library_, 1.0e9));
    EXPECT_TRUE(p.queue.empty());
    EXPECT_EQ(p.photos.shots, 3);
    EXPECT_EQ(PhotoFiles(), 3);
    for (int i = 0; i < 3; ++i) {
        const std::optional<Texture> t = p.Thumbnail(*library_, i);
        ASSERT_TRUE(t.has_value()) << i;
        EXPECT_EQ(t->width, qc::AssetPhotos::kWidth) << i;
        EXPECT_EQ(t->height, qc::AssetPhotos::kHeight) << i;
    }
    EXPECT_TRUE(p.queue.empty());
    // Current pictures cost nothing: the pump finds nothing to store.
    EXPECT_FALSE(p.Pump(*library_, 1.0e9));
    EXPECT_EQ(p.photos.shots, 3);

    // The catalogue grows: so does the array, as far as it is asked.
    Package("amarelo", 220, 200, 40);
    library_->Refresh();
    ASSERT_EQ(library_->entries.size(), 4u);
    EXPECT_FALSE(p.Thumbnail(*library_, 3).has_value());
    EXPECT_EQ(p.thumbs.size(), 4u);
    // Listed only: the photo service is asked and the thumb waits for it.
    p.Pump(*library_, 1.0e9);
    EXPECT_FALSE(p.thumbs[3].stored);
    EXPECT_EQ(p.thumbs[3].pendingKey, p.photos.Key(*library_, 3));
    EXPECT_EQ(p.photos.wanted, std::deque<std::string>{"amarelo"});
    // On its way: asking again does not queue it.
    p.Thumbnail(*library_, 3);
    EXPECT_TRUE(p.queue.empty());
}

TEST_F(EditorPreviewsTest, RequestsNobodyRepeatsAreDroppedWithTheirPhotoWork) {
    ThreePackages();
    EditorPreviews& p = *previews_;
    const int azul = Index("azul"), verde = Index("verde"), vermelho = Index("vermelho");

    // Frame 1: two asked; one worked off, which wants a photo (listed only).
    p.Thumbnail(*library_, azul);
    p.Thumbnail(*library_, verde);
    EXPECT_EQ(p.cycle, 1u);
    p.Pump(*library_, 0.0);
    EXPECT_EQ(p.cycle, 2u);
    EXPECT_FALSE(p.asked);
    EXPECT_NE(p.thumbs[static_cast<std::size_t>(azul)].pendingKey, 0u);
    EXPECT_EQ(p.queue, (std::deque<std::int32_t>{verde}));

    // Frame 2: only the first is asked; the second leaves the queue.
    p.Thumbnail(*library_, azul);
    p.Pump(*library_, 0.0);
    EXPECT_EQ(p.cycle, 3u);
    EXPECT_TRUE(p.queue.empty());
    EXPECT_FALSE(p.thumbs[static_cast<std::size_t>(verde)].queued);
    EXPECT_EQ(p.photos.wanted, std::deque<std::string>{"azul"});  // still looked at

    // A frame without requests: no drop pass, the cycle stays.
    p.Pump(*library_, 0.0);
    EXPECT_EQ(p.cycle, 3u);
    EXPECT_EQ(p.photos.wanted, std::deque<std::string>{"azul"});

    // Frame 3: another one asked; the first one's photo wish is withdrawn.
    p.Thumbnail(*library_, vermelho);
    p.Pump(*library_, 1.0e9);
    EXPECT_EQ(p.thumbs[static_cast<std::size_t>(azul)].pendingKey, 0u);
    EXPECT_EQ(p.photos.wanted, std::deque<std::string>{"vermelho"});
    EXPECT_FALSE(p.thumbs[static_cast<std::size_t>(azul)].stored);
}

TEST_F(EditorPreviewsTest, PhotosAreReadFromTheFolderAndRenderedAgainWhenTheKeyChanges) {
    ThreePackages();
    const int verde = Index("verde");
    ASSERT_EQ(library_->LoadPackages({"verde"}), 1);
    previews_->Thumbnail(*library_, verde);
    ASSERT_TRUE(previews_->Pump(*library_, 4.0));
    EXPECT_EQ(previews_->photos.shots, 1);
    const std::uint64_t first = previews_->photos.Key(*library_, verde);
    EXPECT_TRUE(fs::is_regular_file(previews_->photos.File(first)));

    // Another editor run with the same folder reads the photo and renders nothing.
    auto again = std::make_unique<EditorPreviews>();
    again->photos.folder = previews_->photos.folder;
    again->Init(qc::FileLocator{dir_ / "nada", {}});
    again->Thumbnail(*library_, verde);
    ASSERT_TRUE(again->Pump(*library_, 4.0));
    EXPECT_EQ(again->photos.reads, 1);
    EXPECT_EQ(again->photos.shots, 0);
    EXPECT_NE(again->thumbs[static_cast<std::size_t>(verde)].texture.id, 0u);

    // Read again while its key holds: still nothing rendered, nothing read.
    again->Thumbnail(*library_, verde);
    EXPECT_FALSE(again->Pump(*library_, 4.0));
    EXPECT_EQ(again->photos.reads, 1);
    EXPECT_EQ(again->photos.shots, 0);

    // The package's files change and it loads again: a new key, a new photo.
    ASSERT_TRUE(test::WriteFileBytes(lib_ / "objetos" / "verde" / "nota.txt", "nova"));
    library_->UnloadPackage(verde);
    ASSERT_EQ(library_->LoadPackages({"verde"}), 1);
    const std::uint64_t second = again->photos.Key(*library_, verde);
    ASSERT_NE(second, first);
    EXPECT_FALSE(again->Current(*library_, verde));
    const unsigned oldTexture = again->thumbs[static_cast<std::size_t>(verde)].texture.id;
    // Until the new picture comes, the old one stays in view.
    ASSERT_TRUE(again->Thumbnail(*library_, verde).has_value());
    ASSERT_TRUE(again->Pump(*library_, 4.0));
    EXPECT_EQ(again->photos.shots, 1);
    EXPECT_EQ(again->thumbs[static_cast<std::size_t>(verde)].key, second);
    // Same size and format: the picture went into the same texture.
    EXPECT_EQ(again->thumbs[static_cast<std::size_t>(verde)].texture.id, oldTexture);
    EXPECT_TRUE(fs::is_regular_file(again->photos.File(second)));
}

TEST_F(EditorPreviewsTest, AListedPackageGetsItsPhotoAndIsLetGoUnlessNeeded) {
    ThreePackages();
    struct Case {
        const char* id;
        bool needed;
    };
    for (const Case c : {Case{"azul", false}, Case{"vermelho", true}}) {
        SCOPED_TRACE(c.id);
        const int index = Index(c.id);
        const EditorPreviews::Needed needed = [&](const std::string& id) {
            return c.needed && id == c.id;
        };
        PumpPhotosUntilStored(index, needed);
        const EditorPreviews::Thumb& thumb = previews_->thumbs[static_cast<std::size_t>(index)];
        ASSERT_TRUE(thumb.stored);
        EXPECT_NE(thumb.texture.id, 0u);
        EXPECT_EQ(thumb.pendingKey, 0u);
        EXPECT_EQ(thumb.key, previews_->photos.Key(*library_, index));
        EXPECT_TRUE(previews_->Current(*library_, index));
        EXPECT_TRUE(fs::is_regular_file(previews_->photos.File(thumb.key)));
        const qc::SceneAsset& entry = library_->entries[static_cast<std::size_t>(index)];
        EXPECT_EQ(entry.loaded, c.needed);
    }
    EXPECT_EQ(previews_->photos.packageLoads, 2);
    EXPECT_EQ(previews_->photos.shots, 2);
}

TEST_F(EditorPreviewsTest, AnEntryWithoutAPackageIsRenderedOnceItsModelLoads) {
    ThreePackages();
    ASSERT_EQ(library_->LoadPackages({"verde"}), 1);
    library_->AddNative("nativo", "Nativo", "objetos", qc::Geometry{});
    const int native = static_cast<int>(library_->entries.size()) - 1;
    EditorPreviews& p = *previews_;
    EXPECT_EQ(p.photos.Key(*library_, native), 0u);

    // Not loaded: an empty result, which stays current.
    p.Thumbnail(*library_, native);
    EXPECT_TRUE(p.Pump(*library_, 4.0));
    EXPECT_TRUE(p.thumbs[static_cast<std::size_t>(native)].stored);
    EXPECT_EQ(p.thumbs[static_cast<std::size_t>(native)].texture.id, 0u);
    EXPECT_FALSE(p.Thumbnail(*library_, native).has_value());
    EXPECT_TRUE(p.queue.empty());
    EXPECT_TRUE(p.photos.wanted.empty());  // nothing to wait for

    // Its model arrives (the revision changes): the next request renders it.
    qc::SceneAsset& entry = library_->entries[static_cast<std::size_t>(native)];
    qc::SceneAsset& donor = library_->entries[static_cast<std::size_t>(Index("verde"))];
    std::swap(entry.model, donor.model);
    entry.bounds = donor.bounds;
    entry.loaded = true;
    entry.loadGeneration = qc::NextLoadGeneration();
    EXPECT_FALSE(p.Current(*library_, native));
    p.Thumbnail(*library_, native);
    EXPECT_TRUE(p.Pump(*library_, 4.0));
    EXPECT_NE(p.thumbs[static_cast<std::size_t>(native)].texture.id, 0u);
    EXPECT_EQ(p.thumbs[static_cast<std::size_t>(native)].key, 0u);
    EXPECT_EQ(PhotoFiles(), 0);  // no key, no file
    EXPECT_TRUE(p.Current(*library_, native));
    // The model goes back to its package before the library lets it go.
    std::swap(entry.model, donor.model);
    entry.loaded = false;
}

TEST_F(EditorPreviewsTest, SyncForgetsPhotoWorkButKeepsThePictures) {
    ThreePackages();
    ASSERT_EQ(library_->LoadPackages({"azul"}), 1);
    EditorPreviews& p = *previews_;
    const int azul = Index("azul"), verde = Index("verde");
    p.Thumbnail(*library_, azul);
    p.Thumbnail(*library_, verde);
    p.Pump(*library_, 1.0e9);
    ASSERT_NE(p.thumbs[static_cast<std::size_t>(azul)].texture.id, 0u);
    ASSERT_NE(p.thumbs[static_cast<std::size_t>(verde)].pendingKey, 0u);
    ASSERT_FALSE(p.photos.memos.empty());

    p.SyncThumbnails(*library_);
    EXPECT_TRUE(p.photos.memos.empty());
    EXPECT_EQ(p.thumbs[static_cast<std::size_t>(verde)].pendingKey, 0u);
    EXPECT_NE(p.thumbs[static_cast<std::size_t>(azul)].texture.id, 0u);
    EXPECT_TRUE(p.thumbs[static_cast<std::size_t>(azul)].stored);
    // The picture is still current under the recomputed key; the waiting one is asked again.
    EXPECT_TRUE(p.Thumbnail(*library_, azul).has_value());
    p.Thumbnail(*library_, verde);
    EXPECT_EQ(p.queue, (std::deque<std::int32_t>{verde}));
}

TEST_F(EditorPreviewsTest, TheViewerStageRendersAtItsSizeAndShowsTheModel) {
    ThreePackages();
    const int vermelho = Index("vermelho");
    qc::SceneAsset& entry = library_->entries[static_cast<std::size_t>(vermelho)];
    EditorPreviews& p = *previews_;
    const EditorPreviews::ViewerPose pose;
    const bool supersample = stageSupersample;

    struct Case {
        bool supersample;
        int width, height, targetWidth, targetHeight;
    };
    for (const Case c : {Case{true, 2048, 2048, 4096, 4096}, Case{true, 2049, 100, 2049, 100},
                         Case{true, 300, 200, 600, 400}, Case{false, 300, 200, 300, 200},
                         Case{true, 0, -5, 2, 2}}) {
        stageSupersample = c.supersample;
        p.RenderViewer(*library_, entry, pose, c.width, c.height);
        EXPECT_EQ(p.viewerTarget.texture.width, c.targetWidth) << c.width;
        EXPECT_EQ(p.viewerTarget.texture.height, c.targetHeight) << c.width;
    }
    stageSupersample = false;

    // Not loaded: the grid and the box only.
    p.RenderViewer(*library_, entry, pose, 300, 200);
    Image empty = qc::rhi::ReadTexture(p.viewerTarget.texture);
    const int bare = Unlike(empty, tk::Recessed);
    EXPECT_GT(bare, 0);
    qc::FreeImage(empty);
    // Loaded: the model fills much of the stage; in wireframe much less of it.
    ASSERT_EQ(library_->LoadPackages({"vermelho"}), 1);
    p.RenderViewer(*library_, entry, pose, 300, 200);
    Image solid = qc::rhi::ReadTexture(p.viewerTarget.texture);
    const int model = Unlike(solid, tk::Recessed);
    EXPECT_GT(model, bare + 300 * 200 / 10);
    qc::FreeImage(solid);
    EditorPreviews::ViewerPose wire = pose;
    wire.wireframe = true;
    p.RenderViewer(*library_, entry, wire, 300, 200);
    Image lines = qc::rhi::ReadTexture(p.viewerTarget.texture);
    const int mesh = Unlike(lines, tk::Recessed);
    EXPECT_GT(mesh, bare);
    EXPECT_LT(mesh, model);
    qc::FreeImage(lines);
    stageSupersample = supersample;
}

TEST_F(EditorPreviewsTest, ReleaseFreesEverythingAndASecondReleaseFindsNothing) {
    ThreePackages();
    ASSERT_EQ(library_->LoadPackages({"azul"}), 1);
    EditorPreviews& p = *previews_;
    p.Thumbnail(*library_, Index("azul"));
    p.Thumbnail(*library_, Index("verde"));
    p.Pump(*library_, 0.0);
    ASSERT_FALSE(p.queue.empty());
    p.RenderViewer(*library_, library_->entries[static_cast<std::size_t>(Index("azul"))], {}, 64,
                   48);
    ASSERT_TRUE(p.viewerSurfaceReady);
    for (int round = 0; round < 2; ++round) {
        p.Release();
        EXPECT_TRUE(p.thumbs.empty()) << round;
        EXPECT_TRUE(p.queue.empty()) << round;
        EXPECT_EQ(p.viewerTarget.id, 0u) << round;
        EXPECT_EQ(p.emblem.id, 0u) << round;
        EXPECT_EQ(p.wireMaterial.maps, nullptr) << round;
        EXPECT_FALSE(p.viewerSurfaceReady) << round;
        EXPECT_EQ(p.photos.target.id, 0u) << round;
    }
    // Init may run again afterwards, and a released thumb is made anew on request.
    p.Init(qc::FileLocator{dir_ / "nada", {}});
    EXPECT_EQ(p.viewerTarget.texture.width, 880);
    EXPECT_FALSE(p.Thumbnail(*library_, Index("azul")).has_value());
    EXPECT_TRUE(p.Pump(*library_, 4.0));
    EXPECT_TRUE(p.Thumbnail(*library_, Index("azul")).has_value());
}

}  // namespace
}  // namespace quorin::editor
