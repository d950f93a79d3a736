#pragma once
// Turns frames of one sample format, channel count and rate into 32-bit float
// stereo at another rate, frame by frame, with a rate that may change while
// it runs (pitch). Rates are linearly interpolated; at equal rates every
// frame is copied unchanged. Allocates nothing; one converter per track.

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
    void Load(const std::uint8_t* frame, float* stereo) const;

    SampleFormat format_ = SampleFormat::F32;
    int channels_ = 0;
    int frameBytes_ = 0;
    int inRate_ = 0;
    int outRate_ = 0;
    int configuredOutRate_ = 0;
    double step_ = 1.0;
    // Interpolation state: up to two frames held, the position between them
    // and input frames still to pass over before the next output.
    float held_[2][2] = {};
    int heldCount_ = 0;
    double position_ = 0.0;
    std::uint64_t skip_ = 0;
};

}  // namespace quorin::core::platform
