// The camera's water simulation: which cells are water, where one body ends
// and another begins, how far a disturbance reaches, how the grid follows the
// camera, and the map the shaders read, bit for bit.

#include "core/render/water_fluid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/foundation/sha256.h"

namespace quorin::core {
namespace {

using Cells = std::vector<WaterFluid::CellData>;
constexpr int N = WaterFluid::kSize;

int At(int c, int r) { return r * N + c; }

Cells Lake(float depth = 1.0f, std::int32_t body = 0) {
    return Cells(static_cast<std::size_t>(WaterFluid::kCells), {depth, 0.0f, 0.0f, body});
}

// Centre of cell (c, r) for a grid at the origin.
float Centre(int i) { return (static_cast<float>(i) + 0.5f) * WaterFluid::kCell; }

TEST(WaterFluid, WetCellsNeedABodyAndMoreThanAFewMillimetres) {
    struct Case {
        float depth;
        std::int32_t body;
        bool wet;
    };
    const Case cases[] = {{0.015f, 0, false},
                          {0.0151f, 0, true},
                          {0.0151f, -1, false},
                          {std::numeric_limits<float>::infinity(), 0, false},
                          {std::nanf(""), 0, false}};
    for (const Case& k : cases) {
        Cells cells = Lake(0.0f, -1);
        cells[At(5, 5)] = {k.depth, 2.0f, -3.0f, k.body};
        cells[At(6, 5)] = {1.0f, 0.0f, 0.0f, k.body};
        WaterFluid fluid;
        fluid.Configure(0.0f, 0.0f, cells);
        SCOPED_TRACE(k.depth);
        // A wet cell starts with its base current and links to its wet neighbour.
        EXPECT_EQ(fluid.velocityX[At(5, 5)], k.wet ? 2.0f : 0.0f);
        EXPECT_EQ(fluid.velocityZ[At(5, 5)], k.wet ? -3.0f : 0.0f);
        EXPECT_EQ(fluid.links[At(5, 5)], k.wet ? 0xF2 : 0x00);
    }
}

TEST(WaterFluid, BaseFlowIsClampedAndNonFiniteFlowIsStill) {
    Cells cells = Lake();
    cells[At(1, 1)] = {1.0f, 25.0f, std::numeric_limits<float>::quiet_NaN(), 0};
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, cells);
    EXPECT_EQ(fluid.velocityX[At(1, 1)], 10.0f);
    EXPECT_EQ(fluid.velocityZ[At(1, 1)], 0.0f);
}

TEST(WaterFluid, NeighbouringBodiesAreWallsToEachOther) {
    // Body 0 fills columns 0-63, body 1 columns 64-127.
    Cells cells = Lake();
    for (int r = 0; r < N; ++r)
        for (int c = 64; c < N; ++c) cells[At(c, r)].body = 1;
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, cells);
    // Cell 63 is linked towards x-1, z-1, z+1 only; all four lie inside.
    EXPECT_EQ(fluid.links[At(63, 40)], 0xF0 | 0x1 | 0x4 | 0x8);
    EXPECT_EQ(fluid.links[At(64, 40)], 0xF0 | 0x2 | 0x4 | 0x8);
    // The wall lies towards +x for body 0 and towards -x for body 1.
    EXPECT_FLOAT_EQ(fluid.wallX[At(63, 40)], 1.0f);
    EXPECT_FLOAT_EQ(fluid.wallZ[At(63, 40)], 0.0f);
    EXPECT_FLOAT_EQ(fluid.wallX[At(64, 40)], -1.0f);
    // A corner cell has no walls: the grid's edge is not one.
    EXPECT_EQ(fluid.links[At(0, 0)], 0x20 | 0x80 | 0x2 | 0x8);
    EXPECT_EQ(fluid.wallX[At(0, 0)], 0.0f);

    // Ripples and pushes on body 0 right at the border never cross it.
    for (int frame = 0; frame < 12; ++frame) {
        fluid.Impulse(Centre(62), Centre(40), 1.0f, 0.18f, 1.0f, 0, 3.0f, 0.0f);
        fluid.Step(1.0f / 60.0f);
    }
    EXPECT_NE(fluid.height[At(63, 40)], 0.0f);
    EXPECT_NE(fluid.velocityX[At(62, 40)], 0.0f);
    for (int r = 0; r < N; ++r) {
        for (int c = 64; c < N; ++c) {
            const int i = At(c, r);
            ASSERT_EQ(fluid.height[i], 0.0f) << c << "," << r;
            ASSERT_EQ(fluid.velocityX[i], 0.0f) << c << "," << r;
            ASSERT_EQ(fluid.foam[i], 0.0f) << c << "," << r;
        }
    }
    // An impulse for any body (-1) reaches both sides.
    fluid.Impulse(Centre(63), Centre(40), 1.0f, 0.18f, 0.0f, -1, 0.0f, 0.0f);
    EXPECT_GT(fluid.height[At(64, 40)], 0.0f);
}

