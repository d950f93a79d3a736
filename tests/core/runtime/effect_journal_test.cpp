/*
 * Checks a journal that keys each emitted effect by tick, kind and sequence number, and hands
 * effects out before or after their tick is confirmed. Effects are emitted between BeginTick and
 * EndTick, then drained as speculative or confirmed, or reported as cancelled. The sequence
 * counters start over with the tick, so simulating a tick again in the same order yields the same
 * keys, and a repeated effect finds its earlier entry after a Rewind. EndTick settles the entries
 * that were not repeated.
 */
#include "core/runtime/effect_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin::core {
namespace {

std::vector<std::uint8_t> Bytes(std::uint8_t b) { return {b}; }

// (tick, kind, sequence) of each effect, to compare orders at a glance.
std::vector<std::string> Keys(const std::vector<Effect>& effects) {
    // Tick 5, kind 2, sequence 0 and text c come out as 5/2/0:c. The key's prefix is left out, so
    // effects differing only there would look alike.
    std::vector<std::string> out;
    for (const Effect& e : effects) {
        out.push_back(std::to_string(e.key.tick) + "/" + std::to_string(e.key.kind) + "/" +
                      std::to_string(e.key.sequence) + ":" + e.text);
    }
    return out;
}

TEST(EffectJournal, SequencesCountPerKindAndDrainInKeyOrder) {
    EffectJournal journal;
    journal.BeginTick(5);
    EXPECT_EQ(journal.Emit(7, "a", {}).sequence, 0u);
    EXPECT_EQ(journal.Emit(7, "b", {}).sequence, 1u);
    EXPECT_EQ(journal.Emit(2, "c", {}).sequence, 0u);
    const EffectKey last = journal.Emit(7, "d", Bytes(9));
    EXPECT_EQ(last.sequence, 2u);
    EXPECT_EQ(last.tick, 5u);
    EXPECT_EQ(last.prefix, 0u);
    journal.EndTick(5);
    const std::vector<Effect> drained = journal.DrainSpeculative();
    // The effect c was emitted third but comes out first, since kind 2 sorts before kind 7;
    // emission order counts only within a kind.
    EXPECT_EQ(Keys(drained),
              (std::vector<std::string>{"5/2/0:c", "5/7/0:a", "5/7/1:b", "5/7/2:d"}));
    EXPECT_EQ(drained.back().bytes, Bytes(9));
    EXPECT_TRUE(journal.DrainSpeculative().empty());

    // A new tick restarts the counters.
    journal.BeginTick(6);
    EXPECT_EQ(journal.Emit(7, "e", {}).sequence, 0u);
}

TEST(EffectJournal, EmissionOutsideATickIsKeyedButNotRecorded) {
    EffectJournal journal;
    // With no tick open the key gets tick 0 and the counter still advances, but nothing is stored,
    // so there is nothing to drain.
    const EffectKey first = journal.Emit(3, "x", {});
    const EffectKey second = journal.Emit(3, "y", {});
    EXPECT_EQ(first.tick, 0u);
    EXPECT_EQ(first.sequence, 0u);
    EXPECT_EQ(second.sequence, 1u);
    EXPECT_TRUE(journal.Entries().empty());
    EXPECT_TRUE(journal.DrainSpeculative().empty());
}

TEST(EffectJournal, ConfirmedTicksRefuseNewEffectsAndConfirmOnlyForward) {
    EffectJournal journal;
    journal.BeginTick(10);
    journal.Emit(1, "dez", {});
    journal.EndTick(10);
    journal.ConfirmThrough(10);
    EXPECT_EQ(Keys(journal.DrainConfirmed()), (std::vector<std::string>{"10/1/0:dez"}));
    EXPECT_TRUE(journal.DrainConfirmed().empty());

    // Tick 10 is already confirmed, so it can be begun again but its effects are not recorded.
    // Tick 11 lies beyond the confirmed point and is kept.
    journal.BeginTick(10);
    journal.Emit(1, "de novo", {});
    EXPECT_TRUE(journal.Entries().empty());
    journal.EndTick(10);
    journal.BeginTick(11);
    journal.Emit(1, "onze", {});
    journal.EndTick(11);
    EXPECT_EQ(journal.Entries().size(), 1u);

    // Confirming backwards changes nothing, not even the confirmed tick.
    journal.ConfirmThrough(8);
    journal.ConfirmThrough(5);
    EXPECT_EQ(journal.ConfirmedThrough(), 10u);
    EXPECT_EQ(journal.Entries().size(), 1u);
    journal.ConfirmThrough(11);
    EXPECT_EQ(Keys(journal.DrainConfirmed()), (std::vector<std::string>{"11/1/0:onze"}));
}

TEST(EffectJournal, ConfirmsDeliveredAndUndeliveredAlike) {
    EffectJournal journal;
    journal.BeginTick(1);
    journal.Emit(4, "visto", {});
    journal.EndTick(1);
    ASSERT_EQ(journal.DrainSpeculative().size(), 1u);
    journal.BeginTick(2);
    journal.Emit(4, "novo", {});
    journal.EndTick(2);
    // Confirmation ignores earlier delivery: visto was already handed out as speculative and is
    // still returned here. The confirmed drain then removes both entries.
    journal.ConfirmThrough(2);
    EXPECT_EQ(Keys(journal.DrainConfirmed()),
              (std::vector<std::string>{"1/4/0:visto", "2/4/0:novo"}));
    EXPECT_TRUE(journal.Entries().empty());
}

struct RewindCase {
    const char* name;
    bool delivered;  // presented before the rewind
    bool emitAgain;  // the re-simulated tick emits it again
    bool cancelled;  // its key reaches DrainCancelled
    bool survives;   // the entry is still there afterwards
};

TEST(EffectJournal, RewoundTickKeepsOrDropsItsEffects) {
    const RewindCase cases[] = {
        {"apresentado e esquecido", true, false, true, false},
        {"apresentado e repetido", true, true, false, true},
        {"novo e esquecido", false, false, false, false},
        {"novo e repetido", false, true, false, true},
    };
    for (const RewindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectJournal journal;
        journal.BeginTick(5);
        const EffectKey key = journal.Emit(7, "antes", Bytes(1));
        journal.EndTick(5);
        if (c.delivered) {
            ASSERT_EQ(journal.DrainSpeculative().size(), 1u);
        }

        // Rewind deletes nothing. It marks the entries from this tick on as pending, and a pending
        // entry is withheld from the speculative drain until its tick has run again.
        journal.Rewind(5);
        EXPECT_FALSE(journal.TickOpen());
        EXPECT_TRUE(journal.Entries().at(key).pending);
        EXPECT_TRUE(journal.DrainSpeculative().empty());
        journal.BeginTick(5);
        if (c.emitAgain) {
            EXPECT_EQ(journal.Emit(7, "depois", Bytes(2)), key);
        }
        journal.EndTick(5);

        // EndTick has dropped the entry if it was still pending. Its key is reported as cancelled
        // only if the effect had been presented, as otherwise there is nothing to take back.
        const std::vector<EffectKey> cancelled = journal.DrainCancelled();
        EXPECT_EQ(cancelled.size(), c.cancelled ? 1u : 0u);
        if (c.cancelled) {
            EXPECT_EQ(cancelled[0], key);
        }
        EXPECT_TRUE(journal.DrainCancelled().empty());
        ASSERT_EQ(journal.Entries().count(key), c.survives ? 1u : 0u);
        if (!c.survives) continue;
        const EffectJournal::Entry& entry = journal.Entries().at(key);
        // Emitting again replaces the text and bytes but leaves the delivered mark as it was.
        EXPECT_EQ(entry.effect.text, "depois");
        EXPECT_EQ(entry.effect.bytes, Bytes(2));
        EXPECT_FALSE(entry.pending);
        EXPECT_EQ(entry.delivered, c.delivered);
        // A presented effect is not handed out a second time.
        EXPECT_EQ(journal.DrainSpeculative().size(), c.delivered ? 0u : 1u);
    }
}

TEST(EffectJournal, LaterRewoundTicksStayPendingUntilTheirOwnEnd) {
    EffectJournal journal;
    for (Tick t = 3; t <= 5; ++t) {
        journal.BeginTick(t);
        journal.Emit(1, "t" + std::to_string(t), {});
        journal.EndTick(t);
    }
    journal.Rewind(3);
    journal.BeginTick(3);
    journal.Emit(1, "t3", {});
    journal.EndTick(3);
    // Confirming through 5 releases tick 3 alone: 4 and 5 were rewound too and have not run again,
    // so their entries are held back although the confirmed range covers them.
    journal.ConfirmThrough(5);
    EXPECT_EQ(Keys(journal.DrainConfirmed()), (std::vector<std::string>{"3/1/0:t3"}));
    ASSERT_EQ(journal.Entries().size(), 2u);
    for (const auto& [key, entry] : journal.Entries()) EXPECT_TRUE(entry.pending);
    // Tick 4 ends without emitting again: its never-presented entry just goes.
    journal.BeginTick(4);
    journal.EndTick(4);
    // What remains is the entry of tick 5, still waiting for its own EndTick.
    EXPECT_EQ(journal.Entries().size(), 1u);
    EXPECT_TRUE(journal.DrainCancelled().empty());
}

}  // namespace
}  // namespace quorin::core
