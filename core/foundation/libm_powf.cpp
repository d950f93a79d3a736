// Single-precision power: log2(x) in double from a table and a polynomial,
// times y, then 2^(y log2 x) from the exp2 table.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }
inline uint32_t AsU32(float x) { return std::bit_cast<uint32_t>(x); }
inline float AsF32(uint32_t i) { return std::bit_cast<float>(i); }

// Added to the exponent bits of the result to flip its sign for odd y.
const uint32_t kSignBias = 1u << (5 + 11);

double Log2Inline(uint32_t ix) {
    const quorin_libm_powf_log2_data& D = quorin_libm__powf_log2_data;
    const uint32_t OFF = 0x3f330000;

    // x = 2^k z with z in [OFF, 2 OFF).
    const uint32_t tmp = ix - OFF;
    const int i = int((tmp >> (23 - 4)) % 16);
    const uint32_t top = tmp & 0xff800000u;
    const uint32_t iz = ix - top;
    const int k = int32_t(top) >> 23;  // arithmetic shift
    const double invc = D.tab[i].invc;
    const double logc = D.tab[i].logc;
    const double z = AsF32(iz);

    // log2(x) = log1p(z/c - 1) / ln2 + log2(c) + k
    const double r = z * invc - 1;
    const double y0 = logc + double(k);
    const double r2 = r * r;
    double y = D.poly[0] * r + D.poly[1];
    const double p = D.poly[2] * r + D.poly[3];
    const double r4 = r2 * r2;
    double q = D.poly[4] * r + y0;
    q = p * r2 + q;
    y = y * r4 + q;
    return y;
}

float Exp2Inline(double xd, uint32_t sign_bias) {
    const quorin_libm_exp2f_data& D = quorin_libm__exp2f_data;

    // x = k/N + r with r in [-1/(2N), 1/(2N)].
    double kd = xd + D.shift_scaled;
    const uint64_t ki = AsU64(kd);
    kd -= D.shift_scaled;
    const double r = xd - kd;

    // exp2(x) = 2^(k/N) * 2^r ~= s * (C0 r^3 + C1 r^2 + C2 r + 1)
    uint64_t t = D.tab[ki % 32];
    const uint64_t ski = ki + sign_bias;
    t += ski << (52 - 5);
    const double s = AsF64(t);
    const double z = D.poly[0] * r + D.poly[1];
    const double r2 = r * r;
    double y = D.poly[2] * r + 1;
    y = z * r2 + y;
    y = y * s;
    return float(y);
}

// 0 when not an integer, 1 when odd, 2 when even; iy is a non-zero finite float.
int CheckInt(uint32_t iy) {
    const int e = int(iy >> 23 & 0xff);
    if (e < 0x7f) return 0;
    if (e > 0x7f + 23) return 2;
    if (iy & ((1u << (0x7f + 23 - e)) - 1)) return 0;
    if (iy & (1u << (0x7f + 23 - e))) return 1;
    return 2;
}

bool ZeroInfNan(uint32_t ix) { return 2 * ix - 1 >= 2u * 0x7f800000u - 1; }

}  // namespace

extern "C" {

float quorin_libm_powf(float x, float y) {
    uint32_t sign_bias = 0;
    uint32_t ix = AsU32(x);
    const uint32_t iy = AsU32(y);
    if (ix - 0x00800000u >= 0x7f800000u - 0x00800000u || ZeroInfNan(iy)) {
        // x below 2^-126, infinite or NaN, or y zero, infinite or NaN.
        if (ZeroInfNan(iy)) {
            if (2 * iy == 0) return 1.0f;
            if (ix == 0x3f800000u) return 1.0f;
            // With two NaNs x86 keeps the first operand's; compilers may commute.
            if (2 * ix > 2u * 0x7f800000u) return x + x;
            if (2 * iy > 2u * 0x7f800000u) return x + y;
            if (2 * ix == 2u * 0x3f800000u) return 1.0f;
            if ((2 * ix < 2u * 0x3f800000u) == !(iy & 0x80000000u))
                return 0.0f;  // |x| < 1 with y = inf, or |x| > 1 with y = -inf
            return y * y;
        }
        if (ZeroInfNan(ix)) {
            float x2 = x * x;
            if ((ix & 0x80000000u) && CheckInt(iy) == 1) x2 = -x2;
            if (iy & 0x80000000u) {
                volatile float vx2 = x2;
                return 1 / vx2;
            }
            return x2;
        }
        // x and y are non-zero and finite.
        if (ix & 0x80000000u) {
            const int yint = CheckInt(iy);
            if (yint == 0) return quorin_libm__math_invalidf(x);
            if (yint == 1) sign_bias = kSignBias;
            ix &= 0x7fffffff;
        }
        if (ix < 0x00800000u) {
            // Normalise a subnormal x so that its exponent becomes negative.
            ix = AsU32(x * 0x1p23f);
            ix &= 0x7fffffff;
            ix -= 23u << 23;
        }
    }
    const double logx = Log2Inline(ix);
    const double ylogx = y * logx;  // y is exact in double
    if ((AsU64(ylogx) >> 47 & 0xffff) >= AsU64(126.0) >> 47) {
        // |y log2(x)| >= 126
        if (ylogx > 0x1.fffffffd1d571p+6) return quorin_libm__math_oflowf(sign_bias);
        if (ylogx <= -150.0) return quorin_libm__math_uflowf(sign_bias);
    }
    return Exp2Inline(ylogx, sign_bias);
}

}  // extern "C"
