// The rain state without a GPU: resets, the hour of catch-up, wetting and
// drying rates, a digest pinned for every build and process, and the layout of
// the particle mesh.
#include "core/render/rain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/foundation/fnv.h"

using namespace quorin::core;

namespace {

const int kWorldA = 1;
const int kWorldB = 2;

// A state that has been raining on world A for `seconds` from dry.
RainState RainedOn(float seconds, float amount) {
    RainState s;
    s.Update(0.0f, amount, &kWorldA, 7);
    s.Update(seconds, amount, &kWorldA, 7);
    return s;
}

TEST(RainStateUpdate, AnotherWorldRevisionOrEarlierClockDriesAtOnce) {
    struct Case {
        const char* what;
        float time;
        const void* world;
        std::uint64_t revision;
    };
    const Case cases[] = {{"outro mundo", 200.0f, &kWorldB, 7},
                          {"outra revisao", 200.0f, &kWorldA, 8},
                          {"relogio para tras", 100.0f, &kWorldA, 7}};
    for (const Case& c : cases) {
        RainState s = RainedOn(120.0f, 1.0f);
        ASSERT_GT(s.wetness, 0.5f);
        s.Update(c.time, 1.0f, c.world, c.revision);
        EXPECT_EQ(s.wetness, 0.0f) << c.what;
        EXPECT_EQ(s.puddles, 0.0f) << c.what;
        EXPECT_EQ(s.runoff, 0.0f) << c.what;
        EXPECT_EQ(s.accumulator, 0.0) << c.what;
        EXPECT_EQ(s.world, c.world) << c.what;
        EXPECT_EQ(s.lastTime, static_cast<double>(c.time)) << c.what;
    }
    // A clock a hair earlier (within 0.1 ms) is the same moment, not a reset.
    RainState s = RainedOn(120.0f, 1.0f);
    const float wet = s.wetness;
    s.Update(120.0f - 0.00005f, 1.0f, &kWorldA, 7);
    EXPECT_EQ(s.wetness, wet);
}

TEST(RainStateUpdate, NonFiniteInputIsIgnored) {
    RainState s = RainedOn(30.0f, 0.5f);
    const RainState before = s;
    s.Update(std::numeric_limits<float>::quiet_NaN(), 1.0f, &kWorldB, 1);
    s.Update(40.0f, std::numeric_limits<float>::infinity(), &kWorldB, 1);
    EXPECT_EQ(s.world, before.world);
    EXPECT_EQ(s.wetness, before.wetness);
    EXPECT_EQ(s.lastTime, before.lastTime);
}

TEST(RainStateUpdate, AJumpBeyondAnHourSimulatesExactlyOneHour) {
    RainState jump;
    jump.Update(0.0f, 1.0f, &kWorldA, 1);
    jump.Update(10000.0f, 1.0f, &kWorldA, 1);
    // 216 000 steps of 1/60 s use the whole hour: nothing is left over.
    EXPECT_NEAR(jump.accumulator, 0.0, 1e-6);
    RainState steps;
    steps.Update(0.0f, 1.0f, &kWorldA, 1);
    for (int second = 1; second <= 3600; ++second)
        steps.Update(static_cast<float>(second), 1.0f, &kWorldA, 1);
    EXPECT_EQ(jump.wetness, steps.wetness);
    EXPECT_EQ(jump.puddles, steps.puddles);
    EXPECT_EQ(jump.runoff, steps.runoff);
    // An hour of full rain: soaked, puddled, running off at 0.32 / 0.43.
    EXPECT_NEAR(jump.wetness, 1.0f, 1e-4f);
    EXPECT_GT(jump.puddles, 0.99f);
    EXPECT_NEAR(jump.runoff, 0.32f / 0.43f, 1e-5f);
}

TEST(RainStateUpdate, FullRainWetsFirstAndPuddlesOnlyPastHalfWet) {
    RainState s;
    s.Update(0.0f, 1.0f, &kWorldA, 3);
    float t = 0.0f;
    int dryUpdates = 0;
    for (;;) {
        t += 0.5f;
        s.Update(t, 1.0f, &kWorldA, 3);
        if (s.wetness > 0.45f) break;
        EXPECT_EQ(s.puddles, 0.0f) << t;
        ++dryUpdates;
        ASSERT_LT(t, 60.0f);
    }
    // ln(1 / 0.55) / 0.1 s: about twelve updates of half a second.
    EXPECT_EQ(dryUpdates, 11);
    // Wetness tends to 1 at rate 0.1: 1 - exp(-0.1 t).
    EXPECT_NEAR(s.wetness, 1.0f - std::exp(-0.1f * t), 1e-4f);
    s.Update(t + 10.0f, 1.0f, &kWorldA, 3);
    EXPECT_GT(s.puddles, 0.0f);
}

TEST(RainStateUpdate, DryingRatesWithoutRain) {
    RainState s;
    s.Update(0.0f, 0.0f, &kWorldA, 1);
    s.wetness = 1.0f;
    s.puddles = 0.5f;
    s.runoff = 1.0f;
    s.Update(10.0f, 0.0f, &kWorldA, 1);
    EXPECT_NEAR(s.wetness, std::exp(-0.01f * 10.0f), 1e-5f);
    EXPECT_NEAR(s.runoff, std::exp(-0.11f * 10.0f), 1e-5f);
    EXPECT_NEAR(s.puddles, 0.5f * std::exp(-0.0045f * 10.0f), 1e-5f);
}

// Every build (debug, optimised, sanitised) and every process must reach
// the same bits for the same clock.
TEST(RainStateDeterminism, DigestIsPinned) {
    RainState s;
    std::uint64_t digest = FnvSeed;
    float t = 3.0f;
    s.Update(t, 0.0f, &kWorldA, 11);
    for (int frame = 0; frame < 3000; ++frame) {
        t += 0.011f + 0.007f * static_cast<float>(frame % 5);
        const float amount = 0.5f + 0.5f * std::sin(static_cast<float>(frame) * 0.004f);
        s.Update(t, amount, &kWorldA, 11);
        digest = Fnv1a64(&s.wetness, sizeof(float), digest);
        digest = Fnv1a64(&s.puddles, sizeof(float), digest);
        digest = Fnv1a64(&s.runoff, sizeof(float), digest);
    }
    digest = Fnv1a64(&s.accumulator, sizeof(double), digest);
    EXPECT_EQ(HashDigits(digest), "0e89c962fd8184dc");
}

TEST(RainParticleMesh, KindsCellsAndLanesInOrder) {
    Mesh mesh = BuildRainParticleMesh();
    ASSERT_NE(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.vertexCount, 270336);
    EXPECT_EQ(mesh.triangleCount, 90112);
    EXPECT_EQ(mesh.indices, nullptr);
    EXPECT_EQ(mesh.colors, nullptr);
    // The first quad: kind 0, cell (-16, -16), lane 0, corners in order.
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(mesh.vertices[v * 3], -16.0f);
        EXPECT_EQ(mesh.vertices[v * 3 + 1], 0.0f);
        EXPECT_EQ(mesh.vertices[v * 3 + 2], -16.0f);
        EXPECT_EQ(mesh.texcoords[v * 2], corners[v][0]);
        EXPECT_EQ(mesh.texcoords[v * 2 + 1], corners[v][1]);
        EXPECT_EQ(mesh.normals[v * 3], 0.0f);
    }
    // The second quad is the next lane of the same cell; the 13th the next cell.
    EXPECT_EQ(mesh.vertices[6 * 3 + 1], 1.0f);
    EXPECT_EQ(mesh.vertices[12 * 6 * 3], -15.0f);
    // Kind 3 starts after three kinds of 1024 cells x 12 lanes, with 4 lanes.
    const int kind3 = 3 * 1024 * 12 * 6;
    EXPECT_EQ(mesh.normals[(kind3 - 1) * 3], 2.0f);
    EXPECT_EQ(mesh.normals[kind3 * 3], 3.0f);
    EXPECT_EQ(mesh.vertices[(kind3 + 3 * 6) * 3 + 1], 3.0f);
    EXPECT_EQ(mesh.vertices[(kind3 + 4 * 6) * 3], -15.0f);
    // The last quad: kind 4, cell (15, 15), lane 3.
    const int last = (mesh.vertexCount - 1) * 3;
    EXPECT_EQ(mesh.vertices[last], 15.0f);
    EXPECT_EQ(mesh.vertices[last + 1], 3.0f);
    EXPECT_EQ(mesh.vertices[last + 2], 15.0f);
    EXPECT_EQ(mesh.normals[last], 4.0f);
    std::free(mesh.vertices);
    std::free(mesh.normals);
    std::free(mesh.texcoords);
}

}  // namespace
