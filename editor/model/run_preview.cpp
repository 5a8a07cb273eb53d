#include "run_preview.h"

#include "calendar.h"
#include "clock.h"
#include "local_time.h"

namespace {

// What the clock does at the event's own time of day on the day of an occurrence (or the day
// before, for one carried over midnight by the change). MINUTE and HOUR events keep no clock
// time of their own: for them only a time shown twice is told.
CPreviewRun::ClockChange ChangeAt(const CScheduleEvent& event, const CLocalFields& start,
                                  const CLocalFields& shown) {
    const bool keepsClockTime =
        event.PeriodUnits != PeriodUnit::Minute && event.PeriodUnits != PeriodUnit::Hour;
    if (!keepsClockTime) {
        const auto lookup = LookUpLocalTime(shown);
        return lookup && lookup->Kind == LocalTimeKind::Repeated
                   ? CPreviewRun::ClockChange::Repeated
                   : CPreviewRun::ClockChange::None;
    }
    const bool atOwnTime =
        shown.Hour == start.Hour && shown.Minute == start.Minute && shown.Second == start.Second;
    for (const int back : {0, -1}) {
        CLocalFields intended = AddCalendarDays(shown, back);
        intended.Hour = start.Hour;
        intended.Minute = start.Minute;
        intended.Second = start.Second;
        const auto lookup = LookUpLocalTime(intended);
        if (!lookup)
            continue;
        // Shown at its own time, an occurrence can only be one shown twice that day.
        if (atOwnTime)
            return lookup->Kind == LocalTimeKind::Repeated ? CPreviewRun::ClockChange::Repeated
                                                           : CPreviewRun::ClockChange::None;
        if (lookup->Kind == LocalTimeKind::Skipped)
            return CPreviewRun::ClockChange::Skipped;
    }
    return CPreviewRun::ClockChange::None;
}

} // namespace

std::vector<CPreviewRun> PreviewRuns(const CScheduleEvent& timing, int count) {
    std::vector<CPreviewRun> runs;
    const auto start = BreakLocalTime(timing.StartTime);
    if (timing.StartTime == 0 || !start)
        return runs;
    CScheduleEvent event = timing;
    event.NextTime = event.StartTime;
    event.PreviousTime = 0;
    event.CatchUp();
    const TimeValue now = CurrentTime();
    const bool once = event.PeriodUnits == PeriodUnit::Once;
    while (static_cast<int>(runs.size()) < count && event.HasNextOccurrence()) {
        // A one-time event runs within the minute after its moment; a periodic one before its
        // end. (CatchUp may leave a daily event up to a daylight-saving shift before now: it
        // is then due at the next check, so it still counts.)
        if (once && now - std::int64_t{event.NextTime} >= 60)
            break;
        if (!once && event.EndTime != 0 && event.NextTime >= event.EndTime)
            break;
        const auto shown = BreakLocalTime(event.NextTime);
        if (!shown)
            break;
        CPreviewRun run;
        run.Time = event.NextTime;
        run.Change = ChangeAt(event, *start, *shown);
        run.Weekend = event.WeekendDisable && (shown->WeekDay == 0 || shown->WeekDay == 6);
        run.IntendedHour = start->Hour;
        run.IntendedMinute = start->Minute;
        runs.push_back(run);
        const TimeValue before = event.NextTime;
        event.Advance();
        if (event.NextTime == before) // no repeat
            break;
    }
    return runs;
}
