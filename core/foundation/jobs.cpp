// Job owners and contexts: the cancellation side of the scheduler. The flag and
// the generation counter are separate shared objects so that a job's context
// keeps answering Stale correctly after its owner has gone.

#include "core/foundation/jobs.h"

namespace quorin::core::jobs {

namespace {

// Never reset, so an id is never reused within a process.
std::atomic<std::uint64_t> nextOwner{1};

}  // namespace

bool JobContext::Stale() const {
    if (cancel && cancel->load()) return true;
    return counter && counter->load() != generation;
}

JobOwner::JobOwner() : state_(std::make_shared<State>()) {
    state_->id = nextOwner.fetch_add(1);
    state_->generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    state_->cancel = std::make_shared<std::atomic<bool>>(false);
}

std::uint64_t JobOwner::Id() const { return state_->id; }

std::uint64_t JobOwner::Generation() const { return state_->generation->load(); }

std::uint64_t JobOwner::Advance() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The old flag stays with the jobs already submitted; it is replaced, never
    // cleared, so none of them can come back to life.
    state_->cancel->exchange(true);
    state_->cancel = std::make_shared<std::atomic<bool>>(false);
    return state_->generation->fetch_add(1) + 1;
}

std::shared_ptr<std::atomic<bool>> JobOwner::Token() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancel;
}

}  // namespace quorin::core::jobs
