// Sound files made by sox, flac, lame and oggenc, streamed and decoded whole.

#include "core/runtime/sound/sound_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/runtime/sound/shell_command.h"
#include "tests/core/runtime/sound/tone_amplitude.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core::audio;
namespace fs = std::filesystem;

// The redirection applies to the last command of the line, so commands joined with && would still
// print from the earlier ones. True means exit status zero.
bool Shell(const std::string& command) {
    return quorin::test::ShellCommand(command + " >/dev/null 2>&1") == 0;
}

// Quotes a path for the shell, so spaces pass through; a path that itself contains a single quote
// would end the quoting early.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// The two bit depths differ where a stream hands out 32-bit samples but decoding the whole file
// yields 16-bit ones, as for the 32-bit WAV cases.
struct FileCase {
    const char* name;
    const char* make;  // {wav} is a 16-bit source WAV, {out} the file to make
    int streamBits;
    int decodedBits;
    bool exactFrames;  // MP3 lengths carry the encoder's padding
};

class SoundFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(SoundFileTest, StreamsAndDecodesInTheChosenFormats) {
    const FileCase& c = GetParam();
    quorin::test::TempDir dir;
    const fs::path wav = dir / "source.wav";
    ASSERT_TRUE(
        Shell("sox -n -r 22050 -c 2 -b 16 " + Q(wav) + " synth 0.5 sine 440 sine 660 vol 0.5"));
    const fs::path out = dir / c.name;
    std::string make = c.make;
    // Each placeholder is replaced until none is left. A value must not contain its own
    // placeholder, or the inner loop would find it again and not end.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{wav}", Q(wav)}, {"{out}", Q(out)}})
        for (std::size_t at; (at = make.find(key)) != std::string::npos;)
            make.replace(at, key.size(), value);
    ASSERT_TRUE(Shell(make)) << make;

    auto stream = OpenSoundStream(out);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Bits(), c.streamBits);
    EXPECT_EQ(stream->Channels(), 2);
    EXPECT_EQ(stream->Rate(), 22050);
    if (c.exactFrames) {
        // Half a second at 22050 Hz is 11025 frames.
        EXPECT_EQ(stream->Frames(), 11025u);
    }
    // Two channels: 4 bytes per frame for 16-bit samples, 8 for 32-bit ones.
    const std::size_t frameBytes = static_cast<std::size_t>(c.streamBits / 8 * 2);
    // The read loop does not check for room, so the buffer must exceed the longest case. 40000
    // frames leave ample space over 11025 plus the padding of an MP3.
    std::vector<std::uint8_t> first(frameBytes * 40000);
    std::uint64_t total = 0;
    // Read counts frames, not bytes, and returns zero at the end. As 999 does not divide 11025,
    // the last read of an exact-length file is short: eleven full reads make 10989 frames, then 36
    // remain.
    for (std::uint64_t n; (n = stream->Read(first.data() + total * frameBytes, 999)) != 0;)
        total += n;
    // A length of zero stands for unknown, so the total is compared only when the stream states
    // one.
    if (stream->Frames() != 0) {
        EXPECT_EQ(total, stream->Frames());
    }
    stream->Rewind();
    std::vector<std::uint8_t> again(first.size());
    // Asks for more than is left, in one call. The same total and the same bytes show that Rewind
    // restores the start and that the output does not depend on how reads are divided.
    EXPECT_EQ(stream->Read(again.data(), 40000), total);
    EXPECT_EQ(std::memcmp(first.data(), again.data(), total * frameBytes), 0);

    DecodedSound sound;
    ASSERT_TRUE(DecodeSoundFile(out, sound));
    EXPECT_EQ(sound.bits, c.decodedBits);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.rate, 22050);
    EXPECT_EQ(sound.frames, total);
    // The samples are held as bytes: 11025 stereo frames of 16 bits take 44100.
    EXPECT_EQ(sound.samples.size(), sound.frames * 2 * static_cast<std::size_t>(c.decodedBits / 8));
    // With different depths the bytes have different layouts and cannot be compared directly.
    if (c.decodedBits == c.streamBits) {
        EXPECT_EQ(std::memcmp(sound.samples.data(), first.data(), total * frameBytes), 0);
    }
}

