// The audio output's mixer driven directly on buffers: gains and pan law,
// sounds that end, loop and wrap, stream halves and starving, pitch and rate
// conversion, shared sounds and the tap.

#include "core/platform/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace quorin::core::platform;

// This is the device rate in each test. Sounds loaded at it play without resampling, so the
// expected samples can be compared with the input one for one.
constexpr int kRate = 48000;

// Interleaved stereo with the right side the negative of the left. It starts at one step, not
// zero, so with a non-zero scale no frame can be mistaken for silence.
std::vector<float> Ramp(int frames, float scale) {
    std::vector<float> s(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        s[2 * i] = scale * static_cast<float>(i + 1);
        s[2 * i + 1] = -scale * static_cast<float>(i + 1);
    }
    return s;
}

std::vector<float> Mix(AudioMixer& mixer, int frames) {
    // The buffer is prefilled with a value the tests never expect, so a Mix that added to the
    // buffer or left frames unwritten would show in the comparisons.
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 123.0f);
    mixer.Mix(out.data(), frames);
    return out;
}

TEST(AudioMixer, PanLawAndVolumeFollowTheFixedGains) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 256);
    const std::vector<float> ones(2 * 64, 1.0f);
    const std::uint32_t id = mixer.LoadFrames(ones.data(), 64, SampleFormat::F32, 2, kRate);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(mixer.Frames(id), 64u);
    struct Case {
        float pan, volume, left, right;
    };
    // At the centre both sides get 0.6875. A pan of -5 acts like -1, and at volume 4 the output is
    // 4 * 0.6875 = 2.75, so the mixer does not clip to 1.
    for (const Case c : {Case{0.0f, 1.0f, 0.6875f, 0.6875f}, Case{-1.0f, 1.0f, 1.0f, 0.0f},
                         Case{1.0f, 2.0f, 0.0f, 2.0f}, Case{-5.0f, 0.5f, 0.5f, 0.0f},
                         Case{0.0f, 4.0f, 2.75f, 2.75f}}) {
        mixer.SetPan(id, c.pan);
        mixer.SetVolume(id, c.volume);
        // Five rounds of 7 frames use at most 35 of the 64, so the sound cannot run out, and with
        // every sample at 1 the position it plays from does not matter.
        mixer.Play(id);
        const std::vector<float> out = Mix(mixer, 7);  // odd: the paired loop and the last frame
        for (int i = 0; i < 7; ++i) {
            EXPECT_FLOAT_EQ(out[2 * i], c.left) << c.pan << " frame " << i;
            EXPECT_FLOAT_EQ(out[2 * i + 1], c.right) << c.pan << " frame " << i;
        }
    }
}

TEST(AudioMixer, SoundsEndOrLoopWithoutAGap) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 256);
    const std::vector<float> ramp = Ramp(100, 0.001f);
    const std::uint32_t id = mixer.LoadFrames(ramp.data(), 100, SampleFormat::F32, 2, kRate);
    mixer.SetPan(id, -1.0f);  // left gain exactly 1
    mixer.Play(id);
    // One call asks for more than the sound holds: 100 frames are heard and the remaining 600 must
    // be silence, not stale buffer contents.
    std::vector<float> out = Mix(mixer, 700);
    for (int i = 0; i < 700; ++i) ASSERT_FLOAT_EQ(out[2 * i], i < 100 ? ramp[2 * i] : 0.0f) << i;
    EXPECT_FALSE(mixer.Playing(id));

    mixer.SetLooping(id, true);
    // The sound ended above, so this Play has to begin at frame 0 again. Output frame 1029, for
    // instance, must be ramp frame 29 after ten wraps.
    mixer.Play(id);
    out = Mix(mixer, 1030);  // several 512-frame chunks and wraps
    for (int i = 0; i < 1030; ++i) ASSERT_FLOAT_EQ(out[2 * i], ramp[2 * (i % 100)]) << i;
    EXPECT_TRUE(mixer.Playing(id));
}

// With 101 frames, two equal halves of 101 / 2 = 50 cover only 100. A read that stops exactly
// there leaves the sound marked as playing; the next Mix gives silence instead of frame 101 and
// ends it. The test pins this behaviour, so a change to the end-of-sound logic will show here.
TEST(AudioMixer, AnOddSoundLosesItsLastFrameWhenAReadStopsAtTheSecondHalfEnd) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 256);
    const std::vector<float> ramp = Ramp(101, 0.001f);
    const std::uint32_t id = mixer.LoadFrames(ramp.data(), 101, SampleFormat::F32, 2, kRate);
    mixer.SetPan(id, -1.0f);
    mixer.Play(id);
    std::vector<float> out = Mix(mixer, 100);
    EXPECT_FLOAT_EQ(out[2 * 99], ramp[2 * 99]);
    EXPECT_TRUE(mixer.Playing(id));
    out = Mix(mixer, 10);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FALSE(mixer.Playing(id));
}

