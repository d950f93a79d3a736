// Run bookkeeping of the immediate batch without a GPU: nothing here
// reaches a flush, which is the only step that draws (regrouping, which the
// flush does first, only rewrites the arrays).
#include "core/rhi/immediate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/rhi/frame_state.h"

using quorin::core::rhi::Immediate;
namespace ops = quorin::core::rhi::ops;

namespace {
// The vertices lie on a line, which is enough here because the run tests look at counts and flags,
// not at shapes.
void Add(Immediate& batch, int count) {
    for (int i = 0; i < count; ++i) batch.Vertex(static_cast<float>(i), 0.0f, 0.0f);
}

// One quad of the given texture over [x, x + w] x [y, y + w] at height z.
void Square(Immediate& batch, unsigned texture, float x, float y, float w, float z = 0.0f) {
    // Begin comes first, then the texture, since either may open a new run and the four vertices
    // must land in the same one. The first corner is (x, y), and its x is what the regroup test
    // reads back to identify a quad.
    batch.Begin(Immediate::kQuads);
    batch.SetTexture(texture);
    batch.Vertex(x, y, z);
    batch.Vertex(x, y + w, z);
    batch.Vertex(x + w, y + w, z);
    batch.Vertex(x + w, y, z);
}
}  // namespace

TEST(ImmediateRuns, AlignmentKeepsQuadRunsOnMultiplesOfFour) {
    struct Case {
        int mode;
        int vertices;
        int alignment;
        int nextStart;
    };
    // The finished run is padded so that the quads after it start on a multiple of four: 6 line
    // vertices and 2 of padding give 8. The cases pin the exact padding, not the smallest
    // possible: 12 triangle vertices already end on such a multiple and still get 4 more, so the
    // next run starts at 16.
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
        // The count includes the run still open. The first Begin takes over the empty run left by
        // Init, so it is the change of mode that brings the count to two.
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
    // Texture 0 leaves the run open, so the nine vertices added below join the three already there
    // and make the 12 that the padding is worked out from.
    batch.SetTexture(0);
    EXPECT_EQ(batch.runCounter, 1);
    // A new texture closes the run (triangles of 12 align by 4) and keeps the mode.
    Add(batch, 9);
    batch.SetTexture(77);
    EXPECT_EQ(batch.runCounter, 2);
    EXPECT_EQ(batch.runs[0].alignment, 4);
    // The counter includes the padding: 3 + 9 vertices and 4 of alignment.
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
    // Begin and SetTexture with unchanged values leave the opaque run open even though the wish
    // has changed. The split comes with the first vertex added afterwards, which is why the count
    // is checked both before and after Add.
    EXPECT_EQ(batch.runCounter, 1);
    Add(batch, 4);
    ASSERT_EQ(batch.runCounter, 2);
    EXPECT_TRUE(batch.runs[0].opaque);
    EXPECT_EQ(batch.runs[0].vertexCount, 8);
    // Eight vertices already end on a multiple of four, so no padding is added and the total after
    // the next quad is 8 + 4 = 12.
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
    // Translate changes the matrix at once, but vertices pass through it only after a push, so
    // this flag and the raw position below go together.
    EXPECT_FALSE(batch.transformInUse);
    batch.Begin(Immediate::kLines);
    batch.Vertex(1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(batch.positions[0], 1.0f);  // not transformed without a push
    EXPECT_FLOAT_EQ(batch.transform.m3, 5.0f);
    for (int i = 0; i < 33; ++i) batch.PushMatrix();  // the 33rd only logs
    EXPECT_EQ(batch.stackDepth, 32);
    EXPECT_TRUE(batch.transformInUse);
    // The axis has length 2. The expected position holds only if the rotation works with a unit
    // axis, as a longer one would distort the point.
    batch.Rotate(90.0f, 0.0f, 0.0f, 2.0f);
    batch.Scale(2.0f, 2.0f, 2.0f);
    // Traced by hand, (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (5, 2, 0). It
    // is the second vertex, so its coordinates start at index 3.
    batch.Vertex(1.0f, 0.0f, 0.0f);
    // Scale, then rotate a quarter turn about z, then translate by 5 on x.
    EXPECT_NEAR(batch.positions[3], 5.0f, 1e-5);
    EXPECT_NEAR(batch.positions[4], 2.0f, 1e-5);
    // One pop more than the 32 stored levels must leave the depth at 0. The translation was made
    // before the first push and therefore survives, while m0 back at 1 shows that the scale and
    // rotation are gone.
    for (int i = 0; i < 33; ++i) batch.PopMatrix();
    EXPECT_EQ(batch.stackDepth, 0);
    EXPECT_FALSE(batch.transformInUse);
    EXPECT_FLOAT_EQ(batch.transform.m3, 5.0f);
    EXPECT_FLOAT_EQ(batch.transform.m0, 1.0f);
}

TEST(ImmediateRegroup, RunsJoinAcrossRunsTheyAreApartFrom) {
    // Each shape: texture (0 for a line from (x, y) to (x + w, y)), x, y, w, z.
    struct Shape {
        unsigned texture;
        float x, y, w, z;
    };
    struct Case {
        const char* what;
        std::vector<Shape> shapes;
        // Runs after regrouping as (texture, vertices), and the x of each
        // quad's first vertex in the new order.
        std::vector<std::pair<unsigned, int>> runs;
        std::vector<float> order;
        bool perspective = false;  // the matrix divides by depth
    };
    // A run may move back to an earlier run of its kind only when its box is apart from the runs
    // in between, because moving it across one that it overlaps would change what is painted on
    // top. In the first case the card at 40 passes the one at 20 and joins the card at 0; the card
    // at 60 then joins the one at 20, giving 0, 40, 20, 60. A gap of 0.25 is too small to pass,
    // and so is an undefined place.
    const Case cases[] = {
        {"cards apart: each texture drawn once",
         {{5, 0, 0, 8, 0}, {6, 20, 0, 8, 0}, {5, 40, 0, 8, 0}, {6, 60, 0, 8, 0}},
         {{5, 8}, {6, 8}},
         {0, 40, 20, 60}},
        {"a run under its neighbour's box keeps its place",
         {{5, 0, 0, 8, 0}, {6, 4, 4, 8, 0}, {5, 8, 8, 8, 0}},
         {{5, 4}, {6, 4}, {5, 4}},
         {0, 4, 8}},
        {"the search stops at the first run in the way",
         {{5, 0, 0, 8, 0}, {6, 20, 0, 8, 0}, {7, 40, 0, 8, 0}, {5, 42, 2, 4, 0}},
         {{5, 4}, {6, 4}, {7, 4}, {5, 4}},
         {0, 20, 40, 42}},
        {"it joins the latest run of its kind, past other apart runs",
         {{5, 0, 0, 8, 0},
          {6, 20, 0, 8, 0},
          {5, 20, 20, 8, 0},
          {7, 60, 0, 8, 0},
          {5, 60, 20, 8, 0}},
         {{5, 12}, {6, 4}, {7, 4}},
         {0, 20, 60, 20, 60}},
        {"boxes closer than half a unit count as touching",
         {{5, 0, 0, 8, 0}, {6, 8.25f, 0, 8, 0}, {5, 16.5f, 0, 8, 0}},
         {{5, 4}, {6, 4}, {5, 4}},
         {0, 8.25f, 16.5f}},
        {"a line between stops the search",
         {{5, 0, 0, 8, 0}, {0, 0, 30, 60, 0}, {5, 40, 0, 8, 0}},
         {{5, 4}, {0, 2}, {5, 4}},
         {0, 0, 40}},
        {"a run at an undefined place keeps it",
         {{5, 0, 0, 8, 0}, {6, 20, 0, 8, 0}, {5, std::nanf(""), 0, 8, 0}},
         {{5, 4}, {6, 4}, {5, 4}},
         {0, 20, std::nanf("")}},
        {"each shape at its own depth, the 2D view: z moves nothing",
         {{5, 0, 0, 8, 0}, {6, 20, 0, 8, 0.25f}, {5, 40, 0, 8, 0.5f}},
         {{5, 8}, {6, 4}},
         {0, 40, 20}},
        {"z reaching the screen: vertices off the batch's plane keep the order",
         {{5, 0, 0, 8, 0}, {6, 20, 0, 8, 0}, {5, 40, 0, 8, 1}},
         {{5, 4}, {6, 4}, {5, 4}},
         {0, 20, 40},
         true},
        {"z reaching the screen, one plane: apart runs join",
         {{5, 0, 0, 8, 2}, {6, 20, 0, 8, 2}, {5, 40, 0, 8, 2}},
         {{5, 8}, {6, 4}},
         {0, 40, 20},
         true},
    };
    for (const Case& c : cases) {
        Immediate batch;
        batch.Init();
        for (const Shape& shape : c.shapes) {
            // Neighbouring shapes in the table differ in texture or mode, so each one opens a run
            // of its own. The comparison of run and shape counts below depends on this.
            if (shape.texture == 0) {
                batch.Begin(Immediate::kLines);
                batch.Vertex(shape.x, shape.y, shape.z);
                batch.Vertex(shape.x + shape.w, shape.y, shape.z);
            } else {
                Square(batch, shape.texture, shape.x, shape.y, shape.w, shape.z);
            }
        }
        const int before = batch.vertexCounter;
        Matrix mvp = ops::Identity();
        if (c.perspective) {
            // The transform test finds the x translation in m3, so m12 to m15 form the row that
            // yields the divisor. These two values make it -z, and depth then changes where a
            // vertex lands on the screen.
            mvp.m14 = -1.0f;
            mvp.m15 = 0.0f;
        }
        const bool joined = batch.Regroup(mvp);
        EXPECT_EQ(joined, c.runs.size() < c.shapes.size()) << c.what;
        ASSERT_EQ(batch.runCounter, static_cast<int>(c.runs.size())) << c.what;
        std::vector<float> order;
        int first = 0;
        for (int r = 0; r < batch.runCounter; ++r) {
            const Immediate::Run& run = batch.runs[r];
            // A line has no texture in the table, so the texture stored in its run is ignored and
            // 0 is compared instead.
            const unsigned texture = run.mode == Immediate::kLines ? 0u : run.texture;
            EXPECT_EQ(texture, c.runs[static_cast<std::size_t>(r)].first) << c.what << " run " << r;
            EXPECT_EQ(run.vertexCount, c.runs[static_cast<std::size_t>(r)].second)
                << c.what << " run " << r;
            // The start of a run is rebuilt by adding up the padding and counts before it. In the
            // case with a line, 4 quad vertices, 2 line vertices and 2 of padding put the next
            // quad at 8; quads must start on a multiple of four even after regrouping.
            EXPECT_EQ(first % 4 == 0 || run.mode != Immediate::kQuads, true) << c.what;
            // Steps over whole shapes, four vertices for a quad and two for a line, and keeps the
            // x of the first vertex. Positions hold three floats per vertex, hence the factor.
            for (int v = 0; v < run.vertexCount; v += run.mode == Immediate::kQuads ? 4 : 2)
                order.push_back(batch.positions[static_cast<std::size_t>(first + v) * 3]);
            first += run.alignment + run.vertexCount;
        }
        ASSERT_EQ(order.size(), c.order.size()) << c.what;
        for (std::size_t k = 0; k < order.size(); ++k) {
            // NaN is unequal to itself, so the undefined place needs a check of its own.
            if (std::isnan(c.order[k])) {
                EXPECT_TRUE(std::isnan(order[k])) << c.what << " quad " << k;
            } else {
                EXPECT_EQ(order[k], c.order[k]) << c.what << " quad " << k;
            }
        }
        // Regrouping moves vertices, it neither drops nor adds them (bar alignment).
        if (!joined) EXPECT_EQ(batch.vertexCounter, before) << c.what;
        EXPECT_LE(batch.vertexCounter, before) << c.what;
    }
}
