// The next runs the frequency page lists, taken from the event's own timing, with the marks
// of the clock changes of London in 2026 (29 March forward at 01:00, 25 October back at 02:00).

#include "run_preview.h"

#include "clock.h"
#include "local_at.h"
#include "local_time.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

namespace {

// Builds an event with only its period unit, period value and start set and the weekend skip off,
// so each case differs only in its timing.
CScheduleEvent Timing(PeriodUnit unit, std::uint32_t value, TimeValue start) {
    CScheduleEvent event;
    event.SetPeriodUnits(static_cast<std::int32_t>(unit));
    event.SetPeriodValue(value);
    event.StartTime = start;
    event.WeekendDisable = false;
    return event;
}

using Change = CPreviewRun::ClockChange;

// The zone is fixed to Europe/London and the clock to a moment before every case;
// PreviewRuns(event, 3) must give the first three runs and mark each with the clock change, if
// any, that moved it.
TEST(RunPreview, MarksTheRunsAClockChangeMoves) {
    CTzGuard zone("Europe/London");
    CFixedClock clock(LocalAt(2026, 3, 1, 12, 0));
    const struct {
        const char* Case;
        CScheduleEvent Event;
        TimeValue Times[3];
        Change Changes[3];
    } cases[] = {
        {"daily 01:30 over the spring change",
         Timing(PeriodUnit::Day, 1, LocalAt(2026, 3, 28, 1, 30)),
         {LocalAt(2026, 3, 28, 1, 30), LocalAt(2026, 3, 29, 2, 30), LocalAt(2026, 3, 30, 1, 30)},
         {Change::None, Change::Skipped, Change::None}},
        {"daily 01:30 over the autumn change",
         Timing(PeriodUnit::Day, 1, LocalAt(2026, 10, 24, 1, 30)),
         {LocalAt(2026, 10, 24, 1, 30), LocalAt(2026, 10, 25, 1, 30), LocalAt(2026, 10, 26, 1, 30)},
         {Change::None, Change::Repeated, Change::None}},
        {"hourly: only a time shown twice is told",
         Timing(PeriodUnit::Hour, 1, LocalAt(2026, 10, 25, 0, 30)),
         {LocalAt(2026, 10, 25, 0, 30), LocalAt(2026, 10, 25, 0, 30) + 3600,
          LocalAt(2026, 10, 25, 0, 30) + 7200},
         {Change::None, Change::Repeated, Change::Repeated}},
        {"monthly on the 29th, moved on the day of the change only",
         Timing(PeriodUnit::Month, 1, LocalAt(2026, 1, 29, 1, 30)),
         {LocalAt(2026, 3, 29, 2, 30), LocalAt(2026, 4, 29, 1, 30), LocalAt(2026, 5, 29, 1, 30)},
         {Change::Skipped, Change::None, Change::None}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each case asks for exactly three runs and compares time and mark one by one.
        const auto runs = PreviewRuns(c.Event, 3);
        ASSERT_EQ(runs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(runs[i].Time, c.Times[i]) << i;
            EXPECT_EQ(runs[i].Change, c.Changes[i]) << i;
        }
    }
}

// A run list ends early when the event has no further run: a single run, an end time, or a time
// past what can be held; weekend runs are kept but flagged.
TEST(RunPreview, StopsWhereTheEventHasNoFurtherRun) {
    CTzGuard zone("Europe/London");
    CFixedClock clock(LocalAt(2026, 3, 25, 14, 20));
    CScheduleEvent once = Timing(PeriodUnit::Once, 1, LocalAt(2026, 3, 25, 14, 20));
    // Advancing the clock by 60 seconds leaves that minute, and no run is left.
    EXPECT_EQ(PreviewRuns(once, 5).size(), 1u); // still within its minute
    clock.Advance(60);
    EXPECT_TRUE(PreviewRuns(once, 5).empty());

    // A weekly event with an end time lists only runs before the end; a run at the end itself is
    // not listed.
    CScheduleEvent ending = Timing(PeriodUnit::Week, 1, LocalAt(2026, 3, 2, 9, 0));
    ending.EndTime = LocalAt(2026, 4, 6, 9, 0);
    const auto runs = PreviewRuns(ending, 5);
    ASSERT_EQ(runs.size(), 1u); // 30 March; 6 April is the end itself
    EXPECT_EQ(runs[0].Time, LocalAt(2026, 3, 30, 9, 0));

    CScheduleEvent late = Timing(PeriodUnit::Day, 1, LocalAt(2038, 1, 18, 9, 0));
    EXPECT_EQ(PreviewRuns(late, 5).size(), 1u); // the 19th at 09:00 is past what time holds

    // With WeekendDisable on, the runs still count toward the four asked for, but the weekend ones
    // carry the Weekend flag; here the second and third.
    CScheduleEvent weekend = Timing(PeriodUnit::Day, 1, LocalAt(2026, 3, 27, 9, 0));
    weekend.WeekendDisable = true;
    const auto skipped = PreviewRuns(weekend, 4);
    ASSERT_EQ(skipped.size(), 4u);
    EXPECT_FALSE(skipped[0].Weekend);
    EXPECT_TRUE(skipped[1].Weekend);
    EXPECT_TRUE(skipped[2].Weekend);
    EXPECT_FALSE(skipped[3].Weekend);
}

} // namespace
