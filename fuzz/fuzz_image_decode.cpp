// Arbitrary bytes decoded as every file type the image library accepts; the
// decoder must refuse or decode, never crash or read outside the input.
#include <cstddef>
#include <cstdint>

#include "core/platform/log.h"
#include "core/rhi/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20)) return 0;
    static const char* const kTypes[] = {".png", ".bmp", ".tga", ".jpg", ".gif", ".hdr", ".webp"};
    for (const char* type : kTypes) {
        Image image = quorin::core::DecodeImage(type, data, static_cast<int>(size));
        if (image.data != nullptr) {
            // Touch both ends of the base level so a short buffer would show.
            const int bytes = quorin::core::PixelDataSize(image.width, image.height, image.format);
            if (bytes > 0) {
                const auto* p = static_cast<const unsigned char*>(image.data);
                volatile unsigned sum = p[0] + p[bytes - 1];
                (void)sum;
            }
            quorin::core::FreeImage(image);
        }
    }
    return 0;
}
