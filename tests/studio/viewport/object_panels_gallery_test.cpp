// The tool panel drawn by the real renderer into gallery pictures (build
// tree, tests/studio/gallery): the object tools, the character panel with a
// library character and the environment panel; each picture is checked at
// probe points of its panel. The asset viewer over the viewport, with a
// library package's model on its stage, is pictured the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

Color PixelAt(const Image& image, float x, float y) {
    const int px = std::clamp(static_cast<int>(x), 0, image.width - 1);
    const int py = std::clamp(static_cast<int>(y), 0, image.height - 1);
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(py) * image.width + px) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The share of the rectangle's pixels near the colour.
double Share(const Image& image, Rectangle r, Color colour, int tolerance) {
    int total = 0, near = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            ++total;
            if (Near(PixelAt(image, static_cast<float>(x), static_cast<float>(y)), colour,
                     tolerance)) {
                ++near;
            }
        }
    }
    return total > 0 ? static_cast<double>(near) / total : 0.0;
}

// The share of the rectangle's pixels that differ between two pictures.
double Changed(const Image& a, const Image& b, Rectangle r) {
    int total = 0, changed = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            ++total;
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            if (!Near(PixelAt(a, fx, fy), PixelAt(b, fx, fy), 2)) ++changed;
        }
    }
    return total > 0 ? static_cast<double>(changed) / total : 0.0;
}

class PanelsGallery {
public:
    PanelsGallery()
        : scheduler_(qc::jobs::SchedulerLimits{1, 1, 64, 64}),
          world_(Paths()),
          runtime_(world_, scheduler_) {
        world_.Assets().SetFolders(dir_ / "biblioteca", dir_ / "arvores", dir_.Path());
        ui_.locator = qc::LocatorBesideExecutable();
        ui_.Init(true);
        ui_.shared->canvasSize = {1440.0f, 900.0f};
        editor_.mapPath = "maps/vale.scene";
        ctx_ = &editor_.Context(world_);
        target_ = qc::rhi::CreateRenderTarget(1440, 900);
    }
    ~PanelsGallery() {
        qc::rhi::DestroyFramebuffer(target_.id);
        qc::rhi::DestroyTexture(target_.texture.id);
        ui_.Release();
        runtime_.Release();
    }
    bool Ready() const { return target_.id != 0; }
    MapEditor& editor() { return editor_; }
    qc::World& world() { return world_; }
    qc::SceneAsset& Entry(const std::string& id, const std::string& name, float w, float h,
                          float d) {
        qc::SceneAsset entry;
        entry.id = id;
        entry.name = name;
        entry.category = "importados";
        entry.loaded = true;
        entry.manifestPath = dir_ / "biblioteca" / "importados" / id / "asset.quorin";
        entry.bounds.min = {-w / 2.0f, 0.0f, -d / 2.0f};
        entry.bounds.max = {w / 2.0f, h, d / 2.0f};
        world_.Assets().entries.push_back(std::move(entry));
        return world_.Assets().entries.back();
    }

    // Draws two frames (the second sees the first's blocking) and saves the last.
    Image Shoot(const std::string& name) {
        for (int frame = 0; frame < 2; ++frame) {
            qc::rhi::BeginTarget(target_);
            qc::render2d::ClearScreen(tk::Canvas);
            UI ui = ui_;
            ui.shared->router.Feed(nullptr);
            editor_.Resize(ui);
            editor_.Draw(*ctx_, ui);
            EXPECT_TRUE(ui.shared->clips.empty()) << name;
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
        }
        Image image = qc::rhi::ReadTexture(target_.texture);
        qc::FlipImageVertically(&image);
        const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
        fs::create_directories(gallery);
        EXPECT_TRUE(qc::SaveImageFile(image, (gallery / (name + ".png")).string().c_str())) << name;
        return image;
    }

private:
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir_.Path() / "vale";
        return paths;
    }
    test::TempDir dir_;
    qc::jobs::Scheduler scheduler_;
    qc::World world_;
    qc::WorldRuntime runtime_;
    UI ui_;
    MapEditor editor_;
    EditorContext* ctx_ = nullptr;
    RenderTexture target_{};
};

class StudioObjectPanelsGallery : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
        qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
        ASSERT_TRUE(qc::platform::OpenAppWindow(1440, 900, "galeria"));
        scope_ = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
    }
    void TearDown() override {
        if (scope_) {
            scope_->Close();
            scope_.reset();
            qc::platform::CloseAppWindow();
        }
    }
    std::unique_ptr<qc::DeviceScope> scope_;
};

