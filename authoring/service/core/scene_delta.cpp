// Scene deltas: the model's operations and the diff. Element lists are matched
// by id through ordered maps, so a diff costs n log n in the elements and
// copies only the changed ones; terrain samples are not read at all when the
// two terrains' sample clocks show that nobody touched them.

#include "authoring/service/core/scene_delta.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <type_traits>

#include "authoring/service/core/scene_delta_internal.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring {

namespace {

bool SameJoint(const core::SceneJoint& a, const core::SceneJoint& b) { return a == b; }

// Compared field by field with ==, so a NaN counts as changed and 0 equals -0. A setting not
// listed here would change without entering the delta.
bool SamePhysics(const core::PhysicsSettings& a, const core::PhysicsSettings& b) {
    return a.gravity == b.gravity && a.velocityIterations == b.velocityIterations &&
           a.positionIterations == b.positionIterations && a.sleepSpeed == b.sleepSpeed &&
           a.sleepAngularSpeed == b.sleepAngularSpeed && a.sleepTicks == b.sleepTicks &&
           a.shockPasses == b.shockPasses && a.frictionMix == b.frictionMix &&
           a.restitutionMix == b.restitutionMix;
}

// Instances are compared in the order ScatterBundles gathered them, so the same instances in
// another order count as a change of the rule.
bool SameBundle(const ScatterBundle& a, const ScatterBundle& b) {
    return a.id == b.id && a.rule == b.rule && a.instances == b.instances;
}

// A repeated id fails the test as well: 3, 5, 5 is refused, because the parallel walk in DiffById
// needs each id once per list. Empty and one-element lists pass.
template <class T>
bool StrictlyAscending(const std::vector<T>& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (!(list[i - 1].id < list[i].id)) return false;
    }
    return true;
}

// Appends removed and changed elements in ascending id, then the created ones in ascending id.
// With ids 1, 2, 4 before and 2, 4, 7 after, where 2 was edited, `out` gets the removal of 1, the
// change of 2 and the creation of 7; 4 leaves no entry.
template <class T, class Same>
void DiffById(const std::vector<T>& before, const std::vector<T>& after,
              std::vector<Change<T>>& out, Same same) {
    // Lists kept in ascending id order, as ids are handed out, are matched by
    // walking both at once; the result is what the maps below give.
    if (StrictlyAscending(before) && StrictlyAscending(after)) {
        std::size_t i = 0, j = 0;
        // Creations are held back until the walk ends, because the map path lists them after all
        // removals and changes; both paths must give the same order.
        std::vector<Change<T>> created;
        while (i < before.size() || j < after.size()) {
            // The smaller id moves on alone: on the before side it has no partner, so it was
            // removed. The end of `after` is tested first, which keeps after[j] from being read
            // past the end.
            if (j == after.size() || (i < before.size() && before[i].id < after[j].id)) {
                out.push_back(Change<T>{before[i++], std::nullopt});
            } else if (i == before.size() || after[j].id < before[i].id) {
                created.push_back(Change<T>{std::nullopt, after[j++]});
            } else {
                if (!same(before[i], after[j])) out.push_back(Change<T>{before[i], after[j]});
                ++i;
                ++j;
            }
        }
        for (auto& c : created) out.push_back(std::move(c));
        return;
    }
    // The maps point into the two lists, which stay unchanged meanwhile. When an id repeats within
    // a list, its last element replaces the earlier ones, so a single change per id comes out.
    std::map<std::int32_t, const T*> old, fresh;
    for (const T& e : before) old[e.id] = &e;
    for (const T& e : after) fresh[e.id] = &e;
    for (const auto& [id, e] : old) {
        auto it = fresh.find(id);
        if (it == fresh.end()) {
            out.push_back(Change<T>{*e, std::nullopt});
        } else if (!same(*e, *it->second)) {
            out.push_back(Change<T>{*e, *it->second});
        }
    }
    for (const auto& [id, e] : fresh) {
        if (!old.count(id)) out.push_back(Change<T>{std::nullopt, *e});
    }
}

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

