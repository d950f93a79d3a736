// The rain ambience: its generated noise against a stored digest, the loops
// and thunder on SDL's dummy driver, and opening and closing the output.

#include "core/runtime/rain_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/runtime/sound/shell_command.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;

// The running hash is passed in and returned, so several blocks can be chained into one digest.
// The multiplication is meant to wrap at 64 bits.
std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    return hash;
}

// The inputs of one Generate call, with rain still as an amount and not yet a level. The two flags
// say which recorded loops are playing, so that the noise can leave their part out.
struct Step {
    float rain;
    float cover;
    bool openAirLoop;
    bool shelteredLoop;
};

// The targets a fixed run of views gives: storm in the open, light rain under
// a roof (rain 0.25 is level 0.5), one recording present, then drying up.
const Step kSequence[] = {{1.0f, 0.0f, false, false},  {1.0f, 0.0f, false, false},
                          {0.25f, 1.0f, false, false}, {0.25f, 1.0f, false, true},
                          {0.6f, 0.4f, true, false},   {0.0f, 0.4f, false, false}};

// Starts from a new generator on each call, so two calls must agree. The hash carries over from
// block to block, which makes the order of the steps count as well as their content.
std::uint64_t NoiseDigest() {
    RainNoise noise;
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const Step& s : kSequence) {
        noise.Generate(std::sqrt(s.rain), s.cover, s.openAirLoop, s.shelteredLoop);
        hash = Fnv1a(noise.Frames(), sizeof(float) * 2 * RainNoise::kFrames, hash);
    }
    return hash;
}

TEST(RainNoise, TheGeneratedNoiseIsTheSameEverywhere) {
    const std::uint64_t digest = NoiseDigest();
    // Running twice tells the two failures apart: a mismatch here means the noise varies between
    // runs, while a mismatch with the stored value alone means the algorithm or its arithmetic
    // changed. The raw float bits are hashed, so even a last-bit difference shows.
    EXPECT_EQ(digest, NoiseDigest());
    // Recorded once; any change to the draws, filters or drops changes it.
    EXPECT_EQ(digest, 0x68478e0c0332eea1ull) << std::hex << digest;
}

TEST(RainNoise, StaysInRangeAndFallsSilentWhenBothRecordingsPlay) {
    RainNoise noise;
    float peak = 0.0f;
    for (int i = 0; i < 8; ++i) {
        noise.Generate(1.0f, 0.3f, false, false);
        for (int j = 0; j < 2 * RainNoise::kFrames; ++j)
            peak = std::max(peak, std::fabs(noise.Frames()[j]));
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 0.85f);
    // With both loops playing nothing is left to generate, and the output must be exactly zero.
    // ASSERT stops at the first bad sample instead of reporting thousands.
    noise.Generate(1.0f, 0.3f, true, true);
    for (int j = 0; j < 2 * RainNoise::kFrames; ++j) ASSERT_EQ(noise.Frames()[j], 0.0f) << j;
    // Nine blocks have been generated by now, so matching a new generator bit for bit shows that
    // Reset restores the whole state, not just the buffer.
    noise.Reset();
    RainNoise fresh;
    noise.Generate(0.7f, 0.2f, false, false);
    fresh.Generate(0.7f, 0.2f, false, false);
    EXPECT_EQ(std::memcmp(noise.Frames(), fresh.Frames(), sizeof(float) * 2 * RainNoise::kFrames),
              0);
}

// Writes a stereo 16-bit file at 22050 Hz from sox's own synthesis and tells whether that worked.
// The sound is left unquoted so that the shell splits it into arguments.
bool Sox(const fs::path& out, const std::string& sound) {
    return quorin::test::ShellCommand("sox -n -r 22050 -c 2 -b 16 '" + out.string() + "' " + sound +
                                      " >/dev/null 2>&1") == 0;
}

// The dummy driver is selected for as long as the fixture lives, so the tests need no sound card.
class RainAudioTest : public testing::Test {
protected:
    quorin::test::ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    quorin::test::TempDir dir_;
};

