// Double-precision power: log(x) to about 68 bits as a head and a tail, the
// product with y split exactly (no fused multiply-add), then exp of the
// double-double result with a table of 2^(i/128).
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }
inline uint32_t Top12(double x) { return uint32_t(AsU64(x) >> 52); }

// Added to the exponent bits of the result to flip its sign for odd y.
const uint32_t kSignBias = 0x800u << 7;

double LogInline(uint64_t ix, double* tail) {
    const quorin_libm_pow_log_data& D = quorin_libm__pow_log_data;
    const double* A = D.poly;
    const uint64_t OFF = 0x3fe6955500000000ull;

    // x = 2^k z with z in [OFF, 2 OFF); c is near z, 1/c is exact.
    const uint64_t tmp = ix - OFF;
    const int i = int((tmp >> (52 - 7)) % 128);
    const int k = int(int64_t(tmp) >> 52);  // arithmetic shift
    const uint64_t iz = ix - (tmp & (0xfffull << 52));
    const double z = AsF64(iz);
    const double kd = double(k);

    const double invc = D.tab[i].invc;
    const double logc = D.tab[i].logc;
    const double logctail = D.tab[i].logctail;

    // r = z/c - 1 exactly, through a split of z so that rhi, rlo and rhi^2
    // are exact.
    const double zhi = AsF64((iz + (1ull << 31)) & (~0ull << 32));
    const double zlo = z - zhi;
    const double rhi = zhi * invc - 1.0;
    const double rlo = zlo * invc;
    const double r = rhi + rlo;

    // k ln2 + log(c) + r
    const double t1 = kd * D.ln2hi + logc;
    const double t2 = t1 + r;
    const double lo1 = kd * D.ln2lo + logctail;
    const double lo2 = t1 - t2 + r;

    // ... + A[0] r^2 with its rounding error kept.
    const double ar = A[0] * r;
    const double ar2 = r * ar;
    const double ar3 = r * ar2;
    const double arhi = A[0] * rhi;
    const double arhi2 = rhi * arhi;
    const double hi = t2 + arhi2;
    const double lo3 = rlo * (ar + arhi);
    const double lo4 = t2 - hi + arhi2;
    // p = log1p(r) - r - A[0] r^2
    const double p = ar3 * (A[1] + r * A[2] + ar2 * (A[3] + r * A[4] + ar2 * (A[5] + r * A[6])));
    const double lo = lo1 + lo2 + lo3 + lo4 + p;
    const double y = hi + lo;
    *tail = hi - y + lo;
    return y;
}

// Scaling outside the table's range: the result overflows the exponent field
// or lands in the subnormal range, where a careful final rounding is needed.
double SpecialCase(double tmp, uint64_t sbits, uint64_t ki) {
    if ((ki & 0x80000000) == 0) {
        // k > 0: the scale's exponent may have overflowed by up to 460.
        sbits -= 1009ull << 52;
        const double scale = AsF64(sbits);
        return 0x1p1009 * (scale + scale * tmp);
    }
    // k < 0
    sbits += 1022ull << 52;
    const double scale = AsF64(sbits);  // signed
    double y = scale + scale * tmp;
    if (quorin_libm_fabs(y) < 1.0) {
        // Round to the subnormal precision once, before scaling down, so that
        // the result is not rounded twice.
        double one = 1.0;
        if (y < 0.0) one = -1.0;
        double lo = scale - y + scale * tmp;
        const double hi = one + y;
        lo = one - hi + y + lo;
        y = (hi + lo) - one;
        if (y == 0) y = AsF64(sbits & 0x8000000000000000ull);  // keep the sign of zero
        volatile double tiny = 0x1p-1022;
        tiny = tiny * 0x1p-1022;  // raise underflow as the reference does
    }
    return 0x1p-1022 * y;
}

