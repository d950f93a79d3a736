// The authoring job table: compare-and-swap states so that a cancel that
// lands first always wins, progress through an atomic, and final outcomes
// stored on the main thread.

#include "authoring/service/core/authoring_jobs.h"

#include <algorithm>
#include <utility>

namespace quorin::authoring {

namespace {

using State = AuthoringJobs::State;

// The shared state is a 32-bit atomic while State is one byte wide, so it is converted here for
// each store and exchange.
constexpr std::uint32_t Word(State state) { return static_cast<std::uint32_t>(state); }

// ViewOf tells a cancelled job from a failed one by the code "cancelled", so the text must stay
// the same in both places.
Outcome CancelledOutcome() {
    return Outcome::Failure("cancelled", "O job foi cancelado antes de aplicar; nada mudou.");
}

// The job closure's body on a worker thread.
void RunJob(const core::jobs::JobContext& context,
            const std::shared_ptr<AuthoringJobs::Shared>& shared,
            const AuthoringJobs::WorkFunction& work) {
    // Only a job still Queued may become Running. If Cancel has already written Cancelled, the
    // exchange fails and the work is never called.
    std::uint32_t expected = Word(State::Queued);
    if (context.Stale() || !shared->state.compare_exchange_strong(expected, Word(State::Running))) {
        shared->state.store(Word(State::Cancelled));
        return;
    }
    AuthoringJobs::Work handed;
    handed.context = &context;
    handed.progress = [s = shared](float fraction, const std::string& phase) {
        // NaN lands on 0, as below-range values do.
        fraction = fraction > 1.0f ? 1.0f : fraction >= 0.0f ? fraction : 0.0f;
        s->progress.store(fraction);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->phase = phase;
    };
    Outcome outcome = work(handed);
    if (context.Stale()) {
        shared->state.store(Word(State::Cancelled));
        return;
    }
    {
        // The outcome is in place before the state turns to Applying, because Frame reads it as
        // soon as it sees that state.
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->outcome = std::move(outcome);
    }
    shared->progress.store(1.0f);
    // The variable still holds Queued from the first exchange. If a cancel slips in after the
    // stale check, the state reads Cancelled, this exchange fails and Cancelled stands.
    expected = Word(State::Running);
    shared->state.compare_exchange_strong(expected, Word(State::Applying));
}

}  // namespace

AuthoringJobs::AuthoringJobs(core::jobs::Scheduler& scheduler_) : scheduler(scheduler_) {}

AuthoringJobs::~AuthoringJobs() {
    // Finished entries are drained too: a cancelled job counts as finished while its work may
    // still be running.
    for (const Entry& entry : entries) scheduler.Drain(entry.owner);
    for (const auto& dropped : dropped_) scheduler.Drain(dropped.first);
}

std::uint64_t AuthoringJobs::Start(std::string operation, std::string client, WorkFunction work,
                                   FinishFunction finish, Outcome& out) {
    // With 3 active the new job is the fourth and passes; with 4 it is refused before an id is
    // used. A cancelled job keeps its place until Frame finishes it.
    if (Active() > MaxActive - 1) {
        out = Outcome::Failure("limit_exceeded",
                               "Ja ha " + std::to_string(MaxActive) + " jobs em andamento.",
                               "Espere um terminar (jobs_list) ou cancele um (jobs_cancel).");
        return 0;
    }
    const std::uint64_t id = next_id++;
    Entry entry;
    entry.id = id;
    entry.operation = std::move(operation);
    entry.client = std::move(client);
    entry.shared = std::make_shared<Shared>();
    entry.finish = std::move(finish);
    entry.started = std::chrono::steady_clock::now();
    // The closure needs a reference of its own, since the entry is moved into the table after
    // Submit. A worker may start before that move; it touches the shared record and never the
    // entry.
    std::shared_ptr<Shared> shared = entry.shared;
    const bool queued =
        scheduler.Submit(core::jobs::Queue::Compute, entry.owner, 0,
                         [shared, work = std::move(work)](const core::jobs::JobContext& context) {
                             RunJob(context, shared, work);
                         });
    if (!queued) {
        out = Outcome::Failure("editor_busy", "A fila de trabalho do editor esta cheia.",
                               "Tente de novo em alguns segundos.");
        return 0;
    }
    entries.push_back(std::move(entry));
    // The 65th entry removes the oldest finished one. Active jobs are never removed, however old.
    while (entries.size() > MaxKept) {
        auto oldest =
            std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.finished; });
        if (oldest == entries.end()) break;
        // A cancelled job is finished in the table while its work may still
        // run; its owner is kept so that destruction still waits for it.
        std::erase_if(dropped_, [](const auto& d) { return d.second.use_count() == 1; });
        // The reference is moved, not copied, so that once the closure and its progress function
        // are gone this list is the only holder. The use count of 1 tested above then tells that
        // the record can be forgotten.
        dropped_.emplace_back(oldest->owner, std::move(oldest->shared));
        entries.erase(oldest);
    }
    return id;
}

