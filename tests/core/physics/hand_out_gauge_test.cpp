#include "core/physics/hand_out_gauge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using quorin::core::physics::HandOutGauge;

// What one hand-out took, in nanoseconds: its wall time and its indices'
// times added up.
struct Took {
    std::uint64_t wall;
    std::uint64_t work;
};

constexpr Took Paying{30, 100};     // a third of its work, as the piles' islands on an idle machine
constexpr Took Losing{250, 100};    // the calling thread gave its core to a woken worker
constexpr Took Stalled{1000, 100};  // and waited a long time to get it back

// The calls from one hand-out to the next (the first counted from the
// start), over `handOuts` hand-outs that take `took` in turn, the last one
// again for the rest; call n (from 1) has the work `sizes[n - 1]`, the last
// one again for the rest, or none.
std::vector<std::uint32_t> Gaps(const std::vector<Took>& took, std::size_t handOuts,
                                const std::vector<std::uint64_t>& sizes) {
    HandOutGauge gauge;
    std::vector<std::uint32_t> gaps;
    std::uint32_t since = 0;
    std::size_t calls = 0;
    while (gaps.size() < handOuts && since < 100000) {
        ++since;
        const std::uint64_t size = sizes.empty() ? 0 : sizes[std::min(calls, sizes.size() - 1)];
        ++calls;
        if (!gauge.Share(size)) continue;
        const Took& t = took[std::min(gaps.size(), took.size() - 1)];
        gauge.Took(t.wall, t.work);
        gaps.push_back(since);
        since = 0;
    }
    return gaps;
}

std::vector<Took> Repeated(Took t, std::size_t n) { return std::vector<Took>(n, t); }

std::vector<Took> Then(std::vector<Took> first, const std::vector<Took>& next) {
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

// Runs of calls of equal work: (calls, work) in turn.
std::vector<std::uint64_t> Sizes(
    std::initializer_list<std::pair<std::size_t, std::uint64_t>> runs) {
    std::vector<std::uint64_t> out;
    for (const auto& [calls, size] : runs) out.insert(out.end(), calls, size);
    return out;
}

TEST(HandOutGauge, APhaseIsHandedOutUnlessItsHandOutsLoseAndLookedAtAgainLessOftenWhileTheyDo) {
    struct Case {
        const char* name;
        std::vector<Took> took;
        std::vector<std::uint32_t> gaps;
        std::vector<std::uint64_t> sizes = {};
    };
    const Case cases[] = {
        {"hand-outs that pay go on", {Paying}, {1, 1, 1, 1, 1, 1, 1, 1}},
        // The first that takes more than twice its work keeps the phase on
        // the calling thread; it is handed out again after 8 calls, then
        // after four times as many each time that lost again, up to 512.
        {"hand-outs that lose", {Losing}, {1, 8, 32, 128, 512, 512}},
        {"a slow one among many that pay",
         Then(Then(Repeated(Paying, 4), {Stalled}), {Paying}),
         {1, 1, 1, 1, 1, 1, 1, 1}},
        // Five stalls in a row outweigh the six that paid.
        {"the machine gets busy",
         Then(Repeated(Paying, 6), {Stalled}),
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 32}},
        {"a second look that pays", {Losing, Paying}, {1, 8, 1, 1, 1, 1}},
        // One lucky look does not bring back the short waits: the wait after
        // the stalls that follow it is the one it had grown to.
        {"a lucky look on a busy machine",
         {Losing, Losing, Paying, Stalled},
         {1, 8, 32, 1, 1, 1, 1, 1, 32, 128}},
        // A hand-out that does not lose after the look that brought it back
        // makes the waits start short again.
        {"the machine is idle again",
         {Losing, Losing, Paying, Paying, Stalled},
         {1, 8, 32, 1, 1, 1, 1, 1, 1, 8, 32}},
        // Work that has doubled since the last hand-out that lost is
        // handed out at once; while it stays the same it waits its turn.
        {"work that grows", {Losing}, {1, 3, 32, 4, 512}, Sizes({{3, 100}, {36, 200}, {1, 400}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gaps(c.took, c.gaps.size(), c.sizes), c.gaps) << c.name;
    }
}

}  // namespace
