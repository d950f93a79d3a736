/*
 * Checks the path from a mesh to its reduced levels: reading a mesh into a plain triangle list,
 * building two coarser levels from such a list, and the simplifier itself. The level tests build
 * grids in memory, run the builder and look at corner counts, surface area, surviving points and
 * reported errors, so they ask for properties and not for one fixed output. The last test does the
 * opposite and pins the kept triangles and the error to the bit. Output arrays are sometimes
 * reused or prefilled, because a call must also clear what was there.
 */
#include "core/gpu_assets/mesh_lod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "core/gpu_assets/mesh_simplify.h"

namespace quorin::core {
namespace {

// A grid of cells x cells quads over [0, size] in x and z, two triangles per
// quad, heights and colours from the callbacks (per grid point).
Geometry Grid(int cells, float size, const std::function<float(int, int)>& height,
              const std::function<Color(int, int)>& colour, Vector3 offset = {}) {
    // Corners are not shared: each cell adds six of its own, so 8 x 8 cells give 384. Equal grid
    // points come from the same expression and have equal values, which lets exact comparison find
    // them again.
    Geometry g;
    auto corner = [&](int i, int j) {
        Vertex v;
        // Multiplying before dividing puts the far edge exactly on size: 10 * 20 / 20 is 10, which
        // the outline test compares with ==.
        v.position = {offset.x + size * float(i) / float(cells), offset.y + height(i, j),
                      offset.z + size * float(j) / float(cells)};
        v.color = colour(i, j);
        return v;
    };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // The two triangles share the diagonal from (0, 0) to (1, 1) and wind so that a flat
            // grid faces +y.
            for (auto [a, b] : {std::pair{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}}) {
                g.vertices.push_back(corner(i + a, j + b));
            }
        }
    }
    return g;
}

float Flat(int, int) { return 0.0f; }
Color White(int, int) { return {255, 255, 255, 255}; }

