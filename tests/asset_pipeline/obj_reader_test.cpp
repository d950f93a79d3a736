/*
 * Feeds short texts to the OBJ reader and checks the flat arrays it fills: coordinates, triangle
 * corners with zero-based indices, and groups that point at runs of faces. Much of the input is
 * malformed on purpose, because the exact outcome for odd numbers, separators and line ends is
 * part of what is pinned here.
 */
#include "asset_pipeline/obj_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace quorin::core {
namespace {

// A failed read is reported but does not stop the test, so callers assert array sizes before they
// index.
ObjData Read(const std::string& text) {
    ObjData data;
    EXPECT_TRUE(ReadObj(text.data(), text.size(), data));
    return data;
}

// Marks a texcoord or normal that a corner does not give; 0 could not serve, since it is the first
// entry.
constexpr std::int32_t Absent = INT32_MIN;

TEST(ReadObj, EmptyTextFailsAndCommentsReadAsNothing) {
    ObjData data;
    // Leftovers from an earlier read must go even when the call fails.
    data.positions = {1, 2, 3};
    EXPECT_FALSE(ReadObj("", 0, data));
    EXPECT_TRUE(data.positions.empty());
    const ObjData comments = Read("# nada\n\n   \n");
    EXPECT_TRUE(comments.positions.empty());
    EXPECT_TRUE(comments.groups.empty());
}

TEST(ReadObj, FansPolygonsAndCountsShortFacesInGroups) {
    const ObjData data = Read("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2\nf 1 2 3 4\n");
    ASSERT_EQ(data.corners.size(), 6u);
    // The quad fans out from its first corner into 0 1 2 and 0 2 3; the two-corner line adds no
    // corners.
    const int expected[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data.corners[i].position, expected[i]);
    EXPECT_EQ(data.face_sizes, (std::vector<std::int32_t>{3, 3}));
    ASSERT_EQ(data.groups.size(), 1u);
    EXPECT_EQ(data.groups[0].face_count, 2);  // the two-corner line counts
    EXPECT_FALSE(data.groups[0].named);
}

TEST(ReadObj, ResolvesRelativeAndAbsentIndices) {
    // Three positions are known at the first face, so -1 gives 3 - 1 = 2 and -3 gives 0. One more
    // is known at the second, so -1 gives 3.
    const ObjData relative = Read("v 0 0 0\nv 1 0 0\nv 2 0 0\nf -1 -2 -3\nv 3 0 0\nf -1 -2 -3\n");
    ASSERT_EQ(relative.corners.size(), 6u);
    EXPECT_EQ(relative.corners[0].position, 2);
    EXPECT_EQ(relative.corners[2].position, 0);
    EXPECT_EQ(relative.corners[3].position, 3);  // counts only the lines above

    // There are no v lines at all: indices are not checked against the data, so whoever uses them
    // must do that.
    const ObjData corners = Read("f 1//2 1/ 1/2 1/2/3/4\n");
    ASSERT_EQ(corners.corners.size(), 9u);  // five corners fan into three triangles
    const ObjCorner& a = corners.corners[0];
    EXPECT_EQ(a.texcoord, Absent);
    EXPECT_EQ(a.normal, 1);
    const ObjCorner& b = corners.corners[1];
    EXPECT_EQ(b.texcoord, 0);  // present without digits: the first one
    EXPECT_EQ(b.normal, Absent);
    const ObjCorner& c = corners.corners[2];
    EXPECT_EQ(c.texcoord, 1);
    EXPECT_EQ(c.normal, Absent);
    // The third triangle joins corners 1, 4 and 5 of the line, so slot 8 holds the fifth.
    const ObjCorner& leftover = corners.corners[8];  // "/4" starts a corner of its own
    EXPECT_EQ(leftover.position, 0);
    EXPECT_EQ(leftover.texcoord, 3);
}

TEST(ReadObj, HugeIndicesSaturateInsteadOfWrapping) {
    // 4294967297 is 2^32 + 1 and would wrap to 1, a valid index. It stops at INT32_MAX instead,
    // less one for the zero base.
    const ObjData data = Read("f 99999999999 -99999999999 4294967297\n");
    ASSERT_EQ(data.corners.size(), 3u);
    EXPECT_EQ(data.corners[0].position, INT32_MAX - 1);
    EXPECT_LT(data.corners[1].position, 0);
    EXPECT_EQ(data.corners[2].position, INT32_MAX - 1);
}

TEST(ReadObj, NumbersFollowTheStrictForm) {
    const struct {
        const char* token;
        float value;
    } cases[] = {{".5", 0.0f},     {"nan", 0.0f},  {"1e", 0.0f},     {"1e+", 0.0f},   {"+5", 5.0f},
                 {"1.5abc", 1.5f}, {"-2.", -2.0f}, {"1e-400", 0.0f}, {"2E2", 200.0f}, {"-", 0.0f}};
    // A number needs a digit before its point, and an exponent without digits voids the whole
    // number, while trailing letters only end it. A rejected token still fills its slot, so three
    // floats are stored.
    for (const auto& c : cases) {
        const ObjData data = Read(std::string("v ") + c.token + " 0 0\n");
        ASSERT_EQ(data.positions.size(), 3u) << c.token;
        EXPECT_EQ(data.positions[0], c.value) << c.token;
    }
    EXPECT_EQ(Read("v 1e400 0 0\n").positions[0], INFINITY);
    EXPECT_EQ(Read("v -1e400 0 0\n").positions[0], -INFINITY);
    // A missing z reads as 0; numbers past the third of v and the second of vt are dropped.
    const ObjData shortLine = Read("v 1 2\nvt 0.25 0.75 0\nv 1 2 3 4 5 6\n");
    EXPECT_EQ(shortLine.positions, (std::vector<float>{1, 2, 0, 1, 2, 3}));
    EXPECT_EQ(shortLine.texcoords, (std::vector<float>{0.25f, 0.75f}));
}

TEST(ReadObj, LineEndsAndIndentation) {
    const ObjData lf = Read("v 1 2 3\nv 4 5 6\n");
    EXPECT_EQ(Read("v 1 2 3\r\nv 4 5 6\r\n").positions, lf.positions);
    EXPECT_EQ(Read("v 1 2 3\rv 4 5 6").positions, lf.positions);
    // The length, 7 + 1 + 7 = 15, keeps the string from ending at the NUL, which the reader takes
    // as a line end.
    EXPECT_EQ(Read(std::string("v 1 2 3\0v 4 5 6", 15)).positions, lf.positions);
    // "v1" lacks the blank after the keyword, so it is no vertex line.
    EXPECT_EQ(Read("  \tv 1 2 3\nv1 2 3\nusemtl a\nmtllib b\ns 1\nl 1 2\nv 4 5 6").positions,
              lf.positions);
}

TEST(ReadObj, GroupsTakeTheirNamesVerbatim) {
    // Only one blank after "g" is removed, so the second one stays in " wall".
    const ObjData data = Read("g\nf 1 2 3\ng  wall\nf 1 2 3\ng a\ng b\nf 1 2 3\n");
    ASSERT_EQ(data.groups.size(), 3u);
    EXPECT_EQ(data.groups[0].name, "");  // "g" alone is no group line
    EXPECT_EQ(data.groups[0].first_face, 0);
    EXPECT_EQ(data.groups[1].name, " wall");
    EXPECT_TRUE(data.groups[1].named);
    EXPECT_EQ(data.groups[2].name, "b");  // "a" got no face
    EXPECT_EQ(data.groups[2].first_face, 2);
    EXPECT_EQ(data.groups[2].face_count, 1);

    const ObjData unnamed = Read("g \nf 1 2 3\n");
    ASSERT_EQ(unnamed.groups.size(), 1u);
    EXPECT_FALSE(unnamed.groups[0].named);
    // An "o" line opens a group as "g" does, and the faces above it form an unnamed group of their
    // own.
    const ObjData objects = Read("f 1 2 3\no a\nf 1 2 3\n");
    ASSERT_EQ(objects.groups.size(), 2u);
    EXPECT_EQ(objects.groups[1].name, "a");
    EXPECT_EQ(objects.groups[1].first_face, 1);
}

}  // namespace
}  // namespace quorin::core
