// The audio output on SDL's dummy driver (open, close, log lines, the track
// functions) and on its disk driver, whose file holds what the device played.

#include "core/platform/audio_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using namespace quorin::core::platform;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(AudioOutput, OpensOnceLogsItsDeviceAndRefusesTracksWhenClosed) {
    // The driver has to be chosen before OpenAudio, because SDL reads this variable when its audio
    // starts.
    quorin::test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    EXPECT_FALSE(AudioReady());
    EXPECT_EQ(AudioRate(), 0);
    const std::vector<float> ones(64, 1.0f);
    EXPECT_EQ(LoadSoundSamples(ones.data(), 32, 2, 48000).id, 0u);
    EXPECT_EQ(OpenAudioStream(48000, 2, 16, 128).id, 0u);

    CaptureStdout();
    ASSERT_TRUE(OpenAudio());
    const std::string opened = GetCapturedStdout();
    const int rate = AudioRate();
    EXPECT_GT(rate, 0);
    // Only the text up to the period size is compared, and the rate is taken from AudioRate, since
    // both depend on the device that was opened.
    EXPECT_NE(
        opened.find(
            "INFO: AUDIO: Device initialized successfully\n"
            "INFO:     > Backend:       SDL2 | dummy\n"
            "INFO:     > Format:        32-bit IEEE Floating Point -> 32-bit IEEE Floating Point\n"
            "INFO:     > Channels:      2 -> 2\n"
            "INFO:     > Sample rate:   " +
            std::to_string(rate) + " -> " + std::to_string(rate) +
            "\n"
            "INFO:     > Periods size:  "),
        std::string::npos)
        << opened;
    // An empty log shows that the second call found the device open and did not start it again.
    CaptureStdout();
    EXPECT_TRUE(OpenAudio());
    EXPECT_EQ(GetCapturedStdout(), "");

    // A 30th of a second, at least a device period, per half.
    AudioTrack stream = OpenAudioStream(44100, 2, 32, 0);
    ASSERT_NE(stream.id, 0u);
    EXPECT_TRUE(StreamWantsData(stream));
    EXPECT_EQ(TrackFrames(stream), 0u);
    // 20000 frames are meant to exceed a half, so the refusal shows that a requested size of 0
    // still gives a bounded buffer.
    std::vector<float> frames(2 * 20000, 0.0f);
    CaptureStdout();
    FeedStream(stream, frames.data(), 20000);
    EXPECT_EQ(GetCapturedStdout(),
              "WARNING: STREAM: Attempting to write too many frames to buffer\n");
    AudioTrack sound = LoadSoundSamples(ones.data(), 32, 2, rate);
    ASSERT_NE(sound.id, 0u);
    EXPECT_GT(sound.id, stream.id);
    EXPECT_EQ(TrackFrames(sound), 32u);
    AudioTrack copy = ShareSound(sound);
    EXPECT_NE(copy.id, 0u);
    EXPECT_EQ(ShareSound(stream).id, 0u);
    SetTrackLooping(sound, true);
    PlayTrack(sound);
    EXPECT_TRUE(TrackPlaying(sound));
    StopTrack(sound);
    EXPECT_FALSE(TrackPlaying(sound));
    // The id is saved first because FreeAudioTrack sets the handle's id to 0. The saved value then
    // builds a handle to a track that is already gone.
    const std::uint32_t lastId = copy.id;
    FreeAudioTrack(copy);
    EXPECT_EQ(copy.id, 0u);
    AudioTrack gone{lastId};
    FreeAudioTrack(gone);  // no longer exists: the handle still empties
    EXPECT_EQ(gone.id, 0u);

    CaptureStdout();
    CloseAudio();
    EXPECT_EQ(GetCapturedStdout(), "INFO: AUDIO: Device closed successfully\n");
    EXPECT_FALSE(AudioReady());
    // The handle still holds its old id here; closing removed the track behind it, so the lookup
    // must answer false.
    EXPECT_FALSE(TrackPlaying(sound));  // every track went with the device
    CaptureStdout();
    CloseAudio();
    EXPECT_EQ(GetCapturedStdout(), "");

    // Ids keep counting over a reopen.
    ASSERT_TRUE(OpenAudio());
    const AudioTrack next = LoadSoundSamples(ones.data(), 32, 2, 48000);
    // An id is not reused after a reopen, so a handle kept from before the close cannot come to
    // mean a new track.
    EXPECT_GT(next.id, lastId);
    CloseAudio();
}

TEST(AudioOutput, TheDeviceOnDiskPlaysTheMixAfterTheMasterVolume) {
    quorin::test::TempDir dir;
    const std::filesystem::path raw = dir / "played.raw";
    quorin::test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    quorin::test::ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
    // SDL's disk driver waits this many milliseconds between buffers instead of the real playing
    // time, which keeps the test short. Like the other two variables it must be set before the
    // device opens.
    quorin::test::ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    ASSERT_TRUE(OpenAudio());
    const int rate = AudioRate();
    // A ramp on the left only, played once at volume 1 and master volume 0.5.
    const int frames = 3000;
    // The first left sample is 1/3000, not zero, so the start of the sound can be found in the
    // file, and the last is exactly 1, the peak expected of the tap.
    std::vector<float> ramp(2 * frames, 0.0f);
    for (int i = 0; i < frames; ++i) ramp[2 * i] = static_cast<float>(i + 1) / frames;
    // Loading at the device's own rate avoids resampling, so the file can be compared sample by
    // sample.
    AudioTrack sound = LoadSoundSamples(ramp.data(), frames, 2, rate);
    ASSERT_NE(sound.id, 0u);
    SetTrackPan(sound, -1.0f);
    SetOutputVolume(0.5f);
    struct Tapped {
        float peak = 0;
    } tapped;
    // The tap runs on SDL's audio thread and writes a plain float. The test reads the peak only
    // after the tap is removed and the device closed, when nothing writes to it any more.
    SetOutputTap(
        [](const float* out, int n, void* user) {
            auto* t = static_cast<Tapped*>(user);
            for (int i = 0; i < 2 * n; ++i) t->peak = std::max(t->peak, out[i]);
        },
        &tapped);
    PlayTrack(sound);
    // Playback goes on in the background, so the test polls, for about two seconds at the least,
    // before it gives up.
    for (int i = 0; i < 400 && TrackPlaying(sound); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(TrackPlaying(sound));
    SetOutputTap(nullptr, nullptr);
    // Closing also ends the driver's writing, so the file is complete before it is read.
    CloseAudio();
    EXPECT_FLOAT_EQ(tapped.peak, 1.0f);  // the tap sees the mix before the master volume

    const std::string bytes = quorin::test::ReadFileBytes(raw);
    std::vector<float> played(bytes.size() / sizeof(float));
    std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    // The device writes silence until PlayTrack takes effect, for a length that varies from run to
    // run. The first non-zero value is the left sample of the ramp's first frame, so its index
    // must be even.
    std::size_t start = 0;
    while (start < played.size() && played[start] == 0.0f) ++start;
    ASSERT_LT(start + 2 * frames, played.size() + 1);
    ASSERT_EQ(start % 2, 0u);
    for (int i = 0; i < frames; ++i) {
        ASSERT_FLOAT_EQ(played[start + 2 * i], 0.5f * ramp[2 * i]) << i;
        ASSERT_EQ(played[start + 2 * i + 1], 0.0f) << i;
    }
    // After the last ramp frame the file must hold silence to its end, which rules out a repeated
    // or stale buffer.
    for (std::size_t i = start + 2 * frames; i < played.size(); ++i) ASSERT_EQ(played[i], 0.0f);
}

}  // namespace
