#include "calendar.h"
#include "local_time.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

// An instant given as UTC calendar fields, through the C library (independent of the code
// under test).
std::int64_t Utc(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

CLocalFields Fields(int year, int month, int day, int hour = 0, int minute = 0) {
    return CLocalFields{year, month, day, hour, minute, 0};
}

TEST(Calendar, DaysInMonthFollowsTheGregorianCalendar) {
    const struct {
        int year;
        int month;
        int days;
    } cases[] = {
        {1996, 2, 29}, {1997, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2100, 2, 28},
        {1997, 4, 30}, {1997, 1, 31}, {1997, 12, 31}, {1997, 0, 0},  {1997, 13, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(Calendar, CivilDayCountsCarryOverAndMatchTheCLibrary) {
    const struct {
        int year, month, day;
        std::int64_t expectedFromUtc; // seconds of that UTC midnight
    } cases[] = {
        {1970, 1, 1, Utc(1970, 1, 1, 0, 0)},   {2000, 2, 29, Utc(2000, 2, 29, 0, 0)},
        {2000, 3, 1, Utc(2000, 3, 1, 0, 0)},   {1901, 12, 13, Utc(1901, 12, 13, 0, 0)},
        {2038, 1, 19, Utc(2038, 1, 19, 0, 0)}, {1997, 13, 1, Utc(1998, 1, 1, 0, 0)},
        {1997, 3, 0, Utc(1997, 2, 28, 0, 0)},  {1996, 0, 1, Utc(1995, 12, 1, 0, 0)},
        {1997, 4, 31, Utc(1997, 5, 1, 0, 0)},  {1996, 1, 366, Utc(1996, 12, 31, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day) * 86400, c.expectedFromUtc)
            << c.year << "-" << c.month << "-" << c.day;

    // Adding days brings the date back in range, keeps the time of day, sets the weekday.
    const struct {
        CLocalFields from;
        std::int64_t days;
        CLocalFields expected;
    } adds[] = {
        {Fields(1996, 2, 28, 9, 30), 1, CLocalFields{1996, 2, 29, 9, 30, 0, 4}},
        {Fields(1997, 2, 28, 9, 30), 1, CLocalFields{1997, 3, 1, 9, 30, 0, 6}},
        {Fields(1996, 12, 31, 23, 59), 1, CLocalFields{1997, 1, 1, 23, 59, 0, 3}},
        {Fields(1970, 1, 1), -1, CLocalFields{1969, 12, 31, 0, 0, 0, 3}},
        {Fields(1996, 3, 30, 9, 0), 7 * 3550, CLocalFields{2064, 4, 12, 9, 0, 0, 6}},
    };
    for (const auto& c : adds)
        EXPECT_EQ(AddCalendarDays(c.from, c.days), c.expected) << c.days;
}

TEST(Calendar, StepMonthsSkipsShortMonthsOrLandsOnTheLastDay) {
    const struct {
        CLocalFields from;
        std::uint32_t value;
        bool endOfMonth;
        std::optional<CLocalFields> expected; // date only compared, time of day kept
    } cases[] = {
        // A 31st runs only in months with 31 days.
        {Fields(1997, 1, 31, 10, 0), 1, false, Fields(1997, 3, 31, 10, 0)},
        {Fields(1997, 3, 31, 10, 0), 6, false, Fields(1998, 3, 31, 10, 0)},
        {Fields(1997, 8, 31, 10, 0), 2, false, Fields(1997, 10, 31, 10, 0)},
        {Fields(1996, 11, 10, 0, 0), 14, false, Fields(1998, 1, 10, 0, 0)},
        {Fields(1996, 12, 15, 8, 0), 1, false, Fields(1997, 1, 15, 8, 0)},
        // 29 February comes back only in a leap year.
        {Fields(1996, 2, 29, 10, 0), 12, false, Fields(2000, 2, 29, 10, 0)},
        {Fields(1996, 2, 29, 10, 0), 36, false, Fields(2008, 2, 29, 10, 0)},
        {Fields(2036, 2, 29, 10, 0), 12, false, std::nullopt}, // 2040 is out of reach
        // End of month always takes the last day.
        {Fields(1996, 1, 31, 10, 0), 1, true, Fields(1996, 2, 29, 10, 0)},
        {Fields(1996, 2, 29, 10, 0), 1, true, Fields(1996, 3, 31, 10, 0)},
        {Fields(1997, 1, 31, 10, 0), 1, true, Fields(1997, 2, 28, 10, 0)},
        {Fields(1997, 6, 30, 10, 0), 12, true, Fields(1998, 6, 30, 10, 0)},
        // No step, or a step past the last year a time value reaches.
        {Fields(1997, 1, 15), 0, false, std::nullopt},
        {Fields(2037, 12, 15), 2, false, Fields(2038, 2, 15)}, // no instant, but a date
        {Fields(2038, 11, 15), 2, false, std::nullopt},
        {Fields(1997, 1, 15), 65535, true, std::nullopt},
        // A month outside 1 to 12 carries into the year.
        {Fields(1996, 13, 31, 10, 0), 2, false, Fields(1997, 3, 31, 10, 0)},
    };
    for (const auto& c : cases) {
        const auto result = StepMonths(c.from, c.value, c.endOfMonth);
        ASSERT_EQ(result.has_value(), c.expected.has_value())
            << c.from.Year << "-" << c.from.Month << "-" << c.from.Day << " by " << c.value;
        if (!result)
            continue;
        EXPECT_EQ(result->Year, c.expected->Year);
        EXPECT_EQ(result->Month, c.expected->Month);
        EXPECT_EQ(result->Day, c.expected->Day);
        EXPECT_EQ(result->Hour, c.expected->Hour);
        EXPECT_EQ(result->Minute, c.expected->Minute);
    }
}

TEST(Calendar, LookUpTellsUniqueSkippedAndRepeatedTimes) {
    using K = LocalTimeKind;
    const struct {
        const char* zone;
        CLocalFields local;
        K kind;
        std::int64_t pre;
        std::int64_t post;
    } cases[] = {
        {"America/New_York", Fields(1996, 6, 1, 9, 0), K::Unique, Utc(1996, 6, 1, 13, 0),
         Utc(1996, 6, 1, 13, 0)},
        // 02:00 EST jumps to 03:00 EDT on 7 April 1996.
        {"America/New_York", Fields(1996, 4, 7, 2, 30), K::Skipped, Utc(1996, 4, 7, 7, 30),
         Utc(1996, 4, 7, 6, 30)},
        // 02:00 EDT goes back to 01:00 EST on 27 October 1996.
        {"America/New_York", Fields(1996, 10, 27, 1, 30), K::Repeated, Utc(1996, 10, 27, 5, 30),
         Utc(1996, 10, 27, 6, 30)},
        {"Europe/London", Fields(1996, 3, 31, 1, 0), K::Skipped, Utc(1996, 3, 31, 1, 0),
         Utc(1996, 3, 31, 0, 0)},
        {"Europe/London", Fields(1996, 10, 27, 1, 59), K::Repeated, Utc(1996, 10, 27, 0, 59),
         Utc(1996, 10, 27, 1, 59)},
        // Half-hour changes: 02:00 -> 02:30 and 02:00 -> 01:30.
        {"Australia/Lord_Howe", Fields(2023, 10, 1, 2, 10), K::Skipped,
         Utc(2023, 9, 30, 15, 40), Utc(2023, 9, 30, 15, 10)},
        {"Australia/Lord_Howe", Fields(2023, 4, 2, 1, 45), K::Repeated,
         Utc(2023, 4, 1, 14, 45), Utc(2023, 4, 1, 15, 15)},
        // Changes at midnight: the skipped 00:30 stays on its own day (01:30).
        {"America/Santiago", Fields(1996, 10, 13, 0, 30), K::Skipped, Utc(1996, 10, 13, 4, 30),
         Utc(1996, 10, 13, 3, 30)},
        {"America/Santiago", Fields(1996, 3, 9, 23, 30), K::Repeated, Utc(1996, 3, 10, 2, 30),
         Utc(1996, 3, 10, 3, 30)},
        {"America/Havana", Fields(1996, 4, 7, 0, 0), K::Skipped, Utc(1996, 4, 7, 5, 0),
         Utc(1996, 4, 7, 4, 0)},
        {"America/Havana", Fields(1996, 10, 6, 0, 30), K::Repeated, Utc(1996, 10, 6, 4, 30),
         Utc(1996, 10, 6, 5, 30)},
        // A whole day taken out: 29 December 2011 23:59:59 (UTC-10) was followed by
        // 31 December 00:00 (UTC+14). 30 December 10:00 falls to 31 December 10:00.
        {"Pacific/Apia", Fields(2011, 12, 30, 10, 0), K::Skipped, Utc(2011, 12, 30, 20, 0),
         Utc(2011, 12, 29, 20, 0)},
        {"Pacific/Apia", Fields(2011, 12, 31, 10, 0), K::Unique, Utc(2011, 12, 30, 20, 0),
         Utc(2011, 12, 30, 20, 0)},
    };
    for (const auto& c : cases) {
        CTzGuard tz(c.zone);
        const auto lookup = LookUpLocalTime(c.local);
        ASSERT_TRUE(lookup) << c.zone;
        EXPECT_EQ(lookup->Kind, c.kind) << c.zone << " " << c.local.Month << "-" << c.local.Day;
        EXPECT_EQ(lookup->Pre, c.pre) << c.zone << " " << c.local.Month << "-" << c.local.Day;
        EXPECT_EQ(lookup->Post, c.post) << c.zone << " " << c.local.Month << "-" << c.local.Day;
        EXPECT_EQ(ResolveLocalTime(c.local), c.pre) << c.zone;
    }
}

TEST(Calendar, ResolveHasNoInstantPastTheLastTimeValue) {
    CTzGuard tz("UTC");
    const struct {
        CLocalFields local;
        std::optional<TimeValue> expected;
    } cases[] = {
        {CLocalFields{2038, 1, 19, 3, 14, 7}, kLatestTimeValue},
        {CLocalFields{2038, 1, 19, 3, 14, 8}, std::nullopt},
        {Fields(2039, 6, 1), std::nullopt},
        {CLocalFields{1901, 12, 13, 20, 45, 52}, INT32_MIN},
        {CLocalFields{1901, 12, 13, 20, 45, 51}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveLocalTime(c.local), c.expected) << c.local.Year;
}

TEST(Calendar, TimeOfDayRuleKeepsTheLocalClockTimeAcrossChanges) {
    CTzGuard tz("Europe/London");
    // 09:00 the day before summer time: one day on is 23 hours later, still 09:00.
    const auto before = *BreakLocalTime(static_cast<TimeValue>(Utc(1996, 3, 30, 9, 0)));
    EXPECT_EQ(ApplyTimeOfDayRule(before, 1), Utc(1996, 3, 31, 8, 0));
    // 211 days later lies in winter again: 09:00 GMT.
    EXPECT_EQ(ApplyTimeOfDayRule(before, 211), Utc(1996, 10, 27, 9, 0));
    EXPECT_EQ(ApplyTimeOfDayRule(before, 20000), std::nullopt);
}

} // namespace
