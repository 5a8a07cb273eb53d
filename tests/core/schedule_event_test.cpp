/*
 * Checks how schedule times are read from text and written back, and how CScheduleEvent's setters
 * turn stored text and numbers into its fields. Times are local, so each time test sets a zone
 * with CTzGuard for its duration and builds the expected values in that zone with Local. Tables
 * pair each input with what it should give: a time or nullopt, a success flag, and the fields left
 * behind, including those left by refused input.
 */
#include "schedule_event.h"
#include "c_library_local_time.h"
#include "local_time.h"
#include "schedule_time.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

namespace {

// Seconds are always 0. The result is dereferenced, so the fields must name a time MakeLocalTime
// can hold.
TimeValue Local(int year, int month, int day, int hour, int minute) {
    return *MakeLocalTime(CLocalFields{year, month, day, hour, minute, 0});
}

// Accepted forms: one- or two-digit fields, leading or repeated blanks or a tab before the hour,
// and seconds or text after the minute, which are ignored. A day past the end of its month carries
// into the next month, so 31-04 reads as 1 May. Refused forms: other separators, a two-digit year,
// years before 1970, day 0, hour 24, month 13, a blank before a dash, and any time past the last
// one a time value holds. London is on UTC in January, so 03:14 falls within 03:14:07 UTC and
// 03:15 does not.
TEST(ScheduleTime, ParsesTheStoredFormsAndRejectsTheRest) {
    CTzGuard tz("Europe/London");
    const TimeValue june5 = Local(1996, 6, 5, 9, 5);
    const struct {
        const char* text;
        std::optional<TimeValue> expected;
    } cases[] = {
        {"5-6-1996 9:05", june5},
        {"05-06-1996 09:05", june5},
        {" 05-06-1996 09:05:59", june5},
        {"05-06-1996   09:05", june5},
        {"05-06-199609:05", std::nullopt}, // the year swallows the hour
        // The editor's form followed by more: digits go on with the minute, the rest is
        // passed over.
        {"05-06-1996 09:051", Local(1996, 6, 5, 9, 51)},
        {"05-06-1996 09:0599", std::nullopt},
        {"05-06-1996 09:05 PM", june5},
        {"05-06-1996\t09:05", june5},
        {"05-06-1996 09.05", std::nullopt},
        {"05-06-1996 0x:05", std::nullopt},
        {"05-06-1996 09:5:", june5},
        {"0:-06-1996 09:05", std::nullopt},
        {"05-06-1996 +9:05", june5},
        {"31-04-1997 10:00", Local(1997, 5, 1, 10, 0)},
        {"05/06/1996 09:05", std::nullopt},
        {"05-06-96", std::nullopt},
        {"05-06-1969 09:05", std::nullopt},
        {"00-06-1996 09:05", std::nullopt},
        {"05-06-1996 24:00", std::nullopt},
        {"05-13-1996 10:00", std::nullopt},
        {"05 -06-1996 10:00", std::nullopt},
        {"99999999999999999999-06-1996 10:00", std::nullopt},
        {"", std::nullopt},
        // The last instant a time value holds is 2038-01-19 03:14:07 UTC.
        {"19-01-2038 03:14", Local(2038, 1, 19, 3, 14)},
        {"19-01-2038 03:15", std::nullopt},
        {"31-12-2038 23:59", std::nullopt},
    };
    // Comparing optionals also checks that a refused text gives nullopt rather than some time.
    for (const auto& c : cases)
        EXPECT_EQ(ParseScheduleTime(c.text), c.expected) << c.text;
}

// Time 0 is 00:00 UTC on 1 January 1970, which New York at UTC-5 shows as 19:00 the evening
// before. FormatScheduleTime writes it, but the reader refuses years before 1970, so the round
// trip is tried only for positive times.
TEST(ScheduleTime, FormatsAndReadsBack) {
    CTzGuard tz("America/New_York");
    const struct {
        TimeValue Time;
        const char* Text;
    } cases[] = {
        {Local(1996, 6, 5, 14, 30), "05-06-1996 14:30"},
        {Local(2001, 1, 2, 3, 4), "02-01-2001 03:04"}, // every field with its leading zero
        {Local(2037, 12, 31, 23, 59), "31-12-2037 23:59"},
        {0, "31-12-1969 19:00"}, // before 1970 in this zone: written, but not read
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScheduleTime(c.Time), c.Text);
        if (c.Time > 0) {
            EXPECT_EQ(ParseScheduleTime(FormatScheduleTime(c.Time)), c.Time) << c.Text;
        }
    }
}

