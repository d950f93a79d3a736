#include "ui/intro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/platform/audio_output.h"
#include "core/rhi/image.h"
#include "tests/support/test_support.h"

using quorin::editor::IntroStage;
using quorin::editor::PlayIntro;
using quorin::editor::ReadIntroTiming;

namespace {

// One drawn frame as the stage saw it.
struct Shot {
    double t = 0;
    unsigned texture = 0;  // 0: nothing drawn but black
    Rectangle dest;
    int fade = -1;  // alpha of the black cover, -1 when none
    bool audio = false;
};

// A 200 x 100 window on a clock that moves 1/64 s per frame (exact in
// binary, so frame counts do not hang on rounding); keys are typed at chosen
// frames; textures are counted instead of made.
struct FakeStage : IntroStage {
    double now = 1000.0;
    double step = 1.0 / 64;
    int frame = 0;
    std::map<int, int> keysAt;    // frame -> key
    std::map<int, int> clicksAt;  // frame -> mouse button
    int closeAt = -1;
    std::vector<Shot> shots;
    Shot current;
    unsigned nextId = 1;
    int created = 0, written = 0, released = 0;
    std::vector<int> formats;

    double Seconds() override { return now; }
    bool CloseRequested() override { return frame == closeAt; }
    int NextKey() override {
        auto it = keysAt.find(frame);
        if (it == keysAt.end()) return 0;
        const int key = it->second;
        keysAt.erase(it);
        return key;
    }
    bool MousePressed(int button) override {
        auto it = clicksAt.find(frame);
        return it != clicksAt.end() && it->second == button;
    }
    void BeginFrame() override {
        current = Shot{};
        current.t = now - 1000.0;
    }
    void EndFrame() override {
        current.audio = quorin::core::platform::AudioReady();
        shots.push_back(current);
        ++frame;
        now += step;
    }
    int ScreenWidth() override { return 200; }
    int ScreenHeight() override { return 100; }
    void ClearScreen(Color) override {}
    void DrawImage(Texture texture, Rectangle, Rectangle dest, Color) override {
        current.texture = texture.id;
        current.dest = dest;
    }
    void FillRect(int x, int y, int w, int h, Color color) override {
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 100);
        current.fade = color.a;
    }
    Texture CreateTexture(const Image& picture) override {
        ++created;
        formats.push_back(picture.format);
        return Texture{nextId++, picture.width, picture.height, 1, picture.format};
    }
    void WriteTexture(Texture, const void*) override { ++written; }
    void ReleaseTexture(Texture& texture) override {
        ++released;
        texture = Texture{};
    }
};

// Picture n is a solid colour whose red channel is 20 n, so any frame can be
// told apart from another even after JPEG compression.
void WritePicture(const std::filesystem::path& folder, int n, int w, int h, bool grey = false) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * (grey ? 1 : 3));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(20 * n);
    Image image{pixels.data(), w, h, 1, grey ? 1 : 4};
    std::string digits = std::to_string(n);
    digits.insert(0, 4 - digits.size(), '0');
    const std::string path = (folder / ("quadro_" + digits + ".jpg")).string();
    if (!grey) {
        ASSERT_TRUE(quorin::core::SaveImageFile(image, path.c_str()));
        return;
    }
    // The JPEG writer always stores three channels; the decoder goes by the
    // content, so a one-channel picture is stored as PNG bytes under its name.
    int size = 0;
    unsigned char* png = quorin::core::EncodeImage(image, ".png", &size);
    ASSERT_NE(png, nullptr);
    const bool written = quorin::test::WriteFileBytes(
        path, std::string(reinterpret_cast<const char*>(png), static_cast<size_t>(size)));
    std::free(png);
    ASSERT_TRUE(written);
}

struct IntroTest : ::testing::Test {
    // Never a real sound card: the tests run on machines without one.
    quorin::test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    quorin::test::TempDir dir;
    FakeStage stage;
    std::string Folder() const { return dir.Path().string(); }

    void Film(const std::string& timing, int pictures) {
        ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", timing));
        for (int n = 1; n <= pictures; ++n) WritePicture(dir.Path(), n, 64, 32);
    }
    const Shot& Last() const { return stage.shots.back(); }
};

}  // namespace

