// Double-precision sine, cosine and tangent: polynomial kernels on
// [-pi/4, pi/4] fed by the reduction by pi/2.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

// Folds a double into [-pi/4, pi/4] and evaluates a polynomial there to get its sine, cosine or
// tangent. The public functions branch on the high word of |x|: tiny arguments return at once,
// those up to about pi/4 go straight to a kernel, and infinities and NaNs give NaN. The rest pass
// through quorin_libm__rem_pio2, which yields a count of quarter turns and a remainder split into
// head y[0] and tail y[1]. The count then picks kernel and sign, and the kernels fold the tail
// back in as a small correction.
inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }
inline uint32_t HighWord(double x) { return uint32_t(AsU64(x) >> 32); }
inline double ClearLowWord(double x) { return AsF64(AsU64(x) & 0xffffffff00000000ull); }

// Evaluates an expression only for the exception flags it raises, as the
// reference does; the value is discarded.
template <typename T>
inline void ForceEval(T x) {
    // The volatile store keeps the compiler from dropping the arithmetic whose flags are wanted.
    volatile T sink = x;
    (void)sink;
}

}  // namespace

extern "C" {

// y is the tail of the reduced argument; iy == 0 says it is zero, so the shorter formula will do.
double quorin_libm__sin(double x, double y, int iy) {
    const double S1 = -0x1.5555555555549p-3;
    const double S2 = 0x1.111111110f8a6p-7;
    const double S3 = -0x1.a01a019c161d5p-13;
    const double S4 = 0x1.71de357b1fe7dp-19;
    const double S5 = -0x1.ae5e68a2b9cebp-26;
    const double S6 = 0x1.5d93a5acfd57cp-33;

    const double z = x * x;
    const double w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    if (iy == 0) return x + v * (S1 + z * r);
    // Adds y * (1 - x^2/2), the first-order effect of the tail, summed with the small terms before
    // they meet x.
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// The tail enters as -x * y, the first-order term of cos(x + y) with sin(x) taken as x.
double quorin_libm__cos(double x, double y) {
    const double C1 = 0x1.555555555554cp-5;
    const double C2 = -0x1.6c16c16c15177p-10;
    const double C3 = 0x1.a01a019cb159p-16;
    const double C4 = -0x1.27e4f809c52adp-22;
    const double C5 = 0x1.1ee9ebdb4b1c4p-29;
    const double C6 = -0x1.8fae9be8838d4p-37;

    const double z = x * x;
    double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    w = 1.0 - hz;
    // Recover the bits lost in 1 - hz.
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

double quorin_libm__tan(double x, double y, int odd) {
    static const double T[] = {
        0x1.5555555555563p-2,  0x1.111111110fe7ap-3,  0x1.ba1ba1bb341fep-5,  0x1.664f48406d637p-6,
        0x1.226e3e96e8493p-7,  0x1.d6d22c9560328p-9,  0x1.7dbc8fee08315p-10, 0x1.344d8f2f26501p-11,
        0x1.026f71a8d1068p-12, 0x1.47e88a03792a6p-14, 0x1.2b80f32f0a7e9p-14, -0x1.375cbdb605373p-16,
        0x1.b2a7074bf7ad4p-16,
    };
    const double pio4 = 0x1.921fb54442d18p-1;
    const double pio4lo = 0x1.1a62633145c07p-55;

    const uint32_t hx = HighWord(x);
    const bool big = (hx & 0x7fffffff) >= 0x3FE59428;  // |x| >= 0.6744
    int sign = 0;
    if (big) {
        // tan(x) = tan(pi/4 - t) with a smaller t.
        sign = int(hx >> 31);
        if (sign) {
            x = -x;
            y = -y;
        }
        // pio4lo carries the bits of pi/4 beyond a double. The tail is absorbed here, hence y = 0
        // afterwards.
        x = (pio4 - x) + (pio4lo - y);
        y = 0.0;
    }
    double z = x * x;
    double w = z * z;
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    double s = z * x;
    r = y + z * (s * (r + v) + y) + s * T[0];
    w = x + r;
    if (big) {
        s = 1 - 2 * odd;
        // With w = tan(t), s = 1 gives (1 - w)/(1 + w) = tan(pi/4 - t), and s = -1 gives its
        // negative reciprocal.
        v = s - 2.0 * (x + (r - w * w / (w + s)));
        return sign ? -v : v;
    }
    if (!odd) return w;
    // -1/(x + r) computed with a split divisor, as the plain quotient can be
    // off by 2 ulp.
    const double w0 = ClearLowWord(w);
    v = r - (w0 - x);  // w0 + v = r + x
    const double a = -1.0 / w;
    const double a0 = ClearLowWord(a);
    // a0 and w0 have their low words cleared, so a0 * w0 is exact and the bracket is the true
    // error of a0 as -1/(w0 + v).
    return a0 + a * (1.0 + a0 * w0 + a0 * v);
}

double quorin_libm_sin(double x) {
    const uint32_t ix = HighWord(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {     // |x| ~<= pi/4
        if (ix < 0x3e500000) {  // |x| < 2^-26
            // Dividing a subnormal by 2^120 underflows, while adding 2^120 to a larger x is
            // inexact. Zero takes the division, which is exact.
            ForceEval(ix < 0x00100000 ? x / 0x1p120f : x + 0x1p120f);
            return x;
        }
        return quorin_libm__sin(x, 0.0, 0);
    }
    if (ix >= 0x7ff00000) return x - x;  // inf or NaN
    double y[2];
    // The unsigned conversion keeps negative counts right modulo 4: n = -1 gives 3, and sin(y -
    // pi/2) is -cos(y).
    const unsigned n = unsigned(quorin_libm__rem_pio2(x, y));
    switch (n & 3) {
        case 0:
            return quorin_libm__sin(y[0], y[1], 1);
        case 1:
            return quorin_libm__cos(y[0], y[1]);
        case 2:
            return -quorin_libm__sin(y[0], y[1], 1);
        default:
            return -quorin_libm__cos(y[0], y[1]);
    }
}

double quorin_libm_cos(double x) {
    const uint32_t ix = HighWord(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {     // |x| ~<= pi/4
        if (ix < 0x3e46a09e) {  // |x| < 2^-27 sqrt(2)
            ForceEval(x + 0x1p120f);
            return 1.0;
        }
        return quorin_libm__cos(x, 0);
    }
    if (ix >= 0x7ff00000) return x - x;
    double y[2];
    const unsigned n = unsigned(quorin_libm__rem_pio2(x, y));
    switch (n & 3) {
        case 0:
            return quorin_libm__cos(y[0], y[1]);
        case 1:
            return -quorin_libm__sin(y[0], y[1], 1);
        case 2:
            return -quorin_libm__cos(y[0], y[1]);
        default:
            return quorin_libm__sin(y[0], y[1], 1);
    }
}

double quorin_libm_tan(double x) {
    const uint32_t ix = HighWord(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {     // |x| ~<= pi/4
        if (ix < 0x3e400000) {  // |x| < 2^-27
            ForceEval(ix < 0x00100000 ? x / 0x1p120f : x + 0x1p120f);
            return x;
        }
        return quorin_libm__tan(x, 0.0, 0);
    }
    if (ix >= 0x7ff00000) return x - x;
    double y[2];
    const unsigned n = unsigned(quorin_libm__rem_pio2(x, y));
    // Tangent repeats every pi, so only the parity of n counts; an odd n asks the kernel for
    // -1/tan.
    return quorin_libm__tan(y[0], y[1], int(n & 1));
}

}  // extern "C"
