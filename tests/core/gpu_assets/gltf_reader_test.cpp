// glTF and GLB reading into CPU models: baked node transforms, attribute
// encodings, index handling (wide primitives cut into indexed meshes), several
// skins in one skeleton, files the parse refuses and hostile files (short
// accessors, escaping URIs, joints past the skeleton).
#include "core/gpu_assets/gltf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/index_bands.h"
#include "core/gpu_assets/model.h"
#include "tests/core/gpu_assets/gltf_fixture.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
using quorin::test::GltfFixture;
using quorin::test::TempDir;
using quorin::test::WriteFile;

namespace {

// These are the component type codes of the glTF format. The fixture writes them into the
// accessors, so they must keep the format's values.
constexpr int kU8 = 5121, kU16 = 5123, kU32 = 5125, kF32 = 5126;

// Releases the model when the test scope ends, which also covers a failed ASSERT, since that
// returns from the test at once. The tests pass it by reference so that a single object does the
// releasing.
struct Loaded {
    Model model;
    ~Loaded() { ReleaseModel(model, 0); }
};

// Overwrites out.model without releasing what it held, so each Loaded takes one read; the loops
// below declare a new one per round. The length comes from the string's size rather than from a
// terminator, so text with zero bytes inside reaches the reader whole.
void ReadInto(Loaded& out, const std::string& text) {
    out.model = detail::ReadGltfModelBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                           text.size(), "test.gltf", false);
}

// Four vertices of a quad in the x-y plane.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

}  // namespace

// One mesh is used by two nodes, so its triangle primitive must come out twice, each copy with its
// own node's full transform already applied to the vertices. Meshes follow node order: meshes[0]
// belongs to the translated node, meshes[1] to the child of the scaled one.
TEST(GltfReader, SharedMeshBakesEachNodeAndReadsEncodings) {
    GltfFixture f;
    const int pos = f.Data(kQuad, kF32, 4, "VEC3");
    const int nrm = f.Data(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, kF32, 4, "VEC3");
    // Byte coordinates are read as fractions of 255: vertex 0 is (0, 1) and vertex 2 is (51/255,
    // 102/255) = (0.2, 0.4).
    const int uv = f.Data(std::vector<std::uint8_t>{0, 255, 255, 0, 51, 102, 0, 0}, kU8, 4, "VEC2");
    // The 16-bit counterpart divides by 65535, so the first value must read as exactly 1.
    const int uv1 = f.Data(std::vector<std::uint16_t>{65535, 0, 0, 0, 0, 0, 0, 0}, kU16, 4, "VEC2");
    // A third coordinate set sits beside the two that are checked; its presence must not disturb
    // them.
    const int uv2 = f.Data(std::vector<float>(8, 0.5f), kF32, 4, "VEC2");
    // Vertex 2 is (2, -1, 0), out of range on both sides, and vertex 0 has 0.5 in green to show
    // how a fraction becomes a byte.
    const int col =
        f.Data(std::vector<float>{1, 0.5f, 0, 1, 0, 0, 2, -1, 0, 0, 0, 0}, kF32, 4, "VEC3");
    const int idx = f.Data(std::vector<std::uint8_t>{0, 1, 2, 0, 2, 3}, kU8, 6, "SCALAR");
    const std::string text =
        f.Text("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
               ",\"NORMAL\":" + std::to_string(nrm) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
               ",\"TEXCOORD_1\":" + std::to_string(uv1) + ",\"TEXCOORD_2\":" + std::to_string(uv2) +
               ",\"COLOR_0\":" + std::to_string(col) + "},\"indices\":" + std::to_string(idx) +
               ",\"material\":1},{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
               "},\"mode\":1}]}],"
               "\"materials\":[{},{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.5,0,1]}}],"
               "\"nodes\":[{\"mesh\":0,\"translation\":[10,0,0]},"
               "{\"children\":[2],\"scale\":[2,2,2]},{\"mesh\":0,\"rotation\":[0,0.7071068,0,0."
               "7071068]}]");
    Loaded l;
    ReadInto(l, text);
    const Model& m = l.model;
    ASSERT_EQ(m.meshCount, 2);  // the line primitive is skipped
    // The model holds one material more than the file's two, and file material 1 is found at 2:
    // file numbers are shifted up by one. The wide primitive tests rely on the same shift when
    // they expect 1 for file material 0.
    EXPECT_EQ(m.materialCount, 3);
    EXPECT_EQ(m.meshMaterial[0], 2);
    // The factor 0.5 gives 127.5, which is cut to 127 and not rounded to 128. The vertex colour
    // check on colors[1] expects the same.
    EXPECT_EQ(m.materials[2].maps[0].color.g, 127);

    const Mesh& moved = m.meshes[0];
    EXPECT_EQ(moved.vertexCount, 4);
    EXPECT_EQ(moved.triangleCount, 2);
    // Component 3 is the x of vertex 1: 1 in the file plus the node's translation of 10.
    EXPECT_FLOAT_EQ(moved.vertices[3], 11.0f);
    EXPECT_EQ(moved.indices[4], 2);
    EXPECT_FLOAT_EQ(moved.texcoords[1], 1.0f);
    EXPECT_FLOAT_EQ(moved.texcoords[4], 0.2f);
    EXPECT_FLOAT_EQ(moved.texcoords2[0], 1.0f);
    // Colours: three components get alpha 255; floats outside 0..1 saturate.
    ASSERT_NE(moved.colors, nullptr);
    EXPECT_EQ(moved.colors[0], 255);
    EXPECT_EQ(moved.colors[1], 127);
    EXPECT_EQ(moved.colors[3], 255);
    EXPECT_EQ(moved.colors[4 * 2 + 0], 255);
    EXPECT_EQ(moved.colors[4 * 2 + 1], 0);
    // The animated copy starts from the baked positions, so it holds 11 as well, even though this
    // mesh has no bones.
    EXPECT_FLOAT_EQ(moved.animVertices[3], 11.0f);
    EXPECT_EQ(moved.boneCount, 0);

    // Second node: its parent's scale 2 and its own quarter turn about y.
    const Mesh& turned = m.meshes[1];
    // Vertex 1 is (1,0,0). The quarter turn about y takes it to (0,0,-1) and the parent's scale to
    // (0,0,-2). Vertex 2, (1,1,0), ends at (0,2,-2) in the same way. The tolerance absorbs the
    // rounded quaternion 0.7071068.
    EXPECT_NEAR(turned.vertices[3 * 1 + 0], 0.0f, 1e-5f);
    EXPECT_NEAR(turned.vertices[3 * 1 + 2], -2.0f, 1e-5f);
    EXPECT_NEAR(turned.vertices[3 * 2 + 1], 2.0f, 1e-5f);
    // Normals through the inverse transpose, not renormalised: (0,0,1) turns
    // to x and shrinks by the scale.
    EXPECT_NEAR(turned.normals[0], 0.5f, 1e-5f);
    EXPECT_NEAR(turned.normals[2], 0.0f, 1e-5f);
}

