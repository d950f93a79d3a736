// Grouping a triangle list into bands that 16-bit indices reach: a list in a
// scattered order is grouped by the vertices its triangles share, whatever
// numbers the list gives its vertices, instead of being cut in file order;
// every triangle lands once, each band keeps its triangles' relative order,
// holds each of its vertices once and stays within the vertex limit, and the
// same list always gives the same bands.
#include "core/gpu_assets/index_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/gpu_assets/index_bands_reference.h"

using namespace quorin::core;

namespace {

// Two triangles a quad of a `side` x `side` vertex grid, rows in order.
std::vector<std::uint32_t> Grid(std::uint32_t side) {
    std::vector<std::uint32_t> indices;
    for (std::uint32_t z = 0; z + 1 < side; ++z)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    return indices;
}

// The triangles in a scattered order, the same on every platform.
void ShuffleTriangles(std::vector<std::uint32_t>& indices, std::uint64_t seed) {
    for (std::size_t t = indices.size() / 3; t > 1; --t) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t other = static_cast<std::size_t>((seed >> 33) % t);
        for (std::size_t k = 0; k < 3; ++k)
            std::swap(indices[3 * (t - 1) + k], indices[3 * other + k]);
    }
}

// Vertex v renamed to a scattered number (an odd multiplier is a bijection
// of 0..n-1 when n is a power of two).
void ScatterVertices(std::vector<std::uint32_t>& indices, std::uint32_t n) {
    for (std::uint32_t& v : indices) v = static_cast<std::uint32_t>((v * 40503ull + 7) % n);
}

// The vertices renamed in the order the list first uses them, as many
// exporters write them.
void NumberByFirstUse(std::vector<std::uint32_t>& indices, std::uint32_t n) {
    std::vector<std::uint32_t> number(n, 0xFFFFFFFFu);
    std::uint32_t next = 0;
    for (std::uint32_t& v : indices) {
        if (number[v] == 0xFFFFFFFFu) number[v] = next++;
        v = number[v];
    }
}

// How a band numbers its vertices: in the order its triangles first use them
// (the cut in file order), or in the order of their own numbers (the
// grouping by shared vertices).
enum class Numbering { FirstUse, Increasing };

// Checks that the bands hold every triangle of `indices` once, as it stands,
// in file order inside each band, within `most` vertices a band, each band's
// vertices once each, all used and numbered as `numbering` says; returns the
// vertices of all bands together.
std::size_t CheckBands(const std::vector<std::uint32_t>& indices, std::uint32_t vertexCount,
                       std::uint32_t most, const std::vector<IndexBand>& bands,
                       Numbering numbering) {
    auto key = [vertexCount](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return (static_cast<std::uint64_t>(a) * vertexCount + b) * vertexCount + c;
    };
    // The list's triangles by their corners, equal ones in file order.
    std::vector<std::pair<std::uint64_t, std::size_t>> file;
    for (std::size_t t = 0; t < indices.size() / 3; ++t)
        file.emplace_back(key(indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]), t);
    std::sort(file.begin(), file.end());
    std::vector<bool> taken(file.size(), false);
    std::size_t vertices = 0, triangles = 0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const IndexBand& band = bands[b];
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_LE(band.vertices.size(), most);
        EXPECT_FALSE(band.indices.empty()) << "a band without triangles";
        EXPECT_EQ(band.indices.size() % 3, 0u);
        vertices += band.vertices.size();
        std::vector<std::uint32_t> sorted = band.vertices;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
            << "a vertex twice in one band";
        if (numbering == Numbering::Increasing) {
            EXPECT_EQ(band.vertices, sorted) << "vertices not in the order of their numbers";
        }
        std::vector<bool> used(band.vertices.size(), false);
        long long previous = -1;
        std::uint32_t nextNew = 0;  // for the order of first use
        bool inFirstUse = true, fileOrder = true;
        for (std::size_t i = 0; i + 2 < band.indices.size(); i += 3, ++triangles) {
            std::uint32_t corner[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint16_t local = band.indices[i + k];
                if (local >= band.vertices.size()) {
                    ADD_FAILURE() << "local index " << local << " past the band's vertices";
                    return vertices;
                }
                inFirstUse = inFirstUse && local <= nextNew;
                if (local == nextNew) ++nextNew;
                used[local] = true;
                corner[k] = band.vertices[local];
            }
            const std::uint64_t k = key(corner[0], corner[1], corner[2]);
            auto at = std::lower_bound(file.begin(), file.end(), std::make_pair(k, std::size_t{0}));
            while (at != file.end() && at->first == k && taken[at - file.begin()]) ++at;
            if (at == file.end() || at->first != k) {
                ADD_FAILURE() << "a triangle the list does not have, or has fewer times";
                continue;
            }
            taken[at - file.begin()] = true;
            fileOrder = fileOrder && static_cast<long long>(at->second) > previous;
            previous = static_cast<long long>(at->second);
        }
        if (numbering == Numbering::FirstUse) {
            EXPECT_TRUE(inFirstUse) << "vertices not numbered in the order of first use";
        }
        EXPECT_TRUE(fileOrder) << "triangles out of file order";
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices no triangle uses";
    }
    EXPECT_EQ(triangles, indices.size() / 3);
    for (std::size_t t = 0; t < taken.size(); ++t) {
        if (!taken[t]) {
            ADD_FAILURE() << "triangle " << file[t].second << " is in no band";
            break;
        }
    }
    return vertices;
}

}  // namespace

