// Sound files through the audio output on SDL's disk driver: whole sounds,
// and streams refilled by halves up to their end.

#include "core/runtime/sound/audio_file_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/runtime/sound/shell_command.h"
#include "tests/core/runtime/sound/tone_amplitude.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core::platform;
namespace fs = std::filesystem;

// A 16-bit mono WAV whose sample i is i + 1 (so no sample is silent).
std::string RampWav(int frames, int rate) {
    // The result is the 44-byte plain PCM header followed by the samples. The RIFF size is 36 plus
    // the data bytes because the tag and the size field itself, 8 bytes, are not counted: 500
    // frames give 1036 there and 1000 in the data chunk.
    std::string b;
    // Shifting out one byte at a time makes the fields little-endian whatever the host's byte
    // order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(char(v));
        b.push_back(char(v >> 8));
    };
    b += "RIFF";
    u32(36 + 2 * frames);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    b += "data";
    u32(2 * frames);
    // The cast keeps 16 bits, so the ramp rises only up to frame 32766. Frame 32767 reads back as
    // -32768 and frame 65535 as zero, so longer files would break comparisons with i + 1.
    for (int i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>(i + 1));
    return b;
}

// Collects both sides of everything the device mixes.
struct Recorder {
    // Both sides get their full size up front, so Tap does not allocate while the device is
    // mixing.
    std::vector<float> left = std::vector<float>(1 << 20);
    std::vector<float> right = std::vector<float>(1 << 20);
    // Frames below this count are complete on both sides; readers load it first and stay under it.
    std::atomic<std::size_t> count{0};
    // The device's buffer is interleaved stereo and is split here into two runs. Once the vectors
    // are full, further frames are dropped and the count stays at their size.
    static void Tap(const float* out, int frames, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::size_t at = r->count.load();
        for (int i = 0; i < frames && at < r->left.size(); ++i, ++at) {
            r->left[at] = out[2 * i];
            r->right[at] = out[2 * i + 1];
        }
        // Stored after the samples are written, so a thread that sees the new count also sees the
        // samples it covers.
        r->count.store(at);
    }
};

// Polls for at least ten seconds (2000 rounds of 5 ms) before giving up. The predicate runs on the
// calling thread, so it may also do work that has to be repeated, such as refilling a stream.
template <typename Pred>
bool WaitFor(Pred pred) {
    for (int i = 0; i < 2000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Member order matters: file_ builds its path from dir_, so dir_ must be declared first. The
// members are constructed before SetUp and destroyed after TearDown, so the environment is in
// place for as long as the device is open.
class AudioFileStreamTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenAudio()); }
    void TearDown() override { CloseAudio(); }
    // The disk driver with a long pause per buffer plays slower than real
    // time, so a loaded machine still refills every half before it is due.
    quorin::test::TempDir dir_;
    quorin::test::ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    quorin::test::ScopedEnv file_{"SDL_DISKAUDIOFILE", (dir_ / "played.raw").string()};
    // In milliseconds. As an example, 1024 frames at 48000 Hz last about 21 ms, so with this pause
    // playback runs at roughly a third of real time or slower.
    quorin::test::ScopedEnv delay_{"SDL_DISKAUDIODELAY", "60"};
};

TEST_F(AudioFileStreamTest, LoadsWholeSoundsAtTheDeviceRate) {
    const int rate = AudioRate();
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir_ / "a.wav", RampWav(500, rate)));
    AudioTrack sound = LoadSoundFile(dir_ / "a.wav");
    ASSERT_NE(sound.id, 0u);
    EXPECT_EQ(TrackFrames(sound), 500u);
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir_ / "b.wav", RampWav(500, rate / 2)));
    AudioTrack slower = LoadSoundFile(dir_ / "b.wav");
    // 999 is 2 * 499 + 1: one output frame on each of the 500 source frames and one in each of the
    // 499 gaps between them, with none after the last.
    EXPECT_EQ(TrackFrames(slower), 999u);
    EXPECT_EQ(LoadSoundFile(dir_ / "missing.wav").id, 0u);
    FreeAudioTrack(sound);
    FreeAudioTrack(slower);
}

