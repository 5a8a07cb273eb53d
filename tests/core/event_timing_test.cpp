#include "calendar.h"
#include "clock.h"
#include "compiled_zone.h"
#include "c_library_local_time.h"
#include "local_time.h"
#include "schedule_event.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr TimeValue kNone = CScheduleEvent::kNoFurtherOccurrence;

// A local time that exists exactly once, built by the C library.
TimeValue Local(int year, int month, int day, int hour, int minute, int second = 0) {
    const auto time = MakeLocalTime(CLocalFields{year, month, day, hour, minute, second});
    EXPECT_TRUE(time) << year << "-" << month << "-" << day;
    return time.value_or(0);
}

std::string Show(TimeValue time) {
    if (time == kNone)
        return "no further occurrence";
    const auto f = BreakLocalTime(time);
    if (!f)
        return "?";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f->Year, f->Month, f->Day,
                  f->Hour, f->Minute, f->Second);
    return text;
}

CScheduleEvent Event(PeriodUnit unit, std::uint32_t value, TimeValue start) {
    CScheduleEvent event;
    event.SetPeriodUnits(static_cast<std::int32_t>(unit));
    event.SetPeriodValue(value);
    event.StartTime = start;
    event.NextTime = start;
    return event;
}

TEST(EventTiming, IsDueHonoursTheOneMinuteOfOnceAndTheEndOfRepeats) {
    CTzGuard tz("Europe/London");
    const TimeValue noon = Local(1996, 5, 1, 12, 0);
    const struct {
        const char* what;
        PeriodUnit unit;
        TimeValue next;
        TimeValue end;
        TimeValue now;
        bool due;
    } cases[] = {
        {"once at its time", PeriodUnit::Once, noon, 0, noon, true},
        {"once 59 s late", PeriodUnit::Once, noon, 0, noon + 59, true},
        {"once a second early", PeriodUnit::Once, noon, 0, noon - 1, false},
        {"once a minute late", PeriodUnit::Once, noon, 0, noon + 60, false},
        {"once ignores the end", PeriodUnit::Once, noon, noon, noon + 30, true},
        {"repeat before its end", PeriodUnit::Hour, noon - 60, noon, noon - 60, true},
        {"repeat far behind", PeriodUnit::Hour, noon - 86400, 0, noon, true},
        {"repeat not yet", PeriodUnit::Day, noon, 0, noon - 1, false},
        {"repeat at its end", PeriodUnit::Hour, noon - 60, noon, noon, false},
        {"repeat after its end", PeriodUnit::Minute, noon - 60, noon, noon + 3600, false},
        // PATTERN is timed as ONCE.
        {"pattern in its minute", PeriodUnit::Pattern, noon, 0, noon + 10, true},
        {"pattern a day late", PeriodUnit::Pattern, noon, 0, noon + 86400, false},
        // Past the last time value there is no occurrence, even with the clock at the limit.
        {"no further occurrence", PeriodUnit::Minute, kNone, 0, kLatestTimeValue, false},
        {"once far before 1970", PeriodUnit::Once, INT32_MIN, 0, kLatestTimeValue, false},
    };
    for (const auto& c : cases) {
        CFixedClock clock(c.now);
        CScheduleEvent event = Event(c.unit, 1, c.next);
        event.EndTime = c.end;
        EXPECT_EQ(event.IsDue(), c.due) << c.what;
    }
}

TEST(EventTiming, IsEnabledTodayLooksAtTheDayOfTheCheck) {
    CTzGuard tz("America/New_York");
    // 3 May 1996 was a Friday.
    const TimeValue friday = Local(1996, 5, 3, 23, 59);
    const TimeValue saturday = Local(1996, 5, 4, 0, 0);
    const TimeValue sunday = Local(1996, 5, 5, 12, 0);
    const TimeValue monday = Local(1996, 5, 6, 0, 0);
    const struct {
        bool enabled;
        bool weekendDisable;
        TimeValue now;
        bool expected;
    } cases[] = {
        {true, true, friday, true},    {true, true, saturday, false}, {true, true, sunday, false},
        {true, true, monday, true},    {true, false, saturday, true}, {true, false, sunday, true},
        {false, false, friday, false}, {false, true, monday, false},  {false, false, sunday, false},
    };
    for (const auto& c : cases) {
        CFixedClock clock(c.now);
        CScheduleEvent event = Event(PeriodUnit::Day, 1, friday); // NextTime on a Friday
        event.Enabled = c.enabled;
        event.WeekendDisable = c.weekendDisable;
        EXPECT_EQ(event.IsEnabledToday(), c.expected) << Show(c.now) << " " << c.enabled << " "
                                                      << c.weekendDisable;
    }

    // Disabled for the weekend, the event is still moved on.
    CFixedClock clock(saturday);
    CScheduleEvent event = Event(PeriodUnit::Day, 1, friday);
    ASSERT_TRUE(event.IsDue());
    EXPECT_FALSE(event.IsEnabledToday());
    event.Advance();
    EXPECT_EQ(event.PreviousTime, friday);
    EXPECT_EQ(event.NextTime, Local(1996, 5, 4, 23, 59));
}

