// Creating streamed geometry: cook jobs with their slots, the per-user cook
// cache (write, hit, damaged file, unusable folder) shared by two processes,
// synchronous creation from a mesh, and several cooks side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/gpu_assets/geometry_stream.h"
#include "core/gpu_assets/mesh_lod.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
namespace fs = std::filesystem;

namespace {

// A rolling grid as a non-indexed mesh: three vertices per triangle.
struct GridMesh {
    // mesh.vertices points into this vector, so the GridMesh has to outlive every use of its mesh,
    // and a copied GridMesh would still point at the buffer of the first.
    std::vector<float> positions;
    Mesh mesh;

    // Each of the n * n cells gives two triangles with six vertices of their own: n = 24 makes
    // 3456 vertices and 1152 triangles. The height depends only on the corner, so neighbouring
    // cells meet without gaps.
    explicit GridMesh(int n) {
        auto height = [](int x, int z) { return 0.3f * static_cast<float>((x * 7 + z * 13) % 5); };
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                // Both triangles are wound the same way, so all faces point up.
                const int corners[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
                for (const auto& c : corners) {
                    positions.push_back(static_cast<float>(x + c[0]));
                    positions.push_back(height(x + c[0], z + c[1]));
                    positions.push_back(static_cast<float>(z + c[1]));
                }
            }
        }
        mesh.vertexCount = static_cast<int>(positions.size() / 3);
        mesh.triangleCount = mesh.vertexCount / 3;
        // The pointer is taken only after the last push_back, because a growing vector moves its
        // buffer.
        mesh.vertices = positions.data();
    }
};

// The settings are part of the cook key. Tests and child processes that are to meet in one cache
// file must therefore all use the same build.
StreamBuild LevelsBuild() {
    StreamBuild build;
    build.lods = 1;
    build.clusterTriangles = 256;
    return build;
}

// The hook stands in for the GPU upload, so no graphics context is needed. Ids start at 1 because
// a vaoId of 0 means that the mesh is not resident.
void FakeUploads() {
    static unsigned next = 1;
    SetGeometryUploadHook(
        [](GpuMesh& mesh, const IndexedGeometry&, bool) { mesh.mesh.vaoId = next++; });
}

// Polls for at least 20 seconds before giving up, and the last load decides the result. The load
// is acquire so that what the cook wrote before a releasing store of done, above all prepared, can
// be read after a true result.
bool WaitDone(const GeometryBuild& build) {
    for (int i = 0; i < 20000 && !build.done.load(std::memory_order_acquire); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return build.done.load(std::memory_order_acquire);
}

// The iterator throws if the folder does not exist, so callers use this only where a cook should
// have made it.
std::vector<fs::path> FilesWith(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) found.push_back(entry.path());
    }
    return found;
}

// The loader itself is the judge: it gets the key and counts expected for this mesh and build, and
// a null result means the file would not serve as a hit.
bool ValidCookFile(const fs::path& path, const Mesh& mesh, const StreamBuild& build) {
    std::ifstream in(path, std::ios::binary);
    return LoadCookedGeometry(in, path, CookKey(mesh, build), mesh.vertexCount, mesh.triangleCount,
                              false) != nullptr;
}

// The upload hook is global, so each test installs it and clears it again. Streams are locals of
// the test bodies and so end before the scheduler they were given.
class GeometryStreamCreate : public ::testing::Test {
protected:
    void SetUp() override { FakeUploads(); }
    void TearDown() override { SetGeometryUploadHook({}); }
    jobs::Scheduler scheduler{{1, 2}};
    quorin::test::TempDir dir;
};

}  // namespace