// Half the length of the cross product of two edges, summed over the triangles. No term is
// negative, so a fold adds area and a hole removes it, and neither can pass as the right total on
// its own.
double Area(const Geometry& g) {
    double sum = 0;
    for (std::size_t k = 0; k + 2 < g.vertices.size(); k += 3) {
        const Vector3 a = g.vertices[k].position, b = g.vertices[k + 1].position,
                      c = g.vertices[k + 2].position;
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        sum += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return sum;
}

// Duplicates merge, and a lookup succeeds only on equal coordinates, with no tolerance.
std::set<std::tuple<float, float, float>> Points(const Geometry& g) {
    std::set<std::tuple<float, float, float>> out;
    for (const Vertex& v : g.vertices) out.insert({v.position.x, v.position.y, v.position.z});
    return out;
}

// Corner k shows the data of vertex indices[k]: corner 5 is vertex 3, corner 4 is vertex 1 and
// corner 2 is vertex 2. With the flag true, tangents and second texture coordinates are kept as
// lists of their own; with false the tangents are dropped and the second u becomes sway.
TEST(MeshGeometry, IndexedMeshToTriangleList) {
    float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
    float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    float uv2[] = {5, 6, 7, 8, 9, 10, 11, 12};
    float tangents[16] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, -1};
    unsigned char colours[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned short indices[] = {0, 1, 2, 2, 1, 3};
    Mesh mesh;
    mesh.vertexCount = 4;
    mesh.triangleCount = 2;
    mesh.vertices = positions;
    mesh.indices = indices;

    // Bare positions: defaults everywhere.
    Geometry bare = ReadMeshGeometry(mesh, true);
    ASSERT_EQ(bare.vertices.size(), 6u);
    EXPECT_EQ(bare.vertices[5].position.x, 1.0f);
    EXPECT_EQ(bare.vertices[5].position.y, 1.0f);
    EXPECT_EQ(bare.vertices[0].normal.y, 1.0f);
    EXPECT_EQ(bare.vertices[0].color.r, 255);
    EXPECT_EQ(bare.vertices[0].color.a, 255);
    EXPECT_TRUE(bare.tangents.empty());
    EXPECT_TRUE(bare.texcoords2.empty());

    mesh.normals = normals;
    mesh.texcoords = uv;
    mesh.texcoords2 = uv2;
    mesh.tangents = tangents;
    mesh.colors = colours;
    Geometry plain = ReadMeshGeometry(mesh, false);
    ASSERT_EQ(plain.vertices.size(), 6u);
    EXPECT_EQ(plain.vertices[5].normal.z, -1.0f);
    EXPECT_EQ(plain.vertices[5].color.g, 14);
    EXPECT_EQ(plain.vertices[4].texcoord.x, 1.0f);
    EXPECT_EQ(plain.vertices[4].texcoord.y, 0.0f);
    EXPECT_EQ(plain.vertices[2].sway, 9.0f);  // second u as wind weight
    EXPECT_TRUE(plain.tangents.empty());

    Geometry extra = ReadMeshGeometry(mesh, true);
    ASSERT_EQ(extra.tangents.size(), 6u);
    ASSERT_EQ(extra.texcoords2.size(), 6u);
    EXPECT_EQ(extra.vertices[2].sway, 0.0f);
    EXPECT_EQ(extra.texcoords2[5].y, 12.0f);
    EXPECT_EQ(extra.tangents[5].w, -1.0f);

    // An index past the vertices gives nothing at all.
    indices[4] = 4;
    // With four vertices the last valid index is 3. One bad index rejects the whole mesh, not just
    // its triangle.
    EXPECT_TRUE(ReadMeshGeometry(mesh, true).vertices.empty());
    // So does a list without indices that claims more corners than vertices.
    mesh.indices = nullptr;
    EXPECT_TRUE(ReadMeshGeometry(mesh, false).vertices.empty());
    // Two triangles without indices would need six vertices, and there are four. One needs three,
    // and the fourth vertex is left over.
    mesh.triangleCount = 1;
    EXPECT_EQ(ReadMeshGeometry(mesh, false).vertices.size(), 3u);
}

// Indices shift by the vertices copied so far, not by those in use. The first mesh draws six of
// its seven vertices but copies all seven, so the third mesh starts at 7 and its 0, 2, 3 becomes
// 7, 9, 10. The skipped mesh adds nothing: 21 + 12 = 33 floats.
TEST(MeshGeometry, ModelPositionsOffsetEachMesh) {
    float seven[21];
    for (int i = 0; i < 21; ++i) seven[i] = float(i);
    float four[12] = {};
    float two[6] = {};
    unsigned short quad[] = {0, 1, 2, 0, 2, 3};
    Mesh meshes[3];
    meshes[0].vertexCount = 7;
    meshes[0].triangleCount = 2;
    meshes[0].vertices = seven;
    meshes[1].vertexCount = 2;  // too few: skipped
    meshes[1].vertices = two;
    meshes[2].vertexCount = 4;
    meshes[2].triangleCount = 2;
    meshes[2].vertices = four;
    meshes[2].indices = quad;
    Model model;
    model.meshCount = 3;
    model.meshes = meshes;
    const physics::ColliderSource source = ReadModelPositions(model);
    EXPECT_EQ(source.positions.size(), 33u);
    EXPECT_EQ(source.positions[20], 20.0f);
    EXPECT_EQ(source.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 7, 8, 9, 7, 9, 10}));
    model.meshes = nullptr;
    EXPECT_TRUE(ReadModelPositions(model).positions.empty());
}

// The limit lies between 381 corners, which get no levels, and 384, which do. The errors start at
// 1 to show that they are reset when nothing is built.
TEST(MeshLevels, SmallSourcesGetNone) {
    std::array<Geometry, 2> levels;
    std::array<float, 2> errors{1, 1};
    Geometry g = Grid(8, 1, Flat, White);  // 384 corners
    Geometry small = g;
    small.vertices.resize(381);
    BuildGeometryLods(small, levels, errors, false, false);
    EXPECT_TRUE(levels[0].vertices.empty());
    EXPECT_TRUE(levels[1].vertices.empty());
    EXPECT_EQ(errors[0], 0.0f);
    BuildGeometryLods(g, levels, errors, false, false);
    EXPECT_FALSE(levels[0].vertices.empty());
    // Not a whole number of triangles: nothing.
    g.vertices.pop_back();
    // levels[0] still holds the result of the call before, so giving up must clear it.
    BuildGeometryLods(g, levels, errors, false, false);
    EXPECT_TRUE(levels[0].vertices.empty());
}

