#pragma once

#include "local_time.h"

#include <climits>
#include <ctime>
#include <optional>

// The C library's own reading of a local calendar time (mktime, daylight-saving flag -1):
// the reference the tests hold the schedule's conversions against. Out-of-range fields are
// normalised as mktime normalises them; empty when the result is not a time value.
inline std::optional<TimeValue> MakeLocalTime(const CLocalFields& fields) {
    std::tm tm{};
    tm.tm_year = fields.Year - 1900;
    tm.tm_mon = fields.Month - 1;
    tm.tm_mday = fields.Day;
    tm.tm_hour = fields.Hour;
    tm.tm_min = fields.Minute;
    tm.tm_sec = fields.Second;
    tm.tm_isdst = -1;
    // mktime answers -1 both for failure and for 1969-12-31 23:59:59 UTC; tm_wday is left
    // untouched on failure, so a sentinel there tells the two apart.
    tm.tm_wday = -1;
    const std::time_t result = std::mktime(&tm);
    if (result == static_cast<std::time_t>(-1) && tm.tm_wday == -1)
        return std::nullopt;
    if (result < INT_MIN || result > INT_MAX)
        return std::nullopt;
    return static_cast<TimeValue>(result);
}
