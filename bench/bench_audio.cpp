// Sound: decoding a 60 s stereo 44.1 kHz Ogg Vorbis file to float with the
// engine's decoder against libvorbisfile's ov_read_float, and mixing 24
// playing tracks (8 of them streams at other rates) for 10 s of output in
// 512-frame callbacks against a plain loop summing 24 ready stereo buffers
// with the same gains. Prints both ratios (our time over the peer's).

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/audio_mixer.h"
#include "core/runtime/sound/vorbis_decoder.h"

namespace {

using quorin::core::VorbisDecoder;
using quorin::core::platform::AudioMixer;
using quorin::core::platform::SampleFormat;

// Runs the encoding once, on the first call, and keeps the bytes for the whole process, so later
// decodes read only memory. When a tool is missing or fails the vector stays empty; libvorbisfile
// then cannot open it, its count is 0, and main stops before measuring.
std::vector<std::uint8_t>& OggFile() {
    static std::vector<std::uint8_t> bytes = [] {
        // The process id in the name keeps two runs at the same time from writing to the same
        // files.
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("quorin_bench_audio_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string wav = (dir / "a.wav").string(), ogg = (dir / "a.ogg").string();
        // sox makes 60 s of stereo noise mixed with a sine sweep, and && starts oggenc only if
        // that worked, so a zero status means both steps succeeded.
        const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav +
                                 "' synth 60 pinknoise sine 100-8000 vol 0.5 >/dev/null 2>&1 && "
                                 "oggenc -Q -q 5 -o '" +
                                 ogg + "' '" + wav + "' >/dev/null 2>&1";
        std::vector<std::uint8_t> out;
        if (std::system(make.c_str()) == 0) {
            if (std::FILE* f = std::fopen(ogg.c_str(), "rb")) {
                std::uint8_t chunk[65536];
                for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) != 0;)
                    out.insert(out.end(), chunk, chunk + n);
                std::fclose(f);
            }
        }
        std::filesystem::remove_all(dir);
        return out;
    }();
    return bytes;
}

// Opens and decodes the whole file, counting frames rather than floats. That makes the total
// comparable with DecodeLibvorbis, since ov_read_float also counts samples per channel. A file
// that will not open gives 0, which main rejects.
std::uint64_t DecodeOurs() {
    VorbisDecoder decoder;
    if (!decoder.Open(OggFile())) return 0;
    // Room for 4096 frames of two interleaved channels, matching the frame count passed to Read.
    std::vector<float> pcm(4096 * 2);
    std::uint64_t total = 0;
    for (std::uint64_t n; (n = decoder.Read(pcm.data(), 4096)) != 0;) total += n;
    benchmark::DoNotOptimize(pcm.data());
    return total;
}

// Read position over bytes it does not own. The callbacks keep at between 0 and the size, both
// included, so the subtraction in the read callback cannot wrap.
struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

std::uint64_t DecodeLibvorbis() {
    Memory memory{&OggFile()};
    // Zeroed, so close_func stays null and ov_clear leaves the source alone; the bytes belong to
    // OggFile.
    ov_callbacks callbacks{};
    // Follows fread: it returns whole items, and 0 at the end of the data. With 100 bytes left and
    // 8500 asked for, it copies 100.
    callbacks.read_func = [](void* ptr, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        const std::size_t want = size * count;
        const std::size_t n = std::min(want, m->bytes->size() - m->at);
        std::memcpy(ptr, m->bytes->data() + m->at, n);
        m->at += n;
        return size == 0 ? 0 : n / size;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<Memory*>(source);
        const auto size = static_cast<ogg_int64_t>(m->bytes->size());
        ogg_int64_t target = offset;
        if (whence == SEEK_CUR) target += static_cast<ogg_int64_t>(m->at);
        if (whence == SEEK_END) target += size;
        // The size itself is a valid target, because libvorbisfile seeks to the end to learn the
        // length of the file. A refused seek leaves the position as it was.
        if (target < 0 || target > size) return -1;
        m->at = static_cast<std::size_t>(target);
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long {
        return static_cast<long>(static_cast<Memory*>(source)->at);
    };
    OggVorbis_File file;
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return 0;
    std::uint64_t total = 0;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        // Zero is the end of the stream and a negative value is an error or a gap. Both stop the
        // count, so damaged data shows up in main as a different total.
        if (n <= 0) break;
        benchmark::DoNotOptimize(pcm);
        total += static_cast<std::uint64_t>(n);
    }
    ov_clear(&file);
    return total;
}

// Each iteration includes opening the decoder. The encoding is not timed, since main has already
// filled OggFile.
void BM_QuorinVorbisDecode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DecodeOurs());
}

void BM_LibvorbisDecode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DecodeLibvorbis());
}

constexpr int kDeviceRate = 48000;
// Ten seconds are 480000 frames, which round up to 938 callbacks, or 480256 frames.
constexpr int kCallback = 512;
// 10 s of output in whole callbacks.
constexpr int kOutputFrames = (kDeviceRate * 10 + kCallback - 1) / kCallback * kCallback;
constexpr int kTracks = 24;
constexpr int kStreams = 8;

