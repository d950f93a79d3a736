#pragma once
// Where the runtime host reads time from: the steady clock in a game, a clock
// the caller sets by hand in tests and in programs that replay fixed frames.

namespace quorin::core {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds; only differences between two readings mean anything.
    virtual double Now() const = 0;
};

class SystemClock final : public Clock {
public:
    double Now() const override;
};

class ManualClock final : public Clock {
public:
    double now = 0.0;  // returned unchanged, backwards steps included

    double Now() const override { return now; }
};

}  // namespace quorin::core
