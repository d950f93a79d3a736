/* Reference bits for the deterministic math suite.
 *
 * Built statically against musl and run at build time. For every function it
 * evaluates musl's own implementation over special values (zeros, infinities,
 * NaNs, subnormals, range-reduction boundaries, huge arguments, integer and
 * half-integer exponents for pow) and over random inputs spread across the
 * exponent range, and writes inputs and result bits to one binary file that
 * libm_test.cpp replays against our functions.
 *
 * File layout (little-endian): the 8 bytes "QLIBMREF", then blocks of
 *   u8 name length, name, u8 kind, u32 record count, records
 * where a record holds the input bits then the result bits:
 *   kind 1: u64 x, u64 r          kind 2: u64 x, u64 y, u64 r
 *   kind 3: u64 x, i32 n, u64 r   kind 4: u32 x, u32 r
 *   kind 5: u32 x, u32 y, u32 r
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { KIND_D1 = 1, KIND_D2 = 2, KIND_DI = 3, KIND_F1 = 4, KIND_F2 = 5 };

static FILE* out;

static void put(const void* p, size_t n) {
    if (fwrite(p, 1, n, out) != n) {
        fprintf(stderr, "libm_oracle: escrita falhou\n");
        exit(1);
    }
}

static uint64_t du(double x) {
    uint64_t i;
    memcpy(&i, &x, 8);
    return i;
}
static double ud(uint64_t i) {
    double x;
    memcpy(&x, &i, 8);
    return x;
}
static uint32_t fu(float x) {
    uint32_t i;
    memcpy(&i, &x, 4);
    return i;
}
static float uf(uint32_t i) {
    float x;
    memcpy(&x, &i, 4);
    return x;
}

/* splitmix64 with a fixed seed: the same inputs on every run. */
static uint64_t rng_state = 0x51a7e5eedULL;
static uint64_t rnd(void) {
    uint64_t z = (rng_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

/* Random double with a uniformly chosen binary exponent in [elo, ehi]. */
static double rnd_d(int elo, int ehi, int allow_negative) {
    uint64_t r = rnd();
    int e = elo + (int)(rnd() % (uint64_t)(ehi - elo + 1));
    uint64_t bits = ((uint64_t)(e + 1023) << 52) | (r & 0xfffffffffffffULL);
    if (allow_negative && (r >> 63)) bits |= 1ULL << 63;
    return ud(bits);
}

static float rnd_f(int elo, int ehi, int allow_negative) {
    uint64_t r = rnd();
    int e = elo + (int)(rnd() % (uint64_t)(ehi - elo + 1));
    uint32_t bits = ((uint32_t)(e + 127) << 23) | (uint32_t)(r & 0x7fffff);
    if (allow_negative && (r >> 63)) bits |= 1u << 31;
    return uf(bits);
}

/* Any bit pattern at all: every exponent, subnormals, infinities and NaNs. */
static double rnd_any_d(void) { return ud(rnd()); }
static float rnd_any_f(void) { return uf((uint32_t)rnd()); }

/* ---- special values ---------------------------------------------------- */

#define MAX_SPECIALS 512
static double sd[MAX_SPECIALS];
static int nsd;
static float sf[MAX_SPECIALS];
static int nsf;

static void add_d(double x) {
    if (nsd + 2 <= MAX_SPECIALS) {
        sd[nsd++] = x;
        sd[nsd++] = -x;
    }
}
static void add_d_near(double x) {
    add_d(x);
    add_d(nextafter(x, INFINITY));
    add_d(nextafter(x, 0));
}
static void add_f(float x) {
    if (nsf + 2 <= MAX_SPECIALS) {
        sf[nsf++] = x;
        sf[nsf++] = -x;
    }
}
static void add_f_near(float x) {
    add_f(x);
    add_f(nextafterf(x, INFINITY));
    add_f(nextafterf(x, 0));
}

static void make_specials(void) {
    const double pio2 = 1.5707963267948966;
    int k;
    add_d(0.0);
    add_d(INFINITY);
    add_d(NAN);
    add_d(ud(0x7ff0000000000001ULL)); /* signalling NaN */
    add_d(ud(0x7ff8000000012345ULL)); /* NaN with a payload */
    add_d(ud(1));
    add_d(ud(0x000fffffffffffffULL));
    add_d(0x1p-1022);
    add_d(0x1.8p-1060);
    add_d(1.7976931348623157e308);
    add_d_near(1.0);
    add_d_near(0.5);
    add_d_near(2.0);
    add_d(0.25);
    add_d(1.5);
    add_d(3.0);
    add_d(0.975);
    add_d(0.4375);
    add_d(0.6875);
    add_d(1.1875);
    add_d(2.4375);
    add_d(0x1p-26);
    add_d(0x1p-27);
    add_d(0x1p-57);
    add_d(0x1p-65);
    add_d(0x1p63);
    add_d(0x1p66);
    add_d(1e22);
    add_d(1e300);
    add_d(ldexp(6381956970095103.0, 797)); /* the double closest to a multiple of pi/2 */
    add_d(0x1p1023);
    add_d(0x1p20 * pio2);
    add_d(0x1p28 * pio2);
    add_d(0x1p52);
    add_d(0x1p53);
    add_d(123456789.0);
    add_d(1e-300);
    add_d(709.0);
    add_d(745.0);
    for (k = 1; k <= 12; k++) add_d_near(k * pio2);
    add_d_near(pio2 / 2);
    add_d_near(3 * pio2 / 2 + pio2 / 2);
    add_d(1.0 / 3);
    add_d(10.5);
    add_d(1e10);
    add_d(1e-10);
    add_d(8.0);
    add_d(0.1);

    add_f(0.0f);
    add_f(INFINITY);
    add_f(NAN);
    add_f(uf(0x7f800001u));
    add_f(uf(0x7fc12345u));
    add_f(uf(1));
    add_f(uf(0x007fffffu));
    add_f(0x1p-126f);
    add_f(3.4028235e38f);
    add_f_near(1.0f);
    add_f_near(0.5f);
    add_f_near(2.0f);
    add_f(0.25f);
    add_f(1.5f);
    add_f(3.0f);
    add_f(0.4375f);
    add_f(0.6875f);
    add_f(1.1875f);
    add_f(2.4375f);
    add_f(0x1p-12f);
    add_f(0x1p-13f);
    add_f(0x1p-26f);
    add_f(0x1p26f);
    add_f(0x1p28f * 1.5707964f);
    add_f(1e22f);
    add_f(1e30f);
    add_f(0x1p127f);
    add_f(123456.0f);
    add_f(1e-30f);
    add_f(0.1f);
    for (k = 1; k <= 12; k++) add_f_near((float)(k * pio2));
    add_f_near(0x1.62e42ep6f);
    add_f_near(0x1.9fe368p6f);
    add_f(88.0f);
    add_f(89.0f);
    add_f(104.0f);
    add_f(1.0f / 3);
    add_f(10.5f);
    add_f(8.0f);
    add_f(126.0f);
    add_f(150.0f);
}

/* ---- block writers ----------------------------------------------------- */

static void header(const char* name, int kind, uint32_t count) {
    uint8_t len = (uint8_t)strlen(name), k = (uint8_t)kind;
    put(&len, 1);
    put(name, len);
    put(&k, 1);
    put(&count, 4);
}

typedef double (*fd1)(double);
typedef double (*fd2)(double, double);
typedef float (*ff1)(float);
typedef float (*ff2)(float, float);

/* Domain of the second half of the random inputs: binary exponents in
 * [elo, ehi] (the first half is any bit pattern at all). */
/* Values a few ulps from k pi/2, where the reduction cancels the most. */
static double near_pio2_d(void) {
    double k = (double)(rnd() % (1u << (1 + rnd() % 30)));
    double x = k * 1.5707963267948966;
    int steps = (int)(rnd() % 5);
    while (steps-- > 0) x = nextafter(x, (rnd() & 1) ? INFINITY : -INFINITY);
    return (rnd() & 1) ? -x : x;
}

static float near_pio2_f(void) {
    float x = (float)((double)(rnd() % (1u << (1 + rnd() % 30))) * 1.5707963267948966);
    int steps = (int)(rnd() % 5);
    while (steps-- > 0) x = nextafterf(x, (rnd() & 1) ? INFINITY : -INFINITY);
    return (rnd() & 1) ? -x : x;
}

/* Trigonometric functions get a third of their inputs near k pi/2. */
static int trig_mode;

static void emit_d1(const char* name, fd1 f, int elo, int ehi, uint32_t nrandom) {
    uint32_t i;
    header(name, KIND_D1, (uint32_t)nsd + nrandom);
    for (i = 0; i < (uint32_t)nsd + nrandom; i++) {
        double x;
        uint64_t rec[2];
        if (i < (uint32_t)nsd)
            x = sd[i];
        else if (trig_mode && i % 3 == 0)
            x = near_pio2_d();
        else if (i % 2)
            x = rnd_any_d();
        else
            x = rnd_d(elo, ehi, 1);
        rec[0] = du(x);
        rec[1] = du(f(x));
        put(rec, sizeof rec);
    }
}

static void emit_f1(const char* name, ff1 f, int elo, int ehi, uint32_t nrandom) {
    uint32_t i;
    header(name, KIND_F1, (uint32_t)nsf + nrandom);
    for (i = 0; i < (uint32_t)nsf + nrandom; i++) {
        float x;
        uint32_t rec[2];
        if (i < (uint32_t)nsf)
            x = sf[i];
        else if (trig_mode && i % 3 == 0)
            x = near_pio2_f();
        else if (i % 2)
            x = rnd_any_f();
        else
            x = rnd_f(elo, ehi, 1);
        rec[0] = fu(x);
        rec[1] = fu(f(x));
        put(rec, sizeof rec);
    }
}

/* pow-like inputs: x from [xlo, xhi] exponents, y either random in [ylo, yhi]
 * exponents, an integer or a half-integer. */
/* A y that puts x^y near the overflow threshold or in the subnormal range,
 * or 0 when log2(x) is too small to aim with. */
static double aim_y_d(double x) {
    double l = log2(fabs(x)), t;
    if (fabs(l) < 1e-3 || !isfinite(l)) return 0;
    t = (rnd() & 1) ? -1022.0 - (double)(rnd() % 60000) / 1000.0
                    : 1020.0 + (double)(rnd() % 8000) / 1000.0;
    return t / l;
}

static float aim_y_f(float x) {
    double l = log2(fabs((double)x)), t;
    if (fabs(l) < 1e-3 || !isfinite(l)) return 0;
    t = (rnd() & 1) ? -126.0 - (double)(rnd() % 30000) / 1000.0
                    : 125.0 + (double)(rnd() % 5000) / 1000.0;
    return (float)(t / l);
}

static double pick_y_d(int ylo, int yhi) {
    switch (rnd() % 4) {
        case 0:
            return (double)((int64_t)(rnd() % 4001) - 2000);
        case 1:
            return (double)((int64_t)(rnd() % 401) - 200) + 0.5;
        default:
            return rnd_d(ylo, yhi, 1);
    }
}

static void emit_d2(const char* name, fd2 f, int xlo, int xhi, int ylo, int yhi, int pow_like,
                    uint32_t nrandom) {
    uint32_t i, n = (uint32_t)(nsd * nsd) + nrandom;
    header(name, KIND_D2, n);
    for (i = 0; i < n; i++) {
        double x, y;
        uint64_t rec[3];
        if (i < (uint32_t)(nsd * nsd)) {
            x = sd[i / nsd];
            y = sd[i % nsd];
        } else if (i % 4 == 0) {
            x = rnd_any_d();
            y = rnd_any_d();
        } else {
            x = rnd_d(xlo, xhi, 1);
            y = pow_like ? pick_y_d(ylo, yhi) : rnd_d(ylo, yhi, 1);
            if (pow_like && i % 4 == 1) {
                x = fabs(x);
                y = aim_y_d(x);
            }
        }
        rec[0] = du(x);
        rec[1] = du(y);
        rec[2] = du(f(x, y));
        put(rec, sizeof rec);
    }
}

static float pick_y_f(int ylo, int yhi) {
    switch (rnd() % 4) {
        case 0:
            return (float)((int32_t)(rnd() % 401) - 200);
        case 1:
            return (float)((int32_t)(rnd() % 101) - 50) + 0.5f;
        default:
            return rnd_f(ylo, yhi, 1);
    }
}

static void emit_f2(const char* name, ff2 f, int xlo, int xhi, int ylo, int yhi, int pow_like,
                    uint32_t nrandom) {
    uint32_t i, n = (uint32_t)(nsf * nsf) + nrandom;
    header(name, KIND_F2, n);
    for (i = 0; i < n; i++) {
        float x, y;
        uint32_t rec[3];
        if (i < (uint32_t)(nsf * nsf)) {
            x = sf[i / nsf];
            y = sf[i % nsf];
        } else if (i % 4 == 0) {
            x = rnd_any_f();
            y = rnd_any_f();
        } else {
            x = rnd_f(xlo, xhi, 1);
            y = pow_like ? pick_y_f(ylo, yhi) : rnd_f(ylo, yhi, 1);
            if (pow_like && i % 4 == 1) {
                x = fabsf(x);
                y = aim_y_f(x);
            }
        }
        rec[0] = fu(x);
        rec[1] = fu(y);
        rec[2] = fu(f(x, y));
        put(rec, sizeof rec);
    }
}

static void emit_scalbn(uint32_t nrandom) {
    static const int ns[] = {0,     1,     -1,     52,      -52,        1023,           1024,
                             -1022, -1023, -1074,  -1075,   2046,       2100,           -2100,
                             3000,  -3000, 100000, -100000, 2147483647, -2147483647 - 1};
    const uint32_t nn = sizeof ns / sizeof ns[0];
    uint32_t i, n = (uint32_t)nsd * nn + nrandom;
    header("scalbn", KIND_DI, n);
    for (i = 0; i < n; i++) {
        double x;
        int32_t e;
        uint64_t r;
        if (i < (uint32_t)nsd * nn) {
            x = sd[i / nn];
            e = ns[i % nn];
        } else {
            x = (i % 2) ? rnd_any_d() : rnd_d(-1074, 1023, 1);
            e = (int32_t)(rnd() % 4401) - 2200;
        }
        r = du(scalbn(x, e));
        {
            uint64_t xb = du(x);
            put(&xb, 8);
            put(&e, 4);
            put(&r, 8);
        }
    }
}

int main(int argc, char** argv) {
    const uint32_t N1 = 200000, N2 = 300000;
    if (argc != 2) {
        fprintf(stderr, "uso: libm_oracle <arquivo de saida>\n");
        return 2;
    }
    out = fopen(argv[1], "wb");
    if (!out) {
        fprintf(stderr, "libm_oracle: nao foi possivel criar %s\n", argv[1]);
        return 1;
    }
    make_specials();
    put("QLIBMREF", 8);

    emit_d1("acos", acos, -30, 0, N1);
    emit_d1("asin", asin, -30, 0, N1);
    emit_d1("atan", atan, -30, 70, N1);
    trig_mode = 1;
    emit_d1("cos", cos, -30, 40, N1);
    emit_d1("sin", sin, -30, 40, N1);
    emit_d1("tan", tan, -30, 40, N1);
    trig_mode = 0;
    emit_d1("sqrt", sqrt, -1074, 1023, N1);
    emit_d1("fabs", fabs, -1074, 1023, N1 / 4);
    emit_d1("floor", floor, -10, 60, N1);
    emit_scalbn(N1);
    emit_d2("atan2", atan2, -40, 40, -40, 40, 0, N2);
    emit_d2("pow", pow, -20, 20, -12, 12, 1, N2);

    emit_f1("acosf", acosf, -20, 0, N1);
    emit_f1("asinf", asinf, -20, 0, N1);
    emit_f1("atanf", atanf, -20, 30, N1);
    trig_mode = 1;
    emit_f1("cosf", cosf, -20, 40, N1);
    emit_f1("sinf", sinf, -20, 40, N1);
    emit_f1("tanf", tanf, -20, 40, N1);
    trig_mode = 0;
    emit_f1("expf", expf, -30, 7, N1);
    emit_f1("logf", logf, -149, 127, N1);
    emit_f1("sqrtf", sqrtf, -149, 127, N1);
    emit_f1("fabsf", fabsf, -149, 127, N1 / 4);
    emit_f2("atan2f", atan2f, -30, 30, -30, 30, 0, N2);
    emit_f2("powf", powf, -10, 10, -8, 8, 1, N2);
    emit_f2("hypotf", hypotf, -140, 127, -140, 127, 0, N2);

    if (fclose(out) != 0) {
        fprintf(stderr, "libm_oracle: escrita de %s falhou\n", argv[1]);
        return 1;
    }
    return 0;
}
