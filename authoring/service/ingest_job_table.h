#pragma once
// The few things of a job table the asset ingest needs, on the shared
// scheduler: start a work function on the computation queue, run its finish
// function on the main thread in Frame, cancel, and a view of a job. At most
// four jobs are active at once. The service's general job table takes this
// place once it exists; until then the ingest jobs live here alone.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "authoring/service/outcome.h"
#include "core/foundation/jobs.h"
#include "core/foundation/json.h"

namespace quorin::authoring {

class IngestJobTable {
public:
    struct Work {
        const core::jobs::JobContext* context = nullptr;  // absent when run without a scheduler
        std::function<void(float fraction, const std::string& phase)> progress;
    };
    struct View {
        std::string operation;
        std::string label;
        std::string state;  // "queued", "running", "applying", "done", "failed", "cancelled"
        float progress = 0.0f;
        std::string phase;
        double seconds = 0.0;
        bool ended = false;  // the outcome is final
        Outcome outcome;     // the final outcome once ended
    };
    using WorkFunction = std::function<Outcome(const Work&)>;
    using FinishFunction = std::function<Outcome(Outcome)>;
    // True once the finish function has begun to change the library; a cancel
    // then no longer stops the job, which runs to its end.
    using Committing = std::function<bool()>;

    static constexpr std::size_t MaxActive = 4;

    IngestJobTable();
    ~IngestJobTable();
    IngestJobTable(const IngestJobTable&) = delete;
    IngestJobTable& operator=(const IngestJobTable&) = delete;

    // The new job's id (never 0), or 0 with `refusal` filled.
    std::uint64_t Start(const std::string& operation, const std::string& label, WorkFunction work,
                        FinishFunction finish, Outcome& refusal, Committing committing = {});
    bool Get(std::uint64_t job, View& view) const;
    // {"job_id", "operation", "state", "progress", "phase", "seconds", "result", "error"};
    // an empty object for an unknown job.
    core::Json JobJson(std::uint64_t job) const;
    // Main thread, each frame: finish steps of the jobs whose work answered.
    void Frame();
    // False when the job is unknown, has ended, or is committing.
    bool Cancel(std::uint64_t job);

private:
    struct Job;
    std::map<std::uint64_t, std::shared_ptr<Job>> jobs_;
    std::uint64_t next_ = 0;
};

}  // namespace quorin::authoring
