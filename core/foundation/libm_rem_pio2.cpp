// Reduction of a double by pi/2 for the trigonometric functions: Cody-Waite
// splits for ordinary sizes and the multi-word product with the bits of 2/pi
// for huge ones (shared with the float reduction in libm_trigf.cpp).
#include <bit>
#include <cstdint>

#include "core/foundation/libm.h"

namespace {

inline uint64_t AsU64(double x) { return std::bit_cast<uint64_t>(x); }
inline double AsF64(uint64_t i) { return std::bit_cast<double>(i); }

// Number of 24-bit terms of the product kept per precision.
const int kInitJk[] = {3, 4, 4};

// 2/pi in 24-bit chunks; enough of them for every finite double.
const int32_t kInvPio2Bits[] = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163,
    0xABDEBB, 0xC561B7, 0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129,
    0xA73EE8, 0x8235F5, 0x2EBB44, 0x84E99C, 0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C,
    0x845F8B, 0xBDF928, 0x3B1FF8, 0x97FFDE, 0x05980F, 0xEF2F11, 0x8B5A0A, 0x6D1F6D, 0x367ECF,
    0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D, 0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7, 0x8A5292,
    0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B, 0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3,
    0x91615E, 0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880, 0x4D7327, 0x310606, 0x1556CA,
    0x73A8C9, 0x60E27B, 0xC08C6B,
};

// pi/2 cut into eight parts of 24 bits each.
const double kPio2Parts[] = {
    0x1.921fb40000000p+0,  0x1.4442d00000000p-24,  0x1.8469880000000p-48,  0x1.8cc5160000000p-72,
    0x1.01b8380000000p-96, 0x1.a252040000000p-120, 0x1.3822280000000p-145, 0x1.9f31d00000000p-169,
};

}  // namespace

