// The expressions below are written in the exact order in which they must be
// rounded; the build forbids contraction into fused multiply-adds, so each
// product and each sum is one float operation.
#include "core/foundation/vec.h"

#include <cmath>

namespace quorin::core::vec {

// Divides the adjugate by the determinant. The twelve 2 x 2 minors are computed once and shared by
// the determinant and all sixteen entries.
Matrix Invert(const Matrix& m) {
    const float e0 = m.m0, e1 = m.m1, e2 = m.m2, e3 = m.m3;
    const float e4 = m.m4, e5 = m.m5, e6 = m.m6, e7 = m.m7;
    const float e8 = m.m8, e9 = m.m9, e10 = m.m10, e11 = m.m11;
    const float e12 = m.m12, e13 = m.m13, e14 = m.m14, e15 = m.m15;

    // 2 x 2 minors of the first two and of the last two columns.
    const float b00 = e0 * e5 - e4 * e1;
    const float b01 = e0 * e9 - e8 * e1;
    const float b02 = e0 * e13 - e12 * e1;
    const float b03 = e4 * e9 - e8 * e5;
    const float b04 = e4 * e13 - e12 * e5;
    const float b05 = e8 * e13 - e12 * e9;
    const float b06 = e2 * e7 - e6 * e3;
    const float b07 = e2 * e11 - e10 * e3;
    const float b08 = e2 * e15 - e14 * e3;
    const float b09 = e6 * e11 - e10 * e7;
    const float b10 = e6 * e15 - e14 * e7;
    const float b11 = e10 * e15 - e14 * e11;

    // Laplace expansion: each minor of the first two columns is multiplied by the complementary
    // minor of the last two.
    const float det = ((((b00 * b11 - b01 * b10) + b02 * b09) + b03 * b08) - b04 * b07) + b05 * b06;
    // One division, then sixteen multiplications; dividing each entry by det instead would round
    // differently. For a diagonal of 2s, det is 16, inv is 0.0625 and m0 becomes 2 * 4 * 0.0625 =
    // 0.5.
    const float inv = 1.0f / det;

    Matrix r;
    // The first eight results combine elements of the first two columns with b06 to b11; the last
    // eight combine the other two columns with b00 to b05.
    r.m0 = ((e5 * b11 - e9 * b10) + e13 * b09) * inv;
    r.m1 = ((-e1 * b11 + e9 * b08) - e13 * b07) * inv;
    r.m2 = ((e1 * b10 - e5 * b08) + e13 * b06) * inv;
    r.m3 = ((-e1 * b09 + e5 * b07) - e9 * b06) * inv;
    r.m4 = ((-e4 * b11 + e8 * b10) - e12 * b09) * inv;
    r.m5 = ((e0 * b11 - e8 * b08) + e12 * b07) * inv;
    r.m6 = ((-e0 * b10 + e4 * b08) - e12 * b06) * inv;
    r.m7 = ((e0 * b09 - e4 * b07) + e8 * b06) * inv;
    r.m8 = ((e7 * b05 - e11 * b04) + e15 * b03) * inv;
    r.m9 = ((-e3 * b05 + e11 * b02) - e15 * b01) * inv;
    r.m10 = ((e3 * b04 - e7 * b02) + e15 * b00) * inv;
    r.m11 = ((-e3 * b03 + e7 * b01) - e11 * b00) * inv;
    r.m12 = ((-e6 * b05 + e10 * b04) - e14 * b03) * inv;
    r.m13 = ((e2 * b05 - e10 * b02) + e14 * b01) * inv;
    r.m14 = ((-e2 * b04 + e6 * b02) - e14 * b00) * inv;
    r.m15 = ((e2 * b03 - e6 * b01) + e10 * b00) * inv;
    return r;
}

void Decompose(const Matrix& m, Vector3* translation, Vector4* rotation, Vector3* scale) {
    const float e0 = m.m0, e1 = m.m1, e2 = m.m2;
    const float e4 = m.m4, e5 = m.m5, e6 = m.m6;
    const float e8 = m.m8, e9 = m.m9, e10 = m.m10;

    *translation = Vector3{m.m3, m.m7, m.m11};

    // Cofactors of the first row, used for the determinant of the upper 3 x 3 block.
    const float a = e5 * e10 - e6 * e9;
    const float b = e6 * e8 - e4 * e10;
    const float c = e4 * e9 - e5 * e8;
    const float det = (e0 * a + e1 * b) + e2 * c;

    // std::sqrt on float is the correctly rounded IEEE square root.
    float sx = std::sqrt((e0 * e0 + e1 * e1) + e2 * e2);
    float sy = std::sqrt((e4 * e4 + e5 * e5) + e6 * e6);
    float sz = std::sqrt((e8 * e8 + e9 * e9) + e10 * e10);
    // Three sign changes make the divided rows a proper rotation again. For the diagonal (-1, 1,
    // 1) the scale is (-1, -1, -1) and the rows become (1, -1, -1), a half turn about x.
    if (det < 0.0f) {
        // A mirrored transform reports the mirror on every axis.
        sx = -sx;
        sy = -sy;
        sz = -sz;
    }
    *scale = Vector3{sx, sy, sz};

    const float abs_det = std::fabs(det);
    const float bound = 0.000001f * (abs_det > 1.0f ? abs_det : 1.0f);
    // Translation and scale are already written at this point. A row of zeros gives det 0 and
    // leaves here, before the divisions by scale below.
    if (abs_det <= bound) {
        *rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }

    const float r00 = e0 / sx, r01 = e1 / sx, r02 = e2 / sx;
    const float r10 = e4 / sy, r11 = e5 / sy, r12 = e6 / sy;
    const float r20 = e8 / sz, r21 = e9 / sz, r22 = e10 / sz;

    // Build the quaternion from its largest component, the best conditioned.
    const float candidates[4] = {
        (r00 + r11) + r22,  // 4w^2 - 1
        (r00 - r11) - r22,  // 4x^2 - 1
        (r11 - r00) - r22,  // 4y^2 - 1
        (r22 - r00) - r11,  // 4z^2 - 1
    };
    // The four candidates sum to zero, so the largest is not negative and, apart from rounding,
    // big is at least 0.5; this keeps the division for k well conditioned. Ties keep the lower
    // index.
    int largest = 0;
    for (int i = 1; i < 4; ++i) {
        if (candidates[i] > candidates[largest]) largest = i;
    }
    const float big = std::sqrt(candidates[largest] + 1.0f) * 0.5f;
    const float k = 0.25f / big;

    // Sums and differences of opposite elements equal four times a product of two components, and
    // k is 1 / (4 * big), so each product yields the other component. The identity gives candidate
    // 3, big 1 and rotation (0, 0, 0, 1).
    switch (largest) {
        case 0:
            *rotation = Vector4{(r21 - r12) * k, (r02 - r20) * k, (r10 - r01) * k, big};
            break;
        case 1:
            *rotation = Vector4{big, (r01 + r10) * k, (r02 + r20) * k, (r21 - r12) * k};
            break;
        case 2:
            *rotation = Vector4{(r01 + r10) * k, big, (r12 + r21) * k, (r02 - r20) * k};
            break;
        default:
            *rotation = Vector4{(r02 + r20) * k, (r21 + r12) * k, big, (r10 - r01) * k};
            break;
    }
}

}  // namespace quorin::core::vec
