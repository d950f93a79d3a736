#include "core/foundation/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using quorin::core::vec::Decompose;
using quorin::core::vec::Invert;

float& At(Matrix& m, int row, int col) { return (&m.m0)[row * 4 + col]; }
float At(const Matrix& m, int row, int col) { return (&m.m0)[row * 4 + col]; }

Matrix Identity() {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    return m;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += double(At(a, i, k)) * At(b, k, j);
            At(r, i, j) = float(sum);
        }
    return r;
}

// Rotation matrix of a unit quaternion, for points as column vectors.
Matrix FromQuaternion(double x, double y, double z, double w) {
    Matrix m = Identity();
    At(m, 0, 0) = float(1 - 2 * (y * y + z * z));
    At(m, 0, 1) = float(2 * (x * y - z * w));
    At(m, 0, 2) = float(2 * (x * z + y * w));
    At(m, 1, 0) = float(2 * (x * y + z * w));
    At(m, 1, 1) = float(1 - 2 * (x * x + z * z));
    At(m, 1, 2) = float(2 * (y * z - x * w));
    At(m, 2, 0) = float(2 * (x * z - y * w));
    At(m, 2, 1) = float(2 * (y * z + x * w));
    At(m, 2, 2) = float(1 - 2 * (x * x + y * y));
    return m;
}

void ExpectMatrixEq(const Matrix& got, const Matrix& want) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ((&got.m0)[i], (&want.m0)[i]) << "elemento " << i;
}

TEST(VecInvert, IdentityAndExactlyInvertibleTransforms) {
    ExpectMatrixEq(Invert(Identity()), Identity());

    // Scale by powers of two and translate: every step is exact in float, and
    // the inverse translation must land in floats 3, 7 and 11.
    Matrix m = Identity();
    m.m0 = 2.0f;
    m.m5 = 4.0f;
    m.m10 = 0.5f;
    m.m3 = 8.0f;
    m.m7 = -4.0f;
    m.m11 = 2.0f;
    Matrix want = Identity();
    want.m0 = 0.5f;
    want.m5 = 0.25f;
    want.m10 = 2.0f;
    want.m3 = -4.0f;
    want.m7 = 1.0f;
    want.m11 = -4.0f;
    ExpectMatrixEq(Invert(m), want);
}

TEST(VecInvert, SingularMatrixGivesNonFiniteElements) {
    Matrix m = Identity();
    m.m5 = 0.0f;  // second row all zero
    const Matrix inv = Invert(m);
    bool non_finite = false;
    for (int i = 0; i < 16; ++i) non_finite = non_finite || !std::isfinite((&inv.m0)[i]);
    EXPECT_TRUE(non_finite);
    const Matrix zero_inv = Invert(Matrix{});
    EXPECT_TRUE(std::isnan(zero_inv.m0));
}

TEST(VecInvert, ProductWithRandomWellConditionedMatrixIsIdentity) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> small(-0.3f, 0.3f);
    for (int trial = 0; trial < 200; ++trial) {
        Matrix m = Identity();
        for (int i = 0; i < 16; ++i) (&m.m0)[i] += small(random);
        const Matrix inv = Invert(m);
        const Matrix product = Multiply(m, inv);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(At(product, i, j), i == j ? 1.0f : 0.0f, 2e-5f);
        // Same input, same bits: the evaluation order is fixed.
        ExpectMatrixEq(Invert(m), inv);
    }
}

struct Decomposed {
    Vector3 translation, scale;
    Vector4 rotation;
};

Decomposed DecomposeAll(const Matrix& m) {
    Decomposed d;
    Decompose(m, &d.translation, &d.rotation, &d.scale);
    return d;
}

TEST(VecDecompose, TranslationRotationUniformScale) {
    const double len = std::sqrt(0.1 * 0.1 + 0.7 * 0.7 + 0.2 * 0.2 + 0.676 * 0.676);
    const double qx = 0.1 / len, qy = -0.7 / len, qz = 0.2 / len, qw = 0.676 / len;
    Matrix m = FromQuaternion(qx, qy, qz, qw);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) At(m, r, c) *= 2.0f;
    m.m3 = 5.0f;
    m.m7 = 6.0f;
    m.m11 = 7.0f;

    const Decomposed d = DecomposeAll(m);
    EXPECT_EQ(d.translation.x, 5.0f);
    EXPECT_EQ(d.translation.y, 6.0f);
    EXPECT_EQ(d.translation.z, 7.0f);
    EXPECT_NEAR(d.scale.x, 2.0f, 1e-6f);
    EXPECT_NEAR(d.scale.y, 2.0f, 1e-6f);
    EXPECT_NEAR(d.scale.z, 2.0f, 1e-6f);
    // The largest component here is y, returned positive: the quaternion comes
    // out negated, which is the same rotation.
    EXPECT_NEAR(d.rotation.x, -qx, 1e-6);
    EXPECT_NEAR(d.rotation.y, -qy, 1e-6);
    EXPECT_NEAR(d.rotation.z, -qz, 1e-6);
    EXPECT_NEAR(d.rotation.w, -qw, 1e-6);
}

