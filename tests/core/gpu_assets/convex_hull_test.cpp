/*
 * Checks BuildConvexHull on random clouds, a cube and degenerate input, and FacePlane on its own.
 * A hull is judged by its geometry: ExpectClosedConvex tests edges, triangle count and planes,
 * while Volume confirms the winding and the size. KeyOf turns points into exactly comparable keys,
 * so corners can be matched against the input, another hull or the set that RunQhull gets from the
 * external qhull program. Where qhull cannot be run, the comparison with it is skipped, after the
 * hull's own checks for that cloud.
 */
#include "core/gpu_assets/convex_hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

using Key = std::tuple<float, float, float>;

// Tuples compare by x, then y, then z, exactly and without tolerance; -0 and 0 count as equal. NaN
// has no place in that order, so keys for a set must come from finite points.
Key KeyOf(const Float3& p) { return {p.x, p.y, p.z}; }

// Bits 0, 1 and 2 of i give x, y and z, so corner 6 is (0, 1, 1). This is not the order of KeyOf:
// (1, 0, 0) comes before (0, 0, 1) here, which lets the cube test see that the builder sorts.
std::vector<Float3> CubeCorners() {
    std::vector<Float3> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                           static_cast<float>((i >> 2) & 1)});
    }
    return corners;
}

// Signed volume by the divergence theorem; positive only when every triangle
// is wound outwards.
double Volume(const ConvexHull& hull) {
    double sum = 0.0;
    for (const auto& t : hull.triangles) {
        const Float3& a = hull.vertices[t[0]];
        const Float3& b = hull.vertices[t[1]];
        const Float3& c = hull.vertices[t[2]];
        // a · (b × c), six times the signed volume of the tetrahedron from the origin to this
        // triangle. On a closed mesh the parts outside the hull cancel, so the origin may lie
        // anywhere. Widening to double first keeps the products of two floats exact.
        sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
               double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
               double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    return sum / 6.0;
}

// Every directed edge has its reverse exactly once, indices are in range and
// every point lies behind (or within `slack` of) every triangle's plane.
void ExpectClosedConvex(const ConvexHull& hull, const std::vector<Float3>& points, double slack) {
    // A multiset, so that a directed edge used twice shows up as a count of 2 instead of
    // vanishing.
    std::multiset<std::pair<int, int>> edges;
    const int n = static_cast<int>(hull.vertices.size());
    for (const auto& t : hull.triangles) {
        for (int k = 0; k < 3; ++k) {
            // Fatal checks, since the plane loop below indexes hull.vertices with these values.
            // They leave this helper, not the calling test.
            ASSERT_GE(t[k], 0);
            ASSERT_LT(t[k], n);
            edges.insert({t[k], t[(k + 1) % 3]});
        }
    }
    // One use in each direction means exactly two triangles meet at the edge and wind the same way
    // round: no holes, no flipped neighbours.
    for (const auto& [u, v] : edges) {
        EXPECT_EQ(edges.count({u, v}), 1u) << u << "," << v;
        EXPECT_EQ(edges.count({v, u}), 1u) << u << "," << v;
    }
    EXPECT_GE(hull.triangles.size(), 4u);
    // Euler's formula V - E + F = 2 with 3F = 2E, as each triangle has three edges shared by two:
    // F = 2V - 4. A cube's 8 corners give 12 triangles, a tetrahedron's 4 give 4.
    EXPECT_EQ(hull.triangles.size(), 2 * hull.vertices.size() - 4);  // closed sphere-like mesh
    for (const auto& t : hull.triangles) {
        const Float3& a = hull.vertices[t[0]];
        const Float3& b = hull.vertices[t[1]];
        const Float3& c = hull.vertices[t[2]];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        // (b - a) × (c - a) points outwards for outward winding, so a positive height means a
        // point in front of the face. A hull wound inwards fails too, as its own points would then
        // lie in front.
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A triangle without area has no plane, and its length would be the divisor below.
        ASSERT_GT(length, 0.0);
        for (const Float3& p : points) {
            const double height =
                (nx * (p.x - double(a.x)) + ny * (p.y - double(a.y)) + nz * (p.z - double(a.z))) /
                length;
            EXPECT_LE(height, slack);
        }
    }
}

std::string FloatText(float value) {
    char buffer[64];
    // The shortest text that reads back as the same float, whatever the locale. to_chars writes no
    // terminator, so the string is built from the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Every failure returns early with ran still false, possibly after some vertices were stored, so
// the other fields count only when ran is true.
struct QhullResult {
    bool ran = false;
    std::set<Key> vertices;
    double volume = 0.0;
};

// qhull's extreme points and volume of the same cloud, through its command
// line program.
QhullResult RunQhull(const std::vector<Float3>& points) {
    QhullResult result;
    test::TempDir dir;
    // qhull's input format: the dimension, the number of points, then one point per line. The line
    // order fixes the indices that come back.
    std::string input = "3\n" + std::to_string(points.size()) + "\n";
    for (const Float3& p : points) {
        input += FloatText(p.x) + " " + FloatText(p.y) + " " + FloatText(p.z) + "\n";
    }
    const auto path = dir / "points.txt";
    if (!test::WriteFileBytes(path, input)) return result;
    // TI names the input file, Fx lists the extreme points and FS gives area and volume. The
    // results are parsed below in this order, and error messages are dropped so they don't clutter
    // the test output.
    const std::string command = "qhull TI '" + path.string() + "' Fx FS 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // When qhull is not installed the shell still starts, so popen succeeds; the failure shows
    // here, as a nonzero exit status.
    if (::pclose(pipe) != 0) return result;
    std::istringstream in(output);
    std::size_t count = 0;
    if (!(in >> count)) return result;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t index = 0;
        // Indices count from 0 in input order. One out of range means the output was not
        // understood, and nothing is looked up with it.
        if (!(in >> index) || index >= points.size()) return result;
        result.vertices.insert(KeyOf(points[index]));
    }
    // FS prints a count of integers, 0, and a count of reals, 2, before the two reals themselves;
    // both counts are read just to get past them.
    int zero = 0, two = 0;
    double area = 0.0;
    if (!(in >> zero >> two >> area >> result.volume)) return result;
    result.ran = true;
    return result;
}

std::vector<Float3> RandomCloud(std::uint32_t seed, int count, bool onSphere) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Float3> points;
    while (static_cast<int>(points.size()) < count) {
        Float3 p{unit(engine), unit(engine), unit(engine)};
        if (onSphere) {
            const double length =
                std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
            // Scaling up a very short vector would magnify its rounding, so it is drawn again. It
            // does not count towards the total, which still reaches count.
            if (length < 0.1) continue;
            p = {float(p.x / length), float(p.y / length), float(p.z / length)};
        }
        points.push_back(p);
    }
    return points;
}