TEST_F(AudioFileStreamTest, AFileOfTwoAndAHalfHalvesPlaysOnceThenRewinds) {
    const int rate = AudioRate();
    // This must equal the half size the stream uses, or the padding checked below would end
    // elsewhere. At 48000 Hz it is 1600; at 22050 Hz the 735 from the division is raised to 1024.
    const int half = std::max(rate / 30, 1024);  // the device period is 1024 frames
    const int frames = half * 5 / 2;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir_ / "ramp.wav", RampWav(frames, rate)));
    AudioFileStream stream;
    ASSERT_TRUE(stream.Open(dir_ / "ramp.wav", false));
    EXPECT_TRUE(stream.Valid());
    EXPECT_EQ(stream.Frames(), static_cast<std::uint64_t>(frames));
    Recorder recorder;
    // The tap goes in before Play so that the first frame of the ramp is recorded.
    SetOutputTap(Recorder::Tap, &recorder);
    // Fully left, the samples reach the left side unscaled, which is what lets them be compared
    // with the ramp itself.
    stream.SetPan(-1.0f);
    stream.Update();  // both halves
    stream.Play();
    EXPECT_TRUE(stream.Playing());
    // The predicate also does the refilling: the first Update covers two halves, but the file has
    // two and a half, so the rest has to be loaded while the earlier halves play.
    ASSERT_TRUE(WaitFor([&] {
        stream.Update();
        return !stream.Playing();
    }));
    // The device stays open, so the tap is removed before the recorder is read and before it goes
    // out of scope.
    SetOutputTap(nullptr, nullptr);
    const std::size_t count = recorder.count.load();
    std::size_t start = 0;
    while (start < count && recorder.left[start] == 0.0f) ++start;
    // The third half plays to its end although the file fills just part of it. With a half of 1600
    // there are 4000 ramp frames and then 800 zeros, 4800 in all.
    ASSERT_GE(count, start + static_cast<std::size_t>(3 * half));
    for (int i = 0; i < frames; ++i)
        ASSERT_FLOAT_EQ(recorder.left[start + i], static_cast<float>(i + 1) / 32768.0f) << i;
    for (int i = frames; i < 3 * half; ++i) ASSERT_EQ(recorder.left[start + i], 0.0f) << i;

    // Rewound: a later Play starts from the beginning again.
    Recorder again;
    SetOutputTap(Recorder::Tap, &again);
    stream.Update();
    stream.Play();
    // Nothing refills the stream during this wait, because only its first audible frame is
    // examined. The count includes any silence mixed before that frame.
    ASSERT_TRUE(WaitFor([&] { return again.count.load() > static_cast<std::size_t>(4 * half); }));
    SetOutputTap(nullptr, nullptr);
    std::size_t first = 0;
    while (first < again.count.load() && again.left[first] == 0.0f) ++first;
    EXPECT_FLOAT_EQ(again.left[first], 1.0f / 32768.0f);
    stream.Close();
    EXPECT_FALSE(stream.Valid());
    EXPECT_FALSE(stream.Playing());
}

// Six channels, each a tone of its own at amplitude 0.2, in WAV's order:
// front left and right, centre, low-frequency effects, back left and right.
struct SurroundTone {
    const char* channel;
    int frequency;
    double left, right;  // weight on each side after the downmix
};
constexpr double kMinus3Db = 0.70710678;
constexpr SurroundTone kSurround[] = {
    {"front left", 300, 1, 0},
    {"front right", 500, 0, 1},
    {"centre", 700, kMinus3Db, kMinus3Db},
    {"effects", 100, 0, 0},
    {"back left", 900, kMinus3Db, 0},
    {"back right", 1100, 0, kMinus3Db},
};

