// Double-precision arc sine, arc cosine, arc tangent and atan2.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

// Arc functions that classify the argument from its raw bits, reduce it to a small range and
// evaluate a rational or polynomial approximation there. With the sign bit masked off, high words
// order like magnitudes, so the range tests are integer compares and infinities and NaNs sort
// above finite values. asin and acos share R and a pi/2 split into two parts, while atan2 settles
// its special cases itself and passes the quotient to atan. The functions keep no mutable state
// between calls.
inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }
inline uint32_t HighWord(double x) { return uint32_t(AsU64(x) >> 32); }
inline uint32_t LowWord(double x) { return uint32_t(AsU64(x)); }
inline double ClearLowWord(double x) { return AsF64(AsU64(x) & 0xffffffff00000000ull); }
// With the sign masked off, infinity equals the bound exactly, so only a non-zero fraction under
// an all-ones exponent passes.
inline bool IsNan(double x) { return (AsU64(x) & 0x7fffffffffffffffull) > 0x7ff0000000000000ull; }

const double kPio2Hi = 0x1.921fb54442d18p+0;
// What rounding pi/2 to kPio2Hi leaves out; it is folded into the small terms, since adding it
// straight to kPio2Hi would lose it.
const double kPio2Lo = 0x1.1a62633145c07p-54;

// Rational approximation of (asin(x) - x) / x^3 in z = x^2, used by both
// asin and acos.
double R(double z) {
    const double pS0 = 0x1.5555555555555p-3;
    const double pS1 = -0x1.4d61203eb6f7dp-2;
    const double pS2 = 0x1.9c1550e884455p-3;
    const double pS3 = -0x1.48228b5688f3bp-5;
    const double pS4 = 0x1.9efe07501b288p-11;
    const double pS5 = 0x1.23de10dfdf709p-15;
    const double qS1 = -0x1.33a271c8a2d4bp+1;
    const double qS2 = 0x1.02ae59c598ac8p+1;
    const double qS3 = -0x1.6066c1b8d0159p-1;
    const double qS4 = 0x1.3b8c5b12e9282p-4;
    // The leading z is part of the result, so asin(t) is t + t * R(t * t). Callers keep z within
    // [0, 0.25].
    const double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const double q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    return p / q;
}

// Evaluates an expression only for the exception flags it raises, as the
// reference does; the value is discarded.
template <typename T>
inline void ForceEval(T x) {
    // The volatile store stops the compiler from dropping an operation whose value goes unused.
    volatile T sink = x;
    (void)sink;
}

}  // namespace

extern "C" {

double quorin_libm_asin(double x) {
    const uint32_t hx = HighWord(x);
    const uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) {  // |x| >= 1 or NaN
        // The addend is far below half a unit in the last place, so in round-to-nearest it only
        // raises inexact. The product carries the sign of x.
        if (((ix - 0x3ff00000) | LowWord(x)) == 0) return x * kPio2Hi + 0x1p-120f;
        // A finite |x| > 1 gives 0/0 and an infinity gives inf - inf, both NaN with the invalid
        // flag; a NaN argument propagates.
        return 0 / (x - x);
    }
    if (ix < 0x3fe00000) {                                  // |x| < 0.5
        // Below 2^-26 the x^3/6 term is under half a unit in the last place. Zeros take the
        // formula and keep their sign.
        if (ix < 0x3e500000 && ix >= 0x00100000) return x;  // tiny, but not subnormal
        return x + x * R(x * x);
    }
    // 0.5 <= |x| < 1: asin(x) = pi/2 - 2 asin(sqrt((1 - |x|) / 2)).
    const double z = (1 - quorin_libm_fabs(x)) * 0.5;
    // z is exact, because 1 - |x| loses no bits for |x| in [0.5, 1). With x = 0.5, z = 0.25 and s
    // = 0.5, giving pi/2 - 2 * pi/6 = pi/6.
    const double s = quorin_libm_sqrt(z);
    const double r = R(z);
    if (ix >= 0x3fef3333) {  // |x| > 0.975
        x = kPio2Hi - (2 * (s + s * r) - kPio2Lo);
    } else {
        // f + c = sqrt(z) to more than double precision.
        const double f = ClearLowWord(s);
        // f has at most 21 significant bits, so f * f is exact and z - f * f exposes what
        // truncation removed.
        const double c = (z - f * f) / (s + f);
        // pi/2 is used as two halves: one meets 2f so the large parts cancel first, and the small
        // corrections join afterwards.
        x = 0.5 * kPio2Hi - (2 * s * r - (kPio2Lo - 2 * c) - (0.5 * kPio2Hi - 2 * f));
    }
    return (hx >> 31) ? -x : x;
}

