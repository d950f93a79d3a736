// Arbitrary bytes read as a heightmap; whatever decodes must come back
// unchanged through our own 16-bit PNG writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/log.h"
#include "core/rhi/heightmap_png.h"

// Decodes the input to 16-bit samples, encodes them as PNG and decodes that again, aborting if
// samples or dimensions differ. A refused input ends the run early, but must leave an error text
// and no samples.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    // Inputs over 1 MiB are skipped, which also keeps the size cast to int lossless.
    if (size > (1u << 20)) return 0;
    std::vector<std::uint16_t> samples;
    int width = 0, height = 0;
    std::string error;
    if (!quorin::core::DecodeHeightSamples(data, static_cast<int>(size), samples, width, height,
                                           error)) {
        if (error.empty() || !samples.empty()) std::abort();
        return 0;
    }
    // Both sides are widened before multiplying, so large dimensions cannot overflow int.
    if (samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        std::abort();
    }
    const std::string png = quorin::core::EncodeHeightPng16(samples, width, height);
    std::vector<std::uint16_t> again;
    int w2 = 0, h2 = 0;
    if (!quorin::core::DecodeHeightSamples(reinterpret_cast<const unsigned char*>(png.data()),
                                           static_cast<int>(png.size()), again, w2, h2, error) ||
        again != samples || w2 != width || h2 != height) {
        std::abort();
    }
    return 0;
}
