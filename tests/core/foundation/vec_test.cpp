/*
 * Checks the 4x4 inverse and the split of a transform into translation, rotation and scale. Small
 * helpers build matrices from quaternions, multiply them and compare them element by element. The
 * inverse is tested on exact cases, by multiplying back to the identity, and against a second
 * evaluation driven by tables that repeats its float rounding step by step. The decomposition
 * tests fix its conventions: row lengths as scale, the sign of mirrored scales and the choice of
 * quaternion sign.
 */
#include "core/foundation/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using quorin::core::vec::Decompose;
using quorin::core::vec::Invert;

// Treats the sixteen floats starting at m0 as one contiguous row-major array, so row 1, column 3
// is float 7. Points are column vectors, which puts the translation in column 3.
float& At(Matrix& m, int row, int col) { return (&m.m0)[row * 4 + col]; }
float At(const Matrix& m, int row, int col) { return (&m.m0)[row * 4 + col]; }

Matrix Identity() {
    Matrix m;
    // Sets the diagonal alone, so the other twelve floats have to come out zero from Matrix's
    // default construction.
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    return m;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Sums in double and rounds once at the end, so the error seen by the product test
            // comes almost wholly from the inverse under test.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += double(At(a, i, k)) * At(b, k, j);
            At(r, i, j) = float(sum);
        }
    return r;
}

// Rotation matrix of a unit quaternion, for points as column vectors.
Matrix FromQuaternion(double x, double y, double z, double w) {
    // Starting from the identity leaves the last row and the translation column in place, as the
    // lines below write the upper 3x3 block alone.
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
    // Exact float comparison: a NaN on either side fails, even against another NaN, while 0 and -0
    // count as equal.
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
    // Undoing the scale gives 1/2, 1/4 and 1/0.5 = 2. The translation is negated and divided by
    // its row's scale: -8/2 = -4, 4/4 = 1 and -2/0.5 = -4.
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
    // Invert reports no failure. A zero determinant makes its reciprocal infinite, and infinity
    // times zero is NaN, so a caller has to look at the elements to notice a singular input.
    const Matrix inv = Invert(m);
    bool non_finite = false;
    for (int i = 0; i < 16; ++i) non_finite = non_finite || !std::isfinite((&inv.m0)[i]);
    EXPECT_TRUE(non_finite);
    const Matrix zero_inv = Invert(Matrix{});
    EXPECT_TRUE(std::isnan(zero_inv.m0));
}

TEST(VecInvert, ProductWithRandomWellConditionedMatrixIsIdentity) {
    std::mt19937 random(7);
    // Noise of at most 0.3 on the identity keeps the determinant away from zero. The standard does
    // not fix how this distribution maps the engine's output, so the matrices may differ between
    // standard libraries.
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

// The inverse's recipe as data: each output is (s1 e.b) (s2) (e.b) (s3) (e.b),
// evaluated left to right in float and scaled by 1/det. Replaying it through
// double arithmetic rounded to float after every operation gives exactly the
// float result (double has more than twice float's precision).
struct Term {
    // sign is +1 or -1, e picks one of the sixteen input floats and b one of the twelve minors.
    int sign, e, b;
};
// Output 0, for example, reads e5*b11 - e9*b10 + e13*b9. The order of the three terms matters,
// because float addition is not associative.
const Term kRecipe[16][3] = {
    {{+1, 5, 11}, {-1, 9, 10}, {+1, 13, 9}}, {{-1, 1, 11}, {+1, 9, 8}, {-1, 13, 7}},
    {{+1, 1, 10}, {-1, 5, 8}, {+1, 13, 6}},  {{-1, 1, 9}, {+1, 5, 7}, {-1, 9, 6}},
    {{-1, 4, 11}, {+1, 8, 10}, {-1, 12, 9}}, {{+1, 0, 11}, {-1, 8, 8}, {+1, 12, 7}},
    {{-1, 0, 10}, {+1, 4, 8}, {-1, 12, 6}},  {{+1, 0, 9}, {-1, 4, 7}, {+1, 8, 6}},
    {{+1, 7, 5}, {-1, 11, 4}, {+1, 15, 3}},  {{-1, 3, 5}, {+1, 11, 2}, {-1, 15, 1}},
    {{+1, 3, 4}, {-1, 7, 2}, {+1, 15, 0}},   {{-1, 3, 3}, {+1, 7, 1}, {-1, 11, 0}},
    {{-1, 6, 5}, {+1, 10, 4}, {-1, 14, 3}},  {{+1, 2, 5}, {-1, 10, 2}, {+1, 14, 1}},
    {{-1, 2, 4}, {+1, 6, 2}, {-1, 14, 0}},   {{+1, 2, 3}, {-1, 6, 1}, {+1, 10, 0}},
};
// Row i gives b[i] = e[k0]*e[k1] - e[k2]*e[k3]. The first six take columns 0 and 1 of a pair of
// rows, the last six columns 2 and 3: b[0] is e0*e5 - e4*e1 and b[11] is e10*e15 - e14*e11.
const int kMinors[12][4] = {{0, 5, 4, 1},   {0, 9, 8, 1},   {0, 13, 12, 1}, {4, 9, 8, 5},
                            {4, 13, 12, 5}, {8, 13, 12, 9}, {2, 7, 6, 3},   {2, 11, 10, 3},
                            {2, 15, 14, 3}, {6, 11, 10, 7}, {6, 15, 14, 7}, {10, 15, 14, 11}};

// Each call stands for one float operation. Leaving one out would carry double precision into the
// next step and change the last bits.
float Rf(double x) { return float(x); }

Matrix InvertByRecipe(const Matrix& m) {
    const float* e = &m.m0;
    float b[12];
    for (int i = 0; i < 12; ++i) {
        const int* k = kMinors[i];
        b[i] = Rf(double(Rf(double(e[k[0]]) * e[k[1]])) - Rf(double(e[k[2]]) * e[k[3]]));
    }
    auto prod = [&](int x, int y) { return Rf(double(b[x]) * b[y]); };
    // Each product pairs a minor from columns 0 and 1 with the one from columns 2 and 3 over the
    // other two rows. The sum is rounded after each term, in this order.
    float det = Rf(double(prod(0, 11)) - prod(1, 10));
    det = Rf(double(det) + prod(2, 9));
    det = Rf(double(det) + prod(3, 8));
    det = Rf(double(det) - prod(4, 7));
    det = Rf(double(det) + prod(5, 6));
    // The reciprocal is rounded before use, so outputs are multiplied by it; dividing by det
    // directly would round differently.
    const float inv = Rf(1.0 / det);
    Matrix r;
    for (int i = 0; i < 16; ++i) {
        const Term* t = kRecipe[i];
        // The sign goes on the first factor here and on the rounded product in the later terms.
        // Negation is exact, so both forms give the same bits.
        float acc = Rf(double(t[0].sign * e[t[0].e]) * b[t[0].b]);
        for (int j = 1; j < 3; ++j)
            acc = Rf(double(acc) + t[j].sign * double(Rf(double(e[t[j].e]) * b[t[j].b])));
        (&r.m0)[i] = Rf(double(acc) * inv);
    }
    return r;
}

TEST(VecInvert, FollowsTheFixedRoundingOrderBitForBit) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any(-10.0f, 10.0f);
    for (int trial = 0; trial < 2000; ++trial) {
        Matrix m;
        // These matrices may be poorly conditioned. That does not matter here, since the result is
        // compared with the same sequence of operations and not with an ideal inverse.
        for (int i = 0; i < 16; ++i) (&m.m0)[i] = any(random);
        ExpectMatrixEq(Invert(m), InvertByRecipe(m));
    }
}

