// Deltas as selective, element-wise undo and redo on a scene that may have
// moved on: compare first (Mismatches), then apply (ApplyDelta) to a copy.

#include <algorithm>
#include <cstring>

#include "authoring/service/core/scene_delta.h"
#include "authoring/service/core/scene_delta_internal.h"

namespace quorin::authoring {

namespace {

// Linear search that returns the first element with the id, or null when the list has none. The
// pointer goes into the list itself, so it lasts only until the list next grows or shrinks.
template <class T>
T* FindById(std::vector<T>& list, std::int32_t id) {
    for (T& e : list) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

template <class T>
const T* FindById(const std::vector<T>& list, std::int32_t id) {
    for (const T& e : list) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

// Brings each changed element to its state on one side of the delta: after when forward, before
// when not. A side without a value means the element did not exist there. Undoing a creation
// therefore erases, and undoing a deletion inserts. Elements the delta does not name are left
// alone, which is what makes the undo selective.
template <class T>
void ApplyList(std::vector<T>& list, const std::vector<Change<T>>& changes, bool forward) {
    for (const Change<T>& c : changes) {
        const std::optional<T>& target = forward ? c.after : c.before;
        const std::int32_t key = KeyOf(c);
        auto it = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.id == key; });
        // Erasing an element that is already gone does nothing, so the end iterator must be tested
        // before the erase.
        if (!target) {
            if (it != list.end()) list.erase(it);
        } else if (it != list.end()) {
            *it = *target;
        } else {
            // A returning element goes to the back and does not regain its old place in the list.
            // ListMismatches looks elements up by id, so the order does not count as a difference
            // there.
            list.push_back(*target);
        }
    }
}

// Like ApplyList, but a scatter rule travels together with the instances it placed, which the
// scene keeps in a separate list tied to the rule by its id.
void ApplyBundles(core::Scene& scene, const std::vector<Change<ScatterBundle>>& changes,
                  bool forward) {
    for (const Change<ScatterBundle>& c : changes) {
        const std::optional<ScatterBundle>& target = forward ? c.after : c.before;
        // At least one side of a change must hold a bundle, because after is read without a test
        // when before is empty.
        const std::int32_t key = c.before ? c.before->id : c.after->id;
        // The rule's present instances all go first, whichever way the change runs. Without this,
        // replacing a rule would leave its old instances beside the new ones, and removing it
        // would leave instances that name no rule.
        std::erase_if(scene.scattered,
                      [&](const core::SceneScattered& s) { return s.rule == key; });
        auto it = std::find_if(scene.scatters.begin(), scene.scatters.end(),
                               [&](const core::SceneScatter& r) { return r.id == key; });
        if (target) {
            if (it != scene.scatters.end()) {
                *it = target->rule;
            } else {
                scene.scatters.push_back(target->rule);
            }
            scene.scattered.insert(scene.scattered.end(), target->instances.begin(),
                                   target->instances.end());
        } else if (it != scene.scatters.end()) {
            scene.scatters.erase(it);
        }
    }
}

// Writes one side of a sample window into the terrain's height, weight and coverage grids. An
// empty vector in the window means that layer is not carried, and an empty grid in the terrain is
// skipped, not created, so PrepareForDelta has to make missing grids beforehand. Callers pass only
// windows that are not empty.
void WindowWrites(core::Terrain& t, const SampleWindow& w, bool forward,
                  const core::Terrain* holding) {
    // A grid sharing the holding terrain's storage has these values already.
    const bool heldHeights = holding != nullptr && t.heights.SharesStorageWith(holding->heights);
    const bool heldWeights = holding != nullptr && t.weights.SharesStorageWith(holding->weights);
    const auto& heights = forward ? w.heights_after : w.heights_before;
    const auto& weights = forward ? w.weights_after : w.weights_before;
    const auto& density = forward ? w.density_after : w.density_before;
    const std::size_t n = static_cast<std::size_t>(std::max(t.samples, 0));
    // Visits the window row by row with both bounds inclusive: i is the index in the full grid, j
    // the index in the packed window. With n = 5, x 1..2 and z 3..4, i runs 16, 17, 21, 22 while j
    // runs 0, 1, 2, 3.
    auto walk = [&](auto write) {
        std::size_t j = 0;
        for (std::int32_t z = w.z0; z <= w.z1; ++z) {
            for (std::int32_t x = w.x0; x <= w.x1; ++x, ++j) {
                write(static_cast<std::size_t>(z) * n + static_cast<std::size_t>(x), j);
            }
        }
    };
    // Adding 1 to the inclusive end gives the side length, so for n = 5 only the window 0..4 on
    // both axes counts as whole.
    const bool whole = w.x0 == 0 && w.z0 == 0 && static_cast<std::size_t>(w.x1) + 1 == n &&
                       static_cast<std::size_t>(w.z1) + 1 == n;
    if (heldHeights) {
        // Left as it is.
    } else if (whole && heights.size() == n * n && t.heights.size() == n * n) {
        // A window over the whole grid (a generator's relief) replaces it in
        // one copy, instead of copying the shared grid and then overwriting it.
        t.heights.assign(heights);
    } else if (!heights.empty() && !t.heights.empty()) {
        auto& h = t.heights.Edit();
        walk([&](std::size_t i, std::size_t j) {
            if (i < h.size() && j < heights.size()) h[i] = heights[j];
        });
    }
    if (!weights.empty() && !t.weights.empty() && !heldWeights) {
        auto& g = t.weights.Edit();
        walk([&](std::size_t i, std::size_t j) {
            if (i < g.size() && j < weights.size()) g[i] = weights[j];
        });
    }
    // Density is matched to species by index. Entries beyond the terrain's species are ignored, as
    // are species whose coverage grid is empty.
    for (std::size_t k = 0; k < density.size() && k < t.species.size(); ++k) {
        if (density[k].empty() || t.species[k].coverage.empty()) continue;
        if (holding != nullptr && k < holding->species.size() &&
            t.species[k].coverage.SharesStorageWith(holding->species[k].coverage)) {
            continue;
        }
        auto& c = t.species[k].coverage.Edit();
        walk([&](std::size_t i, std::size_t j) {
            if (i < c.size() && j < density[k].size()) c[i] = density[k][j];
        });
    }
}

// Takes one of three paths: a replaced terrain, changed settings with or without samples, or
// samples alone. The revision advances once on each path that changes something, and stays put
// when the delta has nothing for the terrain.
void ApplyTerrain(core::Terrain& t, const SceneDelta& delta, bool forward,
                  const core::Terrain* holding) {
    if (delta.terrain_replaced) {
        // The water bodies are kept across the replacement because the delta records them
        // separately, in water_bodies. The scene's own clock is put back before AdvanceRevision,
        // so the clock stored in the delta's copy is not the one used.
        auto bodies = std::move(t.bodies);
        core::RevisionClock clock = t.clock;
        t = forward ? delta.terrain_after : delta.terrain_before;
        t.bodies = std::move(bodies);
        t.clock = std::move(clock);
        t.AdvanceRevision();
        return;
    }
    // The assignment below overwrites the whole terrain, so everything that is not a setting is
    // moved out first and put back afterwards: grids, bodies, clock and revision.
    if (delta.settings_changed) {
        auto heights = std::move(t.heights);
        auto weights = std::move(t.weights);
        auto bodies = std::move(t.bodies);
        auto species = std::move(t.species);
        core::RevisionClock clock = t.clock;
        const std::uint64_t revision = t.revision;
        t = forward ? delta.settings_after : delta.settings_before;
        t.heights = std::move(heights);
        t.weights = std::move(weights);
        t.bodies = std::move(bodies);
        t.clock = std::move(clock);
        // Restores the scene's own revision, so that AdvanceRevision starts from it and not from
        // the one saved with the settings.
        t.revision = revision;
        // Samples follow the index, not the species.
        for (std::size_t k = 0; k < t.species.size() && k < species.size(); ++k) {
            // The species list now comes from the delta, and the old coverage is handed out by
            // position. Going from three species to two drops the third one's grid; going from two
            // to three leaves the third with whatever coverage the settings carried.
            t.species[k].coverage = std::move(species[k].coverage);
        }
        // The window is written only after the grids are back in place, since WindowWrites skips
        // empty grids. It indexes with the sample count of the new settings.
        if (!delta.samples.Empty()) WindowWrites(t, delta.samples, forward, holding);
        t.AdvanceRevision();
        return;
    }
    if (!delta.samples.Empty()) {
        WindowWrites(t, delta.samples, forward, holding);
        t.AdvanceRevision();
    }
}

// Reports every changed element that is not in the expected state. An expected element must exist
// and compare the same under the given test; an element expected to be absent must not be found,
// so an id that has reappeared counts as a mismatch.
template <class T, class Same>
void ListMismatches(const std::vector<T>& list, const std::vector<Change<T>>& changes,
                    bool expectAfter, ElementKind kind, Same same, std::vector<ElementRef>& out) {
    for (const Change<T>& c : changes) {
        const std::optional<T>& expected = expectAfter ? c.after : c.before;
        const std::int32_t key = KeyOf(c);
        const T* found = FindById(list, key);
        const bool bad = expected ? (!found || !same(*found, *expected)) : found != nullptr;
        if (bad) {
            ElementRef ref;
            ref.kind = kind;
            ref.id = key;
            out.push_back(ref);
        }
    }
}

// Compares by value, so 0 equals -0 and a NaN differs even from itself. The size test comes first
// because std::equal takes its length from the first grid alone.
bool SameValues(const core::SharedGrid<float>& a, const core::SharedGrid<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Compares settings, heights, weights and coverage, each size before its contents, so that the
// loops can index both terrains with one counter.
bool SameWholeTerrain(const core::Terrain& a, const core::Terrain& b) {
    if (!SameSettings(a, b) || !SameValues(a.heights, b.heights)) return false;
    if (a.weights.size() != b.weights.size()) return false;
    for (std::size_t i = 0; i < a.weights.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            if (!(a.weights[i][c] == b.weights[i][c])) return false;
        }
    }
    if (a.species.size() != b.species.size()) return false;
    for (std::size_t k = 0; k < a.species.size(); ++k) {
        if (!SameValues(a.species[k].coverage, b.species[k].coverage)) return false;
    }
    return true;
}

// Whether every row of the window holds the grid's bytes and no NaN: then
// every sample compares equal. False says nothing (a NaN, 0 against -0, or a
// grid of another size) and leaves the answer to the sample-by-sample check.
template <class T>
bool RowsHold(const core::SharedGrid<T>& grid, const core::WindowVector<T>& values, std::int32_t n,
              const SampleWindow& w) {
    const std::size_t side = static_cast<std::size_t>(n);
    // Both ends are inclusive: x 3..6 is a row of 4 samples. The caller must have checked that the
    // window lies inside the grid, because the row pointers below are not tested.
    const std::size_t length = static_cast<std::size_t>(w.x1 - w.x0 + 1);
    if (grid.size() != side * side ||
        values.size() != length * static_cast<std::size_t>(w.z1 - w.z0 + 1)) {
        return false;
    }
    for (std::int32_t z = w.z0; z <= w.z1; ++z) {
        const T* row = grid.data() + static_cast<std::size_t>(z) * side + w.x0;
        const T* expected = values.data() + static_cast<std::size_t>(z - w.z0) * length;
        // Equal bytes are equal values except for NaN, which must fail as it does under ==, hence
        // the second test. It reads the row as plain floats, so T has to be made of floats alone:
        // one per height, four per weight sample.
        if (std::memcmp(row, expected, length * sizeof(T)) != 0 ||
            HoldsNan(reinterpret_cast<const float*>(expected),
                     length * sizeof(T) / sizeof(float))) {
            return false;
        }
    }
    return true;
}

// Whether the terrain holds the window's values on the expected side, layer by layer. Layers the
// window does not carry are not compared. A quick pass over rows can only confirm a match; a
// difference is settled by the sample loop below.
bool WindowMatches(const core::Terrain& t, const SampleWindow& w, bool expectAfter,
                   const core::Terrain* source) {
    const std::int32_t n = t.samples;
    // An x past the side would not leave the grid but run into the next row: with n = 4, x = 4 in
    // row 0 is index 4, the first sample of row 1. Such a window is refused before anything is
    // indexed.
    if (std::max(w.x1, w.z1) >= n) return false;
    const auto& heights = expectAfter ? w.heights_after : w.heights_before;
    const auto& weights = expectAfter ? w.weights_after : w.weights_before;
    const auto& density = expectAfter ? w.density_after : w.density_before;
    // A grid still sharing the source's storage holds the values read from it,
    // none of them NaN, so it matches without a sweep (a job's merge while
    // nobody touched the terrain).
    const bool heightsHeld = source != nullptr && t.heights.SharesStorageWith(source->heights);
    const bool weightsHeld = source != nullptr && t.weights.SharesStorageWith(source->weights);
    // Both species lists are checked against k, since either terrain may have gained or lost
    // species since the other was taken.
    auto densityHeld = [&](std::size_t k) {
        return source != nullptr && k < t.species.size() && k < source->species.size() &&
               t.species[k].coverage.SharesStorageWith(source->species[k].coverage);
    };
    // Row by row first: a window that still holds its values is the common case.
    bool rows = w.x0 >= 0 && w.z0 >= 0 && !w.Empty();
    rows = rows && (heights.empty() || heightsHeld || RowsHold(t.heights, heights, n, w));
    rows = rows && (weights.empty() || weightsHeld || RowsHold(t.weights, weights, n, w));
    for (std::size_t k = 0; rows && k < density.size(); ++k) {
        rows = density[k].empty() || densityHeld(k) ||
               (k < t.species.size() && RowsHold(t.species[k].coverage, density[k], n, w));
    }
    if (rows) return true;
    // Reached when the quick pass found no proof. A grid holding -0 where the window has 0 still
    // matches here, while a missing grid or a size that falls short is a mismatch.
    std::size_t j = 0;
    for (std::int32_t z = w.z0; z <= w.z1; ++z) {
        for (std::int32_t x = w.x0; x <= w.x1; ++x, ++j) {
            const std::size_t i = static_cast<std::size_t>(z) * static_cast<std::size_t>(n) +
                                  static_cast<std::size_t>(x);
            if (!heights.empty() &&
                (i >= t.heights.size() || j >= heights.size() || !(t.heights[i] == heights[j]))) {
                return false;
            }
            if (!weights.empty()) {
                if (i >= t.weights.size() || j >= weights.size()) return false;
                for (int c = 0; c < 4; ++c) {
                    if (!(t.weights[i][c] == weights[j][c])) return false;
                }
            }
            for (std::size_t k = 0; k < density.size(); ++k) {
                if (density[k].empty()) continue;
                if (k >= t.species.size() || i >= t.species[k].coverage.size() ||
                    j >= density[k].size() || !(t.species[k].coverage[i] == density[k][j])) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Automatic material weights at a grid sample. The terrain is centred on its origin, so with
// originX 0, width 100 and n = 5 the step is 25 and columns 0 to 4 lie at -50 to 50. It needs at
// least two samples per side, as the step divides by n - 1.
std::array<float, 4> AutoWeights(const core::Terrain& t, std::int32_t column, std::int32_t row) {
    const std::int32_t n = t.samples;
    const float x = (t.originX - t.width * 0.5f) +
                    (t.width / static_cast<float>(n - 1)) * static_cast<float>(column);
    const float z = (t.originZ - t.depth * 0.5f) +
                    (t.depth / static_cast<float>(n - 1)) * static_cast<float>(row);
    return t.AutoMaterial(x, z);
}

// Gives the terrain an explicit weight grid holding the automatic weights. The grid is built apart
// and assigned at the end, so the terrain's own weights do not change while AutoMaterial is being
// asked.
void FillAutoWeights(core::Terrain& t) {
    const std::int32_t n = t.samples;
    core::GridVector<std::array<float, 4>> weights;
    weights.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            weights[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(c)] = AutoWeights(t, c, r);
        }
    }
    t.weights.assign(std::move(weights));
}

}  // namespace

// Moves the scene to one side of the delta without checking its present state; Mismatches is the
// check, to be made beforehand. The optional holding terrain marks grids that already have the
// values: those sharing its storage are not written.
void ApplyDelta(core::Scene& scene, const SceneDelta& delta, bool forward,
                const core::Terrain* holding) {
    ApplyList(scene.objects, delta.objects, forward);
    ApplyList(scene.joints, delta.joints, forward);
    ApplyList(scene.waterfalls, delta.waterfalls, forward);
    ApplyList(scene.roads, delta.roads, forward);
    ApplyList(scene.regions, delta.regions, forward);
    ApplyBundles(scene, delta.scatter_bundles, forward);
    ApplyList(scene.buildings, delta.buildings, forward);
    // For the environment, physics and name, a set before side means the change is present, and
    // after must then be set too, since it is read without a test.
    if (delta.environment.before) {
        scene.environment = forward ? *delta.environment.after : *delta.environment.before;
    }
    if (delta.physics.before)
        scene.physics = forward ? *delta.physics.after : *delta.physics.before;
    if (delta.map_name.before)
        scene.name = forward ? *delta.map_name.after : *delta.map_name.before;
    ApplyTerrain(scene.terrain, delta, forward, holding);
    // Water bodies go through the element list because ApplyTerrain carries the scene's bodies
    // over untouched, even when it replaces the terrain.
    ApplyList(scene.terrain.bodies, delta.water_bodies, forward);
    // The next id never goes back, not even on undo. A scene at 14 with a delta of 10 before and
    // 11 after stays at 14.
    scene.nextId = std::max({scene.nextId, delta.next_id_before, delta.next_id_after});
}

// Lists what in the scene differs from one side of the delta, touching nothing. Before an undo the
// scene should still hold the after side, before a redo the before side. An empty result means
// every element the delta names is as expected.
std::vector<ElementRef> Mismatches(const core::Scene& scene, const SceneDelta& delta,
                                   bool expect_after, const core::Terrain* source) {
    std::vector<ElementRef> out;
    ListMismatches(scene.objects, delta.objects, expect_after, ElementKind::Object, SameObject,
                   out);
    ListMismatches(
        scene.joints, delta.joints, expect_after, ElementKind::Joint,
        [](const auto& a, const auto& b) { return a == b; }, out);
    ListMismatches(scene.terrain.bodies, delta.water_bodies, expect_after, ElementKind::WaterBody,
                   SameWater, out);
    ListMismatches(scene.waterfalls, delta.waterfalls, expect_after, ElementKind::Waterfall,
                   SameWaterfall, out);
    auto equal = [](const auto& a, const auto& b) { return a == b; };
    ListMismatches(scene.roads, delta.roads, expect_after, ElementKind::Road, equal, out);
    ListMismatches(scene.regions, delta.regions, expect_after, ElementKind::Region, equal, out);
    // The bundles are gathered from the whole scene, so this is done only when the delta has
    // scatter changes.
    if (!delta.scatter_bundles.empty()) {
        const std::vector<ScatterBundle> bundles = ScatterBundles(scene);
        ListMismatches(
            bundles, delta.scatter_bundles, expect_after, ElementKind::ScatterRule,
            [](const ScatterBundle& a, const ScatterBundle& b) {
                return a.rule == b.rule && a.instances == b.instances;
            },
            out);
    }
    ListMismatches(scene.buildings, delta.buildings, expect_after, ElementKind::Building, equal,
                   out);
    // These parts exist once per scene, so the reference carries only a kind and no id.
    auto single = [&](ElementKind kind) {
        ElementRef ref;
        ref.kind = kind;
        out.push_back(ref);
    };
    if (delta.environment.before &&
        !SameEnvironment(scene.environment,
                         expect_after ? *delta.environment.after : *delta.environment.before)) {
        single(ElementKind::Environment);
    }
    if (delta.physics.before) {
        const core::PhysicsSettings& e =
            expect_after ? *delta.physics.after : *delta.physics.before;
        const core::PhysicsSettings& p = scene.physics;
        if (!(p.gravity == e.gravity && p.velocityIterations == e.velocityIterations &&
              p.positionIterations == e.positionIterations && p.sleepSpeed == e.sleepSpeed &&
              p.sleepAngularSpeed == e.sleepAngularSpeed && p.sleepTicks == e.sleepTicks &&
              p.shockPasses == e.shockPasses && p.frictionMix == e.frictionMix &&
              p.restitutionMix == e.restitutionMix)) {
            single(ElementKind::Physics);
        }
    }
    if (delta.map_name.before &&
        scene.name != (expect_after ? *delta.map_name.after : *delta.map_name.before)) {
        single(ElementKind::MapName);
    }
    if (delta.settings_changed &&
        !SameSettings(expect_after ? delta.settings_after : delta.settings_before, scene.terrain)) {
        single(ElementKind::TerrainSettings);
    }
    // A replaced terrain is compared whole; otherwise only the window is. A window mismatch is
    // reported as the full rectangle, not as the samples that differ.
    if (delta.terrain_replaced) {
        if (!SameWholeTerrain(expect_after ? delta.terrain_after : delta.terrain_before,
                              scene.terrain)) {
            out.push_back(WholeTerrain());
        }
    } else if (!delta.samples.Empty() &&
               !WindowMatches(scene.terrain, delta.samples, expect_after, source)) {
        ElementRef ref;
        ref.kind = ElementKind::TerrainSamples;
        ref.x0 = delta.samples.x0;
        ref.z0 = delta.samples.z0;
        ref.x1 = delta.samples.x1;
        ref.z1 = delta.samples.z1;
        out.push_back(ref);
    }
    return out;
}

// A copy of the delta for a terrain whose grid starts elsewhere: dx and dz are counted in samples
// and added to the window. A window over x 10..20 with dx = -8 becomes 2..12. The other parts are
// copied unchanged, apart from the settings below.
SceneDelta TranslatedDelta(const SceneDelta& delta, std::int32_t dx, std::int32_t dz,
                           const core::Terrain& terrain) {
    SceneDelta copy = delta;
    if (!copy.samples.Empty()) {
        copy.samples.x0 += dx;
        copy.samples.x1 += dx;
        copy.samples.z0 += dz;
        copy.samples.z1 += dz;
    }
    if (copy.settings_changed) {
        // Both sides take their placement, bounds, skirt and plant cell size from the given
        // terrain, so applying the settings in either direction leaves these as they are there.
        for (core::Terrain* s : {&copy.settings_before, &copy.settings_after}) {
            s->originX = terrain.originX;
            s->originZ = terrain.originZ;
            s->bounded = terrain.bounded;
            s->boundsMinX = terrain.boundsMinX;
            s->boundsMinZ = terrain.boundsMinZ;
            s->boundsMaxX = terrain.boundsMaxX;
            s->boundsMaxZ = terrain.boundsMaxZ;
            s->skirt = terrain.skirt;
            s->skirtHeight = terrain.skirtHeight;
            s->plantCellSize = terrain.plantCellSize;
        }
    }
    return copy;
}

// Turns a whole-terrain replacement into a settings change plus the smallest rectangle that covers
// the differing samples. Returns false, with the delta untouched, when the two grids do not line
// up sample for sample; a delta that replaces no terrain is already fine.
bool ToSampleWindow(SceneDelta& delta) {
    if (!delta.terrain_replaced) return true;
    core::Terrain a = delta.terrain_before;
    core::Terrain b = delta.terrain_after;
    if (a.samples != b.samples || a.heights.size() != b.heights.size() || a.heights.empty() ||
        !(a.width == b.width) || !(a.depth == b.depth) || !(a.originX == b.originX) ||
        !(a.originZ == b.originZ) || a.species.size() != b.species.size()) {
        return false;
    }
    const std::int32_t n = a.samples;
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // When only one side has weights, the other gets the automatic ones, so that the layers can be
    // compared sample by sample. Missing coverage is likewise filled with zeros. This is why a and
    // b are copies.
    if (a.weights.empty() != b.weights.empty()) FillAutoWeights(a.weights.empty() ? a : b);
    for (std::size_t k = 0; k < a.species.size(); ++k) {
        auto& ca = a.species[k].coverage;
        auto& cb = b.species[k].coverage;
        if (ca.empty() != cb.empty())
            (ca.empty() ? ca : cb).assign(core::GridVector<float>(count, 0.0f));
    }
    // The rectangle starts inverted, so x1 >= x0 holds only once a sample has differed. With n =
    // 5, differences at indices 7 (x 2, z 1) and 16 (x 1, z 3) give x 1..2 and z 1..3.
    std::int32_t x0 = n, z0 = n, x1 = -1, z1 = -1;
    auto widen = [&](std::size_t i) {
        const std::int32_t x = static_cast<std::int32_t>(i % static_cast<std::size_t>(n));
        const std::int32_t z = static_cast<std::int32_t>(i / static_cast<std::size_t>(n));
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        z0 = std::min(z0, z);
        z1 = std::max(z1, z);
    };
    for (std::size_t i = 0; i < count && i < a.heights.size() && i < b.heights.size(); ++i) {
        if (!(a.heights[i] == b.heights[i])) widen(i);
    }
    for (std::size_t i = 0; i < a.weights.size() && i < b.weights.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            if (!(a.weights[i][c] == b.weights[i][c])) {
                widen(i);
                break;
            }
        }
    }
    for (std::size_t k = 0; k < a.species.size(); ++k) {
        const auto& ca = a.species[k].coverage;
        const auto& cb = b.species[k].coverage;
        for (std::size_t i = 0; i < ca.size() && i < cb.size(); ++i) {
            if (!(ca[i] == cb[i])) widen(i);
        }
    }
    const core::Terrain sa = Settings(a);
    const core::Terrain sb = Settings(b);
    delta.settings_changed = SettingsText(sa) != SettingsText(sb);
    if (delta.settings_changed) {
        delta.settings_before = sa;
        delta.settings_after = sb;
    }
    delta.terrain_replaced = false;
    delta.terrain_before = core::Terrain();
    delta.terrain_after = core::Terrain();
    // If no sample differs the window stays empty, and the delta may be left with a settings
    // change alone or with no terrain change at all.
    delta.samples = SampleWindow();
    if (x1 >= x0) {
        SampleWindow& w = delta.samples;
        w.x0 = x0;
        w.z0 = z0;
        w.x1 = x1;
        w.z1 = z1;
        CutSampleWindow(w, a, b, a.species.size());
    }
    return true;
}

// Creates the weight and coverage grids the window needs, with the same fill as ToSampleWindow:
// automatic weights and zero coverage. It has to run before Mismatches, which counts a missing
// grid as a difference, and before ApplyDelta, which would skip it.
void PrepareForDelta(core::Terrain& terrain, const SceneDelta& delta) {
    if (delta.samples.Empty() || terrain.heights.empty()) return;
    const std::size_t count =
        static_cast<std::size_t>(terrain.samples) * static_cast<std::size_t>(terrain.samples);
    if (terrain.weights.empty() &&
        (!delta.samples.weights_before.empty() || !delta.samples.weights_after.empty())) {
        FillAutoWeights(terrain);
    }
    for (std::size_t i = 0; i < terrain.species.size(); ++i) {
        // Either side carrying the layer is enough, so the preparation is the same for undo and
        // redo.
        const bool carried =
            (i < delta.samples.density_before.size() && !delta.samples.density_before[i].empty()) ||
            (i < delta.samples.density_after.size() && !delta.samples.density_after[i].empty());
        if (carried && terrain.species[i].coverage.empty()) {
            terrain.species[i].coverage.assign(core::GridVector<float>(count, 0.0f));
        }
    }
}

}  // namespace quorin::authoring
