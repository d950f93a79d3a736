/*
 * Plays a film made of numbered JPEG pictures with an optional sound track, reaching the clock,
 * the input and the GPU through an IntroStage. PlayIntro first reads the timing text and returns
 * before it touches the audio or the stage when there is nothing to play. Its loop then works out
 * the picture from the elapsed time, loads it only when the number changes, and draws it, under a
 * growing black fade at the end. Afterwards it releases the texture, the stream and the audio
 * output, in that order.
 */
#include "ui/intro.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/gpu_assets/device_session.h"
#include "core/platform/application_input.h"
#include "core/platform/audio_output.h"
#include "core/platform/paths.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/runtime/sound/audio_file_stream.h"

namespace quorin::editor {

namespace platform = quorin::core::platform;

namespace {

constexpr double kFade = 0.35;  // seconds of the closing and the skipping fade
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kIntroWhite{255, 255, 255, 255};

// Pads the number with zeros to four digits: 7 gives quadro_0007.jpg, while 12345 keeps its five
// digits.
std::string PicturePath(const std::string& folder, int number) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    std::string name(digits, end);
    if (name.size() < 4) name.insert(0, 4 - name.size(), '0');
    return folder + "/quadro_" + name + ".jpg";
}

// True only when the whole word is a number that fits an int, so "24fps" and "+24" both fail.
// `out` may still have been written on failure, as 24 is for "24fps".
bool ReadInt(std::string_view word, int& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// A file that cannot be opened gives an empty text, from which ReadIntroTiming gets zeros, and
// PlayIntro then returns false.
std::string ReadText(const std::string& narrow) {
    std::ifstream in(core::PathFromNarrow(narrow));
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

double IntroStage::Seconds() { return platform::WallSeconds(); }
bool IntroStage::CloseRequested() { return platform::CloseRequested(); }
int IntroStage::NextKey() { return platform::ApplicationInput().NextKey(); }
bool IntroStage::MousePressed(int button) {
    return platform::ApplicationInput().MouseButtonPressed(button);
}
void IntroStage::BeginFrame() { platform::BeginFrame(); }
void IntroStage::EndFrame() { platform::EndFrame(); }
int IntroStage::ScreenWidth() { return platform::ScreenWidth(); }
int IntroStage::ScreenHeight() { return platform::ScreenHeight(); }
void IntroStage::ClearScreen(Color color) { core::render2d::ClearScreen(color); }
void IntroStage::DrawImage(Texture texture, Rectangle source, Rectangle dest, Color tint) {
    core::render2d::DrawImage(texture, source, dest, Vector2{}, 0.0f, tint);
}
void IntroStage::FillRect(int x, int y, int width, int height, Color color) {
    core::render2d::FillRect(x, y, width, height, color);
}
Texture IntroStage::CreateTexture(const Image& picture) {
    Texture texture = core::rhi::CreateTexture(picture);
    if (texture.id != 0) core::rhi::SetFilter(texture, core::rhi::Filter::Bilinear);
    return texture;
}
void IntroStage::WriteTexture(Texture texture, const void* pixels) {
    core::rhi::WriteTexture(texture, pixels);
}
void IntroStage::ReleaseTexture(Texture& texture) { core::ReleaseTexture(texture, 0); }

void ReadIntroTiming(std::string_view text, int& fps, int& quadros) {
    fps = 0;
    quadros = 0;
    size_t i = 0;
    // Cuts the next word out of `text` and moves `i` past it; false only when nothing but blanks
    // is left.
    auto word = [&](std::string_view& out) {
        auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        };
        while (i < text.size() && blank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        out = text.substr(start, i - start);
        return !out.empty();
    };
    std::string_view key, value;
    while (word(key)) {
        if (key == "fps" || key == "quadros") {
            int number = 0;
            // The number goes through a local, so a bad value leaves the output as it was: "fps 24
            // quadros x" ends with 24 and 0. A key given twice keeps its last value.
            if (!word(value) || !ReadInt(value, number)) return;
            (key == "fps" ? fps : quadros) = number;
        } else if (!word(value)) {
            return;
        }
    }
}

bool PlayIntro(const std::string& folder) {
    IntroStage stage;
    return PlayIntro(folder, stage);
}

bool PlayIntro(const std::string& folder, IntroStage& stage) {
    int fps = 0, quadros = 0;
    ReadIntroTiming(ReadText(folder + "/abertura.txt"), fps, quadros);
    if (fps < 1 || quadros < 1 || !core::PathExists(PicturePath(folder, 1))) return false;

    // The call opens the audio output only when it found it closed, and then
    // leaves it closed again.
    bool ownsAudio = false;
    // Closed by hand at the end: left to its destructor, it would outlive CloseAudio.
    std::optional<core::DeviceScope> audioScope;
    if (!platform::AudioReady() && platform::OpenAudio()) {
        ownsAudio = true;
        audioScope.emplace(core::Device::Audio);
    }
    platform::AudioFileStream sound;
    const std::string soundPath = folder + "/som.ogg";
    if (platform::AudioReady() && core::PathExists(soundPath) &&
        sound.Open(core::PathFromNarrow(soundPath), false))
        sound.Play();

    // Length in seconds; the cast keeps the fraction, so 100 pictures at 24 per second last about
    // 4.17 and not 4.
    const double D = static_cast<double>(quadros) / fps;
    const double start = stage.Seconds();
    int onScreen = -1;
    Texture texture;
    bool skipped = false;
    double skipAt = 0.0;

    while (!stage.CloseRequested()) {
        sound.Update();
        const double t = stage.Seconds() - start;
        if (!skipped) {
            const bool input =
                stage.NextKey() != 0 || stage.MousePressed(0) || stage.MousePressed(1);
            if (t >= D + kFade) break;
            if (input) {
                skipped = true;
                skipAt = t;
            }
        } else if (t >= D + kFade || t >= skipAt + kFade) {
            // A skip never lengthens the film: with D = 5, skipping at 5.2 ends it at 5.35 and not
            // at 5.55.
            break;
        }

        // Pictures follow the wall clock: a slow frame skips pictures rather
        // than slowing the film.
        const double position = std::max(0.0, fps * t);
        // The last picture stays up through the closing fade. At 24 per second, t = 0.5 gives
        // index 12, which is file 13. Comparing before the cast keeps a huge position out of the
        // int.
        const int index = position >= quadros - 1 ? quadros - 1 : static_cast<int>(position);
        if (index != onScreen) {
            // When a picture does not load, onScreen keeps its value: the picture before it stays
            // up and the load is tried again next frame.
            Image picture = core::LoadImageFile(PicturePath(folder, index + 1).c_str());
            if (picture.data != nullptr) {
                // Same size is not enough to reuse the texture: a grey picture
                // after a colour one has fewer bytes than the texture would read.
                if (texture.id != 0 && texture.width == picture.width &&
                    texture.height == picture.height && texture.format == picture.format) {
                    stage.WriteTexture(texture, picture.data);
                } else {
                    if (texture.id != 0) stage.ReleaseTexture(texture);
                    texture = stage.CreateTexture(picture);
                }
                core::FreeImage(picture);
                onScreen = index;
            }
        }

        stage.BeginFrame();
        stage.ClearScreen(kBlack);
        const float W = static_cast<float>(stage.ScreenWidth());
        const float H = static_cast<float>(stage.ScreenHeight());
        if (texture.id != 0 && texture.width > 0 && texture.height > 0) {
            const float tw = static_cast<float>(texture.width);
            const float th = static_cast<float>(texture.height);
            // The smaller ratio fits the whole picture: 640 by 480 in a 1920 by 1080 window takes
            // 2.25 and not 3, giving 1440 by 1080 with bars of 240 at the sides.
            const float k = std::min(H / th, W / tw);
            const float w = std::round(tw * k);
            const float h = std::round(th * k);
            stage.DrawImage(texture, {0, 0, tw, th},
                            {std::round((W - w) * 0.5f), std::round((H - h) * 0.5f), w, h},
                            kIntroWhite);
        }
        const double fadeFrom = skipped ? skipAt : D;
        if (t > fadeFrom) {
            // 0.175 s into the fade gives 0.5 and an alpha of 127; the cap at 1 keeps the alpha
            // within a byte.
            const double amount = std::min(1.0, (t - fadeFrom) / kFade);
            stage.FillRect(0, 0, static_cast<int>(W), static_cast<int>(H),
                           Color{0, 0, 0, static_cast<unsigned char>(amount * 255)});
        }
        stage.EndFrame();
    }

    if (texture.id != 0) stage.ReleaseTexture(texture);
    sound.Close();
    if (ownsAudio) {
        audioScope->Close();
        platform::CloseAudio();
    }
    return true;
}

}  // namespace quorin::editor
