// Ingest jobs on the shared scheduler: the work runs on a computation
// worker, the finish step on the main thread, and the two meet through the
// job's answered outcome under its mutex.

#include "authoring/service/ingest_job_table.h"

#include <chrono>
#include <mutex>

namespace quorin::authoring {

// Carries an ingest from request to final outcome across two threads. Start queues a closure that
// runs the work function on a worker and leaves its answer here, with `answered` set. Frame later
// picks that answer up on the main thread, runs the finish function and fixes the final state,
// while Get and JobJson read copies at any point between. The mutex covers what both threads
// touch. Table and closure share ownership of the job, so a worker can still store its answer
// after the table is gone.
struct IngestJobTable::Job {
    std::string operation;
    std::string label;
    FinishFunction finish;
    Committing committing;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point stopped;
    core::jobs::JobOwner owner;  // one a job, so a cancel makes only this job stale

    mutable std::mutex mutex;  // guards everything below
    // Goes queued, running, applying, then done or failed; "cancelled" can replace any of the
    // first three. A work answer that failed also passes through applying.
    std::string state = "queued";
    float progress = 0.0f;
    std::string phase;
    // Set for failed work too. The state still reads "running" until Frame takes the answer.
    bool answered = false;
    Outcome work;   // the work function's answer
    Outcome final;  // once ended
};

IngestJobTable::IngestJobTable() = default;

IngestJobTable::~IngestJobTable() {
    for (auto& [id, job] : jobs_) job->owner.Advance();
}

std::uint64_t IngestJobTable::Start(const std::string& operation, const std::string& label,
                                    WorkFunction work, FinishFunction finish, Outcome& refusal,
                                    Committing committing) {
    std::size_t active = 0;
    for (const auto& [id, job] : jobs_) {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->state == "queued" || job->state == "running" || job->state == "applying") {
            ++active;
        }
    }
    // Ended jobs stay in the table but do not count: three running and one applying refuse the
    // next, whatever number have finished.
    if (active >= MaxActive) {
        refusal = Outcome::Failure("limit_exceeded", "Ja ha 4 jobs em andamento.",
                                   "Espere um terminar (jobs_get) ou cancele um (jobs_cancel).");
        return 0;
    }
    auto job = std::make_shared<Job>();
    job->operation = operation;
    job->label = label;
    job->finish = std::move(finish);
    job->committing = std::move(committing);
    job->started = std::chrono::steady_clock::now();
    // Incremented first, so ids begin at 1 and 0 stays free to mean refusal. A refused submit uses
    // its id up.
    const std::uint64_t id = ++next_;
    auto run = [job, work = std::move(work)](const core::jobs::JobContext& context) {
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            // A cancel that came before the worker got here must keep its state.
            if (job->state == "queued") job->state = "running";
        }
        Work given;
        given.context = &context;
        given.progress = [job](float fraction, const std::string& phase) {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->progress = fraction;
            job->phase = phase;
        };
        Outcome answer;
        // An exception becomes a failed answer, so the job still counts as answered and Frame can
        // end it.
        try {
            answer = work(given);
        } catch (const std::exception& e) {
            answer = Outcome::Failure("io_failed", std::string("O job falhou: ") + e.what());
        }
        std::lock_guard<std::mutex> lock(job->mutex);
        job->work = std::move(answer);
        job->answered = true;
    };
    if (!core::jobs::SharedScheduler().Submit(core::jobs::Queue::Compute, job->owner, 0,
                                              std::move(run))) {
        refusal = Outcome::Failure("limit_exceeded",
                                   "A fila de trabalhos do editor esta cheia; o job nao comecou.",
                                   "Tente de novo em instantes.");
        return 0;
    }
    // Listed only after the scheduler accepted it, so a refused job leaves no entry. The worker
    // may already be running by now, which is fine because the closure holds its own pointer.
    jobs_[id] = std::move(job);
    return id;
}

bool IngestJobTable::Get(std::uint64_t id, View& view) const {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return false;
    const Job& job = *it->second;
    std::lock_guard<std::mutex> lock(job.mutex);
    view.operation = job.operation;
    view.label = job.label;
    view.state = job.state;
    view.progress = job.progress;
    view.phase = job.phase;
    view.ended = job.state == "done" || job.state == "failed" || job.state == "cancelled";
    const auto end = view.ended ? job.stopped : std::chrono::steady_clock::now();
    view.seconds = std::chrono::duration<double>(end - job.started).count();
    // The work's raw answer is not shown before the end, since the finish step may still replace
    // it.
    view.outcome = view.ended ? job.final : Outcome();
    return true;
}

core::Json IngestJobTable::JobJson(std::uint64_t id) const {
    View view;
    core::Json j = core::Json::Object();
    if (!Get(id, view)) return j;
    j.Set("job_id", core::Json::Int(static_cast<std::int64_t>(id)));
    j.Set("operation", core::Json::Text(view.operation));
    j.Set("state", core::Json::Text(view.state));
    j.Set("progress", core::Json::Number(view.progress));
    if (!view.phase.empty()) j.Set("phase", core::Json::Text(view.phase));
    j.Set("seconds", core::Json::Number(view.seconds));
    if (view.state == "done") j.Set("result", view.outcome.result);
    if (view.state == "failed" || view.state == "cancelled") j.Set("error", view.outcome.error);
    return j;
}

void IngestJobTable::Frame() {
    for (auto& [id, pointer] : jobs_) {
        Job& job = *pointer;
        Outcome work;
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            if (!job.answered || job.state == "done" || job.state == "failed" ||
                job.state == "cancelled") {
                continue;
            }
            // Copied, not moved: a finish function that asks to wait gets the same answer again in
            // the next frame.
            work = job.work;
            job.state = "applying";
        }
        Outcome final = work;
        if (work.ok && job.finish) {
            // Called without the mutex, so a long finish does not hold up progress reports, and it
            // may query its own job without a deadlock.
            final = job.finish(work);
            if (final.wait) continue;
        }
        std::lock_guard<std::mutex> lock(job.mutex);
        // A cancel that landed while the finish function ran has already written the final
        // outcome.
        if (job.state == "cancelled") continue;
        final.job = id;
        job.final = std::move(final);
        job.state = job.final.ok ? "done" : "failed";
        if (job.final.ok) job.progress = 1.0f;
        job.stopped = std::chrono::steady_clock::now();
    }
}

bool IngestJobTable::Cancel(std::uint64_t id) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return false;
    Job& job = *it->second;
    // Asked before the lock is taken, so the callback never runs under the job's mutex.
    if (job.committing && job.committing()) return false;
    std::lock_guard<std::mutex> lock(job.mutex);
    if (job.state == "done" || job.state == "failed" || job.state == "cancelled") return false;
    job.state = "cancelled";
    job.final = Outcome::Failure("cancelled", "O job foi cancelado antes de aplicar; nada mudou.");
    job.stopped = std::chrono::steady_clock::now();
    job.owner.Advance();
    return true;
}

}  // namespace quorin::authoring
