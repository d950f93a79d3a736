#pragma once
// The engine's own decoder of Ogg Vorbis files: one logical Vorbis I stream
// held whole in memory, handed out as interleaved signed 16-bit or 32-bit
// float frames, with its channel count, sample rate and length, and a rewind
// to the start. Only floor type 1 is decoded; chained streams are not
// followed. A decoder is used from one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace quorin::core {

class VorbisDecoder {
public:
    VorbisDecoder();
    VorbisDecoder(VorbisDecoder&& other) noexcept;
    VorbisDecoder& operator=(VorbisDecoder&& other) noexcept;
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;
    ~VorbisDecoder();

    // Takes the bytes and reads the three headers; on failure the decoder is
    // empty. Never throws: a setup that would need more memory than any
    // encoder writes is refused.
    bool Open(std::vector<std::uint8_t> bytes);
    // Reads the whole file, then opens its bytes.
    bool Open(const std::filesystem::path& path);

    // 0 when empty.
    int Channels() const;
    int SampleRate() const;
    // The last granule position of the stream; 0 when it was not found.
    std::uint64_t Frames() const;

    // Up to `frames` interleaved frames; fewer at the end, 0 after it.
    std::uint64_t Read(short* out, std::uint64_t frames);
    std::uint64_t Read(float* out, std::uint64_t frames);
    // Back to the first audio packet.
    void Rewind();

    struct Stream;

private:
    std::unique_ptr<Stream> stream_;
};

}  // namespace quorin::core
