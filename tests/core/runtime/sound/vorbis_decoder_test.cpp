// The engine's Ogg Vorbis decoder against libvorbisfile on files that sox and
// oggenc make here, and against broken containers and headers.

#include "core/runtime/sound/vorbis_decoder.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/runtime/sound/shell_command.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::VorbisDecoder;
namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const fs::path& path) {
    const std::string s = quorin::test::ReadFileBytes(path);
    return {s.begin(), s.end()};
}

// A WAV from a sox generator line, encoded by oggenc at a quality. sox
// dithers what it writes unless `undithered`, so its silence is not digital
// silence.
fs::path MakeOgg(const quorin::test::TempDir& dir, const std::string& name, int rate, int channels,
                 const std::string& sound, const std::string& quality, bool undithered = false) {
    // Both files are named after `name`, so two calls on the same directory need different names
    // to keep their results apart.
    const fs::path wav = dir / (name + ".wav");
    const fs::path ogg = dir / (name + ".ogg");
    const std::string sox = std::string(undithered ? "sox -D" : "sox") + " -n -r " +
                            std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" +
                            wav.string() + "' " + sound + " 2>/dev/null";
    const std::string enc =
        "oggenc -Q -q " + quality + " -o '" + ogg.string() + "' '" + wav.string() + "' 2>/dev/null";
    // The encoder runs only if sox succeeded, since it reads sox's output. An empty path reports
    // failure of either step, and callers must check for it before using the result.
    if (quorin::test::ShellCommand(sox) != 0 || quorin::test::ShellCommand(enc) != 0) return {};
    return ogg;
}

// The same file decoded twice, as floats and as 16-bit integers. Zero channels means that it could
// not be opened.
struct Reference {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;    // interleaved
    std::vector<short> samples16;  // interleaved
};

Reference DecodeWithLibvorbis(const fs::path& path) {
    Reference ref;
    OggVorbis_File file;
    if (ov_fopen(path.string().c_str(), &file) != 0) return ref;
    const vorbis_info* info = ov_info(&file, -1);
    ref.channels = info->channels;
    ref.rate = info->rate;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Returns frames per channel, with each channel in an array of its own, so the loop below
        // interleaves them to match the layout of VorbisDecoder::Read.
        const long got = ov_read_float(&file, &pcm, 4096, &section);
        // Zero is the end and negative values are errors; both stop the pass, so after an error
        // the reference holds just what came before it.
        if (got <= 0) break;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < ref.channels; ++c) ref.samples.push_back(pcm[c][i]);
    }
    // Both passes share one file position, so the integer pass must go back to the start or it
    // would find nothing left.
    ov_raw_seek(&file, 0);
    char buffer[8192];
    for (;;) {
        // The arguments ask for little-endian, two-byte, signed samples. Unlike the float call
        // this one counts bytes over all channels, so a result of 4096 means 2048 values, which is
        // why got is halved below.
        const long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
        if (got <= 0) break;
        const auto* s = reinterpret_cast<const short*>(buffer);
        ref.samples16.insert(ref.samples16.end(), s, s + got / 2);
    }
    ov_clear(&file);
    return ref;
}

// One generated file: `sound` is the rest of the sox command line and `quality` goes to oggenc's
// -q as text.
struct OracleCase {
    const char* name;
    int rate;
    int channels;
    const char* sound;
    const char* quality;
    bool undithered = false;
};

class OracleTest : public testing::TestWithParam<OracleCase> {};