// Each case pairs the same 70000 positions with another index list and states how many vertices
// and triangles must remain and whether the mesh keeps an index array.
TEST(GltfReader, IndicesStaySixteenBitOrAreRenumbered) {
    // 70000 vertices: the last triangle names vertex 69999, which 16 bits
    // cannot hold as it stands.
    const std::size_t n = 70000;
    std::vector<float> positions(3 * n);
    // The x of each vertex is its own number, so reading x back tells which file vertex a
    // renumbered index reaches. Floats hold whole numbers of this size exactly.
    for (std::size_t i = 0; i < n; ++i) positions[3 * i] = static_cast<float>(i);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> indices;
        int componentType;
        int vertexCount;
        int triangleCount;
        bool indexed;
        float lastX;  // x of the last vertex of the last triangle
    };
    // In the first case the largest index is 3, so all 70000 vertices stay. In the second only the
    // 6 named vertices are kept and renumbered. In the third, index 70000 is one past the last
    // vertex, so its triangle goes and 3 vertices remain. Float indices are not accepted: the
    // vertices are taken in threes, 70000 / 3 = 23333 triangles with one vertex left over.
    const Case cases[] = {
        {"small u32", {0, 1, 2, 2, 1, 3}, kU32, 70000, 2, true, 3},
        {"wide u32", {0, 1, 2, 69997, 69998, 69999}, kU32, 6, 2, true, 69999},
        {"past the vertices", {0, 1, 2, 5, 6, 70000}, kU32, 3, 1, true, 2},
        {"float indices", {0, 1, 2}, kF32, 70000, 23333, false, 0},
    };
    for (const Case& c : cases) {
        GltfFixture f;
        const int pos = f.Data(positions, kF32, n, "VEC3");
        const int idx = f.Data(c.indices, c.componentType, c.indices.size(), "SCALAR");
        Loaded l;
        ReadInto(l, f.Text("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                           std::to_string(pos) + "},\"indices\":" + std::to_string(idx) +
                           "}]}],\"nodes\":[{\"mesh\":0}]"));
        ASSERT_EQ(l.model.meshCount, 1) << c.what;
        const Mesh& mesh = l.model.meshes[0];
        EXPECT_EQ(mesh.vertexCount, c.vertexCount) << c.what;
        EXPECT_EQ(mesh.triangleCount, c.triangleCount) << c.what;
        EXPECT_EQ(mesh.indices != nullptr, c.indexed) << c.what;
        // The float case has no index array to look through, and its lastX is only a filler.
        if (c.componentType == kF32) continue;
        // Takes the last corner of the last triangle. In the wide case that is indices[5], which
        // must lead to a vertex whose x is still 69999 although its number in the mesh is now
        // small.
        const unsigned last = c.indexed ? mesh.indices[3 * mesh.triangleCount - 1]
                                        : static_cast<unsigned>(3 * mesh.triangleCount - 1);
        EXPECT_FLOAT_EQ(mesh.vertices[3 * last], c.lastX) << c.what;
    }
}

