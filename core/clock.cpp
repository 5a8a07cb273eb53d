#include "clock.h"

#include <ctime>
#include <utility>

namespace {

std::function<TimeValue()>& ClockSource() {
    static std::function<TimeValue()> source;
    return source;
}

TimeValue SystemNow() {
    // clock_gettime, not time(): time() may lag the precise clock by up to a scheduler tick,
    // so a timer that fires on the whole minute could still read the second before it.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    // Past the last representable instant the schedule has no time; stay at the limit
    // rather than wrapping into 1901.
    if (now > kLatestTimeValue)
        return kLatestTimeValue;
    return static_cast<TimeValue>(now);
}

} // namespace

TimeValue CurrentTime() {
    const auto& source = ClockSource();
    return source ? source() : SystemNow();
}

CClockOverride::CClockOverride(std::function<TimeValue()> now)
    : Previous(std::exchange(ClockSource(), std::move(now))) {}

CClockOverride::~CClockOverride() { ClockSource() = std::move(Previous); }
