#pragma once
// Sound files turned into samples, piece by piece for streaming or whole for
// loaded sounds. The kind comes from the extension alone (".wav", ".flac",
// ".mp3", ".ogg", in any case); the decoder of that kind then tests the
// content. WAV, FLAC and MP3 decode through libsndfile, Ogg Vorbis through the
// engine's own VorbisDecoder. The whole file is read into memory first. Nothing
// here logs; every failure is a null decoder or false. Every kind hands out
// three to eight channels in WAV's order (front left, front right, centre,
// low-frequency effects, back left, back right, side left, side right), the
// order the audio output mixes down from.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace quorin::core::audio {

class SoundStreamDecoder {
public:
    virtual ~SoundStreamDecoder() = default;
    // Bits per sample of what Read delivers: 16 (signed) or 32 (float).
    virtual int Bits() const = 0;
    virtual int Channels() const = 0;
    virtual int Rate() const = 0;
    // Total frames of the file; 0 when the decoder gives no length.
    virtual std::uint64_t Frames() const = 0;
    // Up to `frames` interleaved frames in the format of Bits(); fewer at the
    // end of the file, 0 after it.
    virtual std::uint64_t Read(void* buffer, std::uint64_t frames) = 0;
    // Back to the first frame.
    virtual void Rewind() = 0;
};

struct DecodedSound {
    std::vector<std::uint8_t> samples;  // interleaved
    int bits = 16;                      // 32: float, 16: signed 16-bit
    int channels = 0;
    int rate = 0;
    std::uint64_t frames = 0;
};

// A streaming decoder for the file, or null.
std::unique_ptr<SoundStreamDecoder> OpenSoundStream(const std::filesystem::path& path);
// The whole file; `out` is reset first. Only MP3 comes out as 32-bit float.
bool DecodeSoundFile(const std::filesystem::path& path, DecodedSound& out);

}  // namespace quorin::core::audio
