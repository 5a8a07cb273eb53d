#pragma once

#include "time_value.h"

#include <functional>

// The one clock seam of the schedule. Every "now" of the schedule logic is read here; the
// programs read the system clock, tests put now wherever they need it.
TimeValue CurrentTime();

// While alive, CurrentTime() answers from the given function instead of the system clock.
// Meant for tests; not thread-safe against concurrent readers while it is being installed.
class CClockOverride {
public:
    explicit CClockOverride(std::function<TimeValue()> now);
    ~CClockOverride();
    CClockOverride(const CClockOverride&) = delete;
    CClockOverride& operator=(const CClockOverride&) = delete;

private:
    std::function<TimeValue()> Previous;
};

// A clock for tests that stands still at a set time until it is moved.
class CFixedClock {
public:
    explicit CFixedClock(TimeValue now) : Now(now), Override([this] { return Now; }) {}
    void Set(TimeValue now) { Now = now; }
    void Advance(TimeValue seconds) { Now += seconds; }
    TimeValue Get() const { return Now; }

private:
    TimeValue Now;
    CClockOverride Override;
};
