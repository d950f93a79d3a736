#pragma once
// Whether a scene may be committed, saved or stored, and the record-level
// checks it is built from, with the clean-ups that keep references intact.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/scene/object_pose.h"
#include "core/scene/scene.h"

namespace quorin::core {

// The whole-scene test.
bool Valid(const Scene& scene);

// Inclusive sample columns x0..x1 and rows z0..z1 of a terrain's grids.
struct SampleBox {
    std::int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
};

// Whether every sample of the terrain's height, weight and coverage grids
// passes the per-sample rules of validity (so every one is finite), each grid
// being of samples^2 values. Remembered per thread as Valid's sweeps are.
bool SamplesPass(const Terrain& terrain);
// For a terrain whose grids hold `base`'s values outside `box` (the caller
// guarantees it): where this thread remembers that a grid of `base` passes
// under the same limits, sweeps only the box of `terrain`'s grid and remembers
// the answer a whole sweep would give, so the next Valid of `terrain` on this
// thread does not sweep that grid. Changes no answer, only what it costs.
void RememberSampleWindow(const Terrain& terrain, const Terrain& base, SampleBox box);

// The per-sample rules swept over a box of one terrain's grids, on any thread,
// for a RememberSampleWindow that runs later on another: an authoring job
// sweeps its draft's window on the worker, where the samples it just wrote
// are still near, and the merge on the main thread then remembers the answer
// without reading the window again. Each answer names its grid by storage and
// the limits it was swept under, and is used only for that very grid.
struct SampleWindowSweep {
    struct Answer {
        const void* storage = nullptr;
        std::uint64_t key = 0;
        bool ok = false;
    };
    SampleBox box;
    Answer heights, weights;
    std::vector<Answer> coverage;
};
SampleWindowSweep SweepSampleWindow(const Terrain& terrain, SampleBox box);
// The stretches of 64 columns of each row that can hold samples other than a
// base's, in every grid: bit s of stretches[i] stands for columns 64 s to
// 64 s + 63 of row z0 + i (grids of at most 2048 columns); a row past the
// list may differ anywhere. A writer that knows its columns more closely
// lists them too, as runs: a road's corridor crosses a stretch in a few of
// its columns, and a difference or a sweep that read whole stretches read
// several times the samples the road wrote.
struct SampleRows {
    struct Span {
        std::int32_t first = 0, last = -1;
    };
    static constexpr std::int32_t Stretch = 64;
    std::int32_t z0 = 0;
    std::vector<std::uint32_t> stretches;
    // Empty, or one entry more than `stretches`: row z0 + i can then differ
    // only in the runs spans[starts[i]] .. spans[starts[i + 1] - 1], in
    // ascending order with columns between them, all inside its listed stretches.
    std::vector<std::uint32_t> starts{};
    std::vector<Span> spans{};

    std::uint32_t Row(std::int32_t z) const {
        const std::int64_t i = static_cast<std::int64_t>(z) - z0;
        return i >= 0 && i < static_cast<std::int64_t>(stretches.size())
                   ? stretches[static_cast<std::size_t>(i)]
                   : ~std::uint32_t{0};
    }
    // Calls part(first, last) for each run of listed columns of row z (its
    // spans when there are, else its runs of listed stretches), clipped to
    // the columns x0..x1: a row that is not listed is one part.
    template <class Part>
    void ForEachPart(std::int32_t z, std::int32_t x0, std::int32_t x1, Part&& part) const {
        const std::int64_t i = static_cast<std::int64_t>(z) - z0;
        if (i >= 0 && i + 1 < static_cast<std::int64_t>(starts.size())) {
            const std::size_t end = starts[static_cast<std::size_t>(i) + 1];
            for (std::size_t k = starts[static_cast<std::size_t>(i)]; k < end; ++k) {
                const std::int32_t first = std::max(x0, spans[k].first);
                const std::int32_t last = std::min(x1, spans[k].last);
                if (first <= last) part(first, last);
            }
            return;
        }
        std::uint32_t mask = Row(z);
        while (mask != 0) {
            const int s = std::countr_zero(mask);
            const int run = std::countr_one(mask >> s);
            const std::int32_t first = std::max(x0, s * Stretch);
            const std::int32_t last = std::min(x1, (s + run) * Stretch - 1);
            if (first <= last) part(first, last);
            mask = run + s >= 32 ? 0u : mask & (~std::uint32_t{0} << (s + run));
        }
    }
};
// As SweepSampleWindow, for a terrain whose samples outside `rows` equal
// those of a base every sample of which passes under the same limits (the
// caller's promise): the box passes exactly when its samples in the listed
// columns do, so only those are read.
SampleWindowSweep SweepSampleRows(const Terrain& terrain, SampleBox box, const SampleRows& rows);
// As above, taking a grid's answer from `swept` when that grid is the one
// swept there, over the same box and under the same limits.
void RememberSampleWindow(const Terrain& terrain, const Terrain& base, SampleBox box,
                          const SampleWindowSweep& swept);

// First problem of one object's own values as a fixed sentence; null when none.
const char* ObjectShapeProblem(const SceneObject& object);
bool ValidObjectShape(const SceneObject& object);
// Shape, and for a root its x and z inside the play area.
bool ValidObject(const SceneObject& object, const Terrain& terrain);
// Not its own parent, a computable world pose, and a world x and z in the play area.
bool ValidPlacement(const Scene& scene, const SceneObject& object,
                    const ObjectIndex* index = nullptr);
// Empty when acceptable, else one sentence naming the object and its first problem.
std::string ObjectProblem(const Scene& scene, const SceneObject& object,
                          const ObjectIndex* index = nullptr);

// Objects allowed in the scene, from its own limit and its terrain.
int EffectiveObjectLimit(const Scene& scene);
// At most 96 bytes of a-z, 0-9, "." and "_", without ".."; empty passes.
bool ValidFileName(const std::string& name);

// Drops joints whose objects are gone or lost their bodies; returns how many.
int RemoveDanglingJoints(Scene& scene);
// Clears waterfall links to missing water bodies; returns how many.
int RemoveDanglingWaterLinks(Scene& scene);
// Copies of the scene's joints whose object A is one of the given objects.
std::vector<SceneJoint> JointsOf(const Scene& scene, const std::vector<SceneObject>& objects);
// Adds copies of the joints for copied objects (old id, new id); returns the added ones.
std::vector<SceneJoint> RemapJoints(Scene& scene, const std::vector<SceneJoint>& joints,
                                    const std::vector<std::pair<std::int32_t, std::int32_t>>& ids);
// Every member equal, floats by bit pattern.
bool IdenticalObjects(const SceneObject& a, const SceneObject& b);

}  // namespace quorin::core