// Stricter than == for zeros, as 0 and -0 differ here, and looser for NaN, as two NaNs of equal
// bits are the same.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The terrain's parameters exactly equal, bit for bit: then their texts are too.
bool IdenticalSettings(const core::Terrain& a, const core::Terrain& b) {
    // Both arrays must name the same fields in the same order. A field missing from them would
    // pass as identical, and Diff would then skip the text comparison that could reveal its
    // change.
    const float fa[] = {a.width,      a.depth,         a.originX,      a.originZ,     a.boundsMinX,
                        a.boundsMinZ, a.boundsMaxX,    a.boundsMaxZ,   a.skirtHeight, a.minHeight,
                        a.maxHeight,  a.plantCellSize, a.plantDensity, a.plantScale,  a.plantSlope};
    const float fb[] = {b.width,      b.depth,         b.originX,      b.originZ,     b.boundsMinX,
                        b.boundsMinZ, b.boundsMaxX,    b.boundsMaxZ,   b.skirtHeight, b.minHeight,
                        b.maxHeight,  b.plantCellSize, b.plantDensity, b.plantScale,  b.plantSlope};
    for (std::size_t i = 0; i < std::size(fa); ++i) {
        if (!SameBits(fa[i], fb[i])) return false;
    }
    // The counts of layers and species are settled here, before the loops below index `b` by the
    // positions of `a`.
    if (a.legacyField != b.legacyField || a.samples != b.samples ||
        a.boundaryWalls != b.boundaryWalls || a.bounded != b.bounded || a.skirt != b.skirt ||
        a.seed != b.seed || a.layers.size() != b.layers.size() ||
        a.species.size() != b.species.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const auto& la = a.layers[i];
        const auto& lb = b.layers[i];
        if (la.name != lb.name || la.maps != lb.maps || la.r != lb.r || la.g != lb.g ||
            la.b != lb.b || la.role != lb.role || !SameBits(la.scale, lb.scale)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.species.size(); ++i) {
        const auto& sa = a.species[i];
        const auto& sb = b.species[i];
        const float va[] = {sa.size,         sa.spin,   sa.sizeVariation, sa.brightnessVariation,
                            sa.hueVariation, sa.density};
        const float vb[] = {sb.size,         sb.spin,   sb.sizeVariation, sb.brightnessVariation,
                            sb.hueVariation, sb.density};
        for (std::size_t k = 0; k < std::size(va); ++k) {
            if (!SameBits(va[k], vb[k])) return false;
        }
        if (sa.name != sb.name || sa.sheet != sb.sheet || sa.choice != sb.choice ||
            sa.margin != sb.margin || sa.model != sb.model) {
            return false;
        }
    }
    return true;
}

// The invariants the sample comparison relies on.
bool SampleListsSound(const core::Terrain& t) {
    // With a side of at most 2048 the product is at most 4,194,304 samples. Each grid must be
    // either empty or exactly that size, and weights and coverage may be filled only beside
    // heights; DiffSamples indexes the grids without further checks.
    if (t.samples < 2 || t.samples > 2048) return false;
    const std::size_t n2 =
        static_cast<std::size_t>(t.samples) * static_cast<std::size_t>(t.samples);
    const bool heights = !t.heights.empty();
    if (heights && t.heights.size() != n2) return false;
    if (!t.weights.empty() && (!heights || t.weights.size() != n2)) return false;
    for (const auto& s : t.species) {
        if (!s.coverage.empty() && (!heights || s.coverage.size() != n2)) return false;
    }
    return true;
}

// The window's samples of `grid`. Nobody reads them before an undo or a
// later check, so they are streamed past the caches, which keep the samples
// the difference compared and the sweep reads next.
template <class T>
core::WindowVector<T> Window(const core::SharedGrid<T>& grid, std::int32_t n,
                             const SampleWindow& w) {
    // The rows are copied as raw bytes, which is valid only for trivially copyable samples.
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t width = static_cast<std::size_t>(w.x1 - w.x0 + 1);
    const std::size_t rows = static_cast<std::size_t>(w.z1 - w.z0 + 1);
    core::WindowVector<T> out;
    out.resize(width * rows);
    const std::size_t side = static_cast<std::size_t>(n);
    // Points at the window's first row; x0 is added per row. On a grid of side 8, the window x
    // 3..5, z 2..4 starts at sample 2 * 8 + 3 = 19, and its second row is read from 27 and written
    // at position 3 of the packed copy.
    const T* from = grid.data() + static_cast<std::size_t>(w.z0) * side;
    for (std::size_t r = 0; r < rows; ++r) {
        core::StreamGridBytes(out.data() + r * width, from + r * side + w.x0, width * sizeof(T));
    }
    // Called once, after the last row and before the copy is handed out, rather than after each
    // row.
    core::FinishGridStreams();
    return out;
}

// Keeps both whole terrains where no common window can describe the change. The settings sides are
// emptied because the terrains already carry the parameters, and the water bodies are dropped
// because Diff records them by id. Callers come here before setting the sample window, so it stays
// empty.
void ReplaceTerrain(SceneDelta& delta, const core::Terrain& a, const core::Terrain& b) {
    delta.terrain_replaced = true;
    delta.terrain_before = a;
    delta.terrain_after = b;
    delta.terrain_before.bodies.clear();
    delta.terrain_after.bodies.clear();
    delta.settings_changed = false;
    delta.settings_before = core::Terrain();
    delta.settings_after = core::Terrain();
}

// Compares the sample grids. With `written`, `b` equals `a` bit for bit
// outside it and one of the two holds no NaN, so only its rows and columns
// can differ (a NaN is what otherwise makes an untouched sample count as
// changed) and samples of equal bytes hold no NaN either. `exact` is
// cleared when some sample outside the window differs in its bits without
// differing in value (0 and -0). With `swept` too, `b`'s listed samples are
// swept by the validity rules over the window as soon as it is known.
void DiffSamples(SceneDelta& delta, const core::Terrain& a, const core::Terrain& b,
                 const core::SampleBox* written, const core::SampleRows* reach, bool& exact,
                 core::SampleWindowSweep* swept) {
    // Grids of unexpected size cannot be indexed sample by sample, so the terrains are kept whole.
    // Clearing `exact` tells the caller not to treat the grids as equal outside a window.
    if (!SampleListsSound(a) || !SampleListsSound(b)) {
        ReplaceTerrain(delta, a, b);
        exact = false;
        return;
    }
    // The same nonzero clock owner at the same revision means that no sample was written between
    // the two, so the grids are not read. Owner 0 identifies nothing and falls through to the
    // comparison.
    if (a.clock.Owner() != 0 && a.clock.Owner() == b.clock.Owner() && a.revision == b.revision) {
        if (a.heights.size() != b.heights.size()) ReplaceTerrain(delta, a, b);
        return;
    }
    const std::size_t common = std::min(a.species.size(), b.species.size());
    // A window pairs samples by index, so both sides need the same side length, origin and plant
    // cell size, or index 100 would be another place on each side. A grid filled on one side only
    // has nothing to pair with either.
    bool replace = a.samples != b.samples || a.heights.size() != b.heights.size() ||
                   a.originX != b.originX || a.originZ != b.originZ ||
                   a.plantCellSize != b.plantCellSize || a.weights.empty() != b.weights.empty();
    for (std::size_t k = 0; !replace && k < common; ++k) {
        replace = a.species[k].coverage.empty() != b.species[k].coverage.empty();
    }
    // The window holds densities for the species both sides have. A species beyond those may come
    // or go without a replacement only if its coverage is empty; otherwise its samples would be
    // lost from the delta.
    const core::Terrain& more = a.species.size() > b.species.size() ? a : b;
    for (std::size_t k = common; !replace && k < more.species.size(); ++k) {
        replace = !more.species[k].coverage.empty();
    }
    if (replace) {
        ReplaceTerrain(delta, a, b);
        exact = false;
        return;
    }
    const std::int32_t n = a.samples;
    // The rows and the columns of each row that can differ.
    std::int32_t rowFirst = 0, rowLast = n - 1, columnFirst = 0, columnLast = n - 1;
    if (written != nullptr) {
        // The caller's box may reach past the grid, so it is clamped before it serves as an index
        // range.
        rowFirst = std::max(written->z0, 0);
        rowLast = std::min(written->z1, n - 1);
        columnFirst = std::max(written->x0, 0);
        columnLast = std::min(written->x1, n - 1);
        // A box with no column inside the grid must also give no rows, or the loop below would ask
        // for parts whose last column precedes the first.
        if (columnLast < columnFirst) rowLast = rowFirst - 1;
    }
    // Starts as an inverted box: the first changed row sets all four sides through min and max,
    // and a maxX still below minX at the end means nothing changed.
    std::int32_t minX = n, minZ = n, maxX = -1, maxZ = -1;
    // A row's changed columns widen the window once the row is done: a road
    // changes tens of thousands of samples, each of which would otherwise pay
    // for finding its own row and column again.
    auto widenRow = [&](std::int32_t z, std::size_t first, std::size_t last) {
        // The offsets count from columnFirst, not from the grid's edge. With columnFirst 10, a
        // part starting at column 14 whose third sample is the first to change passes 4 + 2 = 6,
        // which gives column 16.
        const std::int32_t x0 = columnFirst + static_cast<std::int32_t>(first);
        const std::int32_t x1 = columnFirst + static_cast<std::int32_t>(last);
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
    };
    // A run of samples whose bytes match and that holds no NaN (which never
    // equals itself; with `written` a run of matching bytes holds none) is
    // passed over whole: first the row (or, with `reach`, each of its
    // stretches the writer could reach), then, in a part that differs, each
    // stretch of 64; the rest goes sample by sample.
    auto sweep = [&](const auto* pa, const auto* pb) {
        using Sample = std::remove_cv_t<std::remove_pointer_t<decltype(pa)>>;
        // One float for a height or a coverage sample and four for a weights sample, so the same
        // sweep serves all the grids.
        constexpr std::size_t floats = sizeof(Sample) / sizeof(float);
        constexpr std::size_t stretch = 64;
        const std::size_t row = static_cast<std::size_t>(n);
        const bool nanFree = written != nullptr;
        // Scanning one side for NaN is enough, since it runs only after the bytes of both proved
        // equal.
        const auto alike = [nanFree](const Sample* ra, const Sample* rb, std::size_t count) {
            return std::memcmp(ra, rb, count * sizeof(Sample)) == 0 &&
                   (nanFree || !HoldsNan(reinterpret_cast<const float*>(ra), floats * count));
        };
        // Columns first..last of row z; widens the window by what changed.
        const auto part = [&](std::int32_t z, std::int32_t first, std::int32_t last) {
            const std::size_t start =
                static_cast<std::size_t>(z) * row + static_cast<std::size_t>(first);
            const std::size_t length = static_cast<std::size_t>(last - first + 1);
            const Sample* ra = pa + start;
            const Sample* rb = pb + start;
            // Past this point, with `written`, at least one sample of the part differs in its
            // bits; the two unbounded searches below depend on that.
            if (alike(ra, rb, length)) return;
            // A changedFirst equal to the length stands for no change found, as valid positions
            // end at length - 1.
            std::size_t changedFirst = length, changedLast = 0;
            if (nanFree) {
                // Samples of equal bits are equal here, and samples of unequal
                // bits differ unless some float holds 0 on one side and -0 on
                // the other. One plain pass over the part's bits tells whether
                // such a pair is there; without one, the changed samples are
                // those whose bits differ (the part holds one, as it is not
                // alike), found from each end: a road's corridor changes
                // nearly every sample of its parts, so both searches end at once.
                const float* partA = reinterpret_cast<const float*>(ra);
                const float* partB = reinterpret_cast<const float*>(rb);
                std::uint32_t signedZeros = 0;
                for (std::size_t i = 0; i < length * floats; ++i) {
                    const std::uint32_t ba = std::bit_cast<std::uint32_t>(partA[i]);
                    const std::uint32_t bb = std::bit_cast<std::uint32_t>(partB[i]);
                    // The first test finds floats that differ in the sign bit alone, the second
                    // keeps those whose other bits are all zero. 0 and -0 pass both; 1 and -1
                    // differ only in sign too, but 0x3F800000 shifted left is 0x7F000000, so they
                    // are not flagged. The plain & avoids a branch per float.
                    signedZeros |= static_cast<std::uint32_t>((ba ^ bb) == 0x80000000u) &
                                   static_cast<std::uint32_t>((ba << 1) == 0);
                }
                if (signedZeros == 0) {
                    const auto bitsDiffer = [&](std::size_t k) {
                        return std::memcmp(ra + k, rb + k, sizeof(Sample)) != 0;
                    };
                    // No bound is needed: the part is known to hold a sample of unequal bits, so
                    // each search stops at it at the latest, and changedFirst cannot pass
                    // changedLast.
                    changedFirst = 0;
                    while (!bitsDiffer(changedFirst)) ++changedFirst;
                    changedLast = length - 1;
                    while (!bitsDiffer(changedLast)) --changedLast;
                    // `exact` stays as it was, because without a signed-zero pair each difference
                    // in bits is also a difference in value.
                    widenRow(z, static_cast<std::size_t>(first - columnFirst) + changedFirst,
                             static_cast<std::size_t>(first - columnFirst) + changedLast);
                    return;
                }
                // Told apart sample by sample, in one pass without branches
                // on their floats.
                bool bitsOnly = false;
                for (std::size_t k = 0; k < length; ++k) {
                    const float* fa = reinterpret_cast<const float*>(ra + k);
                    const float* fb = reinterpret_cast<const float*>(rb + k);
                    bool differs = false;
                    std::uint32_t bits = 0;
                    for (std::size_t c = 0; c < floats; ++c) {
                        // Value and bits are gathered over the whole sample, since one changed
                        // float makes all of it changed. Weights going from (0, 1, 0, 0) to (-0,
                        // 1, 0, 0) do not differ in value but leave a nonzero `bits`; if the
                        // second float also became 0.5, the sample would count as changed.
                        differs |= fa[c] != fb[c];
                        bits |= std::bit_cast<std::uint32_t>(fa[c]) ^
                                std::bit_cast<std::uint32_t>(fb[c]);
                    }
                    if (differs) {
                        if (changedFirst == length) changedFirst = k;
                        changedLast = k;
                    }
                    bitsOnly |= !differs && bits != 0;
                }
                // The final window is not known yet, so such a sample clears `exact` wherever it
                // lies, even if a later row or grid widens the window over it. That errs on the
                // careful side: TakeDraftGrids then declines the draft's grids and the merge
                // writes the window instead.
                if (bitsOnly) exact = false;
                // The part may hold nothing but signed-zero differences, and then it must not
                // widen the window.
                if (changedFirst < length) {
                    widenRow(z, static_cast<std::size_t>(first - columnFirst) + changedFirst,
                             static_cast<std::size_t>(first - columnFirst) + changedLast);
                }
                return;
            }
            for (std::size_t k = 0; k < length; ++k) {
                // Only at multiples of 64 is a whole stretch tested; in one that differs, its
                // samples are compared singly. A part of 150 samples has stretches starting at 0,
                // 64 and 128, the last of 22 samples.
                if (k % stretch == 0) {
                    const std::size_t run = std::min(stretch, length - k);
                    if (alike(ra + k, rb + k, run)) {
                        // The loop's own increment supplies the last step: a matching stretch at
                        // 64 moves k to 127, and the next round starts at 128.
                        k += run - 1;
                        continue;
                    }
                }
                const float* fa = reinterpret_cast<const float*>(ra + k);
                const float* fb = reinterpret_cast<const float*>(rb + k);
                // `same` follows ==, so a NaN makes its sample changed even where both sides hold
                // equal bits. `bits` is consulted only for samples of equal value, to notice 0
                // against -0.
                bool same = true;
                bool bits = true;
                for (std::size_t c = 0; c < floats; ++c) {
                    same = same && fa[c] == fb[c];
                    bits = bits && std::bit_cast<std::uint32_t>(fa[c]) ==
                                       std::bit_cast<std::uint32_t>(fb[c]);
                }
                if (!same) {
                    changedFirst = std::min(changedFirst, k);
                    changedLast = k;
                } else if (!bits) {
                    exact = false;
                }
            }
            if (changedFirst < length) {
                widenRow(z, static_cast<std::size_t>(first - columnFirst) + changedFirst,
                         static_cast<std::size_t>(first - columnFirst) + changedLast);
            }
        };
        // Without a `reach`, the default row list serves, so that the loop below has one form for
        // both cases.
        const core::SampleRows every;
        const core::SampleRows& listed = reach != nullptr ? *reach : every;
        for (std::int32_t z = rowFirst; z <= rowLast; ++z) {
            listed.ForEachPart(
                z, columnFirst, columnLast,
                [&](std::int32_t first, std::int32_t last) { part(z, first, last); });
        }
    };
    // All grids widen the same window. Heights changed over columns 10..20 and weights over 15..30
    // give one window of columns 10..30, from which each filled grid is later cut, changed or not.
    if (!a.heights.empty()) sweep(a.heights.data(), b.heights.data());
    if (!a.weights.empty()) sweep(a.weights.data(), b.weights.data());
    for (std::size_t s = 0; s < common; ++s) {
        const auto& ca = a.species[s].coverage;
        if (!ca.empty()) sweep(ca.data(), b.species[s].coverage.data());
    }
    // Nothing differs in value: the delta's window stays empty and `swept` is left as the caller
    // passed it.
    if (maxX < minX) return;
    SampleWindow& w = delta.samples;
    w.x0 = minX;
    w.z0 = minZ;
    w.x1 = maxX;
    w.z1 = maxZ;
    // Before the windows are copied, which would push the samples just
    // compared out of this core's caches.
    if (swept != nullptr && written != nullptr) {
        // Only the listed samples of `b` are swept. The others repeat `a`, so the answer stands
        // for the whole window only when the caller already knows that the samples of `a` pass, as
        // the road bake checks before it starts.
        const core::SampleRows every;
        *swept = core::SweepSampleRows(b, {w.x0, w.z0, w.x1, w.z1}, reach ? *reach : every);
    }
    // Reads the window's corners from `w`, so they must be set by now.
    CutSampleWindow(w, a, b, common);
}

}  // namespace

