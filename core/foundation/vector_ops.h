#pragma once
// The small Vector3 operations that the renderer, the scene, the runtime and
// the GPU assets need everywhere, written once. Single precision with every
// sum in a fixed order, so the results are the same bits on every machine.

#include <cmath>

#include "core/foundation/math_types.h"

namespace quorin::core::vector_ops {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDegreesToRadians = 0.017453292f;

inline Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 Scale(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace quorin::core::vector_ops
