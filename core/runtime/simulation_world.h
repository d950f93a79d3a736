#pragma once
// What the simulation host needs of the simulation side of a world: stepping
// and syncing its bodies and doors, their canonical state, and the map the
// world currently holds. The world runtime provides the implementation.

#include <cstdint>
#include <functional>

namespace quorin::core {

struct CanonicalWriter;
struct Scene;

// Calls the per-index function once for every index below the count, on any
// threads, and returns when every call has finished.
using ParallelForHook =
    std::function<void(std::uint64_t, const std::function<void(std::uint64_t)>&)>;

class SimulationWorld {
public:
    virtual ~SimulationWorld() = default;
    // Advances bodies and doors by one fixed step; the hook may be null.
    virtual void StepDynamics(float step, const ParallelForHook* parallelFor) = 0;
    // Brings the object bodies up to date with the document.
    virtual void SyncDynamics() = 0;
    virtual void WriteDynamicsState(CanonicalWriter& writer) const = 0;
    virtual void WriteDoorState(CanonicalWriter& writer) const = 0;
    // The current scene of the world's document.
    virtual const Scene& CurrentScene() const = 0;
};

}  // namespace quorin::core
