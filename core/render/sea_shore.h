#pragma once
// The sea's shore field on the GPU: BuildShoreField runs as one background
// job at a time on a snapshot of the terrain, and the newest result is kept in
// a 2n x n float texture (field texels on the left half, slopes on the right)
// that the sea block reads as `seaShore`. A change of the terrain or the sea
// rebuilds it once the change has settled; the old texture stays in use
// meanwhile. Update and Release on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/foundation/math_types.h"
#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::core {

class SeaShore {
public:
    // What a job hands back; `done` is set last (release order), after which
    // the main thread owns the rest.
    struct Result {
        std::atomic<bool> done{false};
        std::int32_t size = 0;      // texels a side; 0 when nothing was built
        Vector4 area;               // x0, z0, width, depth in metres
        std::vector<float> field;   // n * n texels: shore distance, depth, phase, shoaling
        std::vector<float> slopes;  // n * n texels: phase x, z and depth x, z derivatives
    };

    // The window and texture calls, replaceable so that the scheduling can be
    // exercised without a window.
    struct Platform {
        std::function<bool()> windowReady;
        // Makes a bilinear, edge-clamped texture of the image; id 0 on failure.
        std::function<Texture(const Image&)> upload;
    };

    // Seconds a changed key must stay unchanged before a rebuild starts, and
    // while the terrain bake is behind.
    static constexpr double kSettle = 0.35;
    static constexpr double kSettleUnbaked = 3.0;

    Texture texture;            // id 0 when there is none
    Vector4 area;               // uniform `seaArea`
    std::int32_t seaSlot = -1;  // the sea's index among the water bodies, -1 without a field
    std::uint64_t uploads = 0;  // texture uploads so far
    jobs::Scheduler* scheduler = nullptr;  // not owned; may be null
    jobs::JobOwner owner;
    std::shared_ptr<Result> pending;  // the job that is out
    std::uint64_t uploadedKey = 0;
    std::uint64_t pendingKey = 0;
    std::uint64_t seenKey = 0;
    std::int32_t pendingSlot = -1;
    double seenTime = 0.0;
    bool waiting = false;       // a rebuild is held back until the change settles
    std::uint64_t session = 0;  // GPU session of the texture

    explicit SeaShore(jobs::Scheduler* jobScheduler = nullptr, Platform platform = {});
    SeaShore(const SeaShore&) = delete;
    SeaShore& operator=(const SeaShore&) = delete;
    ~SeaShore();

    // Once a frame: takes a finished field, and starts a build when the key
    // of the terrain and sea changed and settled (`settled`: the baked
    // terrain is the document's current one). `time` is the clock in seconds.
    void Update(const Terrain& terrain, std::uint64_t terrainRevision, bool settled, double time);
    // Waits for a running job, drops the pending result and the texture.
    void Release();

    // The 64-bit key of a field; odd, so 0 names none.
    static std::uint64_t FieldKey(const Terrain& terrain, std::uint64_t terrainRevision,
                                  std::int32_t seaIndex);

private:
    void Upload(Result& result);

    Platform platform_;
};

}  // namespace quorin::core
