/*
 * Shows the start-up window: Open sizes and places it on a monitor and loads the two pictures,
 * Show renders one complete frame with the current status, and Close gives the pictures back.
 * Platform and graphics calls go through a SplashStage, which can be replaced by setting `stage`,
 * while window placement goes through the active WindowPlatform. Open must come first, because
 * Show divides by the dpiScale it stores. Both leave `ui` with that scale and a zero offset.
 */
#include "ui/splash.h"

#include <algorithm>
#include <cmath>

#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "ui/painter.h"
#include "ui/scroll.h"
#include "ui/window_frame.h"

namespace quorin::editor {

namespace {

constexpr float kBarHeight = 64.0f;
constexpr Color kSplashWhite{255, 255, 255, 255};

// A null stage means the shared default one.
SplashStage& StageOf(SplashStage* stage) { return stage ? *stage : DefaultSplashStage(); }

// Keeps [start, start + size) on the monitor; a window larger than the monitor
// goes to its near edge.
int ClampToMonitor(int start, int size, int monitorStart, int monitorSize) {
    // The max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow. On a monitor from 0 to 1920, a window 840 wide asked to start at 1300 goes to 1080;
    // one 2000 wide goes to 0.
    const int far = std::max(monitorStart, monitorStart + monitorSize - size);
    return std::clamp(start, monitorStart, far);
}

}  // namespace

float SplashStage::DpiScale() { return SystemDpiScale(); }
int SplashStage::ScreenWidth() { return core::platform::ScreenWidth(); }
int SplashStage::ScreenHeight() { return core::platform::ScreenHeight(); }
void SplashStage::BeginFrame() { core::platform::BeginFrame(); }
void SplashStage::EndFrame() { core::platform::EndFrame(); }
void SplashStage::ClearTarget(Color color) { core::rhi::ClearTarget(color); }
Texture SplashStage::LoadTexture(const std::string& narrowPath) {
    Texture texture = core::rhi::LoadTextureFile(narrowPath.c_str());
    // An id of 0 means nothing was loaded. The mipmaps are made first because trilinear filtering
    // blends between their levels.
    if (texture.id != 0) {
        core::rhi::GenerateMipmaps(texture);
        core::rhi::SetFilter(texture, core::rhi::Filter::Trilinear);
    }
    return texture;
}
void SplashStage::ReleaseTexture(Texture& texture) { core::ReleaseTexture(texture, 0); }

SplashStage& DefaultSplashStage() {
    static SplashStage stage;
    return stage;
}

const char* Splash::VersionText() { return "Versão 0.20.0"; }

// Existing textures are overwritten without being released, so call Close before opening again.
// The size is 560 by 315 units: at a scale of 1.5 that rounds to 840 by 473 pixels.
void Splash::Open(UI& ui, bool hasCentre, float centreX, float centreY) {
    SplashStage& s = StageOf(stage);
    WindowPlatform& window = ActiveWindowPlatform();
    dpiScale = s.DpiScale();
    const int w = static_cast<int>(std::lround(560.0f * dpiScale));
    const int h = static_cast<int>(std::lround(315.0f * dpiScale));

    int monitor = -1;
    if (hasCentre) {
        for (int i = 0; i < window.MonitorCount(); ++i) {
            const Vector2 p = window.MonitorPosition(i);
            const float mw = static_cast<float>(window.MonitorWidth(i));
            const float mh = static_cast<float>(window.MonitorHeight(i));
            // The right and bottom edges are excluded, so a point on the border between two
            // adjoining monitors belongs to one of them.
            if (centreX >= p.x && centreX < p.x + mw && centreY >= p.y && centreY < p.y + mh) {
                monitor = i;
                break;
            }
        }
    }
    // Reached when no centre was given or it lies on none of the monitors; the middle of the
    // current monitor replaces it.
    if (monitor < 0) {
        monitor = window.CurrentMonitor();
        const Vector2 p = window.MonitorPosition(monitor);
        centreX = p.x + window.MonitorWidth(monitor) * 0.5f;
        centreY = p.y + window.MonitorHeight(monitor) * 0.5f;
    }
    const Vector2 corner = window.MonitorPosition(monitor);
    const int left = static_cast<int>(corner.x);
    const int top = static_cast<int>(corner.y);
    const int x =
        ClampToMonitor(static_cast<int>(centreX) - w / 2, w, left, window.MonitorWidth(monitor));
    const int y =
        ClampToMonitor(static_cast<int>(centreY) - h / 2, h, top, window.MonitorHeight(monitor));
    window.ResizeWindow(w, h);
    window.PlaceWindow(x, y);

    background = s.LoadTexture(ui.File("assets/marca/launcher-fundo.png"));
    icon = s.LoadTexture(ui.File("assets/marca/quorin-icon-256.png"));
    ui.scale = dpiScale;
    ui.offset = {};
}

void Splash::Show(UI& ui, std::string_view status, float progress, float fade) const {
    SplashStage& s = StageOf(stage);
    ui.scale = dpiScale;
    ui.offset = {};
    s.BeginFrame();
    s.ClearTarget(tk::Canvas);
    Draw(ui, s.ScreenWidth() / dpiScale, s.ScreenHeight() / dpiScale, status, progress, fade);
    s.EndFrame();
}

void Splash::Draw(const UI& ui, float W, float H, std::string_view status, float progress,
                  float fade) const {
    const float A = H - kBarHeight;
    const float m = A * 0.5f;

    if (background.id != 0 && background.width > 0 && background.height > 0 && A > 0.0f) {
        // Crop the picture to cover the area without stretching it.
        const float r = W / A;
        const float tw = static_cast<float>(background.width);
        const float th = static_cast<float>(background.height);
        // Compares the area's shape with the picture's and trims the longer direction equally on
        // both sides. For an area of 560 by 251 and a 1920 by 1080 picture, 2.23 exceeds 1.78, so
        // the full width is kept with about 861 rows, starting near row 110.
        const Vector2 size = r > tw / th ? Vector2{tw, tw / r} : Vector2{r * th, th};
        const Rectangle source{(tw - size.x) * 0.5f, (th - size.y) * 0.5f, size.x, size.y};
        ui.Image(background, source, 0, 0, W, A, kSplashWhite);
    }
    float x = 32.0f;
    if (icon.id != 0) {
        ui.Image(icon, {0, 0, static_cast<float>(icon.width), static_cast<float>(icon.height)}, 32,
                 m - 36, 72, 72, kSplashWhite);
        // Past the 72-unit icon and a 16-unit gap; without an icon the name moves left to 32.
        x = 120.0f;
    }
    ui.Text("QUORIN", x, m - 24, 36, tk::Text, true);
    ui.Text("ENGINE", x + 2, m + 18, 12, tk::TextMuted);

    ui.Box(0, A, W, kBarHeight, tk::TitleBg);
    // A progress that is not a number has no known fraction: show it as busy.
    const bool known = progress >= 0.0f;
    // Values above 1 count as complete, and negative ones take the busy path too.
    const float fraction = known ? std::min(progress, 1.0f) : -1.0f;
    tk::Progress(ui, 0, A, W, 3, fraction);

    ui.Label(title, 24, A + 12, W * 0.5f, 20, 13, tk::Text, 0, true);
    ui.Label(VersionText(), 24, A + 32, W * 0.5f, 18, 12, tk::TextMuted, 0, false);

    std::string percent;
    float p = 0.0f;
    if (known) {
        percent = std::to_string(std::lround(fraction * 100.0f)) + " %";
        // Reserves room so the right-aligned status ends 12 units before the percentage. With W =
        // 560 and a percentage 30 wide, the status ends at 494 and the number runs from 506 to
        // 536.
        p = ui.Width(percent, 12) + 12.0f;
    }
    ui.Label(status, W * 0.5f, A + 12, W * 0.5f - 24 - p, 20, 13, tk::TextSecondary, 2, false);
    if (known) ui.Label(percent, W * 0.5f, A + 12, W * 0.5f - 24, 20, 12, tk::TextMuted, 2, false);

    ui.Border(0, 0, W, H, tk::Seam, 1);
    // Drawn last so the black covers the whole splash. The min keeps alpha within a byte: a fade
    // of 0.5 gives 127, and 1 or more gives 255.
    if (fade > 0.0f) {
        const int alpha = static_cast<int>(std::min(fade, 1.0f) * 255.0f);
        // Window pixels, whatever the offset.
        ActivePainter().FillRect({0, 0, std::round(W * ui.scale), std::round(H * ui.scale)},
                                 Color{0, 0, 0, static_cast<unsigned char>(alpha)});
    }
}

// Resetting the handles makes a later Draw skip the pictures and a repeated Close release nothing
// twice.
void Splash::Close() {
    SplashStage& s = StageOf(stage);
    if (background.id != 0) s.ReleaseTexture(background);
    if (icon.id != 0) s.ReleaseTexture(icon);
    background = Texture{};
    icon = Texture{};
}

}  // namespace quorin::editor
