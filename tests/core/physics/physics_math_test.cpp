/*
 * Checks the vector, quaternion, matrix and frame helpers, partly within tolerances and partly bit
 * for bit. Where a result must be exact, such as a fallback, an identity rotation or a zero
 * offset, SameBits compares raw bytes; where rounding is expected, the float comparisons of
 * GoogleTest do. The tests share only SameBits and kNaN, so their order does not matter. Several
 * inputs are chosen so that a regrouped sum or a moved threshold gives a plainly different number.
 */
#include "core/physics/physics_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace quorin::core::physics;

namespace {

// Comparing bytes tells -0.0 from 0.0 and lets a NaN match itself, where == does the opposite. It
// works only while the records have no padding, which the sizes in the first test pin: 12 bytes
// are exactly three floats.
bool SameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
bool SameBits(Quat a, Quat b) { return std::memcmp(&a, &b, sizeof(Quat)) == 0; }

float const kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(PhysicsMath, RecordsKeepTheirPlainLayout) {
    static_assert(sizeof(Vec3) == 12 && sizeof(Quat) == 16 && sizeof(Mat3) == 36);
    static_assert(sizeof(Frame) == 48 && sizeof(Triangle) == 36 && sizeof(Body) == 16);
    static_assert(std::is_trivially_copyable_v<Walker> && std::is_trivially_copyable_v<Frame>);
    Quat const identity;
    EXPECT_TRUE(SameBits(identity, Quat{0, 0, 0, 1}));
}

TEST(PhysicsMath, QuatNormalizedFallsBackToIdentityForTinyOrBrokenQuaternions) {
    Quat const tiny{1e-12f, 0, 0, 0};
    // This norm is the threshold itself, so the loop below pins the side it falls on: 1e-12 still
    // gives the identity, while 2e-12 is scaled.
    ASSERT_EQ(tiny.Norm(), 1e-12f);
    for (Quat q : {Quat{0, 0, 0, 0}, tiny, Quat{kNaN, 0, 0, 1}, Quat{0, 0, kNaN, 0}}) {
        EXPECT_TRUE(SameBits(q.Normalized(), Quat{0, 0, 0, 1}));
    }
    Quat const q = Quat{0, 3, 0, 4}.Normalized();
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    // Just above the threshold the quaternion is scaled, not replaced.
    Quat const small = Quat{0, 0, 2e-12f, 0}.Normalized();
    EXPECT_FLOAT_EQ(small.z, 1.0f);
}

TEST(PhysicsMath, NormalizedVectorReturnsTheFallbackBitForBit) {
    // Negative zero and NaN expose a fallback that went through arithmetic instead of being
    // returned as it is: -0.0 + 0.0 would already lose the sign.
    Vec3 const fallback{-0.0f, kNaN, 3.0f};
    EXPECT_TRUE(SameBits(Normalized({0, 0, 0}, fallback), fallback));
    EXPECT_TRUE(SameBits(Normalized({1e-9f, 0, 0}, fallback), fallback));
    EXPECT_TRUE(SameBits(Normalized({kNaN, 0, 0}, fallback), fallback));
    // The vector threshold is 1e-8, not the quaternion's 1e-12.
    Vec3 const n = Normalized({2e-8f, 0, 0}, fallback);
    EXPECT_FLOAT_EQ(n.x, 1.0f);
    Vec3 const m = Normalized({0, 3, 4}, fallback);
    EXPECT_FLOAT_EQ(m.y, 0.6f);
    EXPECT_FLOAT_EQ(m.z, 0.8f);
}

TEST(PhysicsMath, RotationsAreExactForTheIdentityAndUndoEachOther) {
    Vec3 const v{1.25f, -3.5f, 7.0e-3f};
    EXPECT_TRUE(SameBits(Quat{}.Rotate(v), v));
    EXPECT_TRUE(SameBits(Quat{}.Unrotate(v), v));

    // A quaternion holds half the angle: for 90 degrees, sin 45 = cos 45 = sqrt(0.5).
    float const h = std::sqrt(0.5f);
    Quat const aboutY{0, h, 0, h};  // a quarter turn about y takes +x to -z
    Vec3 const r = aboutY.Rotate({1, 0, 0});
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.z, -1.0f, 1e-6f);
    Vec3 const back = aboutY.Unrotate(r);
    EXPECT_NEAR(back.x, 1.0f, 1e-6f);

    Quat const q = Quat{0.3f, -0.5f, 0.2f, 0.7f}.Normalized();
    Vec3 const round = q.Unrotate(q.Rotate(v));
    EXPECT_NEAR(round.x, v.x, 1e-5f);
    EXPECT_NEAR(round.y, v.y, 1e-5f);
    EXPECT_NEAR(round.z, v.z, 1e-5f);
}