// Fills the before side from `a` and the after side from `b`. The corners of `w` must lie inside
// the grids, both terrains must have the same side and the same grids filled, as only `a` is asked
// whether a grid is empty, and `species` must not exceed either list.
void CutSampleWindow(SampleWindow& w, const core::Terrain& a, const core::Terrain& b,
                     std::size_t species) {
    const std::int32_t n = a.samples;
    if (!a.heights.empty()) {
        w.heights_before = Window(a.heights, n, w);
        w.heights_after = Window(b.heights, n, w);
    }
    if (!a.weights.empty()) {
        w.weights_before = Window(a.weights, n, w);
        w.weights_after = Window(b.weights, n, w);
    }
    // One slot per species, kept empty for a species without coverage, so a position in these
    // lists remains the species' index.
    w.density_before.resize(species);
    w.density_after.resize(species);
    for (std::size_t s = 0; s < species; ++s) {
        if (a.species[s].coverage.empty()) continue;
        w.density_before[s] = Window(a.species[s].coverage, n, w);
        w.density_after[s] = Window(b.species[s].coverage, n, w);
    }
}

// Gives the terrain's parameters without its heights and coverage, so that two of them can be
// compared or stored without the cost of the grids.
core::Terrain Settings(const core::Terrain& terrain) {
    core::Terrain s;
    // Assigns only the base part of the terrain. The members that Terrain adds are copied one by
    // one below, so a new parameter there has to be added to this list, or its change would be
    // missing from the stored settings.
    static_cast<core::TerrainHeightfield&>(s) = terrain;
    s.heights.clear();
    s.revision = 0;
    s.clock = core::RevisionClock();
    s.layers = terrain.layers;
    s.species = terrain.species;
    for (auto& species : s.species) species.coverage.clear();
    s.plantCellSize = terrain.plantCellSize;
    s.plantDensity = terrain.plantDensity;
    s.plantScale = terrain.plantScale;
    s.plantSlope = terrain.plantSlope;
    s.seed = terrain.seed;
    return s;
}

