// Single-precision arc sine, arc cosine, arc tangent and atan2.
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

// Single-precision arc functions that pick a range from the bits of the argument, reduce it and
// evaluate a short approximation. Masked float bits order like magnitudes, so one integer compare
// replaces the two-word tests a double needs. asinf finishes in double, whereas acosf and atanf
// stay in float and carry constants as high and low parts. atan2f resolves zeros, infinities and
// extreme ratios before handing the quotient to atanf, then places the angle in its quadrant.
inline uint32_t AsU32(float x) { return std::bit_cast<uint32_t>(x); }
inline float AsF32(uint32_t i) { return std::bit_cast<float>(i); }
inline bool IsNanF(float x) { return (AsU32(x) & 0x7fffffffu) > 0x7f800000u; }

// Rational approximation of (asin(x) - x) / x^3 in z = x^2.
float R(float z) {
    const float pS0 = 0x1.5554eap-3f;
    const float pS1 = -0x1.5e2774p-5f;
    const float pS2 = -0x1.1ba6d6p-7f;
    const float qS1 = -0x1.69cb5cp-1f;
    // Includes the factor z, so R(0) is 0 and callers multiply by the argument just once more. The
    // z they pass is at most 0.25.
    const float p = z * (pS0 + z * (pS1 + z * pS2));
    const float q = 1.0f + z * qS1;
    return p / q;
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

float quorin_libm_asinf(float x) {
    const double pio2 = 0x1.921fb54442d18p+0;
    const uint32_t hx = AsU32(x);
    const uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3f800000) {  // |x| >= 1 or NaN
        // Evaluated in double and then narrowed, so the added term affects only the inexact flag,
        // not the value.
        if (ix == 0x3f800000) return float(x * pio2 + 0x1p-120f);
        return 0 / (x - x);
    }
    if (ix < 0x3f000000) {                                  // |x| < 0.5
        // Below 2^-12 the cubic term is under half a unit in the last place. A subnormal goes on
        // to the formula, where x * x underflows.
        if (ix < 0x39800000 && ix >= 0x00800000) return x;  // tiny, but not subnormal
        return x + x * R(x * x);
    }
    // 0.5 <= |x| < 1, finished in double so one rounding remains.
    const float z = (1 - quorin_libm_fabsf(x)) * 0.5f;
    // z was formed in float without rounding error, since 1 - |x| is exact for |x| in [0.5, 1);
    // the root is taken in double to keep extra bits.
    const double s = quorin_libm_sqrt(z);
    x = float(pio2 - 2 * (s + s * R(z)));
    // hx still holds the original sign, although x has been overwritten with the result for |x|.
    return (hx >> 31) ? -x : x;
}

float quorin_libm_acosf(float x) {
    // This high part lies below pi/2 and pio2_lo is the positive remainder; the two must be
    // changed together.
    const float pio2_hi = 0x1.921fb4p+0f;
    const float pio2_lo = 0x1.4442d0p-24f;
    const uint32_t hx = AsU32(x);
    const uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3f800000) {  // |x| >= 1 or NaN
        if (ix == 0x3f800000) {
            if (hx >> 31) return 2 * pio2_hi + 0x1p-120f;
            return 0;
        }
        return 0 / (x - x);
    }
    if (ix < 0x3f000000) {                                 // |x| < 0.5
        if (ix <= 0x32800000) return pio2_hi + 0x1p-120f;  // |x| < 2^-26
        // pi/2 - asin(x), with the low part of pi/2 joined to the small correction before the
        // larger terms are subtracted.
        return pio2_hi - (x - (pio2_lo - x * R(x * x)));
    }
    if (hx >> 31) {  // x < -0.5
        const float z = (1 + x) * 0.5f;
        const float s = quorin_libm_sqrtf(z);
        // The low part is subtracted here because w is itself subtracted from pio2_hi on the next
        // line, which turns it back into an addition.
        const float w = R(z) * s - pio2_lo;
        return 2 * (pio2_hi - (s + w));
    }
    // x > 0.5
    const float z = (1 - x) * 0.5f;
    const float s = quorin_libm_sqrtf(z);
    // Clearing 12 bits leaves at most 12 significant ones, so df * df fits a float exactly and c
    // recovers the part of the root that was cut off.
    const float df = AsF32(AsU32(s) & 0xfffff000u);
    const float c = (z - df * df) / (s + df);
    const float w = R(z) * s + c;
    // Doubles asin(sqrt(z)) directly. For x = 0.5, z = 0.25, df = 0.5 and c = 0, so the result is
    // 2 * pi/6 = pi/3.
    return 2 * (df + w);
}