TEST_F(AudioFileStreamTest, SixChannelFilesAreMixedDownWithCentreAndSurrounds) {
    const int rate = AudioRate();
    const fs::path wav = dir_ / "surround.wav";
    const fs::path ogg = dir_ / "surround.ogg";
    std::string tones;
    // sox gives each tone after synth to the next channel, so the order of kSurround is the
    // channel order of the file.
    for (const SurroundTone& t : kSurround) tones += " sine " + std::to_string(t.frequency);
    ASSERT_EQ(quorin::test::ShellCommand("sox -D -n -r " + std::to_string(rate) + " -c 6 -b 16 '" +
                                         wav.string() + "' synth 0.4" + tones + " vol 0.2"),
              0);
    // oggenc takes WAV's order into Vorbis's own.
    ASSERT_EQ(quorin::test::ShellCommand("oggenc -Q -q 8 -o '" + ogg.string() + "' '" +
                                         wav.string() + "'"),
              0);
    // At the centre the mixer gives each side 0.6875 of the track.
    constexpr double kCentrePan = 0.6875;

    struct Played {
        const char* how;
        fs::path file;
        bool streamed;
        double tolerance;
    };
    for (const Played& p :
         {Played{"sound from WAV", wav, false, 0.002}, Played{"sound from Ogg", ogg, false, 0.01},
          Played{"stream from Ogg", ogg, true, 0.01}}) {
        Recorder recorder;
        SetOutputTap(Recorder::Tap, &recorder);
        // In the streamed case this keeps its default value and is still passed to FreeAudioTrack.
        AudioTrack sound;
        AudioFileStream stream;
        if (p.streamed) {
            ASSERT_TRUE(stream.Open(p.file, false)) << p.how;
            stream.Update();
            stream.Play();
        } else {
            sound = LoadSoundFile(p.file);
            ASSERT_NE(sound.id, 0u) << p.how;
            PlayTrack(sound);
        }
        ASSERT_TRUE(WaitFor([&] {
            if (p.streamed) stream.Update();
            return p.streamed ? !stream.Playing() : !TrackPlaying(sound);
        })) << p.how;
        SetOutputTap(nullptr, nullptr);
        FreeAudioTrack(sound);

        // A tenth of a second from the middle of the sound: whole periods of
        // every tone.
        const std::size_t count = recorder.count.load();
        // A sine starts at zero, so the first frame found may lie slightly after the true start.
        // That does not matter, since the amplitude measured does not depend on phase.
        std::size_t start = 0;
        while (start < count && recorder.left[start] == 0.0f && recorder.right[start] == 0.0f)
            ++start;
        // The window runs from about 0.1 to 0.2 seconds of a 0.4 second sound and holds 10 periods
        // of the 100 Hz tone and 110 of the 1100 Hz one.
        start += static_cast<std::size_t>(rate / 10);
        const auto window = static_cast<std::size_t>(rate / 10);
        ASSERT_GE(count, start + window) << p.how;
        // Tones with weight zero are measured too, so leakage into the wrong side fails as well as
        // a missing channel. The expected values are 0.1375 for a front channel on its own side
        // and about 0.097 for the centre on both.
        for (const SurroundTone& t : kSurround) {
            EXPECT_NEAR(
                quorin::test::ToneAmplitude(&recorder.left[start], window, 1, rate, t.frequency),
                0.2 * kCentrePan * t.left, p.tolerance)
                << p.how << ": " << t.channel << " on the left";
            EXPECT_NEAR(
                quorin::test::ToneAmplitude(&recorder.right[start], window, 1, rate, t.frequency),
                0.2 * kCentrePan * t.right, p.tolerance)
                << p.how << ": " << t.channel << " on the right";
        }
    }
}

// Sets the type bit of every audio packet, so that none decodes.
std::string Unplayable(std::string ogg) {
    // Counts finished packets. The first three are the Vorbis headers, which stay intact so that
    // the file still opens.
    int packet = 0;
    // True when the next segment begins a packet. It lives outside the page loop because a packet
    // may continue on the next page.
    bool fresh = true;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        const int segments = static_cast<unsigned char>(ogg[at + 26]);
        std::size_t body = at + 27 + segments;
        for (int s = 0; s < segments; ++s) {
            const int lace = static_cast<unsigned char>(ogg[at + 27 + s]);
            // The lowest bit of a packet's first byte is zero for audio. A packet of length zero
            // has no such byte, hence the test on lace.
            if (fresh && lace > 0 && packet >= 3) ogg[body] = static_cast<char>(ogg[body] | 1);
            // A lacing value of 255 means the packet goes on: 600 bytes are laced as 255, 255, 90,
            // and 510 bytes as 255, 255, 0.
            fresh = lace < 255;
            if (fresh) ++packet;
            body += lace;
        }
        at = body;
    }
    return ogg;
}

TEST_F(AudioFileStreamTest, ALoopingFileThatDecodesNothingDoesNotSpin) {
    ASSERT_EQ(quorin::test::ShellCommand(
                  "sox -n -r 22050 -c 1 -b 16 '" + (dir_ / "s.wav").string() +
                  "' synth 0.5 sine 440 && oggenc -Q -o '" + (dir_ / "s.ogg").string() + "' '" +
                  (dir_ / "s.wav").string() + "'"),
              0);
    ASSERT_TRUE(quorin::test::WriteFileBytes(
        dir_ / "dead.ogg", Unplayable(quorin::test::ReadFileBytes(dir_ / "s.ogg"))));
    AudioFileStream stream;
    ASSERT_TRUE(stream.Open(dir_ / "dead.ogg", true));
    // The length survives because page headers, with their granule positions, were not altered.
    EXPECT_GT(stream.Frames(), 0u);
    // A looping refill that kept rewinding until its half was full would not return from this
    // call.
    stream.Update();
    stream.Play();
    stream.Update();
    EXPECT_TRUE(stream.Playing());

    AudioFileStream moved = std::move(stream);
    EXPECT_FALSE(stream.Valid());
    EXPECT_TRUE(moved.Valid());
    AudioFileStream refused;
    EXPECT_FALSE(refused.Open(dir_ / "missing.ogg", true));
    EXPECT_FALSE(refused.Valid());
}

}  // namespace
