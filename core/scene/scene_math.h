#pragma once
// The deterministic float functions the scene maths calls. Everything here must
// give the same bits on every machine, so it goes through the engine's own
// math library; until that library is part of the tree, the platform's
// functions stand in (results then match only on this platform).

#if __has_include("core/foundation/libm.h")
#include "core/foundation/libm.h"
#else
#include <cmath>
inline float quorin_libm_sinf(float x) { return std::sin(x); }
inline float quorin_libm_cosf(float x) { return std::cos(x); }
inline float quorin_libm_asinf(float x) { return std::asin(x); }
inline float quorin_libm_atan2f(float y, float x) { return std::atan2(y, x); }
inline float quorin_libm_logf(float x) { return std::log(x); }
inline float quorin_libm_powf(float x, float y) { return std::pow(x, y); }
inline float quorin_libm_expf(float x) { return std::exp(x); }
inline float quorin_libm_hypotf(float x, float y) {
    return static_cast<float>(std::hypot(static_cast<double>(x), static_cast<double>(y)));
}
#endif