TEST(EventTiming, AdvanceStepsOnePeriod) {
    CTzGuard tz("Europe/London");
    const struct {
        const char* what;
        PeriodUnit unit;
        std::uint32_t value;
        TimeValue next;
        std::vector<TimeValue> expected; // after each Advance
    } cases[] = {
        {"minutes", PeriodUnit::Minute, 15, Local(1996, 5, 1, 23, 50),
         {Local(1996, 5, 2, 0, 5), Local(1996, 5, 2, 0, 20)}},
        {"hours across summer time", PeriodUnit::Hour, 1, Local(1996, 3, 31, 0, 30),
         {Local(1996, 3, 31, 2, 30), Local(1996, 3, 31, 3, 30)}},
        {"a day before summer time", PeriodUnit::Day, 1, Local(1996, 3, 30, 9, 0),
         {Local(1996, 3, 31, 9, 0), Local(1996, 4, 1, 9, 0)}},
        {"weeks into winter time", PeriodUnit::Week, 2, Local(1996, 10, 20, 9, 0),
         {Local(1996, 11, 3, 9, 0), Local(1996, 11, 17, 9, 0)}},
        {"month from the 31st", PeriodUnit::Month, 1, Local(1997, 1, 31, 10, 0),
         {Local(1997, 3, 31, 10, 0), Local(1997, 5, 31, 10, 0)}},
        {"end of month", PeriodUnit::EndOfMonth, 1, Local(1996, 1, 31, 10, 0),
         {Local(1996, 2, 29, 10, 0), Local(1996, 3, 31, 10, 0), Local(1996, 4, 30, 10, 0)}},
        {"fourteen months", PeriodUnit::Month, 14, Local(1996, 11, 10, 0, 0),
         {Local(1998, 1, 10, 0, 0)}},
        {"once stays", PeriodUnit::Once, 1, Local(1996, 5, 1, 12, 0),
         {Local(1996, 5, 1, 12, 0), Local(1996, 5, 1, 12, 0)}},
        {"pattern stays", PeriodUnit::Pattern, 1, Local(1996, 5, 1, 12, 0),
         {Local(1996, 5, 1, 12, 0)}},
        // Steps past 2038-01-19 03:14:07 UTC have no occurrence; nothing wraps to 1901.
        {"minute past the end of time", PeriodUnit::Minute, 1, Local(2038, 1, 19, 3, 14),
         {kNone, kNone}},
        {"week past the end of time", PeriodUnit::Week, 3550, Local(2037, 6, 1, 9, 0), {kNone}},
        {"days past the end of time", PeriodUnit::Day, 30, Local(2038, 1, 1, 9, 0), {kNone}},
        {"month past the end of time", PeriodUnit::Month, 1, Local(2038, 1, 18, 9, 0), {kNone}},
        {"leap day past 2038", PeriodUnit::Month, 12, Local(2036, 2, 29, 9, 0), {kNone}},
    };
    for (const auto& c : cases) {
        CScheduleEvent event = Event(c.unit, c.value, c.next);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const TimeValue before = event.NextTime;
            event.Advance();
            EXPECT_EQ(event.PreviousTime, before) << c.what << " step " << i;
            EXPECT_EQ(Show(event.NextTime), Show(c.expected[i])) << c.what << " step " << i;
        }
    }
}

