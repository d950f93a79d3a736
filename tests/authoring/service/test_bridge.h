#pragma once
// The editor's side of "quorin-bridge/1" for the authoring test host: the
// record's token on every line, the hello, the request queue with its wait
// limits and deadlines, requests held while the person is mid-gesture, cancels
// the late answers of requests that started a job, and the revision in
// every reply. One Frame per turn of the host's loop.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "authoring/local_pipe.h"
#include "authoring/service/authoring_service.h"
#include "core/foundation/json.h"

namespace quorin::authoring::test {

class TestBridge {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* Tag = "quorin-bridge/1";
    // Request running per frame; one request always runs.
    static constexpr std::chrono::microseconds Budget{4000};

    struct Request {
        std::int32_t connection = 0;
        core::Json message;
        Clock::time_point arrival, wait_limit, deadline;
    };

    TestBridge(core::LocalPipeServer& server, std::string token, std::string editor_id,
               std::string engine_version);

    void Frame(AuthoringService& service);
    void Reply(std::int32_t connection, const core::Json& id, const Outcome& outcome,
               std::uint64_t revision);
    // Requests waiting in either queue or for their job.
    std::size_t Waiting() const { return queue_.size() + held_.size() + job_waits_.size(); }
    // Lines already read for the next frame: the loop must not wait for input.
    bool Early() const { return !early_.empty() || !earlyLost_.empty(); }

private:
    void Forget(std::int32_t connection);
    void Refuse(std::int32_t connection, const core::Json& id, const char* code,
                const std::string& message, const std::string& hint, core::Json details = {});

    core::LocalPipeServer& server_;
    std::string token_, editor_id_, engine_version_;
    std::map<std::int32_t, bool> greeted_;
    std::deque<Request> queue_, held_;
    // Requests that started a job: answered with its outcome when it ends, or
    // with its state at the wait limit.
    struct JobWait {
        Request request;
        std::uint64_t job = 0;
    };
    std::vector<JobWait> job_waits_;
    std::vector<core::LocalPipeServer::Message> early_;
    std::vector<std::int32_t> earlyLost_;
};

}  // namespace quorin::authoring::test
