// Cooking triangle lists into clusters and levels, the pages and cook-cache
// files it writes, and reading those files back.
#include "core/gpu_assets/geometry_cook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

using namespace quorin::core;
namespace fs = std::filesystem;

namespace {

// Everything but the position is either constant or computed from x and z, so two calls with the
// same coordinates give vertices equal in every field. Tests that need to tell coinciding
// triangles apart must change the colour themselves.
Vertex At(float x, float y, float z) {
    Vertex v;
    v.position = {x, y, z};
    v.normal = {0.0f, 1.0f, 0.0f};
    v.color = {200, 200, 200, 255};
    v.texcoord = {x * 0.1f, z * 0.1f};
    return v;
}

// A gently rolling n × n grid of quads, two triangles each.
Geometry Terrain(int n) {
    Geometry g;
    // The height depends only on the grid corner, so neighbouring quads agree on their shared
    // corners and the surface has no cracks. Corner (1, 0) gives 7 % 5 = 2, so 0.3 * 2 + 0.05 =
    // 0.65.
    auto height = [](int x, int z) {
        return 0.3f * static_cast<float>((x * 7 + z * 13) % 5) + 0.05f * static_cast<float>(x);
    };
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x), fz = static_cast<float>(z);
            const Vertex a = At(fx, height(x, z), fz), b = At(fx + 1, height(x + 1, z), fz);
            const Vertex c = At(fx, height(x, z + 1), fz + 1);
            const Vertex d = At(fx + 1, height(x + 1, z + 1), fz + 1);
            // Both triangles run the same way round and face +y, matching the normal set by At.
            // The result is a plain list with shared corners repeated: 6 vertices per quad, so n =
            // 24 gives 3456 vertices.
            for (const Vertex& v : {a, c, b, b, c, d}) g.vertices.push_back(v);
        }
    }
    return g;
}

// Separate triangles along x, each a different colour.
Geometry Strip(int triangles) {
    Geometry g;
    for (int t = 0; t < triangles; ++t) {
        const float x = static_cast<float>(t);
        for (int k = 0; k < 3; ++k) {
            // Triangle t has its corners at x = t, t + 0.3 and t + 0.6 with y = 0, 1, 0, so it
            // ends before the next one starts and no vertex is shared.
            Vertex v = At(x + 0.3f * static_cast<float>(k), static_cast<float>(k % 2), 0.0f);
            // Red wraps after 255: in a strip of 300, triangle 256 has red 0 again and only its
            // position tells it from triangle 0.
            v.color.r = static_cast<unsigned char>(t);
            g.vertices.push_back(v);
        }
    }
    return g;
}

// A file that cannot be opened gives an empty string, so two absent files would compare equal.
// Check that pages were written before relying on a comparison.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::shared_ptr<CachePack> PackAt(const fs::path& path) {
    auto pack = std::make_shared<CachePack>();
    pack->path = path;
    pack->keep = true;
    return pack;
}

// The mesh borrows the vector's storage. The vector must outlive it and must not grow, and the
// mesh must not go to ReleaseMesh, which frees its arrays. Later writes to existing elements show
// through the mesh.
Mesh MeshOf(std::vector<float>& positions, int triangles) {
    Mesh mesh;
    mesh.vertexCount = static_cast<int>(positions.size() / 3);
    mesh.triangleCount = triangles;
    mesh.vertices = positions.data();
    return mesh;
}

}  // namespace