TEST(EventTiming, CatchUpFindsTheFirstOccurrenceNotInThePast) {
    CTzGuard tz("Europe/London");
    const struct {
        const char* what;
        PeriodUnit unit;
        std::uint32_t value;
        TimeValue next;
        TimeValue now;
        TimeValue expected;
    } cases[] = {
        {"hours", PeriodUnit::Hour, 2, Local(1996, 5, 1, 9, 0), Local(1996, 5, 1, 14, 10),
         Local(1996, 5, 1, 15, 0)},
        {"hours, now on an occurrence", PeriodUnit::Hour, 2, Local(1996, 5, 1, 9, 0),
         Local(1996, 5, 1, 15, 0), Local(1996, 5, 1, 15, 0)},
        {"end of month moves to its month's end first", PeriodUnit::EndOfMonth, 1,
         Local(1996, 6, 15, 8, 0), Local(1996, 6, 1, 0, 0), Local(1996, 6, 30, 8, 0)},
        {"end of month behind now", PeriodUnit::EndOfMonth, 2, Local(1996, 1, 15, 8, 0),
         Local(1996, 6, 1, 0, 0), Local(1996, 7, 31, 8, 0)},
        {"month, now on the occurrence", PeriodUnit::Month, 1, Local(1996, 1, 31, 8, 0),
         Local(1996, 5, 31, 8, 0), Local(1996, 5, 31, 8, 0)},
        {"month skipping short months", PeriodUnit::Month, 1, Local(1996, 1, 31, 8, 0),
         Local(1996, 5, 31, 8, 1), Local(1996, 7, 31, 8, 0)},
        {"future is left alone", PeriodUnit::Day, 1, Local(1996, 7, 1, 9, 0),
         Local(1996, 5, 1, 9, 0), Local(1996, 7, 1, 9, 0)},
        {"once never moves", PeriodUnit::Once, 1, Local(1996, 5, 1, 9, 0), Local(1997, 5, 1, 9, 0),
         Local(1996, 5, 1, 9, 0)},
        // Decades behind: whole periods at once, on the right local time.
        // 1970-01-01 10:00 (09:00 UTC) + 420 s x 5112977 is 2038-01-19 02:59 UTC.
        {"minutes from 1970", PeriodUnit::Minute, 7, Local(1970, 1, 1, 10, 0),
         Local(2038, 1, 19, 2, 53), Local(2038, 1, 19, 2, 59)},
        {"days from 1970 into summer time", PeriodUnit::Day, 3, Local(1970, 1, 1, 10, 0),
         Local(2037, 6, 1, 12, 0), Local(2037, 6, 2, 10, 0)},
        {"weeks from 1971", PeriodUnit::Week, 1, Local(1971, 1, 4, 23, 30),
         Local(2037, 6, 1, 23, 31), Local(2037, 6, 8, 23, 30)},
        {"months from 1970", PeriodUnit::Month, 1, Local(1970, 1, 31, 10, 0),
         Local(2037, 4, 1, 0, 0), Local(2037, 5, 31, 10, 0)},
        {"end of month from 1970", PeriodUnit::EndOfMonth, 5, Local(1970, 1, 31, 10, 0),
         Local(2037, 4, 1, 0, 0), Local(2037, 7, 31, 10, 0)},
        // No occurrence left before the end of time.
        {"hours past the end of time", PeriodUnit::Hour, 1, Local(2038, 1, 1, 0, 30),
         kLatestTimeValue, kNone},
        {"days past the end of time", PeriodUnit::Day, 7, Local(2038, 1, 1, 9, 0),
         Local(2038, 1, 19, 3, 0), kNone},
        {"months past the end of time", PeriodUnit::Month, 1, Local(2037, 12, 25, 9, 0),
         Local(2038, 1, 19, 0, 0), kNone},
    };
    for (const auto& c : cases) {
        CFixedClock clock(c.now);
        CScheduleEvent event = Event(c.unit, c.value, c.next);
        event.CatchUp();
        EXPECT_EQ(Show(event.NextTime), Show(c.expected)) << c.what;
        EXPECT_EQ(event.PreviousTime, 0) << c.what;
        EXPECT_GE(event.NextTime, c.next) << c.what;
        // A repeating event caught up is due only when now is exactly on an occurrence.
        if (event.NextTime == kNone) {
            EXPECT_FALSE(event.IsDue()) << c.what;
        } else if (c.unit != PeriodUnit::Once) {
            EXPECT_EQ(event.IsDue(), event.NextTime == c.now) << c.what;
        }
    }
}

// Caught up across a daylight-saving change, a daily event lands on its first occurrence
// not before now: counting whole periods of seconds alone would skip the occurrence an hour
// ahead when the clock went back, and would give one already past when it went forward.
TEST(EventTiming, CatchUpAcrossAChangeNeitherSkipsNorRepeatsAnOccurrence) {
    CTzGuard tz("America/New_York");
    const struct {
        const char* what;
        PeriodUnit unit;
        std::uint32_t value;
        TimeValue next;
        TimeValue now;
        TimeValue expected;
    } cases[] = {
        // 09:00 EDT is 13:00 UTC; at 08:30 EST (13:30 UTC) today's 09:00 EST is still ahead.
        {"daily, clock went back", PeriodUnit::Day, 1, Local(1996, 10, 20, 9, 0),
         Local(1996, 10, 28, 8, 30), Local(1996, 10, 28, 9, 0)},
        {"weekly, clock went back", PeriodUnit::Week, 1, Local(1996, 10, 21, 9, 0),
         Local(1996, 10, 28, 8, 30), Local(1996, 10, 28, 9, 0)},
        // 09:00 EST is 14:00 UTC; at 09:30 EDT (13:30 UTC) today's 09:00 EDT is past.
        {"daily, clock went forward", PeriodUnit::Day, 1, Local(1996, 4, 1, 9, 0),
         Local(1996, 4, 8, 9, 30), Local(1996, 4, 9, 9, 0)},
        {"fortnightly, clock went forward", PeriodUnit::Week, 2, Local(1996, 3, 25, 9, 0),
         Local(1996, 4, 8, 9, 30), Local(1996, 4, 22, 9, 0)},
        {"daily, exactly at the occurrence", PeriodUnit::Day, 1, Local(1996, 4, 1, 9, 0),
         Local(1996, 4, 8, 9, 0), Local(1996, 4, 8, 9, 0)},
    };
    for (const auto& c : cases) {
        CFixedClock clock(c.now);
        CScheduleEvent event = Event(c.unit, c.value, c.next);
        event.CatchUp();
        EXPECT_EQ(Show(event.NextTime), Show(c.expected)) << c.what;
    }
}

