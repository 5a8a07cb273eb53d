#pragma once

#include "local_time.h"
#include "time_value.h"

#include <cstdint>
#include <optional>

// Calendar arithmetic of the schedule: month lengths, whole-day and whole-month steps on
// local calendar fields, and the one place that decides which instant a local calendar
// time stands for when a daylight-saving change skips or repeats it. Local time comes only
// from BreakLocalTime (local_time.h); everything else here is plain date arithmetic.

// True for a leap year of the Gregorian calendar (divisible by 4 and not by 100, or
// divisible by 400).
bool IsLeapYear(std::int64_t year);

// Days of the month, by month number 1 to 12; February has 29 in a leap year.
// 0 for a month outside 1 to 12.
int DaysInMonth(std::int64_t year, int month);

// Days from 1970-01-01 to the given date. Month and day may lie outside their ranges and
// carry over: month 13 is January of the next year, day 0 the last day of the month before.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);

// The fields with `days` whole calendar days added to the date; the date comes back in
// range (month 1 to 12, a day the month has) with its weekday; the time of day is kept.
CLocalFields AddCalendarDays(const CLocalFields& fields, std::int64_t days);

// What the local clock does at a calendar time.
enum class LocalTimeKind {
    Unique,   // shown exactly once
    Skipped,  // never shown: the clock jumps over it when daylight-saving time begins
    Repeated, // shown twice: the clock goes back over it when daylight-saving time ends
};

// The instants of a local calendar time. For Unique both are the one instant. For Repeated
// Pre is the first showing (under the offset before the change) and Post the second. For
// Skipped Pre is the instant the clock would have shown it had it not been put forward
// (under the offset before the change; the clock then shows it later by the shift) and
// Post the instant under the offset after the change (shown earlier by the shift).
// Instants are 64-bit: they may lie outside what a time value holds.
struct CLocalTimeLookup {
    LocalTimeKind Kind = LocalTimeKind::Unique;
    std::int64_t Pre = 0;
    std::int64_t Post = 0;
};

// Looks up a local calendar time (fields may be out of range and carry over, as in
// AddCalendarDays). Empty when the C library cannot tell (far outside the time values).
std::optional<CLocalTimeLookup> LookUpLocalTime(const CLocalFields& fields);

// The instant a schedule takes for a local calendar time: the only one when unique, the
// first when repeated, and when skipped the instant the clock before the change would have
// shown it (a 02:30 skipped by a change at 02:00 runs at 03:30, exactly one day after the
// 02:30 before it). Empty when that instant is not a time value (after 2038-01-19 03:14:07
// UTC or before 1901-12-13).
std::optional<TimeValue> ResolveLocalTime(const CLocalFields& fields);

// One month step of a MONTH or END_OF_MONTH schedule on local fields: adds periodValue mod
// 12 months and periodValue / 12 years, repeating until the month is long enough for the
// day; END_OF_MONTH puts the day on the last day of each month it reaches. The time of day
// is kept. Empty for a periodValue of 0 (no step) and when the step passes the last year a
// time value reaches.
std::optional<CLocalFields> StepMonths(const CLocalFields& fields, std::uint32_t periodValue,
                                       bool endOfMonth);

// The time-of-day rule of DAY and WEEK schedules: the same local hour, minute and second as
// `before`, on the local calendar day `days` days after the day of `before`, resolved as
// ResolveLocalTime resolves it. Across a daylight-saving change this is not `days` x 86400
// seconds later: a daily 09:00 stays at 09:00, and 23:30 or 00:30 stay on their own day.
std::optional<TimeValue> ApplyTimeOfDayRule(const CLocalFields& before, std::int64_t days);
