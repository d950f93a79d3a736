#pragma once
// The few matrix helpers the glTF reader and the posing share. Matrix keeps
// its memory layout: element (r, c) is float 4r + c and p' = M p.

#include "core/foundation/math_types.h"

namespace quorin::core::pose {

inline Matrix Identity() { return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

inline float At(const Matrix& m, int r, int c) { return (&m.m0)[4 * r + c]; }
inline float& At(Matrix& m, int r, int c) { return (&m.m0)[4 * r + c]; }

// a · b: b applies first.
inline Matrix Mul(const Matrix& a, const Matrix& b) {
    Matrix out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += At(a, r, k) * At(b, k, c);
            At(out, r, c) = sum;
        }
    }
    return out;
}

// Scale first, then the rotation (quaternion x, y, z, w), then the translation.
inline Matrix FromTrs(const Vector3& t, const Vector4& q, const Vector3& s) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix m = Identity();
    const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const float sc[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) At(m, i, j) = r[i][j] * sc[j];
    }
    m.m3 = t.x;
    m.m7 = t.y;
    m.m11 = t.z;
    return m;
}

inline Vector3 Point(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

inline Vector3 Direction(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z, m.m4 * p.x + m.m5 * p.y + m.m6 * p.z,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z};
}

}  // namespace quorin::core::pose