TEST(ConvexHull, MatchesQhullOnRandomClouds) {
    struct Case {
        std::uint32_t seed;
        int count;
        bool onSphere;
    };
    for (const Case& c : {Case{1, 2000, false}, Case{2, 300, true}, Case{3, 50, false}}) {
        SCOPED_TRACE(c.seed);
        const std::vector<Float3> points = RandomCloud(c.seed, c.count, c.onSphere);
        ConvexHull hull;
        std::string error;
        // With the budget equal to the number of points the limit cannot bind, so this is the full
        // hull that qhull also computes.
        ASSERT_TRUE(BuildConvexHull(points, static_cast<std::int32_t>(points.size()), hull, error))
            << error;
        ExpectClosedConvex(hull, points, 1e-6);
        const QhullResult reference = RunQhull(points);
        // Comes after the checks that need no reference, so these still run without qhull.
        // GTEST_SKIP leaves the whole test, not just this case.
        if (!reference.ran) GTEST_SKIP() << "qhull (qhull-bin) is not installed";
        std::set<Key> ours;
        for (const Float3& p : hull.vertices) ours.insert(KeyOf(p));
        // Exact equality works because hull corners must be input points themselves, not
        // recomputed positions.
        EXPECT_EQ(ours, reference.vertices);
        // qhull sums its volume another way; the corners above already match exactly.
        EXPECT_NEAR(Volume(hull), reference.volume, 1e-7 * reference.volume);
    }
}

TEST(ConvexHull, BudgetBoundsCornersAndKeepsAClosedSubHull) {
    const std::vector<Float3> points = RandomCloud(7, 600, true);
    ConvexHull full;
    std::string error;
    // Far more than the 600 points, so this hull is unlimited and serves as the reference for the
    // budgeted ones.
    ASSERT_TRUE(BuildConvexHull(points, 1 << 30, full, error)) << error;
    std::set<Key> fullCorners;
    for (const Float3& p : full.vertices) fullCorners.insert(KeyOf(p));
    for (const std::int32_t budget : {5, 16, 64}) {
        SCOPED_TRACE(budget);
        ConvexHull hull;
        ASSERT_TRUE(BuildConvexHull(points, budget, hull, error)) << error;
        EXPECT_LE(hull.vertices.size(), static_cast<std::size_t>(budget));
        // One corner short of the budget is accepted: a budget of 16 may give 15 or 16 corners.
        EXPECT_GE(hull.vertices.size(), static_cast<std::size_t>(budget) - 1);
        // Tested against its own corners rather than the cloud, since a hull cut short by its
        // budget leaves some cloud points outside.
        ExpectClosedConvex(hull, hull.vertices, 1e-9);
        EXPECT_GT(Volume(hull), 0.0);
        EXPECT_LT(Volume(hull), Volume(full));
        for (const Float3& p : hull.vertices) EXPECT_EQ(fullCorners.count(KeyOf(p)), 1u);
    }
}