// A primitive of 160,000 vertices with 32-bit indices stays indexed: it is cut
// into meshes that 16-bit indices reach, each with the primitive's material,
// holding the same triangles in the same order with their own attributes.
TEST(GltfReader, WidePrimitiveIsCutIntoIndexedMeshes) {
    // The 160000 vertices are all used by the grid, and a mesh reaches 65536 at most, so two
    // meshes (131072) cannot hold them. That is why the test below asks for at least 3.
    const std::uint32_t side = 400;  // 400 x 400 vertices
    const std::uint32_t n = side * side;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint8_t> colours;
    for (std::uint32_t v = 0; v < n; ++v) {
        positions.insert(positions.end(), {static_cast<float>(v % side), static_cast<float>(v),
                                           static_cast<float>(v / side)});
        normals.insert(normals.end(), {0.0f, 1.0f, static_cast<float>(v)});
        uvs.insert(uvs.end(), {static_cast<float>(v) / n, 0.5f});
        // The number's bytes are spread over red, green and blue, lowest first; vertex 70000 gives
        // 112, 17 and 1.
        colours.insert(colours.end(),
                       {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v >> 16), 255});
    }
    // Rows of quads, then triangles jumping between far rows so that one
    // mesh's vertices are also used by a later one.
    std::vector<std::uint32_t> indices;
    // Each quad gives two triangles sharing the edge b-c. With side 400, z = 1 and x = 2 the
    // corners are a = 402, b = 403, c = 802 and d = 803. The bounds stop one short of the side
    // because c and d lie in the next row and b and d in the next column.
    for (std::uint32_t z = 0; z + 1 < side; ++z)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    // For k = 0 the triangle is (0, 159999, 0), which names one vertex twice. It must be kept like
    // the others, or every later triangle would be compared with the wrong indices.
    for (std::uint32_t k = 0; k < 1000; ++k) indices.insert(indices.end(), {k, n - 1 - k, 2 * k});
    GltfFixture f;
    const int pos = f.Data(positions, kF32, n, "VEC3");
    const int nrm = f.Data(normals, kF32, n, "VEC3");
    const int uv = f.Data(uvs, kF32, n, "VEC2");
    // The accessor is built by hand here so that it can carry the extra normalized property.
    const int col =
        f.Accessor(f.View(colours.data(), colours.size()), kU8, n, "VEC4", ",\"normalized\":true");
    const int idx = f.Data(indices, kU32, indices.size(), "SCALAR");
    Loaded l;
    ReadInto(
        l,
        f.Text("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
               ",\"NORMAL\":" + std::to_string(nrm) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
               ",\"COLOR_0\":" + std::to_string(col) + "},\"indices\":" + std::to_string(idx) +
               ",\"material\":0}]}],\"materials\":[{}],"
               "\"nodes\":[{\"mesh\":0,\"translation\":[0,0,5]}]"));
    const Model& m = l.model;
    ASSERT_GE(m.meshCount, 3);
    // Runs on across the meshes and is not reset per mesh: the meshes laid end to end must give
    // the file's triangles in the file's order.
    std::size_t triangle = 0;
    for (int part = 0; part < m.meshCount; ++part) {
        const Mesh& mesh = m.meshes[part];
        SCOPED_TRACE("mesh " + std::to_string(part));
        EXPECT_EQ(m.meshMaterial[part], 1);
        ASSERT_NE(mesh.indices, nullptr);
        // 65536 vertices are the most that 16-bit indices can name, 0 to 65535.
        EXPECT_LE(mesh.vertexCount, 65536);
        ASSERT_NE(mesh.animVertices, nullptr);
        for (int t = 0; t < mesh.triangleCount; ++t, ++triangle) {
            for (int k = 0; k < 3; ++k) {
                const unsigned short i = mesh.indices[3 * t + k];
                // This must stop the test before i is used, since the lines below read the vertex
                // arrays at that place.
                ASSERT_LT(i, mesh.vertexCount);
                // The source vertex carries its own number in y, in the
                // normal's z, in u and in the colour's bytes.
                const std::uint32_t v = indices[3 * triangle + static_cast<std::size_t>(k)];
                // The node moves only z, so y still holds the source number, and exact comparison
                // is sound because whole numbers up to 160000 are exact in a float. If this fails
                // the remaining attributes mean nothing, hence the ASSERT.
                ASSERT_EQ(mesh.vertices[3 * i + 1], static_cast<float>(v))
                    << "triangle " << triangle;
                // The z of the source row plus the node's translation of 5, so 5 must be added
                // once to each copy of a vertex that several meshes share. Normals are directions
                // and take no translation, so the next lines expect them unchanged.
                EXPECT_EQ(mesh.vertices[3 * i + 2], static_cast<float>(v / side) + 5.0f);
                EXPECT_EQ(mesh.normals[3 * i + 2], static_cast<float>(v));
                EXPECT_EQ(mesh.animNormals[3 * i + 2], static_cast<float>(v));
                EXPECT_EQ(mesh.texcoords[2 * i], static_cast<float>(v) / n);
                EXPECT_EQ(mesh.colors[4 * i], static_cast<std::uint8_t>(v));
                EXPECT_EQ(mesh.colors[4 * i + 1], static_cast<std::uint8_t>(v >> 8));
            }
        }
    }
    // The loops check only the triangles that are present; this catches any missing from the end.
    // The grid gives 2 * 399 * 399 = 318402 and the jumps 1000 more.
    EXPECT_EQ(triangle, indices.size() / 3);
}

