/*
 * Writes the operation codes around a given index as one short line of text, with brackets around
 * the code at that index; it touches nothing but its arguments and the string it returns.
 */
#include "core/rhi/d3d12/dred.h"

#include <array>
#include <charconv>

namespace quorin::core::rhi::d3d12 {

std::string BreadcrumbText(const std::uint32_t* operations, std::uint32_t count,
                           std::uint32_t last) {
    constexpr std::size_t kLongest = 243;
    constexpr std::size_t kBuffer = 255;
    std::string text;
    if (operations == nullptr) return text;
    // 64-bit bounds: neither the start below 0 nor the end past 2^32 wraps.
    const std::uint64_t end = static_cast<std::uint64_t>(last) + 8;
    // With last = 5 the window is 2 to 12, and with last = 1 it starts at 0; `count` cuts its end.
    for (std::uint64_t i = last >= 3 ? last - 3 : 0;
         i < count && i < end && text.size() <= kLongest; ++i) {
        std::array<char, 12> digits{};
        const auto written =
            std::to_chars(digits.data(), digits.data() + digits.size(), operations[i]).ptr;
        const std::string_view code(digits.data(),
                                    static_cast<std::size_t>(written - digits.data()));
        if (i == last) {
            text += " [";
            text += code;
            text += ']';
        } else {
            text += ' ';
            text += code;
        }
    }
    if (text.size() > kBuffer) text.resize(kBuffer);
    return text;
}

}  // namespace quorin::core::rhi::d3d12