TEST(ConvexHull, InputOrderDoesNotChangeTheResult) {
    std::vector<Float3> points = RandomCloud(11, 1500, false);
    ConvexHull first;
    std::string error;
    // A budget of 40 stops the build early, so the result depends on which corners are chosen
    // first, and that choice must not follow the input order.
    ASSERT_TRUE(BuildConvexHull(points, 40, first, error));
    std::shuffle(points.begin(), points.end(), std::mt19937(5));
    points.push_back(points.front());  // a duplicate changes nothing either
    ConvexHull second;
    ASSERT_TRUE(BuildConvexHull(points, 40, second, error));
    ASSERT_EQ(first.vertices.size(), second.vertices.size());
    for (std::size_t i = 0; i < first.vertices.size(); ++i) {
        EXPECT_EQ(KeyOf(first.vertices[i]), KeyOf(second.vertices[i]));
    }
    // Compares indices and their order, not just the shape, so the triangle list must come out
    // identical as well.
    EXPECT_EQ(first.triangles, second.triangles);
}

TEST(ConvexHull, CubeCornersInOrderAndBudgetFloor) {
    const std::vector<Float3> cube = CubeCorners();
    ConvexHull hull;
    std::string error;
    ASSERT_TRUE(BuildConvexHull(cube, 64, hull, error));
    ASSERT_EQ(hull.vertices.size(), 8u);
    EXPECT_EQ(hull.triangles.size(), 12u);
    for (std::size_t i = 1; i < hull.vertices.size(); ++i) {
        // Strictly ascending, which rules out duplicate corners along with any other order.
        EXPECT_LT(KeyOf(hull.vertices[i - 1]), KeyOf(hull.vertices[i]));
    }
    EXPECT_DOUBLE_EQ(Volume(hull), 1.0);
    // No slack is needed: with coordinates of 0 and 1 the arithmetic is exact, and points on a
    // face get a height of exactly 0.
    ExpectClosedConvex(hull, cube, 0.0);

    // Four corners are the fewest that enclose a volume, so smaller budgets are raised to 4. The
    // int32 minimum is included because subtracting from it or negating it would overflow.
    for (const std::int32_t budget : {4, 0, -5, std::numeric_limits<std::int32_t>::min()}) {
        ASSERT_TRUE(BuildConvexHull(cube, budget, hull, error)) << budget;
        EXPECT_EQ(hull.vertices.size(), 4u) << budget;
        EXPECT_EQ(hull.triangles.size(), 4u) << budget;
        EXPECT_GT(Volume(hull), 0.0);
    }
    ASSERT_TRUE(BuildConvexHull(cube, 5, hull, error));
    EXPECT_LE(hull.vertices.size(), 5u);
    ExpectClosedConvex(hull, hull.vertices, 0.0);
}

TEST(ConvexHull, PointsWithinToleranceOfAFaceStayOff) {
    struct Case {
        float raise;
        std::size_t vertices, triangles;
    };
    // Floats just above 1 are about 1.2e-7 apart, so a raise of 1e-8 rounds away and repeats the
    // flat case. A raise of 1e-6 survives as 8 such steps: the new corner replaces the top face's
    // two triangles with four, 12 - 2 + 4 = 14.
    for (const Case& c : {Case{0.0f, 8, 12}, Case{1e-8f, 8, 12}, Case{1e-6f, 9, 14}}) {
        std::vector<Float3> points = CubeCorners();
        points.push_back({0.5f, 0.5f, 1.0f + c.raise});
        points.push_back({0.5f, 0.25f, 0.75f});  // interior
        ConvexHull hull;
        std::string error;
        ASSERT_TRUE(BuildConvexHull(points, 64, hull, error)) << c.raise;
        EXPECT_EQ(hull.vertices.size(), c.vertices) << c.raise;
        EXPECT_EQ(hull.triangles.size(), c.triangles) << c.raise;
        for (const Float3& p : hull.vertices) EXPECT_NE(KeyOf(p), Key(0.5f, 0.25f, 0.75f));
    }
}