// A new record starts enabled and disabled on weekends, with every time, count and keyword at zero
// or None.
TEST(ScheduleEvent, DefaultsAreThoseOfANewRecord) {
    const CScheduleEvent e;
    EXPECT_TRUE(e.WeekendDisable);
    EXPECT_TRUE(e.Enabled);
    EXPECT_EQ(e.StartTime, 0);
    EXPECT_EQ(e.PeriodUnits, PeriodUnit::None);
    EXPECT_EQ(e.PeriodValue, 0);
    EXPECT_EQ(e.PeriodSeconds, 0);
    EXPECT_EQ(e.EventType, EventType::None);
    EXPECT_EQ(e.WindowType, WindowType::None);
    EXPECT_EQ(e.LogAction, LogAction::None);
    EXPECT_TRUE(e.Name.empty());
}

// A good start also moves NextTime to the new start. A bad start zeroes StartTime and returns
// false but keeps NextTime. An empty end text means no end (0), while an unreadable one returns
// false and also leaves 0.
TEST(ScheduleEvent, StartAndEndTimeSetters) {
    CTzGuard tz("Europe/London");
    CScheduleEvent e;
    ASSERT_TRUE(e.SetStartTime("05-06-1996 09:05"));
    EXPECT_EQ(e.StartTime, Local(1996, 6, 5, 9, 5));
    EXPECT_EQ(e.NextTime, e.StartTime);

    const TimeValue next = e.NextTime;
    EXPECT_FALSE(e.SetStartTime("05-06-96"));
    EXPECT_EQ(e.StartTime, 0);
    EXPECT_EQ(e.NextTime, next) << "a failed start leaves NextTime alone";

    EXPECT_TRUE(e.SetEndTime(""));
    EXPECT_EQ(e.EndTime, 0);
    EXPECT_TRUE(e.SetEndTime("06-06-1996 10:00"));
    EXPECT_EQ(e.EndTime, Local(1996, 6, 6, 10, 0));
    EXPECT_FALSE(e.SetEndTime("never"));
    EXPECT_EQ(e.EndTime, 0);
}

// PeriodSeconds is the count times the seconds of the unit: 3 weeks are 3 × 604800 = 1814400. 3550
// weeks give 2147040000, which fits in a signed 32-bit count (at most 2147483647). 3551 weeks give
// 2147644800, which does not fit, so the value is kept but the call fails and PeriodSeconds stays
// 0. ONCE and MONTH keep a value but no seconds. After an unknown unit, the value is still taken.
TEST(ScheduleEvent, PeriodUnitsAndValueFromText) {
    const struct {
        const char* units;
        const char* value;
        bool unitsOk;
        bool valueOk;
        PeriodUnit unit;
        std::uint16_t periodValue;
        std::int32_t seconds;
    } cases[] = {
        {"minute", "5", true, true, PeriodUnit::Minute, 5, 300},
        {"Minute", "1", true, true, PeriodUnit::Minute, 1, 60},
        {"MINUTE", "2", true, true, PeriodUnit::Minute, 2, 120},
        {"HOUR", "2", true, true, PeriodUnit::Hour, 2, 7200},
        {"DAY", "1", true, true, PeriodUnit::Day, 1, 86400},
        {"WEEK", "3", true, true, PeriodUnit::Week, 3, 1814400},
        {"WEEK", "3550", true, true, PeriodUnit::Week, 3550, 3550 * 604800},
        // Past 3550 weeks the period no longer fits: the event is refused.
        {"WEEK", "3551", true, false, PeriodUnit::Week, 3551, 0},
        {"MINUTE", "65535", true, true, PeriodUnit::Minute, 65535, 65535 * 60},
        {"HOUR", "007", true, true, PeriodUnit::Hour, 7, 7 * 3600},
        // What is no count of 1 to 65535 is refused, never wrapped or read as 1: the value
        // stays as it was (0 in a new event), so the event has no period.
        {"DAY", "0", true, false, PeriodUnit::Day, 0, 0},
        {"DAY", "", true, false, PeriodUnit::Day, 0, 0},
        {"DAY", "abc", true, false, PeriodUnit::Day, 0, 0},
        {"MINUTE", "65536", true, false, PeriodUnit::Minute, 0, 0},
        {"MINUTE", "65541", true, false, PeriodUnit::Minute, 0, 0},
        {"MINUTE", "-1", true, false, PeriodUnit::Minute, 0, 0},
        {"MINUTE", "+5", true, false, PeriodUnit::Minute, 0, 0},
        {"MINUTE", "99999999999999999999", true, false, PeriodUnit::Minute, 0, 0},
        {"MINUTE", " 7x", true, false, PeriodUnit::Minute, 0, 0},
        {"MINUTE", "1e3", true, false, PeriodUnit::Minute, 0, 0},
        {"ONCE", "1", true, true, PeriodUnit::Once, 1, 0},
        {"month", "14", true, true, PeriodUnit::Month, 14, 0},
        {"YEAR", "1", false, true, PeriodUnit::None, 1, 0},
    };
    // A fresh event for each case, so every refusal is compared against the defaults of a new
    // record.
    for (const auto& c : cases) {
        CScheduleEvent e;
        EXPECT_EQ(e.SetPeriodUnits(std::string_view(c.units)), c.unitsOk) << c.units;
        EXPECT_EQ(e.SetPeriodValue(std::string_view(c.value)), c.valueOk) << c.value;
        EXPECT_EQ(e.PeriodUnits, c.unit) << c.units;
        EXPECT_EQ(e.PeriodValue, c.periodValue) << c.value;
        EXPECT_EQ(e.PeriodSeconds, c.seconds) << c.units << " " << c.value;
    }
}

