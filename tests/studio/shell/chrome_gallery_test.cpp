// The editor's whole interface drawn with the real renderer into pictures
// saved in the gallery (build tree, tests/studio/gallery): two window sizes at
// UI scales 1 and 1.5, every bar and viewport menu open, the status bar's
// states, a box selection, shading badges, focus mode, the drawer, the about
// box, the palette, the shortcut sheet and the history panel; each picture is
// checked by rule at probe positions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/quality_profile.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/assets/graphics_panel.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

const Color kViewport{70, 90, 110, 255};  // stands in for the rendered world

Color PixelAt(const Image& image, float x, float y) {
    const int px = std::clamp(static_cast<int>(x), 0, image.width - 1);
    const int py = std::clamp(static_cast<int>(y), 0, image.height - 1);
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(py) * image.width + px) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

bool Near(Color a, Color b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Some pixel of the rectangle (pixels) is close to the colour: text and icons
// drawn in it.
bool AnyNear(const Image& image, Rectangle r, Color colour, int tolerance = 24) {
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            if (Near(PixelAt(image, static_cast<float>(x), static_cast<float>(y)), colour,
                     tolerance)) {
                return true;
            }
        }
    }
    return false;
}

int Brightness(Color c) { return c.r + c.g + c.b; }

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

class ChromeGallery {
public:
    ChromeGallery(int width, int height, float scale) : scale_(scale), world_(Paths()) {
        world_.document.Reset(qc::BlankScene("Vale do rio", 128.0f, 128.0f, false));
        ui_.locator = qc::LocatorBesideExecutable();
#ifdef QUORIN_DRAWN_PICTURES
        ui_.locator.secondary = QUORIN_DRAWN_PICTURES;
#endif
        ui_.Init(true);
        ui_.shared->canvasSize = {static_cast<float>(width) / scale,
                                  static_cast<float>(height) / scale};
        editor_.uiScaleSetting = scale;
        editor_.mapPath = "maps/vale.scene";
        ctx_ = &editor_.Context(world_);
        // The title bar's and the About box's emblem, as the editor finds it
        // beside the program.
        editor_.previews.Init(ui_.locator);
        target_ = qc::rhi::CreateRenderTarget(width, height);
    }
    ~ChromeGallery() {
        qc::rhi::DestroyFramebuffer(target_.id);
        qc::rhi::DestroyTexture(target_.texture.id);
        ui_.Release();
    }
    bool Ready() const { return target_.id != 0; }
    MapEditor& editor() { return editor_; }
    qc::World& world() { return world_; }
    const UI& Interface() const { return ui_; }
    float Scale() const { return scale_; }

    // Draws two frames (the second sees the first's blocking) and saves the last.
    Image Shoot(const std::string& name) {
        Image image{};
        for (int frame = 0; frame < 2; ++frame) {
            qc::rhi::BeginTarget(target_);
            qc::render2d::ClearScreen(tk::Canvas);
            UI ui = ui_;
            ui.shared->router.Feed(nullptr);
            editor_.Resize(ui);
            const Rectangle v = editor_.viewportRect;
            ui.Box(v.x, v.y, v.width, v.height, kViewport);
            editor_.Draw(*ctx_, ui);
            // Every clip a panel pushed was popped again.
            EXPECT_TRUE(ui.shared->clips.empty()) << name << ": " << ui.shared->clips.size();
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
        }
        image = qc::rhi::ReadTexture(target_.texture);
        qc::FlipImageVertically(&image);
        const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
        fs::create_directories(gallery);
        EXPECT_TRUE(qc::SaveImageFile(image, (gallery / (name + ".png")).string().c_str())) << name;
        return image;
    }
    // Layout units to pixels of the picture.
    float P(float units) const { return units * scale_; }

private:
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir_.Path() / "vale";
        return paths;
    }
    float scale_;
    test::TempDir dir_;
    qc::World world_;
    UI ui_;
    MapEditor editor_;
    EditorContext* ctx_ = nullptr;
    RenderTexture target_{};
};

