// Single-precision exponential and natural logarithm: a table index plus a
// short polynomial, evaluated in double precision and rounded once.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }
inline uint32_t AsU32(float x) { return std::bit_cast<uint32_t>(x); }
inline float AsF32(uint32_t i) { return std::bit_cast<float>(i); }
inline uint32_t Top12(float x) { return AsU32(x) >> 20; }

}  // namespace

extern "C" {

float quorin_libm_expf(float x) {
    const quorin_libm_exp2f_data& D = quorin_libm__exp2f_data;
    const int N = 32;

    const double xd = x;
    const uint32_t abstop = Top12(x) & 0x7ff;
    if (abstop >= Top12(88.0f)) {                  // |x| >= 88 or NaN
        if (AsU32(x) == 0xff800000u) return 0.0f;  // -inf
        if (abstop >= Top12(__builtin_inff())) return x + x;
        if (x > 0x1.62e42ep6f) return quorin_libm__math_oflowf(0);   // x > log(2^128)
        if (x < -0x1.9fe368p6f) return quorin_libm__math_uflowf(0);  // x < log(2^-150)
    }

    // x N / ln2 = k + r with r in [-1/2, 1/2]; k rounded to even through the
    // shift constant.
    double z = D.invln2_scaled * xd;
    double kd = z + D.shift;
    const uint64_t ki = AsU64(kd);
    kd -= D.shift;
    const double r = z - kd;

    // exp(x) = 2^(k/N) * 2^(r/N) ~= s * (C0 r^3 + C1 r^2 + C2 r + 1)
    uint64_t t = D.tab[ki % N];
    t += ki << (52 - 5);
    const double s = AsF64(t);
    z = D.poly_scaled[0] * r + D.poly_scaled[1];
    const double r2 = r * r;
    double y = D.poly_scaled[2] * r + 1;
    y = z * r2 + y;
    y = y * s;
    return float(y);
}

float quorin_libm_logf(float x) {
    const quorin_libm_logf_data& D = quorin_libm__logf_data;
    const uint32_t OFF = 0x3f330000;
    const int N = 16;

    uint32_t ix = AsU32(x);
    if (ix == 0x3f800000) return 0;  // exactly +0 whatever the rounding
    if (ix - 0x00800000u >= 0x7f800000u - 0x00800000u) {
        // Zero, subnormal, negative, infinity or NaN.
        if (ix * 2 == 0) return quorin_libm__math_divzerof(1);
        if (ix == 0x7f800000u) return x;
        if ((ix & 0x80000000u) || ix * 2 >= 0xff000000u) return quorin_libm__math_invalidf(x);
        ix = AsU32(x * 0x1p23f);
        ix -= 23u << 23;
    }

    // x = 2^k z with z in [OFF, 2 OFF); the top mantissa bits pick c near z.
    const uint32_t tmp = ix - OFF;
    const int i = int((tmp >> (23 - 4)) % N);
    const int k = int32_t(tmp) >> 23;  // arithmetic shift
    const uint32_t iz = ix - (tmp & 0xff800000u);
    const double invc = D.tab[i].invc;
    const double logc = D.tab[i].logc;
    const double z = AsF32(iz);

    // log(x) = log1p(z/c - 1) + log(c) + k ln2
    const double r = z * invc - 1;
    const double y0 = logc + double(k) * D.ln2;
    const double r2 = r * r;
    double y = D.poly[1] * r + D.poly[2];
    y = D.poly[0] * r2 + y;
    y = y * r2 + (y0 + r);
    return float(y);
}

}  // extern "C"
