// Geometry stream residency and creation against a recording fake of the GPU
// upload: levels chosen per cluster, reads on file jobs, the memory and
// upload budgets, eviction, commits and the cook cache shared by processes.
#include "core/gpu_assets/geometry_stream.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "core/platform/paths.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024ull;

Vertex At(float x, float y, float z) {
    Vertex v;
    v.position = {x, y, z};
    v.normal = {0.0f, 1.0f, 0.0f};
    v.color = {200, 200, 200, 255};
    v.texcoord = {x * 0.1f, z * 0.1f};
    return v;
}

Geometry Terrain(int n) {
    Geometry g;
    auto height = [](int x, int z) {
        return 0.3f * static_cast<float>((x * 7 + z * 13) % 5) + 0.05f * static_cast<float>(x);
    };
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x), fz = static_cast<float>(z);
            const Vertex a = At(fx, height(x, z), fz), b = At(fx + 1, height(x + 1, z), fz);
            const Vertex c = At(fx, height(x, z + 1), fz + 1);
            const Vertex d = At(fx + 1, height(x + 1, z + 1), fz + 1);
            for (const Vertex& v : {a, c, b, b, c, d}) g.vertices.push_back(v);
        }
    }
    return g;
}

IndexedGeometry Page(std::size_t vertices, bool tangents) {
    IndexedGeometry page;
    for (std::size_t i = 0; i < vertices; ++i) {
        page.vertices.push_back(At(static_cast<float>(i), 0.0f, 0.0f));
        if (tangents) page.tangents.push_back({1.0f, 0.0f, 0.0f, 1.0f});
    }
    for (std::size_t i = 0; i + 2 < vertices; i += 3) {
        for (std::size_t k = 0; k < 3; ++k) page.indices.push_back(std::uint16_t(i + k));
    }
    return page;
}

// Records every upload and makes the mesh look resident unless told to fail.
class GeometryStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetGeometryUploadHook([this](GpuMesh& mesh, const IndexedGeometry& data, bool) {
            uploads.push_back(data.vertices.size());
            if (failUploads) return;
            mesh.mesh.vaoId = nextVao++;
            mesh.mesh.vertexCount = static_cast<int>(data.vertices.size());
            mesh.mesh.triangleCount = static_cast<int>(data.indices.size() / 3);
        });
    }
    void TearDown() override { SetGeometryUploadHook({}); }

    // Waits until the file queue has nothing queued or running.
    void WaitForFiles() {
        for (int i = 0; i < 5000; ++i) {
            const auto m = scheduler.Metrics();
            if (m.fileQueued == 0 && m.running == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "file jobs did not finish";
    }

    // Totals of the frames that took the finished reads in.
    struct Drained {
        std::uint64_t uploads = 0, noRoom = 0, failures = 0, evictions = 0;
        std::uint64_t frames = 0;
    };

    // A frame uploads for at most 2 ms of the wall clock, which a loaded
    // machine can spend after one page: runs frames until `expected` results
    // were taken (uploaded, refused or failed), calling `want` in each so the
    // pages stay wanted (a result for a page not wanted lately is dropped).
    Drained DrainUploads(GeometryStream& stream, unsigned memoryMiB, unsigned uploadMiB,
                         std::uint64_t expected, const std::function<void()>& want) {
        Drained total;
        while (total.frames < 50) {
            stream.BeginFrame(memoryMiB, uploadMiB);
            ++total.frames;
            total.uploads += stream.Metrics().uploads;
            total.noRoom += stream.Metrics().noRoom;
            total.failures += stream.Metrics().failures;
            total.evictions += stream.Metrics().evictions;
            if (total.uploads + total.noRoom + total.failures >= expected) break;
            want();
        }
        return total;
    }

    // Writes pages into one kept pack file; returns their storage records.
    std::shared_ptr<GeometryPageStorage> Store(const IndexedGeometry& page) {
        if (!pack) {
            pack = std::make_shared<CachePack>();
            pack->path = dir / "pages.qrngeo";
            pack->keep = true;
            out.open(pack->path, std::ios::binary);
        }
        auto storage = WritePage(out, pack, page);
        out.flush();
        return storage;
    }

    // A committed one-cluster geometry: a small pinned level 1 and a level 0
    // of `bytes` GPU bytes stored on disk.
    std::shared_ptr<StreamGeometry> Synthetic(GeometryStream& stream, std::uint64_t bytes,
                                              const IndexedGeometry& fine) {
        PreparedGeometry prepared;
        prepared.triangles = static_cast<std::uint32_t>(fine.indices.size() / 3);
        prepared.clusters.resize(1);
        PreparedCluster& cluster = prepared.clusters[0];
        cluster.lastLevel = 1;
        cluster.levelBytes = {bytes, 1000, 0};
        cluster.threshold = {0.0f, 1.0f, 0.0f};
        cluster.storage[0] = Store(fine);
        cluster.coarse = Page(3, false);
        return stream.Commit(prepared);
    }

    Mesh Want(GeometryStream& stream, StreamGeometry& geometry, float weight = 1.0f) {
        stream.Track(geometry);
        Visibility view;
        view.eye = {0.0f, 0.0f, 0.0f};
        GeometryCluster& cluster = geometry.clusters[0];
        return stream.Select(cluster, view, cluster.bounds, 1.0f, 1.0f, false, weight);
    }

    static bool Resident(const StreamGeometry& geometry, int level) {
        const auto& page = geometry.clusters[0].levels[std::size_t(level)];
        return page && page->mesh.mesh.vaoId != 0;
    }

    jobs::Scheduler scheduler{{1, 1}};
    quorin::test::TempDir dir;
    std::shared_ptr<CachePack> pack;
    std::ofstream out;
    std::vector<std::size_t> uploads;
    bool failUploads = false;
    unsigned nextVao = 1;
};

}  // namespace