// Repeats the volume and pan formulas given to the mixer in BM_QuorinMix24Tracks; change them
// together. Pan becomes a left share p from 0.9 down to 0.1, and the right side uses 1 - p. Track
// 2 has pan 0, p 0.5 and volume 0.26, so both gains are 2.75 * 0.065 = 0.179.
float GainOf(int t, bool left) {
    const float p = 0.5f - 0.5f * (static_cast<float>(t % 5) * 0.4f - 0.8f);
    const float v = 0.2f + 0.03f * static_cast<float>(t);
    return left ? (3.0f - p * p) * (p * (v * 0.5f))
                : (3.0f - (1.0f - p) * (1.0f - p)) * ((1.0f - p) * (v * 0.5f));
}

void BM_QuorinMix24Tracks(benchmark::State& state) {
    AudioMixer mixer;
    mixer.SetDevice(kDeviceRate, kCallback);
    std::vector<std::uint32_t> streams;
    std::vector<std::vector<std::int16_t>> streamData;
    // One rate per stream, none equal to the device rate, so each stream needs rate conversion.
    const int streamRates[kStreams] = {44100, 22050, 32000, 11025, 44100, 24000, 16000, 8000};
    for (int t = 0; t < kTracks; ++t) {
        std::uint32_t id = 0;
        if (t < kStreams) {
            id = mixer.OpenStream(streamRates[t], 2, 16, 2048);
            streams.push_back(id);
            std::vector<std::int16_t> d(2 * 2048);
            // Repeatable samples from -10000 to 9999. The arithmetic is unsigned, so a remainder
            // under 10000 wraps, and the cast to 16 bits brings back the negative value.
            for (std::size_t i = 0; i < d.size(); ++i)
                d[i] = static_cast<std::int16_t>((i * 7919 + t) % 20000 - 10000);
            streamData.push_back(std::move(d));
        } else {
            // Lengths run from 12776 frames at track 8 to 14231 at track 23, so the loops do not
            // all restart in the same callback. They last about a quarter of a second and must
            // loop to sound for the whole output.
            std::vector<float> s(2 * static_cast<std::size_t>(kDeviceRate / 4 + t * 97));
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<float>((i * 31 + t) % 1000) * 0.001f - 0.5f;
            id = mixer.LoadFrames(s.data(), s.size() / 2, SampleFormat::F32, 2, kDeviceRate);
            mixer.SetLooping(id, true);
        }
        mixer.SetVolume(id, 0.2f + 0.03f * static_cast<float>(t));
        mixer.SetPan(id, static_cast<float>(t % 5) * 0.4f - 0.8f);
        mixer.Play(id);
    }
    std::vector<float> out(2 * kCallback);
    // The mixer is set up once and keeps its state, so each iteration continues where the last one
    // stopped.
    for (auto _ : state) {
        for (int done = 0; done < kOutputFrames; done += kCallback) {
            // Feeding comes before Mix and is part of the measured time. The same 2048 frames are
            // given again whenever a stream asks for more.
            for (int s = 0; s < kStreams; ++s)
                if (mixer.WantsData(streams[s])) mixer.Feed(streams[s], streamData[s].data(), 2048);
            mixer.Mix(out.data(), kCallback);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// Each track has its full output ready at the device rate, filled before timing starts, so the
// loop measures only gains and sums.
void BM_PlainSum24Buffers(benchmark::State& state) {
    std::vector<std::vector<float>> buffers(
        kTracks, std::vector<float>(2 * static_cast<std::size_t>(kOutputFrames)));
    for (int t = 0; t < kTracks; ++t)
        for (std::size_t i = 0; i < buffers[t].size(); ++i)
            buffers[t][i] = static_cast<float>((i * 31 + t) % 1000) * 0.001f - 0.5f;
    std::vector<float> out(2 * kCallback);
    for (auto _ : state) {
        for (int done = 0; done < kOutputFrames; done += kCallback) {
            // The tracks add into out, so it must start each callback at zero.
            std::fill(out.begin(), out.end(), 0.0f);
            for (int t = 0; t < kTracks; ++t) {
                const float l = GainOf(t, true), r = GainOf(t, false);
                // done counts frames and the buffer holds two floats per frame: the second
                // callback starts at float 1024.
                const float* in = buffers[t].data() + 2 * static_cast<std::size_t>(done);
                for (int i = 0; i < kCallback; ++i) {
                    out[2 * i] = in[2 * i] * l + out[2 * i];
                    out[2 * i + 1] = in[2 * i + 1] * r + out[2 * i + 1];
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// main looks these results up by function name, so a rename must also change the strings there.
BENCHMARK(BM_QuorinVorbisDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvorbisDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuorinMix24Tracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSum24Buffers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // A fast decoder that loses frames measures nothing.
    const std::uint64_t ours = DecodeOurs(), peer = DecodeLibvorbis();
    // Equal counts are not enough, since two failed decodes would both give 0.
    if (ours == 0 || ours != peer) {
        std::printf(
            "audio: o decodificador deu %llu quadros e a libvorbisfile %llu; nada foi medido.\n",
            static_cast<unsigned long long>(ours), static_cast<unsigned long long>(peer));
        return 1;
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Uses the runs the reporter collected, so it must come after the benchmarks have finished.
    quorin::bench::PrintRatioOf(reporter, "ogg_vorbis", "quorin/libvorbisfile",
                                "BM_QuorinVorbisDecode", "BM_LibvorbisDecode");
    quorin::bench::PrintRatioOf(reporter, "mistura_24_trilhas", "quorin/soma_simples",
                                "BM_QuorinMix24Tracks", "BM_PlainSum24Buffers");
    return 0;
}