TEST(VecDecompose, ScaleIsTheRowLengths) {
    const double s = std::sqrt(0.5);
    const Matrix rotation = FromQuaternion(0.0, 0.0, s, s);  // 90 degrees about z

    // Each row carries its own factor: those factors and the rotation return.
    Matrix rows = rotation;
    const float factors[3] = {3.0f, 0.5f, 1.5f};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) At(rows, r, c) *= factors[r];
    Decomposed d = DecomposeAll(rows);
    EXPECT_NEAR(d.scale.x, 3.0f, 1e-6f);
    EXPECT_NEAR(d.scale.y, 0.5f, 1e-6f);
    EXPECT_NEAR(d.scale.z, 1.5f, 1e-6f);
    EXPECT_NEAR(d.rotation.z, s, 1e-6);
    EXPECT_NEAR(d.rotation.w, s, 1e-6);
    EXPECT_NEAR(d.rotation.x, 0.0, 1e-6);
    EXPECT_NEAR(d.rotation.y, 0.0, 1e-6);

    // Columns scaled (scale applied in the object's axes before the rotation):
    // the rows are no longer uniform, and the row lengths are what is reported.
    Matrix cols = rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) At(cols, r, c) *= factors[c];
    d = DecomposeAll(cols);
    for (int r = 0; r < 3; ++r) {
        const float length = std::sqrt(At(cols, r, 0) * At(cols, r, 0) + At(cols, r, 1) * At(cols, r, 1) +
                                       At(cols, r, 2) * At(cols, r, 2));
        EXPECT_NEAR((&d.scale.x)[r], length, 1e-6f) << "linha " << r;
    }
}

TEST(VecDecompose, MirroredTransformNegatesEveryScaleComponent) {
    Matrix m = Identity();
    m.m5 = -2.0f;
    m.m0 = 3.0f;
    const Decomposed d = DecomposeAll(m);
    EXPECT_EQ(d.scale.x, -3.0f);
    EXPECT_EQ(d.scale.y, -2.0f);
    EXPECT_EQ(d.scale.z, -1.0f);
}

TEST(VecDecompose, DegenerateBlocksGiveTheIdentityRotation) {
    Decomposed d = DecomposeAll(Matrix{});
    EXPECT_EQ(d.translation.x, 0.0f);
    EXPECT_EQ(d.scale.x, 0.0f);
    EXPECT_EQ(d.scale.y, 0.0f);
    EXPECT_EQ(d.scale.z, 0.0f);
    EXPECT_EQ(d.rotation.x, 0.0f);
    EXPECT_EQ(d.rotation.w, 1.0f);

    Matrix tiny = Identity();
    tiny.m0 = tiny.m5 = tiny.m10 = 0.005f;  // det 1.25e-7
    d = DecomposeAll(tiny);
    EXPECT_EQ(d.scale.x, 0.005f);
    EXPECT_EQ(d.scale.y, 0.005f);
    EXPECT_EQ(d.scale.z, 0.005f);
    EXPECT_EQ(d.rotation.x, 0.0f);
    EXPECT_EQ(d.rotation.y, 0.0f);
    EXPECT_EQ(d.rotation.z, 0.0f);
    EXPECT_EQ(d.rotation.w, 1.0f);
}

TEST(VecDecompose, HalfTurnsSelectTheAxisComponent) {
    struct Case {
        float diag[3];
        float want[4];
    };
    const Case cases[] = {
        {{1, -1, -1}, {1, 0, 0, 0}},
        {{-1, 1, -1}, {0, 1, 0, 0}},
        {{-1, -1, 1}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        Matrix m = Identity();
        m.m0 = c.diag[0];
        m.m5 = c.diag[1];
        m.m10 = c.diag[2];
        const Decomposed d = DecomposeAll(m);
        EXPECT_EQ(d.rotation.x, c.want[0]);
        EXPECT_EQ(d.rotation.y, c.want[1]);
        EXPECT_EQ(d.rotation.z, c.want[2]);
        EXPECT_EQ(std::fabs(d.rotation.w), c.want[3]);
        EXPECT_EQ(d.scale.x, 1.0f);
    }
}

}  // namespace
