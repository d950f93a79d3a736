/*
 * Checks how the asset library counts what is resident, unloads idle entries to meet a byte
 * budget, and clears itself on Release. Entries are put straight into library.entries with
 * hand-set flags, so no window or model file is needed. The tests address them by index, which
 * makes the order of the Loaded calls part of each test. Time is passed to Trim as a plain number,
 * so idle times are exact and nothing waits.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;

// A loaded object package without GPU objects: residency works on the flags.
SceneAsset& Loaded(AssetLibrary& library, const std::string& id, std::uint64_t bytes,
                   double lastUse) {
    SceneAsset entry;
    entry.id = id;
    // The manifest path marks the entry as a package that can be loaded again; the entry without
    // one in the trim test is never unloaded there.
    entry.manifestPath = fs::path("bib") / id / "asset.quorin";
    entry.loaded = true;
    entry.residentBytes = bytes;
    entry.lastUse = lastUse;
    library.entries.push_back(std::move(entry));
    // Callers finish with this reference before they add another entry, since growing the
    // container may move its elements.
    return library.entries.back();
}

TEST(AssetResidency, MeasuresLoadedEntriesAndMeshBytes) {
    AssetLibrary library;
    AssetLibrary::Residency empty = library.MeasureResidency();
    EXPECT_EQ(empty.entries + empty.loaded + empty.listedOnly, 0u);
    EXPECT_EQ(empty.residentBytes + empty.cpuMeshBytes + empty.gpuMeshBytes, 0u);

    // Three floats for each of 100 vertices and three indices for each of 50 triangles, to match
    // the counts set below.
    std::vector<float> positions(300), normals(300);
    std::vector<unsigned short> indices(150);
    Mesh mesh;
    mesh.vertexCount = 100;
    mesh.triangleCount = 50;
    mesh.vertices = positions.data();
    mesh.normals = normals.data();
    mesh.indices = indices.data();
    // No GL object stands behind this id. It lets the mesh count as uploaded while nothing here
    // draws it.
    mesh.vaoId = 7;
    SceneAsset& mesa = Loaded(library, "mesa", 1000, 0);
    mesa.model.meshes = &mesh;
    mesa.model.meshCount = 1;
    Loaded(library, "cadeira", 24, 0).listedOnly = false;
    library.entries.emplace_back().listedOnly = true;
    library.entries.emplace_back().retired = true;

    const AssetLibrary::Residency r = library.MeasureResidency();
    // Four entries were added; the retired one is left out of the count.
    EXPECT_EQ(r.entries, 3u);
    EXPECT_EQ(r.loaded, 2u);
    EXPECT_EQ(r.listedOnly, 1u);
    EXPECT_EQ(r.residentBytes, 1024u);
    EXPECT_EQ(r.cpuMeshBytes, 2700u);  // 100 x 24 + 50 x 6
    EXPECT_EQ(r.gpuMeshBytes, 2700u);
    // mesh and its arrays are declared after library and are destroyed before it, so the entry
    // must let go of them here.
    library.entries[0].model = Model{};  // the arrays are the test's own
}

TEST(AssetResidency, TrimUnloadsTheLeastRecentlyUsedIdleObjectsWithinTheBudget) {
    AssetLibrary library;
    Loaded(library, "a", 100, 10);
    Loaded(library, "b", 100, 10);
    Loaded(library, "c", 100, 5);
    Loaded(library, "usado", 100, 0);
    Loaded(library, "recente", 100, 71);
    // The tree's 500 bytes and the 900 of the entry below do not count towards the budget: five
    // objects of 100 make the 500 that the first Trim call finds within its limit.
    Loaded(library, "arvore", 500, 0).treeIndex = 0;
    SceneAsset native;
    native.id = "nativo";
    native.loaded = true;
    native.residentBytes = 900;
    library.entries.push_back(native);

    // At or above the total nothing goes, but use is stamped.
    EXPECT_EQ(library.Trim({"usado"}, 100.0, 500, 30.0), 0);
    // Trim sets the library's clock to the time it is given and stamps the ids it is told are in
    // use, even when it unloads nothing.
    EXPECT_EQ(library.clock, 100.0);
    EXPECT_EQ(library.entries[3].lastUse, 100.0);
    EXPECT_EQ(library.entries[0].lastUse, 10.0);

    // 500 resident, budget 250: "c" (oldest), then "a" before "b" (same age,
    // lower index), and "b" still, since 300 is above the budget; "recente"
    // has been idle only 29 seconds.
    EXPECT_EQ(library.Trim({"usado"}, 100.0, 250, 30.0), 3);
    // Unloading changes flags and keeps the slot, so the indexes used here stay valid after each
    // Trim.
    EXPECT_TRUE(library.entries[0].listedOnly);
    EXPECT_TRUE(library.entries[1].listedOnly);
    EXPECT_TRUE(library.entries[2].listedOnly);
    EXPECT_TRUE(library.entries[4].loaded);
    // The manifest path moves to deferred, from where the package can be requested again.
    EXPECT_EQ(library.deferred["c"], fs::path("bib") / "c" / "asset.quorin");
    // The idle limit outranks the budget: even with a budget of 0, "usado" stays because it was
    // used 1 second ago, while "recente" has reached 101 - 71 = 30.
    EXPECT_EQ(library.Trim({}, 101.0, 0, 30.0), 1);  // "recente", idle exactly 30 s now
    EXPECT_TRUE(library.entries[4].listedOnly);
    EXPECT_TRUE(library.entries[3].loaded);  // used at 100
    EXPECT_TRUE(library.entries[5].loaded);  // trees stay
    EXPECT_TRUE(library.entries[6].loaded);  // so do entries without a package

    // Kept to show that a second unload is a true no-op and does not advance the generation.
    const std::uint32_t before = library.entries[0].loadGeneration;
    library.UnloadPackage(0);  // already listed-only: nothing
    EXPECT_EQ(library.entries[0].loadGeneration, before);
    EXPECT_TRUE(library.Request("a"));
    EXPECT_EQ(library.requests.size(), 1u);
}

TEST(AssetResidency, ReleaseForgetsEverythingAndWritesAChangedIndex) {
    quorin::test::TempDir dir;
    AssetLibrary library;
    Loaded(library, "a", 1, 0);
    // Taken before Release, to be tried on the entry that later fills the same slot under the same
    // id.
    const AssetHandle handle = library.Handle("a");
    library.indexFile = dir / "indice.txt";
    library.indexRead = true;
    library.indexDirty = true;
    library.knownBounds["a"] = {1, 2, {{0, 0, 0}, {1, 1, 1}}};
    library.deferred["b"] = "x";
    library.Release();
    EXPECT_TRUE(library.entries.empty());
    EXPECT_TRUE(library.deferred.empty());
    EXPECT_TRUE(library.knownBounds.empty());
    EXPECT_FALSE(library.indexRead);
    Loaded(library, "a", 1, 0);
    // Index and id match the old entry, so it is the library's generation in the handle that must
    // make it resolve to nothing.
    EXPECT_EQ(library.Get(handle), nullptr);
    // The two numbers are those given to knownBounds above, so Release must write the index before
    // it clears the map.
    EXPECT_NE(quorin::test::ReadFileBytes(library.indexFile).find("limites a 1 2"),
              std::string::npos);
}

}  // namespace