TEST_F(GeometryStreamTest, FinerLevelsStreamInAndAreEvictedWhenUnwanted) {
    GeometryStream stream(scheduler);
    StreamBuild build;
    build.lods = 1;
    build.clusterTriangles = 256;
    const auto geometry = stream.Create(Terrain(24), build);
    ASSERT_TRUE(geometry);
    ASSERT_FALSE(stream.TemporaryFolder().empty());
    EXPECT_TRUE(fs::exists(stream.TemporaryFolder() / "1.qrngeo"));
    const std::size_t clusters = geometry->clusters.size();
    EXPECT_EQ(uploads.size(), clusters);  // only the pinned coarsest levels
    std::size_t streamed = 0;
    for (const GeometryCluster& cluster : geometry->clusters) {
        EXPECT_TRUE(cluster.levels[std::size_t(cluster.lastLevel)]->pinned);
        streamed += cluster.lastLevel > 0 ? 1 : 0;
    }
    ASSERT_GT(streamed, 0u);

    Visibility view;
    view.eye = {12.0f, 3.0f, 12.0f};
    view.pixelScale = 1000.0f;
    auto selectAll = [&] {
        stream.Track(*geometry);
        for (GeometryCluster& cluster : geometry->clusters) {
            const Mesh mesh = stream.Select(cluster, view, cluster.bounds, 1.0f, 1.0f, true, 1.0f);
            EXPECT_NE(mesh.vaoId, 0u);  // something is always drawable
        }
    };
    stream.BeginFrame(64, 4);
    selectAll();
    EXPECT_EQ(stream.Metrics().fallbacks, streamed);  // coarser levels stood in
    stream.EndFrame();
    EXPECT_EQ(stream.Metrics().pendingReads, streamed);
    WaitForFiles();
    const Drained drained = DrainUploads(stream, 64, 4, streamed, selectAll);
    EXPECT_EQ(drained.uploads, streamed);
    EXPECT_EQ(drained.failures, 0u);
    const std::uint64_t selectedIn = 1 + drained.frames;
    selectAll();
    EXPECT_EQ(stream.Metrics().fallbacks, 0u);
    stream.EndFrame();
    EXPECT_EQ(stream.Metrics().pendingReads, 0u);

    // Wanted in frame S and not since: still there in frame S + 120, gone
    // in the next.
    for (std::uint64_t frame = selectedIn + 1; frame <= selectedIn + 120; ++frame) {
        stream.BeginFrame(64, 4);
    }
    EXPECT_EQ(stream.Metrics().residentPages, clusters + streamed);
    stream.BeginFrame(64, 4);
    EXPECT_EQ(stream.Metrics().evictions, streamed);
    for (const GeometryCluster& cluster : geometry->clusters) {
        EXPECT_NE(cluster.levels[std::size_t(cluster.lastLevel)]->mesh.mesh.vaoId, 0u);
        if (cluster.lastLevel > 0) {
            EXPECT_EQ(cluster.levels[0]->mesh.mesh.vaoId, 0u);
        }
    }
}

