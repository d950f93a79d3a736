// The job table on a scheduler of its own: states under cancels that land at
// every point of a job's life, limits, retention, progress and the final
// outcomes. Also run under ThreadSanitizer.

#include "authoring/service/core/authoring_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorin::authoring {
namespace {

using State = AuthoringJobs::State;
using namespace std::chrono_literals;

// A gate a work function waits at until the test opens it.
struct Gate {
    // Guards both flags. One condition variable serves both directions, so each waiter checks its
    // own flag and the wakes use notify_all.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool reached = false;

    // Called by the work. It announces its arrival before it blocks, so the test knows the job is
    // running. Once the gate is open it stays open, and later calls go straight through.
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    // Called by the test. It has no time limit, so the work must be able to reach the gate without
    // further help from the test's thread.
    void WaitReached() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return reached; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

Outcome Ok(const char* key) {
    core::Json result = core::Json::Object();
    result.Set(key, core::Json::Bool(true));
    return Outcome::Success(std::move(result));
}

// Runs a job table against a real scheduler, with the test's thread playing the part of the
// editor's frame. Works run on the workers, while finishes run inside Frame.
class JobsTest : public ::testing::Test {
protected:
    // Declared before the table so that a cancelled work still waiting at it
    // when a test ends is drained by the table before the gate goes away.
    Gate gate;
    core::jobs::Scheduler scheduler{core::jobs::SchedulerLimits{1, 2, 256, 1024}};
    // Declared after the scheduler it uses, so it is destroyed first, while the scheduler still
    // exists to end the remaining works.
    AuthoringJobs jobs{scheduler};

