// What AI clients and the bridge see of the job table: the job JSON,
// jobs.list, jobs.get, jobs.cancel and the final outcome of a finished job.

#include "authoring/service/core/authoring_service.h"

namespace quorin::authoring {

namespace {

using core::Json;

// The hint goes to the client beside the message: GetJob points it to the job list, while
// CancelJob passes an empty one.
Outcome NoSuchJob(std::uint64_t id, const char* hint) {
    return Outcome::Failure("not_found", "Nenhum job com id " + std::to_string(id) + ".", hint);
}

// An id that is not an integer becomes 0, the value StartDraftJob takes as a refused start, so it
// names no started job.
std::uint64_t JobIdOf(const Json& arguments) {
    return static_cast<std::uint64_t>(arguments.At("job_id").IntOr(0));
}

}  // namespace

// An unknown id gives an empty object rather than an error, so callers test for the member
// "job_id" to learn whether the job exists.
Json AuthoringService::JobJson(std::uint64_t id) const {
    AuthoringJobs::View view;
    if (!jobs.Get(id, view)) return Json::Object();
    Json j = Json::Object();
    j.Set("job_id", Json::Int(static_cast<std::int64_t>(id)));
    j.Set("operation", Json::Text(view.operation));
    j.Set("state", Json::Text(AuthoringJobs::StateName(view.state)));
    j.Set("progress", Json::Number(static_cast<double>(view.progress)));
    if (!view.phase.empty()) j.Set("phase", Json::Text(view.phase));
    j.Set("seconds", Json::Number(view.seconds));
    // The state picks the closing member: Done carries "result", Failed and Cancelled carry
    // "error", and a job in another state has neither.
    if (view.state == AuthoringJobs::State::Done) {
        j.Set("result", view.outcome.result);
    } else if (view.state == AuthoringJobs::State::Failed ||
               view.state == AuthoringJobs::State::Cancelled) {
        j.Set("error", view.outcome.error);
    }
    return j;
}

Outcome AuthoringService::ListJobs(const Json& arguments) {
    (void)arguments;
    Json list = Json::Array();
    for (const AuthoringJobs::View& view : jobs.List()) list.Add(JobJson(view.id));
    Json result = Json::Object();
    result.Set("jobs", std::move(list));
    result.Set("active", Json::Int(static_cast<std::int64_t>(jobs.Active())));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::GetJob(const Json& arguments) {
    const std::uint64_t id = JobIdOf(arguments);
    Json job = JobJson(id);
    if (!job.Has("job_id")) return NoSuchJob(id, "Veja jobs_list.");
    Json result = Json::Object();
    result.Set("job", std::move(job));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::CancelJob(const Json& arguments) {
    const std::uint64_t id = JobIdOf(arguments);
    // Cancel runs before the job is read, so the returned JSON shows the state after the request.
    // An unknown id is noticed afterwards, by the empty object.
    const bool cancelled = jobs.Cancel(id);
    Json job = JobJson(id);
    if (!job.Has("job_id")) return NoSuchJob(id, "");
    Json result = Json::Object();
    result.Set("cancelled", Json::Bool(cancelled));
    result.Set("job", std::move(job));
    return Outcome::Success(std::move(result));
}

// Returns false and leaves `out` untouched while the job is unknown or unfinished; true only says
// that `out` was filled, which may be with a failure.
bool AuthoringService::JobOutcome(std::uint64_t id, Outcome& out) const {
    AuthoringJobs::View view;
    if (!jobs.Get(id, view) || !view.finished) return false;
    out = view.outcome;
    if (out.ok) {
        out.result.Set("job", JobJson(id));
    } else {
        Json details = out.error.At("details");
        // Details that are not an object cannot take a member, so an empty object replaces them;
        // object details, such as a merge's conflicts, stay and gain "job_id".
        if (details.type != Json::TypeObject) details = Json::Object();
        details.Set("job_id", Json::Int(static_cast<std::int64_t>(id)));
        out.error.Set("details", std::move(details));
    }
    return true;
}

}  // namespace quorin::authoring