// A daily event keeps its local clock time across both daylight-saving changes of a year,
// stepped one day at a time (Advance) and caught up from before the change (CatchUp).
// Where the time does not exist on the day the clock goes forward, it runs as much later
// as the clock went forward (the moment the clock before the change would have shown it),
// on its own day, and is back at its time the day after.
TEST(EventTiming, DailyEventsKeepTheirClockTimeAcrossDaylightSavingChanges) {
    struct CDay {
        int year, month, day;
    };
    const struct {
        const char* zone;
        CDay change; // the day of a change
        int hour, minute;
        int shownHour, shownMinute; // on the day of the change
    } cases[] = {
        {"Europe/Berlin", {1996, 3, 31}, 9, 0, 9, 0},
        {"Europe/Berlin", {1996, 10, 27}, 9, 0, 9, 0},
        {"Europe/Berlin", {1996, 3, 31}, 23, 30, 23, 30},
        {"Europe/Berlin", {1996, 10, 27}, 0, 30, 0, 30},
        {"Europe/Berlin", {1996, 3, 31}, 2, 30, 3, 30}, // skipped
        {"Europe/Berlin", {1996, 10, 27}, 2, 30, 2, 30}, // repeated: the first
        {"America/New_York", {1996, 4, 7}, 9, 0, 9, 0},
        {"America/New_York", {1996, 10, 27}, 9, 0, 9, 0},
        {"America/New_York", {1996, 4, 7}, 0, 30, 0, 30},
        {"America/New_York", {1996, 10, 27}, 23, 30, 23, 30},
        {"America/New_York", {1996, 4, 7}, 2, 30, 3, 30}, // skipped
        {"America/New_York", {2024, 3, 10}, 2, 0, 3, 0},   // skipped, at the change itself
        {"Australia/Lord_Howe", {2023, 10, 1}, 9, 0, 9, 0},
        {"Australia/Lord_Howe", {2023, 4, 2}, 9, 0, 9, 0},
        {"Australia/Lord_Howe", {2023, 10, 1}, 23, 30, 23, 30},
        {"Australia/Lord_Howe", {2023, 4, 2}, 0, 30, 0, 30},
        {"Australia/Lord_Howe", {2023, 10, 1}, 2, 15, 2, 45}, // skipped half hour
        {"Australia/Lord_Howe", {2023, 4, 2}, 1, 45, 1, 45},  // repeated: the first
        // Changes at midnight.
        {"America/Santiago", {1996, 10, 13}, 9, 0, 9, 0},
        {"America/Santiago", {1996, 3, 10}, 9, 0, 9, 0},
        {"America/Santiago", {1996, 10, 13}, 0, 30, 1, 30}, // skipped, same day
        {"America/Santiago", {1996, 10, 12}, 23, 30, 23, 30},
        {"America/Santiago", {1996, 3, 9}, 23, 30, 23, 30}, // repeated: the first
        {"America/Santiago", {1996, 3, 10}, 0, 30, 0, 30},
        {"America/Havana", {1996, 4, 7}, 9, 0, 9, 0},
        {"America/Havana", {1996, 10, 6}, 9, 0, 9, 0},
        {"America/Havana", {1996, 4, 7}, 0, 30, 1, 30}, // skipped, same day
        {"America/Havana", {1996, 4, 6}, 23, 30, 23, 30},
        {"America/Havana", {1996, 10, 6}, 0, 30, 0, 30}, // repeated: the first
        {"America/Havana", {1996, 10, 5}, 23, 30, 23, 30},
    };
    for (const auto& c : cases) {
        CTzGuard tz(c.zone);
        const std::string what = std::string(c.zone) + " " + std::to_string(c.change.month) +
                                 "-" + std::to_string(c.change.day) + " " +
                                 std::to_string(c.hour) + ":" + std::to_string(c.minute);
        // Expected: the clock time on each day from three days before to three days after,
        // the shown time on the day of the change.
        std::vector<CLocalFields> days;
        for (int offset = -3; offset <= 3; ++offset) {
            CLocalFields day = AddCalendarDays(
                CLocalFields{c.change.year, c.change.month, c.change.day, 0, 0, 0}, offset);
            day.Hour = offset == 0 ? c.shownHour : c.hour;
            day.Minute = offset == 0 ? c.shownMinute : c.minute;
            days.push_back(day);
        }
        const auto shows = [&](TimeValue time, const CLocalFields& day) {
            const auto f = BreakLocalTime(time);
            return f && f->Year == day.Year && f->Month == day.Month && f->Day == day.Day &&
                   f->Hour == day.Hour && f->Minute == day.Minute && f->Second == 0;
        };
        const TimeValue start = *ResolveLocalTime(days.front());
        ASSERT_TRUE(shows(start, days.front())) << what;

        // Advance, one day at a time.
        CScheduleEvent stepped = Event(PeriodUnit::Day, 1, start);
        std::vector<TimeValue> occurrences{start};
        for (std::size_t i = 1; i < days.size(); ++i) {
            stepped.Advance();
            EXPECT_TRUE(shows(stepped.NextTime, days[i])) << what << " advance to day " << i
                                                          << ": " << Show(stepped.NextTime);
            EXPECT_GT(stepped.NextTime, occurrences.back()) << what;
            occurrences.push_back(stepped.NextTime);
        }

        // CatchUp from the start lands on the same occurrences, from a minute after the one
        // before (and from the very moment of each occurrence).
        for (std::size_t i = 1; i < occurrences.size(); ++i) {
            for (const TimeValue now : {occurrences[i - 1] + 60, occurrences[i]}) {
                CFixedClock clock(now);
                CScheduleEvent caught = Event(PeriodUnit::Day, 1, start);
                caught.CatchUp();
                EXPECT_EQ(Show(caught.NextTime), Show(occurrences[i]))
                    << what << " catch up to day " << i << " from " << Show(now);
            }
        }

        // A weekly event from a week before the change: caught up to the day of the
        // change, then a week on, back at its own time.
        CLocalFields weekBefore = AddCalendarDays(days[3], -7);
        weekBefore.Hour = c.hour;
        weekBefore.Minute = c.minute;
        CLocalFields weekAfter = AddCalendarDays(weekBefore, 14);
        CFixedClock clock(occurrences[3] - 60);
        CScheduleEvent weekly = Event(PeriodUnit::Week, 1, *ResolveLocalTime(weekBefore));
        weekly.CatchUp();
        EXPECT_EQ(Show(weekly.NextTime), Show(occurrences[3])) << what << " weekly";
        weekly.Advance();
        EXPECT_TRUE(shows(weekly.NextTime, weekAfter)) << what << " weekly, a week on";
    }
}