// The terrain is placed in an otherwise default scene, so two of these texts can differ only
// through the terrain. The water bodies are removed because they are compared by id on their own.
std::string SettingsText(const core::Terrain& terrain) {
    core::Scene scene;
    scene.terrain = terrain;
    scene.terrain.bodies.clear();
    return core::SceneOutlineText(scene);
}

// The bitwise test answers the common case without building text. When it fails the texts decide,
// so parameters whose bits differ but which are written alike count as the same.
bool SameSettings(const core::Terrain& a, const core::Terrain& b) {
    return IdenticalSettings(a, b) || SettingsText(Settings(a)) == SettingsText(Settings(b));
}

ElementRef WholeTerrain() {
    ElementRef ref;
    ref.kind = ElementKind::TerrainSamples;
    // 1073741824 is 2 to the 30th, far above the largest sample index of 2047, so the reference
    // reaches past the end of the largest grid in both directions.
    ref.x1 = ref.z1 = 1073741824;
    return ref;
}

bool ElementRef::Overlaps(const ElementRef& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case ElementKind::TerrainSamples:
            // The corners are inclusive and both axes must meet: columns 0..10 and 10..20 share
            // column 10 and overlap if their rows do too, whereas 0..9 and 10..20 do not.
            return other.x1 >= x0 && x1 >= other.x0 && other.z1 >= z0 && z1 >= other.z0;
        case ElementKind::Object:
        case ElementKind::Joint:
        case ElementKind::WaterBody:
        case ElementKind::Waterfall:
        case ElementKind::Road:
        case ElementKind::Region:
        case ElementKind::ScatterRule:
        case ElementKind::Building:
            return id == other.id;
        // The remaining kinds exist once per scene, so an equal kind already means the same
        // element.
        default:
            return true;
    }
}

