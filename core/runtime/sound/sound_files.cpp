// WAV, FLAC and MP3 through libsndfile over the file's bytes in memory, and
// Ogg Vorbis through VorbisDecoder, behind one decoder interface.

#include "core/runtime/sound/sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/runtime/sound/file_bytes.h"
#include "core/runtime/sound/vorbis_decoder.h"

namespace quorin::core::audio {

namespace {

// Picks a decoder by extension, loads the file into one byte vector and decodes from there, either
// on demand or in one go. OpenSoundStream hands back an object that keeps the bytes and the
// decoder alive between reads, while DecodeSoundFile runs a local decoder to its end through
// DecodeAll. Both bring Vorbis frames into WAV's channel order right after reading them. The two
// ways differ in sample format: a 32-bit integer or float WAV streams as 32-bit float but loads
// whole as 16-bit.
enum class Kind { None = 0, Wav = 1, Ogg = 2, Mp3 = 3, Flac = 4 };

// libsndfile's own sample layouts, as far as the output choice cares.
enum class NativeFormat { Unknown = 0, Small = 1, Signed32 = 2, Float = 3 };

// Files may claim any length; the first allocation of a whole decode never
// exceeds this many bytes per byte of file (plus a floor), and grows by
// doubling from there as frames really arrive.
constexpr std::uint64_t kInitialBytesPerFileByte = 64;
// The floor gives small files a useful first buffer: 1,000 bytes would allow just 64,000, so
// 1,048,576 applies, while a 100,000-byte file may start with up to 6,400,000.
constexpr std::uint64_t kInitialBytesFloor = std::uint64_t{1} << 20;

Kind KindOf(const std::filesystem::path& path) {
    const std::u16string ext = path.extension().u16string();
    std::string lowered;
    // Going through UTF-16 units keeps the test independent of the system's narrow path encoding.
    // A unit of 128 or more becomes '?', which matches none of the names below.
    for (const char16_t unit : ext)
        lowered.push_back(unit < 128 ? static_cast<char>(std::tolower(static_cast<int>(unit)))
                                     : '?');
    if (lowered == ".wav") return Kind::Wav;
    if (lowered == ".ogg") return Kind::Ogg;
    if (lowered == ".mp3") return Kind::Mp3;
    if (lowered == ".flac") return Kind::Flac;
    return Kind::None;
}

// libsndfile reads the bytes through these callbacks, never from disk.
struct MemoryFile {
    // Borrowed: the vector must outlive the libsndfile handle that reads through it.
    const std::vector<std::uint8_t>* bytes = nullptr;
    // Stays between 0 and the size, since seeks are clamped and reads add just what they copied.
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
}

// An origin other than SEEK_CUR or SEEK_END counts from the start. A target before the start fails
// and leaves the position alone; one past the end stops at the end, so at position 90 of 100 a
// step of +20 gives 100.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->bytes->size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = m->position;
    if (whence == SEEK_END) base = size;
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    m->position = std::min(target, size);
    return m->position;
}

sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->bytes->size());
    // Cuts the request to what is left: 64 bytes wanted at position 90 of 100 gives 10. The lower
    // bound keeps a negative count away from memcpy.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->position));
    if (n > 0) std::memcpy(ptr, m->bytes->data() + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}

// The handle is opened for reading, so this just fills the slot in the callback table and reports
// nothing written.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

SF_VIRTUAL_IO MemoryIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = MemoryLength;
    io.seek = MemorySeek;
    io.read = MemoryRead;
    io.write = MemoryWrite;
    io.tell = MemoryTell;
    return io;
}

// libsndfile recognises a container by its content, so a FLAC file named .wav does open and is
// turned away here. Three WAV variants pass as Wav; Ogg falls to the default because it takes the
// other decoder.
bool ContainerMatches(Kind kind, int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    switch (kind) {
        case Kind::Wav:
            return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
        case Kind::Mp3:
            return major == SF_FORMAT_MPEG;
        case Kind::Flac:
            return major == SF_FORMAT_FLAC;
        default:
            return false;
    }
}

