#pragma once
// Whether handing one phase of the step to the parallel-for pays for the
// hand-out, judged from what the phase's hand-outs took. The step times each
// hand-out of a phase, from calling the hook to its return, and adds up the
// time its indices ran on whichever threads. Waking the workers, waiting
// for them and for a thread that lost its core all lengthen the wall time
// alone, so on a machine busy with other work, where the calling thread
// gives its core to a woken worker and waits milliseconds to get one back,
// a hand-out that gains on an idle machine can take several times its
// indices' sum: a phase whose hand-outs lose so is then kept on the calling
// thread, and handed out again now and then to see whether it pays again,
// at growing intervals while it does not. Which
// thread runs an index changes no bit of the step, so nothing but the time
// depends on these choices.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quorin::core::physics {

// The phases of the step that may go to the parallel-for, each with a gauge.
enum class HandOut : std::uint8_t {
    Prepare,      // inertia, integration and swept boxes of the slots
    Sweep,        // the broad phase's pair sweep
    NarrowAhead,  // manifolds of the moving pairs, with static gathering
    Gather,       // static gathering on its own
    Place,        // records copied into sorted order
    Islands,      // the velocity stage one island to a thread, and what goes on from it
    Correction,   // the position stage on its own
    Count
};

// A span of the steady clock in whole nanoseconds, none when it ran backwards.
inline std::uint64_t NanosecondsOf(std::chrono::steady_clock::duration span) {
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
    return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

class HandOutGauge {
public:
    // A hand-out loses for certain when it takes more than this many times
    // its indices' times added up. On an idle machine the calling thread
    // alone runs them somewhat faster than that sum, its cache holding what
    // they read; on a machine busy with other work, sharing its core with
    // another thread all along, at no less than half its speed, while a
    // worker's short runs come out ahead of the other work on their cores:
    // there the same indices take the calling thread up to twice their sum,
    // and a hand-out that ends sooner may still gain. On an idle machine the
    // 64 piles' islands and pairs took a third of their sum and the first
    // phases of a step, which the calling thread mostly ran alone while the
    // workers woke up, nine tenths or more; beside five busy loops on the
    // same five cores the islands still took a half to nine tenths of their
    // sum, and gained a fifth of the step, while the first phases took five
    // to ten times it, the calling thread waiting to get its core back from
    // a woken worker.
    static constexpr std::uint64_t LosingTimes = 2;
    // A hand-out counts in the averages as at most this many times its
    // work: one thread that lost its core once makes one hand-out slow, and
    // must not outweigh the many that paid.
    static constexpr std::uint64_t SlowestTimes = 4;
    // Calls kept on the calling thread before the first hand-out that looks
    // again, and the longest wait it grows to, fourfold after each that
    // still lost. A call whose work has doubled since the last hand-out that
    // lost looks again at once: a scene whose islands are still forming,
    // their hand-outs losing, soon has islands worth handing out.
    static constexpr std::uint32_t FirstRetry = 8;
    static constexpr std::uint32_t LastRetry = 512;
    // The weight of the latest hand-out in the averages is one in this many.
    static constexpr double AveragedHandOuts = 8.0;

    // Whether this call of the phase goes to the hook; `size` is its work in
    // the phase's own measure (bodies, pairs, contacts), 0 for none.
    bool Share(std::uint64_t size = 0) {
        size_ = size;
        if (keeping_ == 0) return true;
        const bool grown = missedSize_ != 0 && size >= 2 * missedSize_;
        if (++kept_ < retryAfter_ && !grown) return false;
        kept_ = 0;
        return true;
    }

    // What a hand-out of the phase took: from the hook's call to its return,
    // and its indices' times added up, in nanoseconds. While the phase is
    // handed out, the averages of both over the last several hand-outs say
    // whether it goes on. While it is kept on the calling thread, one
    // hand-out that does not lose hands it out again, from that one's
    // figures on; one that loses makes the next wait longer. The wait starts
    // short again only once a hand-out after that does not lose either, so a
    // lucky one on a busy machine does not bring back the short waits.
    void Took(std::uint64_t wall, std::uint64_t work) {
        const bool pays = wall < LosingTimes * work;  // does not lose, at least
        const double slowest = static_cast<double>(SlowestTimes * work);
        const double counted = std::min(static_cast<double>(wall), slowest);
        if (keeping_ != 0) {
            if (pays) {
                keeping_ = 0;
                wallAverage_ = counted;
                workAverage_ = static_cast<double>(work);
            } else {
                retryAfter_ = std::min(retryAfter_ * 4, LastRetry);
                missedSize_ = size_;
            }
            return;
        }
        if (workAverage_ <= 0.0) {
            wallAverage_ = counted;
            workAverage_ = static_cast<double>(work);
        } else {
            wallAverage_ += (counted - wallAverage_) / AveragedHandOuts;
            workAverage_ += (static_cast<double>(work) - workAverage_) / AveragedHandOuts;
        }
        if (pays) retryAfter_ = FirstRetry;
        if (wallAverage_ >= static_cast<double>(LosingTimes) * workAverage_) {
            keeping_ = 1;
            kept_ = 0;
            missedSize_ = size_;
        }
    }

private:
    std::uint8_t keeping_ = 0;  // the phase stays on the calling thread
    // Nanoseconds; the wall time of each hand-out counted as at most
    // SlowestTimes its work, and no work before the first hand-out.
    double wallAverage_ = 0.0;
    double workAverage_ = 0.0;
    std::uint32_t kept_ = 0;  // calls kept since the last hand-out
    std::uint32_t retryAfter_ = FirstRetry;
    std::uint64_t size_ = 0;        // the work of the call last asked about
    std::uint64_t missedSize_ = 0;  // the work of the last hand-out that lost
};

}  // namespace quorin::core::physics