    // Starts a job that has to be accepted. The default finish hands the work's outcome on
    // unchanged, for tests that have nothing to apply.
    std::uint64_t StartOk(
        AuthoringJobs::WorkFunction work,
        AuthoringJobs::FinishFunction finish = [](Outcome o) { return o; }) {
        Outcome refusal;
        const std::uint64_t id =
            jobs.Start("terrain.generate", "ia", std::move(work), std::move(finish), refusal);
        // An id of 0 is the sign of a refusal, and only then does the refusal hold a reason worth
        // printing.
        EXPECT_NE(id, 0u) << core::WriteJson(refusal.error);
        return id;
    }
    State StateOf(std::uint64_t id) {
        AuthoringJobs::View view;
        EXPECT_TRUE(jobs.Get(id, view));
        return view.state;
    }
    // Frames until the job's shared state leaves queued and running.
    void WaitWorked(std::uint64_t id) {
        // Polls each millisecond and calls no Frame itself, so a successful job is left in
        // Applying and the test decides when its finish runs. The limit of 30 seconds turns a hang
        // into a failure.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < give_up) {
            const State s = StateOf(id);
            if (s != State::Queued && s != State::Running) return;
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "job " << id << " never left its work";
    }
};

TEST_F(JobsTest, JobRunsItsWorkThenItsFinishOnTheFrame) {
    std::atomic<int> finishes{0};
    const std::uint64_t id = StartOk(
        [](const AuthoringJobs::Work& work) {
            // The reports go up and then down again. After the work returns, progress reads 1
            // whatever came last, while the phase keeps the text of the last report, um quarto.
            work.progress(-0.5f, "menos");
            work.progress(1.5f, "mais");
            work.progress(0.25f, "um quarto");
            return Ok("feito");
        },
        [&](Outcome o) {
            ++finishes;
            o.result.Set("aplicado", core::Json::Bool(true));
            return o;
        });
    EXPECT_EQ(id, 1u);
    WaitWorked(id);
    AuthoringJobs::View view;
    ASSERT_TRUE(jobs.Get(id, view));
    // The work is over but nothing is applied yet: a job waits in Applying until a frame runs its
    // finish.
    EXPECT_EQ(view.state, State::Applying);
    EXPECT_EQ(view.progress, 1.0f);
    EXPECT_EQ(view.phase, "um quarto");
    EXPECT_FALSE(view.finished);
    jobs.Frame();
    ASSERT_TRUE(jobs.Get(id, view));
    EXPECT_EQ(view.state, State::Done);
    EXPECT_TRUE(view.finished);
    EXPECT_EQ(core::WriteJson(view.outcome.result), R"({"feito":true,"aplicado":true})");
    EXPECT_EQ(finishes, 1);
    // A further frame must not run the finish of a finished job again, or its effect would be
    // applied twice.
    jobs.Frame();
    EXPECT_EQ(finishes, 1);
    const double seconds = view.seconds;
    // The pause gives a clock that is still running time to move on, so equal values show that the
    // duration was fixed at the end.
    std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(jobs.Get(id, view));
    EXPECT_EQ(view.seconds, seconds);
    // A cancel that comes after the end reports false and does not turn Done into Cancelled.
    EXPECT_FALSE(jobs.Cancel(id));
    EXPECT_EQ(StateOf(id), State::Done);
}

// The work is held at a gate between its report and its return, because returning sets progress to
// 1 and would hide the clamped value.
TEST_F(JobsTest, ProgressIsClampedIntoZeroToOne) {
    struct Case {
        float reported;
        float stored;
    };
    for (const Case c : {Case{-0.5f, 0.0f}, Case{1.5f, 1.0f}, Case{0.5f, 0.5f}}) {
        Gate step;
        const std::uint64_t id = StartOk([&](const AuthoringJobs::Work& work) {
            work.progress(c.reported, "passo");
            step.Pass();
            return Outcome::Failure("internal", "falhou");
        });
        step.WaitReached();
        AuthoringJobs::View view;
        ASSERT_TRUE(jobs.Get(id, view));
        EXPECT_EQ(view.progress, c.stored) << c.reported;
        step.Open();
        // Besides checking the end, this wait keeps step alive until the work that refers to it
        // has passed the gate.
        WaitWorked(id);
        ASSERT_TRUE(jobs.Get(id, view));
        EXPECT_EQ(view.progress, 1.0f) << "a work that returns leaves 1, failed or not";
        jobs.Frame();
    }
}

// The finish runs only for a work that succeeded. After a failure the frame just closes the job,
// and the view carries the work's own error.
TEST_F(JobsTest, FailedWorkEndsFailedWithoutItsFinish) {
    bool finished = false;
    const std::uint64_t id = StartOk(
        [](const AuthoringJobs::Work&) { return Outcome::Failure("invalid_argument", "nao deu"); },
        [&](Outcome o) {
            finished = true;
            return o;
        });
    WaitWorked(id);
    jobs.Frame();
    AuthoringJobs::View view;
    ASSERT_TRUE(jobs.Get(id, view));
    EXPECT_EQ(view.state, State::Failed);
    EXPECT_EQ(view.outcome.error.At("code").TextOr(""), "invalid_argument");
    EXPECT_FALSE(finished);
}

// A cancel at each point of a job's life: queued behind a busy worker,
// running, applying while its finish asks to wait.
TEST_F(JobsTest, CancelAtEveryStateEndsCancelledAndNothingApplies) {
    Gate blocker, running;  // outlive the table, which drains its works
    // One job at a time, so the second has to stay queued while the first waits at its gate.
    core::jobs::Scheduler single{core::jobs::SchedulerLimits{1, 1, 256, 1024}};
    AuthoringJobs table{single};
    std::atomic<int> works{0}, finishes{0};
    Outcome refusal;
    // Returning an outcome with wait set asks to be called again on the next frame; the job stays
    // in Applying meanwhile.
    auto finish = [&](Outcome) {
        ++finishes;
        Outcome wait;
        wait.wait = true;
        return wait;
    };
    const std::uint64_t busy = table.Start(
        "a", "ia",
        [&](const AuthoringJobs::Work&) {
            blocker.Pass();
            return Ok("a");
        },
        finish, refusal);
    // Makes sure the first job really holds the worker; otherwise the second could start before it
    // is cancelled.
    blocker.WaitReached();
    const std::uint64_t queued = table.Start(
        "b", "ia",
        [&](const AuthoringJobs::Work&) {
            ++works;
            return Ok("b");
        },
        finish, refusal);
    AuthoringJobs::View view;
    ASSERT_TRUE(table.Get(queued, view));
    EXPECT_EQ(view.state, State::Queued);
    EXPECT_TRUE(table.Cancel(queued));
    // The state changes at once, but closing the job is left to the next frame. Until then it
    // counts as active, hence 2 below.
    ASSERT_TRUE(table.Get(queued, view));
    EXPECT_EQ(view.state, State::Cancelled);
    EXPECT_FALSE(view.finished) << "finished only at the next frame";
    EXPECT_EQ(table.Active(), 2u);
    table.Frame();
    ASSERT_TRUE(table.Get(queued, view));
    EXPECT_TRUE(view.finished);
    EXPECT_EQ(
        core::WriteJson(view.outcome.error),
        R"({"code":"cancelled","message":"O job foi cancelado antes de aplicar; nada mudou."})");

    // The busy job is running: cancel it there; its work sees a stale context.
    EXPECT_TRUE(table.Cancel(busy));
    // Opened after the cancel, so the work returns a success into a job that is already cancelled.
    // Whether it has returned by the next frame or not, the state is Cancelled and its finish is
    // not called.
    blocker.Open();
    table.Frame();
    ASSERT_TRUE(table.Get(busy, view));
    EXPECT_EQ(view.state, State::Cancelled);

    // A job whose finish keeps asking to wait stays applying until cancelled.
    const std::uint64_t applying = table.Start(
        "c", "ia",
        [&](const AuthoringJobs::Work& work) {
            running.Pass();
            // The counterpart of a cancel: a job nobody cancelled must not see its context as
            // stale.
            EXPECT_FALSE(work.context->Stale());
            return Ok("c");
        },
        finish, refusal);
    running.WaitReached();
    running.Open();
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < give_up) {
        table.Get(applying, view);
        if (view.state == State::Applying) break;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(view.state, State::Applying);
    table.Frame();
    table.Frame();
    EXPECT_EQ(finishes, 2) << "a waiting finish runs again every frame";
    ASSERT_TRUE(table.Get(applying, view));
    EXPECT_EQ(view.state, State::Applying);
    EXPECT_FALSE(view.finished);
    EXPECT_TRUE(table.Cancel(applying));
    table.Frame();
    EXPECT_EQ(finishes, 2) << "no finish after the cancel";
    ASSERT_TRUE(table.Get(applying, view));
    EXPECT_EQ(view.state, State::Cancelled);
    EXPECT_EQ(table.Active(), 0u);
    // The single worker has run a later job by now, so the cancelled one was passed over and not
    // merely delayed.
    EXPECT_EQ(works, 0) << "a job cancelled while queued never runs its work";
}

// All four works wait at the same gate, so the jobs stay active whether they are running or still
// queued.
TEST_F(JobsTest, FifthActiveJobIsRefusedWithoutUsingAnId) {
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(StartOk([&](const AuthoringJobs::Work&) {
            gate.Pass();
            return Ok("x");
        }));
    }
    Outcome refusal;
    EXPECT_EQ(jobs.Start(
                  "e", "ia", [](const AuthoringJobs::Work&) { return Ok("e"); },
                  [](Outcome o) { return o; }, refusal),
              0u);
    EXPECT_EQ(
        core::WriteJson(refusal.error),
        R"({"code":"limit_exceeded","message":"Ja ha 4 jobs em andamento.","hint":"Espere um terminar (jobs_list) ou cancele um (jobs_cancel)."})");
    EXPECT_TRUE(jobs.Cancel(ids[0]));
    // The frame is needed to free the place, since a cancelled job counts as active until it is
    // closed.
    jobs.Frame();
    // The refused start took no number, so the id after 4 is 5.
    EXPECT_EQ(StartOk([](const AuthoringJobs::Work&) { return Ok("f"); }), 5u);
    jobs.CancelAll();
    // Unlike a single Cancel, CancelAll closes the jobs itself: none is active although no frame
    // has run.
    EXPECT_EQ(jobs.Active(), 0u);
    for (const auto& view : jobs.List()) EXPECT_EQ(view.state, State::Cancelled) << view.id;
    gate.Open();
}

// This refusal comes from the scheduler and not from the table's own limit. The table has already
// taken id 1 by then, so the counter stands at 2, but no entry is left behind.
TEST_F(JobsTest, StoppedSchedulerRefusesAsBusyAndUsesTheId) {
    core::jobs::Scheduler stopped{core::jobs::SchedulerLimits{1, 1, 256, 1024}};
    stopped.Shutdown();
    AuthoringJobs table{stopped};
    Outcome refusal;
    EXPECT_EQ(table.Start(
                  "a", "ia", [](const AuthoringJobs::Work&) { return Ok("a"); },
                  [](Outcome o) { return o; }, refusal),
              0u);
    EXPECT_EQ(refusal.error.At("code").TextOr(""), "editor_busy");
    EXPECT_EQ(refusal.error.At("message").TextOr(""), "A fila de trabalho do editor esta cheia.");
    EXPECT_TRUE(table.entries.empty());
    EXPECT_EQ(table.next_id, 2u);
}

// Each job is finished before the next one starts, so an old entry can always be dropped. The 65th
// start pushes out id 1 and leaves 2 to 65, which List returns newest first.
TEST_F(JobsTest, RetentionKeepsSixtyFourAndDropsTheOldestFinished) {
    for (int i = 0; i < 65; ++i) {
        const std::uint64_t id = StartOk([](const AuthoringJobs::Work&) { return Ok("x"); });
        WaitWorked(id);
        jobs.Frame();
    }
    AuthoringJobs::View view;
    EXPECT_EQ(jobs.entries.size(), 64u);
    EXPECT_FALSE(jobs.Get(1, view));
    EXPECT_TRUE(jobs.Get(2, view));
    EXPECT_TRUE(jobs.Get(65, view));
    const auto list = jobs.List();
    EXPECT_EQ(list.front().id, 65u);
    EXPECT_EQ(list.back().id, 2u);
}

TEST(AuthoringJobsStates, NamesByNumber) {
    EXPECT_STREQ(AuthoringJobs::StateName(State::Queued), "queued");
    EXPECT_STREQ(AuthoringJobs::StateName(State::Applying), "applying");
    EXPECT_STREQ(AuthoringJobs::StateName(State::Cancelled), "cancelled");
    // A number outside the enumeration gives a question mark instead of reading past the names.
    EXPECT_STREQ(AuthoringJobs::StateName(static_cast<State>(9)), "?");
}

// Cancels racing the worker's own transitions: whatever lands first, the job
// ends either cancelled (its finish never called) or done, never both, and
// destruction waits for a work that retention dropped.
TEST(AuthoringJobsRaces, CancelsRacingWorkersEndInOneFinalState) {
    core::jobs::Scheduler scheduler{core::jobs::SchedulerLimits{1, 4, 256, 1024}};
    std::atomic<int> finishes{0};
    {
        // Lives in an inner block so that it is destroyed before the counter and the scheduler
        // that its jobs use.
        AuthoringJobs table{scheduler};
        for (int round = 0; round < 200; ++round) {
            Outcome refusal;
            const std::uint64_t id = table.Start(
                "r", "ia",
                [](const AuthoringJobs::Work& work) {
                    // Many reports make the work last a little, so the cancels can land before,
                    // during and after it.
                    for (int i = 0; i < 50; ++i) work.progress(static_cast<float>(i) / 50, "passo");
                    return Ok("r");
                },
                [&](Outcome o) {
                    ++finishes;
                    return o;
                },
                refusal);
            ASSERT_NE(id, 0u);
            if (round % 3 != 0) {
                // The delay runs from 0 to 120 microseconds over seven rounds, to move the cancel
                // across the job's life. Its result is ignored, because either answer is right
                // here.
                std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 20));
                table.Cancel(id);
            }
            // Bounded by time, not by turns: on a loaded machine the worker may
            // not run at all during thousands of this thread's turns.
            const auto give_up = std::chrono::steady_clock::now() + 30s;
            while (table.Active() > 0 && std::chrono::steady_clock::now() < give_up) {
                table.Frame();
                std::this_thread::yield();
            }
            AuthoringJobs::View view;
            ASSERT_TRUE(table.Get(id, view));
            ASSERT_TRUE(view.finished);
            if (round % 3 == 0) {
                EXPECT_EQ(view.state, State::Done);
            } else {
                EXPECT_TRUE(view.state == State::Done || view.state == State::Cancelled);
            }
        }
        EXPECT_LE(finishes.load(), 200);
        // Rounds 0, 3 and so on up to 198 are never cancelled. That makes 67 jobs whose finish
        // must have run; the other 133 may end either way.
        EXPECT_GE(finishes.load(), 67);
    }
}

}  // namespace
}  // namespace quorin::authoring