qc::SceneObject Thing(int id, const std::string& asset, float x, float z, int parent = 0) {
    qc::SceneObject o;
    o.id = id;
    o.asset = asset;
    o.x = x;
    o.z = z;
    o.parent = parent;
    return o;
}

TEST_F(StudioObjectPanelsGallery, TheObjectToolsAndTheCharacterPanel) {
    PanelsGallery g;
    ASSERT_TRUE(g.Ready());
    MapEditor& e = g.editor();
    g.Entry("porta", "Porta de madeira", 1.2f, 2.1f, 0.1f);
    qc::SceneAsset& hero = g.Entry("heroi", "Herói", 0.6f, 1.8f, 0.4f);
    hero.character = true;
    hero.characterModel = "heroi.glb";
    hero.clipNames = {"parado", "andar", "correr"};
    qc::Scene scene = qc::BlankScene("Vale do rio", 128.0f, 128.0f, false);
    qc::SceneObject door = Thing(1, "porta", 2.0f, 3.0f);
    door.name = "Porta da casa";
    door.door = NewDoorLeaf(1.2f);
    door.body = qc::SceneObject::BodyKinematic;
    qc::SceneObject person = Thing(2, "heroi", -4.0f, 1.0f);
    person.character = true;
    person.hasLife = true;
    person.roamRadius = 3.0f;
    qc::SceneObject locked = Thing(3, "porta", 6.0f, -2.0f, 1);
    locked.locked = true;
    scene.objects = {door, person, locked};
    scene.nextId = 4;
    g.world().document.Reset(std::move(scene));
    e.inspector.mapOpen = true;

    struct Shot {
        const char* name;
        std::function<void()> set;
        const char* panel;
    } shots[] = {
        {"ferramentas-objetos", [&] { e.selection.ids = {1}; }, "ferramentas"},
        {"ferramentas-personagens",
         [&] {
             e.charactersMode = true;
             e.selection.ids = {2};
         },
         "ferramentas"},
        {"ferramentas-ambiente",
         [&] {
             e.charactersMode = false;
             e.selection.ids.clear();
             e.environmentMode = true;
             qc::Scene sky = g.world().document.scene;
             sky.environment.lighting_model = 1;
             sky.environment.skybox = "ceu.png";  // not on disk: the panel says so
             g.world().document.Reset(std::move(sky));
         },
         "ferramentas"},
    };
    Image previous{};
    std::string previousPanel;
    for (const Shot& shot : shots) {
        shot.set();
        Image image = g.Shoot(shot.name);
        const Rectangle panel = e.PanelArea(shot.panel);
        ASSERT_GT(panel.width, 0.0f) << shot.name;
        // The panel holds text over its own background, and each picture of
        // a panel differs from the one before it.
        const Rectangle top{panel.x, panel.y + 40.0f, panel.width, 200.0f};
        EXPECT_GT(Share(image, top, tk::Text, 60), 0.002) << shot.name;
        EXPECT_GT(Share(image, top, tk::PanelBg, 4), 0.3) << shot.name;
        if (previous.data != nullptr && previousPanel == shot.panel) {
            EXPECT_GT(Changed(previous, image, panel), 0.01) << shot.name;
        }
        if (previous.data != nullptr) qc::FreeImage(previous);
        previous = image;
        previousPanel = shot.panel;
    }
    if (previous.data != nullptr) qc::FreeImage(previous);
    EXPECT_GT(e.toolContentHeight, 0.0f);
}

