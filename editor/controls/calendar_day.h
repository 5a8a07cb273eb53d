#pragma once

#include "time_value.h"

#include <optional>

// A calendar day of the date edit and the calendar pop-up, kept inside the days they offer:
// 1 January 1970 to 31 December 2037. Steps that would leave the range stop at its end.
struct CCalendarDay {
    int Year = 1970;
    int Month = 1;
    int Day = 1;

    bool operator==(const CCalendarDay&) const = default;

    static constexpr int kFirstYear = 1970;
    static constexpr int kLastYear = 2037;

    // The local day of a time value (1 January 1970 for one that cannot be broken up),
    // kept in the range.
    static CCalendarDay FromTime(TimeValue time);
    // Today, by the schedule's clock.
    static CCalendarDay Today();

    // Local midnight of the day (the next instant the clock shows when midnight is skipped).
    TimeValue ToTime() const;
    // 0 Sunday to 6 Saturday.
    int WeekDay() const;
    int DaysInThisMonth() const;

    // The day `days` later (or earlier), stopped at the range's ends.
    CCalendarDay AddDays(long long days) const;
    // The same day `months` later (or earlier), cut to the last day of a shorter month;
    // a step past the range's ends leaves the day as it is.
    CCalendarDay AddMonths(int months) const;
    // The day a shortcut key of the date edit and the calendar gives: + or = the next day,
    // - or _ the day before, T today, M and H the first and last day of the month, Y and R
    // the first and last day of the year, W and K the Sunday and the Saturday of the week.
    // Letters in either case; empty for any other key.
    std::optional<CCalendarDay> AfterShortcut(char key) const;

    // The day moved into the range.
    CCalendarDay Clamped() const;
};
