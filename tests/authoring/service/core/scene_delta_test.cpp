/*
 * Exercises the delta between two scenes: Diff builds it, Mismatches tells whether a scene matches
 * its before or after side, and ApplyDelta moves a scene forward or back. Terrain samples are
 * compared only when the terrain clocks differ, so tests that edit grids by hand advance the
 * revision before calling Diff. Further tests cover the texts and element references of a delta,
 * the folding of a replaced terrain into a sample window, and shifted or oversized windows. The
 * narrowed comparisons, by box, by stretches and by runs of columns, are held against the whole
 * comparison bit by bit.
 */
#include "authoring/service/core/scene_delta.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "random_scene.h"

namespace quorin::authoring {
namespace {

using test::RandomEdit;
using test::RichScene;

// The default bounds end at -1, before they start, which is the empty window carried by references
// that are not about samples.
ElementRef Ref(ElementKind kind, int id = 0, int x0 = 0, int z0 = 0, int x1 = -1, int z1 = -1) {
    ElementRef r;
    r.kind = kind;
    r.id = id;
    r.x0 = x0;
    r.z0 = z0;
    r.x1 = x1;
    r.z1 = z1;
    return r;
}

// Two calls with the same id give equal objects, so a difference in a test comes from the field it
// sets afterwards.
core::SceneObject Object(int id) {
    core::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    return o;
}

// Each seed drives both the starting scene and its one to eight edits, and the seed is printed on
// failure so that a single round can be repeated.
TEST(SceneDelta, RandomEditsOfEveryKindApplyBothWays) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const core::Scene a = RichScene(17, seed);
        core::Scene b = a;
        const int edits = test::Pick(rng, 1, 8);
        for (int i = 0; i < edits; ++i) RandomEdit(b, rng);
        // Every tenth seed also moves the terrain from 17 to 9 samples per side. A window cannot
        // describe a change of grid, so these rounds must come out as a whole replacement.
        if (seed % 10 == 0) {
            ASSERT_TRUE(b.terrain.SetResolution(9));
            b.terrain.AdvanceRevision();
        }
        const SceneDelta d = Diff(a, b);
        EXPECT_EQ(d.terrain_replaced, seed % 10 == 0) << seed;
        // The last argument picks the side: false asks whether the scene still holds the before
        // values, true the after values.
        EXPECT_TRUE(Mismatches(a, d, false).empty()) << seed;
        EXPECT_TRUE(Mismatches(b, d, true).empty()) << seed;

        core::Scene forward = a;
        ApplyDelta(forward, d, true);
        // Comparing again with Diff covers the elements the delta did not name, which Mismatches
        // alone would not show.
        EXPECT_TRUE(Diff(forward, b).Empty()) << seed << ": " << Diff(forward, b).Describe();
        EXPECT_TRUE(Mismatches(forward, d, true).empty()) << seed;

        core::Scene backward = b;
        ApplyDelta(backward, d, false);
        EXPECT_TRUE(Diff(backward, a).Empty()) << seed << ": " << Diff(backward, a).Describe();
        EXPECT_TRUE(Mismatches(backward, d, false).empty()) << seed;
        // Going back does not rewind the id counter, so an id given to an element that was undone
        // is not handed out again.
        EXPECT_GE(backward.nextId, b.nextId);

        // A replaced terrain on the same grid folds into a window that applies alike.
        SceneDelta folded = d;
        if (folded.terrain_replaced && a.terrain.samples == b.terrain.samples) {
            ASSERT_TRUE(ToSampleWindow(folded));
            core::Scene again = a;
            ApplyDelta(again, folded, true);
            EXPECT_TRUE(Diff(again, b).Empty()) << seed;
        }
    }
}