double ExpInline(double x, double xtail, uint32_t sign_bias) {
    const quorin_libm_exp_data& D = quorin_libm__exp_data;
    const double C2 = D.poly[0];
    const double C3 = D.poly[1];
    const double C4 = D.poly[2];
    const double C5 = D.poly[3];

    uint32_t abstop = Top12(x) & 0x7ff;
    if (abstop - Top12(0x1p-54) >= Top12(512.0) - Top12(0x1p-54)) {
        if (abstop - Top12(0x1p-54) >= 0x80000000u) {
            // Tiny x: the result is +-1 (0 is a common input).
            return sign_bias ? -1.0 : 1.0;
        }
        if (abstop >= Top12(1024.0)) {
            // inf and NaN were handled by the caller.
            if (AsU64(x) >> 63) return quorin_libm__math_uflow(sign_bias);
            return quorin_libm__math_oflow(sign_bias);
        }
        abstop = 0;  // large x takes the special case below
    }

    // x = ln2/N k + r with r in [-ln2/2N, ln2/2N].
    const double z = D.invln2N * x;
    double kd = z + D.shift;
    const uint64_t ki = AsU64(kd);
    kd -= D.shift;
    double r = x + kd * D.negln2hiN + kd * D.negln2loN;
    r += xtail;
    // 2^(k/N) ~= scale * (1 + tail)
    const uint64_t idx = 2 * (ki % 128);
    const uint64_t top = (ki + sign_bias) << (52 - 7);
    const double tail = AsF64(D.tab[idx]);
    const uint64_t sbits = D.tab[idx + 1] + top;  // valid only for -1023 N < k < 1024 N
    // exp(x) ~= scale + scale * (tail + exp(r) - 1)
    const double r2 = r * r;
    const double tmp = tail + r + r2 * (C2 + r * C3) + r2 * r2 * (C4 + r * C5);
    if (abstop == 0) return SpecialCase(tmp, sbits, ki);
    const double scale = AsF64(sbits);
    return scale + scale * tmp;
}

// 0 when not an integer, 1 when odd, 2 when even; iy is a non-zero finite double.
int CheckInt(uint64_t iy) {
    const int e = int(iy >> 52 & 0x7ff);
    if (e < 0x3ff) return 0;
    if (e > 0x3ff + 52) return 2;
    if (iy & ((1ull << (0x3ff + 52 - e)) - 1)) return 0;
    if (iy & (1ull << (0x3ff + 52 - e))) return 1;
    return 2;
}

bool ZeroInfNan(uint64_t i) { return 2 * i - 1 >= 2 * AsU64(__builtin_inf()) - 1; }

}  // namespace

extern "C" {

double quorin_libm_pow(double x, double y) {
    uint32_t sign_bias = 0;
    uint64_t ix = AsU64(x);
    const uint64_t iy = AsU64(y);
    uint32_t topx = Top12(x);
    const uint32_t topy = Top12(y);
    const uint64_t one_bits = AsU64(1.0);
    const uint64_t inf_bits = AsU64(__builtin_inf());

    if (topx - 0x001 >= 0x7ff - 0x001 || (topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
        // x below 2^-1022, infinite or NaN, or |y| below 2^-65, at least 2^63
        // or NaN. Beyond those bounds of y the result is +-1, inf or 0.
        if (ZeroInfNan(iy)) {
            if (2 * iy == 0) return 1.0;
            if (ix == one_bits) return 1.0;
            // With two NaNs x86 keeps the first operand's; compilers may commute.
            if (2 * ix > 2 * inf_bits) return x + x;
            if (2 * iy > 2 * inf_bits) return x + y;
            if (2 * ix == 2 * one_bits) return 1.0;
            if ((2 * ix < 2 * one_bits) == !(iy >> 63))
                return 0.0;  // |x| < 1 with y = inf, or |x| > 1 with y = -inf
            return y * y;
        }
        if (ZeroInfNan(ix)) {
            double x2 = x * x;
            if ((ix >> 63) && CheckInt(iy) == 1) x2 = -x2;
            if (iy >> 63) {
                volatile double vx2 = x2;
                return 1 / vx2;
            }
            return x2;
        }
        // x and y are non-zero and finite.
        if (ix >> 63) {
            const int yint = CheckInt(iy);
            if (yint == 0) return quorin_libm__math_invalid(x);
            if (yint == 1) sign_bias = kSignBias;
            ix &= 0x7fffffffffffffffull;
            topx &= 0x7ff;
        }
        if ((topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
            // y is even here when x < 0, so sign_bias is zero.
            if (ix == one_bits) return 1.0;
            if ((topy & 0x7ff) < 0x3be) {
                // |y| < 2^-65: x^y ~= 1 + y log(x)
                return ix > one_bits ? 1.0 + y : 1.0 - y;
            }
            return (ix > one_bits) == (topy < 0x800) ? quorin_libm__math_oflow(0)
                                                     : quorin_libm__math_uflow(0);
        }
        if (topx == 0) {
            // Normalise a subnormal x so that its exponent becomes negative.
            ix = AsU64(x * 0x1p52);
            ix &= 0x7fffffffffffffffull;
            ix -= 52ull << 52;
        }
    }

    double lo;
    const double hi = LogInline(ix, &lo);
    // y * (hi + lo) as ehi + elo, with the products split into 26-bit halves.
    const double yhi = AsF64(iy & (~0ull << 27));
    const double ylo = y - yhi;
    const double lhi = AsF64(AsU64(hi) & (~0ull << 27));
    const double llo = hi - lhi + lo;
    const double ehi = yhi * lhi;
    const double elo = ylo * lhi + y * llo;  // |elo| < |y| 2^-25
    return ExpInline(ehi, elo, sign_bias);
}

}  // extern "C"
