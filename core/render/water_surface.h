#pragma once
// A view-dependent copy of the world's water mesh. The water shaders move the
// surface with waves in the vertex stage, so edges must be short near the
// camera and may stay long far away. One compute job at a time subdivides the
// world's water triangles for an eye point, groups them into sectors and
// prepares the new sectors for the GPU; the main thread stages the result,
// the renderer uploads the staged sectors over the next frames, and Swap
// makes the staged mesh the drawn one once all of it is on the GPU. Sectors
// whose geometry did not change keep the GPU geometry they already have.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/foundation/geometry.h"
#include "core/foundation/jobs.h"
#include "core/foundation/math_types.h"
#include "core/render/sector_mesh.h"

namespace quorin::core {

class WaterSurface {
public:
    // One refinement's result.
    struct Cooked {
        SectorMesh mesh;
        Vector3 eye{0.0f, 0.0f, 0.0f};  // the eye it was refined for
        float scale = 1.0f;             // the spacing scale that fitted the budget
    };

    // Shared by the surface and its job: the job writes `result` and `ok`,
    // then sets `done` last; the main thread reads them only after `done`.
    struct Cook {
        std::atomic<bool> done{false};
        Cooked result;
        bool ok = false;
    };

    explicit WaterSurface(jobs::Scheduler& scheduler = jobs::SharedScheduler());
    ~WaterSurface();
    WaterSurface(const WaterSurface&) = delete;
    WaterSurface& operator=(const WaterSurface&) = delete;

    // Allowed edge length at the distance between a and b.
    static float Spacing(Vector3 a, Vector3 b, float scale);
    // Subdivides a triangle list for the eye, at most 16 levels deep; false
    // (and an empty output) past input count + 600,000 vertices or once the
    // cancel flag is seen set. No shared state.
    static bool Refine(const Geometry& input, Geometry& output, Vector3 eye, float scale,
                       const std::atomic<bool>* cancel);
    // Grows a water box by the wave height of its style and strength.
    static BoundingBox Bounds(BoundingBox box, int style, float waves, float lift, float margin);

    // The per-frame driver: collects a finished job and starts the next one
    // when the water changed or the camera moved 4 m. Main thread only.
    void Update(const Geometry& water, const void* source, std::uint64_t revision, Vector3 camera,
                float sectorSize, std::uint64_t epoch);
    // Takes a finished result for Swap, reusing the GPU geometry of sectors
    // that did not change.
    void Stage(Cooked&& result);
    // True when the staged mesh became current now: only once every staged
    // sector is committed (no CPU vertices, no prepared geometry left).
    bool Swap();
    // Waits for the job, releases both meshes and forgets the source.
    void Release();

    Cooked current;
    const void* source = nullptr;
    std::uint64_t revision = ~std::uint64_t{0};
    std::uint64_t epoch = 0;
    Cooked staged;
    bool ready = false;
    bool dirty = false;
    jobs::Scheduler* scheduler = nullptr;
    jobs::JobOwner jobOwner;
    std::shared_ptr<Cook> job;
};

}  // namespace quorin::core