TEST(IntroTiming, KeysInAnyOrderAndOthersSkipped) {
    struct Case {
        const char* text;
        int fps, quadros;
    };
    const Case cases[] = {
        {"quadros 30\nfps 15\ntitulo abertura\n", 15, 30},
        {"fps 24 quadros 48", 24, 48},
        {"fps 24 quadros muitos fps 30", 24, 0},  // reading stops at a bad number
        {"versao 2 fps 12", 12, 0},
        {"fps", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        int fps = -1, quadros = -1;
        ReadIntroTiming(c.text, fps, quadros);
        EXPECT_EQ(fps, c.fps) << c.text;
        EXPECT_EQ(quadros, c.quadros) << c.text;
    }
}

TEST_F(IntroTest, IncompleteFolderReturnsFalseWithoutDrawing) {
    EXPECT_FALSE(PlayIntro(Folder(), stage));  // no timing text
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", "fps 24 quadros 12"));
    EXPECT_FALSE(PlayIntro(Folder(), stage));  // no picture 1
    WritePicture(dir.Path(), 1, 8, 8);
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", "fps 0 quadros 12"));
    EXPECT_FALSE(PlayIntro(Folder(), stage));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", "fps 24 quadros 0"));
    EXPECT_FALSE(PlayIntro(Folder(), stage));
    EXPECT_TRUE(stage.shots.empty());
    EXPECT_EQ(stage.created, 0);
}

TEST_F(IntroTest, PlaysEveryPictureThenFadesToBlack) {
    Film("fps 24 quadros 12", 12);
    ASSERT_TRUE(PlayIntro(Folder(), stage));
    // 0.5 s of pictures and 0.35 s of fade: the last frame starts before 0.85 s.
    ASSERT_EQ(stage.shots.size(), 55u);
    EXPECT_DOUBLE_EQ(Last().t, 54.0 / 64);
    EXPECT_EQ(stage.created, 1);  // one texture, rewritten for each same-size picture
    EXPECT_EQ(stage.written, 11);
    EXPECT_EQ(stage.released, 1);
    for (const Shot& shot : stage.shots) {
        ASSERT_NE(shot.texture, 0u);
        EXPECT_FLOAT_EQ(shot.dest.width, 200);  // 64 x 32 scaled by 3.125
        EXPECT_FLOAT_EQ(shot.dest.height, 100);
        if (shot.t <= 0.5) {
            EXPECT_EQ(shot.fade, -1) << shot.t;
        }
    }
    // The fade darkens steadily and stops just short of full black.
    EXPECT_NEAR(stage.shots[40].fade, (40.0 / 64 - 0.5) / 0.35 * 255, 1);
    EXPECT_NEAR(Last().fade, (54.0 / 64 - 0.5) / 0.35 * 255, 1);
    EXPECT_LT(Last().fade, 255);
}

TEST_F(IntroTest, AKeySkipsWithAQuickFade) {
    Film("fps 24 quadros 12", 12);
    stage.keysAt[13] = 32;  // at about 0.2 s
    ASSERT_TRUE(PlayIntro(Folder(), stage));
    EXPECT_DOUBLE_EQ(Last().t, 35.0 / 64);  // the last frame before 13/64 + 0.35
    EXPECT_EQ(stage.shots[13].fade, -1);
    EXPECT_NEAR(stage.shots[20].fade, 7.0 / 64 / 0.35 * 255, 1);

    // A right click during the closing fade starts the fade again; the film
    // still ends at its own end.
    FakeStage late;
    late.clicksAt[40] = 1;
    ASSERT_TRUE(PlayIntro(Folder(), late));
    EXPECT_DOUBLE_EQ(late.shots.back().t, 54.0 / 64);
    EXPECT_GT(late.shots[39].fade, 70);
    EXPECT_EQ(late.shots[40].fade, -1);  // brighter again
    EXPECT_NEAR(late.shots[50].fade, 10.0 / 64 / 0.35 * 255, 1);
}

TEST_F(IntroTest, ClosingTheWindowEndsAtOnce) {
    Film("fps 24 quadros 12", 12);
    stage.closeAt = 5;
    EXPECT_TRUE(PlayIntro(Folder(), stage));
    EXPECT_EQ(stage.shots.size(), 5u);
    EXPECT_EQ(stage.released, 1);
}

TEST_F(IntroTest, PicturesOfOtherSizesOrKindsGetTheirOwnTexture) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", "fps 8 quadros 4"));
    WritePicture(dir.Path(), 1, 64, 32);
    WritePicture(dir.Path(), 2, 32, 64);
    WritePicture(dir.Path(), 3, 32, 64, true);  // same size, one channel
    WritePicture(dir.Path(), 4, 32, 64, true);
    stage.step = 0.125;  // one picture per frame
    ASSERT_TRUE(PlayIntro(Folder(), stage));
    EXPECT_EQ(stage.created, 3);
    EXPECT_EQ(stage.written, 1);  // only picture 4 reuses picture 3's texture
    EXPECT_EQ(stage.formats, (std::vector<int>{4, 4, 1}));
    // A tall picture is letterboxed in the middle of the wide window.
    const Shot& tall = stage.shots[1];
    EXPECT_FLOAT_EQ(tall.dest.x, 75);
    EXPECT_FLOAT_EQ(tall.dest.y, 0);
    EXPECT_FLOAT_EQ(tall.dest.width, 50);
    EXPECT_FLOAT_EQ(tall.dest.height, 100);
}

TEST_F(IntroTest, MissingPictureKeepsThePreviousOne) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", "fps 8 quadros 3"));
    WritePicture(dir.Path(), 1, 16, 16);
    WritePicture(dir.Path(), 3, 16, 16);
    stage.step = 0.125;  // one picture per frame
    ASSERT_TRUE(PlayIntro(Folder(), stage));
    ASSERT_GE(stage.shots.size(), 3u);
    EXPECT_EQ(stage.shots[1].texture, stage.shots[0].texture);
    EXPECT_EQ(stage.created, 1);
    EXPECT_EQ(stage.written, 1);  // picture 3 only
}

// The film's track from oggenc, played on SDL's dummy audio driver: the call
// opens the output it found closed and closes it again.
TEST_F(IntroTest, SoundTrackPlaysOnAnOutputTheCallOpens) {
    Film("fps 24 quadros 12", 12);
    // Half a second of 16-bit mono silence with a click, as a WAV for oggenc.
    const int rate = 22050, frames = rate / 2;
    std::string wav = "RIFF";
    auto u32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + frames * 2);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(frames * 2);
    for (int i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>(i % 100 < 50 ? 3000 : -3000));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "som.wav", wav));
    const std::string command =
        "oggenc -Q -o '" + (dir / "som.ogg").string() + "' '" + (dir / "som.wav").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    ASSERT_FALSE(quorin::core::platform::AudioReady());
    ASSERT_TRUE(PlayIntro(Folder(), stage));
    EXPECT_TRUE(stage.shots.front().audio);
    EXPECT_FALSE(quorin::core::platform::AudioReady());
}