TEST_F(GeometryStreamTest, MemoryBudgetRefusesThenYieldsToHigherPriority) {
    GeometryStream stream(scheduler);
    std::vector<std::shared_ptr<StreamGeometry>> geometries;
    for (int i = 0; i < 3; ++i) geometries.push_back(Synthetic(stream, 7 * kMiB, Page(30, false)));
    const auto tooLarge = Synthetic(stream, 17 * kMiB, Page(30, false));

    stream.BeginFrame(16, 32);
    for (auto& g : geometries) Want(stream, *g);
    Want(stream, *tooLarge);
    stream.EndFrame();
    // The 17 MiB page cannot fit even alone, so it is never read.
    EXPECT_EQ(stream.Metrics().pendingReads, 3u);
    WaitForFiles();
    const Drained drained = DrainUploads(stream, 16, 32, 3, [&] {
        for (auto& g : geometries) Want(stream, *g);
    });
    EXPECT_EQ(drained.uploads, 2u);
    EXPECT_EQ(drained.noRoom, 1u);
    EXPECT_EQ(drained.evictions, 0u);

    // The third becomes clearly more wanted: after its 15-frame wait it
    // evicts one of the others instead of waiting again.
    bool third = false;
    for (int frame = 0; frame < 40 && !third; ++frame) {
        stream.BeginFrame(16, 32);
        third = Resident(*geometries[2], 0);
        for (int i = 0; i < 3; ++i) Want(stream, *geometries[std::size_t(i)], i == 2 ? 4.0f : 1.0f);
        Want(stream, *tooLarge);
        stream.EndFrame();
        WaitForFiles();
    }
    EXPECT_TRUE(third);
    EXPECT_FALSE(Resident(*tooLarge, 0));
    EXPECT_NE(Resident(*geometries[0], 0), Resident(*geometries[1], 0));
    EXPECT_LE(stream.Metrics().residentBytes, stream.Metrics().budgetBytes);
}

TEST_F(GeometryStreamTest, APageLargerThanTheUploadBudgetStillStreams) {
    GeometryStream stream(scheduler);
    const IndexedGeometry big = Page(30000, true);  // about 1.9 MB on the GPU
    const auto first = Synthetic(stream, LevelGpuBytes(big), big);
    const auto second = Synthetic(stream, LevelGpuBytes(big), big);
    stream.BeginFrame(64, 1);
    Want(stream, *first, 2.0f);
    Want(stream, *second, 1.0f);
    stream.EndFrame();
    WaitForFiles();
    uploads.clear();
    stream.BeginFrame(64, 1);
    // The first upload of a frame always goes; the second waits a frame.
    EXPECT_EQ(stream.Metrics().uploads, 1u);
    EXPECT_EQ(uploads.size(), 1u);
    Want(stream, *first, 2.0f);
    Want(stream, *second, 1.0f);
    stream.EndFrame();
    stream.BeginFrame(64, 1);
    EXPECT_EQ(stream.Metrics().uploads, 1u);
    EXPECT_TRUE(Resident(*first, 0));
    EXPECT_TRUE(Resident(*second, 0));
}

TEST_F(GeometryStreamTest, AtMostThirtyTwoReadsHighestPriorityFirst) {
    GeometryStream stream(scheduler);
    std::vector<std::shared_ptr<StreamGeometry>> geometries;
    for (int i = 0; i < 40; ++i) geometries.push_back(Synthetic(stream, 1000, Page(9, false)));
    stream.BeginFrame(64, 4);
    for (int i = 0; i < 40; ++i) Want(stream, *geometries[std::size_t(i)], float(i + 1));
    stream.EndFrame();
    EXPECT_EQ(stream.Metrics().pendingReads, 32u);
    WaitForFiles();
    // The 32 read stay wanted while they come in; the 8 below them do not.
    const Drained drained = DrainUploads(stream, 64, 4, 32, [&] {
        for (int i = 8; i < 40; ++i) Want(stream, *geometries[std::size_t(i)], float(i + 1));
    });
    EXPECT_EQ(drained.uploads, 32u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Resident(*geometries[std::size_t(i)], 0), i >= 8) << i;
}

