/*
 * Turns argument words into an options struct, using two number readers that yield a value for
 * whatever text they get. The parser walks the words once and writes recognised values straight
 * into the result, except width and height, which wait in locals until the walk ends. Range and
 * finiteness rules belong to the parser, so the readers may hand it infinities or out-of-range
 * numbers.
 */
#include "asset_studio/studio_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

namespace quorin::editor {

int LeadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // One sign at most is consumed, so "+-5" stops at the minus and reads 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Holding the value at 2147483648, one past INT_MAX, keeps a long run of digits from
        // overflowing, and its negation is exactly INT_MIN. "99999999999" gives 2147483647, and
        // with a minus -2147483648.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double LeadingReal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first < last && *first == '+') ++first;  // from_chars takes no plus sign
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        return first < last && *first == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    // Text after the number is ignored, so "1.5x" reads 1.5.
    return result.ec == std::errc() ? value : 0.0;
}

AssetStudioOptions ParseAssetStudioOptions(const std::vector<std::string>& args) {
    AssetStudioOptions o;
    int width = 0;
    int height = 0;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < n;
        // The value is only looked at, not skipped: "--output --assets-capture" sets the output
        // and turns capture on.
        const std::string value = hasValue ? args[i + 1] : std::string();
        // The two flags are tested before hasValue so that they still work as the last word.
        if (a == "--assets-capture") {
            o.capture = true;
        } else if (a == "--sem-supersampling") {
            o.noSupersample = true;
        } else if (!hasValue) {
            continue;  // an option without its value sets nothing
        } else if (a == "--width") {
            width = LeadingInt(value);
        } else if (a == "--height") {
            height = LeadingInt(value);
        } else if (a == "--output") {
            o.output = value;
        } else if (a == "--source") {
            o.source = value;
        } else if (a == "--collision") {
            o.collision = value;
        } else if (a == "--asset") {
            o.asset = value;
        } else if (a == "--api") {
            o.api = value;
        } else if (a == "--centro") {
            // A missing or non-finite coordinate leaves any centre read earlier as it was.
            if (i + 2 < n) {
                // A centre that is no finite number would place the splash
                // nowhere. The test comes after narrowing: a double past the
                // float range (1e39) is finite, its float is not.
                const float x = static_cast<float>(LeadingReal(args[i + 1]));
                const float y = static_cast<float>(LeadingReal(args[i + 2]));
                if (std::isfinite(x) && std::isfinite(y)) {
                    o.hasCentre = true;
                    o.centreX = x;
                    o.centreY = y;
                }
            }
        } else if (a == "--ui-scale") {
            const double s = LeadingReal(value);
            // A scale that is not finite would pass the clamp and poison every
            // layout: it counts as absent.
            if (!std::isfinite(s)) {
                o.uiScale = 0.0f;
            } else {
                // Zero is split off first because the clamp would raise it to 0.5. So 0.2 becomes
                // 0.5 and 9 becomes 4, while 0 stays 0.
                o.uiScale = s == 0.0 ? 0.0f : static_cast<float>(std::clamp(s, 0.5, 4.0));
            }
        } else if (a == "--capture-frame") {
            o.captureFrame = LeadingInt(value);
        } else if (a == "--medir") {
            const double s = LeadingReal(value);
            // Zero or unreadable text still gives 0.5 here; only a non-finite number gives 0.
            o.measure = std::isfinite(s) ? std::max(s, 0.5) : 0.0;
        } else if (a == "--medir-saida") {
            o.measureOut = value;
        } else if (a == "--medir-orbita") {
            o.orbitFrames = LeadingInt(value);
        } else if (a == "--painel") {
            o.panel = value;
        }
    }
    // Only the final value is judged: "--width 800 --width 0" ends at 1440, not 800.
    o.width = width >= 1 ? width : 1440;
    o.height = height >= 1 ? height : 900;
    return o;
}

}  // namespace quorin::editor