TEST(WaterFluid, ImpulseReachAndLimits) {
    WaterFluid fluid;
    // Nothing happens before the grid exists.
    fluid.Impulse(1.0f, 1.0f, 1.0f, 0.1f, 1.0f, -1, 0.0f, 0.0f);
    EXPECT_FALSE(fluid.Valid());

    fluid.Configure(0.0f, 0.0f, Lake());
    const float x = Centre(64);
    const float z = Centre(64);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Radius 0 and positions that are not finite change nothing.
    fluid.Impulse(x, z, 0.0f, 0.1f, 1.0f, -1, 0.0f, 0.0f);
    fluid.Impulse(nan, z, 1.0f, 0.1f, 1.0f, -1, 0.0f, 0.0f);
    fluid.Impulse(x, std::numeric_limits<float>::infinity(), 1.0f, 0.1f, 1.0f, -1, 0.0f, 0.0f);
    fluid.Impulse(x, z, nan, 0.1f, 1.0f, -1, 0.0f, 0.0f);
    for (int i = 0; i < WaterFluid::kCells; ++i) ASSERT_EQ(fluid.height[i], 0.0f);

    // Radius 10 acts as 6 and reaches 12 m: cell 64 + 31 lies 11.625 m away,
    // 64 + 33 lies 12.375 m away.
    fluid.Impulse(x, z, 10.0f, 0.18f, 1.0f, -1, nan, 1.0f);
    EXPECT_GT(fluid.height[At(64 + 31, 64)], 0.0f);
    EXPECT_EQ(fluid.height[At(64 + 33, 64)], 0.0f);
    EXPECT_GT(fluid.height[At(64, 64 - 31)], 0.0f);
    // A push with a part that is not a number is no push.
    EXPECT_EQ(fluid.velocityZ[At(64, 64)], 0.0f);
    EXPECT_FLOAT_EQ(fluid.height[At(64, 64)], 0.18f);
    EXPECT_FLOAT_EQ(fluid.foam[At(64, 64)], 1.0f);

    // A lift of 1 raises water 0.2 m deep by at most 0.3 x 0.2 = 0.06.
    WaterFluid shallow;
    shallow.Configure(0.0f, 0.0f, Lake(0.2f));
    shallow.Impulse(x, z, 1.0f, 1.0f, 0.0f, -1, 40.0f, 0.0f);
    EXPECT_FLOAT_EQ(shallow.height[At(64, 64)], 0.06f);
    // Pushes are held at 10 m/s.
    EXPECT_LE(shallow.velocityX[At(64, 64)], 10.0f);
    EXPECT_GT(shallow.velocityX[At(64, 64)], 9.99f);
    // A lift that is not a number leaves the water as it was.
    shallow.Impulse(x, z, 1.0f, nan, nan, -1, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(shallow.height[At(64, 64)], 0.06f);
}

TEST(WaterFluid, MoveKeepsTheOverlapUpTo127Cells) {
    const float shift = 127.0f * WaterFluid::kCell;  // 47.625 m
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, Lake());
    fluid.Impulse(Centre(127), Centre(10), 0.2f, 0.1f, 1.0f, -1, 1.0f, 0.0f);
    const float kept = fluid.height[At(127, 10)];
    ASSERT_GT(kept, 0.0f);
    fluid.Move(shift, 0.0f, Lake());
    EXPECT_EQ(fluid.origin.x, shift);
    EXPECT_EQ(fluid.height[At(0, 10)], kept);
    EXPECT_EQ(fluid.foam[At(0, 10)], 1.0f);
    EXPECT_EQ(fluid.height[At(1, 10)], 0.0f);

    // 128 cells (48 m): nothing overlaps, the grid starts from rest.
    WaterFluid far;
    far.Configure(0.0f, 0.0f, Lake());
    far.Impulse(Centre(127), Centre(10), 0.2f, 0.1f, 1.0f, -1, 1.0f, 0.0f);
    far.Move(48.0f, 0.0f, Lake());
    for (int i = 0; i < WaterFluid::kCells; ++i) ASSERT_EQ(far.height[i], 0.0f);

    // A moved cell keeps its state only in the same body.
    WaterFluid other;
    other.Configure(0.0f, 0.0f, Lake());
    other.Impulse(Centre(127), Centre(10), 0.2f, 0.1f, 1.0f, -1, 1.0f, 0.0f);
    other.Move(shift, 0.0f, Lake(1.0f, 3));
    EXPECT_EQ(other.height[At(0, 10)], 0.0f);

    // A list of the wrong size makes an all-dry grid at the new origin.
    other.Move(1.0f, 2.0f, Cells(5));
    EXPECT_TRUE(other.Valid());
    EXPECT_EQ(other.origin.y, 2.0f);
    EXPECT_EQ(other.links[At(3, 3)], 0);
}