TEST(IndexBands, GroupingHoldsEveryTriangleOnceInOrderWithinTheLimit) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> indices;
        std::uint32_t vertexCount;
        std::uint32_t most;
        double mostRepeated;  // bound on all bands' vertices over those the list uses; 0 = none
        Numbering numbering =
            Numbering::Increasing;  // FirstUse where the cut in file order is kept
    };
    auto shuffled = [](std::vector<std::uint32_t> indices, std::uint64_t seed) {
        ShuffleTriangles(indices, seed);
        return indices;
    };
    // Degenerate triangles (a vertex named twice) among the grid's.
    std::vector<std::uint32_t> degenerate = Grid(64);
    for (std::uint32_t v = 0; v + 64 < 64 * 64; v += 97)
        degenerate.insert(degenerate.end(), {v, v, v + 64});
    // The triangles moved and the vertices numbered by first use, or every
    // vertex renamed: nothing to group by that the numbers show.
    auto firstUse = [](std::vector<std::uint32_t> indices, std::uint32_t n) {
        NumberByFirstUse(indices, n);
        return indices;
    };
    auto scattered = [](std::vector<std::uint32_t> indices, std::uint32_t n) {
        ScatterVertices(indices, n);
        return indices;
    };
    // One triangle listed twice: both copies land, each once.
    std::vector<std::uint32_t> twice = shuffled(Grid(40), 5);
    twice.insert(twice.end(), {twice[0], twice[1], twice[2]});
    // A tube: the last row of quads joins the last row of vertices to the
    // first, so a few vertices are used by triangles at both ends of the
    // numbering.
    std::vector<std::uint32_t> tube = Grid(64);
    for (std::uint32_t x = 0; x + 1 < 64; ++x) {
        const std::uint32_t a = 63 * 64 + x, b = a + 1, c = x, d = x + 1;
        tube.insert(tube.end(), {a, c, b, b, c, d});
    }
    // Two grids far apart in a larger vertex list: vertex numbers no
    // triangle uses before, between and after them.
    std::vector<std::uint32_t> apart = Grid(64);
    for (std::uint32_t v : Grid(64)) apart.push_back(v + 9000);
    for (std::uint32_t& v : apart) v += 700;
    // A fan around vertex 0, whose neighbours alone fill more than a band:
    // it gets the cut in file order.
    std::vector<std::uint32_t> fan;
    for (std::uint32_t v = 1; v + 1 < 4096; ++v) fan.insert(fan.end(), {0, v, v + 1});
    const Case cases[] = {
        {"rows in order", Grid(64), 64 * 64, 500, 1.3},
        {"shuffled grid", shuffled(Grid(64), 1), 64 * 64, 500, 1.3},
        {"shuffled, numbered by first use", firstUse(shuffled(Grid(64), 3), 64 * 64), 64 * 64, 500,
         1.3},
        {"shuffled, scattered vertex numbers", scattered(shuffled(Grid(64), 9), 64 * 64), 64 * 64,
         500, 1.3},
        // Bands wide enough for patches of many vertices.
        {"shuffled grid, wide bands", shuffled(Grid(256), 2), 256 * 256, 16384, 1.3},
        {"numbered by first use, wide bands", firstUse(shuffled(Grid(256), 10), 256 * 256),
         256 * 256, 16384, 1.3},
        {"scattered vertex numbers, wide bands", scattered(shuffled(Grid(256), 11), 256 * 256),
         256 * 256, 16384, 1.3},
        {"shuffled with degenerate triangles", shuffled(degenerate, 4), 64 * 64, 500, 1.3},
        {"the same triangle twice", twice, 40 * 40, 300, 1.3},
        {"shuffled tube", shuffled(tube, 6), 64 * 64, 500, 1.3},
        {"shuffled grids apart among unused vertices", shuffled(apart, 7), 20000, 500, 1.3},
        {"shuffled fan", shuffled(fan, 8), 4096, 500, 0.0, Numbering::FirstUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint32_t>& indices = c.indices;
        const std::vector<IndexBand> bands = GroupIntoBands(indices, c.vertexCount, c.most);
        ASSERT_FALSE(bands.empty());
        const std::size_t vertices = CheckBands(indices, c.vertexCount, c.most, bands, c.numbering);
        if (c.mostRepeated > 0.0) {
            std::vector<bool> used(c.vertexCount, false);
            for (std::uint32_t v : indices) used[v] = true;
            const auto usedCount = static_cast<double>(std::count(used.begin(), used.end(), true));
            EXPECT_LE(static_cast<double>(vertices), c.mostRepeated * usedCount)
                << bands.size() << " bands";
        }
        // The same list gives the same bands.
        const std::vector<IndexBand> again = GroupIntoBands(indices, c.vertexCount, c.most);
        ASSERT_EQ(again.size(), bands.size());
        for (std::size_t b = 0; b < bands.size(); ++b) {
            EXPECT_EQ(again[b].vertices, bands[b].vertices);
            EXPECT_EQ(again[b].indices, bands[b].indices);
        }
    }
}