std::uint64_t AuthoringJobs::Active() const {
    return static_cast<std::uint64_t>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.finished; }));
}

bool AuthoringJobs::Cancel(std::uint64_t id) {
    for (Entry& entry : entries) {
        if (entry.id != id) continue;
        if (entry.finished) return false;
        if (entry.committing && entry.committing()) return false;
        // Advancing the owner makes the context stale for the work. The exchange then overwrites
        // Queued, Running and Applying alike, so a result that already waits never reaches the
        // finish function. The entry stays unfinished until Frame.
        entry.owner.Advance();
        entry.shared->state.exchange(Word(State::Cancelled));
        return true;
    }
    return false;
}

bool AuthoringJobs::SetCommitting(std::uint64_t id, std::function<bool()> committing) {
    for (Entry& entry : entries) {
        if (entry.id != id) continue;
        entry.committing = std::move(committing);
        return true;
    }
    return false;
}

// A job whose `committing` answers true is passed over by Cancel and stays active; the Frame below
// may still call its finish function.
void AuthoringJobs::CancelAll() {
    for (Entry& entry : entries) {
        if (!entry.finished) Cancel(entry.id);
    }
    Frame();
}

void AuthoringJobs::Frame() {
    // A finish function may start jobs (and so move the table): entries are
    // visited by index and found again after each call.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].finished) continue;
        const State state = static_cast<State>(entries[i].shared->state.load());
        if (state == State::Cancelled) {
            entries[i].finished = true;
            entries[i].ended = std::chrono::steady_clock::now();
            entries[i].outcome = CancelledOutcome();
        } else if (state == State::Applying) {
            // Copied, not moved out: a finish function may answer `wait`, and the next Frame then
            // calls it again with the same outcome.
            Outcome copy;
            {
                std::lock_guard<std::mutex> lock(entries[i].shared->mutex);
                copy = entries[i].shared->outcome;
            }
            if (!copy.ok) {
                entries[i].finished = true;
                entries[i].ended = std::chrono::steady_clock::now();
                entries[i].shared->state.exchange(Word(State::Failed));
                entries[i].outcome = std::move(copy);
                continue;
            }
            const std::uint64_t id = entries[i].id;
            // Called through a copy, because a job started inside it can reallocate the table and
            // destroy the stored function while it runs.
            FinishFunction finish = entries[i].finish;
            Outcome final = finish(std::move(copy));
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [id](const Entry& e) { return e.id == id; });
            if (it == entries.end() || final.wait) continue;
            it->finished = true;
            it->ended = std::chrono::steady_clock::now();
            it->shared->state.exchange(Word(final.ok ? State::Done : State::Failed));
            it->outcome = std::move(final);
            // Retention during the call may have shifted the entry left. If it went from index 10
            // to 9, going on from 9 visits its neighbour at 10 next instead of skipping it.
            i = static_cast<std::size_t>(it - entries.begin());
        }
    }
}

bool AuthoringJobs::Get(std::uint64_t id, View& out) const {
    for (const Entry& entry : entries) {
        if (entry.id == id) {
            out = ViewOf(entry);
            return true;
        }
    }
    return false;
}

std::vector<AuthoringJobs::View> AuthoringJobs::List() const {
    std::vector<View> views;
    views.reserve(entries.size());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) views.push_back(ViewOf(*it));
    return views;
}

AuthoringJobs::View AuthoringJobs::ViewOf(const Entry& entry) const {
    View view;
    view.id = entry.id;
    view.operation = entry.operation;
    view.client = entry.client;
    // A finished job's state comes from its stored outcome. A work function that itself fails with
    // the code "cancelled" is therefore listed as cancelled, although its shared state says
    // Failed.
    if (entry.finished) {
        const std::string code = entry.outcome.error.At("code").TextOr("");
        view.state = entry.outcome.ok      ? State::Done
                     : code == "cancelled" ? State::Cancelled
                                           : State::Failed;
    } else {
        view.state = static_cast<State>(entry.shared->state.load());
    }
    view.progress = entry.shared->progress.load();
    {
        std::lock_guard<std::mutex> lock(entry.shared->mutex);
        view.phase = entry.shared->phase;
    }
    view.outcome = entry.outcome;
    view.finished = entry.finished;
    const auto end = entry.finished ? entry.ended : std::chrono::steady_clock::now();
    view.seconds =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(end - entry.started).count()) /
        1e9;
    return view;
}

const char* AuthoringJobs::StateName(State state) {
    switch (state) {
        case State::Queued:
            return "queued";
        case State::Running:
            return "running";
        case State::Applying:
            return "applying";
        case State::Done:
            return "done";
        case State::Failed:
            return "failed";
        case State::Cancelled:
            return "cancelled";
    }
    return "?";
}

}  // namespace quorin::authoring
