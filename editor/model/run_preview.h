#pragma once

#include "schedule_event.h"

#include <vector>

// The next runs of an event as the engine will time them: the event's own CatchUp from its
// start, then Advance, one occurrence after the other, up to its end. Each occurrence says
// whether a daylight-saving change moved it off the event's clock time and whether the
// weekend rule leaves it out.
struct CPreviewRun {
    enum class ClockChange {
        None,
        Skipped,  // the event's clock time does not exist that day: it runs later by the shift
        Repeated, // the event's clock time is shown twice that day: it runs at the first
    };
    TimeValue Time = 0;
    ClockChange Change = ClockChange::None;
    bool Weekend = false; // a Saturday or Sunday of an event that skips weekends: no run
    int IntendedHour = 0; // the clock time the event keeps (that of its start)
    int IntendedMinute = 0;
};

// Up to `count` occurrences not before now of an event with the given timing (StartTime,
// EndTime, PeriodUnits, PeriodValue, WeekendDisable). Empty when there is none: a one-time
// event whose moment has passed, a periodic one past its end or past what a time value holds.
std::vector<CPreviewRun> PreviewRuns(const CScheduleEvent& timing, int count);