// Names the element in the language of the service's messages; StartDraftJob lists these texts in
// the details of a conflict.
std::string ElementRef::Text() const {
    switch (kind) {
        case ElementKind::Object:
            return "objeto " + DecimalText(id);
        case ElementKind::Joint:
            return "junta " + DecimalText(id);
        case ElementKind::WaterBody:
            return "corpo d'agua " + DecimalText(id);
        case ElementKind::Waterfall:
            return "cachoeira " + DecimalText(id);
        case ElementKind::Environment:
            return "ambiente";
        case ElementKind::Physics:
            return "fisica do mundo";
        case ElementKind::MapName:
            return "nome do mapa";
        case ElementKind::TerrainSettings:
            return "parametros do relevo";
        case ElementKind::TerrainSamples:
            return "amostras do relevo [" + DecimalText(x0) + ".." + DecimalText(x1) + "] x [" +
                   DecimalText(z0) + ".." + DecimalText(z1) + "]";
        case ElementKind::Road:
            return "estrada " + DecimalText(id);
        case ElementKind::Region:
            return "regiao " + DecimalText(id);
        case ElementKind::ScatterRule:
            return "regra de distribuicao " + DecimalText(id);
        case ElementKind::Building:
            return "construcao " + DecimalText(id);
    }
    return "?";
}

