/*
 * Pins the content hash to known values, then checks which terrain edits change the ground key,
 * the plant parameters and the plants key, and which leave them alone. The key tests start from
 * one small planted terrain, vary a single input at a time and compare the result with the key of
 * the unedited inputs. An input that goes missing from a key fails here, and so does one that gets
 * in needlessly. Heights stay out of the ground key and plant parameters; the last test covers the
 * sample arrays, whose hashes a cache keeps between updates and renews when an array changes.
 */
#include "core/world/content_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/runtime/game_module.h"

namespace quorin::core {
namespace {

TEST(ContentHash, KnownVectors) {
    // The hash of no input at all, the same number that stands for the empty lists in kPinned of
    // bake_output_test.cpp.
    EXPECT_EQ(ContentHash{}.Finish(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(ContentHash{}.Bytes("abc", 3).Finish(), 0x8e3c4f5a3d6e6affULL);
    // The same three letters as the line before give another value, since a text also mixes in its
    // length.
    EXPECT_EQ(ContentHash{}.Text("abc").Finish(), 0x449266c3ffcb3e29ULL);
    // Size 0 changes nothing.
    EXPECT_EQ(ContentHash{}.Bytes("x", 0).Finish(), ContentHash{}.Finish());
    // An 8-byte value is one word without a length tag; a 4-byte one carries it.
    EXPECT_NE(ContentHash{}.Value(std::uint64_t{3}).Finish(),
              ContentHash{}.Value(std::uint32_t{3}).Finish());
    // Texts carry their length: "ab","c" differs from "a","bc".
    EXPECT_NE(ContentHash{}.Text("ab").Text("c").Finish(),
              ContentHash{}.Text("a").Text("bc").Finish());
    // Finish does not change the hash.
    ContentHash h;
    // Finishing twice on one object shows that the final mixing works on a copy of the state;
    // mixed in place, the second call would return another number.
    h.Text("abc");
    EXPECT_EQ(h.Finish(), h.Finish());
}

// Bodies and species keep a fixed order because the cases below address them by index: bodies[0]
// is the lake, bodies[1] the sea. The layers stay at the terrain's defaults, so the case that
// swaps layers relies on two default layers that differ.
Terrain PlantedTerrain() {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 64.0f;
    t.samples = 5;
    // One height per sample of the 5 x 5 grid, hence 25; the coverages painted later use the same
    // count.
    t.heights.assign(std::vector<float>(25, 1.0f));
    TerrainVegetation::PlantSpecies a;
    a.name = "ab";
    TerrainVegetation::PlantSpecies b;
    b.name = "c";
    t.species = {a, b};
    WaterBody lake;
    lake.id = 1;
    lake.outline = {{0, 0}, {4, 0}, {4, 4}};
    WaterBody sea;
    sea.id = 2;
    sea.kind = WaterBody::Sea;
    t.bodies = {lake, sea};
    return t;
}

TEST(ContentKeys, EachKeyCoversItsInputs) {
    const Terrain base = PlantedTerrain();
    const std::uint64_t ground = GroundKey(base, nullptr, nullptr);
    const std::uint64_t params = PlantParams(base);

    // The two flags say whether an edit must change that key. They bind both ways: false demands
    // an equal key, so an input that reaches a key without need fails as well.
    struct Case {
        const char* what;
        void (*edit)(Terrain&);
        bool ground;
        bool params;
    };
    const Case cases[] = {
        {"origin to 1", [](Terrain& t) { t.originX = 1.0f; }, true, true},
        {"origin to NaN", [](Terrain& t) { t.originZ = std::numeric_limits<float>::quiet_NaN(); },
         true, true},
        {"origin -0", [](Terrain& t) { t.originX = -0.0f; }, false, false},
        {"width -0 vs 0", [](Terrain& t) { t.width = -0.0f; }, true, true},
        {"water look", [](Terrain& t) { t.bodies[0].maps[0] = "agua.png"; }, true, false},
        {"water style", [](Terrain& t) { t.bodies[0].style = 2; }, true, false},
        {"water foam", [](Terrain& t) { t.bodies[0].foam = 0.1f; }, true, false},
        {"bodies reordered", [](Terrain& t) { std::swap(t.bodies[0], t.bodies[1]); }, true, true},
        {"layers reordered", [](Terrain& t) { std::swap(t.layers[0], t.layers[1]); }, true, false},
        {"species reordered", [](Terrain& t) { std::swap(t.species[0], t.species[1]); }, false,
         true},
        {"species names split",
         [](Terrain& t) {
             // Joined, the names still read "abc", as "ab" and "c" did, so the lengths alone tell
             // the two lists apart.
             t.species[0].name = "a";
             t.species[1].name = "bc";
         },
         false, true},
        {"coverage painted, same count",
         [](Terrain& t) { t.species[0].coverage.assign(std::vector<float>(25, 0.5f)); }, false,
         true},
        {"plant cell", [](Terrain& t) { t.plantCellSize = 256.0f; }, false, true},
        {"density", [](Terrain& t) { t.plantDensity = 2.0f; }, false, true},
        {"sea swell", [](Terrain& t) { t.bodies[1].swellPeriod = 3.0f; }, true, true},
        {"lake swell ignored", [](Terrain& t) { t.bodies[0].swellPeriod = 3.0f; }, false, false},
        {"heights are not in the keys",
         [](Terrain& t) { t.heights.assign(std::vector<float>(25, 7.0f)); }, false, false},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy of the base, so edits never add up and the order of the
        // table doesn't matter.
        Terrain t = base;
        c.edit(t);
        EXPECT_EQ(GroundKey(t, nullptr, nullptr) != ground, c.ground) << c.what;
        EXPECT_EQ(PlantParams(t) != params, c.params) << c.what;
    }

    // Another rules object with the same content changes the key.
    TerrainRules one, two;
    // Both objects are alive at once, so they can't share an address.
    EXPECT_NE(GroundKey(base, &one, nullptr), GroundKey(base, &two, nullptr));
    const std::uint64_t sample = 42;
    EXPECT_NE(GroundKey(base, nullptr, &sample), ground);
}

TEST(ContentKeys, PlantsKeyAndDetailArea) {
    Terrain t = PlantedTerrain();
    const std::vector<std::uint64_t> hashes{1, 2};
    const BoundingBox a{{0, 0, 0}, {1, 1, 1}};
    const BoundingBox b{{2, 0, 2}, {3, 1, 3}};
    const std::uint64_t key = PlantsKey(t, 7, hashes, {a, b}, 1.0f, std::nullopt);
    // A NaN in this argument must give the key of 1.0, while 0.999 below must give another.
    EXPECT_EQ(
        PlantsKey(t, 7, hashes, {a, b}, std::numeric_limits<float>::quiet_NaN(), std::nullopt),
        key);
    EXPECT_NE(PlantsKey(t, 7, hashes, {a, b}, 0.999f, std::nullopt), key);
    // The same boxes in another order make another key.
    EXPECT_NE(PlantsKey(t, 7, hashes, {b, a}, 1.0f, std::nullopt), key);
    EXPECT_NE(PlantsKey(t, 8, hashes, {a, b}, 1.0f, std::nullopt), key);
    EXPECT_NE(PlantsKey(t, 7, {1, 3}, {a, b}, 1.0f, std::nullopt), key);
    EXPECT_NE(PlantsKey(t, 7, hashes, {a, b}, 1.0f, PlantRect{0, 0, 64, 64}), key);
    t.bodies[0].foam = 0.0f;  // water look never reaches the plants
    EXPECT_EQ(PlantsKey(t, 7, hashes, {a, b}, 1.0f, std::nullopt), key);

    // Without a detail area the ground key comes back unchanged, so 99 stays 99.
    EXPECT_EQ(DetailGroundKey(99, std::nullopt), 99u);
    const std::uint64_t d1 = DetailGroundKey(99, TerrainDetail{0, 0, 256, 256});
    EXPECT_NE(d1, 99u);
    // The first and third values both move by 64 and the extent stays 256, so the position must
    // count as well as the size.
    EXPECT_NE(DetailGroundKey(99, TerrainDetail{64, 0, 320, 256}), d1);
}

TEST(TerrainSampleHashes, RehashesOnlyChangedArrays) {
    Terrain t = PlantedTerrain();
    TerrainSampleHashes cache;
    cache.Update(t);
    const std::uint64_t ground = cache.groundHash;
    // Copies, not references: later updates overwrite the cache's own values, and the comparisons
    // below need the first ones.
    const auto species = cache.speciesHashes;
    // The counter is a running total, so the checks below compare it with this starting value.
    const std::uint64_t read = cache.hashedArrays;
    ASSERT_EQ(species.size(), 2u);

    cache.Update(t);
    EXPECT_EQ(cache.hashedArrays, read) << "unchanged arrays are not hashed again";

    // A copy of the terrain shares its arrays: still nothing to hash.
    Terrain copy = t;
    cache.Update(copy);
    EXPECT_EQ(cache.hashedArrays, read);

    // Painting one species' coverage in place rehashes that array alone.
    copy.species[1].coverage.assign(std::vector<float>(25, 0.25f));
    cache.Update(copy);
    EXPECT_EQ(cache.hashedArrays, read + 1);
    EXPECT_EQ(cache.groundHash, ground);
    EXPECT_EQ(cache.speciesHashes[0], species[0]);
    EXPECT_NE(cache.speciesHashes[1], species[1]);

    // Writing the heights through the shared grid detaches from the cached storage.
    copy.heights.Set(3, 9.0f);
    copy.AdvanceRevision();
    cache.Update(copy);
    EXPECT_NE(cache.groundHash, ground);
    // The total stood at read + 1 after the painting, so this update adds two.
    EXPECT_EQ(cache.hashedArrays, read + 3);

    // An edit in place of a grid the cache does not share, signalled only by the revision.
    Terrain other = PlantedTerrain();
    TerrainSampleHashes fresh;
    fresh.Update(other);
    const std::uint64_t before = fresh.groundHash;
    other.heights.Edit()[0] = 5.0f;  // detaches: the cache holds the old storage
    fresh.Update(other);
    EXPECT_NE(fresh.groundHash, before);
}

}  // namespace
}  // namespace quorin::core
