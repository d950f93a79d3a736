// Run bookkeeping of the immediate batch without a GPU: nothing here
// reaches a flush, which is the only step that draws.
#include "core/rhi/immediate.h"

#include <gtest/gtest.h>

#include "core/rhi/frame_state.h"

using quorin::core::rhi::Immediate;
namespace ops = quorin::core::rhi::ops;

namespace {
void Add(Immediate& batch, int count) {
    for (int i = 0; i < count; ++i) batch.Vertex(static_cast<float>(i), 0.0f, 0.0f);
}
}  // namespace

TEST(ImmediateRuns, AlignmentKeepsQuadRunsOnMultiplesOfFour) {
    struct Case {
        int mode;
        int vertices;
        int alignment;
        int nextStart;
    };
    const Case cases[] = {
        {Immediate::kLines, 2, 2, 4},       {Immediate::kLines, 6, 2, 8},
        {Immediate::kLines, 8, 0, 8},       {Immediate::kTriangles, 3, 1, 4},
        {Immediate::kTriangles, 12, 4, 16}, {Immediate::kTriangles, 6, 2, 8},
    };
    for (const Case& c : cases) {
        Immediate batch;
        batch.Init();
        batch.Begin(c.mode);
        Add(batch, c.vertices);
        batch.Begin(Immediate::kQuads);
        EXPECT_EQ(batch.runCounter, 2);
        EXPECT_EQ(batch.runs[0].alignment, c.alignment) << c.mode << " " << c.vertices;
        EXPECT_EQ(batch.vertexCounter, c.nextStart);
        EXPECT_EQ(batch.CurrentRun().mode, Immediate::kQuads);
    }
}

TEST(ImmediateRuns, SameModeAndZeroTextureOpenNoRun) {
    Immediate batch;
    batch.Init();
    batch.Begin(Immediate::kTriangles);
    Add(batch, 3);
    batch.Begin(Immediate::kTriangles);
    EXPECT_EQ(batch.runCounter, 1);
    batch.SetTexture(0);
    EXPECT_EQ(batch.runCounter, 1);
    // A new texture closes the run (triangles of 12 align by 4) and keeps the mode.
    Add(batch, 9);
    batch.SetTexture(77);
    EXPECT_EQ(batch.runCounter, 2);
    EXPECT_EQ(batch.runs[0].alignment, 4);
    EXPECT_EQ(batch.vertexCounter, 16);
    EXPECT_EQ(batch.CurrentRun().texture, 77u);
    batch.SetTexture(77);
    EXPECT_EQ(batch.runCounter, 2);
}

TEST(ImmediateRuns, OpaqueQuadsSplitFromBlendedOnesWhereTheWishChanges) {
    Immediate batch;
    batch.Init();
    batch.Begin(Immediate::kQuads);
    batch.SetTexture(5);
    batch.opaqueWanted = true;
    Add(batch, 8);  // two opaque quads share a run
    ASSERT_EQ(batch.runCounter, 1);
    EXPECT_TRUE(batch.CurrentRun().opaque);
    // The next shape asks for nothing: same mode and texture, yet a run of its own.
    batch.opaqueWanted = false;
    batch.Begin(Immediate::kQuads);
    batch.SetTexture(5);
    EXPECT_EQ(batch.runCounter, 1);
    Add(batch, 4);
    ASSERT_EQ(batch.runCounter, 2);
    EXPECT_TRUE(batch.runs[0].opaque);
    EXPECT_EQ(batch.runs[0].vertexCount, 8);
    EXPECT_EQ(batch.runs[0].alignment, 0);
    EXPECT_FALSE(batch.CurrentRun().opaque);
    EXPECT_EQ(batch.CurrentRun().texture, 5u);
    EXPECT_EQ(batch.CurrentRun().mode, Immediate::kQuads);
    EXPECT_EQ(batch.CurrentRun().vertexCount, 4);
    EXPECT_EQ(batch.vertexCounter, 12);
    batch.opaqueWanted = true;
    Add(batch, 4);
    ASSERT_EQ(batch.runCounter, 3);
    EXPECT_TRUE(batch.CurrentRun().opaque);
    EXPECT_EQ(batch.CurrentRun().texture, 5u);
    // A run of another mode or texture starts blended until a vertex asks.
    batch.opaqueWanted = false;
    batch.Begin(Immediate::kTriangles);
    EXPECT_FALSE(batch.CurrentRun().opaque);
    Add(batch, 3);
    EXPECT_FALSE(batch.CurrentRun().opaque);
    batch.SetTexture(9);
    EXPECT_FALSE(batch.CurrentRun().opaque);
}

TEST(ImmediateTransform, StackDepthAndUse) {
    Immediate batch;
    batch.Init();
    batch.Translate(5.0f, 0.0f, 0.0f);
    EXPECT_FALSE(batch.transformInUse);
    batch.Begin(Immediate::kLines);
    batch.Vertex(1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(batch.positions[0], 1.0f);  // not transformed without a push
    EXPECT_FLOAT_EQ(batch.transform.m3, 5.0f);
    for (int i = 0; i < 33; ++i) batch.PushMatrix();  // the 33rd only logs
    EXPECT_EQ(batch.stackDepth, 32);
    EXPECT_TRUE(batch.transformInUse);
    batch.Rotate(90.0f, 0.0f, 0.0f, 2.0f);
    batch.Scale(2.0f, 2.0f, 2.0f);
    batch.Vertex(1.0f, 0.0f, 0.0f);
    // Scale, then rotate a quarter turn about z, then translate by 5 on x.
    EXPECT_NEAR(batch.positions[3], 5.0f, 1e-5);
    EXPECT_NEAR(batch.positions[4], 2.0f, 1e-5);
    for (int i = 0; i < 33; ++i) batch.PopMatrix();
    EXPECT_EQ(batch.stackDepth, 0);
    EXPECT_FALSE(batch.transformInUse);
    EXPECT_FLOAT_EQ(batch.transform.m3, 5.0f);
    EXPECT_FLOAT_EQ(batch.transform.m0, 1.0f);
}