TEST(WaterFluid, RefreshKeepsWhatStaysWetInTheSameBody) {
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, Lake(1.0f));
    for (int c : {10, 20, 30, 40})
        fluid.Impulse(Centre(c), Centre(10), 0.2f, 0.15f, 1.0f, -1, 0, 0);
    Cells next = Lake(1.0f);
    next[At(20, 10)].depth = 0.1f;  // shallower: height limited to 0.03
    next[At(30, 10)].body = 4;      // another body: starts over
    next[At(40, 10)].body = -1;     // dry
    next[At(40, 10)].flowX = 3.0f;
    next[At(30, 10)].flowX = 2.0f;
    const float before = fluid.height[At(10, 10)];
    fluid.Refresh(next);
    EXPECT_EQ(fluid.height[At(10, 10)], before);
    EXPECT_FLOAT_EQ(fluid.height[At(20, 10)], 0.03f);
    EXPECT_EQ(fluid.height[At(30, 10)], 0.0f);
    EXPECT_EQ(fluid.foam[At(30, 10)], 0.0f);
    EXPECT_EQ(fluid.velocityX[At(30, 10)], 2.0f);
    EXPECT_EQ(fluid.height[At(40, 10)], 0.0f);
    EXPECT_EQ(fluid.velocityX[At(40, 10)], 0.0f);
    EXPECT_EQ(fluid.links[At(29, 10)] & 0x2, 0);  // body 4 is a wall now
}

TEST(WaterFluid, DataSpreadsALoneCellsHeightOntoTheShore) {
    Cells cells = Lake(0.0f, -1);
    cells[At(50, 60)] = {1.0f, 1.0f, 0.5f, 0};
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, cells);
    fluid.Impulse(Centre(50), Centre(60), 0.2f, 0.1f, 0.5f, -1, 0.25f, 0.0f);
    const std::vector<float>& map = fluid.Data();
    const float h = fluid.height[At(50, 60)];
    ASSERT_GT(h, 0.0f);
    const float* texel = &map[static_cast<std::size_t>(At(50, 60)) * 4];
    EXPECT_EQ(texel[0], h);
    EXPECT_FLOAT_EQ(texel[1], fluid.velocityX[At(50, 60)] - 1.0f);
    EXPECT_FLOAT_EQ(texel[2], fluid.velocityZ[At(50, 60)] - 0.5f);
    EXPECT_EQ(texel[3], fluid.foam[At(50, 60)]);
    for (int n : {At(49, 60), At(51, 60), At(50, 59), At(50, 61)}) {
        const float* t = &map[static_cast<std::size_t>(n) * 4];
        EXPECT_EQ(t[0], h);
        EXPECT_EQ(t[1], 0.0f);
        EXPECT_EQ(t[3], 0.0f);
    }
    EXPECT_EQ(map[static_cast<std::size_t>(At(49, 59)) * 4], 0.0f);
}

