#pragma once
// The opening film: numbered JPEG pictures at a fixed rate with an optional
// Ogg Vorbis track, letterboxed on black and ending in a fade. Any key or a
// left or right click skips it with a quick fade. Main (window) thread only;
// the window, its graphics and its input must already be open.

#include <string>
#include <string_view>

#include "core/foundation/math_types.h"
#include "core/rhi/image.h"
#include "core/rhi/types.h"

namespace quorin::editor {

// What the player asks of the window, the clock and the GPU. By default the
// platform window, the wall clock, render2d and the RHI; tests pass their own.
class IntroStage {
public:
    virtual ~IntroStage() = default;

    virtual double Seconds();
    virtual bool CloseRequested();
    virtual int NextKey();                  // 0 when no key is left this frame
    virtual bool MousePressed(int button);  // 0 left, 1 right
    virtual void BeginFrame();
    virtual void EndFrame();
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    virtual void ClearScreen(Color color);
    virtual void DrawImage(Texture texture, Rectangle source, Rectangle dest, Color tint);
    virtual void FillRect(int x, int y, int width, int height, Color color);
    // A new texture from the picture, with bilinear filtering.
    virtual Texture CreateTexture(const Image& picture);
    virtual void WriteTexture(Texture texture, const void* pixels);
    virtual void ReleaseTexture(Texture& texture);
};

// Reads "fps" and "quadros" from the timing text; other keys and their values
// are skipped; a missing key stays 0; reading stops at the first value that is
// not a number.
void ReadIntroTiming(std::string_view text, int& fps, int& quadros);

// Plays the film in `folder` (narrow path without a trailing separator).
// False without drawing when the timing text gives fps or quadros below 1 or
// picture 1 is missing; true otherwise, however the playback ended.
bool PlayIntro(const std::string& folder);
bool PlayIntro(const std::string& folder, IntroStage& stage);

}  // namespace quorin::editor