// The same kind of primitive with its triangles shuffled, its vertices
// numbered row by row, in the order the triangles first use them, or
// scattered: the cut groups triangles by the vertices they share rather than
// by file order or vertex numbers, so the meshes repeat few vertices, and
// still every triangle lands once with its own vertices and skin, each mesh
// within 16-bit indices, its triangles in their file order.
TEST(GltfReader, ShuffledWidePrimitiveIsGroupedByItsSharedVertices) {
    // 90000 vertices are too many for one mesh of 16-bit indices but would fit in two if few were
    // repeated.
    constexpr std::uint32_t side = 300;  // 300 x 300 vertices
    constexpr std::uint32_t n = side * side;
    std::vector<std::uint32_t> grid;
    for (std::uint32_t z = 0; z + 1 < side; ++z)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            grid.insert(grid.end(), {a, c, b, b, c, d});
        }
    const std::size_t triangles = grid.size() / 3;
    // A fixed seed gives the same shuffle on every run, so a failure can be repeated.
    std::uint64_t state = 12345;
    // Shuffles from the end, swapping whole triangles so that the corner order inside each
    // survives. The generator's low bits repeat with short periods, so they are shifted out before
    // the remainder is taken.
    for (std::size_t t = triangles; t > 1; --t) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t other = static_cast<std::size_t>((state >> 33) % t);
        for (std::size_t k = 0; k < 3; ++k) std::swap(grid[3 * (t - 1) + k], grid[3 * other + k]);
    }
    // The file's number for each grid vertex.
    std::vector<std::uint32_t> rows(n), firstUse(n, n);
    for (std::uint32_t v = 0; v < n; ++v) rows[v] = v;
    // The value n marks a vertex that has no number yet, which is possible because real numbers
    // stop at n - 1. The corners of the first shuffled triangle get 0, 1 and 2. The grid uses
    // every vertex, so next ends at n and the table is a full permutation.
    std::uint32_t next = 0;
    for (std::uint32_t v : grid)
        if (firstUse[v] == n) firstUse[v] = next++;
    std::vector<std::uint32_t> scattered = rows;
    for (std::size_t v = n; v > 1; --v) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(scattered[v - 1], scattered[static_cast<std::size_t>((state >> 33) % v)]);
    }
    const std::pair<const char*, const std::vector<std::uint32_t>*> layouts[] = {
        {"rows", &rows}, {"first use", &firstUse}, {"scattered", &scattered}};
    for (const auto& [what, number] : layouts) {
        SCOPED_TRACE(what);
        // File vertex u carries its own number in y, its grid column and row
        // in x and z, and a skin of one of two joints.
        std::vector<std::uint32_t> indices;
        // Only the vertex numbers differ between the layouts; the shuffled triangle order is the
        // same for all three.
        for (std::uint32_t v : grid) indices.push_back((*number)[v]);
        std::vector<float> positions(3 * n), weights;
        std::vector<std::uint8_t> joints;
        // Since number is a permutation, each u is met once and every position is filled. Here v
        // gives the place in the grid and u the place in the file.
        for (std::uint32_t v = 0; v < n; ++v) {
            const std::uint32_t u = (*number)[v];
            positions[3 * u] = static_cast<float>(v % side);
            positions[3 * u + 1] = static_cast<float>(u);
            positions[3 * u + 2] = static_cast<float>(v / side);
        }
        for (std::uint32_t u = 0; u < n; ++u) {
            // Neighbouring file numbers belong to different joints, so a skin copied from the
            // vertex next door shows up as a wrong bone.
            joints.insert(joints.end(), {static_cast<std::uint8_t>(u % 2), 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        // The file position of each triangle, found by its first two corners
        // (no two triangles of the grid share them in the same order).
        auto key = [](std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} * n + b; };
        // Holds pairs of key and triangle number. The key a * n + b is unique because b is below
        // n, and it needs 64 bits: for n = 90000 it can come close to 8.1 billion.
        std::vector<std::pair<std::uint64_t, std::size_t>> file;
        for (std::size_t t = 0; t < triangles; ++t)
            file.emplace_back(key(indices[3 * t], indices[3 * t + 1]), t);
        // The binary search below needs the pairs in order.
        std::sort(file.begin(), file.end());

        GltfFixture f;
        const int pos = f.Data(positions, kF32, n, "VEC3");
        const int jnt = f.Data(joints, kU8, n, "VEC4");
        const int wgt = f.Data(weights, kF32, n, "VEC4");
        const int idx = f.Data(indices, kU32, indices.size(), "SCALAR");
        const std::string text = f.Text(
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
            ",\"JOINTS_0\":" + std::to_string(jnt) + ",\"WEIGHTS_0\":" + std::to_string(wgt) +
            "},\"indices\":" + std::to_string(idx) +
            ",\"material\":0}]}],\"materials\":[{}],"
            "\"nodes\":[{\"mesh\":0,\"skin\":0,\"translation\":[0,0,5]},{\"name\":\"a\"},"
            "{\"name\":\"b\"}],\"skins\":[{\"joints\":[1,2]}]");
        Loaded l;
        ReadInto(l, text);
        const Model& m = l.model;
        ASSERT_GE(m.meshCount, 2);
        ASSERT_EQ(m.boneCount, 2);
        // Together with found this proves that each triangle arrives exactly once: no number may
        // be seen twice, and the total must match.
        std::vector<bool> seen(triangles, false);
        std::size_t vertices = 0, found = 0;
        for (int part = 0; part < m.meshCount; ++part) {
            const Mesh& mesh = m.meshes[part];
            SCOPED_TRACE("mesh " + std::to_string(part));
            EXPECT_EQ(m.meshMaterial[part], 1);
            EXPECT_EQ(mesh.boneCount, 2);
            ASSERT_NE(mesh.indices, nullptr);
            ASSERT_NE(mesh.boneIds, nullptr);
            EXPECT_LE(mesh.vertexCount, 65535);
            vertices += static_cast<std::size_t>(mesh.vertexCount);
            // Both results are gathered over the whole mesh and reported once, so one systematic
            // error does not print a failure for each of many thousand corners. The previous
            // number is reset per mesh because file order is promised within a mesh, not from one
            // mesh to the next.
            bool corners = true, inOrder = true;
            long long previous = -1;
            for (int t = 0; t < mesh.triangleCount; ++t) {
                std::uint32_t u[3];
                for (int k = 0; k < 3; ++k) {
                    const unsigned short i = mesh.indices[3 * t + k];
                    ASSERT_LT(i, mesh.vertexCount);
                    // The translation leaves y alone, so it still gives the file number, exactly.
                    // The range check after it protects the lookups in positions.
                    u[k] = static_cast<std::uint32_t>(mesh.vertices[3 * i + 1]);
                    ASSERT_LT(u[k], n);
                    corners = corners && mesh.vertices[3 * i] == positions[3 * u[k]] &&
                              mesh.vertices[3 * i + 2] == positions[3 * u[k] + 2] + 5.0f &&
                              mesh.boneIds[4 * i] == u[k] % 2 && mesh.boneWeights[4 * i] == 1.0f;
                }
                // Pairing the key with 0 makes the search land on the first entry with that key,
                // whatever triangle number it holds. Since the key depends on the order of the
                // first two corners, a triangle with its corners rotated would not be found.
                const auto at = std::lower_bound(file.begin(), file.end(),
                                                 std::make_pair(key(u[0], u[1]), std::size_t{0}));
                ASSERT_TRUE(at != file.end() && at->first == key(u[0], u[1]))
                    << "a triangle the file does not have";
                const std::size_t where = at->second;
                // The key covers two corners only, so the third is compared here.
                ASSERT_EQ(indices[3 * where + 2], u[2]) << "a triangle the file does not have";
                EXPECT_FALSE(seen[where]) << "file triangle " << where << " read twice";
                seen[where] = true;
                ++found;
                // The comparison is made in a signed type because previous starts at -1, which
                // would become a huge value if it were converted to unsigned.
                inOrder = inOrder && static_cast<long long>(where) > previous;
                previous = static_cast<long long>(where);
            }
            EXPECT_TRUE(corners) << "a vertex lost its position or its skin";
            EXPECT_TRUE(inOrder) << "the mesh's triangles are out of their file order";
        }
        EXPECT_EQ(found, triangles);
        // Each mesh counts its own copy of a shared vertex. The limit is 1.3 * 90000 = 117000,
        // which leaves room for 27000 repeats over the 90000 needed. Cutting the shuffled
        // triangles simply in file order would repeat far more.
        EXPECT_LE(static_cast<double>(vertices), 1.3 * n) << m.meshCount << " meshes";
    }
}

// A cut primitive's meshes are the bands of its indices, each vertex with
// the very floats the primitive read whole gives it: the cut transforms the
// positions, normals and tangents as it copies them, under a node that
// rotates, scales and moves, and must come to the same bits as the whole
// primitive transformed in place.
TEST(GltfReader, CutPrimitiveHoldsItsBandsWithTheFloatsOfTheWholeReading) {
    constexpr std::uint32_t side = 300;  // 300 x 300 vertices
    constexpr std::uint32_t n = side * side;
    std::vector<std::uint32_t> grid;
    for (std::uint32_t z = 0; z + 1 < side; ++z)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            grid.insert(grid.end(), {a, c, b, b, c, d});
        }
    std::uint64_t state = 777;
    // The one generator feeds both shuffles and the heights, so adding or moving a call changes
    // all the data after it.
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (std::size_t t = grid.size() / 3; t > 1; --t) {
        const std::size_t other = static_cast<std::size_t>(next() % t);
        for (std::size_t k = 0; k < 3; ++k) std::swap(grid[3 * (t - 1) + k], grid[3 * other + k]);
    }
    // Scatters the vertex numbers as well, so that neither the triangle order nor the numbering
    // gives away which vertices lie together.
    std::vector<std::uint32_t> number(n);
    for (std::uint32_t v = 0; v < n; ++v) number[v] = v;
    for (std::size_t v = n; v > 1; --v) std::swap(number[v - 1], number[next() % v]);
    std::vector<std::uint32_t> indices;
    for (std::uint32_t v : grid) indices.push_back(number[v]);
    // File vertex u carries its number in its first texture coordinate.
    std::vector<float> positions(3 * n), normals(3 * n), tangents(4 * n), uvs(2 * n);
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t u = number[v];
        const float x = static_cast<float>(v % side), z = static_cast<float>(v / side);
        // Heights run from -6.5 to about 6.49 in steps of 0.013, values that mostly have no exact
        // binary form, so a different order of arithmetic is likely to show in the last bits.
        const float h = static_cast<float>(next() % 1000) * 0.013f - 6.5f;
        positions[3 * u] = x * 0.37f;
        // Every seventh file vertex gets a negative zero. It equals 0.0f under == but has other
        // bits, which suits the comparison by bytes below.
        positions[3 * u + 1] = u % 7 == 0 ? -0.0f : h;
        positions[3 * u + 2] = z * 1.7f;
        normals[3 * u] = h * 0.1f;
        normals[3 * u + 1] = 0.9f;
        normals[3 * u + 2] = -0.3f;
        tangents[4 * u] = 0.6f;
        tangents[4 * u + 1] = h * -0.05f;
        tangents[4 * u + 2] = 0.8f;
        // The fourth component is the tangent's handedness, alternating so that a value taken from
        // a neighbouring vertex is noticed.
        tangents[4 * u + 3] = u % 2 == 0 ? 1.0f : -1.0f;
        uvs[2 * u] = static_cast<float>(u);
        uvs[2 * u + 1] = 0.25f;
    }
    GltfFixture f;
    const int pos = f.Data(positions, kF32, n, "VEC3");
    const int nrm = f.Data(normals, kF32, n, "VEC3");
    const int tan = f.Data(tangents, kF32, n, "VEC4");
    const int uv = f.Data(uvs, kF32, n, "VEC2");
    const int wide = f.Data(indices, kU32, indices.size(), "SCALAR");
    // This short index list goes with the same attributes in a second mesh. Its largest index is
    // 2, so that primitive is not cut and serves as the whole reading to compare with.
    const int small = f.Data(std::vector<std::uint16_t>{0, 1, 2}, kU16, 3, "SCALAR");
    const std::string attributes =
        "{\"POSITION\":" + std::to_string(pos) + ",\"NORMAL\":" + std::to_string(nrm) +
        ",\"TANGENT\":" + std::to_string(tan) + ",\"TEXCOORD_0\":" + std::to_string(uv) + "}";
    // The scale differs per axis, so normals need another matrix than positions and tangents do.
    // Both nodes use this same string; any difference between them would make the comparison
    // meaningless.
    const std::string trs =
        "\"rotation\":[0.2,-0.4,0.1,0.888819],\"scale\":[2,0.5,3],\"translation\":[1,-2,5]";
    Loaded l;
    ReadInto(l, f.Text("\"meshes\":[{\"primitives\":[{\"attributes\":" + attributes +
                       ",\"indices\":" + std::to_string(wide) +
                       "}]},{\"primitives\":[{\"attributes\":" + attributes +
                       ",\"indices\":" + std::to_string(small) + "}]}],\"nodes\":[{\"mesh\":0," +
                       trs + "},{\"mesh\":1," + trs + "}]"));
    const Model& m = l.model;
    // Works out the expected bands from the same indices, vertex count and limit of 65535. The
    // reader's meshes must match them band for band, so a change to the limit or the grouping call
    // on one side has to be made on the other.
    const std::vector<IndexBand> bands = GroupIntoBands(indices, n, 65535);
    ASSERT_GE(bands.size(), 2u);
    // The wide primitive gives one mesh per band, and the small one follows as the last mesh.
    ASSERT_EQ(m.meshCount, static_cast<int>(bands.size()) + 1);
    const Mesh& whole = m.meshes[m.meshCount - 1];
    // The whole mesh keeps all 90000 vertices although its triangle uses three. The comparison
    // depends on this: file vertex u is found at place u.
    ASSERT_EQ(whole.vertexCount, static_cast<int>(n));
    for (std::size_t b = 0; b < bands.size(); ++b) {
        SCOPED_TRACE("mesh " + std::to_string(b));
        const Mesh& part = m.meshes[b];
        const IndexBand& band = bands[b];
        ASSERT_EQ(part.vertexCount, static_cast<int>(band.vertices.size()));
        ASSERT_EQ(part.triangleCount, static_cast<int>(band.indices.size() / 3));
        // The band's indices are local to the band. The counts asserted just before keep this from
        // reading past the end of part.indices.
        EXPECT_TRUE(std::equal(band.indices.begin(), band.indices.end(), part.indices));
        std::size_t differing = 0;
        for (std::size_t j = 0; j < band.vertices.size(); ++j) {
            // Place j in the cut mesh holds file vertex u. The texture coordinate confirms that
            // mapping by itself, before the transformed floats are compared.
            const std::uint32_t u = band.vertices[j];
            const bool same =
                part.texcoords[2 * j] == static_cast<float>(u) &&
                std::memcmp(part.vertices + 3 * j, whole.vertices + 3 * u, 3 * sizeof(float)) ==
                    0 &&
                std::memcmp(part.normals + 3 * j, whole.normals + 3 * u, 3 * sizeof(float)) == 0 &&
                std::memcmp(part.tangents + 4 * j, whole.tangents + 4 * u, 4 * sizeof(float)) == 0;
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(differing, 0u) << "of " << band.vertices.size() << " vertices";
    }
}