TEST(MeshLevels, FlatGridReachesTheTargetsAndKeepsItsOutline) {
    const Geometry g = Grid(20, 10, Flat, White);  // 2,400 corners
    for (bool lock : {false, true}) {
        std::array<Geometry, 2> levels;
        std::array<float, 2> errors{};
        BuildGeometryLods(g, levels, errors, lock, false);
        EXPECT_LE(levels[0].vertices.size(), 1200u);
        EXPECT_LE(levels[1].vertices.size(), 480u);
        EXPECT_GT(levels[1].vertices.size(), 0u);
        for (int l = 0; l < 2; ++l) {
            EXPECT_NEAR(Area(levels[l]), 100.0, 1e-3) << l;  // no hole, no fold
            EXPECT_LT(errors[l], 1e-3f);
        }
        // With the border locked even the coarser level keeps all 80 outline points; unlocked, a
        // straight side may lose the points between its ends.
        if (lock) {
            // Every point of the outline is still there.
            const auto kept = Points(levels[1]);
            for (const Vertex& v : g.vertices) {
                const bool edge = v.position.x == 0 || v.position.x == 10 || v.position.z == 0 ||
                                  v.position.z == 10;
                if (edge)
                    EXPECT_TRUE(kept.count({v.position.x, v.position.y, v.position.z}))
                        << v.position.x;
            }
        }
    }
}

TEST(MeshLevels, CurvedSurfaceReportsItsErrorInSourceUnits) {
    // A dome 20 m across and 3 m high: collapses cost something.
    const Geometry g = Grid(
        30, 20,
        [](int i, int j) {
            // Both run from -1 to 1, so the height is 3 at the centre, 1.5 halfway along a side
            // and 0 at the corners.
            const float x = float(i - 15) / 15.0f, z = float(j - 15) / 15.0f;
            return 3.0f * (1.0f - 0.5f * (x * x + z * z));
        },
        White);
    std::array<Geometry, 2> levels;
    std::array<float, 2> errors{};
    BuildGeometryLods(g, levels, errors, false, false);
    // The side of the grid, in metres. The error limits are shares of it: 0.008 * 20 = 0.16 for
    // the first level and 0.025 * 20 = 0.5 for the second.
    const float scale = 20.0f;
    ASSERT_FALSE(levels[0].vertices.empty());
    EXPECT_LT(levels[0].vertices.size(), g.vertices.size() * 9 / 10);
    EXPECT_GT(errors[0], 0.0f);
    EXPECT_LE(errors[0], 0.008f * scale);
    if (!levels[1].vertices.empty()) {
        EXPECT_LE(errors[1], 0.025f * scale);
        EXPECT_GE(errors[1], errors[0] * 0.5f);
    }
    // Levels are made of source points only.
    const auto source = Points(g);
    for (const auto& level : levels)
        for (const Vertex& v : level.vertices)
            EXPECT_TRUE(source.count({v.position.x, v.position.y, v.position.z}));
}

TEST(MeshLevels, TextureSeamsStayClosed) {
    // The right half of the grid maps to another part of the texture, so the
    // column x = 5 holds two vertices per point: a seam, not an opening.
    Geometry g = Grid(20, 10, Flat, White);
    for (std::size_t t = 0; t < g.vertices.size(); t += 3) {
        // The half is chosen by the triangle's centre because a corner at x = 5 belongs to both:
        // it gets u = 0.5 in a triangle on the left and 1.5 in one on the right.
        const float cx = (g.vertices[t].position.x + g.vertices[t + 1].position.x +
                          g.vertices[t + 2].position.x) /
                         3;
        for (std::size_t k = t; k < t + 3; ++k) {
            g.vertices[k].texcoord = {g.vertices[k].position.x / 10 + (cx > 5 ? 1.0f : 0.0f),
                                      g.vertices[k].position.z / 10};
        }
    }
    std::array<Geometry, 2> levels;
    std::array<float, 2> errors{};
    BuildGeometryLods(g, levels, errors, false, false);
    ASSERT_FALSE(levels[0].vertices.empty());
    EXPECT_LT(levels[0].vertices.size(), g.vertices.size() * 9 / 10);
    EXPECT_NEAR(Area(levels[0]), 100.0, 1e-3);
    // All 21 points of the seam must survive. If one half lost a point that the other kept, the
    // two would no longer meet vertex to vertex.
    const auto kept = Points(levels[0]);
    for (int j = 0; j <= 20; ++j)
        EXPECT_TRUE(kept.count({5.0f, 0.0f, 10.0f * float(j) / 20.0f})) << j;
    // Each side keeps its own mapping.
    for (std::size_t t = 0; t < levels[0].vertices.size(); t += 3) {
        const Vertex* v = &levels[0].vertices[t];
        const float cx = (v[0].position.x + v[1].position.x + v[2].position.x) / 3;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k].texcoord.x, v[k].position.x / 10 + (cx > 5 ? 1.0f : 0.0f), 1e-5f);
    }
}