double quorin_libm_acos(double x) {
    const uint32_t hx = HighWord(x);
    const uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) {  // |x| >= 1 or NaN
        if (((ix - 0x3ff00000) | LowWord(x)) == 0) {
            if (hx >> 31) return 2 * kPio2Hi + 0x1p-120f;
            return 0;
        }
        return 0 / (x - x);
    }
    if (ix < 0x3fe00000) {                                 // |x| < 0.5
        if (ix <= 0x3c600000) return kPio2Hi + 0x1p-120f;  // |x| < 2^-57
        return kPio2Hi - (x - (kPio2Lo - x * R(x * x)));
    }
    if (hx >> 31) {  // x < -0.5
        const double z = (1.0 + x) * 0.5;
        const double s = quorin_libm_sqrt(z);
        const double w = R(z) * s - kPio2Lo;
        // This is pi - 2 asin(sqrt((1 + x) / 2)); at x = -0.5, s is 0.5 and the result 2 * (pi/2 -
        // pi/6) = 2pi/3.
        return 2 * (kPio2Hi - (s + w));
    }
    // x > 0.5
    const double z = (1.0 - x) * 0.5;
    const double s = quorin_libm_sqrt(z);
    const double df = ClearLowWord(s);
    const double c = (z - df * df) / (s + df);
    const double w = R(z) * s + c;
    // acos(x) = 2 asin(sqrt(z)) involves no subtraction from pi/2, so small results near x = 1
    // keep their relative accuracy.
    return 2 * (df + w);
}