// The skipped time does not stick: stepping on from the moved occurrence returns to the
// event's own time and its own calendar, for Advance and CatchUp alike, day and month steps
// alike. Where a whole day was taken out of the calendar the moved occurrence lands on the
// next day, and the ones after it are back on the event's weekday, day of the month or
// count of days.
TEST(EventTiming, AnOccurrenceMovedByTheClockGoingForwardDoesNotShiftTheNextOnes) {
    // Half of 30 and half of 31 January 2021 skipped: the clock goes from 30 January 12:00
    // (UTC-11) to 31 January 12:00 (UTC+13), so 31 January 10:00 does not exist either.
    const qx_test::CCompiledZone skipDay("Test/SkipDay",
                                         "Zone Test/SkipDay -11:00 - -11 2021 Jan 30 12:00\n"
                                         "                  13:00 - +13\n");
    ASSERT_FALSE(skipDay.Path.empty()) << "zic could not build the test zone";
    struct CAt {
        int year, month, day, hour, minute;
    };
    const auto at = [](int year, int month, int day, int hour, int minute) {
        return CAt{year, month, day, hour, minute};
    };
    const struct {
        std::string zone;
        const char* what;
        PeriodUnit unit;
        std::uint32_t value;
        CAt start;
        CAt moved; // the occurrence on the day of the change
        CAt after; // the one after it
        CAt then;  // and the one after that
    } cases[] = {
        // 02:00 EST jumps to 03:00 EDT on 7 April 1996.
        {"America/New_York", "daily", PeriodUnit::Day, 1, at(1996, 4, 5, 2, 30),
         at(1996, 4, 7, 3, 30), at(1996, 4, 8, 2, 30), at(1996, 4, 9, 2, 30)},
        {"America/New_York", "weekly", PeriodUnit::Week, 1, at(1996, 3, 31, 2, 30),
         at(1996, 4, 7, 3, 30), at(1996, 4, 14, 2, 30), at(1996, 4, 21, 2, 30)},
        {"America/New_York", "monthly", PeriodUnit::Month, 1, at(1996, 3, 7, 2, 30),
         at(1996, 4, 7, 3, 30), at(1996, 5, 7, 2, 30), at(1996, 6, 7, 2, 30)},
        {"America/New_York", "every other day", PeriodUnit::Day, 2, at(1996, 4, 5, 2, 5),
         at(1996, 4, 7, 3, 5), at(1996, 4, 9, 2, 5), at(1996, 4, 11, 2, 5)},
        // Friday 30 December 2011 was skipped: 29 December 23:59:59 (UTC-10) was followed
        // by 31 December 00:00 (UTC+14).
        {"Pacific/Apia", "weekly on Fridays", PeriodUnit::Week, 1, at(2011, 12, 23, 10, 0),
         at(2011, 12, 31, 10, 0), at(2012, 1, 6, 10, 0), at(2012, 1, 13, 10, 0)},
        {"Pacific/Apia", "monthly on the 30th", PeriodUnit::Month, 1, at(2011, 11, 30, 10, 0),
         at(2011, 12, 31, 10, 0), at(2012, 1, 30, 10, 0), at(2012, 3, 30, 10, 0)},
        {"Pacific/Apia", "every third day", PeriodUnit::Day, 3, at(2011, 12, 27, 10, 0),
         at(2011, 12, 31, 10, 0), at(2012, 1, 2, 10, 0), at(2012, 1, 5, 10, 0)},
        {"Pacific/Apia", "daily: the skipped day and the next are one run", PeriodUnit::Day, 1,
         at(2011, 12, 28, 10, 0), at(2011, 12, 31, 10, 0), at(2012, 1, 1, 10, 0),
         at(2012, 1, 2, 10, 0)},
        {skipDay.Path, "end of month", PeriodUnit::EndOfMonth, 1, at(2020, 12, 31, 10, 0),
         at(2021, 2, 1, 10, 0), at(2021, 2, 28, 10, 0), at(2021, 3, 31, 10, 0)},
        {skipDay.Path, "monthly on the 31st", PeriodUnit::Month, 1, at(2020, 12, 31, 10, 0),
         at(2021, 2, 1, 10, 0), at(2021, 3, 31, 10, 0), at(2021, 5, 31, 10, 0)},
        {skipDay.Path, "weekly on Saturdays", PeriodUnit::Week, 1, at(2021, 1, 23, 14, 0),
         at(2021, 1, 31, 14, 0), at(2021, 2, 6, 14, 0), at(2021, 2, 13, 14, 0)},
        // 31 January 14:00 is an occurrence of its own, not the skipped 30 January moved on.
        {skipDay.Path, "every other day, the day after the skipped one", PeriodUnit::Day, 2,
         at(2021, 1, 29, 14, 0), at(2021, 1, 31, 14, 0), at(2021, 2, 2, 14, 0),
         at(2021, 2, 4, 14, 0)},
    };
    for (const auto& c : cases) {
        CTzGuard tz(c.zone.c_str());
        const auto local = [](const CAt& t) {
            return Local(t.year, t.month, t.day, t.hour, t.minute);
        };
        const TimeValue start = local(c.start);
        const TimeValue moved = local(c.moved);
        const TimeValue after = local(c.after);
        const TimeValue then = local(c.then);

        CScheduleEvent event = Event(c.unit, c.value, start);
        while (event.NextTime < moved)
            event.Advance();
        EXPECT_EQ(Show(event.NextTime), Show(moved)) << c.what;
        event.Advance();
        EXPECT_EQ(Show(event.NextTime), Show(after)) << c.what << " advance";
        event.Advance();
        EXPECT_EQ(Show(event.NextTime), Show(then)) << c.what << " advance twice";

        for (const TimeValue now : {moved - 60, moved + 60}) {
            CFixedClock clock(now);
            CScheduleEvent caught = Event(c.unit, c.value, start);
            caught.CatchUp();
            EXPECT_EQ(Show(caught.NextTime), Show(now < moved ? moved : after))
                << c.what << " catch up from " << Show(now);
            caught.Advance();
            EXPECT_EQ(Show(caught.NextTime), Show(now < moved ? after : then))
                << c.what << " catch up from " << Show(now) << ", then advance";
        }
    }
}