TEST(MeshLevels, LevelsThatSaveTooLittleAreDropped) {
    // (i + j) mod 3 differs across every edge of the grid (sides and the
    // diagonal), so every collapse either lifts a vertex by 2 m or changes a
    // colour from black to white or red: none fits the error budget.
    const Geometry rough = Grid(
        12, 10, [](int i, int j) { return 2.0f * float((i + j) % 3); }, White);
    const Geometry speckled = Grid(12, 10, Flat, [](int i, int j) {
        const int k = (i + j) % 3;
        return k == 0   ? Color{0, 0, 0, 255}
               : k == 1 ? Color{255, 255, 255, 255}
                        : Color{255, 0, 0, 255};
    });
    for (const Geometry* g : {&rough, &speckled}) {
        std::array<Geometry, 2> levels;
        // Each grid has 12 * 12 * 6 = 864 corners, well above the size limit, so empty levels here
        // come from saving too little. The errors start at 5 to show the reset.
        std::array<float, 2> errors{5, 5};
        BuildGeometryLods(*g, levels, errors, false, false);
        EXPECT_TRUE(levels[0].vertices.empty());
        EXPECT_TRUE(levels[1].vertices.empty());
        EXPECT_EQ(errors[0], 0.0f);
        EXPECT_EQ(errors[1], 0.0f);
    }
}

// A list goes along only if it has one entry per corner; one short and it is left out whole, while
// the levels are still built. Each list is judged alone, so the tangents survive beside the short
// texture list until they lose an entry themselves.
TEST(MeshLevels, OptionalListsFollowOnlyWhenComplete) {
    Geometry g = Grid(20, 10, Flat, White);
    g.tangents.assign(g.vertices.size(), Vector4{1, 0, 0, 1});
    g.texcoords2.assign(g.vertices.size() - 1, Vector2{0.5f, 0.5f});
    std::array<Geometry, 2> levels;
    std::array<float, 2> errors{};
    BuildGeometryLods(g, levels, errors, false, false);
    ASSERT_FALSE(levels[0].vertices.empty());
    EXPECT_EQ(levels[0].tangents.size(), levels[0].vertices.size());
    EXPECT_TRUE(levels[0].texcoords2.empty());

    g.tangents.pop_back();
    BuildGeometryLods(g, levels, errors, false, false);
    ASSERT_FALSE(levels[0].vertices.empty());
    EXPECT_TRUE(levels[0].tangents.empty());
}

TEST(MeshLevels, PruningDropsSmallSeparatePieces) {
    // A 10 m grid and, 5 m above it, a 5 cm dome of its own.
    Geometry g = Grid(20, 10, Flat, White);
    const Geometry pebble = Grid(
        6, 0.05f, [](int i, int j) { return 0.01f * float((i % 6 != 0 && j % 6 != 0) ? 1 : 0); },
        White, Vector3{5, 5, 5});
    g.vertices.insert(g.vertices.end(), pebble.vertices.begin(), pebble.vertices.end());
    for (bool prune : {false, true}) {
        std::array<Geometry, 2> levels;
        std::array<float, 2> errors{};
        // Locking the border keeps the pebble's rim from collapsing away, so its absence from the
        // second level can only come from pruning.
        BuildGeometryLods(g, levels, errors, true, prune);
        ASSERT_FALSE(levels[1].vertices.empty());
        bool pebbleLeft = false;
        for (const Vertex& v : levels[1].vertices) pebbleLeft |= v.position.y > 1.0f;
        EXPECT_EQ(pebbleLeft, !prune);
        // The pebble has only a few thousandths of a square metre, which the tolerance covers, so
        // one figure serves both runs.
        EXPECT_NEAR(Area(levels[1]), 100.0, 0.01);
        // Level 1 never prunes.
        bool pebbleInOne = false;
        for (const Vertex& v : levels[0].vertices) pebbleInOne |= v.position.y > 1.0f;
        EXPECT_TRUE(pebbleInOne);
    }
}