// The probes every picture passes: the bands in their colours.
void CheckBands(const Image& image, const ChromeGallery& g, const std::string& name) {
    const float s = g.Scale();
    EXPECT_TRUE(Near(PixelAt(image, 2.0f * s, 2.0f * s), tk::TitleBg)) << name;
    EXPECT_TRUE(Near(PixelAt(image, image.width * 0.5f, 57.0f * s), tk::PanelBg)) << name;
    EXPECT_TRUE(Near(PixelAt(image, image.width * 0.5f, image.height - 2.0f), tk::TitleBg)) << name;
}

class StudioChromeGallery : public ::testing::Test {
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

TEST_F(StudioChromeGallery, SizesScalesAndMenus) {
    const struct {
        int w, h;
        float scale;
        const char* name;
    } sizes[] = {{1440, 900, 1.0f, "janela-1440x900"},
                 {960, 600, 1.0f, "janela-960x600"},
                 {1440, 900, 1.5f, "janela-1440x900-escala-1.5"},
                 {960, 600, 1.5f, "janela-960x600-escala-1.5"}};
    // Every window stays until the end: the GPU objects of one released
    // mid-test could take the ids of the next one's.
    std::vector<std::unique_ptr<ChromeGallery>> windows;
    for (const auto& size : sizes) {
        windows.push_back(std::make_unique<ChromeGallery>(size.w, size.h, size.scale));
        ChromeGallery& g = *windows.back();
        ASSERT_TRUE(g.Ready());
#ifdef QUORIN_DRAWN_PICTURES
        EXPECT_NE(g.editor().previews.emblem.id, 0u) << size.name;
#endif
        Image base = g.Shoot(size.name);
        CheckBands(base, g, size.name);
        // The viewport shows through where no chrome covers it.
        const Rectangle v = g.editor().viewportPixels;
        EXPECT_TRUE(Near(PixelAt(base, v.x + v.width * 0.5f, v.y + v.height * 0.5f), kViewport))
            << size.name;
        if (size.w != 1440 || size.scale != 1.0f) {
            qc::FreeImage(base);
            continue;
        }
        // Every bar and viewport menu open, each checked under its anchor.
        const int menus[] = {0, 1, 2, 3, 4, 5, 10, 22, 23, 6, 8, 7};
        for (const int menu : menus) {
            g.editor().menus.openMenu = -1;
            Rectangle from{};
            static constexpr int kOpeners[6] = {10, 22, 23, 6, 8, 7};
            for (int i = 0; i < 6; ++i) {
                if (kOpeners[i] == menu) from = g.editor().barRects.openers[i];
            }
            if (menu < 6) from = g.editor().barRects.menuTitles[menu];
            ASSERT_GT(from.width, 0.0f) << menu;
            g.editor().Menu(menu, from.x, from.y + from.height + 2.0f, 240.0f);
            const std::string name = "menu-" + std::to_string(menu);
            Image open = g.Shoot(name);
            // The popup's rows cover what was there before.
            const std::vector<Rectangle>& rows = g.editor().menus.rows;
            ASSERT_FALSE(rows.empty()) << name;
            const Rectangle popup{rows.front().x, rows.front().y, rows.front().width,
                                  rows.back().y + rows.back().height - rows.front().y};
            EXPECT_GT(Changed(base, open, popup), 0.2) << name;
            qc::FreeImage(open);
            g.editor().menus.openMenu = -1;
        }
        qc::FreeImage(base);
    }
}

TEST_F(StudioChromeGallery, StatusBarStates) {
    ChromeGallery g(1440, 900, 1.0f);
    ASSERT_TRUE(g.Ready());
    MapEditor& e = g.editor();
    const struct {
        const char* name;
        std::function<void()> set;
        int slot;
        Color colour;
    } states[] = {
        {"estado-salvo", [] {}, 0, tk::Success},
        {"estado-alterado",
         [&] {
             qc::Scene next = g.world().document.scene;
             next.name = "Vale alterado";
             g.world().document.Apply(next);
         },
         0, tk::Warning},
        {"estado-mapa-invalido", [&] { e.mapWritable = false; }, 0, tk::Error},
        {"estado-ia-trabalhando", [&] { e.aiActivity = "objects.add"; }, 7, tk::Focus},
        {"estado-tarefas",
         [&] {
             e.importJobs = {1, 2};
         },
         8, tk::Focus},
    };
    for (const auto& state : states) {
        state.set();
        Image image = g.Shoot(state.name);
        CheckBands(image, g, state.name);
        const Rectangle r = e.statusRects[static_cast<std::size_t>(state.slot)];
        EXPECT_TRUE(AnyNear(image, r, state.colour)) << state.name;
        qc::FreeImage(image);
    }
}

TEST_F(StudioChromeGallery, ViewportOverlaysAndModalLayers) {
    ChromeGallery g(1440, 900, 1.0f);
    ASSERT_TRUE(g.Ready());
    MapEditor& e = g.editor();
    Image base = g.Shoot("base");
    const Rectangle v = e.viewportRect;

    // A box selection, and one that removes (error colour).
    e.gesture.kind = Gesture::Box;
    e.gesture.boxDragged = true;
    e.gesture.boxStart = {v.x + 100.0f, v.y + 100.0f};
    e.gesture.boxEnd = {v.x + 300.0f, v.y + 220.0f};
    Image box = g.Shoot("selecao-em-caixa");
    const Color inside = PixelAt(box, v.x + 200.0f, v.y + 160.0f);
    EXPECT_GT(inside.b, kViewport.b) << "the band tints towards the focus colour";
    EXPECT_TRUE(AnyNear(box, Rectangle{v.x + 99.0f, v.y + 150.0f, 3.0f, 3.0f}, tk::Focus, 8));
    qc::FreeImage(box);
    e.gesture.boxMode = 2;
    Image removing = g.Shoot("selecao-em-caixa-tirando");
    EXPECT_TRUE(AnyNear(removing, Rectangle{v.x + 99.0f, v.y + 150.0f, 3.0f, 3.0f}, tk::Error, 8));
    qc::FreeImage(removing);
    e.gesture = GestureState{};

    // Shading badges.
    for (const int view : {2, 6}) {
        e.shadingView = static_cast<ShadingView>(view);
        e.shoreChannel = 2;
        Image badge = g.Shoot("sombreamento-" + std::to_string(view));
        const Vector2 at{v.x + 12.0f, v.y + v.height - 40.0f};
        EXPECT_FALSE(Near(PixelAt(badge, at.x, at.y), kViewport)) << view;
        EXPECT_TRUE(Near(PixelAt(base, at.x, at.y), kViewport)) << view;
        qc::FreeImage(badge);
    }
    e.shadingView = ShadingView::Lit;

    // Focus mode: the viewport takes the panels' room.
    e.dock.focusMode = true;
    Image focus = g.Shoot("modo-foco");
    EXPECT_TRUE(Near(PixelAt(focus, 150.0f, 400.0f), kViewport));
    EXPECT_FALSE(Near(PixelAt(base, 150.0f, 400.0f), kViewport));
    qc::FreeImage(focus);
    e.dock.focusMode = false;

    // The drawer unpinned and open over the viewport, showing the history panel.
    e.dock.drawerPinned = false;
    e.dock.Show("historico");
    Image drawer = g.Shoot("gaveta-historico");
    CheckBands(drawer, g, "gaveta");
    qc::FreeImage(drawer);
    e.dock.drawerPinned = true;
    e.dock.Show("historico");
    Image history = g.Shoot("painel-historico");
    const Rectangle area = e.PanelArea("historico");
    ASSERT_GT(area.width, 0.0f);
    EXPECT_TRUE(Near(PixelAt(history, area.x + area.width - 4.0f, area.y + 15.0f), tk::PanelBg));
    qc::FreeImage(history);

    // The modal layers shade everything below them.
    const struct {
        const char* name;
        std::function<void(bool)> open;
        Vector2 centre;  // a point of their panel
        Color fill;
    } modals[] = {
        {"sobre", [&](bool on) { e.aboutOpen = on; }, {494.0f, 425.0f}, tk::PanelBg},
        {"paleta", [&](bool on) { e.palette.paletteOpen = on; }, {402.5f, 132.0f}, tk::PanelBg},
        {"atalhos",
         [&](bool on) { e.shortcuts.shortcutsOpen = on; },
         {184.0f, 450.0f},
         tk::PanelBg},
    };
    for (const auto& m : modals) {
        m.open(true);
        Image image = g.Shoot(m.name);
        const Color corner = PixelAt(image, 2.0f, 880.0f);
        EXPECT_LT(Brightness(corner), Brightness(PixelAt(base, 2.0f, 880.0f))) << m.name;
        EXPECT_TRUE(Near(PixelAt(image, m.centre.x, m.centre.y), m.fill, 10)) << m.name;
        qc::FreeImage(image);
        m.open(false);
    }
    qc::FreeImage(base);
}

// The graphics dialog over the editor, drawn through the shell's hook as the
// frame loop draws it: on a level with the editor's own file, then customised
// on an 8-bit frame that saves into the project's file, then scrolled to its
// end in a small window.
TEST_F(StudioChromeGallery, GraphicsDialog) {
    const struct {
        int w, h;
        const char* name;
        bool custom, hdr;
        const char* file;
        float scroll;
    } shots[] = {
        {1440, 900, "dialogo-graficos", false, true, "maps/editor.graphics.settings", 0.0f},
        {1440, 900, "dialogo-graficos-personalizado", true, false, "graphics.settings", 0.0f},
        {960, 600, "dialogo-graficos-960x600-fim", false, true, "", 10000.0f},
    };
    std::vector<std::unique_ptr<ChromeGallery>> windows;
    for (const auto& shot : shots) {
        windows.push_back(std::make_unique<ChromeGallery>(shot.w, shot.h, 1.0f));
        ChromeGallery& g = *windows.back();
        ASSERT_TRUE(g.Ready());
        qc::QualityProfile profile = qc::QualityProfile::For(qc::QualityLevel::equilibrado);
        if (shot.custom) {
            profile.options.antialiasing = 2;
            profile.options.exposure = 1.5f;
            profile.options.toneOperator = 2;
            profile.level = profile.Matching();
        }
        bool open = true;
        float scroll = shot.scroll;
        g.editor().dialogHook = [&] {
            GraphicsPanel(g.Interface(), profile, open, scroll, shot.hdr, shot.file);
        };
        Image image = g.Shoot(shot.name);
        g.editor().dialogHook = nullptr;
        EXPECT_TRUE(open) << shot.name;
        // The scrim darkens the editor around the box, whose panel is drawn.
        EXPECT_LT(Brightness(PixelAt(image, 2.0f, shot.h - 20.0f)), Brightness(tk::TitleBg))
            << shot.name;
        const Vector2 close = GraphicsPanelControl("Fechar", 0);
        ASSERT_GT(close.x, 0.0f) << shot.name;
        EXPECT_TRUE(
            AnyNear(image, Rectangle{close.x - 40.0f, close.y - 4.0f, 80.0f, 8.0f}, tk::Primary, 8))
            << shot.name;
        const Vector2 level = GraphicsPanelControl("Perfil", 1);
        ASSERT_GT(level.x, 0.0f) << shot.name;
        const Color segment = PixelAt(image, level.x - 45.0f, level.y);
        EXPECT_EQ(Near(segment, tk::Primary), !shot.custom) << shot.name;
        // The custom level's warning under "Perfil": the label column ends 300
        // left of the segments, whose middle one is centred 1 + 110 + 55 in.
        const Rectangle hint{level.x - 166.0f - 300.0f, level.y + 2.0f, 288.0f, 18.0f};
        EXPECT_EQ(AnyNear(image, hint, tk::Warning, 12), shot.custom) << shot.name;
        if (shot.scroll > 0.0f) {
            EXPECT_GT(scroll, 0.0f);
            EXPECT_GT(GraphicsPanelControl("Bloom", 3).x, 0.0f);
        }
        qc::FreeImage(image);
    }
}

}  // namespace
}  // namespace quorin::editor
