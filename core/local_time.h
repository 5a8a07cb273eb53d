#pragma once

#include "time_value.h"

#include <optional>

// Calendar fields of an instant in local time, as the C library's local-time conversion
// gives them. Month is 1 to 12; WeekDay is 0 (Sunday) to 6 (Saturday).
struct CLocalFields {
    int Year = 1970;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int WeekDay = 4;

    bool operator==(const CLocalFields&) const = default;
};

// The one conversion from a time value to local calendar fields (localtime_r).
// Empty only when the C library cannot convert the value.
std::optional<CLocalFields> BreakLocalTime(TimeValue time);

// The one conversion from local calendar fields to a time value (mktime with the
// daylight-saving flag -1, so the library decides; out-of-range fields are normalised the
// way mktime normalises them, so 31 April is 1 May). WeekDay is ignored. Empty when the
// result does not fit in a time value (before 1901-12-13 or after 2038-01-19 03:14:07 UTC).
std::optional<TimeValue> MakeLocalTime(const CLocalFields& fields);