// Each name doubles as the output file's name, so its extension picks the encoder's format and the
// decoder, and its mixed case is part of what is tested.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SoundFileTest,
    testing::Values(FileCase{"u8.wav", "sox {wav} -b 8 {out}", 16, 16, true},
                    FileCase{"s16.WAV", "sox {wav} -b 16 {out}", 16, 16, true},
                    FileCase{"s24.wav", "sox {wav} -b 24 {out}", 16, 16, true},
                    FileCase{"s32.wav", "sox {wav} -b 32 {out}", 32, 16, true},
                    FileCase{"f32.wav", "sox {wav} -e floating-point -b 32 {out}", 32, 16, true},
                    FileCase{"s16.flac", "flac -s -o {out} {wav}", 16, 16, true},
                    FileCase{"s24.flac", "sox {wav} -b 24 {out}", 16, 16, true},
                    FileCase{"joint.mp3", "lame --quiet {wav} {out}", 32, 32, false},
                    FileCase{"q3.OGG", "oggenc -Q -q 3 -o {out} {wav}", 16, 16, true}),
    [](const testing::TestParamInfo<FileCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "s16.WAV"
        // becomes "s16_WAV". The results must also stay distinct.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

// Vorbis keeps three to eight channels in an order of its own; decoded whole
// or streamed, they come out in WAV's order like every other kind. Each
// channel of the WAV carries a tone of its own, and oggenc takes the WAV's
// order into Vorbis's.
TEST(SoundFiles, OggChannelsComeOutInWavOrder) {
    quorin::test::TempDir dir;
    for (int channels = 3; channels <= 8; ++channels) {
        const fs::path wav = dir / ("c" + std::to_string(channels) + ".wav");
        const fs::path ogg = dir / ("c" + std::to_string(channels) + ".ogg");
        std::string tones;
        // Channel c carries 300 + 200 * c Hz, so eight channels end at 1700 Hz, well under half
        // the sample rate.
        for (int c = 0; c < channels; ++c) tones += " sine " + std::to_string(300 + 200 * c);
        ASSERT_TRUE(Shell("sox -D -n -r 22050 -c " + std::to_string(channels) + " -b 16 " + Q(wav) +
                          " synth 0.5" + tones + " vol 0.3"));
        ASSERT_TRUE(Shell("oggenc -Q -q 8 -o " + Q(ogg) + " " + Q(wav)));

        DecodedSound whole;
        ASSERT_TRUE(DecodeSoundFile(ogg, whole));
        ASSERT_EQ(whole.channels, channels);
        auto stream = OpenSoundStream(ogg);
        ASSERT_NE(stream, nullptr);
        // An Ogg stream delivers 16-bit samples, so the buffer can be typed directly; 11025 is the
        // whole half second in frames.
        std::vector<std::int16_t> streamed(static_cast<std::size_t>(channels) * 11025);
        ASSERT_EQ(stream->Read(streamed.data(), 11025), 11025u);

        // A tenth of a second from the middle: whole periods of every tone.
        const std::size_t from = 4410 * static_cast<std::size_t>(channels);
        // The decoded samples are raw bytes, viewed here as 16-bit values so that offsets count
        // samples rather than bytes.
        const auto* decoded = reinterpret_cast<const std::int16_t*>(whole.samples.data());
        for (int c = 0; c < channels; ++c) {
            // Every channel is measured for every tone, 64 pairs with eight channels. A swap
            // therefore shows up twice, as a tone that is missing and as one that should not be
            // there.
            for (int tone = 0; tone < channels; ++tone) {
                const double expected = tone == c ? 0.3 : 0.0;
                const int frequency = 300 + 200 * tone;
                // The start at frame 4410 plus the channel index selects one channel, and the
                // stride of `channels` stays on it. 2205 frames are 0.1 seconds, or 30 periods of
                // 300 Hz; the scale brings 16-bit values to the range of sox's vol.
                EXPECT_NEAR(quorin::test::ToneAmplitude(decoded + from + c, 2205, channels, 22050,
                                                        frequency, 1.0 / 32768),
                            expected, 0.01)
                    << channels << " channels decoded whole: channel " << c << ", tone " << tone;
                EXPECT_NEAR(quorin::test::ToneAmplitude(streamed.data() + from + c, 2205, channels,
                                                        22050, frequency, 1.0 / 32768),
                            expected, 0.01)
                    << channels << " channels streamed: channel " << c << ", tone " << tone;
            }
        }
    }
}

// A float WAV written byte by byte, so the samples are exact.
std::string FloatWav(const std::vector<float>& samples) {
    std::string b;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(char(v));
        b.push_back(char(v >> 8));
    };
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 4);
    b += "RIFF";
    u32(36 + data);
    b += "WAVEfmt ";
    u32(16);
    // Format code 3 marks IEEE float samples. The fields that follow must agree with it: one
    // channel of 4 bytes at 8000 Hz makes 32000 bytes per second.
    u16(3);
    u16(1);
    u32(8000);
    u32(32000);
    u16(4);
    u16(32);
    b += "data";
    u32(data);
    for (const float f : samples) {
        // The bit pattern is copied instead of converting the value, so the file holds exactly the
        // given float.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    return b;
}

