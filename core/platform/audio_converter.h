#pragma once
// Turns frames of one sample format, channel count and rate into 32-bit float
// stereo at another rate, frame by frame, with a rate that may change while
// it runs (pitch). Rates are linearly interpolated; at equal rates every
// frame is copied unchanged. Mono is heard on both sides; three to eight
// channels, in WAV's order (front left, front right, centre, low-frequency
// effects, back left, back right, side left, side right), are mixed down with
// centre and surrounds at -3 dB and without the effects channel. Allocates
// nothing; one converter per track.

#include <cstdint>

namespace quorin::core::platform {

enum class SampleFormat { U8, S16, F32 };

// 8 gives unsigned 8-bit, 16 signed 16-bit, anything else 32-bit float.
SampleFormat SampleFormatOfBits(int bits);
int BytesPerSample(SampleFormat format);

class AudioConverter {
public:
    // False for non-positive channels or rates.
    bool Init(SampleFormat format, int channels, int inRate, int outRate);
    // Changes the rates used from the next frame on; false (nothing changes)
    // when either is not positive.
    bool SetRate(int inRate, int outRate);
    int InputRate() const { return inRate_; }
    int OutputRate() const { return outRate_; }
    int ConfiguredOutputRate() const { return configuredOutRate_; }

    // Input frames needed to put out `outFrames` frames.
    std::uint64_t RequiredInputFrames(std::uint64_t outFrames) const;
    // Converts up to `inFrames` input frames into at most `outCapacity`
    // stereo frames; `inFrames` becomes the frames taken, the result the
    // frames put out.
    std::uint64_t Process(const void* in, std::uint64_t& inFrames, float* out,
                          std::uint64_t outCapacity);

private:
    // Turns `count` input frames into stereo floats.
    void Convert(const std::uint8_t* in, std::uint64_t count, float* stereo) const;

    SampleFormat format_ = SampleFormat::F32;
    int channels_ = 0;
    int frameBytes_ = 0;
    int inRate_ = 0;
    int outRate_ = 0;
    int configuredOutRate_ = 0;
    // Input frames per output frame, and the position of the next output
    // past the first held frame, both with 32 fraction bits.
    std::uint64_t step_ = std::uint64_t{1} << 32;
    std::uint64_t fraction_ = 0;
    // Up to two input frames still needed, and input frames to pass over
    // before the next one that is.
    float held_[2][2] = {};
    std::uint64_t heldCount_ = 0;
    std::uint64_t skip_ = 0;
};

}  // namespace quorin::core::platform