TEST(SceneDelta, DescribeTouchedAndEmptyFollowTheChanges) {
    SceneDelta none;
    EXPECT_TRUE(none.Empty());
    EXPECT_TRUE(none.Touched().empty());
    EXPECT_EQ(none.Describe(), "sem mudanca");
    // Bytes starts from the struct itself, so an empty delta still weighs its own size; entries
    // add to that.
    EXPECT_EQ(none.Bytes(), sizeof(SceneDelta));

    SceneDelta one;
    // An entry is a before and after pair: both sides present is a change, no before is a
    // creation, no after is a removal. The pair is counted as it stands, even though the two sides
    // are equal here.
    one.objects.push_back({Object(7), Object(7)});
    ASSERT_EQ(one.Touched().size(), 1u);
    EXPECT_EQ(one.Touched()[0].Text(), "objeto 7");
    EXPECT_EQ(one.Touched()[0].x1, -1);
    EXPECT_EQ(one.Describe(), "Alterar 1 objeto");
    EXPECT_GT(one.Bytes(), sizeof(SceneDelta));

    SceneDelta mixed;
    mixed.objects.push_back({std::nullopt, Object(1)});
    mixed.objects.push_back({std::nullopt, Object(2)});
    mixed.objects.push_back({Object(3), std::nullopt});
    EXPECT_EQ(mixed.Describe(), "Criar 2 objetos e excluir 1 objeto");
    // The removal of object 3 is dropped so that the next text mixes creations with a change.
    mixed.objects.pop_back();
    mixed.objects.push_back({Object(4), Object(4)});
    mixed.water_bodies.push_back({core::WaterBody(), core::WaterBody()});
    // The bounds alone make the window count as a terrain change; no sample values are filled in.
    mixed.samples.x0 = 1;
    mixed.samples.x1 = 2;
    mixed.samples.z1 = 0;
    EXPECT_EQ(mixed.Describe(), "Criar 2 objetos, alterar 1 objeto, agua e relevo");

    SceneDelta features;
    features.roads.push_back({core::SceneRoad(), core::SceneRoad()});
    // With no objects in the delta the text only names the kinds, singular for one road and plural
    // for three buildings, although these entries are removals.
    for (int i = 0; i < 3; ++i) features.buildings.push_back({core::SceneBuilding(), std::nullopt});
    EXPECT_EQ(features.Describe(), "Estrada e construcoes");

    SceneDelta replaced;
    // A replacement touches the settings and the samples, so it yields two references. The column
    // bound of the second lies far past the grids used here, so it reaches beyond their sample
    // windows.
    replaced.terrain_replaced = true;
    const auto touched = replaced.Touched();
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_EQ(touched[0].kind, ElementKind::TerrainSettings);
    EXPECT_EQ(touched[1].x1, 1073741824);
    EXPECT_EQ(replaced.Describe(), "Parametros do relevo e relevo");
    EXPECT_FALSE(replaced.Empty());

    SceneDelta settings;
    settings.settings_changed = true;
    EXPECT_EQ(settings.Describe(), "Parametros do relevo");
    EXPECT_EQ(settings.Touched().size(), 1u);
}