// Driven minute by minute, a weekday event disabled for the weekend runs on its Fridays on
// both sides of the Friday that was taken out of the calendar; the occurrence moved to the
// Saturday is skipped as any weekend occurrence is.
TEST(EventTiming, AWeekdayEventKeepsItsWeekdayAfterASkippedDay) {
    CTzGuard tz("Pacific/Apia");
    CFixedClock clock(Local(2011, 12, 16, 0, 0));
    CScheduleEvent event = Event(PeriodUnit::Week, 1, Local(2011, 12, 16, 10, 0));
    event.WeekendDisable = true;
    std::vector<std::string> runs;
    for (; clock.Get() < Local(2012, 1, 14, 0, 0); clock.Advance(60)) {
        if (!event.IsDue())
            continue;
        if (event.IsEnabledToday())
            runs.push_back(Show(clock.Get()));
        event.Advance();
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"2011-12-16 10:00:00", "2011-12-23 10:00:00",
                                              "2012-01-06 10:00:00", "2012-01-13 10:00:00"}));
}

// An event that reaches the timing operations without a usable period is timed as ONCE:
// due only in the minute after its time, never moved, so never due every minute.
TEST(EventTiming, EventsWithoutAUsablePeriodRunAtMostOnce) {
    CTzGuard tz("Europe/London");
    const TimeValue at = Local(1996, 5, 1, 9, 0);
    const auto build = [&](PeriodUnit unit, std::uint32_t value) {
        return Event(unit, value, at);
    };
    struct CCase {
        const char* what;
        CScheduleEvent event;
    };
    std::vector<CCase> cases = {
        {"weeks beyond PeriodSeconds", build(PeriodUnit::Week, 4000)},
        {"pattern", build(PeriodUnit::Pattern, 1)},
        {"unit 0", build(PeriodUnit::None, 1)},
        {"unit 9", build(static_cast<PeriodUnit>(9), 1)},
        {"negative unit", build(static_cast<PeriodUnit>(-3), 1)},
    };
    CScheduleEvent zeroMinutes = build(PeriodUnit::Minute, 1);
    zeroMinutes.PeriodSeconds = 0;
    cases.push_back({"minutes with PeriodSeconds 0", zeroMinutes});
    CScheduleEvent negativeHours = build(PeriodUnit::Hour, 1);
    negativeHours.PeriodSeconds = -3600;
    cases.push_back({"hours with a negative PeriodSeconds", negativeHours});
    CScheduleEvent partDays = build(PeriodUnit::Day, 1);
    partDays.PeriodSeconds = 5000;
    cases.push_back({"days not a whole day", partDays});
    CScheduleEvent zeroMonths = build(PeriodUnit::Month, 1);
    zeroMonths.PeriodValue = 0;
    cases.push_back({"months with PeriodValue 0", zeroMonths});
    CScheduleEvent zeroEnd = build(PeriodUnit::EndOfMonth, 1);
    zeroEnd.PeriodValue = 0;
    cases.push_back({"end of month with PeriodValue 0", zeroEnd});

    ASSERT_FALSE(cases[0].event.HasValidPeriod());
    for (auto& c : cases) {
        CFixedClock clock(at + 3600);
        c.event.CatchUp();
        EXPECT_EQ(c.event.NextTime, at) << c.what;
        // Driven minute by minute the way the engine drives it: it runs once.
        clock.Set(at - 120);
        int runs = 0;
        for (int minute = 0; minute < 24 * 60; ++minute, clock.Advance(60)) {
            if (c.event.IsDue()) {
                ++runs;
                c.event.Advance();
            }
        }
        EXPECT_EQ(runs, 1) << c.what;
        EXPECT_EQ(c.event.NextTime, at) << c.what;
    }
}

