#include "core/platform/audio_converter.h"

#include <cmath>
#include <cstring>

namespace quorin::core::platform {

SampleFormat SampleFormatOfBits(int bits) {
    if (bits == 8) return SampleFormat::U8;
    if (bits == 16) return SampleFormat::S16;
    return SampleFormat::F32;
}

int BytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::U8:
            return 1;
        case SampleFormat::S16:
            return 2;
        default:
            return 4;
    }
}

bool AudioConverter::Init(SampleFormat format, int channels, int inRate, int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return false;
    format_ = format;
    channels_ = channels;
    frameBytes_ = channels * BytesPerSample(format);
    configuredOutRate_ = outRate;
    heldCount_ = 0;
    position_ = 0.0;
    skip_ = 0;
    return SetRate(inRate, outRate);
}

bool AudioConverter::SetRate(int inRate, int outRate) {
    if (inRate <= 0 || outRate <= 0) return false;
    inRate_ = inRate;
    outRate_ = outRate;
    step_ = static_cast<double>(inRate) / static_cast<double>(outRate);
    return true;
}

void AudioConverter::Load(const std::uint8_t* frame, float* stereo) const {
    float first = 0.0f, second = 0.0f;
    const int wanted = channels_ >= 2 ? 2 : 1;
    float values[2] = {0.0f, 0.0f};
    for (int c = 0; c < wanted; ++c) {
        switch (format_) {
            case SampleFormat::U8:
                values[c] = (static_cast<float>(frame[c]) - 128.0f) * (1.0f / 128.0f);
                break;
            case SampleFormat::S16: {
                std::int16_t s;
                std::memcpy(&s, frame + 2 * c, 2);
                values[c] = static_cast<float>(s) * (1.0f / 32768.0f);
                break;
            }
            case SampleFormat::F32:
                std::memcpy(&values[c], frame + 4 * c, 4);
                break;
        }
    }
    first = values[0];
    // A mono frame is heard on both sides; beyond two channels the first two
    // are the front pair.
    second = channels_ >= 2 ? values[1] : values[0];
    stereo[0] = first;
    stereo[1] = second;
}

std::uint64_t AudioConverter::RequiredInputFrames(std::uint64_t outFrames) const {
    int held = heldCount_;
    double position = position_;
    std::uint64_t skip = skip_;
    std::uint64_t need = 0;
    for (std::uint64_t i = 0; i < outFrames; ++i) {
        need += skip;
        skip = 0;
        const int wanted = position == 0.0 ? 1 : 2;
        if (held < wanted) {
            need += static_cast<std::uint64_t>(wanted - held);
            held = wanted;
        }
        position += step_;
        const double whole = std::floor(position);
        position -= whole;
        auto passed = static_cast<std::uint64_t>(whole);
        const std::uint64_t dropped = passed < static_cast<std::uint64_t>(held) ? passed : held;
        held -= static_cast<int>(dropped);
        skip += passed - dropped;
    }
    return need;
}

std::uint64_t AudioConverter::Process(const void* in, std::uint64_t& inFrames, float* out,
                                      std::uint64_t outCapacity) {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    const std::uint64_t available = inFrames;
    std::uint64_t taken = 0;
    std::uint64_t produced = 0;
    while (produced < outCapacity) {
        while (skip_ > 0 && taken < available) {
            ++taken;
            --skip_;
        }
        if (skip_ > 0) break;
        const int wanted = position_ == 0.0 ? 1 : 2;
        while (heldCount_ < wanted && taken < available) {
            Load(bytes + taken * static_cast<std::uint64_t>(frameBytes_), held_[heldCount_]);
            ++heldCount_;
            ++taken;
        }
        if (heldCount_ < wanted) break;
        float* o = out + 2 * produced;
        if (wanted == 1) {
            o[0] = held_[0][0];
            o[1] = held_[0][1];
        } else {
            const auto t = static_cast<float>(position_);
            o[0] = held_[0][0] + (held_[1][0] - held_[0][0]) * t;
            o[1] = held_[0][1] + (held_[1][1] - held_[0][1]) * t;
        }
        ++produced;
        position_ += step_;
        const double whole = std::floor(position_);
        position_ -= whole;
        auto passed = static_cast<std::uint64_t>(whole);
        if (passed > 0 && heldCount_ == 2) {
            held_[0][0] = held_[1][0];
            held_[0][1] = held_[1][1];
        }
        const std::uint64_t dropped =
            passed < static_cast<std::uint64_t>(heldCount_) ? passed : heldCount_;
        heldCount_ -= static_cast<int>(dropped);
        skip_ += passed - dropped;
    }
    inFrames = taken;
    return produced;
}

}  // namespace quorin::core::platform
