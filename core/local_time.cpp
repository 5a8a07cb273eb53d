#include "local_time.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<unsigned> ZoneGeneration{0};
}

void FollowLocalZone() {
    // tzset reads TZ again and, when it is unset, looks whether /etc/localtime has changed
    // (one stat) and reads it again if so; localtime_r never does either by itself.
    tzset();
    ZoneGeneration.fetch_add(1, std::memory_order_release);
}

unsigned LocalZoneGeneration() { return ZoneGeneration.load(std::memory_order_acquire); }

std::optional<CLocalFields> BreakLocalTime(TimeValue time) {
    const std::time_t value = time;
    std::tm tm{};
    if (localtime_r(&value, &tm) == nullptr)
        return std::nullopt;
    return CLocalFields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                        tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}