// What the parse step refuses gives the all-zero model with its warning: a
// document of an older glTF, an accessor whose view does not exist and a GLB
// of header version 1.
TEST(GltfReader, RefusesWhatItsParseMustRefuse) {
    GltfFixture f;
    const int pos = f.Data(kQuad, kF32, 4, "VEC3");
    const std::string rest =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
        "}}]}],\"nodes\":[{\"mesh\":0}]";
    std::string legacy = f.Text(rest);
    // The replacements here and below have the same length as what they replace, 5 and 14
    // characters, so the rest of the document stays as it was.
    legacy.replace(legacy.find("\"2.0\""), 5, "\"1.0\"");
    std::string noView = f.Text(rest);
    noView.replace(noView.find("\"bufferView\":0"), 14, "\"bufferView\":7");
    const std::string text = f.Text(rest);
    std::vector<unsigned char> glb1 = f.Binary(rest);
    // A GLB starts with four bytes of magic followed by the version as a little-endian 32-bit
    // number, so byte 4 alone turns version 2 into 1.
    glb1[4] = 1;
    const std::vector<unsigned char> glb2 = f.Binary(rest);
    // The unaltered text and GLB are included as controls: they show that the refusals come from
    // the one altered detail and not from the shared content.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        bool read;
    } cases[] = {
        {"version 2.0", std::vector<unsigned char>(text.begin(), text.end()), true},
        {"version 1.0", std::vector<unsigned char>(legacy.begin(), legacy.end()), false},
        {"missing view", std::vector<unsigned char>(noView.begin(), noView.end()), false},
        {"GLB version 2", glb2, true},
        {"GLB version 1", glb1, false},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        Model model = detail::ReadGltfModelBytes(c.bytes.data(), c.bytes.size(), "r.gltf", false);
        // Starts at -1 so that the 0 expected after a refusal must have been written by the
        // reader.
        int count = -1;
        ModelAnimation* animations =
            detail::ReadGltfAnimationsBytes(c.bytes.data(), c.bytes.size(), "r.gltf", &count);
        // The capture covers both the model and the animation read, so for an accepted file
        // neither may print the warning.
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("MODEL: [r.gltf] Failed to load glTF data") == std::string::npos, c.read)
            << c.what;
        EXPECT_EQ(model.meshCount, c.read ? 1 : 0) << c.what;
        if (!c.read) {
            EXPECT_EQ(model.meshes, nullptr) << c.what;
            EXPECT_EQ(model.materials, nullptr) << c.what;
            EXPECT_EQ(model.materialCount, 0) << c.what;
            EXPECT_EQ(animations, nullptr) << c.what;
            EXPECT_EQ(count, 0) << c.what;
        }
        // Runs for refused files too, so releasing the all-zero model and unloading a null
        // animation list with count 0 are exercised as well.
        ReleaseModel(model, 0);
        UnloadModelFileAnimations(animations, count);
    }
}

