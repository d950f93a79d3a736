// The deterministic math functions against reference bits produced at build
// time by musl itself (libm_oracle.c), plus the edge cases callers rely on.
#include "core/foundation/libm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef QUORIN_LIBM_REFERENCE
#error "QUORIN_LIBM_REFERENCE must name the reference file built by libm_oracle.cmake"
#endif

namespace {

using D1 = double (*)(double);
using D2 = double (*)(double, double);
using F1 = float (*)(float);
using F2 = float (*)(float, float);

// kind is the record tag used in the reference file and also says which pointer is set: 1 for d1,
// 2 for d2, 4 for f1, 5 for f2. Kind 3 sets none, because scalbn takes an int exponent and the
// replay calls it directly.
struct Entry {
    int kind;
    D1 d1 = nullptr;
    D2 d2 = nullptr;
    F1 f1 = nullptr;
    F2 f2 = nullptr;
};

// The keys are the names spelled in the reference file. The replay rejects a name that is absent
// here and, at the end, a table entry the file never mentioned, so a function added on one side
// needs its partner on the other. The table is built on the first call and then shared, so
// iterators and references into it stay valid.
const std::map<std::string, Entry>& Functions() {
    static const std::map<std::string, Entry> table = {
        {"acos", {1, quorin_libm_acos}},
        {"asin", {1, quorin_libm_asin}},
        {"atan", {1, quorin_libm_atan}},
        {"cos", {1, quorin_libm_cos}},
        {"sin", {1, quorin_libm_sin}},
        {"tan", {1, quorin_libm_tan}},
        {"sqrt", {1, quorin_libm_sqrt}},
        {"fabs", {1, quorin_libm_fabs}},
        {"floor", {1, quorin_libm_floor}},
        {"scalbn", {3}},
        {"atan2", {2, nullptr, quorin_libm_atan2}},
        {"pow", {2, nullptr, quorin_libm_pow}},
        {"acosf", {4, nullptr, nullptr, quorin_libm_acosf}},
        {"asinf", {4, nullptr, nullptr, quorin_libm_asinf}},
        {"atanf", {4, nullptr, nullptr, quorin_libm_atanf}},
        {"cosf", {4, nullptr, nullptr, quorin_libm_cosf}},
        {"sinf", {4, nullptr, nullptr, quorin_libm_sinf}},
        {"tanf", {4, nullptr, nullptr, quorin_libm_tanf}},
        {"expf", {4, nullptr, nullptr, quorin_libm_expf}},
        {"logf", {4, nullptr, nullptr, quorin_libm_logf}},
        {"sqrtf", {4, nullptr, nullptr, quorin_libm_sqrtf}},
        {"fabsf", {4, nullptr, nullptr, quorin_libm_fabsf}},
        {"atan2f", {5, nullptr, nullptr, nullptr, quorin_libm_atan2f}},
        {"powf", {5, nullptr, nullptr, nullptr, quorin_libm_powf}},
        {"hypotf", {5, nullptr, nullptr, nullptr, quorin_libm_hypotf}},
    };
    return table;
}

// Takes the next T from the buffer and moves the cursor past it, so the order of the calls is the
// file's layout. A four-byte read at 8 leaves at on 12. Values are taken in the host's byte order.
template <typename T>
T Read(const std::vector<unsigned char>& bytes, size_t& at) {
    T value{};
    // Checked before the copy, so a cut-off file ends the test with an exception and not with a
    // read past the buffer.
    if (at + sizeof(T) > bytes.size()) throw std::runtime_error("arquivo de referencia truncado");
    // The name before each block has a variable length, so values may lie at any offset; memcpy
    // has no alignment requirement.
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// The longest result is 2 + 16 characters and the terminator, 19 bytes of the 24. Float bits
// arrive widened, so 1.0f prints as 0x000000003f800000.
std::string Hex(uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Comparing patterns tells -0.0 from 0.0, which == calls equal, and lets a NaN match an identical
// NaN, which == never does.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

// Replays every record of the reference file and lists the first mismatches
// of each function.
TEST(LibmReference, EveryFunctionMatchesTheReferenceBitForBit) {
    // Binary mode matters on Windows, where text mode would translate line endings and stop at a
    // 0x1A byte inside the numbers.
    std::ifstream in(QUORIN_LIBM_REFERENCE, std::ios::binary);
    ASSERT_TRUE(in) << "arquivo de referencia ausente: " << QUORIN_LIBM_REFERENCE;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // This has to come before the memcmp, which reads eight bytes whatever the size; being an
    // ASSERT, it ends the test on a shorter file.
    ASSERT_GE(bytes.size(), 8u);
    ASSERT_EQ(std::memcmp(bytes.data(), "QLIBMREF", 8), 0);

    std::set<std::string> seen;
    size_t at = 8;
    // Each block is a length byte, the name, a kind byte, a four-byte count and then count
    // records. Nothing marks where a block ends: the next one is found only if every record was
    // read at its exact size.
    while (at < bytes.size()) {
        const auto name_length = Read<uint8_t>(bytes, at);
        // The name is built straight from the buffer, without the bounds check in Read, so its
        // length is checked here.
        ASSERT_LE(at + name_length, bytes.size());
        const std::string name(reinterpret_cast<const char*>(bytes.data() + at), name_length);
        at += name_length;
        const auto kind = Read<uint8_t>(bytes, at);
        const auto count = Read<uint32_t>(bytes, at);
        const auto found = Functions().find(name);
        ASSERT_NE(found, Functions().end()) << "funcao desconhecida na referencia: " << name;
        // The switch below trusts kind to choose the pointer. If file and table disagreed, it
        // would call a null one, so the test stops here.
        ASSERT_EQ(found->second.kind, kind) << name;
        seen.insert(name);
        const Entry& f = found->second;

        uint32_t mismatches = 0;
        std::string examples;
        // Counts every mismatch but keeps text for the first five only, so a function that is
        // wrong everywhere still gives a readable report.
        auto note = [&](const std::string& args, uint64_t want, uint64_t got) {
            if (++mismatches <= 5)
                examples +=
                    "  " + name + "(" + args + ") = " + Hex(got) + ", esperado " + Hex(want) + "\n";
        };
        // The argument is consumed before the expected result. Record sizes are 16, 24, 20, 8 and
        // 12 bytes for kinds 1 to 5.
        for (uint32_t i = 0; i < count; ++i) {
            switch (kind) {
                case 1: {
                    const auto x = Read<uint64_t>(bytes, at);
                    const auto want = Read<uint64_t>(bytes, at);
                    const uint64_t got = Bits(f.d1(std::bit_cast<double>(x)));
                    if (got != want) note(Hex(x), want, got);
                    break;
                }
                case 2: {
                    const auto x = Read<uint64_t>(bytes, at);
                    const auto y = Read<uint64_t>(bytes, at);
                    const auto want = Read<uint64_t>(bytes, at);
                    const uint64_t got =
                        Bits(f.d2(std::bit_cast<double>(x), std::bit_cast<double>(y)));
                    if (got != want) note(Hex(x) + ", " + Hex(y), want, got);
                    break;
                }
                case 3: {
                    const auto x = Read<uint64_t>(bytes, at);
                    // The exponent is a signed 32-bit integer between two 64-bit values, which
                    // makes this record 20 bytes and not 24.
                    const auto n = Read<int32_t>(bytes, at);
                    const auto want = Read<uint64_t>(bytes, at);
                    const uint64_t got = Bits(quorin_libm_scalbn(std::bit_cast<double>(x), n));
                    if (got != want) note(Hex(x) + ", " + std::to_string(n), want, got);
                    break;
                }
                case 4: {
                    const auto x = Read<uint32_t>(bytes, at);
                    const auto want = Read<uint32_t>(bytes, at);
                    const uint32_t got = Bits(f.f1(std::bit_cast<float>(x)));
                    if (got != want) note(Hex(x), want, got);
                    break;
                }
                case 5: {
                    const auto x = Read<uint32_t>(bytes, at);
                    const auto y = Read<uint32_t>(bytes, at);
                    const auto want = Read<uint32_t>(bytes, at);
                    const uint32_t got =
                        Bits(f.f2(std::bit_cast<float>(x), std::bit_cast<float>(y)));
                    if (got != want) note(Hex(x) + ", " + Hex(y), want, got);
                    break;
                }
                default:
                    // A kind without a case has no known record size, so the rest of the file
                    // could not be located; FAIL leaves the test.
                    FAIL() << "tipo de registro desconhecido " << int(kind);
            }
        }
        // An EXPECT, so one bad function does not keep the following ones from being compared.
        EXPECT_EQ(mismatches, 0u) << name << ": " << mismatches << " de " << count
                                  << " resultados diferem\n"
                                  << examples;
    }
    // Every name in seen was found in the table, so equal sizes mean full coverage. A function
    // split over several blocks counts once.
    EXPECT_EQ(seen.size(), Functions().size()) << "a referencia nao cobre todas as funcoes";
}

TEST(LibmSqrt, IsCorrectlyRoundedAndKeepsSignedZero) {
    EXPECT_EQ(Bits(quorin_libm_sqrt(-0.0)), Bits(-0.0));
    EXPECT_TRUE(std::isnan(quorin_libm_sqrt(-1.0)));
    EXPECT_EQ(quorin_libm_sqrt(2.0), 0x1.6a09e667f3bcdp+0);
    EXPECT_EQ(Bits(quorin_libm_sqrtf(-0.0f)), Bits(-0.0f));
    EXPECT_TRUE(std::isnan(quorin_libm_sqrtf(-1.0f)));
    EXPECT_EQ(quorin_libm_sqrt(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());

    // The hardware square root is correctly rounded too: both must agree on
    // every input, subnormals and exact squares included.
    std::mt19937_64 random(20261216);
    for (int i = 0; i < 200000; ++i) {
        // The shift clears the sign bit. What remains covers zero, subnormals, normal numbers,
        // infinity and NaN, so NaN results are compared by bits too.
        const double x = std::bit_cast<double>(random() >> 1);
        ASSERT_EQ(Bits(quorin_libm_sqrt(x)), Bits(std::sqrt(x))) << Hex(Bits(x));
        // 64 - 33 leaves 31 bits, which again keeps the float's sign bit clear.
        const float xf = std::bit_cast<float>(uint32_t(random() >> 33));
        ASSERT_EQ(Bits(quorin_libm_sqrtf(xf)), Bits(std::sqrt(xf))) << Hex(Bits(xf));
        // The largest square is 199999 * 199999 = 39999600001, far below 2^53, so it is exact as a
        // double and its root must be exact too.
        const double square = double(i) * double(i);
        ASSERT_EQ(quorin_libm_sqrt(square), double(i));
    }
}

TEST(LibmPow, HandlesZeroOneAndNegativeBases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An exponent of zero gives 1 for every base, NaN included; the next line checks the mirror
    // rule for a base of 1.
    for (double x : {0.0, -0.0, 1.0, -3.5, inf, -inf, nan}) EXPECT_EQ(quorin_libm_pow(x, 0.0), 1.0);
    for (double y : {0.0, 2.5, -7.0, inf, -inf, nan}) EXPECT_EQ(quorin_libm_pow(1.0, y), 1.0);
    // 1.0 / 3.0 is not an integer, and a negative base with such an exponent has no real result:
    // NaN, not -2.
    EXPECT_TRUE(std::isnan(quorin_libm_pow(-8.0, 1.0 / 3.0)));
    EXPECT_EQ(quorin_libm_pow(-2.0, 3.0), -8.0);
    EXPECT_EQ(quorin_libm_pow(-2.0, 4.0), 16.0);
    EXPECT_EQ(quorin_libm_pow(2.0, 0.5), quorin_libm_sqrt(2.0));
    // An odd integer exponent keeps the sign of a zero base. With -3 the same sign shows up on the
    // infinity.
    EXPECT_EQ(Bits(quorin_libm_pow(-0.0, 3.0)), Bits(-0.0));
    EXPECT_EQ(quorin_libm_pow(-0.0, -3.0), -inf);
    // 1e400 is above the double range, which ends near 1.8e308, and 1e-400 is below its smallest
    // subnormal, near 4.9e-324.
    EXPECT_EQ(quorin_libm_pow(10.0, 400.0), inf);
    EXPECT_EQ(quorin_libm_pow(10.0, -400.0), 0.0);
    EXPECT_EQ(quorin_libm_powf(-2.0f, 3.0f), -8.0f);
    EXPECT_EQ(quorin_libm_powf(std::numeric_limits<float>::quiet_NaN(), 0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(quorin_libm_powf(-8.0f, 1.0f / 3.0f)));
}

TEST(LibmExpLog, LimitsAndExactValues) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(quorin_libm_logf(0.0f), -inf);
    EXPECT_TRUE(std::isnan(quorin_libm_logf(-1.0f)));
    EXPECT_EQ(Bits(quorin_libm_logf(1.0f)), Bits(0.0f));
    EXPECT_EQ(quorin_libm_logf(inf), inf);
    // Finite floats end near e^88.72, so 89 overflows. At the other end e^-104 is less than half
    // the smallest subnormal, 2^-149, and rounds to zero.
    EXPECT_EQ(quorin_libm_expf(89.0f), inf);
    EXPECT_EQ(Bits(quorin_libm_expf(-104.0f)), Bits(0.0f));
    EXPECT_EQ(Bits(quorin_libm_expf(-inf)), Bits(0.0f));
    EXPECT_EQ(quorin_libm_expf(0.0f), 1.0f);
    EXPECT_LT(quorin_libm_expf(0x1.62e42ep6f), inf);  // the largest argument that stays finite
    // About -103.972, just inside the point where the result would round to zero, so a subnormal
    // must survive.
    EXPECT_GT(quorin_libm_expf(-0x1.9fe368p6f), 0.0f);
}

TEST(LibmTrig, SignsZerosAndTinyArguments) {
    const double pi = 0x1.921fb54442d18p+1;
    // With both arguments zero, the sign of x chooses between 0 and pi and the sign of y becomes
    // the sign of the result.
    EXPECT_EQ(quorin_libm_atan2(0.0, -0.0), pi);
    EXPECT_EQ(quorin_libm_atan2(-0.0, -0.0), -pi);
    for (double y : {0.25, -3.0, 1e-300, 7e100})
        EXPECT_EQ(quorin_libm_atan2(y, 1.0), quorin_libm_atan(y));
    // An infinite side makes the length infinite whatever the other side is, so the NaN must not
    // spread.
    EXPECT_EQ(quorin_libm_hypotf(std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(quorin_libm_hypotf(3.0f, 4.0f), 5.0f);
    EXPECT_EQ(quorin_libm_floor(-0.5), -1.0);
    EXPECT_EQ(Bits(quorin_libm_floor(-0.0)), Bits(-0.0));
    EXPECT_EQ(quorin_libm_floor(2.5), 2.0);
    // Below 2^-12, cos x differs from 1 by under 2^-25, half the float spacing just below 1, so it
    // rounds to exactly 1. The sine's x^3/6 term is likewise too small to move x.
    for (float x : {0x1p-13f, -0x1.fffffep-13f, 0x1p-149f}) {
        EXPECT_EQ(quorin_libm_cosf(x), 1.0f);
        EXPECT_EQ(Bits(quorin_libm_sinf(x)), Bits(x));
    }
    // 1e22 takes the multi-word reduction; its sine is known to many digits.
    EXPECT_NEAR(quorin_libm_sin(1e22), -0.8522008497671888, 1e-16);
    EXPECT_TRUE(std::isnan(quorin_libm_sin(std::numeric_limits<double>::infinity())));
    EXPECT_EQ(quorin_libm_scalbn(1.0, 2000), std::numeric_limits<double>::infinity());
    // 2^1023 * 2^-2097 = 2^-1074, the smallest subnormal. The factor 2^-2097 is itself no double,
    // so the scaling cannot be one multiplication.
    EXPECT_EQ(quorin_libm_scalbn(0x1p1023, -2097), 0x1p-1074);
}

TEST(LibmTables, HoldTheReferenceConstants) {
    EXPECT_EQ(quorin_libm__rsqrt_tab[0], 46161);
    EXPECT_EQ(quorin_libm__rsqrt_tab[1], 45808);
    EXPECT_EQ(quorin_libm__rsqrt_tab[2], 45462);
    EXPECT_EQ(quorin_libm__rsqrt_tab[3], 45124);
    // This table keeps doubles as integer bit patterns, hence Bits(1.0) and not 1.0.
    EXPECT_EQ(quorin_libm__exp_data.tab[1], Bits(1.0));
    EXPECT_EQ(quorin_libm__pow_log_data.poly[0], -0.5);
    EXPECT_EQ(quorin_libm__logf_data.ln2, 0x1.62e42fefa39efp-1);
}

}  // namespace
