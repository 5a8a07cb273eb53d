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

// Takes up the local zone as the system has it now: a changed TZ, or with TZ unset a new
// /etc/localtime. Conversions use the zone taken up last and look at neither in between,
// so a pass of the engine, a load or save of the editor, calls this once at its start and
// converts at the cost of the conversion alone. Before the first call a process uses the
// zone it found at its first conversion.
void FollowLocalZone();

// How often FollowLocalZone has been called in this process: anything cached from the
// zone's rules is stale once this has moved on.
unsigned LocalZoneGeneration();

// The one conversion from a time value to local calendar fields (localtime_r, which keeps
// the zone the C library has taken up). Empty only when the C library cannot convert the
// value. The conversion the other way, with its daylight-saving rule, is ResolveLocalTime
// in calendar.h.
std::optional<CLocalFields> BreakLocalTime(TimeValue time);