TEST(SceneDelta, ReferencesOverlapAndNameThemselves) {
    EXPECT_EQ(Ref(ElementKind::TerrainSamples, 0, 3, 7, 5, 9).Text(),
              "amostras do relevo [3..5] x [7..9]");
    // A value outside the named kinds must still give a text instead of failing.
    EXPECT_EQ(Ref(static_cast<ElementKind>(13)).Text(), "?");
    EXPECT_EQ(Ref(ElementKind::WaterBody, -4).Text(), "corpo d'agua -4");
    // Bounds are inclusive: windows ending and starting at (4, 4) share that sample, while one
    // ending at column 4 and one starting at column 5 share none. Elements with ids overlap only
    // when both kind and id agree, so object 3 and joint 3 do not.
    const struct {
        ElementRef a, b;
        bool overlap;
    } cases[] = {
        {Ref(ElementKind::TerrainSamples, 0, 0, 0, 4, 4),
         Ref(ElementKind::TerrainSamples, 0, 4, 4, 8, 8), true},
        {Ref(ElementKind::TerrainSamples, 0, 0, 0, 4, 4),
         Ref(ElementKind::TerrainSamples, 0, 5, 0, 8, 4), false},
        {Ref(ElementKind::Environment), Ref(ElementKind::Environment), true},
        {Ref(ElementKind::Environment), Ref(ElementKind::Physics), false},
        {Ref(ElementKind::Object, 3), Ref(ElementKind::Object, 3), true},
        {Ref(ElementKind::Object, 3), Ref(ElementKind::Joint, 3), false},
        {Ref(ElementKind::Road, 3), Ref(ElementKind::Road, 4), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlap) << c.a.Text() << " " << c.b.Text();
}

TEST(SceneDiff, ListsMatchByIdInOrder) {
    core::Scene a, b;
    core::SceneObject twin = Object(5);
    // Both entries with id 5 start out alike; the last one is then given another height, so the
    // twin in the second scene differs from the entry that is compared.
    a.objects = {Object(9), Object(3), twin, Object(5)};
    a.objects.back().y = 1.0f;  // the later object with id 5 is the one compared
    b.objects = {Object(9), Object(12), Object(1), twin};
    b.objects[0].name = "mudou";
    SceneDelta d = Diff(a, b);
    std::vector<int> order;
    for (const auto& c : d.objects) order.push_back(c.before ? c.before->id : c.after->id);
    // Elements found in the first scene come first by ascending id, removed or changed (3, 5, 9),
    // followed by the created ones by ascending id (1, 12). The order of the lists themselves
    // plays no part.
    EXPECT_EQ(order, (std::vector<int>{3, 5, 9, 1, 12}));

    // Objects compare bits, waterfalls values: 0 and -0.
    core::Scene c = a, e = a;
    // The two zeros are equal as values but differ in the sign bit, which is enough for an object
    // to count as changed.
    e.objects[0].x = -0.0f;
    EXPECT_EQ(Diff(c, e).objects.size(), 1u);
    c.waterfalls = {core::Waterfall()};
    e = c;
    e.waterfalls[0].x = -0.0f;
    EXPECT_TRUE(Diff(c, e).waterfalls.empty());
    // These two fields are not part of what Diff compares, so changing them leaves the delta
    // empty.
    e.determinismLevel = 1;
    e.objectLimit = 9;
    EXPECT_TRUE(Diff(c, e).Empty());
}

TEST(SceneDiff, TerrainLayers) {
    const core::Scene a = RichScene(17, 3);
    core::Scene b = a;
    // Same clock: samples are not read; the centre alone is no change.
    b.terrain.originX = 4.0f;
    EXPECT_TRUE(Diff(a, b).Empty());
    // Layer names belong to the settings, which are compared even though the clock has not moved.
    b.terrain.layers[1].name = "rocha";
    SceneDelta d = Diff(a, b);
    EXPECT_TRUE(d.settings_changed);
    EXPECT_TRUE(d.samples.Empty());

    // A stroke over columns 10..12 of rows 4..6.
    core::Scene c = a;
    auto& h = c.terrain.heights.Edit();
    for (int z = 4; z <= 6; ++z) {
        for (int x = 10; x <= 12; ++x) h[static_cast<std::size_t>(z * 17 + x)] += 1.0f;
    }
    c.terrain.AdvanceRevision();
    d = Diff(a, c);
    EXPECT_FALSE(d.settings_changed);
    EXPECT_EQ(d.samples.x0, 10);
    EXPECT_EQ(d.samples.x1, 12);
    EXPECT_EQ(d.samples.z0, 4);
    EXPECT_EQ(d.samples.z1, 6);
    // Three columns by three rows give nine samples. The window carries weights and densities too,
    // although only heights changed, with one density list for each of the two species.
    EXPECT_EQ(d.samples.heights_after.size(), 9u);
    EXPECT_EQ(d.samples.weights_before.size(), 9u);
    EXPECT_EQ(d.samples.density_before.size(), 2u);

    // A NaN in both terrains still counts once the clocks differ.
    core::Scene n1 = a, n2 = a;
    // Index 20 is row 1, column 3, since 20 = 1 * 17 + 3; the window below must start there.
    n1.terrain.heights.Edit()[20] = std::numeric_limits<float>::quiet_NaN();
    n1.terrain.AdvanceRevision();
    // Both scenes now hold the same NaN and the same clock; advancing one of them is what makes
    // Diff read the samples.
    n2 = n1;
    n2.terrain.AdvanceRevision();
    d = Diff(n1, n2);
    EXPECT_EQ(d.samples.x0, 3);
    EXPECT_EQ(d.samples.z0, 1);

    // Another grid, or sample lists that break their invariants: whole replacement.
    core::Scene bigger = a;
    bigger.terrain.SetResolution(33);
    bigger.terrain.AdvanceRevision();
    // Water bodies travel in their own list, also when the terrain is replaced, so the stored
    // terrain must not carry them a second time.
    bigger.terrain.bodies.clear();
    d = Diff(a, bigger);
    EXPECT_TRUE(d.terrain_replaced);
    EXPECT_FALSE(d.settings_changed);
    EXPECT_TRUE(d.terrain_before.bodies.empty());
    EXPECT_EQ(d.water_bodies.size(), 1u);
    core::Scene broken = a;
    // Five weights do not fit a grid of 17 * 17 = 289 samples, so no window can be cut from them,
    // whichever side holds the broken list.
    broken.terrain.weights.assign(
        core::GridVector<std::array<float, 4>>(5, std::array<float, 4>{}));
    EXPECT_TRUE(Diff(a, broken).terrain_replaced);
    EXPECT_TRUE(Diff(broken, a).terrain_replaced);

    // A species without densities added beside a height edit: no replacement.
    core::Scene added = c;
    // The new species has no coverage to cut a window from, so the densities stay at the two
    // species that both terrains have.
    added.terrain.species.push_back(core::TerrainVegetation::PlantSpecies());
    d = Diff(a, added);
    EXPECT_FALSE(d.terrain_replaced);
    EXPECT_EQ(d.samples.density_before.size(), 2u);
}

// The bits of every float, so that windows holding a NaN compare too.
std::vector<std::uint32_t> Bits(const float* values, std::size_t count) {
    // Comparing integers makes a NaN equal to itself and keeps 0 apart from -0, the opposite of
    // comparing floats.
    std::vector<std::uint32_t> bits(count);
    for (std::size_t k = 0; k < count; ++k) bits[k] = std::bit_cast<std::uint32_t>(values[k]);
    return bits;
}
std::vector<std::uint32_t> Bits(const core::WindowVector<float>& v) {
    return Bits(v.data(), v.size());
}
std::vector<std::uint32_t> Bits(const core::WindowVector<std::array<float, 4>>& v) {
    // Each sample's four weights lie side by side, so the list is read as one run of floats four
    // times as long.
    return Bits(reinterpret_cast<const float*>(v.data()), 4 * v.size());
}

// Both windows name the same samples with the same bits on each side.
void ExpectSameWindow(const SampleWindow& x, const SampleWindow& w) {
    EXPECT_EQ(std::vector<int>({x.x0, x.z0, x.x1, x.z1}),
              std::vector<int>({w.x0, w.z0, w.x1, w.z1}));
    EXPECT_EQ(Bits(x.heights_before), Bits(w.heights_before));
    EXPECT_EQ(Bits(x.heights_after), Bits(w.heights_after));
    EXPECT_EQ(Bits(x.weights_before), Bits(w.weights_before));
    EXPECT_EQ(Bits(x.weights_after), Bits(w.weights_after));
    // The loop indexes both sides by the same species, so a difference in count has to stop here.
    ASSERT_EQ(x.density_before.size(), w.density_before.size());
    ASSERT_EQ(x.density_after.size(), w.density_after.size());
    for (std::size_t s = 0; s < w.density_after.size(); ++s) {
        EXPECT_EQ(Bits(x.density_before[s]), Bits(w.density_before[s]));
        EXPECT_EQ(Bits(x.density_after[s]), Bits(w.density_after[s]));
    }
}

// A written box changes what the difference reads, never what it finds: for
// changes inside a box (one reaching past the grid among them), the delta and
// its exactness are those of the whole comparison, NaN and -0 included.
TEST(SceneDiff, AWrittenBoxFindsWhatTheWholeComparisonFinds) {
    using Change = std::function<void(core::Terrain&)>;
    // An empty function means no change on that side and is tested before the call. Box bounds are
    // inclusive and ordered x0, z0, x1, z1, and the box must contain what the second function
    // changes, since Diff may skip samples outside it.
    struct Case {
        const char* name;
        Change before;  // made on both sides first
        Change after;
        core::SampleBox box;
    };
    constexpr int n = 17;
    auto at = [](int x, int z) { return static_cast<std::size_t>(z * n + x); };
    const std::vector<Case> cases = {
        {"heights inside the box",
         {},
         [&](core::Terrain& t) {
             // The changes at (11, 5) and (12, 6) lie inside a larger box, so the window found
             // must shrink to columns 11 to 12 and rows 5 to 6.
             t.heights.Edit()[at(11, 5)] += 1.0f;
             t.heights.Edit()[at(12, 6)] -= 2.0f;
         },
         {10, 4, 12, 6}},
        {"a box reaching past the grid",
         {},
         [&](core::Terrain& t) {
             // Changing two opposite corners stretches the window over the entire grid, while the
             // box has to be clipped to 0 to 16 on both axes.
             t.heights.Edit()[at(0, 0)] += 1.0f;
             t.heights.Edit()[at(16, 16)] += 1.0f;
         },
         {-3, -3, 20, 20}},
        {"weights and densities",
         {},
         [&](core::Terrain& t) {
             // A weight at (3, 8) and a density at (5, 9) must join into one window, columns 3 to
             // 5 and rows 8 to 9, although no single grid changed at both ends.
             t.weights.Edit()[at(3, 8)] = {0.5f, 0.5f, 0.0f, 0.0f};
             t.species[1].coverage.Edit()[at(5, 9)] = 0.75f;
         },
         {2, 7, 5, 9}},
        {"a NaN before that becomes a height",
         [&](core::Terrain& t) {
             t.heights.Edit()[at(7, 7)] = std::numeric_limits<float>::quiet_NaN();
         },
         [&](core::Terrain& t) { t.heights.Edit()[at(7, 7)] = 1.0f; },
         {6, 6, 8, 8}},
        {"a height that becomes NaN",
         {},
         [&](core::Terrain& t) {
             t.heights.Edit()[at(9, 9)] = std::numeric_limits<float>::quiet_NaN();
         },
         {8, 8, 10, 10}},
        {"0 that becomes -0",
         [&](core::Terrain& t) { t.heights.Edit()[at(4, 4)] = 0.0f; },
         [&](core::Terrain& t) { t.heights.Edit()[at(4, 4)] = -0.0f; },
         {3, 3, 5, 5}},
        {"a -0 beside a changed height in the same run",
         [&](core::Terrain& t) { t.heights.Edit()[at(4, 4)] = 0.0f; },
         [&](core::Terrain& t) {
             t.heights.Edit()[at(4, 4)] = -0.0f;
             t.heights.Edit()[at(5, 4)] += 1.0f;
         },
         {3, 3, 6, 5}},
        {"a weight turning -0 in a sample whose other weight changes",
         [&](core::Terrain& t) {
             t.weights.Edit()[at(6, 10)] = {0.0f, 1.0f, 0.0f, 0.0f};
         },
         [&](core::Terrain& t) {
             t.weights.Edit()[at(6, 10)] = {-0.0f, 0.5f, 0.0f, 0.0f};
         },
         {5, 9, 7, 11}},
        {"nothing", {}, {}, {1, 1, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Scene a = RichScene(n, 3);
        // This runs before the copy, so both scenes hold the prepared values and only the second
        // function makes a difference.
        if (c.before) c.before(a.terrain);
        core::Scene b = a;
        if (c.after) c.after(b.terrain);
        // The clock advances even when nothing was changed, so that case also goes through the
        // sample comparison.
        b.terrain.AdvanceRevision();
        bool wholeExact = false, boxedExact = false;
        const SceneDelta whole = Diff(a, b, nullptr, wholeExact);
        const SceneDelta boxed = Diff(a, b, &c.box, boxedExact);
        EXPECT_EQ(boxedExact, wholeExact);
        // Narrowed to the stretches of 64 columns holding a change (those of
        // a row with none left out, one spare stretch in another), it finds
        // the same again.
        const int z0 = std::max(c.box.z0, 0), z1 = std::min(c.box.z1, n - 1);
        // One mask per row, the first one for row z0; bit k stands for columns 64k to 64k + 63.
        core::SampleRows reach{
            z0, std::vector<std::uint32_t>(static_cast<std::size_t>(z1 - z0 + 1), 0)};
        const auto differsAt = [&](int x, int z) {
            const std::size_t i = at(x, z);
            // Bytes are compared, so that a NaN left alone is no change and 0 turning into -0 is
            // one. The sizes are one float for a height and four for the weights.
            bool differs = std::memcmp(&a.terrain.heights[i], &b.terrain.heights[i], 4) != 0 ||
                           std::memcmp(&a.terrain.weights[i], &b.terrain.weights[i], 16) != 0;
            for (std::size_t s = 0; s < a.terrain.species.size(); ++s) {
                differs = differs || std::memcmp(&a.terrain.species[s].coverage[i],
                                                 &b.terrain.species[s].coverage[i], 4) != 0;
            }
            return differs;
        };
        for (int z = z0; z <= z1; ++z) {
            for (int x = 0; x < n; ++x) {
                if (differsAt(x, z)) {
                    // With 17 columns x / 64 is 0, so a row holding a change gets bit 0 and the
                    // others stay at zero.
                    reach.stretches[static_cast<std::size_t>(z - z0)] |= 1u << (x / 64);
                }
            }
        }
        // Bit 1 stands for columns 64 to 127, beyond this grid; naming more than was changed must
        // not alter the result.
        reach.stretches.back() |= 1u << 1;
        bool reachedExact = false;
        const SceneDelta reached = Diff(a, b, &c.box, reachedExact, &reach);
        EXPECT_EQ(reachedExact, wholeExact);
        const SampleWindow& r = reached.samples;
        EXPECT_EQ(std::vector<int>({r.x0, r.z0, r.x1, r.z1}),
                  std::vector<int>(
                      {whole.samples.x0, whole.samples.z0, whole.samples.x1, whole.samples.z1}));
        EXPECT_EQ(Bits(r.heights_after), Bits(whole.samples.heights_after));
        EXPECT_EQ(Bits(r.weights_after), Bits(whole.samples.weights_after));
        // Narrowed further to the runs of columns holding a change, as a
        // road's reach lists them (a spare run in the last row), it finds
        // the whole comparison's delta, every side of it, bit for bit.
        core::SampleRows runs = reach;
        // Spans of all rows lie in one list, and starts gives the position of each row's first
        // span. A row without changes adds no span, so its start equals the next one.
        for (int z = z0; z <= z1; ++z) {
            runs.starts.push_back(static_cast<std::uint32_t>(runs.spans.size()));
            for (int x = 0; x < n; ++x) {
                if ((reach.Row(z) & 1u) == 0 || !differsAt(x, z)) continue;
                // The size test keeps a run from being joined to the last span of the row above.
                // Changes at columns 4 and 5 of one row become the single span 4 to 5.
                if (runs.spans.size() > runs.starts.back() && runs.spans.back().last == x - 1) {
                    runs.spans.back().last = x;
                } else {
                    runs.spans.push_back({x, x});
                }
            }
        }
        // The spare run covers columns 15 and 16. It is added only if the row's last run ends by
        // column 13, so that runs stay in order with at least one column between them.
        if (runs.spans.size() == runs.starts.back() || runs.spans.back().last < n - 3) {
            runs.spans.push_back({n - 2, n - 1});
            // The row may have had no change and so no bit; the stretch holding the spare run has
            // to be marked as well.
            runs.stretches.back() |= 1u;
        }
        // A closing entry gives the last row an end, so row k spans from starts[k] to starts[k +
        // 1].
        runs.starts.push_back(static_cast<std::uint32_t>(runs.spans.size()));
        bool runsExact = false;
        core::SampleWindowSweep swept;
        const SceneDelta ran = Diff(a, b, &c.box, runsExact, &runs, &swept);
        EXPECT_EQ(runsExact, wholeExact);
        ExpectSameWindow(ran.samples, whole.samples);
        // The validity sweep made on the way is the one of the window alone.
        if (!ran.samples.Empty()) {
            const core::SampleBox window{r.x0, r.z0, r.x1, r.z1};
            const core::SampleWindowSweep alone = core::SweepSampleRows(b.terrain, window, runs);
            EXPECT_EQ(std::vector<int>({swept.box.x0, swept.box.z0, swept.box.x1, swept.box.z1}),
                      std::vector<int>({r.x0, r.z0, r.x1, r.z1}));
            EXPECT_EQ(swept.heights.ok, alone.heights.ok);
            // The sweep records which storage it read, and that must be the edited terrain's grid
            // and not the one it was compared with.
            EXPECT_EQ(swept.heights.storage, b.terrain.heights.data());
            EXPECT_EQ(swept.weights.ok, alone.weights.ok);
            ASSERT_EQ(swept.coverage.size(), alone.coverage.size());
            for (std::size_t s = 0; s < alone.coverage.size(); ++s) {
                EXPECT_EQ(swept.coverage[s].ok, alone.coverage[s].ok);
            }
            // Two sweeps that both miss the NaN would agree with each other, so this case also
            // fixes the expected answer.
            if (std::string(c.name) == "a height that becomes NaN") EXPECT_FALSE(swept.heights.ok);
        }
        const SampleWindow& w = whole.samples;
        // The plain box, without a list of rows, is held to the same window and the same bits.
        const SampleWindow& x = boxed.samples;
        EXPECT_EQ(std::vector<int>({x.x0, x.z0, x.x1, x.z1}),
                  std::vector<int>({w.x0, w.z0, w.x1, w.z1}));
        EXPECT_EQ(Bits(x.heights_before), Bits(w.heights_before));
        EXPECT_EQ(Bits(x.heights_after), Bits(w.heights_after));
        EXPECT_EQ(Bits(x.weights_before), Bits(w.weights_before));
        EXPECT_EQ(Bits(x.weights_after), Bits(w.weights_after));
        ASSERT_EQ(x.density_after.size(), w.density_after.size());
        for (std::size_t s = 0; s < w.density_after.size(); ++s) {
            EXPECT_EQ(Bits(x.density_before[s]), Bits(w.density_before[s]));
            EXPECT_EQ(Bits(x.density_after[s]), Bits(w.density_after[s]));
        }
        EXPECT_EQ(boxed.Empty(), whole.Empty());
    }
}

// A scene whose grids still share the storage the delta's windows were read
// from matches without a comparison; a grid that no longer does is compared
// as without the source, so a change made meanwhile is still found.
TEST(DeltaApply, MismatchesTakeGridsSharingTheSourceAsMatching) {
    constexpr int n = 17;
    auto at = [](int x, int z) { return static_cast<std::size_t>(z * n + x); };
    const core::Scene snapshot = RichScene(n, 3);
    // The three edits touch one grid each, at (5, 6), (6, 7) and (7, 6), so the window covers
    // columns 5 to 7 and rows 6 to 7.
    core::Scene draft = snapshot;
    draft.terrain.heights.Edit()[at(5, 6)] += 1.0f;
    draft.terrain.weights.Edit()[at(6, 7)] = {0.25f, 0.75f, 0.0f, 0.0f};
    draft.terrain.species[1].coverage.Edit()[at(7, 6)] = 0.5f;
    draft.terrain.AdvanceRevision();
    bool exact = false;
    const SceneDelta d = Diff(snapshot, draft, nullptr, exact);
    // With an empty window no later change could mismatch, and the cases below would prove
    // nothing.
    ASSERT_FALSE(d.samples.Empty());
    using Change = std::function<void(core::Terrain&)>;
    struct Case {
        const char* name;
        Change meanwhile;
        bool mismatch;
    };
    const std::vector<Case> cases = {
        {"nothing touched", {}, false},
        {"a height of the window", [&](core::Terrain& t) { t.heights.Edit()[at(5, 6)] = 9.0f; },
         true},
        {"a weight of the window",
         [&](core::Terrain& t) {
             t.weights.Edit()[at(6, 7)] = {0.5f, 0.5f, 0.0f, 0.0f};
         },
         true},
        {"a density of the window",
         [&](core::Terrain& t) { t.species[1].coverage.Edit()[at(7, 6)] = 0.125f; }, true},
        {"copied grids of the same values",
         [&](core::Terrain& t) {
             // Edit without a write gives the scene its own copy of the grid: the storage differs
             // but the values do not, so the comparison must run and find a match.
             t.heights.Edit();
             t.weights.Edit();
             t.species[1].coverage.Edit();
         },
         false},
        {"a height outside the window",
         [&](core::Terrain& t) { t.heights.Edit()[at(0, 0)] = 3.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a copy of the snapshot keeps the grids shared until the case edits one.
        core::Scene now = snapshot;
        if (c.meanwhile) c.meanwhile(now.terrain);
        // The same question is asked without and with the source terrain. A grid that lost its
        // sharing is compared over the window alone, which is why the edit at (0, 0) still
        // matches.
        const auto compared = Mismatches(now, d, false);
        const auto shared = Mismatches(now, d, false, &snapshot.terrain);
        // However many grids differ, the samples are reported as one element, hence a count of 1.
        EXPECT_EQ(compared.size(), c.mismatch ? 1u : 0u);
        ASSERT_EQ(shared.size(), compared.size());
        for (std::size_t k = 0; k < shared.size(); ++k) {
            EXPECT_EQ(shared[k].Text(), compared[k].Text());
        }
    }
}

TEST(DeltaApply, ListRulesAndWindows) {
    core::Scene a;
    a.objects = {Object(4), Object(4)};
    a.nextId = 10;
    core::Scene b = a;
    // Only the first of the two objects with id 4 changes, which the diff does not see; the new
    // object 9 is the one entry in the delta.
    b.objects[0].y = 2.0f;
    core::SceneObject nine = Object(9);
    b.objects.push_back(nine);
    SceneDelta d = Diff(a, b);
    core::Scene s = a;
    ApplyDelta(s, d, true);
    // Of two objects with id 4 the diff compared the last; the first is written.
    EXPECT_EQ(s.objects[0].y, 0.0f);
    // Going back removes object 9 and leaves the pair with id 4. The counter was 10 on both sides
    // and stays there.
    ApplyDelta(b, d, false);
    EXPECT_EQ(b.objects.size(), 2u);
    EXPECT_EQ(b.nextId, 10);

    const core::Scene t = RichScene(9, 1);
    core::Scene moved = t;
    moved.objects[2].x += 1.0f;
    d = Diff(t, moved);
    core::Scene other = t;
    // The delta moved object 3 along x and this scene moved it along z. The object is checked as a
    // whole, so a change to another field also counts as a mismatch.
    other.objects[2].z += 1.0f;
    const auto bad = Mismatches(other, d, false);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].Text(), "objeto 3");

    // One height at column 7, row 3, carried as two whole terrains.
    core::Scene h = t;
    // Row 3 and column 7 of a grid 9 wide is index 34.
    h.terrain.heights.Edit()[3 * 9 + 7] = 5.0f;
    h.terrain.AdvanceRevision();
    SceneDelta whole;
    whole.terrain_replaced = true;
    whole.terrain_before = t.terrain;
    whole.terrain_after = h.terrain;
    // Both terrains share one grid and differ in one sample, so the pair folds into a window of 1
    // by 1 that holds the single height.
    ASSERT_TRUE(ToSampleWindow(whole));
    EXPECT_EQ(whole.samples.x0, 7);
    EXPECT_EQ(whole.samples.z1, 3);
    EXPECT_EQ(whole.samples.heights_after, core::WindowVector<float>{5.0f});
    whole.terrain_replaced = true;
    whole.terrain_after.SetResolution(5);
    // The copy is taken before the attempt, to show that a refused fold leaves the terrain's
    // resolution as it was.
    SceneDelta kept = whole;
    EXPECT_FALSE(ToSampleWindow(whole));
    EXPECT_EQ(whole.terrain_after.samples, kept.terrain_after.samples);

    SceneDelta w;
    w.samples.x0 = 10;
    w.samples.x1 = 20;
    w.samples.z0 = 5;
    w.samples.z1 = 6;
    // The shift adds 256 to the columns and 0 to the rows: 10 to 20 becomes 266 to 276. The result
    // is not clipped, although the terrain passed in has just 9 samples per side.
    SceneDelta shifted = TranslatedDelta(w, 256, 0, t.terrain);
    EXPECT_EQ(shifted.samples.x0, 266);
    EXPECT_EQ(shifted.samples.x1, 276);
    EXPECT_EQ(shifted.samples.z0, 5);
    // Shifting must not turn the empty window into one that seems to hold samples.
    EXPECT_TRUE(TranslatedDelta(SceneDelta(), 3, 3, t.terrain).samples.Empty());

    // A window beyond the grid: written where it can be, reported as a mismatch.
    core::Scene small = t;
    SceneDelta far;
    // Columns of this grid run from 0 to 8, so the window has one column inside and one outside.
    // Index 9 would already be row 1, column 0, so the second value has to be dropped and not
    // written there.
    far.samples.x0 = 8;
    far.samples.x1 = 9;
    far.samples.z0 = far.samples.z1 = 0;
    far.samples.heights_after = {1.0f, 2.0f};
    far.samples.heights_before = {0.0f, 0.0f};
    ApplyDelta(small, far, true);
    EXPECT_EQ(small.terrain.heights[8], 1.0f);
    EXPECT_EQ(Mismatches(small, far, true).size(), 1u);

    core::Terrain bare = t.terrain;
    bare.weights.clear();
    // A delta that carries no weights gives no reason to create them, so the cleared list stays
    // empty.
    PrepareForDelta(bare, SceneDelta());
    EXPECT_TRUE(bare.weights.empty());
    // Once the delta brings weights, the terrain needs a full list to write into: 9 * 9 = 81
    // entries, not just the two of the window.
    far.samples.weights_after = {{1, 0, 0, 0}, {1, 0, 0, 0}};
    PrepareForDelta(bare, far);
    EXPECT_EQ(bare.weights.size(), 81u);
}

}  // namespace
}  // namespace quorin::authoring