double quorin_libm_atan(double x) {
    static const double atanhi[] = {
        0x1.dac670561bb4fp-2,  // atan(0.5)
        0x1.921fb54442d18p-1,  // atan(1.0)
        0x1.f730bd281f69bp-1,  // atan(1.5)
        0x1.921fb54442d18p+0,  // atan(inf)
    };
    static const double atanlo[] = {
        0x1.a2b7f222f65e2p-56,
        0x1.1a62633145c07p-55,
        0x1.007887af0cbbdp-56,
        0x1.1a62633145c07p-54,
    };
    static const double aT[] = {
        0x1.555555555550dp-2, -0x1.999999998ebc4p-3, 0x1.24924920083ffp-3, -0x1.c71c6fe231671p-4,
        0x1.745cdc54c206ep-4, -0x1.3b0f2af749a6dp-4, 0x1.10d66a0d03d51p-4, -0x1.dde2d52defd9ap-5,
        0x1.97b4b24760debp-5, -0x1.2b4442c6a6c2fp-5, 0x1.0ad3ae322da11p-6,
    };

    const uint32_t hx = HighWord(x);
    const uint32_t sign = hx >> 31;
    const uint32_t ix = hx & 0x7fffffff;
    int id;
    if (ix >= 0x44100000) {  // |x| >= 2^66
        if (IsNan(x)) return x;
        const double z = atanhi[3] + 0x1p-120f;
        return sign ? -z : z;
    }
    if (ix < 0x3fdc0000) {                             // |x| < 0.4375
        if (ix < 0x3e400000) {                         // |x| < 2^-27
            if (ix < 0x00100000) ForceEval(float(x));  // underflow for a subnormal x
            return x;
        }
        // No table offset applies; x keeps its sign because the series is odd.
        id = -1;
    } else {
        x = quorin_libm_fabs(x);
        if (ix < 0x3ff30000) {      // |x| < 1.1875
            if (ix < 0x3fe60000) {  // 7/16 <= |x| < 11/16
                id = 0;
                // From atan(x) = atan(c) + atan((x - c) / (1 + c * x)) with c = 0.5, scaled by 2.
                // Each reduction leaves |x| below 7/16, where the series is used.
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else {  // 2.4375 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    // The series in z = x^2, split into odd and even halves.
    double z = x * x;
    const double w = z * z;
    const double s1 =
        z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0) return x - x * (s1 + s2);
    // The table value is added last, after its low part and the series. For x = 1 the reduced x is
    // 0, leaving atanhi[1] + atanlo[1] = pi/4.
    z = atanhi[id] - (x * (s1 + s2) - atanlo[id] - x);
    return sign ? -z : z;
}

double quorin_libm_atan2(double y, double x) {
    const double pi = 0x1.921fb54442d18p+1;
    const double pi_lo = 0x1.1a62633145c07p-53;

    // x86 keeps the first operand's NaN when both are NaN, and compilers may
    // commute an addition, so the order is made explicit.
    if (IsNan(x)) return x + x;
    if (IsNan(y)) return x + y;
    uint32_t ix = HighWord(x);
    const uint32_t lx = LowWord(x);
    uint32_t iy = HighWord(y);
    const uint32_t ly = LowWord(y);
    // ix still holds its sign bit here, so x = -1 does not match.
    if (((ix - 0x3ff00000) | lx) == 0) return quorin_libm_atan(y);  // x = 1
    // Must be taken before the masks below clear the signs. For y = -1 and x = -2, m is 1 | 2 = 3.
    const uint32_t m = ((iy >> 31) & 1) | ((ix >> 30) & 2);         // 2 sign(x) + sign(y)
    ix &= 0x7fffffff;
    iy &= 0x7fffffff;

    // Tested before x = 0 so that two zeros are decided by their signs: (+0, -0) gives pi, and
    // (-0, +0) returns y, which is -0.
    if ((iy | ly) == 0) {  // y = 0
        switch (m) {
            case 0:
            case 1:
                return y;
            case 2:
                return pi;
            default:
                return -pi;
        }
    }
    if ((ix | lx) == 0) return (m & 1) ? -pi / 2 : pi / 2;  // x = 0
    if (ix == 0x7ff00000) {                                 // x infinite
        if (iy == 0x7ff00000) {
            switch (m) {
                case 0:
                    return pi / 4;
                case 1:
                    return -pi / 4;
                case 2:
                    return 3 * pi / 4;
                default:
                    return -3 * pi / 4;
            }
        }
        switch (m) {
            case 0:
                return 0.0;
            case 1:
                return -0.0;
            case 2:
                return pi;
            default:
                return -pi;
        }
    }
    // Adding 64 << 20 raises the exponent field by 64; the largest finite high word still fits in
    // 32 bits after it.
    if (ix + (64 << 20) < iy || iy == 0x7ff00000)
        return (m & 1) ? -pi / 2 : pi / 2;  // |y/x| > 2^64

    double z;
    // With x < 0 so small an angle vanishes next to pi. With x > 0 the quotient is itself the
    // answer and has to be computed.
    if ((m & 2) && iy + (64 << 20) < ix)  // |y/x| < 2^-64 with x < 0
        z = 0;
    else
        z = quorin_libm_atan(quorin_libm_fabs(y / x));
    switch (m) {
        case 0:
            return z;
        case 1:
            return -z;
        case 2:
            // Second quadrant: pi + pi_lo - z, with the low part merged into z first. For (1, -1),
            // z = pi/4 gives 3pi/4.
            return pi - (z - pi_lo);
        default:
            return (z - pi_lo) - pi;
    }
}

}  // extern "C"