TEST(PhysicsMath, IntegrationAdvancesTheOrientation) {
    Quat const q = Quat{0.1f, 0.2f, 0.3f, 0.9f};
    // The squares of q sum to 0.95, so it is not of unit length; a step without any turn must
    // still normalize it.
    EXPECT_TRUE(SameBits(q.Integrated({0, 0, 0}, 0.5f), q.Normalized()));
    Quat const unit{};
    EXPECT_TRUE(SameBits(unit.Integrated({0, 0, 0}, 1.0f / 60.0f), unit));

    // Small steps about z add up to the angle turned.
    Quat turning{};
    for (int i = 0; i < 100; ++i) {
        turning = turning.Integrated({0, 0, 1.0f}, 0.01f);
    }
    // z and w are the sine and cosine of half the angle, hence the doubling. 100 steps of 0.01 s
    // at 1 rad/s make 1 rad.
    float const angle = 2.0f * std::atan2(turning.z, turning.w);
    EXPECT_NEAR(angle, 1.0f, 1e-3f);
    EXPECT_NEAR(turning.Norm(), 1.0f, 1e-6f);
}

TEST(PhysicsMath, SumsKeepTheirWrittenGrouping) {
    // ((1 + 1e8) - 1e8) is 0 in single precision; any other grouping gives 1.
    Vec3 const ones{1, 1, 1};
    Mat3 const m{{{1.0f, 1e8f, -1e8f}, {0, 1, 0}, {0, 0, 1}}};
    EXPECT_EQ((m * ones).x, 0.0f);
    EXPECT_EQ(Dot({1.0f, 1e8f, -1e8f}, ones), 0.0f);

    Mat3 const identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vec3 const v{-2.5f, 1e-30f, 3e30f};
    EXPECT_TRUE(SameBits(identity * v, v));

    // At: ((axisY*b + axisZ*c) + axisX*a) + origin.
    Frame f;
    f.origin = {0.0f, 0.0f, 0.0f};
    f.axisX = {1e8f, 0, 0};
    f.axisY = {1.0f, 0, 0};
    f.axisZ = {-1e8f, 0, 0};
    // Floats near 1e8 lie 8 apart, so 1 - 1e8 rounds to -1e8 and adding 1e8 leaves 0; summing the
    // x and z axes first would leave 1.
    EXPECT_EQ(At(f, 1, 1, 1).x, 0.0f);
    f.origin = {4.0f, -0.5f, 1e-20f};
    EXPECT_TRUE(SameBits(At(f, 0, 0, 0), f.origin));
}

TEST(PhysicsMath, CrossAndLength) {
    Vec3 const c = Cross({1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(SameBits(c, Vec3{0, 0, 1}));
    Vec3 const d = Cross({2, 3, 4}, {5, 6, 7});
    // (3*7 - 4*6, 4*5 - 2*7, 2*6 - 3*5): small whole numbers are exact in a float, so the bits can
    // be compared.
    EXPECT_TRUE(SameBits(d, Vec3{-3, 6, -3}));
    EXPECT_EQ(Length({3, 4, 12}), 13.0f);
}

TEST(PhysicsMath, TangentBasisGivesUnitOrthogonalTangents) {
    struct Case {
        Vec3 n;
    };
    float const s = std::sqrt(1.0f / 3.0f);
    for (Case c : {Case{{1, 0, 0}}, Case{{0, 1, 0}}, Case{{0, 0, -1}}, Case{{s, s, s}},
                   Case{{0.95f, 0.0f, std::sqrt(1.0f - 0.95f * 0.95f)}}}) {
        Vec3 t1;
        Vec3 t2;
        TangentBasis(c.n, t1, t2);
        EXPECT_NEAR(Length(t1), 1.0f, 1e-6f);
        EXPECT_NEAR(Length(t2), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(t1, c.n), 0.0f, 1e-6f);
        EXPECT_NEAR(Dot(t2, c.n), 0.0f, 1e-6f);
        EXPECT_NEAR(Dot(t1, t2), 0.0f, 1e-6f);
    }
    // +x uses the y helper axis: t1 = x × y = z, t2 = x × z = -y.
    Vec3 t1;
    Vec3 t2;
    TangentBasis({1, 0, 0}, t1, t2);
    EXPECT_TRUE(SameBits(t1, Vec3{0, 0, 1}));
    EXPECT_TRUE(SameBits(t2, Vec3{0, -1, 0}));
    // A zero normal has no tangent plane; t1 falls back to +z.
    TangentBasis({0, 0, 0}, t1, t2);
    EXPECT_TRUE(SameBits(t1, Vec3{0, 0, 1}));
}