TEST_P(OracleTest, MatchesLibvorbisSampleForSampleAndRewinds) {
    const OracleCase& c = GetParam();
    quorin::test::TempDir dir;
    const fs::path ogg = MakeOgg(dir, c.name, c.rate, c.channels, c.sound, c.quality, c.undithered);
    ASSERT_FALSE(ogg.empty()) << "sox or oggenc failed";
    const Reference ref = DecodeWithLibvorbis(ogg);
    // Guards the divisions by the channel count below as well as catching a failed reference
    // decode.
    ASSERT_GT(ref.channels, 0);

    VorbisDecoder decoder;
    ASSERT_TRUE(decoder.Open(Bytes(ogg)));
    EXPECT_EQ(decoder.Channels(), ref.channels);
    EXPECT_EQ(decoder.SampleRate(), ref.rate);
    const std::size_t refFrames = ref.samples.size() / static_cast<std::size_t>(ref.channels);
    EXPECT_EQ(decoder.Frames(), refFrames);

    // Odd read sizes cross packet boundaries in every way.
    std::vector<float> ours(ref.samples.size() + 64 * static_cast<std::size_t>(ref.channels));
    std::uint64_t got = 0;
    // The request sizes run 1, 4, 13, 40, 121, 364, 96 and so on. The remainder plus one stays
    // within 1..997, so a request is zero only once the buffer is full, and otherwise a result of
    // zero marks the end.
    for (std::uint64_t ask = 1;; ask = ask * 3 % 997 + 1) {
        const std::uint64_t n =
            decoder.Read(ours.data() + got * ref.channels,
                         std::min<std::uint64_t>(ask, ours.size() / ref.channels - got));
        if (n == 0) break;
        got += n;
    }
    ASSERT_EQ(got, refFrames);
    double worst = 0;
    for (std::size_t i = 0; i < ref.samples.size(); ++i)
        worst = std::max(worst, std::fabs(double(ours[i]) - double(ref.samples[i])));
    // The bound equals 8 steps of a 16-bit sample (32768 / 4096).
    EXPECT_LE(worst, 1.0 / 4096) << "largest difference " << worst;

    decoder.Rewind();
    std::vector<short> ours16(ref.samples16.size() + 16);
    // The 16-bit pass asks for slightly more than exists in a single call, so it also checks that
    // a read past the end returns the shorter count.
    const std::uint64_t got16 = decoder.Read(ours16.data(), ours16.size() / ref.channels);
    ASSERT_EQ(got16 * ref.channels, ref.samples16.size());
    int worst16 = 0;
    for (std::size_t i = 0; i < ref.samples16.size(); ++i)
        worst16 = std::max(worst16, std::abs(ours16[i] - ref.samples16[i]));
    EXPECT_LE(worst16, 2);

    decoder.Rewind();
    std::vector<float> again(ref.samples.size());
    ASSERT_EQ(decoder.Read(again.data(), refFrames), refFrames);
    // Exact equality, not a tolerance: one large read after Rewind must repeat what the uneven
    // reads gave. Anything carried over from the previous run, such as the overlap with an earlier
    // block, would show in the first frames.
    for (std::size_t i = 0; i < again.size(); ++i) ASSERT_EQ(again[i], ours[i]) << i;
    EXPECT_EQ(decoder.Read(again.data(), 1), 0u);
}