TEST(GltfReader, HostileAccessorsAreBoundedAndShortAttributesDropped) {
    GltfFixture f;
    const int pos = f.Data(kQuad, kF32, 4, "VEC3");
    // Two normals for four vertices: the attribute is dropped as a whole instead of being filled
    // up for the other two.
    const int shortNormals = f.Data(std::vector<float>{0, 0, 1, 0, 0, 1}, kF32, 2, "VEC3");
    // Claims 1000 elements over a 32-byte view.
    const int overlong = f.Accessor(f.View(kQuad.data(), 32), kF32, 1000, "VEC2");
    // Vertex 0 names joints 0, 1 and 300, and vertex 1 names joint 1 with its full weight. The
    // skin below has a single joint, so only 0 is valid.
    const int joints =
        f.Data(std::vector<std::uint16_t>{0, 1, 300, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kU16,
               4, "VEC4");
    const int weights =
        f.Data(std::vector<float>{0.5f, 0.25f, 0.25f, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, kF32,
               4, "VEC4");
    Loaded l;
    ReadInto(l, f.Text("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                       std::to_string(pos) + ",\"NORMAL\":" + std::to_string(shortNormals) +
                       ",\"TEXCOORD_0\":" + std::to_string(overlong) + ",\"JOINTS_0\":" +
                       std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weights) +
                       "}}]}],\"nodes\":[{\"mesh\":0},{\"name\":\"a\",\"children\":[2]},{}],"
                       "\"skins\":[{\"joints\":[1]}]"));
    ASSERT_EQ(l.model.meshCount, 1);
    const Mesh& mesh = l.model.meshes[0];
    // The bad attributes cost the mesh neither its vertices nor its place in the model.
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.texcoords, nullptr);
    ASSERT_NE(mesh.animNormals, nullptr);  // zeros stand in for missing normals
    ASSERT_EQ(l.model.boneCount, 1);
    EXPECT_STREQ(l.model.bones[0].name, "a");
    EXPECT_EQ(l.model.bones[0].parent, -1);
    // Joint 1 (past the one-bone skeleton) and joint 300 (past a byte) carry
    // no weight; joint 0 keeps its own.
    EXPECT_FLOAT_EQ(mesh.boneWeights[0], 0.5f);
    // The dropped weights are not shared out among the rest: vertex 0 keeps 0.5 and not 1, and
    // vertex 1, bound wholly to the missing joint, is left with 0 in its first slot.
    EXPECT_FLOAT_EQ(mesh.boneWeights[1], 0.0f);
    EXPECT_FLOAT_EQ(mesh.boneWeights[2], 0.0f);
    EXPECT_FLOAT_EQ(mesh.boneWeights[4], 0.0f);

    // Truncated, not JSON, wrong root type: an all-zero model.
    for (const std::string& bad :
         {std::string("{\"asset\":"), std::string("glTF\2\0\0\0", 8), std::string("[1,2]")}) {
        // The second input is the GLB magic and version 2, 8 bytes of a 12-byte header. Its
        // explicit length keeps the zero bytes, which a plain literal would lose.
        Loaded empty;
        ReadInto(empty, bad);
        EXPECT_EQ(empty.model.meshCount, 0);
        EXPECT_EQ(empty.model.materials, nullptr);
    }
}

