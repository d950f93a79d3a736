/*
 * Turns floats and 64-bit integers into decimal text and reads decimal text as floats, with
 * integer steps and double arithmetic over one table of powers of ten. Writing a float is a
 * search: RealToText builds candidates with one more digit per round and feeds them to
 * ParseRealDigits, stopping at the first that comes back with the same bits. The writer therefore
 * depends on how the reader rounds, and reordering the arithmetic in either can change the text
 * produced. No state is kept between calls.
 */
#include "core/script/number.h"

#include <cmath>
#include <cstring>

namespace quorin::core::script {

namespace {

// Index n holds 10^n. The table ends at 22 because 10^22 is the largest power of ten a double
// represents exactly; larger exponents are split into steps of at most 22.
constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr double kLargestFloat = 3.4028234663852886e38;

// Ten to e + 1 as the exponent search of RealToText builds it.
double PowerAbove(std::int32_t e) {
    std::int32_t n = e + 1;
    if (n <= 22) return PowerOfTen(n);
    // RealToText keeps e below 40, so the index is at most 18. For e = 38, n is 39 and the result
    // is 1e17 * 1e22.
    return kPowers[n - 22] * 1e22;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double PowerOfTen(std::int32_t n) {
    if (n >= 0 && n <= 22) return kPowers[n];
    if (n >= -22 && n <= -1) return 1.0 / kPowers[-n];
    std::int64_t m = n < 0 ? -static_cast<std::int64_t>(n) : n;
    double x = 1e22;
    std::int64_t e = m - 22;
    // For n = 50 the remainder starts at 28: one pass makes x 1e44 and leaves 6, and the table
    // then gives 1e50.
    while (e > 22) {
        x *= 1e22;
        e -= 22;
    }
    x *= kPowers[e];
    return n > 0 ? x : 1.0 / x;
}

bool ParseRealDigits(std::string_view text, float& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // The number is held as mantissa * 10^exponent: "12.5e3" becomes 125 with exponent -1 + 3 = 2,
    // which is 12500.
    std::uint64_t mantissa = 0;
    std::int32_t significant = 0;
    std::int64_t exponent = 0;
    bool sawDigit = false;
    while (i < text.size() && text[i] == '0') {
        sawDigit = true;
        ++i;
    }
    while (i < text.size() && IsDigit(text[i])) {
        sawDigit = true;
        // Nineteen decimal digits always fit in 64 unsigned bits. Later integer digits are dropped
        // but still raise the exponent; later fraction digits are dropped outright.
        if (significant < 19) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++significant;
        } else {
            ++exponent;
        }
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            sawDigit = true;
            int digit = text[i] - '0';
            if (mantissa == 0) {
                if (digit == 0) {
                    --exponent;
                } else {
                    mantissa = static_cast<std::uint64_t>(digit);
                    significant = 1;
                    --exponent;
                }
            } else if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
                ++significant;
                --exponent;
            }
            ++i;
        }
    }
    if (!sawDigit) {
        out = 0.0f;
        return true;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E') && i + 1 < text.size()) {
        ++i;
        bool expNegative = false;
        if (text[i] == '+' || text[i] == '-') {
            expNegative = text[i] == '-';
            ++i;
        }
        std::int64_t read = 0;
        while (i < text.size() && IsDigit(text[i])) {
            // The cap bounds the exponent at five digits, so a long digit run cannot overflow it.
            if (read < 9999) read = read * 10 + (text[i] - '0');
            ++i;
        }
        exponent += expNegative ? -read : read;
    }
    if (mantissa == 0) {
        out = 0.0f;
        return true;
    }
    double value = static_cast<double>(mantissa);
    if (exponent > 0) {
        std::int64_t left = exponent;
        // Stopping once the value passes the float range also keeps the double finite, since one
        // step adds at most 22 decades.
        while (left > 0 && value <= kLargestFloat) {
            std::int64_t step = left > 22 ? 22 : left;
            value *= kPowers[step];
            left -= step;
        }
    } else if (exponent < 0) {
        std::int64_t left = -exponent;
        while (left > 0 && value != 0.0) {
            std::int64_t step = left > 22 ? 22 : left;
            value /= kPowers[step];
            left -= step;
        }
    }
    // Tested in double because narrowing an out-of-range value to float is undefined.
    if (value > kLargestFloat) {
        out = negative ? -static_cast<float>(kLargestFloat) : static_cast<float>(kLargestFloat);
        return false;
    }
    if (negative) value = -value;
    out = static_cast<float>(value);
    return true;
}

std::string IntegerToText(std::int64_t value) {
    // Negating in unsigned arithmetic keeps the smallest int64 well defined; its magnitude has no
    // signed counterpart.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buffer[24];
    int at = 24;
    do {
        buffer[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) buffer[--at] = '-';
    return std::string(buffer + at, buffer + 24);
}

std::string RealToText(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-infinito" : "infinito";
    if (value == 0.0f) return "0";
    double m = std::fabs(static_cast<double>(value));
    float target = std::fabs(value);
    // The search reaches below 10^-40 so that subnormal floats still get a
    // text of their own magnitude; for larger values it stops where it must.
    constexpr std::int32_t kLowest = -50;
    std::string candidate;
    // Round j tries j + 1 significant digits. The exponent e is found afresh each round because
    // rounding may have raised it in the one before.
    for (std::int32_t j = 0; j <= 8; ++j) {
        std::int32_t e = 0;
        while (e < 40 && m >= PowerAbove(e)) ++e;
        while (PowerOfTen(e) > m && e > kLowest) --e;
        double scaled = m / PowerOfTen(e - j) + 0.5;
        std::uint64_t n = static_cast<std::uint64_t>(scaled);
        // Rounding can carry into an extra digit: 9.96 at j = 1 scales to 99.6, rounds to 100, and
        // becomes 10 with e = 1. That candidate reads "10", fails the comparison, and j = 2 yields
        // "9.96".
        if (static_cast<double>(n) >= kPowers[j + 1]) {
            n /= 10;
            ++e;
        }
        std::string digits = IntegerToText(static_cast<std::int64_t>(n));
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        std::int32_t k = static_cast<std::int32_t>(digits.size());
        candidate.clear();
        if (e >= -5 && e <= 8) {
            if (e < 0) {
                candidate = "0.";
                candidate.append(static_cast<std::size_t>(-e - 1), '0');
                candidate += digits;
            } else if (k > e + 1) {
                candidate = digits.substr(0, static_cast<std::size_t>(e + 1));
                candidate += '.';
                candidate += digits.substr(static_cast<std::size_t>(e + 1));
            } else {
                candidate = digits;
                candidate.append(static_cast<std::size_t>(e + 1 - k), '0');
            }
        } else {
            candidate = digits.substr(0, 1);
            if (k > 1) {
                candidate += '.';
                candidate += digits.substr(1);
            }
            candidate += 'e';
            if (e < 0) candidate += '-';
            candidate += IntegerToText(e < 0 ? -e : e);
        }
        float back = 0.0f;
        if (ParseRealDigits(candidate, back) && std::memcmp(&back, &target, sizeof back) == 0)
            break;
    }
    return value < 0 ? "-" + candidate : candidate;
}

std::string Counted(std::int64_t count, std::string_view singular, std::string_view plural) {
    std::string out = IntegerToText(count);
    out += ' ';
    out += (count == 1 || count == -1) ? singular : plural;
    return out;
}

}  // namespace quorin::core::script