// A box of one colour, w x h x d metres standing on y = 0, as a compiled bundle.
qc::AssetBundle ColouredBox(float w, float h, float d, std::uint8_t r, std::uint8_t g,
                            std::uint8_t b) {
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

TEST_F(StudioObjectPanelsGallery, TheAssetViewerCoversTheViewport) {
    PanelsGallery g;
    ASSERT_TRUE(g.Ready());
    MapEditor& e = g.editor();
    qc::AssetLibrary& assets = g.world().Assets();
    const fs::path folder = assets.LibraryFolder() / "moveis" / "bau";
    std::string problem;
    ASSERT_TRUE(qc::SaveAssetBundle(folder / "modelo.qrnasset",
                                    ColouredBox(1.2f, 0.85f, 2.0f, 200, 40, 40), problem))
        << problem;
    ASSERT_TRUE(test::WriteFileBytes(folder / "asset.quorin",
                                     "QUORIN_ASSET_1\ntipo = objeto\nid = bau\nnome = Baú de "
                                     "carvalho\nmodelo = modelo.qrnasset\n"));
    // As the editor has it: packages are listed, load whole (not only their
    // collision shapes, as the runtime's reader would) and on request.
    assets.reader = nullptr;
    assets.onDemand = true;
    assets.listFromIndex = true;
    assets.indexFile = assets.LibraryFolder().parent_path() / "cache" / "indice.txt";
    assets.Refresh();
    ASSERT_EQ(assets.LoadPackages({"bau"}), 1);
    const qc::SceneAsset* bau = assets.Find("bau");
    ASSERT_NE(bau, nullptr);
    ASSERT_TRUE(bau->loaded);
    g.Entry("porta", "Porta de madeira", 1.2f, 2.1f, 0.1f);
    g.world().document.Reset(qc::BlankScene("Vale do rio", 128.0f, 128.0f, false));
    int index = -1;
    for (std::size_t i = 0; i < assets.entries.size(); ++i) {
        if (assets.entries[i].id == "bau") index = static_cast<int>(i);
    }
    // The previews as the editor starts them: the wireframe's material among them.
    e.previews.Init(qc::LocatorBesideExecutable());
    e.OpenViewer(e.Context(g.world()), index);
    ASSERT_EQ(e.viewer.viewerIndex, index);

    Image image = g.Shoot("visualizador");
    const Rectangle stage = e.ViewerStage();
    const Rectangle panel = e.ViewerPanel();
    ASSERT_GT(panel.width, 0.0f);
    // The toolbar above the stage, in the panel colour, with the title's text.
    const Rectangle bar{stage.x, stage.y - 36.0f, stage.width, 35.0f};
    EXPECT_GT(Share(image, bar, tk::PanelBg, 4), 0.6);
    EXPECT_GT(Share(image, Rectangle{stage.x + 100.0f, bar.y, 200.0f, 35.0f}, tk::Text, 60), 0.01);
    // The red box fills the stage's middle; the stage's upper corner is its
    // recessed background, where the viewport's canvas would otherwise show.
    const Color middle =
        PixelAt(image, stage.x + stage.width / 2.0f, stage.y + stage.height / 2.0f);
    EXPECT_GT(middle.r, middle.g + 60) << int(middle.r) << " " << int(middle.g);
    EXPECT_GT(middle.r, middle.b + 60);
    const Rectangle corner{stage.x + 100.0f, stage.y + 10.0f, 120.0f, 30.0f};
    EXPECT_GT(Share(image, corner, tk::Recessed, 6), 0.9);
    // The overlay frame at the top right and the hint pill at the bottom left.
    EXPECT_GT(Share(image, Rectangle{stage.x + stage.width - 68.0f, stage.y + 8.0f, 60.0f, 28.0f},
                    tk::TextSecondary, 70),
              0.02);
    EXPECT_GT(Share(image, Rectangle{stage.x + 8.0f, stage.y + stage.height - 30.0f, 300.0f, 22.0f},
                    tk::TextSecondary, 60),
              0.03);
    // The side panel: its colour and its rows' text, behind a seam.
    const Rectangle rows{panel.x + 12.0f, panel.y + 60.0f, panel.width - 24.0f, 200.0f};
    EXPECT_GT(Share(image, rows, tk::PanelBg, 4), 0.5);
    EXPECT_GT(Share(image, rows, tk::Text, 60), 0.005);
    EXPECT_TRUE(Near(PixelAt(image, panel.x, panel.y + 300.0f), tk::Seam, 3));
    // Nothing of the viewport shows between the stage and the panel.
    EXPECT_TRUE(Near(PixelAt(image, stage.x + stage.width, panel.y + 300.0f), tk::Seam, 3));
    qc::FreeImage(image);

    // In wireframe the box shrinks to its edges: the middle is the background again.
    e.viewer.viewerWireframe = true;
    Image wire = g.Shoot("visualizador-malha");
    const Rectangle centre{stage.x + stage.width / 2.0f - 20.0f,
                           stage.y + stage.height / 2.0f - 20.0f, 40.0f, 40.0f};
    EXPECT_LT(Share(wire, centre, middle, 10), 0.2);
    qc::FreeImage(wire);
}

}  // namespace
}  // namespace quorin::editor