// The numeric setters store values instead of refusing them. A value keeps only its low 16 bits,
// so 0x10003 becomes 3, and unit 4 then gives 3 × 604800 = 1814400 seconds. Unit 5 leaves those
// seconds as they were. A unit number with no keyword is stored as it is.
TEST(ScheduleEvent, NumericSettersKeepTheInvariants) {
    CScheduleEvent e;
    e.SetPeriodValue(0x10003u);
    EXPECT_EQ(e.PeriodValue, 3);
    e.SetPeriodUnits(4);
    EXPECT_EQ(e.PeriodSeconds, 1814400);
    e.SetPeriodUnits(5);
    EXPECT_EQ(e.PeriodSeconds, 1814400) << "MONTH leaves PeriodSeconds alone";
    e.SetPeriodUnits(99);
    EXPECT_EQ(static_cast<int>(e.PeriodUnits), 99);
    EXPECT_TRUE(e.HasValidPeriod());
}

// Keywords are read without regard to case. An unknown one returns false and resets the field to
// None instead of keeping the old value. "minimized" is accepted and stored as NORMAL.
// BoolFromText is true only for the word true, in any case.
TEST(ScheduleEvent, KeywordSetters) {
    CScheduleEvent e;
    EXPECT_TRUE(e.SetEventType("message"));
    EXPECT_EQ(e.EventType, EventType::Message);
    EXPECT_FALSE(e.SetEventType("launch"));
    EXPECT_EQ(e.EventType, EventType::None);

    EXPECT_TRUE(e.SetWindowType("hidden"));
    EXPECT_EQ(e.WindowType, WindowType::Hidden);
    EXPECT_TRUE(e.SetWindowType("minimized"));
    EXPECT_EQ(e.WindowType, WindowType::Normal);

    EXPECT_TRUE(e.SetLogAction("fail_only"));
    EXPECT_EQ(e.LogAction, LogAction::FailOnly);
    EXPECT_FALSE(e.SetLogAction("SOMETIMES"));
    EXPECT_EQ(e.LogAction, LogAction::None);

    EXPECT_TRUE(CScheduleEvent::BoolFromText("true"));
    EXPECT_TRUE(CScheduleEvent::BoolFromText("TRUE"));
    EXPECT_FALSE(CScheduleEvent::BoolFromText("1"));
    EXPECT_FALSE(CScheduleEvent::BoolFromText("YES"));
    EXPECT_FALSE(CScheduleEvent::BoolFromText(""));
}

TEST(ScheduleEvent, KeywordsRoundTrip) {
    // Every unit from 1 to 8 has a keyword that reads back as the same unit. None, and a number
    // that is not one of the enum's values, give an empty keyword.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(PeriodUnitFromKeyword(Keyword(static_cast<PeriodUnit>(i))),
                  static_cast<PeriodUnit>(i));
    EXPECT_EQ(Keyword(PeriodUnit::Once), "ONCE");
    EXPECT_EQ(Keyword(PeriodUnit::None), "");
    EXPECT_EQ(Keyword(static_cast<LogAction>(17)), "");
}

// Equality covers every field set here, including times and seconds as well as texts, and compares
// texts with case: a description that differs only in its first letter makes the events unequal.
TEST(ScheduleEvent, CopiesCompareEqualUntilATextChangesCase) {
    CScheduleEvent a;
    a.Name = "Nightly";
    a.Description = "Copy the data disk";
    a.NextTime = 123;
    a.PreviousTime = 60;
    a.PeriodSeconds = 86400;
    a.TargetUser = "carried";
    CScheduleEvent b = a;
    EXPECT_EQ(a, b);
    b.Description = "copy the data disk";
    EXPECT_NE(a, b);
}

} // namespace