// Whatever the fields hold (as numeric setters or direct writes may leave them), the
// operations end, never move NextTime back, and an event past the end of time stays there
// and is never due.
TEST(EventTiming, ArbitraryFieldsNeverHangNorGoBackwards) {
    for (const char* zone : {"Europe/London", "Australia/Lord_Howe"}) {
        CTzGuard tz(zone);
        std::mt19937 random(1996);
        const auto uniform = [&](std::int64_t low, std::int64_t high) {
            return std::uniform_int_distribution<std::int64_t>(low, high)(random);
        };
        const auto anyTime = [&] {
            switch (uniform(0, 4)) {
            case 0: return static_cast<TimeValue>(uniform(INT32_MIN, INT32_MAX));
            case 1: return static_cast<TimeValue>(uniform(INT32_MAX - 3 * 366 * 86400LL, INT32_MAX));
            case 2: return INT32_MIN;
            case 3: return kLatestTimeValue;
            default: return static_cast<TimeValue>(uniform(0, INT32_MAX) / 60 * 60);
            }
        };
        for (int i = 0; i < 2000; ++i) {
            CScheduleEvent event;
            event.PeriodUnits = static_cast<PeriodUnit>(uniform(-1, 9));
            event.PeriodValue = static_cast<std::uint16_t>(
                uniform(0, 2) == 0 ? uniform(0, 65535) : uniform(0, 40));
            event.PeriodSeconds = uniform(0, 1) == 0
                                      ? static_cast<std::int32_t>(uniform(INT32_MIN, INT32_MAX))
                                      : static_cast<std::int32_t>(std::min<std::int64_t>(
                                            std::int64_t{event.PeriodValue} * 86400, INT32_MAX));
            event.StartTime = uniform(0, 1) == 0 ? anyTime() : 0;
            event.NextTime = anyTime();
            event.EndTime = uniform(0, 1) == 0 ? anyTime() : 0;
            CFixedClock clock(anyTime());
            const std::string what = std::string(zone) + " unit " +
                                     std::to_string(static_cast<int>(event.PeriodUnits)) +
                                     " value " + std::to_string(event.PeriodValue) +
                                     " seconds " + std::to_string(event.PeriodSeconds) +
                                     " next " + std::to_string(event.NextTime) + " now " +
                                     std::to_string(clock.Get());

            TimeValue before = event.NextTime;
            event.CatchUp();
            ASSERT_GE(event.NextTime, before) << what;
            for (int step = 0; step < 3; ++step) {
                before = event.NextTime;
                const bool due = event.IsDue();
                event.Advance();
                ASSERT_EQ(event.PreviousTime, before) << what;
                ASSERT_GE(event.NextTime, before) << what;
                if (before == kNone) {
                    ASSERT_FALSE(due) << what;
                    ASSERT_EQ(event.NextTime, kNone) << what;
                }
            }
        }
    }
}

