// The tool panel drawn by the real renderer into gallery pictures (build
// tree, tests/studio/gallery): the object tools, the character panel with a
// library character and the environment panel; each picture is checked at
// probe points of its panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "asset_pipeline/asset_library.h"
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

// Set during static initialisation, before any test body runs, so the DISPLAY check in SetUp sees
// the environment as this call left it. The value itself is not read, hence maybe_unused.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

// Reads four bytes per pixel from rows packed without padding, so the image must be 8-bit RGBA
// with at least one pixel. In a picture 1440 wide, point (10, 2) starts at byte (2 * 1440 + 10) *
// 4 = 11560. Points outside the picture are clamped to its nearest edge pixel.
Color PixelAt(const Image& image, float x, float y) {
    const int px = std::clamp(static_cast<int>(x), 0, image.width - 1);
    const int py = std::clamp(static_cast<int>(y), 0, image.height - 1);
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(py) * image.width + px) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

// Each colour channel is compared by itself and the limit is inclusive: with tolerance 4, 30
// matches 34 but not 35. Alpha is ignored.
bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The share of the rectangle's pixels near the colour.
double Share(const Image& image, Rectangle r, Color colour, int tolerance) {
    int total = 0, near = 0;
    // Both ends are truncated to whole pixels and the far end is left out: x = 10.6 with width 5
    // covers columns 10 to 14.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            ++total;
            if (Near(PixelAt(image, static_cast<float>(x), static_cast<float>(y)), colour,
                     tolerance)) {
                ++near;
            }
        }
    }
    // An empty rectangle gives 0, so the "greater than" checks fail on it instead of dividing by
    // zero.
    return total > 0 ? static_cast<double>(near) / total : 0.0;
}

// The share of the rectangle's pixels that differ between two pictures.
double Changed(const Image& a, const Image& b, Rectangle r) {
    // Both pictures are sampled at the same coordinates, so they should have the same size, as two
    // results of Shoot do.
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

// Holds a world, its runtime and an editor over a temporary folder, plus the offscreen target they
// are drawn into. It needs an open graphics device from construction to destruction.
class PanelsGallery {
public:
    PanelsGallery()
        : scheduler_(qc::jobs::SchedulerLimits{1, 1, 64, 64}),
          world_(Paths()),
          runtime_(world_, scheduler_) {
        world_.Assets().SetFolders(dir_ / "biblioteca", dir_ / "arvores", dir_.Path());
        ui_.locator = qc::LocatorBesideExecutable();
        ui_.Init(true);
        // The canvas matches the render target and the window, so panel coordinates can be used
        // directly as pixel coordinates in the pictures.
        ui_.shared->canvasSize = {1440.0f, 900.0f};
        editor_.mapPath = "maps/vale.scene";
        ctx_ = &editor_.Context(world_);
        target_ = qc::rhi::CreateRenderTarget(1440, 900);
    }
    // The target is a set of plain handles, released here one by one while the device is still
    // open.
    ~PanelsGallery() {
        qc::rhi::DestroyFramebuffer(target_.id);
        qc::rhi::DestroyTexture(target_.texture.id);
        if (target_.depth.id != 0) qc::rhi::DestroyTexture(target_.depth.id);
        ui_.Release();
        runtime_.Release();
    }
    bool Ready() const { return target_.id != 0; }
    MapEditor& editor() { return editor_; }
    qc::World& world() { return world_; }
    // Adds a library entry marked as loaded without reading a model. The box is centred on x and z
    // and stands on y = 0: the 1.2 x 2.1 x 0.1 door spans -0.6 to 0.6, 0 to 2.1 and -0.05 to 0.05.
    // Finish using the returned reference before adding another entry, since a push_back may move
    // the stored ones.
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
            // Batched drawing must be submitted while the target is still bound, or it would miss
            // this picture.
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
        }
        Image image = qc::rhi::ReadTexture(target_.texture);
        // Puts the top row first, the order PixelAt and the panel rectangles count in.
        qc::FlipImageVertically(&image);
        const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
        fs::create_directories(gallery);
        EXPECT_TRUE(qc::SaveImageFile(image, (gallery / (name + ".png")).string().c_str())) << name;
        // The caller owns the pixels and must release them with FreeImage.
        return image;
    }

private:
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir_.Path() / "vale";
        return paths;
    }
    // Declaration order matters: Paths() reads dir_ while world_ is being built, and runtime_
    // takes world_ and scheduler_, so those come before it.
    test::TempDir dir_;
    qc::jobs::Scheduler scheduler_;
    qc::World world_;
    qc::WorldRuntime runtime_;
    UI ui_;
    MapEditor editor_;
    EditorContext* ctx_ = nullptr;
    RenderTexture target_{};
};

// Opens a hidden window and the graphics device for each test.
class StudioObjectPanelsGallery : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The skip returns from SetUp, so neither window nor device exists; TearDown still runs
        // and finds scope_ null.
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
        qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
        ASSERT_TRUE(qc::platform::OpenAppWindow(1440, 900, "galeria"));
        scope_ = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
    }
    void TearDown() override {
        if (scope_) {
            // The device goes before the window it was opened on.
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
    // Being local, it is destroyed when the body ends, before TearDown closes the device.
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
    // Must stay above the ids in use, 1 to 3.
    scene.nextId = 4;
    g.world().document.Reset(std::move(scene));
    e.inspector.mapOpen = true;

    // The shots run in order on one editor and keep what earlier ones set, so the third has to
    // switch the character mode off and clear the selection.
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
             // Edits a copy and resets the document with it, so the objects stay in the scene.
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
        // For a panel 300 wide the strip has 60000 pixels: over 120 must be close to the text
        // colour and over 18000 close to the background. The loose tolerance also counts blended
        // letter edges.
        EXPECT_GT(Share(image, top, tk::Text, 60), 0.002) << shot.name;
        EXPECT_GT(Share(image, top, tk::PanelBg, 4), 0.3) << shot.name;
        // The first shot has nothing to compare with; the later two are each compared with the one
        // before.
        if (previous.data != nullptr && previousPanel == shot.panel) {
            EXPECT_GT(Changed(previous, image, panel), 0.01) << shot.name;
        }
        // The older picture is freed only after the comparison; the assignment below then passes
        // on the new one's pixels without copying them.
        if (previous.data != nullptr) qc::FreeImage(previous);
        previous = image;
        previousPanel = shot.panel;
    }
    if (previous.data != nullptr) qc::FreeImage(previous);
    EXPECT_GT(e.toolContentHeight, 0.0f);
}

}  // namespace
}  // namespace quorin::editor