TEST(ConvexHull, RefusesPointsWithoutVolume) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fifteen points but three distinct ones: the minimum of four must be counted after duplicates
    // are removed.
    std::vector<Float3> threeTwice;
    for (int i = 0; i < 5; ++i) {
        threeTwice.push_back({0, 0, 0});
        threeTwice.push_back({1, 0, 0});
        threeTwice.push_back({0, 1, 0});
    }
    std::vector<Float3> line;
    for (int i = 0; i < 10; ++i) line.push_back({float(i), 2.0f * i, -float(i)});
    const std::vector<Float3> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},          {1, 1, 0},
                                        {0, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 1e-9f}};
    const char* few = "O modelo tem menos de quatro pontos distintos.";
    // In the second case four of the five points are not finite, leaving one. In the last, four
    // points lie 1e-30 or less from the origin and one lies 1e6 away: they are distinct by value,
    // so it is not "few", but at that scale they form a line.
    const struct {
        std::vector<Float3> points;
        const char* error;
    } cases[] = {
        {{}, few},
        {{{inf, 0, 0}, {0, nan, 0}, {0, 0, -inf}, {nan, nan, nan}, {1, 2, 3}}, few},
        {threeTwice, few},
        {line, "Os pontos do modelo estão numa reta."},
        {square, "Os pontos do modelo estão num plano: sem volume para um casco."},
        {{{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}, {0, 0, 1e-30f}, {1e6f, 0, 0}},
         "Os pontos do modelo estão numa reta."},
    };
    for (const auto& c : cases) {
        ConvexHull hull;
        // Stale contents on purpose: a refusal must clear the hull and replace the error text, not
        // leave what the caller had.
        hull.vertices = {{1, 2, 3}};
        hull.triangles = {{0, 0, 0}};
        std::string error = "antes";
        EXPECT_FALSE(BuildConvexHull(c.points, 64, hull, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(hull.vertices.empty());
        EXPECT_TRUE(hull.triangles.empty());
    }
    // No distinct extent at all: four "different" points that compare equal.
    ConvexHull hull;
    std::string error;
    EXPECT_FALSE(
        BuildConvexHull({{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, 0}, {0, 0, -0.0f}}, 64, hull, error));
    EXPECT_EQ(error, "O modelo tem menos de quatro pontos distintos.");

    std::vector<Float3> withNonFinite = CubeCorners();
    withNonFinite.push_back({nan, 5, 5});
    withNonFinite.push_back({inf, inf, inf});
    // Success must leave the caller's error text alone, even though two non-finite points were
    // dropped on the way.
    error = "texto do chamador";
    ASSERT_TRUE(BuildConvexHull(withNonFinite, 64, hull, error));
    EXPECT_EQ(error, "texto do chamador");
    EXPECT_EQ(hull.vertices.size(), 8u);
}

TEST(ConvexHull, CollinearFaceCornersGiveAFiniteOutwardPlane) {
    using convex_hull_detail::FacePlane;
    std::array<double, 3> normal{};
    double offset = 0.0;
    const std::array<double, 3> reference = {0.0, 0.0, -1.0};
    // All three corners lie on the x axis, so their cross product is zero and gives no normal. The
    // plane must then be chosen through that line, facing away from the reference at z = -1, which
    // makes the normal +z.
    FacePlane({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, reference, normal, offset);
    for (const double v : normal) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(normal[0], 0.0, 1e-15);
    EXPECT_NEAR(normal[1], 0.0, 1e-15);
    EXPECT_NEAR(normal[2], 1.0, 1e-15);  // away from the reference, through the line
    EXPECT_NEAR(offset, 0.0, 1e-15);

    // The reference on the line itself leaves no direction at all: a zero plane.
    FacePlane({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}, normal, offset);
    // Exact comparison, as a zero plane is a defined result here and not a rounding remainder; a
    // division by the zero length would have given NaN.
    EXPECT_EQ(normal, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(offset, 0.0);

    // An ordinary face keeps its corners' plane, turned away from the reference.
    EXPECT_TRUE(FacePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, normal, offset));
    // The corners' own cross product is (0, 0, 1), towards the reference, so the normal is
    // flipped. Zeros that turned into -0 by the flip still compare equal.
    EXPECT_EQ(normal, (std::array<double, 3>{0, 0, -1}));
}

}  // namespace
}  // namespace quorin::core