TEST_F(GeometryStreamTest, FailedReadsAndUploadsWaitBeforeRetrying) {
    GeometryStream stream(scheduler);
    const auto geometry = Synthetic(stream, 1000, Page(9, false));
    geometry->clusters[0].levels[0]->storage->indexCount += 3;  // the page no longer matches
    const auto fails = Synthetic(stream, 1000, Page(9, false));
    stream.BeginFrame(64, 4);
    Want(stream, *geometry);
    stream.EndFrame();
    WaitForFiles();
    stream.BeginFrame(64, 4);
    EXPECT_EQ(stream.Metrics().failures, 1u);
    EXPECT_EQ(geometry->clusters[0].levels[0]->failCount, 1);
    Want(stream, *geometry);
    stream.EndFrame();
    EXPECT_EQ(stream.Metrics().pendingReads, 0u);  // not before 120 frames

    failUploads = true;
    Want(stream, *fails);
    stream.EndFrame();
    WaitForFiles();
    stream.BeginFrame(64, 4);
    EXPECT_EQ(fails->clusters[0].levels[0]->failCount, 1);
    EXPECT_EQ(stream.Metrics().failures, 1u);  // failed uploads are not read failures
    EXPECT_EQ(stream.Metrics().uploads, 0u);
}

TEST_F(GeometryStreamTest, CommitPinsTheCoarsestAndLimitsLaterCommits) {
    GeometryStream stream(scheduler);
    stream.BeginFrame(64, 1);
    EXPECT_TRUE(stream.CommitAllowed());
    PreparedGeometry single;
    single.clusters.resize(1);
    single.clusters[0].coarse = Page(9, false);
    single.clusters[0].levelBytes = {2 * kMiB, 0, 0};  // above the whole frame allowance
    const auto geometry = stream.Commit(single);
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(Resident(*geometry, 0));
    EXPECT_TRUE(geometry->clusters[0].levels[0]->pinned);
    EXPECT_EQ(geometry->pinnedBytes, 2 * kMiB);
    EXPECT_FALSE(stream.CommitAllowed());
    stream.BeginFrame(64, 1);
    EXPECT_TRUE(stream.CommitAllowed());
    EXPECT_EQ(stream.Metrics().pinnedBytes, 2 * kMiB);
    EXPECT_EQ(stream.Metrics().budgetBytes, 66 * kMiB);

    // A finer level with nowhere to load from is marked and counted.
    PreparedGeometry orphan;
    orphan.clusters.resize(1);
    orphan.clusters[0].lastLevel = 1;
    orphan.clusters[0].levelBytes = {500, 100, 0};
    orphan.clusters[0].coarse = Page(3, false);
    const auto marked = stream.Commit(orphan);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->clusters[0].levels[0]->failCount, 3);
    EXPECT_EQ(stream.Metrics().failures, 1u);
    PreparedGeometry none;
    EXPECT_FALSE(stream.Commit(none));

    // Budgets are clamped.
    stream.BeginFrame(0, 0);
    EXPECT_EQ(stream.Metrics().budgetBytes, 16 * kMiB + stream.Metrics().pinnedBytes);
    stream.BeginFrame(5000, 64);
    EXPECT_EQ(stream.Metrics().budgetBytes, 2048 * kMiB + stream.Metrics().pinnedBytes);

    // After Release the geometry is tracked again under new page ids.
    const std::uint64_t oldId = geometry->clusters[0].levels[0]->id;
    stream.Release();
    stream.Track(*geometry);
    EXPECT_NE(geometry->clusters[0].levels[0]->id, 0u);
    EXPECT_NE(geometry->trackedBy, 0u);
    stream.BeginFrame(64, 1);
    EXPECT_EQ(stream.Metrics().pages, 1u);
    (void)oldId;
}

TEST_F(GeometryStreamTest, PackFilesGoWithTheirLastGeometry) {
    StreamBuild build;
    build.lods = 1;
    build.clusterTriangles = 256;
    fs::path folder;
    {
        GeometryStream stream(scheduler);
        auto first = stream.Create(Terrain(24), build);
        auto second = stream.Create(Terrain(24), build);
        ASSERT_TRUE(first && second);
        folder = stream.TemporaryFolder();
        ASSERT_TRUE(fs::exists(folder / "1.qrngeo"));
        ASSERT_TRUE(fs::exists(folder / "2.qrngeo"));
        // Deferred: the dead pack waits for the next frame's flush job.
        first.reset();
        EXPECT_TRUE(fs::exists(folder / "1.qrngeo"));
        stream.BeginFrame(64, 4);
        WaitForFiles();
        EXPECT_FALSE(fs::exists(folder / "1.qrngeo"));
        // The folder outlives the stream while a geometry still refers to it.
        stream.Release();
        EXPECT_TRUE(fs::exists(folder / "2.qrngeo"));
        second.reset();
    }
    EXPECT_FALSE(fs::exists(folder));
}