TEST_F(RainAudioTest, OpensTheOutputItselfAndClosesItAgain) {
    ASSERT_FALSE(platform::AudioReady());
    RainAudio rain;
    RainAudioView view;
    view.rainAmount = 1.0f;
    rain.Update(view, {}, 0.1f, true, 1.0f);  // not open: nothing
    FileLocator locator{dir_.Path(), {}};
    rain.Open(locator);
    ASSERT_TRUE(platform::AudioReady());
    EXPECT_NE(DeviceSession(Device::Audio), 0u) << "the audio device's session is open";
    // The tap raises the peak while the test polls it, hence the atomic. A separate load and store
    // are enough because nothing else writes it.
    struct Peak {
        std::atomic<float> value{0.0f};
    } peak;
    platform::SetOutputTap(
        [](const float* out, int frames, void* user) {
            auto* p = static_cast<Peak*>(user);
            float m = p->value.load();
            for (int i = 0; i < 2 * frames; ++i) m = std::max(m, std::fabs(out[i]));
            p->value.store(m);
        },
        &peak);
    // Waits up to 40 times 25 ms, about a second, and leaves at the first sample that is not
    // silent.
    for (int i = 0; i < 40 && peak.value.load() == 0.0f; ++i) {
        rain.Update(view, {}, 0.1f, true, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The tap holds a pointer to a local variable, so it has to be removed before the test
    // returns.
    platform::SetOutputTap(nullptr, nullptr);
    EXPECT_GT(peak.value.load(), 0.0f) << "the generated rain is heard";
    rain.Close();
    EXPECT_FALSE(platform::AudioReady());
    EXPECT_EQ(DeviceSession(Device::Audio), 0u);
    rain.Update(view, {}, 0.1f, true, 1.0f);  // closed again: nothing

    // An output opened by someone else stays open.
    ASSERT_TRUE(platform::OpenAudio());
    rain.Open(locator);
    EXPECT_EQ(DeviceSession(Device::Audio), 0u) << "no session for an output it did not open";
    rain.Close();
    EXPECT_TRUE(platform::AudioReady());
    platform::CloseAudio();
}

TEST_F(RainAudioTest, AFailedOpenIsNotRetriedUntilClose) {
    RainAudio rain;
    FileLocator locator{dir_.Path(), {}};
    {
        // The broken driver lasts for the inner scope. The second Open below runs with the dummy
        // driver back and would succeed if it tried, so its failure shows that the first one is
        // remembered until Close.
        quorin::test::ScopedEnv broken("SDL_AUDIODRIVER", "no_such_driver");
        rain.Open(locator);
        EXPECT_FALSE(platform::AudioReady());
    }
    rain.Open(locator);
    EXPECT_FALSE(platform::AudioReady());
    rain.Close();
    rain.Open(locator);
    EXPECT_TRUE(platform::AudioReady());
    rain.Close();
    EXPECT_FALSE(platform::AudioReady());
}

TEST_F(RainAudioTest, RecordingsAreFoundThroughTheLocator) {
    // The recording exists under the program folder and not under the project, so finding it
    // depends on the locator's second root. The last lookup leaves that root out and must fail.
    const fs::path rain = dir_ / "program" / "assets" / "audio" / "Chuva";
    fs::create_directories(rain);
    ASSERT_TRUE(Sox(rain / "chuva_exterior.wav", "synth 1 pinknoise"));
    ASSERT_TRUE(platform::OpenAudio());
    FileLocator locator{dir_ / "project", dir_ / "program"};
    // With true the stream comes back already playing; with false it is valid but not started.
    platform::AudioFileStream found = RainAudio::Recording(locator, "chuva_exterior", true);
    EXPECT_TRUE(found.Valid());
    EXPECT_TRUE(found.Playing());
    platform::AudioFileStream once = RainAudio::Recording(locator, "chuva_exterior", false);
    EXPECT_TRUE(once.Valid());
    EXPECT_FALSE(once.Playing());
    EXPECT_FALSE(RainAudio::Recording(locator, "chuva_abrigo", true).Valid());
    EXPECT_FALSE(
        RainAudio::Recording(FileLocator{dir_ / "project", {}}, "chuva_exterior", true).Valid());
    found.Close();
    once.Close();
    platform::CloseAudio();
}

TEST_F(RainAudioTest, ThunderWaitsEightToEighteenSecondsAndStopsWhenDisabled) {
    const fs::path rain = dir_ / "assets" / "audio" / "Chuva";
    fs::create_directories(rain);
    ASSERT_TRUE(Sox(rain / "chuva_exterior.wav", "synth 1 pinknoise"));
    ASSERT_TRUE(Sox(rain / "chuva_abrigo.wav", "synth 1 brownnoise"));
    // Three seconds long, so that the clap is still sounding when the reset below has to stop it.
    ASSERT_TRUE(Sox(rain / "trovao.wav", "synth 3 brownnoise"));
    ASSERT_TRUE(platform::OpenAudio());
    // Opened just to learn the current track number. No other track may be created between this
    // and Open, or the offset of 4 used below would point at the wrong one.
    const platform::AudioTrack probe = platform::OpenAudioStream(44100, 2, 16, 64);
    RainAudio ambience;
    ambience.Open(FileLocator{dir_.Path(), {}});
    // Tracks are numbered in creation order: the noise, the two loops, the thunder.
    const platform::AudioTrack thunder{probe.id + 4};
    RainAudioView view;
    view.rainAmount = 1.0f;
    view.thunder = true;
    view.worldIdentity = 7;
    view.resetGeneration = 1;
    view.shelter = [](const Vector3&) { return 0.5f; };
    int updates = 0;
    // The cap of 200 updates, 50 s of rain time, turns thunder that never comes into a failed
    // check instead of an endless loop.
    while (!platform::TrackPlaying(thunder) && updates < 200) {
        ambience.Update(view, {}, 0.25f, true, 1.0f);
        ++updates;
    }
    // One frame schedules, then 0.25 s per frame counts down 8 to 18 s.
    EXPECT_GE(updates, 1 + 32);
    EXPECT_LE(updates, 1 + 73);
    ASSERT_TRUE(platform::TrackPlaying(thunder));

    // A reset document stops the clap that is playing.
    view.resetGeneration = 2;
    ambience.Update(view, {}, 0.25f, true, 1.0f);
    EXPECT_FALSE(platform::TrackPlaying(thunder));

    // Disabled: no thunder however long it rains.
    for (int i = 0; i < 120; ++i) ambience.Update(view, {}, 0.25f, false, 1.0f);
    EXPECT_FALSE(platform::TrackPlaying(thunder));
    ambience.Close();
    platform::CloseAudio();
}

}  // namespace