TEST(GltfReader, UrisStayInsideTheModelFolder) {
    struct Case {
        const char* uri;
        const char* path;  // null: refused
    };
    // The path must be judged after the percent escapes are decoded, or %2e%2e and %2F would pass
    // as harmless names. Also refused are backslash roots, anything with a drive or scheme, bytes
    // that are not UTF-8, an encoded zero byte, an escape cut short and an empty URI.
    const Case cases[] = {
        {"tex.png", "tex.png"},
        {"sub/a%20b.png", "sub/a b.png"},
        {"%C3%A1.png", "\xC3\xA1.png"},
        {"../secret.bin", nullptr},
        {"sub/%2e%2e/%2E%2E/x", nullptr},
        {"/etc/passwd", nullptr},
        {"%2Fetc%2Fpasswd", nullptr},
        {"\\\\server\\share", nullptr},
        {"C:/Windows/x.png", nullptr},
        {"file:x", nullptr},
        {"%FF.png", nullptr},
        {"a%00b", nullptr},
        {"bad%2", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok = detail::RelativeUriPath(c.uri, out);
        EXPECT_EQ(ok, c.path != nullptr) << c.uri;
        if (ok && c.path != nullptr) EXPECT_EQ(out, c.path) << c.uri;
    }

    // An external buffer beside the model loads; one outside its folder does
    // not, and the primitive that needs it is left without positions.
    TempDir dir;
    std::filesystem::create_directories(dir / "model");
    // Both files hold the same 48 bytes, 4 vertices of 3 floats, so only their location can
    // explain a different result.
    WriteFile(
        (dir / "model" / "ok.bin").string(),
        std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(kQuad.data()),
                                   reinterpret_cast<const unsigned char*>(kQuad.data()) + 48));
    WriteFile(
        (dir / "outside.bin").string(),
        std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(kQuad.data()),
                                   reinterpret_cast<const unsigned char*>(kQuad.data()) + 48));
    for (const char* uri : {"ok.bin", "../outside.bin"}) {
        const std::string path = (dir / "model" / "m.gltf").string();
        WriteFile(path, std::string("{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":"
                                    "48,\"uri\":\"") +
                            uri +
                            "\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":48}],"
                            "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":4,"
                            "\"type\":\"VEC3\"}],\"meshes\":[{\"primitives\":[{\"attributes\":{"
                            "\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}]}");
        Model model = ReadGltfModel(path.c_str(), false);
        ASSERT_EQ(model.meshCount, 1) << uri;
        // The first letter tells the two URIs apart: ok.bin gives 4 vertices, while the refused
        // one still gives a mesh, with 0 vertices.
        EXPECT_EQ(model.meshes[0].vertexCount, uri[0] == 'o' ? 4 : 0) << uri;
        ReleaseModel(model, 0);
    }
}

