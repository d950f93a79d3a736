// Ogg Vorbis data from outside. Whatever Open accepts must decode to its end
// without reading or writing out of bounds, and a rewind must give the same
// frames again, as 16-bit samples as well as floats.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/runtime/sound/vorbis_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorin::core::VorbisDecoder decoder;
    if (!decoder.Open(std::vector<std::uint8_t>(data, data + size))) {
        if (decoder.Channels() != 0 || decoder.Frames() != 0) std::abort();
        return 0;
    }
    const int channels = decoder.Channels();
    if (channels < 1 || channels > 255 || decoder.SampleRate() <= 0) std::abort();
    std::vector<float> floats(static_cast<std::size_t>(channels) * 777);
    std::uint64_t first = 0;
    for (std::uint64_t n; (n = decoder.Read(floats.data(), 777)) != 0;) {
        if (n > 777) std::abort();
        first += n;
    }
    if (decoder.Frames() != 0 && first > decoder.Frames()) std::abort();
    decoder.Rewind();
    std::vector<short> shorts(static_cast<std::size_t>(channels) * 1000);
    std::uint64_t second = 0;
    for (std::uint64_t n; (n = decoder.Read(shorts.data(), 1000)) != 0;) second += n;
    if (second != first) std::abort();
    return 0;
}
