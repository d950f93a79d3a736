/*
 * Holds the effects of simulated ticks in a map ordered by key until they are confirmed or
 * dropped. A run of a tick goes BeginTick, Emit calls, EndTick; before a rerun, Rewind marks the
 * affected entries pending, and emitting the same key again clears the mark. What is confirmed or
 * cancelled moves to a list that its drain empties.
 */
#include "core/runtime/effect_journal.h"

#include <utility>

namespace quorin::core {

void EffectJournal::BeginTick(Tick t) {
    currentTick_ = t;
    tickOpen_ = true;
    // Restarting at zero gives the nth effect of a kind the same key on each run of the tick.
    counters_.clear();
}

EffectKey EffectJournal::Emit(std::uint32_t kind, std::string text,
                              std::vector<std::uint8_t> bytes) {
    // The counter advances even when nothing is recorded, so a re-simulated
    // tick hands out the same sequence numbers as its first run.
    std::uint32_t& counter = counters_[kind];
    const EffectKey key{keyPrefix_, currentTick_, kind, counter};
    ++counter;
    if (!tickOpen_) return key;
    if (anyConfirmed_ && confirmedThrough_ >= currentTick_) return key;
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second.effect.text = std::move(text);
        found->second.effect.bytes = std::move(bytes);
        // The delivered flag stays as it was, so an effect already shown is not handed out twice
        // by DrainSpeculative.
        found->second.pending = false;
        return key;
    }
    entries_.emplace(key, Entry{Effect{key, std::move(text), std::move(bytes)}, false, false});
    return key;
}

void EffectJournal::EndTick(Tick t) {
    tickOpen_ = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // If the first run emitted sequences 0 and 1 of a kind and the rerun only 0, entry 1 is
        // still pending here and goes.
        if (it->second.pending && it->first.tick == t) {
            if (it->second.delivered) cancelled_.push_back(it->first);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void EffectJournal::Rewind(Tick t) {
    for (auto& [key, entry] : entries_) {
        if (key.tick >= t) entry.pending = true;
    }
    tickOpen_ = false;
}

void EffectJournal::ConfirmThrough(Tick t) {
    // Tick 0 is valid, so confirmedThrough_ alone could not tell it from nothing confirmed.
    if (anyConfirmed_ && confirmedThrough_ >= t) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first.tick <= t && !it->second.pending) {
            confirmed_.push_back(it->second.effect);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    confirmedThrough_ = t;
    anyConfirmed_ = true;
}

std::vector<Effect> EffectJournal::DrainSpeculative() {
    std::vector<Effect> out;
    for (auto& [key, entry] : entries_) {
        if (entry.delivered || entry.pending) continue;
        entry.delivered = true;
        out.push_back(entry.effect);
    }
    return out;
}

std::vector<Effect> EffectJournal::DrainConfirmed() {
    std::vector<Effect> out = std::move(confirmed_);
    confirmed_.clear();
    return out;
}

std::vector<EffectKey> EffectJournal::DrainCancelled() {
    std::vector<EffectKey> out = std::move(cancelled_);
    cancelled_.clear();
    return out;
}

}  // namespace quorin::core
