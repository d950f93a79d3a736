// Single-precision sine, cosine and tangent. The kernels and the reduction
// work in double precision, so that the float result is rounded only once.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

inline uint32_t AsU32(float x) { return std::bit_cast<uint32_t>(x); }
inline float AsF32(uint32_t i) { return std::bit_cast<float>(i); }

// Multiples of pi/2 in double precision, for the arguments below 9pi/4.
const double kPio2x1 = 0x1.921fb54442d18p+0;
const double kPio2x2 = 0x1.921fb54442d18p+1;
const double kPio2x3 = 0x1.2d97c7f3321d2p+2;
const double kPio2x4 = 0x1.921fb54442d18p+2;

// Evaluates an expression only for the exception flags it raises, as the
// reference does; the value is discarded.
template <typename T>
inline void ForceEval(T x) {
    volatile T sink = x;
    (void)sink;
}

}  // namespace

extern "C" {

// Kept beside its callers so that the compiler can inline the common path.
int quorin_libm__rem_pio2f(float x, double* y) {
    const double toint = 1.5 * 0x1p52;
    const double pio4 = 0x1.921fb6p-1;
    const double invpio2 = 0x1.45f306dc9c883p-1;
    const double pio2_1 = 0x1.921fb50000000p+0;    // first 25 bits of pi/2
    const double pio2_1t = 0x1.110b4611a6263p-26;  // pi/2 - pio2_1

    uint32_t u = AsU32(x);
    double tx[1], ty[1];
    double fn;
    const uint32_t ix = u & 0x7fffffff;
    int n;

    // 25 + 53 bits of pi/2 are enough below 2^28 pi/2.
    if (ix < 0x4dc90fdb) {
        fn = double(x) * invpio2 + toint - toint;
        n = int32_t(fn);
        *y = x - fn * pio2_1 - fn * pio2_1t;
        if (*y < -pio4) {
            n--;
            fn--;
            *y = x - fn * pio2_1 - fn * pio2_1t;
        } else if (*y > pio4) {
            n++;
            fn++;
            *y = x - fn * pio2_1 - fn * pio2_1t;
        }
        return n;
    }
    if (ix >= 0x7f800000) {  // inf or NaN
        *y = x - x;
        return 0;
    }
    // Scale |x| into [2^23, 2^24).
    const int sign = int(u >> 31);
    const int e0 = int(ix >> 23) - (0x7f + 23);
    u = ix - (uint32_t(e0) << 23);
    tx[0] = AsF32(u);
    n = quorin_libm__rem_pio2_large(tx, ty, e0, 1, 0);
    if (sign) {
        *y = -ty[0];
        return -n;
    }
    *y = ty[0];
    return n;
}

float quorin_libm__sindf(double x) {
    // |sin(x)/x - s(x)| < 2^-37.5 on [-pi/4, pi/4].
    const double S1 = -0x15555554cbac77.0p-55;
    const double S2 = 0x111110896efbb2.0p-59;
    const double S3 = -0x1a00f9e2cae774.0p-65;
    const double S4 = 0x16cd878c3b46a7.0p-71;

    const double z = x * x;
    const double w = z * z;
    const double r = S3 + z * S4;
    const double s = z * x;
    return float((x + s * (S1 + z * S2)) + s * w * r);
}

float quorin_libm__cosdf(double x) {
    // |cos(x) - c(x)| < 2^-34.1 on [-pi/4, pi/4].
    const double C0 = -0x1ffffffd0c5e81.0p-54;
    const double C1 = 0x155553e1053a42.0p-57;
    const double C2 = -0x16c087e80f1e27.0p-62;
    const double C3 = 0x199342e0ee5069.0p-68;

    const double z = x * x;
    const double w = z * z;
    const double r = C2 + z * C3;
    return float(((1.0 + z * C0) + w * C1) + (w * z) * r);
}

float quorin_libm__tandf(double x, int odd) {
    // |tan(x)/x - t(x)| < 2^-25.5 on [-pi/4, pi/4].
    static const double T[] = {
        0x15554d3418c99f.0p-54, 0x1112fd38999f72.0p-55, 0x1b54c91d865afe.0p-57,
        0x191df3908c33ce.0p-58, 0x185dadfcecf44e.0p-61, 0x1362b9bf971bcd.0p-59,
    };
    const double z = x * x;
    double r = T[4] + z * T[5];
    const double t = T[2] + z * T[3];
    const double w = z * z;
    const double s = z * x;
    const double u = T[0] + z * T[1];
    r = (x + s * u) + (s * w) * (t + w * r);
    return float(odd ? -1.0 / r : r);
}

float quorin_libm_sinf(float x) {
    uint32_t ix = AsU32(x);
    const int sign = int(ix >> 31);
    ix &= 0x7fffffff;

    if (ix <= 0x3f490fda) {     // |x| ~<= pi/4
        if (ix < 0x39800000) {  // |x| < 2^-12
            ForceEval(ix < 0x00800000 ? x / 0x1p120f : x + 0x1p120f);
            return x;
        }
        return quorin_libm__sindf(x);
    }
    if (ix <= 0x407b53d1) {      // |x| ~<= 5pi/4
        if (ix <= 0x4016cbe3) {  // |x| ~<= 3pi/4
            if (sign) return -quorin_libm__cosdf(x + kPio2x1);
            return quorin_libm__cosdf(x - kPio2x1);
        }
        return quorin_libm__sindf(sign ? -(x + kPio2x2) : -(x - kPio2x2));
    }
    if (ix <= 0x40e231d5) {      // |x| ~<= 9pi/4
        if (ix <= 0x40afeddf) {  // |x| ~<= 7pi/4
            if (sign) return quorin_libm__cosdf(x + kPio2x3);
            return -quorin_libm__cosdf(x - kPio2x3);
        }
        return quorin_libm__sindf(sign ? x + kPio2x4 : x - kPio2x4);
    }
    if (ix >= 0x7f800000) return x - x;  // inf or NaN

    double y;
    const int n = quorin_libm__rem_pio2f(x, &y);
    switch (n & 3) {
        case 0:
            return quorin_libm__sindf(y);
        case 1:
            return quorin_libm__cosdf(y);
        case 2:
            return quorin_libm__sindf(-y);
        default:
            return -quorin_libm__cosdf(y);
    }
}

float quorin_libm_cosf(float x) {
    uint32_t ix = AsU32(x);
    const int sign = int(ix >> 31);
    ix &= 0x7fffffff;

    if (ix <= 0x3f490fda) {     // |x| ~<= pi/4
        if (ix < 0x39800000) {  // |x| < 2^-12
            ForceEval(x + 0x1p120f);
            return 1.0f;
        }
        return quorin_libm__cosdf(x);
    }
    if (ix <= 0x407b53d1) {  // |x| ~<= 5pi/4
        if (ix > 0x4016cbe3) return -quorin_libm__cosdf(sign ? x + kPio2x2 : x - kPio2x2);
        if (sign) return quorin_libm__sindf(x + kPio2x1);
        return quorin_libm__sindf(kPio2x1 - x);
    }
    if (ix <= 0x40e231d5) {  // |x| ~<= 9pi/4
        if (ix > 0x40afeddf) return quorin_libm__cosdf(sign ? x + kPio2x4 : x - kPio2x4);
        if (sign) return quorin_libm__sindf(-x - kPio2x3);
        return quorin_libm__sindf(x - kPio2x3);
    }
    if (ix >= 0x7f800000) return x - x;

    double y;
    const int n = quorin_libm__rem_pio2f(x, &y);
    switch (n & 3) {
        case 0:
            return quorin_libm__cosdf(y);
        case 1:
            return quorin_libm__sindf(-y);
        case 2:
            return -quorin_libm__cosdf(y);
        default:
            return quorin_libm__sindf(y);
    }
}

float quorin_libm_tanf(float x) {
    uint32_t ix = AsU32(x);
    const int sign = int(ix >> 31);
    ix &= 0x7fffffff;

    if (ix <= 0x3f490fda) {     // |x| ~<= pi/4
        if (ix < 0x39800000) {  // |x| < 2^-12
            ForceEval(ix < 0x00800000 ? x / 0x1p120f : x + 0x1p120f);
            return x;
        }
        return quorin_libm__tandf(x, 0);
    }
    if (ix <= 0x407b53d1) {  // |x| ~<= 5pi/4
        if (ix <= 0x4016cbe3) return quorin_libm__tandf(sign ? x + kPio2x1 : x - kPio2x1, 1);
        return quorin_libm__tandf(sign ? x + kPio2x2 : x - kPio2x2, 0);
    }
    if (ix <= 0x40e231d5) {  // |x| ~<= 9pi/4
        if (ix <= 0x40afeddf) return quorin_libm__tandf(sign ? x + kPio2x3 : x - kPio2x3, 1);
        return quorin_libm__tandf(sign ? x + kPio2x4 : x - kPio2x4, 0);
    }
    if (ix >= 0x7f800000) return x - x;

    double y;
    const int n = quorin_libm__rem_pio2f(x, &y);
    return quorin_libm__tandf(y, n & 1);
}

}  // extern "C"