// Small is whatever is left over, which includes 24-bit PCM and MP3. Callers therefore test for
// MP3 by its kind.
NativeFormat NativeOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_32:
            return NativeFormat::Signed32;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return NativeFormat::Float;
        default:
            return NativeFormat::Small;
    }
}

// An open libsndfile decoder over bytes it does not own.
class SndDecoder {
public:
    SndDecoder() = default;
    // libsndfile holds the address of memory_, and the destructor closes file_, so a copy would
    // read through the wrong object and close the handle twice.
    SndDecoder(const SndDecoder&) = delete;
    SndDecoder& operator=(const SndDecoder&) = delete;
    ~SndDecoder() {
        if (file_ != nullptr) sf_close(file_);
    }

    bool Init(const std::vector<std::uint8_t>& bytes, Kind kind) {
        memory_.bytes = &bytes;
        memory_.position = 0;
        io_ = MemoryIo();
        // libsndfile expects a zeroed format when it opens a file for reading, and fills the
        // structure in itself.
        info_ = SF_INFO{};
        file_ = sf_open_virtual(&io_, SFM_READ, &info_, &memory_);
        if (file_ == nullptr) return false;
        // On a mismatch the handle stays in file_, and the destructor closes it.
        if (!ContainerMatches(kind, info_.format) || info_.channels <= 0 || info_.samplerate <= 0)
            return false;
        return true;
    }
    int Channels() const { return info_.channels; }
    int Rate() const { return info_.samplerate; }
    std::uint64_t Length() const {
        return info_.frames > 0 ? static_cast<std::uint64_t>(info_.frames) : 0;
    }
    NativeFormat Native() const { return NativeOf(info_.format); }
    std::uint64_t Read(void* buffer, std::uint64_t frames, bool asFloat) {
        // Without the limit, a count above the signed maximum would turn negative in the cast.
        const auto n = static_cast<sf_count_t>(
            std::min<std::uint64_t>(frames, std::numeric_limits<sf_count_t>::max()));
        const sf_count_t got = asFloat ? sf_readf_float(file_, static_cast<float*>(buffer), n)
                                       : sf_readf_short(file_, static_cast<short*>(buffer), n);
        return got > 0 ? static_cast<std::uint64_t>(got) : 0;
    }
    void Rewind() { sf_seek(file_, 0, SEEK_SET); }

private:
    MemoryFile memory_;
    SF_VIRTUAL_IO io_{};
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

class DecoderStream final : public SoundStreamDecoder {
public:
    explicit DecoderStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool Init(Kind kind) {
        if (!decoder_.Init(bytes_, kind)) return false;
        // 16 bits would drop precision from these sources. Bits and Read both follow this one
        // flag, so the format announced is the format delivered.
        asFloat_ = decoder_.Native() == NativeFormat::Signed32 ||
                   decoder_.Native() == NativeFormat::Float || kind == Kind::Mp3;
        return true;
    }
    int Bits() const override { return asFloat_ ? 32 : 16; }
    int Channels() const override { return decoder_.Channels(); }
    int Rate() const override { return decoder_.Rate(); }
    std::uint64_t Frames() const override { return decoder_.Length(); }
    std::uint64_t Read(void* buffer, std::uint64_t frames) override {
        return decoder_.Read(buffer, frames, asFloat_);
    }
    void Rewind() override { decoder_.Rewind(); }

private:
    std::vector<std::uint8_t> bytes_;  // read in place by the decoder
    // Declared after bytes_ and so destroyed before it: the handle closes while its bytes still
    // exist.
    SndDecoder decoder_;
    bool asFloat_ = false;
};

// Vorbis lays out three to eight channels its own way (front left, centre,
// front right, ...; effects last); every decoder here hands them out in WAV's
// order, which the audio output's downmix reads. Per channel count, the
// Vorbis channel of each WAV position; four channels agree already.
constexpr int kWaveFromVorbis[9][8] = {
    {},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
};

// Reorders in place. With six channels, Vorbis gives front left, centre, front right, back left,
// back right, effects; the row {0, 2, 1, 5, 3, 4} puts front right second, centre third and
// effects fourth.
void VorbisToWaveOrder(short* frames, std::uint64_t count, int channels) {
    if (channels < 3 || channels > 8) return;
    const int* from = kWaveFromVorbis[channels];
    short frame[8];
    for (std::uint64_t i = 0; i < count; ++i, frames += channels) {
        // The frame is copied out first, since writing position 1 would otherwise destroy the
        // value position 2 needs.
        std::copy(frames, frames + channels, frame);
        for (int c = 0; c < channels; ++c) frames[c] = frame[from[c]];
    }
}

class OggStream final : public SoundStreamDecoder {
public:
    bool Open(std::vector<std::uint8_t> bytes) { return decoder_.Open(std::move(bytes)); }
    int Bits() const override { return 16; }
    int Channels() const override { return decoder_.Channels(); }
    int Rate() const override { return decoder_.SampleRate(); }
    std::uint64_t Frames() const override { return decoder_.Frames(); }
    std::uint64_t Read(void* buffer, std::uint64_t frames) override {
        const std::uint64_t got = decoder_.Read(static_cast<short*>(buffer), frames);
        VorbisToWaveOrder(static_cast<short*>(buffer), got, decoder_.Channels());
        return got;
    }
    void Rewind() override { decoder_.Rewind(); }

private:
    VorbisDecoder decoder_;
};

// Checked c x frameBytes; false when it does not fit a vector.
bool BytesFor(std::uint64_t frames, std::uint64_t frameBytes, std::size_t& out) {
    // Dividing the limit avoids a product that could wrap. With 4-byte frames and a 64-bit size_t,
    // up to 2^61 - 1 frames pass.
    if (frameBytes == 0 || frames > std::numeric_limits<std::size_t>::max() / 2 / frameBytes)
        return false;
    out = static_cast<std::size_t>(frames * frameBytes);
    return true;
}

// Grows `samples` by doubling from `capacity` frames while the reader fills
// it; false when the sizes overflow or memory runs out.
template <typename ReadFn>
bool DecodeAll(std::uint64_t capacity, std::uint64_t frameBytes, std::uint64_t fileBytes,
               std::vector<std::uint8_t>& samples, std::uint64_t& frames, ReadFn read) {
    // A 10,000-byte file claiming a billion 4-byte frames starts with 1,048,576 / 4 = 262,144
    // frames.
    const std::uint64_t initialLimit =
        std::max(kInitialBytesFloor, fileBytes * kInitialBytesPerFileByte) / frameBytes;
    std::uint64_t c = std::max<std::uint64_t>(1, std::min(capacity, initialLimit));
    std::uint64_t got = 0;
    try {
        for (;;) {
            std::size_t size = 0;
            if (!BytesFor(c, frameBytes, size)) return false;
            samples.resize(size);
            got += read(samples.data() + got * frameBytes, c - got);
            // A short count is the sign of the end. A buffer filled exactly proves nothing, so a
            // file of 1,000 frames with capacity 1,000 goes round again with 2,000, reads 0 and
            // stops.
            if (got < c) break;
            if (c > std::numeric_limits<std::uint64_t>::max() / 2) return false;
            c *= 2;
        }
        // Cuts off the unused tail, so the vector's size matches the frame count.
        samples.resize(static_cast<std::size_t>(got * frameBytes));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    frames = got;
    return true;
}

}  // namespace

std::unique_ptr<SoundStreamDecoder> OpenSoundStream(const std::filesystem::path& path) {
    const Kind kind = KindOf(path);
    if (kind == Kind::None) return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.empty()) return nullptr;
    if (kind == Kind::Ogg) {
        auto stream = std::make_unique<OggStream>();
        if (!stream->Open(std::move(bytes))) return nullptr;
        return stream;
    }
    auto stream = std::make_unique<DecoderStream>(std::move(bytes));
    if (!stream->Init(kind)) return nullptr;
    if (stream->Channels() <= 0 || stream->Rate() <= 0) return nullptr;
    return stream;
}

