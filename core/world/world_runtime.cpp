#include "core/world/world_runtime.h"

#include <chrono>
#include <stdexcept>

#include "core/foundation/jobs.h"
#include "core/world/world.h"

namespace quorin::core {

WorldRuntime::WorldRuntime(World& world, jobs::Scheduler& scheduler)
    : world_(world), scheduler_(&scheduler) {
    if (world.runtime != nullptr) {
        throw std::logic_error("este World ja tem um WorldRuntime ligado");
    }
    parallelFor_ = [this](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
        scheduler_->ParallelFor(count, body);
    };
    simulation_ = std::make_unique<SimulationWorld>(
        world.document, shapes, [&world](float x, float z) { return world.Height(x, z); }, &world);
    dynamics = &simulation_->Dynamics();
    doors = &simulation_->Doors();
    world.runtime = this;
    simulation_->clock = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<double>(
                   std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) /
               1000000.0;
    };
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
    simulation_->FollowDocument();
}

physics::CollisionWorld& WorldRuntime::Collision() {
    FollowDocument();
    return simulation_->Collision();
}

void WorldRuntime::SyncDoors() {
    FollowDocument();
    simulation_->SyncDoors();
}

physics::SnapshotStamp WorldRuntime::PhysicsSource() {
    FollowDocument();
    return simulation_->PhysicsSource();
}

void WorldRuntime::SyncDynamics() {
    FollowDocument();
    simulation_->SyncDynamics();
}

void WorldRuntime::StepDynamics(float seconds) {
    FollowDocument();
    simulation_->StepDynamics(seconds, scheduler_ != nullptr ? &parallelFor_ : nullptr);
}

RainAudioView WorldRuntime::AudioView() {
    FollowDocument();
    RainAudioView view;
    view.rainAmount = world_.document.scene.environment.rain;
    view.thunder = world_.document.scene.environment.thunder;
    view.worldIdentity = reinterpret_cast<std::uintptr_t>(&world_);
    view.resetGeneration = world_.document.resetGeneration;
    return view;
}

std::uint64_t WorldRuntime::Pump(std::uint64_t limit) {
    FollowDocument();
    if (scheduler_ == nullptr) return 0;
    const auto budget =
        std::chrono::microseconds(static_cast<std::int64_t>(1000.0f * publishBudget));
    return scheduler_->RunPublications(limit, budget);
}

void WorldRuntime::Release() {
    simulation_->Release();
    followedGeneration_ = ~std::uint64_t{0};
    if (attached) FollowDocument();
}

}  // namespace quorin::core