struct Decomposed {
    Vector3 translation, scale;
    Vector4 rotation;
};

Decomposed DecomposeAll(const Matrix& m) {
    Decomposed d;
    // Decompose takes its outputs as translation, rotation, scale, which is not the order of the
    // fields in Decomposed.
    Decompose(m, &d.translation, &d.rotation, &d.scale);
    return d;
}

TEST(VecDecompose, TranslationRotationUniformScale) {
    const double len = std::sqrt(0.1 * 0.1 + 0.7 * 0.7 + 0.2 * 0.2 + 0.676 * 0.676);
    // After normalising, y is about -0.701 and w about 0.677. The matrix trace is still positive,
    // so a method that picks w whenever the trace is positive would return the other sign; the
    // expected values need the largest component to be chosen.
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
    // z and w are equal here and both positive, so whichever is taken as the largest, the signs
    // come out the same.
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
    // The rotation's first row is about (0, -1, 0), so column scaling leaves it with length 0.5,
    // and the second row gets 3. The reported scale is thus about (0.5, 3, 1.5), not the factors
    // in their own order.
    for (int r = 0; r < 3; ++r) {
        const float length =
            std::sqrt(At(cols, r, 0) * At(cols, r, 0) + At(cols, r, 1) * At(cols, r, 1) +
                      At(cols, r, 2) * At(cols, r, 2));
        EXPECT_NEAR((&d.scale.x)[r], length, 1e-6f) << "linha " << r;
    }
}

TEST(VecDecompose, MirroredTransformNegatesEveryScaleComponent) {
    Matrix m = Identity();
    m.m5 = -2.0f;
    m.m0 = 3.0f;
    // The determinant is 3 * -2 * 1 = -6. Negating the row lengths 3, 2 and 1 leaves rows (-1, 0,
    // 0), (0, 1, 0) and (0, 0, -1) after division, a proper rotation that a quaternion can hold.
    const Decomposed d = DecomposeAll(m);
    EXPECT_EQ(d.scale.x, -3.0f);
    EXPECT_EQ(d.scale.y, -2.0f);
    EXPECT_EQ(d.scale.z, -1.0f);
}

TEST(VecDecompose, DegenerateBlocksGiveTheIdentityRotation) {
    // Rows of zero length cannot be normalised. The result must be zero scale with the quaternion
    // (0, 0, 0, 1), not NaN from a division by zero.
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
    // For a half turn w is zero and the trace is -1, so a formula dividing by w would fail. The
    // quaternion has to come from the axis component that is 1. Two of the signs are negative, so
    // the determinant stays +1 and the scale is not negated.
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