TEST(AudioMixer, StreamHalvesRefillAndAStarvingStreamPlaysSilence) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 16);
    const std::uint32_t id = mixer.OpenStream(kRate, 2, 16, 64);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(mixer.Frames(id), 0u);
    EXPECT_TRUE(mixer.WantsData(id));
    // 128 values are 64 stereo frames, one whole half. As 16-bit samples they convert by 1/32768,
    // so 16384 is heard as 0.5 and -8192 as -0.25.
    std::vector<std::int16_t> a(128, 16384), b(128, -8192);
    mixer.Feed(id, a.data(), 64);  // exactly half: no zero fill needed
    mixer.Feed(id, b.data(), 40);  // short: the rest of the half is silence
    // Both halves are full now. WantsData turns true again only once Mix has played a half
    // through, which is why the extra Feed below must leave the queued data alone.
    EXPECT_FALSE(mixer.WantsData(id));
    mixer.Feed(id, a.data(), 1);  // no consumed half: nothing happens
    mixer.SetPan(id, -1.0f);
    mixer.Play(id);
    std::vector<float> out = Mix(mixer, 64);
    for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(out[2 * i], 0.5f) << i;
    EXPECT_TRUE(mixer.WantsData(id));
    // These 100 frames cross from data into starving: 40 fed frames, 24 of zero fill to the end of
    // the half, then 36 with no half ready. The stream still counts as playing, so a late Feed is
    // enough to resume it.
    out = Mix(mixer, 100);
    for (int i = 0; i < 40; ++i) ASSERT_FLOAT_EQ(out[2 * i], -0.25f) << i;
    for (int i = 40; i < 100; ++i) ASSERT_FLOAT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_TRUE(mixer.Playing(id));
    // Refilled after starving: the next half plays from the start of the buffer.
    mixer.Feed(id, a.data(), 64);
    out = Mix(mixer, 64);
    for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(out[2 * i], 0.5f) << i;
    mixer.Stop(id);
    EXPECT_FALSE(mixer.Playing(id));
    EXPECT_TRUE(mixer.WantsData(id));
}

TEST(AudioMixer, StreamHalvesHoldTheAskedFramesOrADevicePeriod) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 1024);
    struct Case {
        int asked, half;
    };
    // The size asked for is raised to the device period when smaller, so 100 becomes 1024. Zero
    // means a 30th of a second at the device rate, 48000 / 30 = 1600, although the stream itself
    // runs at 44100.
    for (const Case c : {Case{4096, 4096}, Case{100, 1024}, Case{0, kRate / 30}}) {
        const std::uint32_t id = mixer.OpenStream(44100, 2, 32, c.asked);
        std::vector<float> frames(2 * static_cast<std::size_t>(c.half + 1), 0.25f);
        testing::internal::CaptureStdout();
        // One frame too many is refused whole, leaving both halves free. Together with the two
        // exact feeds below this pins the size: a larger half would not warn, and a smaller one
        // would refuse those feeds and still want data.
        mixer.Feed(id, frames.data(), c.half + 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: STREAM: Attempting to write too many frames to buffer\n")
            << c.asked;
        EXPECT_TRUE(mixer.WantsData(id));
        mixer.Feed(id, frames.data(), c.half);
        mixer.Feed(id, frames.data(), c.half);
        EXPECT_FALSE(mixer.WantsData(id)) << c.asked;
        mixer.Free(id);
    }
}

TEST(AudioMixer, PitchAndOtherRatesResampleWithoutCompounding) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 16);
    const std::uint32_t id = mixer.OpenStream(kRate, 1, 32, 512);
    std::vector<float> ramp(512);
    for (int i = 0; i < 512; ++i) ramp[i] = 0.001f * static_cast<float>(i);
    mixer.Feed(id, ramp.data(), 512);
    mixer.SetPan(id, -1.0f);
    mixer.SetPitch(id, 2.0f);
    // Pitch is set relative to the stream's own rate, not to the previous pitch. At 2 output frame
    // 10 is ramp[20]; compounded to 4 it would be ramp[40], and 200 frames would need 800 of input
    // where only 512 were fed.
    mixer.SetPitch(id, 2.0f);   // the same, not four times
    mixer.SetPitch(id, 0.0f);   // ignored
    mixer.SetPitch(id, -3.0f);  // ignored
    mixer.Play(id);
    std::vector<float> out = Mix(mixer, 200);
    for (int i = 0; i < 200; ++i) ASSERT_NEAR(out[2 * i], ramp[2 * i], 1e-6f) << i;

    // A stream at half the device rate: every input frame becomes two, the
    // second halfway to the next.
    const std::uint32_t slow = mixer.OpenStream(kRate / 2, 1, 32, 512);
    // The first stream is still playing and would be added into the output compared below.
    mixer.Free(id);
    mixer.Feed(slow, ramp.data(), 512);
    mixer.SetPan(slow, -1.0f);
    mixer.Play(slow);
    // 300 output frames use about 150 of the 512 fed, so the stream does not starve. Frame 3 lies
    // halfway between 0.001 and 0.002, at 0.0015.
    out = Mix(mixer, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(out[2 * i], 0.0005f * static_cast<float>(i), 1e-6f) << i;
}