// A list whose file order already keeps bands compact is cut in that order,
// as the plain cut does, its vertices numbered in the order of first use:
// nothing moves.
TEST(IndexBands, CompactFileOrderIsKept) {
    const std::vector<std::uint32_t> indices = Grid(120);
    const std::vector<IndexBand> grouped = GroupIntoBands(indices, 120 * 120, 2000);
    const std::vector<IndexBand> cut = CutIntoBands(indices, 120 * 120, 2000);
    CheckBands(indices, 120 * 120, 2000, cut, Numbering::FirstUse);
    ASSERT_EQ(grouped.size(), cut.size());
    for (std::size_t b = 0; b < cut.size(); ++b) {
        EXPECT_EQ(grouped[b].vertices, cut[b].vertices);
        EXPECT_EQ(grouped[b].indices, cut[b].indices);
    }
    EXPECT_TRUE(GroupIntoBands({}, 10, 2000).empty());
}

// The grouping gives the very bands of the reference it was made faster
// from: the same bands in the same order, each with the same vertices and
// the same indices, on grids whose triangles are shuffled and whose vertices
// are numbered by rows, by first use or scattered, at band sizes from a few
// hundred vertices (many bands, walks that start again) to the reader's
// 65,535, and on the lists whose shapes the walk treats apart.
TEST(IndexBands, GroupingMatchesTheReference) {
    struct Layout {
        const char* what;
        std::vector<std::uint32_t> (*make)(std::uint32_t side, std::uint64_t seed);
    };
    const Layout layouts[] = {
        {"rows",
         [](std::uint32_t side, std::uint64_t seed) {
             std::vector<std::uint32_t> indices = Grid(side);
             ShuffleTriangles(indices, seed);
             return indices;
         }},
        {"first use",
         [](std::uint32_t side, std::uint64_t seed) {
             std::vector<std::uint32_t> indices = Grid(side);
             ShuffleTriangles(indices, seed);
             NumberByFirstUse(indices, side * side);
             return indices;
         }},
        {"scattered",
         [](std::uint32_t side, std::uint64_t seed) {
             std::vector<std::uint32_t> indices = Grid(side);
             ShuffleTriangles(indices, seed);
             ScatterVertices(indices, side * side);
             return indices;
         }},
    };
    struct Size {
        std::uint32_t side;  // a power of two, for ScatterVertices
        std::uint32_t most;
    };
    const Size sizes[] = {{512, 65535}, {256, 16384}, {128, 1000}, {64, 300}};
    auto same = [](const std::vector<std::uint32_t>& indices, std::uint32_t vertexCount,
                   std::uint32_t most) {
        const std::vector<IndexBand> bands = GroupIntoBands(indices, vertexCount, most);
        const std::vector<IndexBand> expected =
            quorin::test::reference::GroupIntoBands(indices, vertexCount, most);
        ASSERT_EQ(bands.size(), expected.size());
        for (std::size_t b = 0; b < bands.size(); ++b) {
            SCOPED_TRACE("band " + std::to_string(b));
            EXPECT_EQ(bands[b].vertices, expected[b].vertices);
            EXPECT_EQ(bands[b].indices, expected[b].indices);
        }
        // Checked as it reads them, the same list gives the same bands and
        // its largest index.
        std::uint32_t largest = 0;
        const std::vector<IndexBand> checked =
            GroupIntoBandsChecked(indices, vertexCount, most, largest);
        EXPECT_EQ(largest, *std::max_element(indices.begin(), indices.end()));
        ASSERT_EQ(checked.size(), expected.size());
        for (std::size_t b = 0; b < checked.size(); ++b) {
            EXPECT_EQ(checked[b].vertices, expected[b].vertices);
            EXPECT_EQ(checked[b].indices, expected[b].indices);
        }
    };
    std::uint64_t seed = 21;
    for (const Layout& layout : layouts)
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(layout.what) + ", " + std::to_string(size.side) + " x " +
                         std::to_string(size.side) + ", bands of " + std::to_string(size.most));
            same(layout.make(size.side, ++seed), size.side * size.side, size.most);
        }
    // A hub with a thousand neighbours among a shuffled grid; two grids far
    // apart among unused vertex numbers; a grid and a copy of it whose
    // triangles are all degenerate.
    std::vector<std::uint32_t> hub = Grid(128);
    for (std::uint32_t v = 1; v < 1000; ++v) hub.insert(hub.end(), {0, v * 13, v * 13 + 1});
    ShuffleTriangles(hub, 5);
    std::vector<std::uint32_t> apart = Grid(100);
    for (std::uint32_t v : Grid(100)) apart.push_back(v + 30000);
    ShuffleTriangles(apart, 6);
    std::vector<std::uint32_t> degenerate = Grid(90);
    for (std::size_t i = 0, end = degenerate.size(); i + 2 < end; i += 3)
        degenerate.insert(degenerate.end(), {degenerate[i], degenerate[i], degenerate[i + 1]});
    ShuffleTriangles(degenerate, 7);
    for (const std::uint32_t most : {65535u, 2000u, 300u}) {
        SCOPED_TRACE("bands of " + std::to_string(most));
        same(hub, 128 * 128, most);
        same(apart, 40000, most);
        same(degenerate, 90 * 90, most);
    }
}

