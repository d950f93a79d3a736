/*
 * Fixes how the script language writes and reads numbers. RealToText has to give a short decimal
 * text from which ParseRealDigits restores the same float, with the largest float as the
 * exception. The parser's lenient and clamping results are pinned too, since its callers depend on
 * both the return value and the number left in out.
 */
#include "core/script/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace qs = quorin::core::script;

namespace {

// Builds a float from its exact bit pattern, for limits where a decimal literal would be harder to
// check.
float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

TEST(RealToText, ShortestTable) {
    struct Case {
        float value;
        const char* text;
    };
    // Plain notation runs from 0.00001 up to values below 1e9, with exponents outside. 123456792
    // is written as 123456790 because floats are 8 apart there: eight digits identify it, and a
    // zero fills the last place. Negative zero loses its sign.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {100.0f, "100"},
        {2.5f, "2.5"},
        {-0.5f, "-0.5"},
        {7.0f, "7"},
        {1234.5677490234375f, "1234.5677"},
        {123456.7890625f, "123456.79"},
        {16777216.0f, "16777216"},
        {123456792.0f, "123456790"},
        {1e8f, "100000000"},
        {1e9f, "1e9"},
        {1e10f, "1e10"},
        {0.05f, "0.05"},
        {0.00001f, "0.00001"},
        {0.000001f, "1e-6"},
        {1.5e-7f, "1.5e-7"},
        {FromBits(0x00800000u), "1.1754944e-38"},
        {1e38f, "1e38"},
        {-0.0f, "0"},
        {FromBits(0x7F7FFFFFu), "3.40282347e38"},
    };
    for (const Case& c : cases) EXPECT_EQ(qs::RealToText(c.value), c.text) << c.text;
}

TEST(RealToText, NonFiniteAndSubnormalAreWritten) {
    EXPECT_EQ(qs::RealToText(std::numeric_limits<float>::infinity()), "infinito");
    EXPECT_EQ(qs::RealToText(-std::numeric_limits<float>::infinity()), "-infinito");
    EXPECT_EQ(qs::RealToText(std::numeric_limits<float>::quiet_NaN()), "NaN");
    // The smallest subnormal gets a text of its own magnitude.
    std::string tiny = qs::RealToText(FromBits(1u));
    EXPECT_NE(tiny.find("e-45"), std::string::npos) << tiny;
}

// Samples the positive normal floats, about 28,500 of them, by stepping through the bit patterns.
TEST(RealToText, RoundTripsEveryFloatOfASweep) {
    // Every finite float except the largest must read back bit for bit.
    for (std::uint32_t bits = 0x00800000u; bits < 0x7F7FFFFFu; bits += 0x00012345u) {
        float x = FromBits(bits);
        float back = 0;
        ASSERT_TRUE(qs::ParseRealDigits(qs::RealToText(x), back)) << bits;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), bits) << qs::RealToText(x);
    }
}

TEST(ParseRealDigits, Limits) {
    float out = 0;
    EXPECT_TRUE(qs::ParseRealDigits("0.1", out));
    EXPECT_EQ(out, 0.1f);
    // Overflow returns false but still stores the largest float with the right sign, so out is
    // usable after a failure.
    EXPECT_FALSE(qs::ParseRealDigits("1e39", out));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out), 0x7F7FFFFFu);
    EXPECT_FALSE(qs::ParseRealDigits("-3.4028235e38", out));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out), 0xFF7FFFFFu);
    // This is the very text RealToText writes for the largest float, and it is refused, though out
    // may still be clamped. That is why the sweep above stops short of that value.
    EXPECT_FALSE(qs::ParseRealDigits("3.40282347e38", out));
    EXPECT_TRUE(qs::ParseRealDigits("3.4028234e38", out));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out), 0x7F7FFFFFu);
    EXPECT_TRUE(qs::ParseRealDigits("1e-50", out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(qs::ParseRealDigits("-0", out));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out), 0u);
    EXPECT_TRUE(qs::ParseRealDigits("12abc", out));
    EXPECT_EQ(out, 12.0f);
    // No digits at all counts as success with 0, so a caller that must reject such text has to
    // check for digits itself.
    EXPECT_TRUE(qs::ParseRealDigits("", out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(qs::ParseRealDigits("-", out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(qs::ParseRealDigits("123456789012345678901234", out));
    // Digits beyond the first 19 only scale the result: five of the 24 are left over, hence 1e5.
    EXPECT_EQ(out, static_cast<float>(1234567890123456789.0 * 1e5));
    EXPECT_TRUE(qs::ParseRealDigits("1.5e-3", out));
    EXPECT_EQ(out, 0.0015f);
    EXPECT_TRUE(qs::ParseRealDigits("2e", out));
    EXPECT_EQ(out, 2.0f);
    // The exponent itself exceeds any integer type, and it must still be seen as overflow and not
    // wrap around.
    EXPECT_TRUE(qs::ParseRealDigits("1e99999999999999999999", out) == false);
}

TEST(IntegerText, DecimalAndCounted) {
    EXPECT_EQ(qs::IntegerToText(0), "0");
    EXPECT_EQ(qs::IntegerToText(-42), "-42");
    EXPECT_EQ(qs::IntegerToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(qs::Counted(1, "item", "itens"), "1 item");
    // The singular goes by magnitude, so -1 takes it as well.
    EXPECT_EQ(qs::Counted(-1, "item", "itens"), "-1 item");
    EXPECT_EQ(qs::Counted(0, "item", "itens"), "0 itens");
    EXPECT_EQ(qs::Counted(2, "item", "itens"), "2 itens");
    EXPECT_EQ(qs::PowerOfTen(-3), 1.0 / 1000.0);
    // 1e22 is the largest power of ten a double holds exactly, so the exact comparison pins the
    // order of the multiplications.
    EXPECT_EQ(qs::PowerOfTen(30), 1e22 * 1e8);
}
