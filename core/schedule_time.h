#pragma once

#include "time_value.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The stored form of a time in the schedule file: "%d-%m-%Y %H:%M" in local time
// (for example "05-06-1996 14:30"). Seconds are never stored.

// Reads a stored time the way sscanf("%d-%d-%d %d:%d") reads day, month, year, hour and
// minute: anything after the minute is ignored, blanks before a number and at the blank of
// the pattern are skipped. Fails unless all five were read and year is 1970 to 2038, month 1
// to 12, day 1 to 31, hour 0 to 23 and minute 0 to 59; the day is not checked against the
// month (31-04-1997 is 1 May 1997). A local time past the last instant a time value can
// hold (2038-01-19 03:14:07 UTC) fails too: it cannot be represented, and wrapping it into
// 1901 would schedule the event in the past.
std::optional<TimeValue> ParseScheduleTime(std::string_view text);

// What ParseScheduleTime passes over after the minute of a time it reads ("PM" of
// "14-12-2026 11:39 PM"); empty when nothing follows or the text is no time.
std::string_view ScheduleTimeTail(std::string_view text);

// Formats a time value in the stored form. Empty text when the value cannot be converted.
std::string FormatScheduleTime(TimeValue time);

// The same text held in place, for a writer of many times in a row (an editor's save writes
// one or two per event): no allocation, and a time formatted a moment before in the same zone
// (a thousand nightly jobs started on the same date) is not converted again.
struct CScheduleTimeText {
    std::array<char, 24> Bytes{};
    std::size_t Size = 0;
    std::string_view View() const { return {Bytes.data(), Size}; }
};
CScheduleTimeText FormatScheduleTimeText(TimeValue time);