// Surfaces for the exact-output check, built with integer arithmetic only so
// every platform feeds the simplifier the same bits.
struct Soup {
    std::vector<float> positions;   // x, y, z
    std::vector<float> attributes;  // normal, u, v
    std::vector<unsigned> indices;

    // Both arrays grow here together, by three floats and five, so the returned index holds for
    // both. The arguments are passed by value, so a caller may hand in elements of these same
    // arrays.
    unsigned Add(float x, float y, float z, float u, float v) {
        positions.insert(positions.end(), {x, y, z});
        attributes.insert(attributes.end(), {0.0f, 1.0f, 0.0f, u, v});
        return unsigned(positions.size() / 3 - 1);
    }
};

// Small deterministic noise in [0, 1).
float Noise(std::uint32_t& state) {
    // Unsigned overflow wraps by definition, so the sequence is the same everywhere. Each call
    // moves the state: adding, dropping or reordering one changes the later values and with them
    // the digests.
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, and the largest result, 16777215 / 16777216, stays
    // below 1.
    return float(state >> 8) / 16777216.0f;
}

// A bumpy open grid whose middle column is cut by a texture seam.
Soup SeamedGrid(int side) {
    Soup s;
    std::uint32_t seed = 7;
    std::vector<unsigned> at;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            // Blocks of 8 x 8 points alternate between heights 0 and 0.3, with the noise on top.
            const float h = 0.02f * Noise(seed) + ((x / 8 + z / 8) % 2 == 0 ? 0.0f : 0.3f);
            at.push_back(s.Add(float(x) * 0.1f, h, float(z) * 0.1f, float(x) / float(side),
                               float(z) / float(side)));
        }
    }
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            unsigned a = at[std::size_t(z * side + x)], b = at[std::size_t((z + 1) * side + x)];
            const unsigned c = at[std::size_t(z * side + x + 1)],
                           d = at[std::size_t((z + 1) * side + x + 1)];
            // This column of cells gets copies of its left corners: same position, but u = 0.9
            // where the original has 0.5 at side 40. Each row copies for itself, so a point inside
            // the seam is added twice, by the cells on either side of it in z.
            if (x == side / 2) {
                const auto copy = [&](unsigned v, float vCoord) {
                    return s.Add(s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2],
                                 0.9f, vCoord);
                };
                a = copy(a, float(z) / float(side));
                b = copy(b, float(z + 1) / float(side));
            }
            s.indices.insert(s.indices.end(), {a, b, c, c, b, d});
        }
    }
    return s;
}

// A closed pillow (two noisy grids sharing their rim), a fin standing on one
// of its edges and a scatter of tiny separate tetrahedra.
Soup Pillow(int side) {
    Soup s;
    std::uint32_t seed = 11;
    std::vector<unsigned> top, bottom;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            const bool rim = x == 0 || z == 0 || x == side - 1 || z == side - 1;
            const float fx = float(x) / float(side - 1), fz = float(z) / float(side - 1);
            const float bump = rim ? 0.0f : 0.2f + 0.05f * Noise(seed);
            top.push_back(s.Add(fx, bump, fz, fx, fz));
            // Rim points reuse the top vertex, which closes the surface; the others mirror the
            // same bump downwards.
            bottom.push_back(rim ? top.back() : s.Add(fx, -bump, fz, fx, 1.0f - fz));
        }
    }
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            const std::size_t i = std::size_t(z * side + x);
            const std::size_t r = std::size_t(side);
            s.indices.insert(s.indices.end(), {top[i], top[i + r], top[i + 1], top[i + 1],
                                               top[i + r], top[i + r + 1]});
            // Wound the other way from the top, so that the underside faces outwards.
            s.indices.insert(s.indices.end(), {bottom[i], bottom[i + 1], bottom[i + r],
                                               bottom[i + 1], bottom[i + r + 1], bottom[i + r]});
        }
    }
    const unsigned tip = s.Add(0.5f, 1.0f, 0.5f, 0.0f, 0.0f);
    const std::size_t middle = std::size_t((side / 2) * side + side / 2);
    // Two triangles already share this edge, so the fin makes it three, a case that a simple
    // closed surface does not have.
    s.indices.insert(s.indices.end(), {top[middle], top[middle + 1], tip});
    for (int k = 0; k < 12; ++k) {
        // Separate declarators run in order; as arguments of one call, the three Noise calls could
        // run in another order on another compiler. The pieces start at x = 2, clear of the
        // pillow, which ends at 1.
        const float x = 2.0f + Noise(seed), y = Noise(seed), z = Noise(seed);
        const float e = 0.002f + 0.01f * Noise(seed);
        const unsigned a = s.Add(x, y, z, 0, 0), b = s.Add(x + e, y, z, 1, 0),
                       c = s.Add(x, y + e, z, 0, 1), d = s.Add(x, y, z + e, 1, 1);
        s.indices.insert(s.indices.end(), {a, b, c, a, c, d, a, d, b, b, d, c});
    }
    return s;
}