TEST(GeometryCook, UnusableInputGivesNothing) {
    // Four vertices are one triangle and one left over; a list whose length is not a multiple of
    // three is refused as a whole, not trimmed.
    Geometry four;
    for (int i = 0; i < 4; ++i) four.vertices.push_back(At(float(i), 0, 0));
    EXPECT_FALSE(Cook(four, StreamBuild{}, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Cook(Geometry{}, StreamBuild{}, nullptr, nullptr, nullptr, nullptr));

    const auto one = Cook(Strip(1), StreamBuild{}, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->clusters.size(), 1u);
    EXPECT_EQ(one->triangles, 1u);
    EXPECT_EQ(one->clusters[0].lastLevel, 0);
    EXPECT_EQ(one->clusters[0].coarse.indices.size(), 3u);
    // Three vertices of 44 bytes and three 2-byte indices make 138 bytes. With lastLevel 0 the
    // coarse geometry is the full-detail triangle itself.
    EXPECT_EQ(one->clusters[0].levelBytes[0], 3u * 44 + 3 * 2);
    EXPECT_FALSE(one->pagesWritten);
}

TEST(GeometryCook, ClusterSizeIsClamped) {
    const Geometry strip = Strip(300);
    struct Case {
        int requested;
        std::size_t clusters;
    };
    // A request of 1 is raised to 128, so 300 triangles fill 128 + 128 + 44, the same three
    // clusters as an explicit 128. 200 is within the range and gives 200 + 100. 100000 only has to
    // leave room for all 300 in one cluster.
    for (const Case c : {Case{1, 3}, Case{128, 3}, Case{200, 2}, Case{100000, 1}}) {
        StreamBuild build;
        build.clusterTriangles = c.requested;
        const auto cooked = Cook(strip, build, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(cooked);
        EXPECT_EQ(cooked->clusters.size(), c.clusters) << c.requested;
        // The cluster count alone would not show a triangle lost or stored twice at a cluster
        // boundary; the sum does.
        std::uint32_t total = 0;
        for (const auto& cluster : cooked->clusters) total += cluster.triangles;
        EXPECT_EQ(total, 300u);
    }
}

TEST(GeometryCook, MortonOrderIsStableAndFlatBoxesWork) {
    // Two triangles at the same place sort by input order; the flat y axis
    // must not divide by zero.
    Geometry g;
    for (int copy = 0; copy < 2; ++copy) {
        for (int k = 0; k < 3; ++k) {
            Vertex v = At(5.0f + float(k), 0.0f, 5.0f);
            // Red is the only difference between the two copies, so it reveals which one came
            // first after sorting.
            v.color.r = static_cast<unsigned char>(copy);
            g.vertices.push_back(v);
        }
    }
    // Added last but expected first, so leaving the input order untouched would fail the test.
    for (int k = 0; k < 3; ++k) g.vertices.push_back(At(float(k), 0.0f, 0.0f));
    const auto cooked = Cook(g, StreamBuild{}, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(cooked);
    const IndexedGeometry& level = cooked->clusters[0].coarse;
    // Three indices per triangle, so entries 0, 3 and 6 are the first corners of the sorted
    // triangles.
    ASSERT_EQ(level.indices.size(), 9u);
    // The triangle near the origin has the smaller code and comes first.
    EXPECT_EQ(level.vertices[level.indices[0]].position.x, 0.0f);
    EXPECT_EQ(level.vertices[level.indices[3]].color.r, 0);
    EXPECT_EQ(level.vertices[level.indices[6]].color.r, 1);
}

TEST(GeometryCook, GroupsOfTwentyFourHalveIntoOneLevel) {
    // 48 vertices: two groups of 24; level 1 keeps the first 12 of each.
    const Geometry g = Strip(16);
    StreamBuild build;
    build.groupSize = 24;
    const auto cooked = Cook(g, build, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(cooked);
    ASSERT_EQ(cooked->clusters.size(), 1u);
    const PreparedCluster& cluster = cooked->clusters[0];
    // Of 48 indices, 2 * 12 = 24 remain at level 1. A levelBytes entry of 0 marks a level that was
    // not made.
    EXPECT_EQ(cluster.lastLevel, 1);
    EXPECT_EQ(cluster.levelBytes[2], 0u);
    EXPECT_EQ(cluster.coarse.indices.size(), 24u);
    // Half the distance between a group's first two vertices (0.3 apart in x, 1 in y).
    EXPECT_NEAR(cluster.threshold[1], 0.5f * std::sqrt(0.09f + 1.0f), 1e-6f);
    // The cluster has a second level and still is not counted here: it came from groupSize, with
    // lods left at its default.
    EXPECT_EQ(cooked->lodClusters, 0u);

    // 54 vertices are not whole groups of 24: groups of 3 and no levels.
    const auto odd = Cook(Strip(18), build, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->clusters[0].lastLevel, 0);
}

TEST(GeometryCook, LevelsArePagedAndThresholdsNeverDecrease) {
    quorin::test::TempDir dir;
    const Geometry g = Terrain(24);  // 1152 triangles
    StreamBuild build;
    build.lods = 1;
    build.keepFullDetail = 1;
    build.clusterTriangles = 256;
    auto pack = PackAt(dir / "1.qrngeo");
    const auto cooked = Cook(g, build, pack, nullptr, nullptr, nullptr);
    ASSERT_TRUE(cooked);
    EXPECT_TRUE(cooked->pagesWritten);
    EXPECT_EQ(cooked->lodClusters, cooked->clusters.size());
    int withLevels = 0;
    // Opened only after Cook has returned, so the pages must have reached the file by then for
    // ReadPage to find them.
    std::ifstream in(pack->path, std::ios::binary);
    for (const PreparedCluster& cluster : cooked->clusters) {
        EXPECT_EQ(cluster.threshold[0], 0.0f);
        EXPECT_FALSE(cluster.coarse.indices.empty());
        EXPECT_EQ(cluster.levelBytes[std::size_t(cluster.lastLevel)],
                  LevelGpuBytes(cluster.coarse));
        // The coarsest level is kept in memory, not written without a header.
        EXPECT_FALSE(cluster.storage[std::size_t(cluster.lastLevel)]);
        // Such a cluster holds its full detail in coarse, so the checks on fine and on the level 0
        // page below do not apply.
        if (cluster.lastLevel == 0) continue;
        ++withLevels;
        EXPECT_EQ(cluster.fine.indices.size(), cluster.triangles * 3u);
        float below = 0.0f;
        for (int level = 1; level <= cluster.lastLevel; ++level) {
            // A level that was not made has no meaningful threshold. Skipping it leaves below at
            // the last real level, so the comparison spans the gap.
            if (cluster.levelBytes[std::size_t(level)] == 0) continue;
            EXPECT_GE(cluster.threshold[std::size_t(level)], below);
            below = cluster.threshold[std::size_t(level)];
        }
        ASSERT_TRUE(cluster.storage[0]);
        IndexedGeometry back;
        ASSERT_TRUE(ReadPage(in, *cluster.storage[0], back));
        EXPECT_EQ(back.indices, cluster.fine.indices);
    }
    // Without this the checks after the continue could all be skipped and the test would still
    // pass.
    EXPECT_GT(withLevels, 0);

    // Without levels nothing is opened and the pack forgets its path.
    auto unused = PackAt(dir / "2.qrngeo");
    ASSERT_TRUE(Cook(g, StreamBuild{}, unused, nullptr, nullptr, nullptr));
    EXPECT_TRUE(unused->path.empty());
    EXPECT_FALSE(fs::exists(dir / "2.qrngeo"));
}

TEST(GeometryCook, StaleContextCancels) {
    jobs::JobContext stale;
    // The flag is set before Cook starts, so the result must be empty both on the calling thread
    // and with a scheduler. Terrain(20) has 800 triangles, more than one cluster of 128, which
    // gives the scheduler several to work on.
    stale.cancel = std::make_shared<std::atomic<bool>>(true);
    jobs::Scheduler scheduler({1, 2});
    StreamBuild build;
    build.clusterTriangles = 128;
    EXPECT_FALSE(Cook(Terrain(20), build, nullptr, nullptr, &stale, nullptr));
    EXPECT_FALSE(Cook(Terrain(20), build, nullptr, &scheduler, &stale, nullptr));
}

TEST(GeometryCook, CookCacheFileRoundTripsAndIsIdenticalWithParallelClusters) {
    quorin::test::TempDir dir;
    const Geometry g = Terrain(24);
    StreamBuild build;
    build.lods = 1;
    build.clusterTriangles = 200;
    CookedHeader header;
    // The key and the two counts are arbitrary and unrelated to the terrain. Loading compares them
    // with the values its caller passes, so they only have to match in the calls below.
    header.key = 0x1234;
    header.meshVertices = 7;
    header.meshTriangles = 9;
    jobs::Scheduler scheduler({1, 3});
    auto serialPack = PackAt(dir / "serial.qrnlod");
    auto parallelPack = PackAt(dir / "parallel.qrnlod");
    const auto serial = Cook(g, build, serialPack, nullptr, nullptr, &header);
    const auto parallel = Cook(g, build, parallelPack, &scheduler, nullptr, &header);
    ASSERT_TRUE(serial && parallel);
    ASSERT_TRUE(serial->pagesWritten);
    const std::string bytes = FileBytes(serialPack->path);
    // Byte equality means that the order and offsets of the pages must not depend on which cluster
    // job finishes first.
    EXPECT_EQ(bytes, FileBytes(parallelPack->path));

    std::istringstream in(bytes);
    auto loaded = LoadCookedGeometry(in, serialPack->path, 0x1234, 7, 9, true);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->fromCache);
    EXPECT_EQ(loaded->triangles, serial->triangles);
    ASSERT_EQ(loaded->clusters.size(), serial->clusters.size());
    for (std::size_t i = 0; i < loaded->clusters.size(); ++i) {
        const PreparedCluster& a = serial->clusters[i];
        const PreparedCluster& b = loaded->clusters[i];
        EXPECT_EQ(a.lastLevel, b.lastLevel);
        EXPECT_EQ(a.triangles, b.triangles);
        EXPECT_EQ(a.levelBytes, b.levelBytes);
        // Floats are compared exactly: the file has to keep thresholds bit for bit, not rounded.
        EXPECT_EQ(a.threshold, b.threshold);
        EXPECT_EQ(a.coarse.indices, b.coarse.indices);
        if (b.lastLevel > 0) {
            EXPECT_EQ(b.fine.indices.size(), b.triangles * 3u);  // read for keepFullDetail
            EXPECT_EQ(b.storage[0]->pack, b.storage[std::size_t(b.lastLevel)]->pack);
        }
    }
    EXPECT_TRUE(loaded->clusters[0].storage[0]->pack->keep);

    // Misses: another key or mesh, one byte more, a damaged coarse page.
    std::istringstream again(bytes);
    EXPECT_FALSE(LoadCookedGeometry(again, serialPack->path, 0x1235, 7, 9, false));
    EXPECT_FALSE(LoadCookedGeometry(again, serialPack->path, 0x1234, 8, 9, false));
    std::istringstream longer(bytes + "x");
    EXPECT_FALSE(LoadCookedGeometry(longer, serialPack->path, 0x1234, 7, 9, false));
    const PreparedCluster& first = serial->clusters[0];
    std::string damaged = bytes;
    // With a header the coarsest level is written as well, unlike in the paged test above where
    // its storage is empty. That lets a cache file be loaded without cooking again.
    const auto& coarse = first.storage[std::size_t(first.lastLevel)];
    ASSERT_TRUE(coarse);
    // Flips one bit in the last byte of the coarse page, which changes it whatever its value was.
    // The file length stays the same, so the size check cannot be what rejects it.
    damaged[std::size_t(coarse->offset + coarse->size - 1)] ^= 0x40;
    std::istringstream bad(damaged);
    EXPECT_FALSE(LoadCookedGeometry(bad, serialPack->path, 0x1234, 7, 9, false));
    std::istringstream shortFile(bytes.substr(0, 71));
    EXPECT_FALSE(LoadCookedGeometry(shortFile, serialPack->path, 0x1234, 7, 9, false));
}

TEST(GeometryCook, KeyFollowsTheMeshAndTheOptions) {
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Four floats for each of the three vertices.
    std::vector<float> tangents(12, 1.0f);
    Mesh mesh = MeshOf(positions, 1);
    StreamBuild build;
    const std::uint64_t base = CookKey(mesh, build);
    EXPECT_EQ(CookKey(mesh, build), base);
    mesh.tangents = tangents.data();
    EXPECT_EQ(CookKey(mesh, build), base);  // tangents enter only when asked for
    build.tangents = 1;
    EXPECT_NE(CookKey(mesh, build), base);
    // Back to the default options. The mesh still points at its tangents, but they no longer enter
    // the key.
    build = StreamBuild{};
    build.clusterTriangles = 1;  // clamped to 128, like 128 itself
    StreamBuild at128;
    at128.clusterTriangles = 128;
    EXPECT_EQ(CookKey(mesh, build), CookKey(mesh, at128));
    // Element 4 is the y of the second vertex. The mesh sees the change through its borrowed
    // pointer, and with default options nothing else differs from base.
    positions[4] = 0.5f;
    EXPECT_NE(CookKey(mesh, StreamBuild{}), base);
    const std::string name = CookFileName(0xabcull);
    // The key is written as 16 lowercase hex digits padded with zeros, enough for any 64-bit
    // value, so all names have the same length.
    EXPECT_EQ(name, "0000000000000abc.qrnlod");
}