#ifndef _WIN32
// A killed program leaves its stream folder behind; the next stream removes
// those whose program has ended and keeps the rest, and one that ends
// normally leaves nothing.
TEST_F(GeometryStreamTest, FoldersOfEndedProgramsGoWhenTheNextStreamStarts) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string ended = std::to_string(child);
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());

    const quorin::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "execucao").string());
    const fs::path root = dir / "execucao" / "quorin";
    fs::create_directories(root);
    fs::permissions(dir / "execucao", fs::perms::owner_all);
    fs::permissions(root, fs::perms::owner_all);
    fs::create_directories(dir / "alheia");
    std::ofstream(dir / "alheia" / "guardado.txt") << "fica";
    struct Leftover {
        std::string name;
        bool link;
        bool kept;
    };
    const Leftover leftovers[] = {
        {"quorin-geometry-" + ended + "-17-1", false, false},
        {"quorin-geometry-" + ended + "-18-2", true, false},
        {"quorin-geometry-" + running + "-17-1", false, true},
        {"quorin-geometry-" + own + "-17-9", false, true},
        {"quorin-geometry-17-1", false, true},  // no owner in the name
        {"quorin-geometry-" + ended + "-x-1", false, true},
        {"quorin-editor-" + ended, false, true},
    };
    for (const Leftover& l : leftovers) {
        if (l.link) {
            fs::create_directory_symlink(dir / "alheia", root / l.name);
        } else {
            fs::create_directory(root / l.name);
            std::ofstream(root / l.name / "1.qrngeo") << "paginas";
        }
    }
    fs::path folder;
    {
        GeometryStream stream(scheduler);
        StreamBuild build;
        build.lods = 1;
        build.clusterTriangles = 256;
        auto geometry = stream.Create(Terrain(24), build);
        ASSERT_TRUE(geometry);
        folder = stream.TemporaryFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.filename().string().rfind("quorin-geometry-" + own + "-", 0), 0u)
            << folder;
        for (const Leftover& l : leftovers) {
            EXPECT_EQ(fs::exists(fs::symlink_status(root / l.name)), l.kept) << l.name;
        }
        EXPECT_TRUE(fs::exists(dir / "alheia" / "guardado.txt"));
        geometry.reset();
    }
    EXPECT_FALSE(fs::exists(folder));
}

// Folders of the older name carry no pid: one goes only when its clock and
// its last change are both over a day old and before the system started, so
// no program running now can have made it; anything younger, or changed
// since, stays, and so does a file of that name.
TEST_F(GeometryStreamTest, OldNamedFoldersGoOnlyWhenTheyPredateTheSystemsStart) {
    const std::int64_t started = quorin::core::platform::SystemStartSeconds();
    ASSERT_GT(started, 0);
    const quorin::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "execucao").string());
    const fs::path root = dir / "execucao" / "quorin";
    fs::create_directories(root);
    fs::permissions(dir / "execucao", fs::perms::owner_all);
    fs::permissions(root, fs::perms::owner_all);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t before = started - 2 * 24 * 60 * 60;
    const std::int64_t after = started + 1;
    struct Old {
        std::int64_t made;     // the clock in the name, in seconds
        std::int64_t changed;  // its last change
        bool folder;
        bool kept;
    };
    const Old olds[] = {
        {before, before, true, false},
        {before, now, true, true},      // changed since the system started
        {after, after, true, true},     // made after it
        {before, after, true, true},    // changed after it
        {before, before, false, true},  // a file, not a stream's folder
    };
    auto nameOf = [](const Old& o, std::size_t i) {
        return "quorin-geometry-" + std::to_string(o.made) + "000000000-" + std::to_string(i);
    };
    for (std::size_t i = 0; i < std::size(olds); ++i) {
        const fs::path path = root / nameOf(olds[i], i);
        if (olds[i].folder) {
            fs::create_directory(path);
            std::ofstream(path / "1.qrngeo") << "paginas";
        } else {
            std::ofstream(path) << "paginas";
        }
        fs::last_write_time(path,
                            std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
                                std::chrono::seconds(olds[i].changed))));
    }
    GeometryStream stream(scheduler);
    StreamBuild build;
    build.lods = 1;
    build.clusterTriangles = 256;
    auto geometry = stream.Create(Terrain(24), build);
    ASSERT_TRUE(geometry);
    for (std::size_t i = 0; i < std::size(olds); ++i) {
        EXPECT_EQ(fs::exists(root / nameOf(olds[i], i)), olds[i].kept) << nameOf(olds[i], i);
    }
}
#endif
