#include "core/platform/audio_converter.h"

#include <algorithm>
#include <cstring>

namespace quorin::core::platform {

namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 32;
constexpr std::uint64_t kFractionMask = kOne - 1;
// Input frames converted at a time on the interpolating path.
constexpr std::uint64_t kBlock = 1024;

// Left and right weights of each channel beyond stereo, in the order every
// sound decoder of the engine hands channels out (WAV's): front left, front
// right, centre, low-frequency effects, back left, back right, side left,
// side right. Three channels are the front three, four the fronts and backs,
// five lack the effects channel, and seven hold one back centre before the
// sides. Centre and surrounds go in at -3 dB, as the usual stereo downmix of
// surround sound has it; the effects channel is left out, and so is every
// channel past the eighth, whose place no layout names.
struct ChannelWeights {
    float left, right;
};

constexpr float kMinus3Db = 0.70710678f;
constexpr ChannelWeights kFront[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
constexpr ChannelWeights kCentre = {kMinus3Db, kMinus3Db};
constexpr ChannelWeights kEffects = {0.0f, 0.0f};
constexpr ChannelWeights kLeftSurround = {kMinus3Db, 0.0f};
constexpr ChannelWeights kRightSurround = {0.0f, kMinus3Db};
constexpr int kLaidOutChannels = 8;
constexpr ChannelWeights kLayouts[kLaidOutChannels + 1][kLaidOutChannels] = {
    {},
    {},
    {},
    {kFront[0], kFront[1], kCentre},
    {kFront[0], kFront[1], kLeftSurround, kRightSurround},
    {kFront[0], kFront[1], kCentre, kLeftSurround, kRightSurround},
    {kFront[0], kFront[1], kCentre, kEffects, kLeftSurround, kRightSurround},
    {kFront[0], kFront[1], kCentre, kEffects, kCentre, kLeftSurround, kRightSurround},
    {kFront[0], kFront[1], kCentre, kEffects, kLeftSurround, kRightSurround, kLeftSurround,
     kRightSurround},
};

template <typename Sample, typename ToFloat>
void ConvertAs(const std::uint8_t* in, std::uint64_t count, int channels, float* out,
               ToFloat toFloat) {
    const std::size_t stride = static_cast<std::size_t>(channels) * sizeof(Sample);
    auto at = [](const std::uint8_t* frame, int channel) {
        Sample value;
        std::memcpy(&value, frame + static_cast<std::size_t>(channel) * sizeof(Sample),
                    sizeof(Sample));
        return value;
    };
    if (channels <= 2) {
        // A mono frame is heard on both sides.
        const int second = channels == 2 ? 1 : 0;
        for (std::uint64_t i = 0; i < count; ++i, in += stride) {
            out[2 * i] = toFloat(at(in, 0));
            out[2 * i + 1] = toFloat(at(in, second));
        }
        return;
    }
    const ChannelWeights* weights = kLayouts[std::min(channels, kLaidOutChannels)];
    const int heard = std::min(channels, kLaidOutChannels);
    for (std::uint64_t i = 0; i < count; ++i, in += stride) {
        float left = 0.0f, right = 0.0f;
        for (int c = 0; c < heard; ++c) {
            const float value = toFloat(at(in, c));
            left += value * weights[c].left;
            right += value * weights[c].right;
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
}

}  // namespace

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
    fraction_ = 0;
    skip_ = 0;
    return SetRate(inRate, outRate);
}

bool AudioConverter::SetRate(int inRate, int outRate) {
    if (inRate <= 0 || outRate <= 0) return false;
    inRate_ = inRate;
    outRate_ = outRate;
    step_ = (static_cast<std::uint64_t>(inRate) << 32) / static_cast<std::uint64_t>(outRate);
    if (step_ == 0) step_ = 1;
    return true;
}

void AudioConverter::Convert(const std::uint8_t* in, std::uint64_t count, float* stereo) const {
    switch (format_) {
        case SampleFormat::U8:
            ConvertAs<std::uint8_t>(in, count, channels_, stereo, [](std::uint8_t v) {
                return (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f);
            });
            break;
        case SampleFormat::S16:
            ConvertAs<std::int16_t>(in, count, channels_, stereo, [](std::int16_t v) {
                return static_cast<float>(v) * (1.0f / 32768.0f);
            });
            break;
        case SampleFormat::F32:
            if (channels_ == 2) {
                std::memcpy(stereo, in, static_cast<std::size_t>(count) * 2 * sizeof(float));
            } else {
                ConvertAs<float>(in, count, channels_, stereo, [](float v) { return v; });
            }
            break;
    }
}

std::uint64_t AudioConverter::RequiredInputFrames(std::uint64_t outFrames) const {
    if (outFrames == 0) return 0;
    // Output j lies at fraction + j x step past the first held frame and
    // needs that frame, and the next one when it falls between two.
    const unsigned __int128 last =
        static_cast<unsigned __int128>(fraction_) +
        static_cast<unsigned __int128>(outFrames - 1) * static_cast<unsigned __int128>(step_);
    const unsigned __int128 highest = (last >> 32) + ((last & kFractionMask) != 0 ? 1 : 0);
    const unsigned __int128 wanted = highest + 1 > heldCount_ ? highest + 1 - heldCount_ : 0;
    const unsigned __int128 total = wanted + skip_;
    const auto limit = static_cast<unsigned __int128>(~std::uint64_t{0});
    return static_cast<std::uint64_t>(total < limit ? total : limit);
}

std::uint64_t AudioConverter::Process(const void* in, std::uint64_t& inFrames, float* out,
                                      std::uint64_t outCapacity) {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    const auto frameBytes = static_cast<std::uint64_t>(frameBytes_);
    if (step_ == kOne && fraction_ == 0 && heldCount_ == 0 && skip_ == 0) {
        // Equal rates: every frame is copied as it is.
        const std::uint64_t n = std::min(inFrames, outCapacity);
        Convert(bytes, n, out);
        inFrames = n;
        return n;
    }
    std::uint64_t taken = 0;
    std::uint64_t produced = 0;
    float local[2 * (kBlock + 2)];
    while (produced < outCapacity) {
        if (skip_ > 0) {
            const std::uint64_t passed = std::min(skip_, inFrames - taken);
            taken += passed;
            skip_ -= passed;
            if (skip_ > 0) break;
        }
        const std::uint64_t load =
            std::min({RequiredInputFrames(outCapacity - produced), inFrames - taken, kBlock});
        std::memcpy(local, held_, static_cast<std::size_t>(heldCount_) * 2 * sizeof(float));
        Convert(bytes + taken * frameBytes, load, local + 2 * heldCount_);
        taken += load;
        const std::uint64_t available = heldCount_ + load;
        std::uint64_t position = fraction_;
        while (produced < outCapacity) {
            const std::uint64_t index = position >> 32;
            const std::uint64_t fraction = position & kFractionMask;
            float* o = out + 2 * produced;
            if (fraction == 0) {
                if (index >= available) break;
                o[0] = local[2 * index];
                o[1] = local[2 * index + 1];
            } else {
                if (index + 1 >= available) break;
                const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
                const float* a = local + 2 * index;
                o[0] = a[0] + (a[2] - a[0]) * t;
                o[1] = a[1] + (a[3] - a[1]) * t;
            }
            ++produced;
            position += step_;
        }
        const std::uint64_t advance = position >> 32;
        fraction_ = position & kFractionMask;
        if (advance >= available) {
            skip_ = advance - available;
            heldCount_ = 0;
        } else {
            // At most the two frames the next output needs remain.
            heldCount_ = std::min<std::uint64_t>(available - advance, 2);
            std::memcpy(held_, local + 2 * advance,
                        static_cast<std::size_t>(heldCount_) * 2 * sizeof(float));
        }
        if (load == 0) break;
    }
    inFrames = taken;
    return produced;
}

}  // namespace quorin::core::platform