TEST(WaterFluid, RipplesSpreadAndCurrentsStayBounded) {
    WaterFluid fluid;
    fluid.Step(0.1f);  // before Configure: nothing, no crash
    fluid.Configure(0.0f, 0.0f, Lake(1.5f));
    fluid.Impulse(Centre(64), Centre(64), 0.5f, 0.1f, 0.0f, -1, 0.0f, 0.0f);
    const std::vector<float> start = fluid.height;
    // Times that are not finite and positive are ignored.
    for (float t : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
        fluid.Step(t);
    }
    EXPECT_EQ(fluid.height, start);
    ASSERT_EQ(fluid.height[At(64 + 8, 64)], 0.0f);
    for (int frame = 0; frame < 15; ++frame) fluid.Step(1.0f / 60.0f);
    // After a quarter of a second the ring has travelled out.
    EXPECT_NE(fluid.height[At(64 + 8, 64)], 0.0f);
    EXPECT_LT(std::fabs(fluid.height[At(64, 64)]), 0.1f);

    // A river pushed sideways by a hard impulse, stepped with huge frames.
    Cells river = Lake(0.8f);
    for (auto& c : river) c.flowX = 2.0f;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (r < 20 || r > 100 || (c > 60 && c < 70 && r > 50 && r < 60))
                river[At(c, r)].body = -1;  // banks and an island
    WaterFluid flow;
    flow.Configure(0.0f, 0.0f, river);
    for (int frame = 0; frame < 8; ++frame) {
        flow.Impulse(Centre(40), Centre(55), 3.0f, 0.18f, 1.0f, 0, 0.0f, 30.0f);
        flow.Step(5.0f);
    }
    for (int i = 0; i < WaterFluid::kCells; ++i) {
        const float sq =
            flow.velocityX[i] * flow.velocityX[i] + flow.velocityZ[i] * flow.velocityZ[i];
        ASSERT_TRUE(std::isfinite(sq));
        ASSERT_LE(sq, 100.0001f);
        ASSERT_LE(std::fabs(flow.height[i]), 0.18f);
        ASSERT_GE(flow.foam[i], 0.0f);
        ASSERT_LE(flow.foam[i], 1.0f);
        if (river[i].body < 0) {
            ASSERT_EQ(flow.velocityX[i], 0.0f);
        }
    }
    // The current against the island's upstream face whips up shore foam.
    EXPECT_GT(flow.foam[At(60, 55)], 0.05f);
}

// The pressure solve takes the divergence out of a current, it does not add
// to it: a noisy current loses a good part of its divergence in one short
// step (with the sign of z turned round, it gains).
TEST(WaterFluid, ProjectionTakesDivergenceOut) {
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, Lake());
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (int i = 0; i < WaterFluid::kCells; ++i) {
        fluid.velocityX[i] = next();
        fluid.velocityZ[i] = next();
    }
    const auto divergence = [&fluid] {
        double sum = 0.0;
        for (int r = 1; r < N - 1; ++r) {
            for (int c = 1; c < N - 1; ++c) {
                const int i = At(c, r);
                sum += std::fabs((fluid.velocityX[i + 1] - fluid.velocityX[i - 1]) +
                                 (fluid.velocityZ[i + N] - fluid.velocityZ[i - N]));
            }
        }
        return sum;
    };
    const double before = divergence();
    fluid.Flow(0.001f);
    EXPECT_LT(divergence(), 0.75 * before);
}

// Three bodies, a river with an island, a lake and a shallow pond, stirred
// by impulses for half a second: the map's digest is pinned, so a second
// process and the debug and optimised builds must all give these bits.
TEST(WaterFluid, MapIsTheSameBitsEverywhere) {
    Cells cells(static_cast<std::size_t>(WaterFluid::kCells));
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            WaterFluid::CellData& cell = cells[At(c, r)];
            if (r >= 30 && r < 70 && !(c > 50 && c < 60 && r > 45 && r < 52)) {
                cell = {1.2f - 0.005f * static_cast<float>(r - 30), 1.5f,
                        0.25f * static_cast<float>(r % 3) - 0.25f, 0};
            } else if (r >= 70 && c < 90) {
                cell = {0.6f + 0.01f * static_cast<float>(c % 7), 0.0f, 0.0f, 1};
            } else if (r < 30 && c > 80) {
                cell = {0.05f, 0.0f, 0.0f, 2};
            }
        }
    }
    WaterFluid fluid;
    fluid.Configure(-24.0f, 12.0f, cells);
    for (int frame = 0; frame < 30; ++frame) {
        const float wave = static_cast<float>(frame) * 0.1f;
        fluid.Impulse(-24.0f + 10.0f + wave, 12.0f + 18.0f, 0.7f, 0.05f, 0.4f, 0, 1.0f, -0.5f);
        if (frame % 10 == 0)
            fluid.Impulse(-24.0f + 20.0f, 12.0f + 35.0f, 2.0f, 0.1f, 0.8f, 1, 0, 0);
        fluid.Step(frame % 7 == 0 ? 0.05f : 1.0f / 60.0f);
        if (frame == 15) fluid.Move(-24.0f + 0.375f * 3.0f, 12.0f - 0.375f, cells);
    }
    const std::vector<float>& map = fluid.Data();
    const std::string digest = ToHex(HashSha256(map.data(), map.size() * sizeof(float)));
    EXPECT_EQ(digest, "811824b0daaf0fc77612178f95f34c109fc57259ae24ca36d9f05718e7881fe4");
}

}  // namespace
}  // namespace quorin::core