TEST_F(GeometryStreamCreate, MeshesThatCannotCookAndFullSlots) {
    GeometryStream stream(scheduler);
    GridMesh grid(4);
    Mesh skinned = grid.mesh;
    skinned.boneCount = 1;
    Mesh noPositions = grid.mesh;
    noPositions.vertices = nullptr;
    Mesh noTriangles = grid.mesh;
    noTriangles.triangleCount = 0;
    // A mesh that cannot be cooked gives a build that is already done and has nothing prepared. A
    // null build means something else, as shown below: no slot is free and the caller may ask
    // again later.
    for (const Mesh* mesh : {&skinned, &noPositions, &noTriangles}) {
        const auto build = stream.CreateAsync(*mesh, StreamBuild{}, 0);
        ASSERT_TRUE(build);
        EXPECT_TRUE(build->done.load());
        EXPECT_FALSE(build->prepared);
    }
    EXPECT_FALSE(stream.Create(skinned, StreamBuild{}));
    EXPECT_FALSE(stream.Create(Mesh{}, StreamBuild{}));
    EXPECT_EQ(stream.Metrics().geometries, 0u);

    // One slot with two compute workers; hold one worker busy so the cook waits.
    std::promise<void> release;
    // Each job holds its own copy of the shared future, so the single set_value lets all of them
    // go.
    std::shared_future<void> gate = release.get_future().share();
    jobs::JobOwner blocker;
    // Two waiting jobs fill both compute workers. The cook, asked for with priority 0, cannot
    // start before the gate opens.
    ASSERT_TRUE(scheduler.Submit(jobs::Queue::Compute, blocker, 1000,
                                 [gate](const jobs::JobContext&) { gate.wait(); }));
    ASSERT_TRUE(scheduler.Submit(jobs::Queue::Compute, blocker, 1000,
                                 [gate](const jobs::JobContext&) { gate.wait(); }));
    const auto first = stream.CreateAsync(grid.mesh, StreamBuild{}, 0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(stream.CreateAsync(grid.mesh, StreamBuild{}, 0));
    // Neither the refused request nor the three meshes above count as started cooks.
    EXPECT_EQ(stream.Metrics().cooksStarted, 1u);
    release.set_value();
    ASSERT_TRUE(WaitDone(*first));
    ASSERT_TRUE(first->prepared);
    // This stream has no cacheFolder, so the cook is neither read from a cache nor written to one.
    EXPECT_FALSE(first->prepared->fromCache);
    EXPECT_FALSE(first->prepared->cached);
    // The finished cook has given its slot back, so the same request is accepted now.
    EXPECT_TRUE(stream.CreateAsync(grid.mesh, StreamBuild{}, 0));
}

TEST_F(GeometryStreamCreate, ReleaseCancelsWaitingCooks) {
    // Both compute workers are held, so the cook is still queued at Release.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    jobs::JobOwner blocker;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(scheduler.Submit(jobs::Queue::Compute, blocker, 1000,
                                     [gate](const jobs::JobContext&) { gate.wait(); }));
    }
    GridMesh grid(24);
    GeometryStream stream(scheduler);
    const auto cook = stream.CreateAsync(grid.mesh, LevelsBuild(), 0);
    ASSERT_TRUE(cook);
    // Release must come before the gate opens, or a worker could pick up the cook and finish it
    // normally.
    stream.Release();
    release.set_value();
    // The scheduler drops the stale job uncalled; its build still ends.
    ASSERT_TRUE(WaitDone(*cook));
    EXPECT_FALSE(cook->prepared);
    // The new implementation has its slot free.
    const auto next = stream.CreateAsync(grid.mesh, LevelsBuild(), 0);
    ASSERT_TRUE(next && WaitDone(*next));
    EXPECT_TRUE(next->prepared);
}