bool SameObject(const core::SceneObject& a, const core::SceneObject& b) {
    return core::IdenticalObjects(a, b);
}

// The negated == makes a NaN count as a change. Outline points and nodes are compared by position,
// so the same outline begun at another corner is a change too.
bool SameWater(const core::WaterBody& a, const core::WaterBody& b) {
    if (a.id != b.id || a.name != b.name || a.kind != b.kind || a.enabled != b.enabled ||
        !(a.level == b.level) || a.outline.size() != b.outline.size() ||
        a.nodes.size() != b.nodes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.outline.size(); ++i) {
        if (!(a.outline[i].x == b.outline[i].x) || !(a.outline[i].z == b.outline[i].z)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const auto& p = a.nodes[i];
        const auto& q = b.nodes[i];
        if (!(p.x == q.x) || !(p.z == q.z) || !(p.width == q.width) || !(p.level == q.level)) {
            return false;
        }
    }
    return a.flow == b.flow && a.swellHeight == b.swellHeight && a.swellPeriod == b.swellPeriod &&
           a.swellDirection == b.swellDirection && a.style == b.style && a.maps == b.maps &&
           a.textureScale == b.textureScale && a.clarity == b.clarity && a.waves == b.waves &&
           a.speed == b.speed && a.foam == b.foam;
}

bool SameWaterfall(const core::Waterfall& a, const core::Waterfall& b) {
    return a.id == b.id && a.enabled == b.enabled && a.from == b.from && a.to == b.to &&
           a.x == b.x && a.y == b.y && a.z == b.z && a.yaw == b.yaw && a.width == b.width &&
           a.flow == b.flow && a.foam == b.foam && a.mist == b.mist;
}

// Each field is named by hand, and a new one must be added here: when this returns true, Diff
// records no environment change at all.
bool SameEnvironment(const core::Environment& a, const core::Environment& b) {
    const auto& ha = a.haze;
    const auto& hb = b.haze;
    return a.hour == b.hour && a.sunIntensity == b.sunIntensity &&
           a.sunDirection == b.sunDirection && a.atmosphere == b.atmosphere && a.fog == b.fog &&
           a.fogHeight == b.fogHeight && a.rain == b.rain && a.moonPhase == b.moonPhase &&
           a.skybox == b.skybox && a.skyboxRotation == b.skyboxRotation &&
           a.skyboxExposure == b.skyboxExposure && a.thunder == b.thunder &&
           a.windStrength == b.windStrength && a.windDirection == b.windDirection &&
           a.sunTemperature == b.sunTemperature && a.ambientLight == b.ambientLight &&
           a.lighting_model == b.lighting_model && a.exposure_ev == b.exposure_ev &&
           a.tone == b.tone && a.ao_strength == b.ao_strength && a.ao_radius == b.ao_radius &&
           a.ground_bounce == b.ground_bounce && ha.legacy == hb.legacy &&
           ha.density == hb.density && ha.aerial == hb.aerial && ha.sun_scatter == hb.sun_scatter &&
           ha.colorSource == hb.colorSource && ha.fixed_color == hb.fixed_color;
}

// The single elements are tested through `before` alone, which works because Diff fills both sides
// together. The next ids are not consulted, so a delta that merely moved the id counter is empty,
// and a job ending with it reports that nothing changed.
bool SceneDelta::Empty() const {
    return objects.empty() && joints.empty() && water_bodies.empty() && waterfalls.empty() &&
           roads.empty() && regions.empty() && scatter_bundles.empty() && buildings.empty() &&
           !environment.before && !physics.before && !map_name.before && !settings_changed &&
           samples.Empty() && !terrain_replaced;
}

// An estimate rather than an exact size: the memory behind names and other strings is not added.
// Kinds without counted inner lists are charged two sides per change, even for a creation or
// removal, so three created objects count as six.
std::uint64_t SceneDelta::Bytes() const {
    std::uint64_t bytes = sizeof(SceneDelta);
    bytes += objects.size() * 2 * sizeof(core::SceneObject);
    bytes += joints.size() * 2 * sizeof(core::SceneJoint);
    bytes += waterfalls.size() * 2 * sizeof(core::Waterfall);
    bytes += buildings.size() * 2 * sizeof(core::SceneBuilding);
    // These kinds own lists of varying length, so each side that is present is measured with its
    // points, nodes or instances.
    auto sides = [&](const auto& list, auto size) {
        for (const auto& change : list) {
            if (change.before) bytes += size(*change.before);
            if (change.after) bytes += size(*change.after);
        }
    };
    sides(water_bodies, [](const core::WaterBody& w) {
        return sizeof(core::WaterBody) + w.outline.size() * sizeof(core::WaterPoint) +
               w.nodes.size() * sizeof(core::WaterBody::Node);
    });
    sides(roads, [](const core::SceneRoad& r) {
        return sizeof(core::SceneRoad) + r.nodes.size() * sizeof(core::RoadNode);
    });
    sides(regions, [](const core::SceneRegion& r) {
        return sizeof(core::SceneRegion) + r.polygon.size() * sizeof(core::FeaturePoint);
    });
    sides(scatter_bundles, [](const ScatterBundle& b) {
        return sizeof(ScatterBundle) + b.instances.size() * sizeof(core::SceneScattered);
    });
    // The windows can outweigh the rest. One of 100 by 50 samples holds 5000 per side, which makes
    // 40,000 bytes of heights and 160,000 of weights over both sides.
    bytes += (samples.heights_before.size() + samples.heights_after.size()) * sizeof(float);
    bytes += (samples.weights_before.size() + samples.weights_after.size()) *
             sizeof(std::array<float, 4>);
    for (const auto& d : samples.density_before) bytes += d.size() * sizeof(float);
    for (const auto& d : samples.density_after) bytes += d.size() * sizeof(float);
    if (terrain_replaced) {
        for (const core::Terrain* t : {&terrain_before, &terrain_after}) {
            bytes += t->heights.size() * sizeof(float);
            bytes += t->weights.size() * sizeof(std::array<float, 4>);
            for (const auto& s : t->species) bytes += s.coverage.size() * sizeof(float);
        }
    }
    return bytes;
}

// Gives the references that the job merge passes to the history to find changes made meanwhile.
// Created and removed elements are included along with changed ones.
std::vector<ElementRef> SceneDelta::Touched() const {
    std::vector<ElementRef> refs;
    auto list = [&](const auto& changes, ElementKind kind) {
        for (const auto& c : changes) {
            ElementRef ref;
            ref.kind = kind;
            ref.id = KeyOf(c);
            refs.push_back(ref);
        }
    };
    list(objects, ElementKind::Object);
    list(joints, ElementKind::Joint);
    list(water_bodies, ElementKind::WaterBody);
    list(waterfalls, ElementKind::Waterfall);
    list(roads, ElementKind::Road);
    list(regions, ElementKind::Region);
    // Scattered instances have no reference of their own; a change to them shows up as their
    // rule's id.
    list(scatter_bundles, ElementKind::ScatterRule);
    list(buildings, ElementKind::Building);
    auto single = [&](bool present, ElementKind kind) {
        if (!present) return;
        ElementRef ref;
        ref.kind = kind;
        refs.push_back(ref);
    };
    single(environment.before.has_value(), ElementKind::Environment);
    single(physics.before.has_value(), ElementKind::Physics);
    single(map_name.before.has_value(), ElementKind::MapName);
    // A replaced terrain has its settings flag cleared but still carries other parameters, so it
    // must touch the settings as well as the samples.
    single(settings_changed || terrain_replaced, ElementKind::TerrainSettings);
    if (terrain_replaced) {
        refs.push_back(WholeTerrain());
    } else if (!samples.Empty()) {
        ElementRef ref;
        ref.kind = ElementKind::TerrainSamples;
        ref.x0 = samples.x0;
        ref.z0 = samples.z0;
        ref.x1 = samples.x1;
        ref.z1 = samples.z1;
        refs.push_back(ref);
    }
    return refs;
}

// Builds the label a job's step receives when it came without one. Two created objects, one
// changed object and one road give "Criar 2 objetos, alterar 1 objeto e estrada": objects are
// counted by what happened to them, other kinds are just named.
std::string SceneDelta::Describe() const {
    std::vector<std::string> parts;
    std::size_t created = 0, removed = 0, changed = 0;
    for (const auto& c : objects) {
        if (!c.before) {
            ++created;
        } else if (!c.after) {
            ++removed;
        } else {
            ++changed;
        }
    }
    auto count = [&](const char* verb, std::size_t n) {
        if (n != 0)
            parts.push_back(verb + DecimalText(static_cast<std::int64_t>(n)) +
                            (n == 1 ? " objeto" : " objetos"));
    };
    count("criar ", created);
    count("excluir ", removed);
    count("alterar ", changed);
    auto add = [&](bool when, const char* text) {
        if (when) parts.push_back(text);
    };
    auto number = [&](std::size_t n, const char* one, const char* many) {
        if (n != 0) parts.push_back(n == 1 ? one : many);
    };
    add(!water_bodies.empty(), "agua");
    add(!waterfalls.empty(), "cachoeiras");
    add(!joints.empty(), "juntas");
    number(roads.size(), "estrada", "estradas");
    number(regions.size(), "regiao", "regioes");
    add(!scatter_bundles.empty(), "distribuicao");
    number(buildings.size(), "construcao", "construcoes");
    add(environment.before.has_value(), "ambiente");
    add(physics.before.has_value(), "fisica");
    add(map_name.before.has_value(), "nome");
    add(settings_changed || terrain_replaced, "parametros do relevo");
    add(terrain_replaced || !samples.Empty(), "relevo");
    if (parts.empty()) return "sem mudanca";
    std::string label = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // The last part is joined with " e " and those before it with a comma; with two parts,
        // only " e " appears.
        label += (i + 1 == parts.size() ? " e " : ", ") + parts[i];
    }
    if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

// Joins each rule with its instances so that both are compared and stored as one element. A rule
// without instances still gets a bundle, and the instances keep the scene's order. The whole
// instance list is walked once per rule.
std::vector<ScatterBundle> ScatterBundles(const core::Scene& scene) {
    std::vector<ScatterBundle> bundles;
    bundles.reserve(scene.scatters.size());
    for (const core::SceneScatter& rule : scene.scatters) {
        ScatterBundle bundle{rule.id, rule, {}};
        for (const core::SceneScattered& s : scene.scattered) {
            if (s.rule == rule.id) bundle.instances.push_back(s);
        }
        bundles.push_back(std::move(bundle));
    }
    return bundles;
}

// Compares all samples, with no assumption about where they were written, and drops `exact`, which
// matters only to a caller that wants to reuse the grids.
SceneDelta Diff(const core::Scene& before, const core::Scene& after) {
    bool exact = true;
    return Diff(before, after, nullptr, exact);
}

// A `written` box is the caller's promise that the samples outside it are bit for bit the same and
// that one side holds no NaN. The promise is not checked here: a sample changed outside the box
// would be left out of the delta.
SceneDelta Diff(const core::Scene& before, const core::Scene& after, const core::SampleBox* written,
                bool& exact, const core::SampleRows* reach, core::SampleWindowSweep* swept) {
    exact = true;
    SceneDelta delta;
    delta.next_id_before = before.nextId;
    delta.next_id_after = after.nextId;
    DiffById(before.objects, after.objects, delta.objects, SameObject);
    DiffById(before.joints, after.joints, delta.joints, SameJoint);
    DiffById(before.terrain.bodies, after.terrain.bodies, delta.water_bodies, SameWater);
    DiffById(before.waterfalls, after.waterfalls, delta.waterfalls, SameWaterfall);
    auto equal = [](const auto& a, const auto& b) { return a == b; };
    DiffById(before.roads, after.roads, delta.roads, equal);
    DiffById(before.regions, after.regions, delta.regions, equal);
    // The bundles copy rules and instances, so they are not built when neither scene has a rule.
    if (!before.scatters.empty() || !after.scatters.empty()) {
        DiffById(ScatterBundles(before), ScatterBundles(after), delta.scatter_bundles, SameBundle);
    }
    DiffById(before.buildings, after.buildings, delta.buildings, equal);
    if (!SameEnvironment(before.environment, after.environment)) {
        // Both sides are set at once; Empty and Touched look only at `before` and rely on this.
        delta.environment = {before.environment, after.environment};
    }
    if (!SamePhysics(before.physics, after.physics))
        delta.physics = {before.physics, after.physics};
    if (before.name != after.name) delta.map_name = {before.name, after.name};
    if (!IdenticalSettings(before.terrain, after.terrain)) {
        // Bits that differ do not settle it: the reduced settings are written as text, and only
        // unequal texts make a change. The two copies are then moved into the delta, so they are
        // not built twice.
        core::Terrain sa = Settings(before.terrain);
        core::Terrain sb = Settings(after.terrain);
        if (SettingsText(sa) != SettingsText(sb)) {
            delta.settings_changed = true;
            delta.settings_before = std::move(sa);
            delta.settings_after = std::move(sb);
        }
    }
    // Has to follow the settings comparison, because a replaced terrain clears the settings
    // recorded above. `reach` is passed on only together with `written`; without that promise,
    // samples outside the listed columns might have changed and would be skipped.
    DiffSamples(delta, before.terrain, after.terrain, written, written != nullptr ? reach : nullptr,
                exact, swept);
    return delta;
}

}  // namespace quorin::authoring
