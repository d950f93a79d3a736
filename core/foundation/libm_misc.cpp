// Exact helpers of the deterministic math family: absolute value, floor,
// scalbn, the integer square roots, hypotf and the shared error results.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }
inline uint32_t AsU32(float x) { return std::bit_cast<uint32_t>(x); }
inline float AsF32(uint32_t i) { return std::bit_cast<float>(i); }

// High 32 bits of a 32 x 32 and of a 64 x 64 bit product.
inline uint32_t Mul32(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) * b) >> 32); }
inline uint64_t Mul64(uint64_t a, uint64_t b) {
    return uint64_t((static_cast<unsigned __int128>(a) * b) >> 64);
}

// Evaluates an expression only for the exception flags it raises, as the
// reference does; the value is discarded.
template <typename T>
inline void ForceEval(T x) {
    volatile T sink = x;
    (void)sink;
}

}  // namespace

extern "C" {

// --- Error results ----------------------------------------------------------
// Computed at run time (never folded) so that they raise the same exception
// flags as the reference; the values do not depend on that.

double quorin_libm__math_invalid(double x) { return (x - x) / (x - x); }

float quorin_libm__math_invalidf(float x) { return (x - x) / (x - x); }

float quorin_libm__math_divzerof(uint32_t sign) {
    volatile float one = sign ? -1.0f : 1.0f;
    return one / 0.0f;
}

double quorin_libm__math_xflow(uint32_t sign, double y) {
    volatile double signed_y = sign ? -y : y;
    return signed_y * y;
}

float quorin_libm__math_xflowf(uint32_t sign, float y) {
    volatile float signed_y = sign ? -y : y;
    return signed_y * y;
}

double quorin_libm__math_oflow(uint32_t sign) { return quorin_libm__math_xflow(sign, 0x1p769); }
double quorin_libm__math_uflow(uint32_t sign) { return quorin_libm__math_xflow(sign, 0x1p-767); }
float quorin_libm__math_oflowf(uint32_t sign) { return quorin_libm__math_xflowf(sign, 0x1p97f); }
float quorin_libm__math_uflowf(uint32_t sign) { return quorin_libm__math_xflowf(sign, 0x1p-95f); }

// --- Exact operations -------------------------------------------------------

double quorin_libm_fabs(double x) { return AsF64(AsU64(x) & 0x7fffffffffffffffull); }

float quorin_libm_fabsf(float x) { return AsF32(AsU32(x) & 0x7fffffffu); }

double quorin_libm_floor(double x) {
    const double toint = 0x1p52;
    const uint64_t ix = AsU64(x);
    const int e = int(ix >> 52 & 0x7ff);
    if (e >= 0x3ff + 52 || x == 0) return x;
    // y = int(x) - x, where int(x) is an integer neighbour of x.
    double y;
    if (ix >> 63)
        y = x - toint + toint - x;
    else
        y = x + toint - toint - x;
    if (e <= 0x3ff - 1) {
        ForceEval(y);  // inexact
        return ix >> 63 ? -1.0 : 0.0;
    }
    if (y > 0) return x + y - 1;
    return x + y;
}

double quorin_libm_scalbn(double x, int n) {
    double y = x;
    if (n > 1023) {
        y *= 0x1p1023;
        n -= 1023;
        if (n > 1023) {
            y *= 0x1p1023;
            n -= 1023;
            if (n > 1023) n = 1023;
        }
    } else if (n < -1022) {
        // Keep the final n below -53 so the last step cannot round twice in
        // the subnormal range.
        y *= 0x1p-1022 * 0x1p53;
        n += 1022 - 53;
        if (n < -1022) {
            y *= 0x1p-1022 * 0x1p53;
            n += 1022 - 53;
            if (n < -1022) n = -1022;
        }
    }
    return y * AsF64(uint64_t(0x3ff + n) << 52);
}

// --- Square roots -----------------------------------------------------------
// Newton iterations on 1/sqrt(m) in fixed point from a 16-bit table estimate,
// then a final rounding decided by the sign of the exact remainder. No loops,
// no hardware square root: the result is the correctly rounded one.

double quorin_libm_sqrt(double x) {
    uint64_t ix = AsU64(x);
    uint64_t top = ix >> 52;
    if (top - 0x001 >= 0x7ff - 0x001) {
        // Zero, subnormal, negative, infinity or NaN.
        if (ix * 2 == 0) return x;
        if (ix == 0x7ff0000000000000ull) return x;
        if (ix > 0x7ff0000000000000ull) return quorin_libm__math_invalid(x);
        ix = AsU64(x * 0x1p52);
        top = ix >> 52;
        top -= 52;
    }
    // x = 4^e m with m in [1, 4), held in 2.62 fixed point.
    const bool even = (top & 1) != 0;
    uint64_t m = (ix << 11) | 0x8000000000000000ull;
    if (even) m >>= 1;
    top = (top + 0x3ff) >> 1;

    const uint64_t three = 0xc0000000u;
    uint64_t r, s, d, u;
    const uint64_t i = (ix >> 46) % 128;
    r = uint64_t(quorin_libm__rsqrt_tab[i]) << 16;
    // |r sqrt(m) - 1| < 2^-8 here; each step roughly squares the error.
    s = Mul32(uint32_t(m >> 32), uint32_t(r));
    d = Mul32(uint32_t(s), uint32_t(r));
    u = three - d;
    r = uint64_t(Mul32(uint32_t(r), uint32_t(u))) << 1;
    s = uint64_t(Mul32(uint32_t(s), uint32_t(u))) << 1;
    d = Mul32(uint32_t(s), uint32_t(r));
    u = three - d;
    r = uint64_t(Mul32(uint32_t(r), uint32_t(u))) << 1;
    // |r sqrt(m) - 1| < 2^-28: one step in 64 bits gives s ~ sqrt(m).
    r = r << 32;
    s = Mul64(m, r);
    d = Mul64(s, r);
    u = (three << 32) - d;
    s = Mul64(s, u);   // 3.61 fixed point
    s = (s - 2) >> 9;  // 12.52 fixed point, s < sqrt(m) < s + 2^-52 * 1.04

    // The nearest 52-bit result is s or s + 2^-52: compare (s + 1/2)^2 with m.
    const uint64_t d0 = (m << 42) - s * s;
    const uint64_t d1 = s - d0;
    s += d1 >> 63;
    s &= 0x000fffffffffffffull;
    s |= top << 52;
    return AsF64(s);
}

float quorin_libm_sqrtf(float x) {
    uint32_t ix = AsU32(x);
    if (ix - 0x00800000u >= 0x7f800000u - 0x00800000u) {
        if (ix * 2 == 0) return x;
        if (ix == 0x7f800000u) return x;
        if (ix > 0x7f800000u) return quorin_libm__math_invalidf(x);
        ix = AsU32(x * 0x1p23f);
        ix -= 23u << 23;
    }
    // x = 4^e m with m in [1, 4), held in 2.30 fixed point.
    const uint32_t even = ix & 0x00800000u;
    const uint32_t m1 = (ix << 8) | 0x80000000u;
    const uint32_t m0 = (ix << 7) & 0x7fffffffu;
    const uint32_t m = even ? m0 : m1;
    uint32_t ey = ix >> 1;
    ey += 0x3f800000u >> 1;
    ey &= 0x7f800000u;

    const uint32_t three = 0xc0000000u;
    uint32_t r, s, d, u;
    const uint32_t i = (ix >> 17) % 128;
    r = uint32_t(quorin_libm__rsqrt_tab[i]) << 16;
    s = Mul32(m, r);
    d = Mul32(s, r);
    u = three - d;
    r = Mul32(r, u) << 1;
    s = Mul32(s, u) << 1;
    d = Mul32(s, r);
    u = three - d;
    s = Mul32(s, u);
    s = (s - 1) >> 6;  // s < sqrt(m) < s + 2^-23 * 1.04

    const uint32_t d0 = (m << 16) - s * s;
    const uint32_t d1 = s - d0;
    s += d1 >> 31;
    s &= 0x007fffffu;
    s |= ey;
    return AsF32(s);
}

float quorin_libm_hypotf(float x, float y) {
    uint32_t ux = AsU32(x) & 0x7fffffffu;
    uint32_t uy = AsU32(y) & 0x7fffffffu;
    if (ux < uy) {
        const uint32_t t = ux;
        ux = uy;
        uy = t;
    }
    x = AsF32(ux);
    y = AsF32(uy);
    if (uy == 0xffu << 23) return y;
    // Two NaNs: the reference build returns the smaller one's payload; spelled
    // out because compilers may commute the addition below.
    if (uy > 0xffu << 23) return y + y;
    if (ux >= 0xffu << 23 || uy == 0 || ux - uy >= 25u << 23) return x + y;
    float z = 1;
    if (ux >= (0x7fu + 60) << 23) {
        z = 0x1p90f;
        x *= 0x1p-90f;
        y *= 0x1p-90f;
    } else if (uy < (0x7fu - 60) << 23) {
        z = 0x1p-90f;
        x *= 0x1p90f;
        y *= 0x1p90f;
    }
    // The sum of squares is exact enough in double; the float square root
    // then rounds once.
    const double dx = x;
    const double dy = y;
    return z * quorin_libm_sqrtf(float(dx * dx + dy * dy));
}

}  // extern "C"