bool DecodeSoundFile(const std::filesystem::path& path, DecodedSound& out) {
    out = DecodedSound{};
    const Kind kind = KindOf(path);
    if (kind == Kind::None) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.empty()) return false;
    // Taken now because the Ogg branch moves the bytes away, and DecodeAll still needs their
    // number.
    const std::uint64_t fileBytes = bytes.size();

    if (kind == Kind::Ogg) {
        VorbisDecoder decoder;
        if (!decoder.Open(std::move(bytes))) return false;
        out.bits = 16;
        out.channels = decoder.Channels();
        out.rate = decoder.SampleRate();
        // With no length given, start with one second of frames and let DecodeAll grow from there.
        const std::uint64_t capacity =
            decoder.Frames() != 0 ? decoder.Frames() : static_cast<std::uint64_t>(out.rate);
        const auto frameBytes = static_cast<std::uint64_t>(out.channels) * 2;
        if (!DecodeAll(capacity, frameBytes, fileBytes, out.samples, out.frames,
                       [&](std::uint8_t* at, std::uint64_t n) {
                           const std::uint64_t got = decoder.Read(reinterpret_cast<short*>(at), n);
                           VorbisToWaveOrder(reinterpret_cast<short*>(at), got, out.channels);
                           return got;
                       }))
            return false;
        return out.frames > 0 && out.channels > 0;
    }

    SndDecoder decoder;
    // This decoder reads bytes in place, so the vector is passed by reference and stays alive
    // beside it.
    if (!decoder.Init(bytes, kind)) return false;
    // A 32-bit integer WAV is read as 16-bit directly; a float WAV is read as float and converted
    // below.
    const bool wavFloat = kind == Kind::Wav && decoder.Native() == NativeFormat::Float;
    const bool asFloat = kind == Kind::Mp3 || wavFloat;
    out.channels = decoder.Channels();
    out.rate = decoder.Rate();
    const std::uint64_t capacity = decoder.Length() != 0 ? decoder.Length() : 65536;
    const std::uint64_t sampleBytes = asFloat ? 4 : 2;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(out.channels) * sampleBytes;
    if (!DecodeAll(capacity, frameBytes, fileBytes, out.samples, out.frames,
                   [&](std::uint8_t* at, std::uint64_t n) { return decoder.Read(at, n, asFloat); }))
        return false;
    out.bits = asFloat ? 32 : 16;

    if (wavFloat) {
        const std::size_t count =
            static_cast<std::size_t>(out.frames) * static_cast<std::size_t>(out.channels);
        std::vector<std::uint8_t> converted;
        try {
            // The float samples must stay until the loop has read them, so both buffers exist for
            // a while.
            converted.resize(count * 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            float x = 0;
            // memcpy, because the byte vector holds no float objects to point at.
            std::memcpy(&x, out.samples.data() + i * 4, 4);
            if (x != x) x = 0.0f;  // a NaN sample becomes silence, not undefined
            std::int16_t s = -32768;
            if (!(x < -1.0f)) {
                const float y = std::min(x, 1.0f);
                // Maps -1..1 onto 0..65535 and then shifts down, cutting the fraction: 1.0 gives
                // 65535 and so 32767, 0.5 gives 49151 and so 16383, 0.0 gives 32767 and so -1. The
                // cap at 1.0 keeps the result within 16 bits.
                const auto whole = static_cast<std::int32_t>((y + 1.0) * 32767.5);
                s = static_cast<std::int16_t>(whole - 32768);
            }
            std::memcpy(converted.data() + i * 2, &s, 2);
        }
        out.samples = std::move(converted);
        out.bits = 16;
    }
    // A file that opens but yields no frames counts as a failure.
    return out.frames > 0 && out.channels > 0;
}

}  // namespace quorin::core::audio
