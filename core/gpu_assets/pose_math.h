#pragma once
// The few matrix helpers the glTF reader and the posing share. Matrix keeps
// its memory layout: element (r, c) is float 4r + c and p' = M p.

#include <cmath>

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

// Splits M = T · R · S (scale first) into its parts: the scales are the
// column lengths, a mirrored transform mirrors all three; a singular block
// gives the identity rotation.
inline void Decompose(const Matrix& m, Vector3* t, Vector4* q, Vector3* s) {
    *t = {m.m3, m.m7, m.m11};
    float sx = std::sqrt(m.m0 * m.m0 + m.m4 * m.m4 + m.m8 * m.m8);
    float sy = std::sqrt(m.m1 * m.m1 + m.m5 * m.m5 + m.m9 * m.m9);
    float sz = std::sqrt(m.m2 * m.m2 + m.m6 * m.m6 + m.m10 * m.m10);
    const float det = m.m0 * (m.m5 * m.m10 - m.m6 * m.m9) - m.m1 * (m.m4 * m.m10 - m.m6 * m.m8) +
                      m.m2 * (m.m4 * m.m9 - m.m5 * m.m8);
    if (det < 0.0f) {
        sx = -sx;
        sy = -sy;
        sz = -sz;
    }
    *s = {sx, sy, sz};
    if (std::fabs(det) <= 1e-12f || sx == 0.0f || sy == 0.0f || sz == 0.0f) {
        *q = {0, 0, 0, 1};
        return;
    }
    const float r00 = m.m0 / sx, r01 = m.m1 / sy, r02 = m.m2 / sz;
    const float r10 = m.m4 / sx, r11 = m.m5 / sy, r12 = m.m6 / sz;
    const float r20 = m.m8 / sx, r21 = m.m9 / sy, r22 = m.m10 / sz;
    const float trace = r00 + r11 + r22;
    if (trace > 0.0f) {
        const float k = std::sqrt(trace + 1.0f) * 2.0f;
        *q = {(r21 - r12) / k, (r02 - r20) / k, (r10 - r01) / k, 0.25f * k};
    } else if (r00 > r11 && r00 > r22) {
        const float k = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        *q = {0.25f * k, (r01 + r10) / k, (r02 + r20) / k, (r21 - r12) / k};
    } else if (r11 > r22) {
        const float k = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        *q = {(r01 + r10) / k, 0.25f * k, (r12 + r21) / k, (r02 - r20) / k};
    } else {
        const float k = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        *q = {(r02 + r20) / k, (r12 + r21) / k, 0.25f * k, (r10 - r01) / k};
    }
}

}  // namespace quorin::core::pose