TEST(GltfReader, GlbMatchesTextAndFoldersAreFormedFromThePath) {
    GltfFixture f;
    const int pos = f.Data(kQuad, kF32, 4, "VEC3");
    const std::string rest =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
        "}}]}],\"nodes\":[{\"mesh\":0,\"translation\":[0,5,0]}]";
    const std::vector<unsigned char> glb = f.Binary(rest);
    Model model = detail::ReadGltfModelBytes(glb.data(), glb.size(), "m.glb", false);
    ASSERT_EQ(model.meshCount, 1);
    EXPECT_EQ(model.meshes[0].vertexCount, 4);
    // This is the y of vertex 2, 1 in the file plus the translation of 5, so the GLB's binary
    // chunk and its node were both read.
    EXPECT_FLOAT_EQ(model.meshes[0].vertices[3 * 2 + 1], 6.0f);
    ReleaseModel(model, 0);

    struct Case {
        const char* path;
        const char* folder;
    };
    // A relative path gains a leading "./", and a bare file name gives "./" alone. A file in the
    // root keeps "/", a drive path keeps its backslashes, and an empty path stays empty.
    const Case cases[] = {{"m.gltf", "./"},    {"a/b/m.gltf", "./a/b"},   {"/m.gltf", "/"},
                          {"/x/m.gltf", "/x"}, {"C:\\x\\m.glb", "C:\\x"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(DirectoryPath(c.path), c.folder) << c.path;
}

// A character whose two parts are bound to separate skins: every joint of
// both lands in the model's one skeleton, each part's joint numbers are read
// through its own skin, and posing moves each vertex with its own bone.
TEST(GltfReader, EverySkinJoinsTheOneSkeleton) {
    GltfFixture f;
    const int left = f.Data(std::vector<float>{1, 0, 0, 1, 1, 0, 0, 0, 0}, kF32, 3, "VEC3");
    const int right = f.Data(std::vector<float>{-1, 0, 0, -1, 1, 0, 0, 0, 0}, kF32, 3, "VEC3");
    // Left part, skin 0 = [root, armL]: two vertices on armL, one on root.
    const int leftJoints =
        f.Data(std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, kU8, 3, "VEC4");
    // One full influence per vertex, so each left vertex follows exactly one bone.
    const int leftWeights =
        f.Data(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, kF32, 3, "VEC4");
    // Right part, skin 1 = [armR, (no such node), root].
    const int rightJoints =
        f.Data(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 2, 0, 2, 0, 0, 0}, kU8, 3, "VEC4");
    // The middle vertex is split 0.5, 0.25 and 0.25 over armR, the entry with no node, and root,
    // to show what happens to the influences on either side of a missing one.
    const int rightWeights =
        f.Data(std::vector<float>{1, 0, 0, 0, 0.5f, 0.25f, 0.25f, 0, 1, 0, 0, 0}, kF32, 3, "VEC4");
    const int times = f.Data(std::vector<float>{0, 1}, kF32, 2, "SCALAR");
    // Moves armR from (-1,0,0) to (-1,2,0) in one second. The x stays at its rest value, so posing
    // may change only y.
    const int lift = f.Data(std::vector<float>{-1, 0, 0, -1, 2, 0}, kF32, 2, "VEC3");
    auto primitive = [](int pos, int joints, int weights) {
        return "{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
               ",\"JOINTS_0\":" + std::to_string(joints) +
               ",\"WEIGHTS_0\":" + std::to_string(weights) + "}}]}";
    };
    const std::vector<unsigned char> glb =
        f.Binary("\"meshes\":[" + primitive(left, leftJoints, leftWeights) + "," +
                 primitive(right, rightJoints, rightWeights) +
                 "],\"nodes\":[{\"mesh\":0,\"skin\":0},{\"mesh\":1,\"skin\":1},"
                 "{\"name\":\"root\",\"children\":[3,4]},"
                 "{\"name\":\"armL\",\"translation\":[1,0,0]},"
                 "{\"name\":\"armR\",\"translation\":[-1,0,0]}],"
                 "\"skins\":[{\"joints\":[2,3]},{\"joints\":[4,99,2]}],"
                 "\"animations\":[{\"samplers\":[{\"input\":" +
                 std::to_string(times) + ",\"output\":" + std::to_string(lift) +
                 "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":4,\"path\":"
                 "\"translation\"}}]}]");

    Loaded l;
    l.model = detail::ReadGltfModelBytes(glb.data(), glb.size(), "two_skins.glb", false);
    Model& m = l.model;
    // Skin 0 lists nodes 2 and 3, and skin 1 lists 4, 99 and 2. Root is shared and must count
    // once, and 99 names no node, which leaves 3 bones.
    ASSERT_EQ(m.boneCount, 3);
    const char* names[3] = {"root", "armL", "armR"};
    for (int b = 0; b < 3; ++b) {
        EXPECT_STREQ(m.bones[b].name, names[b]);
        EXPECT_EQ(m.bones[b].parent, b == 0 ? -1 : 0) << names[b];
    }
    EXPECT_FLOAT_EQ(m.bindPose[2].translation.x, -1.0f);
    ASSERT_EQ(m.meshCount, 2);
    const Mesh& leftMesh = m.meshes[0];
    const Mesh& rightMesh = m.meshes[1];
    // The mesh reports the bones of the whole skeleton, not the two of its own skin, since its
    // joint numbers have been rewritten to skeleton numbers.
    EXPECT_EQ(leftMesh.boneCount, 3);
    EXPECT_EQ(leftMesh.boneIds[0], 1);
    EXPECT_EQ(leftMesh.boneIds[8], 0);
    // Joint 0 means armR in this skin but root in the other. Read through the wrong skin it would
    // come out as bone 0.
    EXPECT_EQ(rightMesh.boneIds[0], 2);
    // The entry naming no node drops its influence; the one after it keeps
    // its own bone rather than sliding onto the missing one's.
    EXPECT_EQ(rightMesh.boneIds[4], 2);
    EXPECT_FLOAT_EQ(rightMesh.boneWeights[5], 0.0f);
    EXPECT_EQ(rightMesh.boneIds[6], 0);
    EXPECT_FLOAT_EQ(rightMesh.boneWeights[6], 0.25f);
    EXPECT_EQ(rightMesh.boneIds[8], 0);

    int count = 0;
    ModelAnimation* animations =
        detail::ReadGltfAnimationsBytes(glb.data(), glb.size(), "two_skins.glb", &count);
    ASSERT_EQ(count, 1);
    // The animation must list the same bones in the same order as the model, because bone 2 has to
    // mean armR in both when the mesh is posed.
    ASSERT_EQ(animations[0].boneCount, 3);
    EXPECT_STREQ(animations[0].bones[2].name, "armR");
    // Frame 58 is at 0.986 s: armR has risen 1.972; root and armL stay.
    const int frame = 58;
    // Frames are 17 ms apart, so frame 58 is at 58 * 17 = 986 ms, and a rise of 2 per second gives
    // 1.972.
    const float rise = 2.0f * frame * 17.0f / 1000.0f;
    PoseModel(m, animations[0], frame);
    EXPECT_NEAR(rightMesh.animVertices[0], -1.0f, 1e-5f);
    // Vertex 0 hangs wholly on armR and started at y = 0, so it shows the full rise. Vertex 2,
    // bound to root, must stay at 0.
    EXPECT_NEAR(rightMesh.animVertices[1], rise, 1e-4f);
    EXPECT_NEAR(rightMesh.animVertices[3 * 2 + 1], 0.0f, 1e-5f);
    EXPECT_NEAR(leftMesh.animVertices[0], 1.0f, 1e-5f);
    EXPECT_NEAR(leftMesh.animVertices[1], 0.0f, 1e-5f);
    // The left part's vertex 1 keeps its file height of 1. Had its joints been mixed up with armR
    // it would have risen too.
    EXPECT_NEAR(leftMesh.animVertices[3 * 1 + 1], 1.0f, 1e-5f);
    UnloadModelFileAnimations(animations, count);
}