// Each byte is mixed in by xor and then multiplication, so order counts. Passing an earlier digest
// as h continues it over a second block.
std::uint64_t Fnv(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The kept triangles and the reported error, bit for bit: any change to the
// order of collapses shows here, so speed work cannot alter what ships.
TEST(MeshSimplify, OutputStaysBitForBit) {
    const Soup grid = SeamedGrid(40), pillow = Pillow(30);
    static const float kWeights[5] = {0.15f, 0.15f, 0.15f, 0.1f, 0.1f};
    struct Case {
        const char* name;
        const Soup* soup;
        std::size_t divisor;  // target index count = input / divisor
        float error;
        bool lockBorder, prune;
        std::size_t kept;
        std::uint64_t digest;
    };
    // The kept counts stay within input / divisor: the grid has 39 * 39 * 6 = 9,126 indices, so
    // divisor 10 allows 912 and 909 remain. Divisor 1000000 rounds the target down to 0, and then
    // the error limit is what ends the collapses.
    const Case cases[] = {
        {"grid, seam", &grid, 10, 0.05f, false, false, 909, 0x60bd8c3f63142ca5ull},
        {"grid, locked border", &grid, 4, 0.02f, true, false, 2280, 0xc08b73e342c73d83ull},
        {"grid, no target", &grid, 1000000, 1.0f, false, false, 393, 0x9131cecf7dc79b47ull},
        {"pillow, pruned", &pillow, 8, 0.05f, false, true, 1275, 0x3222720526554926ull},
        {"pillow, locked", &pillow, 20, 0.1f, true, false, 507, 0x02e4e1beccec17f9ull},
        {"pillow, tight error", &pillow, 3, 0.008f, false, true, 3411, 0xc95c192dda716d96ull},
    };
    for (const Case& c : cases) {
        SimplifyRequest request;
        request.indices = c.soup->indices.data();
        request.indexCount = c.soup->indices.size();
        request.positions = c.soup->positions.data();
        request.vertexCount = c.soup->positions.size() / 3;
        request.positionStride = 12;
        request.attributes = c.soup->attributes.data();
        request.attributeCount = 5;
        request.weights = kWeights;
        request.targetIndexCount = c.soup->indices.size() / c.divisor;
        request.targetError = c.error;
        request.lockBorder = c.lockBorder;
        request.prune = c.prune;
        // Room for the whole input, as the result may be no smaller; only the first kept entries
        // are read afterwards.
        std::vector<unsigned> out(c.soup->indices.size());
        float error = 0.0f;
        const std::size_t kept = SimplifyWithAttributes(out.data(), request, &error);
        std::uint32_t errorBits = 0;
        std::memcpy(&errorBits, &error, sizeof(errorBits));
        // The error's bits are hashed first, then the kept indices alone, so even a change in the
        // last bit of the error shows.
        const std::uint64_t digest = Fnv(out.data(), kept * sizeof(unsigned), Fnv(&errorBits, 4));
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(digest, c.digest) << c.name << std::hex << " 0x" << digest;
    }
}

}  // namespace
}  // namespace quorin::core