// A list with an index past its vertices, checked as the grouping reads it,
// gives no bands and that index as its largest, wherever the index stands:
// in the first triangle, behind the part the file-order count reads before
// it gives up, or in the last triangle; in a list whose file order is kept, a
// shuffled one and one whose grouping gives way to the cut in file order.
TEST(IndexBands, CheckedGroupingStopsAtAnIndexPastTheVertices) {
    std::vector<std::uint32_t> shuffled = Grid(128);
    ShuffleTriangles(shuffled, 12);
    std::vector<std::uint32_t> fan;
    for (std::uint32_t v = 1; v + 1 < 4096; ++v) fan.insert(fan.end(), {0, v, v + 1});
    ShuffleTriangles(fan, 13);
    const std::pair<const char*, std::vector<std::uint32_t>> lists[] = {
        {"rows", Grid(128)}, {"shuffled", shuffled}, {"shuffled fan", fan}};
    for (const auto& [what, list] : lists) {
        const auto vertexCount = *std::max_element(list.begin(), list.end()) + 1;
        for (const double at : {0.0, 0.6, 1.0}) {
            SCOPED_TRACE(std::string(what) + ", at " + std::to_string(at));
            std::vector<std::uint32_t> indices = list;
            const auto triangle = static_cast<std::size_t>(at * (indices.size() / 3 - 1));
            indices[3 * triangle + 1] = vertexCount + 5;
            std::uint32_t largest = 0;
            EXPECT_TRUE(GroupIntoBandsChecked(indices, vertexCount, 500, largest).empty());
            EXPECT_EQ(largest, vertexCount + 5);
        }
    }
}