TEST(AudioMixer, SharedSoundsOutliveTheirSourceAndStreamsCannotBeShared) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 16);
    const std::vector<float> ones(2 * 32, 0.25f);
    std::uint32_t source = mixer.LoadFrames(ones.data(), 32, SampleFormat::F32, 2, kRate);
    mixer.SetVolume(source, 2.0f);
    const std::uint32_t copy = mixer.Share(source);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, source);
    EXPECT_EQ(mixer.Frames(copy), 32u);
    // The copy must keep the samples alive by itself: the source goes before the copy has played a
    // single frame.
    mixer.Free(source);
    mixer.Play(copy);
    const std::vector<float> out = Mix(mixer, 4);
    EXPECT_FLOAT_EQ(out[0], 0.25f * 0.6875f * 2.0f);  // volume copied, centred
    EXPECT_EQ(mixer.Share(mixer.OpenStream(kRate, 2, 16, 32)), 0u);
    EXPECT_EQ(mixer.Share(source), 0u);
}

TEST(AudioMixer, TheTapSeesEveryMixedBuffer) {
    AudioMixer mixer;
    mixer.SetDevice(kRate, 16);
    struct Seen {
        int calls = 0;
        int frames = 0;
        float first = 0;
    } seen;
    // The lambda captures nothing so that it can be passed as a plain function pointer; its state
    // travels through the user pointer. That state has to stay alive for as long as the tap is
    // set.
    mixer.SetTap(
        [](const float* out, int frames, void* user) {
            auto* s = static_cast<Seen*>(user);
            ++s->calls;
            s->frames = frames;
            s->first = out[0];
        },
        &seen);
    const std::vector<float> ones(2 * 32, 1.0f);
    const std::uint32_t id = mixer.LoadFrames(ones.data(), 32, SampleFormat::F32, 2, kRate);
    mixer.Play(id);
    Mix(mixer, 9);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.frames, 9);
    EXPECT_FLOAT_EQ(seen.first, 0.6875f);
    // A null function removes the tap even when the user pointer is not null.
    mixer.SetTap(nullptr, &seen);
    Mix(mixer, 9);
    EXPECT_EQ(seen.calls, 1);
}

TEST(AudioMixer, RefusesWhatItCannotPlay) {
    AudioMixer mixer;
    const std::vector<float> ones(8, 1.0f);
    EXPECT_EQ(mixer.LoadFrames(ones.data(), 4, SampleFormat::F32, 2, kRate), 0u);  // no device
    mixer.SetDevice(kRate, 16);
    EXPECT_EQ(mixer.LoadFrames(nullptr, 4, SampleFormat::F32, 2, kRate), 0u);
    EXPECT_EQ(mixer.LoadFrames(ones.data(), 0, SampleFormat::F32, 2, kRate), 0u);
    EXPECT_EQ(mixer.LoadFrames(ones.data(), 4, SampleFormat::F32, 0, kRate), 0u);
    EXPECT_EQ(mixer.LoadFrames(ones.data(), 4, SampleFormat::F32, 2, 0), 0u);
    EXPECT_EQ(mixer.OpenStream(0, 2, 16, 64), 0u);
    EXPECT_EQ(mixer.OpenStream(kRate, 0, 16, 64), 0u);
    EXPECT_FALSE(mixer.WantsData(999));
    EXPECT_FALSE(mixer.Playing(999));
    // 8-bit and 16-bit samples convert to float once, at the device rate.
    const std::uint8_t bytes[4] = {0x80, 0xC0, 0x00, 0xFF};
    // Four frames at a quarter of the device rate give 3 * 4 + 1 = 13: each gap between neighbours
    // becomes four steps, and the last frame has no successor to move towards.
    const std::uint32_t u8 = mixer.LoadFrames(bytes, 4, SampleFormat::U8, 1, kRate / 4);
    EXPECT_EQ(mixer.Frames(u8), 13u);
}

}  // namespace
