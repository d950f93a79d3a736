// Leaf planning over a tree's branch points and the leaf card geometry.

#include "core/scene/tree_leaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/scene/tree_recipe.h"

namespace quorin::core {
namespace {

// A small tree 10 m tall: a trunk of four points centred on the axis, a top
// point straight above it, a point inside the trunk column, one below the
// crown, two points sharing a spacing cell and two points closer than
// 0.8 spacing in different cells.
std::vector<Vector3> SmallTree() {
    // Tests refer to these points by index, so append rather than reorder. With the default recipe
    // the crown starts at 0.3 * 10 = 3 m, which leaves out point 10 at 2.8 m. Points 7 and 11 are
    // 0.3 m apart, under the 0.8 * 0.7 = 0.56 m limit.
    return {{0.0f, 0.0f, 0.0f},  {0.1f, 1.0f, 0.0f},  {-0.1f, 1.0f, 0.1f}, {0.0f, 2.0f, -0.1f},
            {0.0f, 10.0f, 0.0f}, {1.5f, 6.1f, 1.0f},  {1.6f, 6.2f, 1.1f},  {-3.0f, 5.0f, 2.0f},
            {1.0f, 4.0f, -3.0f}, {0.05f, 5.0f, 0.0f}, {1.0f, 2.8f, 1.0f},  {-2.8f, 5.2f, 2.1f}};
}

// A deterministic cloud of branch points: a thin trunk below 3.5 m and a wide
// crown from 4 m to 14 m.
std::vector<Vector3> Cloud(int count) {
    // The pinned anchor counts and point indices in the tests depend on this exact sequence.
    // Changing a constant, the number of draws or their order means new expected values
    // throughout.
    std::vector<Vector3> points;
    uint32_t state = 12345u;
    auto next = [&state]() {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        // Dropping the low 8 bits leaves 24, which a float holds exactly, and the scale by 2^-24
        // gives values in [0, 1) that cannot round up to 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * 0x1p-24f;
    };
    // A tenth of the points form the trunk and come first: for 5000 points, indices 0 to 499 are
    // trunk and the rest crown. The braces make the three draws happen left to right, so x, y and
    // z take successive values.
    for (int k = 0; k < count / 10; ++k) {
        points.push_back({next() * 0.3f - 0.15f, next() * 3.5f, next() * 0.3f - 0.15f});
    }
    while (static_cast<int>(points.size()) < count) {
        points.push_back({next() * 8.0f - 4.0f, 4.0f + next() * 10.0f, next() * 8.0f - 4.0f});
    }
    return points;
}

// For huge coordinates the squares overflow to infinity and the root stays infinite. It still
// compares as greater than any finite spacing, which the test with extreme coordinates relies on.
float Distance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

bool SameBits(const LeafAnchor& a, const LeafAnchor& b) {
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here although ==
    // calls them equal.
    return std::memcmp(&a, &b, sizeof(LeafAnchor)) == 0;
}

// Equality is exact because positions must be the input points unchanged and directions must
// reproduce the listed floats to the last bit.
void ExpectSameVector(const Vector3& got, const Vector3& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// Card corners come from blended and normalised axes, and the expected literals carry about seven
// decimals, so a small tolerance replaces exact equality.
void ExpectNearVector(const Vector3& got, const Vector3& want, float tolerance = 2e-6f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(PlanLeaves, SmallTreeGivesTheWorkedAnchors) {
    const std::vector<Vector3> points = SmallTree();
    const TreeRecipe recipe;  // spacing 0.7, tuft 1.3, crown 0.3, density 1, seed 7
    const std::vector<LeafAnchor> anchors = PlanLeaves(points, recipe, 3);

    // Acceptance follows the score: point 7 beats its close neighbour 11,
    // point 6 wins its cell over point 5, point 9 sits in the trunk column,
    // point 10 below the crown, and the top point 4 hangs straight up.
    struct Want {
        int point;
        Vector3 direction;
        int32_t variant;
        float size, angle, shade;
    };
    // Rows follow acceptance order, not input order. The directions can be checked by hand: the
    // trunk points average to the axis, so point 7 points outward along (-3, 2) / 3.6056 =
    // (-0.832, 0.555). Adding 0.25 upwards and normalising scales that by 0.9701, which gives
    // (-0.807, 0.243, 0.538). Sizes lie within 0.8 to 1.2 times the tuft of 1.3, that is 1.04 to
    // 1.56.
    const Want want[] = {
        {7, {-0.807207346f, 0.242535621f, 0.538138211f}, 0, 1.46499825f, 1.93300533f, 0.993022561f},
        {8, {0.306786001f, 0.242535636f, -0.920358002f}, 0, 1.54201818f, 4.79433203f, 0.999236226f},
        {6, {0.799438119f, 0.242535636f, 0.549613714f}, 2, 1.17137086f, 3.93431973f, 0.918180645f},
        {4, {0.0f, 1.0f, 0.0f}, 0, 1.09465837f, 3.74823022f, 0.992187321f},
    };
    // The count has to match before the loop, since each anchor index also selects a row of the
    // table.
    ASSERT_EQ(anchors.size(), std::size(want));
    for (size_t k = 0; k < anchors.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectSameVector(anchors[k].position, points[want[k].point]);
        ExpectSameVector(anchors[k].direction, want[k].direction);
        EXPECT_EQ(anchors[k].variant, want[k].variant);
        EXPECT_EQ(anchors[k].size, want[k].size);
        EXPECT_EQ(anchors[k].angle, want[k].angle);
        EXPECT_EQ(anchors[k].shade, want[k].shade);
    }
}

TEST(PlanLeaves, SeedDecidesWhichAcceptedPointsCarryLeaves) {
    const std::vector<Vector3> points = SmallTree();
    TreeRecipe recipe;
    recipe.density = 0.5f;
    // Each row is a subsequence of the full acceptance order 7, 8, 6, 4. Density thins the points
    // after spacing has chosen them: with seed 1 point 7 goes bare, yet its crowded-out neighbour
    // 11 does not take its place. Changing the density therefore cannot move leaves to new points.
    const std::vector<std::vector<int>> wantPoints = {{8, 6, 4}, {8, 4}, {8, 4}, {7, 4}, {8, 6}};
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        recipe.seed = seed;
        const std::vector<LeafAnchor> anchors = PlanLeaves(points, recipe, 3);
        ASSERT_EQ(anchors.size(), wantPoints[seed - 1].size());
        for (size_t k = 0; k < anchors.size(); ++k) {
            ExpectSameVector(anchors[k].position, points[wantPoints[seed - 1][k]]);
        }
    }

    // At full density every accepted point carries a leaf whatever the seed;
    // only the draws of each card change.
    recipe.density = 1.0f;
    recipe.seed = 11;
    const std::vector<LeafAnchor> other = PlanLeaves(points, recipe, 5);
    recipe.seed = 7;
    // Both plans use five variants so that the seed is the only difference between them. Positions
    // and directions must then agree exactly, while the listed variant, size, angle and shade
    // belong to seed 11.
    const std::vector<LeafAnchor> base = PlanLeaves(points, recipe, 5);
    ASSERT_EQ(other.size(), 4u);
    ASSERT_EQ(base.size(), 4u);
    const int32_t wantVariant[] = {0, 0, 2, 2};
    const float wantSize[] = {1.41222191f, 1.50207961f, 1.11800277f, 1.45424128f};
    const float wantAngle[] = {2.07059932f, 1.27293253f, 2.51275396f, 3.63045931f};
    const float wantShade[] = {0.914706409f, 1.01334178f, 1.00711417f, 0.885347366f};
    for (size_t k = 0; k < other.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectSameVector(other[k].position, base[k].position);
        ExpectSameVector(other[k].direction, base[k].direction);
        EXPECT_EQ(other[k].variant, wantVariant[k]);
        EXPECT_EQ(other[k].size, wantSize[k]);
        EXPECT_EQ(other[k].angle, wantAngle[k]);
        EXPECT_EQ(other[k].shade, wantShade[k]);
        // If the seed were ignored, the position and direction checks would still pass; a
        // different size for each card shows that it reaches the draws.
        EXPECT_NE(other[k].size, base[k].size);
    }
}

TEST(PlanLeaves, SameInputsGiveTheSameBytes) {
    const std::vector<Vector3> points = Cloud(5000);
    TreeRecipe recipe;
    recipe.spacing = 0.4f;
    recipe.density = 0.7f;
    recipe.seed = 2024;
    const std::vector<LeafAnchor> first = PlanLeaves(points, recipe, 4);
    const std::vector<LeafAnchor> second = PlanLeaves(points, recipe, 4);
    // The pinned count catches a change in selection that two runs of the same build would share.
    // It also keeps the spot-check indices below, up to 1939, within the vector.
    ASSERT_EQ(first.size(), 1940u);
    ASSERT_EQ(first.size(), second.size());
    for (size_t k = 0; k < first.size(); ++k) EXPECT_TRUE(SameBits(first[k], second[k])) << k;

    // Spot checks along the acceptance order of the large crown.
    const struct {
        size_t anchor;
        int point;
        Vector3 direction;
        int32_t variant;
        float size, angle, shade;
    } want[] = {
        {0,
         3770,
         {-0.697324872f, 0.242535621f, 0.674473405f},
         3,
         1.27358067f,
         1.26163554f,
         0.931971014f},
        {970,
         2155,
         {0.729121387f, 0.242535621f, 0.63996762f},
         3,
         1.23496437f,
         3.94644165f,
         0.917565286f},
        {1939,
         4250,
         {0.899324179f, 0.242535621f, -0.363857746f},
         2,
         1.0874002f,
         5.1356101f,
         0.89348954f},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.anchor);
        const LeafAnchor& a = first[w.anchor];
        ExpectSameVector(a.position, points[static_cast<size_t>(w.point)]);
        ExpectSameVector(a.direction, w.direction);
        EXPECT_EQ(a.variant, w.variant);
        EXPECT_EQ(a.size, w.size);
        EXPECT_EQ(a.angle, w.angle);
        EXPECT_EQ(a.shade, w.shade);
    }
}

TEST(PlanLeaves, NothingToPlanGivesNoAnchors) {
    const std::vector<Vector3> tree = SmallTree();
    TreeRecipe recipe;
    // Several kinds of empty plan are covered: no points, a variant count of zero or less, and
    // points whose highest y is 0, which leaves a tree without height.
    EXPECT_TRUE(PlanLeaves({}, recipe, 3).empty());
    EXPECT_TRUE(PlanLeaves(tree, recipe, 0).empty());
    EXPECT_TRUE(PlanLeaves(tree, recipe, -2).empty());
    EXPECT_TRUE(PlanLeaves({{1.0f, 0.0f, 1.0f}, {2.0f, -3.0f, 0.0f}}, recipe, 3).empty());
    // NaN needs its own case because every ordered comparison with it is false, so a test such as
    // spacing <= 0 would let it through.
    for (float spacing : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        recipe.spacing = spacing;
        EXPECT_TRUE(PlanLeaves(tree, recipe, 3).empty()) << spacing;
    }
    // The loop leaves spacing at NaN, which alone gives an empty plan. Resetting the recipe makes
    // zero density the sole reason for the empty results that follow.
    recipe = TreeRecipe{};
    recipe.density = 0.0f;
    EXPECT_TRUE(PlanLeaves(tree, recipe, 3).empty());
    EXPECT_TRUE(PlanLeaves(Cloud(2000), recipe, 3).empty());
}

TEST(PlanLeaves, PointsThatAreNotFiniteAreIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Vector3> clean = SmallTree();
    // The bad points go at the end, so the good ones keep their indices. An infinite height is
    // included because, taken as the top of the tree, it would lift the crown start to infinity
    // and leave no leaves at all.
    std::vector<Vector3> dirty = clean;
    dirty.push_back({nan, 6.0f, 1.0f});
    dirty.push_back({1.0f, inf, 1.0f});
    dirty.push_back({2.0f, 7.0f, -inf});
    dirty.push_back({nan, 1.0f, 0.0f});  // would spoil the trunk centre
    const TreeRecipe recipe;
    const std::vector<LeafAnchor> want = PlanLeaves(clean, recipe, 3);
    const std::vector<LeafAnchor> got = PlanLeaves(dirty, recipe, 3);
    ASSERT_EQ(got.size(), want.size());
    // Comparing bits also shows that the ignored points do not shift the random draws of the
    // others.
    for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(SameBits(got[k], want[k])) << k;
}

TEST(PlanLeaves, AnchorsKeepTheirDistanceAndCoverTheCrown) {
    const std::vector<Vector3> points = Cloud(5000);
    const struct {
        // The three spacings go from dense to sparse. The counts are exact results for this cloud
        // with the crown starting at 0.4 of its height, so any change in selection order or
        // crowding is likely to show here.
        float spacing;
        size_t count;
    } cases[] = {{0.15f, 3652}, {0.5f, 1802}, {1.7f, 82}};
    for (const auto& c : cases) {
        const float spacing = c.spacing;
        SCOPED_TRACE(spacing);
        TreeRecipe recipe;
        recipe.spacing = spacing;
        recipe.crownStart = 0.4f;
        const std::vector<LeafAnchor> anchors = PlanLeaves(points, recipe, 2);
        ASSERT_EQ(anchors.size(), c.count);
        float top = 0.0f;
        // The crown limit is relative to the highest point, not to the nominal 14 m of the cloud,
        // so the test measures the top itself.
        for (const Vector3& p : points) top = std::max(top, p.y);

        // Anchors may be closer than the spacing, but not closer than 0.8 of it: spacing 0.5
        // allows 0.4 m. The cover distance used further down adds the diagonal of a cubic cell,
        // the square root of 3 times the spacing, so there it is 0.4 + 0.866 = 1.266 m.
        const float reach = 0.8f * spacing;
        for (size_t a = 0; a < anchors.size(); ++a) {
            EXPECT_GE(anchors[a].position.y, 0.4f * top);
            // Starting b after a visits each pair once; 3652 anchors still give about 6.7 million
            // pairs. ASSERT ends the test at the first bad pair instead of printing a message for
            // every one.
            for (size_t b = a + 1; b < anchors.size(); ++b) {
                ASSERT_GE(Distance(anchors[a].position, anchors[b].position), reach)
                    << a << " " << b;
            }
        }
        // Every crown point is either taken, crowded out by a taken point or
        // beaten in its cell by a point that was, so none lies far from a leaf.
        const float cover = reach + 1.7321f * spacing;
        for (const Vector3& p : points) {
            // Points within 0.5 m of the axis and below 0.93 of the height belong to the trunk
            // column. They carry no leaves, so they are exempt from the cover check just like
            // points below the crown.
            const bool column = std::hypot(p.x, p.z) < 0.5f && p.y < 0.93f * top;
            if (p.y < 0.4f * top || column) continue;
            bool near = false;
            for (const LeafAnchor& a : anchors) near = near || Distance(p, a.position) < cover;
            ASSERT_TRUE(near) << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST(PlanLeaves, ExtremeSpacingAndCoordinatesStaySound) {
    // With a spacing far below the gaps every crown point carries a leaf:
    // 4, 5, 6, 7, 8 and 11 (9 is in the trunk column, 10 below the crown).
    TreeRecipe recipe;
    // At spacing 1e-9 a coordinate of 10 m lies 1e10 cells from zero, beyond a 32-bit integer, so
    // these values exercise cell numbering as well as crowding.
    for (float spacing : {1e-9f, 2e-6f, 1e-3f}) {
        recipe.spacing = spacing;
        EXPECT_EQ(PlanLeaves(SmallTree(), recipe, 3).size(), 6u) << spacing;
    }

    // Points far outside any tree still plan, and far apart they all carry leaves.
    std::vector<Vector3> points = SmallTree();
    points.push_back({1e30f, 5.0f, 0.0f});
    points.push_back({-1e30f, 6.0f, 1e30f});
    points.push_back({3e38f, 7.0f, -3e38f});
    points.push_back({-3e38f, 7.0f, 3e38f});
    // The pairs reach both ends of the float range: 1e30 / 1e-30 overflows to infinity, while
    // spacing 1e30 puts the whole small tree within one crowding distance. The plan must stay
    // non-empty and keep its minimum distance in each case.
    for (float spacing : {1e-30f, 0.7f, 1e30f}) {
        SCOPED_TRACE(spacing);
        recipe.spacing = spacing;
        const std::vector<LeafAnchor> anchors = PlanLeaves(points, recipe, 3);
        ASSERT_FALSE(anchors.empty());
        for (size_t a = 0; a < anchors.size(); ++a) {
            for (size_t b = a + 1; b < anchors.size(); ++b) {
                EXPECT_GE(Distance(anchors[a].position, anchors[b].position), 0.8f * spacing);
            }
        }
    }
}

TEST(PlanLeaves, CrownStartAndTrunkColumnCarryNoLeaves) {
    const std::vector<Vector3> points = SmallTree();
    TreeRecipe recipe;
    // The limit becomes 0.95 * 10 = 9.5 m, so only the top point at 10 m remains.
    recipe.crownStart = 0.95f;
    const std::vector<LeafAnchor> anchors = PlanLeaves(points, recipe, 3);
    ASSERT_EQ(anchors.size(), 1u);
    ExpectSameVector(anchors[0].position, points[4]);

    // A column of points on the trunk axis only leafs in its top 7 %.
    std::vector<Vector3> pole;
    // The pole has 101 points 0.1 m apart and is 10 m tall. The default crown start would admit
    // points from 3 m, so it is the column rule that moves the lowest leaf up to 9.3 m.
    for (int k = 0; k <= 100; ++k) pole.push_back({0.0f, 0.1f * static_cast<float>(k), 0.0f});
    recipe = TreeRecipe{};
    recipe.spacing = 0.15f;
    for (const LeafAnchor& a : PlanLeaves(pole, recipe, 1)) {
        EXPECT_GE(a.position.y, 9.3f);
        // Points on the axis have no sideways offset to lean along, so they must fall back to
        // straight up rather than divide by a zero length.
        ExpectSameVector(a.direction, {0.0f, 1.0f, 0.0f});
    }
    // The loop above would also pass on an empty plan, so this makes sure that the pole does carry
    // leaves.
    EXPECT_FALSE(PlanLeaves(pole, recipe, 1).empty());
}

TEST(PlanLeaves, DrawsStayInTheirRanges) {
    const std::vector<Vector3> points = Cloud(4000);
    TreeRecipe recipe;
    recipe.spacing = 0.3f;
    recipe.tuft = 2.0f;
    for (int variants : {1, 4}) {
        SCOPED_TRACE(variants);
        const std::vector<LeafAnchor> anchors = PlanLeaves(points, recipe, variants);
        // Enough anchors are needed for the check on seen variants to mean something: with four
        // variants, each has to turn up at least once.
        ASSERT_GT(anchors.size(), 50u);
        std::set<int32_t> seen;
        for (const LeafAnchor& a : anchors) {
            seen.insert(a.variant);
            EXPECT_GE(a.variant, 0);
            EXPECT_LT(a.variant, variants);
            // Size varies by a fifth around the tuft, so a tuft of 2 gives 1.6 to 2.4.
            EXPECT_GE(a.size, 0.8f * 2.0f);
            EXPECT_LE(a.size, 1.2f * 2.0f);
            EXPECT_GE(a.angle, 0.0f);
            // The bound is a full turn in radians and is exclusive, because a full turn would
            // repeat angle 0.
            EXPECT_LT(a.angle, 6.2831855f);
            EXPECT_GE(a.shade, 0.86f);
            EXPECT_LE(a.shade, 1.04f);
            const float length =
                std::sqrt((a.direction.x * a.direction.x + a.direction.y * a.direction.y) +
                          a.direction.z * a.direction.z);
            EXPECT_NEAR(length, 1.0f, 1e-6f);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(variants));
    }
}

LeafAnchor Anchor(Vector3 position, Vector3 direction, int32_t variant, float size, float angle,
                  float shade) {
    LeafAnchor a;
    a.position = position;
    a.direction = direction;
    a.variant = variant;
    a.size = size;
    a.angle = angle;
    a.shade = shade;
    return a;
}

TEST(LeafCards, CardIsTwoCrossedDoubleSidedQuads) {
    TreeRecipe recipe;  // lean 0.5
    Geometry geometry;
    // With lean 0.5 the axis is the normalised mix of up and direction: (0.3, 0.5, 0.4) / 0.7071 =
    // (0.424, 0.707, 0.566). The width is size times aspect, 0.5, and the base sits 0.12 of the
    // size behind the anchor along the axis, so the middle of the bottom edge is (0.949, 1.915,
    // 2.932).
    LeafCards(geometry, {Anchor({1, 2, 3}, {0.6f, 0.0f, 0.8f}, 0, 1.0f, 0.0f, 0.9f)}, 0, 0.5f,
              recipe);
    ASSERT_EQ(geometry.vertices.size(), 24u);

    const Vector3 corners[2][4] = {
        {{0.7490883f, 1.9151472f, 3.0821177f},
         {1.1490883f, 1.9151472f, 2.7821177f},
         {1.5733524f, 2.6222540f, 3.3478032f},
         {1.1733524f, 2.6222540f, 3.6478032f}},
        {{1.0551543f, 1.7383705f, 3.0735391f},
         {0.8430223f, 2.0919239f, 2.7906964f},
         {1.2672864f, 2.7990307f, 3.3563818f},
         {1.4794184f, 2.4454773f, 3.6392245f}},
    };
    // Corners 0 and 1 are the base and 2 and 3 the tip, so v runs from 1 at the base to 0 at the
    // tip. Sway is zero at the base, which keeps the card attached to its branch while the tip
    // moves.
    const Vector2 texture[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float sway[4] = {0.0f, 0.0f, 0.6f, 0.6f};
    // The first six entries are two triangles for the front; the last six are the same triangles
    // with reversed winding for the back. Vertices are written out without an index buffer, giving
    // 12 per quad and 24 per card.
    const int order[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    for (int quad = 0; quad < 2; ++quad) {
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(quad * 12 + k);
            const Vertex& v = geometry.vertices[static_cast<size_t>(quad * 12 + k)];
            const int c = order[k];
            ExpectNearVector(v.position, corners[quad][c]);
            // All 24 vertices share one normal, (0.6, 0.9, 0.8) scaled to unit length. It is the
            // leaf direction raised towards up, not the face normal of either quad, so both quads
            // and both sides are lit alike.
            ExpectNearVector(v.normal, {0.4459765f, 0.6689647f, 0.5946353f});
            EXPECT_EQ(v.texcoord.x, texture[c].x);
            EXPECT_EQ(v.texcoord.y, texture[c].y);
            EXPECT_EQ(v.sway, sway[c]);
            // Shade scales the three colour channels alike: 0.9 * 255 = 229.5 is stored as 229.
            // Alpha is left at 255.
            EXPECT_EQ(v.color.r, 229);
            EXPECT_EQ(v.color.g, 229);
            EXPECT_EQ(v.color.b, 229);
            EXPECT_EQ(v.color.a, 255);
        }
    }
}

// The card's axis is the edge from c0 to c3 (vertex 5) divided by its size;
// its width is the edge from c0 to c1 (vertex 1).
Vector3 AxisOf(const Geometry& g, size_t first, float size) {
    const Vector3& a = g.vertices[first].position;
    const Vector3& b = g.vertices[first + 5].position;
    return {(b.x - a.x) / size, (b.y - a.y) / size, (b.z - a.z) / size};
}

TEST(LeafCards, LeanBlendsTheAxisFromUpToTheDirection) {
    const Vector3 direction{0.6f, 0.0f, 0.8f};
    // The non-zero angle shows that turning happens about the card's own axis and so leaves that
    // axis unchanged.
    const LeafAnchor anchor = Anchor({0, 5, 0}, direction, 0, 2.0f, 1.0f, 1.0f);
    for (float lean : {0.0f, 1.0f}) {
        SCOPED_TRACE(lean);
        TreeRecipe recipe;
        recipe.tilt = lean;
        Geometry geometry;
        LeafCards(geometry, {anchor}, 0, 1.0f, recipe);
        ASSERT_EQ(geometry.vertices.size(), 24u);
        const Vector3 want = lean == 0.0f ? Vector3{0.0f, 1.0f, 0.0f} : direction;
        ExpectNearVector(AxisOf(geometry, 0, 2.0f), want);
        ExpectNearVector(AxisOf(geometry, 12, 2.0f), want);
        // The base sits 0.12 of the size inside the branch, below the anchor.
        const Vector3& c0 = geometry.vertices[0].position;
        // The middle of the bottom edge cancels out the width and the turn, leaving the offset
        // along the axis: 0.12 * 2 = 0.24.
        const Vector3& c1 = geometry.vertices[1].position;
        ExpectNearVector({(c0.x + c1.x) * 0.5f, (c0.y + c1.y) * 0.5f, (c0.z + c1.z) * 0.5f},
                         {-want.x * 0.24f, 5.0f - want.y * 0.24f, -want.z * 0.24f});
    }
}

TEST(LeafCards, UprightCardTurnsByItsAngle) {
    TreeRecipe recipe;
    const float halfPi = 1.5707964f;
    Geometry geometry;
    // An axis straight up is the awkward case for finding a sideways vector, since its cross
    // product with up has zero length. Size and aspect of 1 make the expected width edges unit
    // vectors.
    LeafCards(geometry,
              {Anchor({0, 0, 0}, {0, 1, 0}, 0, 1.0f, 0.0f, 1.0f),
               Anchor({0, 0, 0}, {0, 1, 0}, 0, 1.0f, halfPi, 1.0f)},
              0, 1.0f, recipe);
    ASSERT_EQ(geometry.vertices.size(), 48u);
    auto width = [&](size_t first) {
        const Vector3& a = geometry.vertices[first].position;
        const Vector3& b = geometry.vertices[first + 1].position;
        return Vector3{b.x - a.x, b.y - a.y, b.z - a.z};
    };
    // Unturned: the first quad spans x and the second z; a quarter turn about
    // straight up swaps them.
    ExpectNearVector(width(0), {1, 0, 0});
    ExpectNearVector(width(12), {0, 0, -1});
    ExpectNearVector(width(24), {0, 0, -1});
    ExpectNearVector(width(36), {-1, 0, 0});
    for (const Vertex& v : geometry.vertices) ExpectNearVector(v.normal, {0, 1, 0});
}

TEST(LeafCards, WidthFollowsTheAspectWithAFloor) {
    TreeRecipe recipe;
    const struct {
        // Width is size times aspect, with the aspect held to at least 0.05: size 1.5 gives 1.5 *
        // 2 = 3 for aspect 2, and 1.5 * 0.05 = 0.075 for zero and negative aspects.
        float aspect, width;
    } cases[] = {{2.0f, 3.0f}, {0.5f, 0.75f}, {0.0f, 0.075f}, {-1.0f, 0.075f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        Geometry geometry;
        LeafCards(geometry, {Anchor({0, 0, 0}, {0, 1, 0}, 0, 1.5f, 0.3f, 1.0f)}, 0, c.aspect,
                  recipe);
        ASSERT_EQ(geometry.vertices.size(), 24u);
        for (size_t first : {size_t{0}, size_t{12}}) {
            EXPECT_NEAR(
                Distance(geometry.vertices[first].position, geometry.vertices[first + 1].position),
                c.width, 1e-5f);
            EXPECT_NEAR(
                Distance(geometry.vertices[first].position, geometry.vertices[first + 5].position),
                1.5f, 1e-5f);
            // The third vertex of each quad is a tip corner, whose sway grows with the card: 0.6 *
            // 1.5 = 0.9.
            EXPECT_EQ(geometry.vertices[first + 2].sway, 0.6f * 1.5f);
        }
    }
}

TEST(LeafCards, AppendsOnlyTheRequestedVariantAndTouchesNothingElse) {
    // A new geometry must start with an identity transform, since LeafCards does not set one.
    const Geometry fresh;
    EXPECT_EQ(fresh.transform.m0, 1.0f);
    EXPECT_EQ(fresh.transform.m5, 1.0f);
    EXPECT_EQ(fresh.transform.m10, 1.0f);
    EXPECT_EQ(fresh.transform.m15, 1.0f);
    EXPECT_EQ(fresh.transform.m1, 0.0f);
    EXPECT_EQ(fresh.transform.m3, 0.0f);

    const std::vector<LeafAnchor> anchors = PlanLeaves(Cloud(3000), TreeRecipe{}, 3);
    size_t perVariant[3] = {0, 0, 0};
    for (const LeafAnchor& a : anchors) ++perVariant[a.variant];
    // If no anchor had variant 1, the append checks below would pass without a single card being
    // built.
    ASSERT_GT(perVariant[1], 0u);

    Geometry geometry;
    Vertex existing;
    existing.position = {7, 8, 9};
    existing.sway = 3.0f;
    geometry.vertices.assign(3, existing);
    // The companion arrays get sizes of 3 and 2 and the transform gets an offset, so that
    // resizing, clearing or resetting any of them would be noticed.
    geometry.tangents.assign(3, Vector4{1, 0, 0, 1});
    geometry.texcoords2.assign(2, Vector2{0.5f, 0.25f});
    geometry.transform.m3 = 4.0f;
    const Geometry before = geometry;

    LeafCards(geometry, anchors, 1, 0.7f, TreeRecipe{});
    ASSERT_EQ(geometry.vertices.size(), 3 + 24 * perVariant[1]);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(std::memcmp(&geometry.vertices[k], &before.vertices[k], sizeof(Vertex)), 0);
    }
    EXPECT_EQ(geometry.tangents.size(), 3u);
    EXPECT_EQ(geometry.texcoords2.size(), 2u);
    EXPECT_EQ(std::memcmp(&geometry.transform, &before.transform, sizeof(Matrix)), 0);

    // The cards of variant 1 are the cards of its anchors alone.
    std::vector<LeafAnchor> own;
    for (const LeafAnchor& a : anchors) {
        if (a.variant == 1) own.push_back(a);
    }
    Geometry alone;
    // Building from the filtered list must give the same bytes as filtering inside the call. Cards
    // therefore follow anchor order and do not depend on the anchors of other variants.
    LeafCards(alone, own, 1, 0.7f, TreeRecipe{});
    ASSERT_EQ(alone.vertices.size(), geometry.vertices.size() - 3);
    EXPECT_EQ(std::memcmp(alone.vertices.data(), geometry.vertices.data() + 3,
                          alone.vertices.size() * sizeof(Vertex)),
              0);

    const size_t count = geometry.vertices.size();
    // The plan used three variants, numbered 0 to 2, so variant 7 matches nothing and must append
    // nothing.
    LeafCards(geometry, anchors, 7, 0.7f, TreeRecipe{});
    EXPECT_EQ(geometry.vertices.size(), count);
}

}  // namespace
}  // namespace quorin::core
