#pragma once
// Elementary functions whose results are the same bits on every machine and
// with every build. Simulation, physics, terrain, scripts, audio decoding and
// the model-import math hooks call these instead of <cmath>, so that canonical
// state hashes compare equal between the editor, the game and the servers.
//
// Each function reproduces, bit for bit, the portable C implementation of the
// musl 1.2 library in strict binary64/binary32 arithmetic (round to nearest,
// subnormals kept, no fused multiply-add). The build keeps -ffp-contract=off
// for that reason. All functions are pure and safe from any thread; none sets
// errno. Plain C linkage, so that C libraries can be pointed at them.
//
// Start reading at the public functions below; the kernels and tables after
// them are exposed because the functions of one family share them.

#include <cstdint>

extern "C" {

// --- Double precision -------------------------------------------------------

double quorin_libm_acos(double x);
double quorin_libm_asin(double x);
double quorin_libm_atan(double x);
double quorin_libm_atan2(double y, double x);
double quorin_libm_cos(double x);
double quorin_libm_sin(double x);
double quorin_libm_tan(double x);
double quorin_libm_pow(double x, double y);
// Correctly rounded, computed in integer arithmetic.
double quorin_libm_sqrt(double x);
double quorin_libm_fabs(double x);
double quorin_libm_floor(double x);
// x * 2^n without intermediate overflow or double rounding.
double quorin_libm_scalbn(double x, int n);

// --- Single precision -------------------------------------------------------

float quorin_libm_acosf(float x);
float quorin_libm_asinf(float x);
float quorin_libm_atanf(float x);
float quorin_libm_atan2f(float y, float x);
float quorin_libm_cosf(float x);
float quorin_libm_sinf(float x);
float quorin_libm_tanf(float x);
float quorin_libm_expf(float x);
float quorin_libm_logf(float x);
float quorin_libm_powf(float x, float y);
// Correctly rounded, computed in integer arithmetic.
float quorin_libm_sqrtf(float x);
float quorin_libm_fabsf(float x);
float quorin_libm_hypotf(float x, float y);

// --- Kernels ----------------------------------------------------------------

// Kernels on [-pi/4, pi/4]; the argument is the head x and tail y of a
// reduced value. iy == 0 says the tail is zero; odd selects -1/tan.
double quorin_libm__sin(double x, double y, int iy);
double quorin_libm__cos(double x, double y);
double quorin_libm__tan(double x, double y, int odd);
// Single-precision kernels evaluated in double and rounded once at the end.
float quorin_libm__sindf(double x);
float quorin_libm__cosdf(double x);
float quorin_libm__tandf(double x, int odd);
// Reduces x by pi/2: returns the quadrant and writes y[0] + y[1] = remainder.
int quorin_libm__rem_pio2(double x, double* y);
// Reduces a float by pi/2 into one double.
int quorin_libm__rem_pio2f(float x, double* y);
// Reduction of huge arguments given as 24-bit chunks x[0..nx-1] scaled by
// 2^e0; prec 0 writes y[0] only, 1 and 2 write head and tail.
int quorin_libm__rem_pio2_large(double* x, double* y, int e0, int nx, int prec);

// --- Error results ----------------------------------------------------------

double quorin_libm__math_invalid(double x);
float quorin_libm__math_invalidf(float x);
float quorin_libm__math_divzerof(uint32_t sign);
double quorin_libm__math_xflow(uint32_t sign, double y);
float quorin_libm__math_xflowf(uint32_t sign, float y);
double quorin_libm__math_oflow(uint32_t sign);
double quorin_libm__math_uflow(uint32_t sign);
float quorin_libm__math_oflowf(uint32_t sign);
float quorin_libm__math_uflowf(uint32_t sign);

// --- Constant tables --------------------------------------------------------

struct quorin_libm_exp_data {
    double invln2N;
    double shift;
    double negln2hiN;
    double negln2loN;
    double poly[4];  // the last four coefficients
    double exp2_shift;
    double exp2_poly[5];
    uint64_t tab[2 * 128];  // pairs of tail and scaled 2^(i/128) bits
};

struct quorin_libm_exp2f_data {
    uint64_t tab[32];  // 2^(i/32) bits, exponent bias removed
    double shift_scaled;
    double poly[3];
    double shift;
    double invln2_scaled;
    double poly_scaled[3];
};

struct quorin_libm_logf_data {
    struct {
        double invc, logc;
    } tab[16];
    double ln2;
    double poly[3];  // the first coefficient is 1
};

struct quorin_libm_pow_log_data {
    double ln2hi;
    double ln2lo;
    double poly[7];  // the first coefficient is 1
    struct {
        double invc, pad, logc, logctail;  // pad is unused; keeps the stride a power of two
    } tab[128];
};

struct quorin_libm_powf_log2_data {
    struct {
        double invc, logc;
    } tab[16];
    double poly[5];
};

extern const quorin_libm_exp_data quorin_libm__exp_data;
extern const quorin_libm_exp2f_data quorin_libm__exp2f_data;
extern const quorin_libm_logf_data quorin_libm__logf_data;
extern const quorin_libm_pow_log_data quorin_libm__pow_log_data;
extern const quorin_libm_powf_log2_data quorin_libm__powf_log2_data;
// 16-bit estimates of 1/sqrt(m): index 0..63 covers m in [2, 4), 64..127 m in [1, 2).
extern const uint16_t quorin_libm__rsqrt_tab[128];

}  // extern "C"