float quorin_libm_atanf(float x) {
    static const float atanhi[] = {
        0x1.dac670p-2f,  // atan(0.5)
        0x1.921fb4p-1f,  // atan(1.0)
        0x1.f730bcp-1f,  // atan(1.5)
        0x1.921fb4p+0f,  // atan(inf)
    };
    static const float atanlo[] = {
        0x1.586ed2p-28f,
        0x1.4442d0p-25f,
        0x1.281f68p-25f,
        0x1.4442d0p-24f,
    };
    static const float aT[] = {
        0x1.555552p-2f, -0x1.999530p-3f, 0x1.23ea1ap-3f, -0x1.b4248ep-4f, 0x1.f9584ap-5f,
    };

    const uint32_t hx = AsU32(x);
    const uint32_t sign = hx >> 31;
    const uint32_t ix = hx & 0x7fffffff;
    int id;
    if (ix >= 0x4c800000) {  // |x| >= 2^26
        // NaNs pass the magnitude test above as well, so they are separated before the constant is
        // returned.
        if (IsNanF(x)) return x;
        const float z = atanhi[3] + 0x1p-120f;
        return sign ? -z : z;
    }
    if (ix < 0x3ee00000) {                          // |x| < 0.4375
        if (ix < 0x39800000) {                      // |x| < 2^-12
            // A zero also gets here, but its square is exact and raises nothing.
            if (ix < 0x00800000) ForceEval(x * x);  // underflow for a subnormal x
            return x;
        }
        // Marks the unreduced case, which returns before the tables are indexed.
        id = -1;
    } else {
        x = quorin_libm_fabsf(x);
        if (ix < 0x3f980000) {      // |x| < 1.1875
            if (ix < 0x3f300000) {  // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0f * x - 1.0f) / (2.0f + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        } else if (ix < 0x401c0000) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5f) / (1.0f + 1.5f * x);
        } else {  // 2.4375 <= |x| < 2^26
            id = 3;
            // Uses atan(x) = pi/2 + atan(-1/x) for positive x. For x = 4 the series sees -0.25 and
            // entry 3 supplies pi/2.
            x = -1.0f / x;
        }
    }
    float z = x * x;
    const float w = z * z;
    const float s1 = z * (aT[0] + w * (aT[2] + w * aT[4]));
    const float s2 = w * (aT[1] + w * aT[3]);
    if (id < 0) return x - x * (s1 + s2);
    // The series ran on |x|, so the sign is applied only after the table offset has been added.
    z = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return sign ? -z : z;
}

float quorin_libm_atan2f(float y, float x) {
    const float pi = 0x1.921fb6p+1f;
    // Negative because the float pi above is rounded up, past the true value.
    const float pi_lo = -0x1.777a5cp-24f;

    // x86 keeps the first operand's NaN when both are NaN, and compilers may
    // commute an addition, so the order is made explicit.
    if (IsNanF(x)) return x + x;
    if (IsNanF(y)) return x + y;
    uint32_t ix = AsU32(x);
    uint32_t iy = AsU32(y);
    // Compared with the sign bit still present, so only +1 takes this shortcut.
    if (ix == 0x3f800000) return quorin_libm_atanf(y);       // x = 1
    const uint32_t m = ((iy >> 31) & 1) | ((ix >> 30) & 2);  // 2 sign(x) + sign(y)
    ix &= 0x7fffffff;
    iy &= 0x7fffffff;

    // Comes ahead of the x = 0 test, so a zero y over a negative zero x yields pi or -pi rather
    // than half of it.
    if (iy == 0) {  // y = 0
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
    if (ix == 0) return (m & 1) ? -pi / 2 : pi / 2;  // x = 0
    if (ix == 0x7f800000) {                          // x infinite
        // Both infinite: the quotient would be NaN, so the diagonal of the quadrant is returned
        // instead.
        if (iy == 0x7f800000) {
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
                return 0.0f;
            case 1:
                return -0.0f;
            case 2:
                return pi;
            default:
                return -pi;
        }
    }
    // 26u << 23 adds 26 to the exponent field. An infinite y over a finite x also belongs here.
    if (ix + (26u << 23) < iy || iy == 0x7f800000)
        return (m & 1) ? -pi / 2 : pi / 2;  // |y/x| > 2^26

    float z;
    // Only for negative x can the quotient be dropped, because pi then dominates the sum.
    if ((m & 2) && iy + (26u << 23) < ix)  // |y/x| < 2^-26 with x < 0
        z = 0.0f;
    else
        z = quorin_libm_atanf(quorin_libm_fabsf(y / x));
    // z is the angle for |y/x|, so m alone restores the quadrant: (-1, -1) has m = 3 and gives
    // pi/4 - pi = -3pi/4.
    switch (m) {
        case 0:
            return z;
        case 1:
            return -z;
        case 2:
            return pi - (z - pi_lo);
        default:
            return (z - pi_lo) - pi;
    }
}

}  // extern "C"
