#include "core/world/world_runtime.h"

#include <chrono>
#include <stdexcept>

#include "core/foundation/jobs.h"
#include "core/scene/scene.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// The world's simulation side until bodies and doors follow the document:
// the current map, nothing that moves and nothing of it in the canonical state.
class DocumentSimulation final : public SimulationWorld {
public:
    explicit DocumentSimulation(const SceneDocument& document) : document_(document) {}
    void StepDynamics(float, const ParallelForHook*) override {}
    void SyncDynamics() override {}
    void WriteDynamicsState(CanonicalWriter&) const override {}
    void WriteDoorState(CanonicalWriter&) const override {}
    const Scene& CurrentScene() const override { return document_.scene; }

private:
    const SceneDocument& document_;
};

}  // namespace

WorldRuntime::WorldRuntime(World& world, jobs::Scheduler& scheduler)
    : world_(world), scheduler_(&scheduler) {
    if (world.runtime != nullptr) {
        throw std::logic_error("este World ja tem um WorldRuntime ligado");
    }
    parallelFor_ = [this](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
        scheduler_->ParallelFor(count, body);
    };
    simulation_ = std::make_unique<DocumentSimulation>(world.document);
    world.runtime = this;
    FollowDocument();
}

WorldRuntime::~WorldRuntime() {
    Release();
    if (attached && world_.runtime == this) world_.runtime = nullptr;
}

void WorldRuntime::FollowDocument() {
    if (!attached) return;
    const std::uint64_t generation = world_.document.resetGeneration;
    if (generation == followedGeneration_) return;
    followedGeneration_ = generation;
}

void WorldRuntime::SyncDynamics() {
    FollowDocument();
    simulation_->SyncDynamics();
}

void WorldRuntime::StepDynamics(float seconds) {
    FollowDocument();
    simulation_->StepDynamics(seconds, scheduler_ != nullptr ? &parallelFor_ : nullptr);
}

std::uint64_t WorldRuntime::Pump(std::uint64_t limit) {
    FollowDocument();
    if (scheduler_ == nullptr) return 0;
    const auto budget =
        std::chrono::microseconds(static_cast<std::int64_t>(1000.0f * publishBudget));
    return scheduler_->RunPublications(limit, budget);
}

void WorldRuntime::Release() {
    followedGeneration_ = ~std::uint64_t{0};
    if (attached) FollowDocument();
}

}  // namespace quorin::core