extern "C" {

int quorin_libm__rem_pio2_large(double* x, double* y, int e0, int nx, int prec) {
    int32_t jz, jx, jv, jp, jk, carry, n, iq[20], i, j, k, m, q0, ih;
    double z, fw, f[20], fq[20], q[20];

    jk = kInitJk[prec];
    jp = jk;

    // jv indexes the first chunk of 2/pi that matters; q0 is the scale of
    // the product's lowest chunk.
    jx = nx - 1;
    jv = (e0 - 3) / 24;
    if (jv < 0) jv = 0;
    q0 = e0 - 24 * (jv + 1);

    j = jv - jx;
    m = jx + jk;
    for (i = 0; i <= m; i++, j++) f[i] = j < 0 ? 0.0 : double(kInvPio2Bits[j]);

    for (i = 0; i <= jk; i++) {
        for (j = 0, fw = 0.0; j <= jx; j++) fw += x[j] * f[jx + i - j];
        q[i] = fw;
    }

    jz = jk;
recompute:
    // Split q[] into 24-bit integers, most significant last.
    for (i = 0, j = jz, z = q[jz]; j > 0; i++, j--) {
        fw = double(int32_t(0x1p-24 * z));
        iq[i] = int32_t(z - 0x1p24 * fw);
        z = q[j - 1] + fw;
    }

    // n = integer part modulo 8.
    z = quorin_libm_scalbn(z, q0);
    z -= 8.0 * quorin_libm_floor(z * 0.125);
    n = int32_t(z);
    z -= double(n);
    ih = 0;
    if (q0 > 0) {
        i = iq[jz - 1] >> (24 - q0);
        n += i;
        iq[jz - 1] -= i << (24 - q0);
        ih = iq[jz - 1] >> (23 - q0);
    } else if (q0 == 0) {
        ih = iq[jz - 1] >> 23;
    } else if (z >= 0.5) {
        ih = 2;
    }

    if (ih > 0) {
        // The fraction is above one half: take 1 - fraction.
        n += 1;
        carry = 0;
        for (i = 0; i < jz; i++) {
            j = iq[i];
            if (carry == 0) {
                if (j != 0) {
                    carry = 1;
                    iq[i] = 0x1000000 - j;
                }
            } else {
                iq[i] = 0xffffff - j;
            }
        }
        if (q0 > 0) {
            switch (q0) {
                case 1:
                    iq[jz - 1] &= 0x7fffff;
                    break;
                case 2:
                    iq[jz - 1] &= 0x3fffff;
                    break;
            }
        }
        if (ih == 2) {
            z = 1.0 - z;
            if (carry != 0) z -= quorin_libm_scalbn(1.0, q0);
        }
    }

    // A fraction that cancelled to zero needs more chunks of 2/pi.
    if (z == 0) {
        j = 0;
        for (i = jz - 1; i >= jk; i--) j |= iq[i];
        if (j == 0) {
            for (k = 1; iq[jk - k] == 0; k++) {
            }
            for (i = jz + 1; i <= jz + k; i++) {
                f[jx + i] = double(kInvPio2Bits[jv + i]);
                for (j = 0, fw = 0.0; j <= jx; j++) fw += x[j] * f[jx + i - j];
                q[i] = fw;
            }
            jz += k;
            goto recompute;
        }
    }

    // Drop zero chunks, or split the last one when it holds more than 24 bits.
    if (z == 0.0) {
        jz -= 1;
        q0 -= 24;
        while (iq[jz] == 0) {
            jz--;
            q0 -= 24;
        }
    } else {
        z = quorin_libm_scalbn(z, -q0);
        if (z >= 0x1p24) {
            fw = double(int32_t(0x1p-24 * z));
            iq[jz] = int32_t(z - 0x1p24 * fw);
            jz += 1;
            q0 += 24;
            iq[jz] = int32_t(fw);
        } else {
            iq[jz] = int32_t(z);
        }
    }

    fw = quorin_libm_scalbn(1.0, q0);
    for (i = jz; i >= 0; i--) {
        q[i] = fw * double(iq[i]);
        fw *= 0x1p-24;
    }

    // fq = pi/2 * fraction, term by term.
    for (i = jz; i >= 0; i--) {
        for (fw = 0.0, k = 0; k <= jp && k <= jz - i; k++) fw += kPio2Parts[k] * q[i + k];
        fq[jz - i] = fw;
    }

    switch (prec) {
        case 0:
            fw = 0.0;
            for (i = jz; i >= 0; i--) fw += fq[i];
            y[0] = ih == 0 ? fw : -fw;
            break;
        case 1:
        case 2:
            fw = 0.0;
            for (i = jz; i >= 0; i--) fw += fq[i];
            y[0] = ih == 0 ? fw : -fw;
            fw = fq[0] - fw;
            for (i = 1; i <= jz; i++) fw += fq[i];
            y[1] = ih == 0 ? fw : -fw;
            break;
    }
    return n & 7;
}

int quorin_libm__rem_pio2(double x, double* y) {
    const double toint = 1.5 * 0x1p52;
    const double pio4 = 0x1.921fb54442d18p-1;
    const double invpio2 = 0x1.45f306dc9c883p-1;
    const double pio2_1 = 0x1.921fb54400000p+0;    // first 33 bits of pi/2
    const double pio2_1t = 0x1.0b4611a626331p-34;  // pi/2 - pio2_1
    const double pio2_2 = 0x1.0b4611a600000p-34;   // next 33 bits
    const double pio2_2t = 0x1.3198a2e037073p-69;  // pi/2 - (pio2_1 + pio2_2)
    const double pio2_3 = 0x1.3198a2e000000p-69;   // next 33 bits
    const double pio2_3t = 0x1.b839a252049c1p-104;

    uint64_t u = AsU64(x);
    double z, w, t, r, fn;
    double tx[3], ty[2];
    const int sign = int(u >> 63);
    const uint32_t ix = uint32_t(u >> 32) & 0x7fffffff;
    int n, ex, ey, i;

    if (ix <= 0x400f6a7a) {                          // |x| ~<= 5pi/4
        if ((ix & 0xfffff) == 0x921fb) goto medium;  // ~pi/2 or ~pi: cancellation
        if (ix <= 0x4002d97c) {                      // |x| ~<= 3pi/4
            if (!sign) {
                z = x - pio2_1;
                y[0] = z - pio2_1t;
                y[1] = (z - y[0]) - pio2_1t;
                return 1;
            }
            z = x + pio2_1;
            y[0] = z + pio2_1t;
            y[1] = (z - y[0]) + pio2_1t;
            return -1;
        }
        if (!sign) {
            z = x - 2 * pio2_1;
            y[0] = z - 2 * pio2_1t;
            y[1] = (z - y[0]) - 2 * pio2_1t;
            return 2;
        }
        z = x + 2 * pio2_1;
        y[0] = z + 2 * pio2_1t;
        y[1] = (z - y[0]) + 2 * pio2_1t;
        return -2;
    }
    if (ix <= 0x401c463b) {                     // |x| ~<= 9pi/4
        if (ix <= 0x4015fdbc) {                 // |x| ~<= 7pi/4
            if (ix == 0x4012d97c) goto medium;  // ~3pi/2
            if (!sign) {
                z = x - 3 * pio2_1;
                y[0] = z - 3 * pio2_1t;
                y[1] = (z - y[0]) - 3 * pio2_1t;
                return 3;
            }
            z = x + 3 * pio2_1;
            y[0] = z + 3 * pio2_1t;
            y[1] = (z - y[0]) + 3 * pio2_1t;
            return -3;
        }
        if (ix == 0x401921fb) goto medium;  // ~2pi
        if (!sign) {
            z = x - 4 * pio2_1;
            y[0] = z - 4 * pio2_1t;
            y[1] = (z - y[0]) - 4 * pio2_1t;
            return 4;
        }
        z = x + 4 * pio2_1;
        y[0] = z + 4 * pio2_1t;
        y[1] = (z - y[0]) + 4 * pio2_1t;
        return -4;
    }
    if (ix < 0x413921fb) {  // |x| ~< 2^20 pi/2
    medium:
        fn = x * invpio2 + toint - toint;  // rint(x / (pi/2))
        n = int32_t(fn);
        r = x - fn * pio2_1;
        w = fn * pio2_1t;
        // Only other rounding modes land outside [-pi/4, pi/4]; kept for parity.
        if (r - w < -pio4) {
            n--;
            fn--;
            r = x - fn * pio2_1;
            w = fn * pio2_1t;
        } else if (r - w > pio4) {
            n++;
            fn++;
            r = x - fn * pio2_1;
            w = fn * pio2_1t;
        }
        y[0] = r - w;
        ey = int(AsU64(y[0]) >> 52 & 0x7ff);
        ex = int(ix >> 20);
        if (ex - ey > 16) {  // second round, good to 118 bits
            t = r;
            w = fn * pio2_2;
            r = t - w;
            w = fn * pio2_2t - ((t - r) - w);
            y[0] = r - w;
            ey = int(AsU64(y[0]) >> 52 & 0x7ff);
            if (ex - ey > 49) {  // third round, good to 151 bits
                t = r;
                w = fn * pio2_3;
                r = t - w;
                w = fn * pio2_3t - ((t - r) - w);
                y[0] = r - w;
            }
        }
        y[1] = (r - y[0]) - w;
        return n;
    }
    if (ix >= 0x7ff00000) {  // inf or NaN
        y[0] = y[1] = x - x;
        return 0;
    }
    // Cut |x| into three 24-bit chunks scaled so that the first is in [2^23, 2^24).
    u = AsU64(x);
    u &= ~0ull >> 12;
    u |= uint64_t(0x3ff + 23) << 52;
    z = AsF64(u);
    for (i = 0; i < 2; i++) {
        tx[i] = double(int32_t(z));
        z = (z - tx[i]) * 0x1p24;
    }
    tx[i] = z;
    while (tx[i] == 0.0) i--;
    n = quorin_libm__rem_pio2_large(tx, ty, int(ix >> 20) - (0x3ff + 23), i + 1, 1);
    if (sign) {
        y[0] = -ty[0];
        y[1] = -ty[1];
        return -n;
    }
    y[0] = ty[0];
    y[1] = ty[1];
    return n;
}

}  // extern "C"