// Names serve as file names and as test names, so they are limited to letters, digits and
// underscores. In sox's lengths a trailing s counts samples: "synth 5s" makes five frames, far
// less than one Vorbis block, so the decoder must trim nearly everything it decodes.
INSTANTIATE_TEST_SUITE_P(
    Files, OracleTest,
    testing::Values(
        OracleCase{"sweep_mono_8k", 8000, 1, "synth 1.3 sine 100-3900 vol 0.8", "-1"},
        OracleCase{"noise_stereo_44k", 44100, 2, "synth 1.1 whitenoise vol 0.7", "5"},
        OracleCase{"sweep_stereo_48k_q10", 48000, 2, "synth 0.9 sine 20-20000 sine 500 vol 0.9",
                   "10"},
        OracleCase{"clicks_mono_22k", 22050, 1, "synth 1 square 3 vol 0.9", "2"},
        OracleCase{"silence_stereo_32k", 32000, 2, "trim 0 0.5", "3"},
        OracleCase{"six_channels_48k", 48000, 6,
                   "synth 0.6 pinknoise sine 300 sine 1000 brownnoise sine 60 whitenoise", "4"},
        OracleCase{"few_samples_44k", 44100, 2, "synth 5s sine 440", "6"},
        OracleCase{"one_sample_16k", 16000, 1, "synth 1s sine 440", "0"},
        OracleCase{"short_burst_11k", 11025, 2, "synth 700s sine 440 sine 880", "8"},
        // Each side falls to digital silence while the other plays on: the
        // silent side's floor is unused but coupling still decodes its
        // residue, and it must come out as zeros.
        OracleCase{"one_side_silent_coupled_44k", 44100, 2,
                   "synth 1 whitenoise whitenoise vol 0.5 delay 0 0.5 reverse", "3", true}),
    [](const testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

TEST(VorbisDecoder, RefusesBrokenContainersAndHeaders) {
    quorin::test::TempDir dir;
    const fs::path ogg = MakeOgg(dir, "base", 22050, 2, "synth 0.4 sine 440 sine 660", "3");
    ASSERT_FALSE(ogg.empty());
    const std::vector<std::uint8_t> good = Bytes(ogg);
    // One decoder takes most of the inputs in turn, so each Open also has to replace whatever the
    // previous one left behind.
    VorbisDecoder decoder;
    ASSERT_TRUE(decoder.Open(good));

    // ID3 block in front: no search for a first page.
    std::vector<std::uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    id3.insert(id3.end(), good.begin(), good.end());
    EXPECT_FALSE(decoder.Open(id3));
    // The Open before this one succeeded with two channels, so zero shows that a refused file
    // clears the old format.
    EXPECT_EQ(decoder.Channels(), 0);

    // A broken page checksum is not looked at.
    std::vector<std::uint8_t> crc = good;
    // Byte 22 is the first of the four checksum bytes in the page header.
    crc[22] ^= 0xFF;
    EXPECT_TRUE(decoder.Open(crc));

    // Block size exponents at byte 28 of the identification packet
    // (first page body starts after the 27-byte header and one lacing value).
    const std::size_t blockByte = 28 + 28;
    // The low four bits hold the short block's exponent and the high four the long one's; Vorbis
    // allows 6 to 13, with short not above long. 0xE8 reads as long 14 and short 8, 0xB5 as long
    // 11 and short 5, 0x9A as long 9 and short 10.
    for (const std::uint8_t exps : {std::uint8_t(0xE8), std::uint8_t(0xB5), std::uint8_t(0x9A)}) {
        std::vector<std::uint8_t> bad = good;
        bad[blockByte] = exps;  // long 14 / short 5 / short longer than long
        EXPECT_FALSE(decoder.Open(bad)) << int(exps);
    }

    // Truncations anywhere inside the headers fail cleanly.
    for (std::size_t cut : {std::size_t(0), std::size_t(20), std::size_t(60), std::size_t(200),
                            std::size_t(1500), std::size_t(3000)}) {
        // The encoded size depends on oggenc, so a cut that would not shorten the file is passed
        // over.
        if (cut >= good.size()) continue;
        std::vector<std::uint8_t> shorter(good.begin(),
                                          good.begin() + static_cast<std::ptrdiff_t>(cut));
        VorbisDecoder d;
        // Either outcome is accepted, because a later cut may leave the headers whole. If the file
        // opens, reading it must still come to an end; the buffer holds 4096 frames of the two
        // channels in the base file.
        if (d.Open(shorter)) {
            std::vector<float> pcm(4096 * 2);
            while (d.Read(pcm.data(), 4096) != 0) {
            }
        }
    }
    EXPECT_FALSE(decoder.Open(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(decoder.Open(dir / "missing.ogg"));
    // The same decoder, given the intact file after all those refusals, must open it again.
    EXPECT_TRUE(decoder.Open(ogg));
}

TEST(VorbisDecoder, SkipsOtherStreamsAndLosesLengthBeyondTheWindow) {
    quorin::test::TempDir dir;
    const fs::path a = MakeOgg(dir, "a", 22050, 1, "synth 0.5 sine 440", "2");
    const fs::path b = MakeOgg(dir, "b", 44100, 2, "synth 8 whitenoise", "10");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::vector<std::uint8_t> first = Bytes(a);
    std::vector<std::uint8_t> second = Bytes(b);
    // The length is looked for in the last 262144 bytes. A second stream larger than that fills
    // the window with its own pages, leaving none of the first stream's.
    ASSERT_GT(second.size(), 262144u) << "the second stream must outgrow the length window";
    // Different serial numbers: oggenc picks random ones, make sure.
    second[14] ^= 0x5A;
    // The serial number starts at byte 14 of each page header. All pages must change alike to
    // remain one stream, and the page at 0 is left out because it was changed just above: a second
    // XOR would restore it.
    for (std::size_t at = 0; at + 27 < second.size(); ++at)
        if (std::memcmp(second.data() + at, "OggS", 4) == 0 && at != 0) second[at + 14] ^= 0x5A;

    // The first stream decoded by itself, with its length known, is the reference for the chained
    // file.
    VorbisDecoder alone;
    ASSERT_TRUE(alone.Open(first));
    std::vector<float> expected(alone.Frames());
    ASSERT_EQ(alone.Read(expected.data(), expected.size()), expected.size());

    std::vector<std::uint8_t> chained = first;
    chained.insert(chained.end(), second.begin(), second.end());
    VorbisDecoder decoder;
    ASSERT_TRUE(decoder.Open(chained));
    // Zero means that the length is unknown, not that the stream is empty, as the reads below
    // show.
    EXPECT_EQ(decoder.Frames(), 0u);
    // Without a length, every decodable packet of the first stream plays.
    std::vector<float> all(expected.size() + 8192);
    const std::uint64_t got = decoder.Read(all.data(), all.size());
    ASSERT_GE(got, expected.size());
    // The missing length may affect just where playback stops, so the frames up to the known end
    // must match exactly.
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(all[i], expected[i]) << i;
}

}  // namespace
