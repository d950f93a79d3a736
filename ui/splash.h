#pragma once
// The start-up screen a windowed program shows while it loads: a small
// centred window with the brand picture, the icon and name, and a bottom bar
// with the program's title, version, current step and progress. Each Show
// draws and presents one whole frame. Main thread only.

#include <string>
#include <string_view>

#include "core/rhi/types.h"
#include "ui/ui.h"

namespace quorin::editor {

// The frame bracket, textures and DPI the splash needs beyond the UI's 2D
// drawing. By default the platform window and the RHI; tests pass their own.
class SplashStage {
public:
    virtual ~SplashStage() = default;

    virtual float DpiScale();  // SystemDpiScale
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    virtual void BeginFrame();
    virtual void EndFrame();
    virtual void ClearTarget(Color color);
    // A texture from an image file with mipmaps and trilinear filtering; id 0
    // when the file is missing or does not decode.
    virtual Texture LoadTexture(const std::string& narrowPath);
    virtual void ReleaseTexture(Texture& texture);
};

// Shared by every Splash that is given no stage of its own.
SplashStage& DefaultSplashStage();

struct Splash {
    std::string title = "QUORIN";  // shown in the bottom bar; set before Open
    Texture background;            // the brand picture, id 0 when not loaded
    Texture icon;                  // the product icon, id 0 when not loaded
    float dpiScale = 1.0f;         // UI scale while the splash is shown
    SplashStage* stage = nullptr;  // null: DefaultSplashStage

    // Sizes and places the window (centred on the given screen point when
    // `hasCentre` and a monitor holds it, else on the window's monitor) and
    // loads the brand images; leaves the UI at the splash's scale.
    void Open(UI& ui, bool hasCentre, float centreX, float centreY);
    // Draws and presents one frame. `progress` 0..1, negative for busy;
    // `fade` 0..1 darkens the whole frame.
    void Show(UI& ui, std::string_view status, float progress, float fade) const;
    // The frame's content alone, over (0, 0, width, height) in layout units of
    // `ui`, without the frame bracket (for pictures of the splash).
    void Draw(const UI& ui, float width, float height, std::string_view status, float progress,
              float fade) const;
    // Releases both textures.
    void Close();

    // "Versão 0.20.0"
    static const char* VersionText();
};

}  // namespace quorin::editor