TEST_F(GeometryStreamCreate, CookCacheIsWrittenThenHit) {
    GridMesh grid(24);
    const StreamBuild build = LevelsBuild();
    const fs::path folder = dir / "geometria";
    // The name follows from the mesh and the build alone, so it is known before anything is
    // cooked.
    const fs::path file = folder / CookFileName(CookKey(grid.mesh, build));
    {
        // This stream ends with the block, so the hit further down can come only from the file on
        // disk.
        GeometryStream stream(scheduler);
        stream.cacheFolder = folder;
        const auto cook = stream.CreateAsync(grid.mesh, build, -10);
        ASSERT_TRUE(cook && WaitDone(*cook) && cook->prepared);
        EXPECT_TRUE(cook->prepared->cached);
        const auto geometry = stream.Commit(*cook->prepared);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(stream.Metrics().cacheWrites, 1u);
        EXPECT_EQ(stream.Metrics().cacheHits, 0u);
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(FilesWith(folder, ".tmp").empty());
    EXPECT_TRUE(ValidCookFile(file, grid.mesh, build));
    // The time is set two hours back so that the hit's update is plain to see, even if the file
    // system keeps coarse times.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(file, old);
    {
        GeometryStream stream(scheduler);
        stream.cacheFolder = folder;
        const auto cook = stream.CreateAsync(grid.mesh, build, 0);
        ASSERT_TRUE(cook && WaitDone(*cook) && cook->prepared);
        EXPECT_TRUE(cook->prepared->fromCache);
        const auto geometry = stream.Commit(*cook->prepared);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(stream.Metrics().cacheHits, 1u);
        EXPECT_EQ(stream.Metrics().cacheWrites, 0u);
        EXPECT_GT(fs::last_write_time(file), old);  // pruning keeps what is used
        // Finer levels of a hit stream from the cook-cache file itself.
        stream.BeginFrame(64, 4);
        stream.Track(*geometry);
        Visibility view;
        std::size_t wanted = 0;
        // Selecting a cluster is what makes its finer levels wanted. Only clusters with lastLevel
        // above 0 have anything finer to read, so wanted is the number of uploads to expect.
        for (GeometryCluster& cluster : geometry->clusters) {
            stream.Select(cluster, view, cluster.bounds, 1.0f, 1.0f, false, 1.0f);
            wanted += cluster.lastLevel > 0 ? 1 : 0;
        }
        stream.EndFrame();
        // EndFrame hands the reads to file jobs. The sum stays above zero while a job is queued or
        // running, and the wait ends after 5000 rounds at the latest.
        for (int i = 0; i < 5000 && scheduler.Metrics().fileQueued + scheduler.Metrics().running;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Finished reads are taken in when a frame begins, so their uploads show only after this
        // second BeginFrame.
        stream.BeginFrame(64, 4);
        EXPECT_EQ(stream.Metrics().uploads, wanted);
        EXPECT_EQ(stream.Metrics().failures, 0u);
    }

    // A damaged file is a miss: the mesh is cooked again and the file replaced.
    {
        // The trailer's version: every read starts there.
        std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
        // Opening for both reading and writing keeps the contents, so this replaces the last byte
        // and leaves the size as it was. The block closes the file before the check below reads
        // it.
        damage.seekp(-1, std::ios::end);
        damage.put('\x7f');
    }
    EXPECT_FALSE(ValidCookFile(file, grid.mesh, build));
    GeometryStream stream(scheduler);
    stream.cacheFolder = folder;
    const auto cook = stream.CreateAsync(grid.mesh, build, 0);
    ASSERT_TRUE(cook && WaitDone(*cook) && cook->prepared);
    // Here cached means that the new cook was written, not that the damaged file was used.
    EXPECT_TRUE(cook->prepared->cached);
    EXPECT_TRUE(ValidCookFile(file, grid.mesh, build));
}

TEST_F(GeometryStreamCreate, UnusableCacheFolderStillCooks) {
    GridMesh grid(24);
    const fs::path notAFolder = dir / "file";
    // A regular file stands where the folder should be, so nothing can be created inside it.
    std::ofstream(notAFolder) << "x";
    GeometryStream stream(scheduler);
    stream.cacheFolder = notAFolder;
    const auto cook = stream.CreateAsync(grid.mesh, LevelsBuild(), 0);
    ASSERT_TRUE(cook && WaitDone(*cook) && cook->prepared);
    EXPECT_FALSE(cook->prepared->cached);
    EXPECT_TRUE(cook->prepared->pagesWritten);  // into the private pack folder
    EXPECT_TRUE(stream.Commit(*cook->prepared));
}

TEST_F(GeometryStreamCreate, SynchronousCreateFromAMesh) {
    GridMesh grid(24);
    GeometryStream stream(scheduler);
    const auto geometry = stream.Create(grid.mesh, LevelsBuild());
    ASSERT_TRUE(geometry);
    // Two triangles for each of 24 * 24 cells make 1152, the full detail of the mesh whatever
    // coarser levels were built.
    EXPECT_EQ(geometry->triangles, 24u * 24u * 2u);
    EXPECT_EQ(stream.Metrics().geometries, 1u);
    EXPECT_EQ(stream.Metrics().clusters, geometry->clusters.size());
    EXPECT_GT(geometry->lodClusters, 0u);
}

// The bytes of a cook that decide what is drawn: levels, thresholds, pages.
std::string CookBytes(const PreparedGeometry& p) {
    std::string bytes;
    auto put = [&bytes](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    auto level = [&put](const IndexedGeometry& g) {
        put(g.vertices.data(), g.vertices.size() * sizeof(Vertex));
        put(g.indices.data(), g.indices.size() * sizeof(std::uint16_t));
    };
    put(&p.bounds, sizeof p.bounds);
    put(&p.triangles, sizeof p.triangles);
    put(&p.lodClusters, sizeof p.lodClusters);
    for (const PreparedCluster& c : p.clusters) {
        put(&c.bounds, sizeof c.bounds);
        put(&c.triangles, sizeof c.triangles);
        put(&c.lastLevel, sizeof c.lastLevel);
        // The whole array goes in, entries for levels the cluster does not have included, so those
        // must be the same in both cooks too.
        put(c.threshold.data(), sizeof c.threshold);
        put(c.levelBytes.data(), sizeof c.levelBytes);
        for (const auto& storage : c.storage) {
            // A level without a stored page gets an offset of all ones and size 0, which keeps it
            // apart from a real page at offset 0.
            const std::uint64_t at[2] = {storage ? storage->offset : ~0ull,
                                         storage ? storage->size : 0};
            put(at, sizeof at);
        }
        level(c.coarse);
        level(c.fine);
    }
    return bytes;
}

// Side by side, several cooks give what each gives alone on one thread, in
// the order asked, with nothing where a geometry cannot be cooked; committed
// in that order they are ordinary stream geometry.
TEST_F(GeometryStreamCreate, CooksSideBySideAsOneAfterAnother) {
    GeometryStream stream(scheduler);
    const GridMesh small(6), large(40), middle(24);
    Geometry broken = ReadMeshGeometry(small.mesh, false);
    // The small grid has 6 * 6 * 6 = 216 vertices; 215 cannot be divided by three.
    broken.vertices.pop_back();  // not whole triangles
    // The broken geometry sits second, so its empty result must hold its place and not shift those
    // after it. The sizes differ, so cooks may end in another order than they were asked.
    const std::vector<Geometry> geometries = {ReadMeshGeometry(large.mesh, false), broken,
                                              ReadMeshGeometry(small.mesh, false),
                                              ReadMeshGeometry(middle.mesh, false)};
    StreamBuild flat = LevelsBuild();
    flat.lods = 0;
    const std::vector<StreamBuild> builds = {LevelsBuild(), LevelsBuild(), flat, LevelsBuild()};
    // The pairs hold pointers into geometries, which must neither grow nor end while work is in
    // use.
    std::vector<std::pair<const Geometry*, StreamBuild>> work;
    for (std::size_t i = 0; i < geometries.size(); ++i)
        work.emplace_back(&geometries[i], builds[i]);

    EXPECT_TRUE(stream.CookAll({}).empty());
    std::vector<std::shared_ptr<StreamGeometry>> kept;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto cooked = stream.CookAll(work);
        ASSERT_EQ(cooked.size(), work.size());
        for (std::size_t i = 0; i < work.size(); ++i) {
            SCOPED_TRACE(i);
            // Alone on this thread, into a pack of its own at the same offsets.
            auto pack = std::make_shared<CachePack>();
            // Run and index are both in the name, so no two packs of this test share a file.
            pack->path = dir / ("alone" + std::to_string(run) + std::to_string(i) + ".qrngeo");
            const auto alone = Cook(geometries[i], builds[i], pack, nullptr, nullptr, nullptr);
            // Both ways must agree on what cannot be cooked, and cooked[i] is read below only
            // where alone exists.
            ASSERT_EQ(static_cast<bool>(cooked[i]), static_cast<bool>(alone));
            if (!alone) continue;
            EXPECT_EQ(cooked[i]->pagesWritten, alone->pagesWritten);
            EXPECT_EQ(CookBytes(*cooked[i]), CookBytes(*alone));
        }
        // The first build asks for coarser levels and the third has lods = 0, so this also shows
        // that each geometry was cooked with its own settings.
        EXPECT_GT(cooked[0]->lodClusters, 0u);
        EXPECT_EQ(cooked[2]->lodClusters, 0u);
        for (const auto& prepared : cooked) {
            if (!prepared) continue;
            // The count is read before Commit, so the comparison does not depend on what Commit
            // leaves in prepared.
            const std::uint32_t triangles = prepared->triangles;
            const auto geometry = stream.Commit(*prepared);
            ASSERT_TRUE(geometry);
            EXPECT_EQ(geometry->triangles, triangles);
            kept.push_back(geometry);
        }
    }
    // Three of the four geometries cook in each of the two runs, and kept still holds all six when
    // they are counted.
    EXPECT_EQ(stream.Metrics().geometries, 6u);
}

// Run by TwoProcessesShareOneCacheFolder in two processes at once.
TEST(GeometryStreamChild, CooksIntoTheSharedFolder) {
    // In an ordinary run of the tests the variable is not set and this one is skipped; the test
    // below sets it for its children.
    const char* folder = std::getenv("QUORIN_GEOMETRY_CHILD_FOLDER");
    if (folder == nullptr) GTEST_SKIP() << "only run as a child process";
    FakeUploads();
    jobs::Scheduler scheduler({1, 2});
    GridMesh grid(24);
    GeometryStream stream(scheduler);
    stream.cacheFolder = folder;
    const auto cook = stream.CreateAsync(grid.mesh, LevelsBuild(), 0);
    ASSERT_TRUE(cook && WaitDone(*cook) && cook->prepared);
    // Which one holds depends on timing: a process either writes the file itself or finds the one
    // the other has finished.
    EXPECT_TRUE(cook->prepared->cached || cook->prepared->fromCache);
    EXPECT_TRUE(stream.Commit(*cook->prepared));
    SetGeometryUploadHook({});
}

TEST(GeometryStreamChild, TwoProcessesShareOneCacheFolder) {
    quorin::test::TempDir dir;
    const fs::path folder = dir / "geometria";
    // The link leads to the running test program, which is started again as its own child.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // The variable is set for that one command only. The single quotes keep paths with spaces
    // whole, and the filter picks just the child test.
    const std::string child = "QUORIN_GEOMETRY_CHILD_FOLDER='" + folder.string() + "' '" +
                              self.string() +
                              "' --gtest_filter=GeometryStreamChild.CooksIntoTheSharedFolder"
                              " > /dev/null 2>&1";
    // Both children start in the background, and each is waited for by its process id. A plain
    // wait would return 0 and lose their exit codes.
    const std::string both = child + " & a=$!; " + child +
                             " & b=$!; wait $a; ra=$?; wait $b; rb=$?; "
                             "test $ra -eq 0 && test $rb -eq 0";
    ASSERT_EQ(std::system(both.c_str()), 0);
    GridMesh grid(24);
    // A skipped child also exits with 0, so it is the folder that proves a cook took place. Both
    // processes use the same key, so exactly one file may be there.
    const auto cooked = FilesWith(folder, ".qrnlod");
    ASSERT_EQ(cooked.size(), 1u);
    EXPECT_TRUE(FilesWith(folder, ".tmp").empty());
    EXPECT_EQ(cooked[0].filename(), CookFileName(CookKey(grid.mesh, LevelsBuild())));
    EXPECT_TRUE(ValidCookFile(cooked[0], grid.mesh, LevelsBuild()));
}
