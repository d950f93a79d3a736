#pragma once
// Effects that simulation modules emit while a tick runs. A program that
// predicts ticks ahead of the authoritative state shows them at once and takes
// them back when a re-simulated tick no longer emits them; the key (tick, kind,
// sequence within the kind) lets the same effect emitted again find its entry.

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorin::core {

using Tick = std::uint64_t;

// Ordered by prefix, tick, kind, then sequence.
struct EffectKey {
    std::uint64_t prefix = 0;
    Tick tick = 0;
    std::uint32_t kind = 0;
    std::uint32_t sequence = 0;  // effects of the same kind emitted before it in the tick

    auto operator<=>(const EffectKey&) const = default;
};

struct Effect {
    EffectKey key;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

// Owned by one simulation host and used on its thread only; never fails.
class EffectJournal {
public:
    struct Entry {
        Effect effect;
        bool delivered = false;  // handed out by DrainSpeculative
        bool pending = false;    // its tick was rewound and it was not emitted again yet
    };

    void BeginTick(Tick t);
    // Outside an open tick or into a confirmed one the key is still assigned and
    // returned, but nothing is recorded.
    EffectKey Emit(std::uint32_t kind, std::string text, std::vector<std::uint8_t> bytes);
    // Drops what the rewound tick t did not emit again; presented ones are cancelled.
    void EndTick(Tick t);
    void Rewind(Tick t);
    void ConfirmThrough(Tick t);

    // All three lists come in ascending key order.
    std::vector<Effect> DrainSpeculative();
    std::vector<Effect> DrainConfirmed();
    std::vector<EffectKey> DrainCancelled();

    const std::map<EffectKey, Entry>& Entries() const { return entries_; }
    std::uint64_t KeyPrefix() const { return keyPrefix_; }
    Tick CurrentTick() const { return currentTick_; }
    Tick ConfirmedThrough() const { return confirmedThrough_; }
    bool TickOpen() const { return tickOpen_; }
    bool AnyConfirmed() const { return anyConfirmed_; }

private:
    std::map<EffectKey, Entry> entries_;
    std::vector<Effect> confirmed_;
    std::vector<EffectKey> cancelled_;
    std::map<std::uint32_t, std::uint32_t> counters_;
    std::uint64_t keyPrefix_ = 0;
    Tick currentTick_ = 0;
    Tick confirmedThrough_ = 0;
    bool tickOpen_ = false;
    bool anyConfirmed_ = false;
};

}  // namespace quorin::core