// The engine's minute loop: missed occurrences run one per minute until NextTime is ahead
// again; nothing is due before its time; with an end, nothing at or after it.
TEST(EventTiming, MinuteLoopRunsEachOccurrenceOnceAndCatchesUpOnePerMinute) {
    CTzGuard tz("America/New_York");
    const struct {
        const char* what;
        PeriodUnit unit;
        std::uint32_t value;
        TimeValue start;
        TimeValue end;
        TimeValue from;
        int minutes;
        std::vector<TimeValue> runs; // the minute of each run
    } cases[] = {
        {"hourly across the change", PeriodUnit::Hour, 1, Local(1996, 4, 7, 0, 0), 0,
         Local(1996, 4, 7, 0, 0), 5 * 60,
         {Local(1996, 4, 7, 0, 0), Local(1996, 4, 7, 1, 0), Local(1996, 4, 7, 3, 0),
          Local(1996, 4, 7, 4, 0), Local(1996, 4, 7, 5, 0)}},
        {"paused for three occurrences", PeriodUnit::Minute, 10, Local(1996, 5, 1, 9, 0), 0,
         Local(1996, 5, 1, 9, 25), 10,
         {Local(1996, 5, 1, 9, 25), Local(1996, 5, 1, 9, 26), Local(1996, 5, 1, 9, 27),
          Local(1996, 5, 1, 9, 30)}},
        {"stops at its end", PeriodUnit::Minute, 20, Local(1996, 5, 1, 9, 0),
         Local(1996, 5, 1, 9, 40), Local(1996, 5, 1, 8, 50), 90,
         {Local(1996, 5, 1, 9, 0), Local(1996, 5, 1, 9, 20)}},
    };
    for (const auto& c : cases) {
        CFixedClock clock(c.from);
        CScheduleEvent event = Event(c.unit, c.value, c.start);
        event.EndTime = c.end;
        event.WeekendDisable = false;
        std::vector<TimeValue> runs;
        for (int minute = 0; minute < c.minutes; ++minute, clock.Advance(60)) {
            if (event.IsDue()) {
                if (event.IsEnabledToday())
                    runs.push_back(clock.Get());
                event.Advance();
            }
        }
        std::vector<std::string> shown, expected;
        for (const TimeValue t : runs)
            shown.push_back(Show(t));
        for (const TimeValue t : c.runs)
            expected.push_back(Show(t));
        EXPECT_EQ(shown, expected) << c.what;
    }
}

// The clock set back after a run: a one-time event is used up; events that repeat within
// the day count from the new time; those at a fixed time of day keep their next occurrence
// unless the step was a large one.
TEST(EventTiming, AClockSetBackRunsNoOneTimeEventTwiceAndRecountsRepeats) {
    CTzGuard tz("Europe/London");
    const TimeValue ten = Local(2026, 12, 9, 10, 0);
    const struct {
        const char* what;
        PeriodUnit unit;
        std::uint32_t value;
        TimeValue start;
        TimeValue back; // seconds, from 10:00:30
        TimeValue next; // NextTime afterwards
    } cases[] = {
        {"every minute, two minutes back", PeriodUnit::Minute, 1, ten - 7200, 120, ten - 60},
        {"every minute, an hour back", PeriodUnit::Minute, 1, ten - 7200, 3600, ten - 3600 + 60},
        {"every 2 hours, 5 hours back", PeriodUnit::Hour, 2, ten - 4 * 7200, 5 * 3600,
         ten - 4 * 3600},
        {"minutes before their start", PeriodUnit::Minute, 5, ten, 3600, ten},
        {"daily, an hour back", PeriodUnit::Day, 1, ten - 86400, 3600, ten + 86400},
        {"daily, three hours back", PeriodUnit::Day, 1, ten - 86400, 3 * 3600, ten},
        {"monthly, a day back", PeriodUnit::Month, 1, ten, 86400, ten},
        {"weekly, an hour back", PeriodUnit::Week, 1, ten, 3600, ten + 7 * 86400},
    };
    for (const auto& c : cases) {
        CFixedClock clock(ten);
        CScheduleEvent event = Event(c.unit, c.value, c.start);
        event.WeekendDisable = false;
        event.CatchUp();
        ASSERT_TRUE(event.IsDue()) << c.what;
        event.Advance();
        clock.Set(ten + 30 - c.back);
        event.FollowClockSetBack(c.back);
        EXPECT_EQ(Show(event.NextTime), Show(c.next)) << c.what;
    }

    CFixedClock clock(ten);
    CScheduleEvent once = Event(PeriodUnit::Once, 1, ten);
    ASSERT_TRUE(once.IsDue());
    once.Advance();
    for (const TimeValue back : {0, 20, 120, 86400}) {
        clock.Set(ten + 30 - back);
        once.FollowClockSetBack(back);
        clock.Set(ten);
        EXPECT_FALSE(once.IsDue()) << back;
    }
}

} // namespace