TEST(SoundFiles, FloatWavDecodesTo16BitByTheFixedFormula) {
    quorin::test::TempDir dir;
    const fs::path path = dir / "exact.wav";
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(path, FloatWav({1.0f, -1.0f, 0.0f, -2.0f, 2.0f, 0.5f})));
    auto stream = OpenSoundStream(path);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Bits(), 32);
    DecodedSound sound;
    ASSERT_TRUE(DecodeSoundFile(path, sound));
    ASSERT_EQ(sound.bits, 16);
    ASSERT_EQ(sound.frames, 6u);
    std::vector<std::int16_t> got(6);
    std::memcpy(got.data(), sound.samples.data(), 12);
    // The values fit clamping to -1..1, taking the integer part of (x + 1) * 32767.5 and
    // subtracting 32768. Zero gives 32767.5, cut to 32767, hence -1; 0.5 gives 49151.25, hence
    // 16383. The inputs of 2 and -2 end at the limits instead of wrapping.
    EXPECT_EQ(got, (std::vector<std::int16_t>{32767, -32768, -1, -32768, 32767, 16383}));
}

TEST(SoundFiles, KindComesFromTheExtensionAlone) {
    quorin::test::TempDir dir;
    const fs::path ogg = dir / "a.ogg";
    ASSERT_TRUE(Shell("sox -n -r 8000 -c 1 -b 16 " + Q(dir / "a.wav") + " synth 0.2 sine 300"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Q(ogg) + " " + Q(dir / "a.wav")));
    const std::string bytes = quorin::test::ReadFileBytes(ogg);
    DecodedSound sound;
    for (const char* name : {"b.OGG", "c.Ogg"}) {
        ASSERT_TRUE(quorin::test::WriteFileBytes(dir / name, bytes));
        EXPECT_TRUE(DecodeSoundFile(dir / name, sound)) << name;
        EXPECT_NE(OpenSoundStream(dir / name), nullptr) << name;
    }
    // Wrong or missing extensions, extensions beyond ASCII, a WAV named .mp3,
    // an empty file and a missing one are all refused.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "wav_named.mp3",
                                             quorin::test::ReadFileBytes(dir / "a.wav")));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "empty.wav", ""));
    for (const char* name : {"d.oga", "noextension", "e.\xC3\xB3gg", "f.wavx", "wav_named.mp3",
                             "a.ogg.txt", "empty.wav", "missing.flac"}) {
        // These three names must keep their own state: two files were written above and one must
        // not exist. The others receive valid Ogg data, so their name is the sole reason for
        // refusal.
        if (std::string(name) != "empty.wav" && std::string(name) != "missing.flac" &&
            std::string(name) != "wav_named.mp3") {
            ASSERT_TRUE(quorin::test::WriteFileBytes(dir / name, bytes));
        }
        EXPECT_FALSE(DecodeSoundFile(dir / name, sound)) << name;
        // The same object held a successful decode before this loop, so zero frames shows that a
        // failed call clears the earlier result.
        EXPECT_EQ(sound.frames, 0u);
        EXPECT_EQ(OpenSoundStream(dir / name), nullptr) << name;
    }
}

TEST(SoundFiles, AClaimedLengthBeyondTheFileIsNotTrusted) {
    quorin::test::TempDir dir;
    ASSERT_TRUE(Shell("sox -n -r 8000 -c 2 -b 16 " + Q(dir / "a.wav") + " synth 0.3 sine 300"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Q(dir / "a.ogg") + " " + Q(dir / "a.wav")));
    DecodedSound honest;
    ASSERT_TRUE(DecodeSoundFile(dir / "a.ogg", honest));
    std::string bytes = quorin::test::ReadFileBytes(dir / "a.ogg");
    // The last page's granule position claims 2^62 frames (times 4 bytes
    // per frame this no longer fits 64 bits once doubled).
    const std::size_t last = bytes.rfind("OggS");
    ASSERT_NE(last, std::string::npos);
    // The granule position is the eight bytes from offset 6 of the page header, least significant
    // first. Setting just the highest byte to 0x40 gives 0x40 << 56, which is 2^62.
    for (int i = 0; i < 8; ++i) bytes[last + 6 + i] = i == 7 ? 0x40 : 0;
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "huge.ogg", bytes));
    auto stream = OpenSoundStream(dir / "huge.ogg");
    ASSERT_NE(stream, nullptr);
    // The stream passes the claimed length on as it stands, so a caller must not size a buffer
    // from it.
    EXPECT_EQ(stream->Frames(), std::uint64_t{1} << 62);
    DecodedSound sound;
    // Succeeding here means the buffer grows with what is decoded; reserving room for the claim
    // could not work.
    ASSERT_TRUE(DecodeSoundFile(dir / "huge.ogg", sound));
    // Nothing trims the last packet now, so its whole block plays.
    ASSERT_GE(sound.frames, honest.frames);
    ASSERT_LT(sound.frames, honest.frames + 2048);
    // Only the honest length is compared; the surplus from the untrimmed last block comes after
    // it.
    EXPECT_EQ(std::memcmp(sound.samples.data(), honest.samples.data(), honest.samples.size()), 0);
}

}  // namespace
