// When an event is due and where it goes next: IsEnabledToday, IsDue, Advance and CatchUp
// of CScheduleEvent. "Now" comes only from CurrentTime(); local calendar work goes through
// calendar.h. All arithmetic on instants is 64-bit and checked against the range of time
// values, so nothing wraps into 1901: an event whose next step would pass 2038-01-19
// 03:14:07 UTC gets NextTime = kNoFurtherOccurrence and is never due again.
//
// Local clock times a daylight-saving change skips or repeats (decided in calendar.h and
// used alike by Advance and CatchUp, for day and month steps): a repeated time runs at its
// first showing; a skipped time runs at the moment the clock before the change would have
// shown it, i.e. later by the shift and one whole period after the occurrence before. The
// occurrence after that is back at the event's own clock time (that of StartTime) and on its
// own calendar: a zone that took a whole day out of its calendar (Pacific/Apia skipped 30
// December 2011) moves that one occurrence to the next day, not all that follow.

#include "calendar.h"
#include "clock.h"
#include "local_time.h"
#include "schedule_event.h"

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// How an event steps from one occurrence to the next.
enum class StepKind {
    None,    // no repeat: ONCE, and whatever has no usable period (timed like ONCE)
    Seconds, // MINUTE, HOUR: a fixed count of seconds
    Days,    // DAY, WEEK: whole local calendar days at the same local time of day
    Months,  // MONTH, END_OF_MONTH: StepMonths
};

struct CStep {
    StepKind Kind = StepKind::None;
    std::int64_t Seconds = 0; // Seconds and Days
    std::int64_t Days = 0;    // Days
};

// PATTERN has no timing of its own; it is timed as ONCE (due within the minute after its
// time, never moved), which keeps such events readable and harmless. The same holds for
// an event that reaches here without a usable period (built by numeric setters, say): no
// zero or negative step, and no due-every-minute.
CStep StepOf(const CScheduleEvent& event) {
    switch (event.PeriodUnits) {
    case PeriodUnit::Minute:
    case PeriodUnit::Hour:
        if (event.PeriodSeconds > 0)
            return {StepKind::Seconds, event.PeriodSeconds, 0};
        break;
    case PeriodUnit::Day:
    case PeriodUnit::Week:
        if (event.PeriodSeconds > 0 && event.PeriodSeconds % kSecondsPerDay == 0)
            return {StepKind::Days, event.PeriodSeconds, event.PeriodSeconds / kSecondsPerDay};
        break;
    case PeriodUnit::Month:
    case PeriodUnit::EndOfMonth:
        if (event.PeriodValue > 0)
            return {StepKind::Months, 0, 0};
        break;
    default:
        break;
    }
    return {};
}

TimeValue ToNextTime(std::int64_t instant) {
    return instant < CScheduleEvent::kNoFurtherOccurrence ? static_cast<TimeValue>(instant)
                                                          : CScheduleEvent::kNoFurtherOccurrence;
}

bool SameTimeOfDay(const CLocalFields& a, const CLocalFields& b) {
    return a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second;
}

// Whether a local calendar time is one of the event's own occurrences: a whole number of
// periods of days after the day of `start` (DAY, WEEK), or on the day of the month the
// event keeps (MONTH: that of `start`; END_OF_MONTH: the last).
bool IsOwnDay(const CScheduleEvent& event, const CStep& step, const CLocalFields& start,
              const CLocalFields& candidate) {
    if (step.Kind == StepKind::Days) {
        const std::int64_t days = DaysFromCivil(candidate.Year, candidate.Month, candidate.Day) -
                                  DaysFromCivil(start.Year, start.Month, start.Day);
        return days % step.Days == 0;
    }
    if (event.PeriodUnits == PeriodUnit::EndOfMonth)
        return candidate.Day == DaysInMonth(candidate.Year, candidate.Month);
    return candidate.Day == start.Day;
}

// The local calendar time an occurrence stands for: the one the next step counts from.
// Normally what the clock shows at it. But an occurrence whose own time was skipped by a
// change of the clock was taken later by the shift; stepping on from the shown time would
// keep the shift for good (a 02:30 event would run at 03:30 ever after; after a day taken
// out of the calendar, a Friday event would run on Saturdays and a monthly one on the 30th
// on the 31st), so the skipped calendar time is restored. A skipped time is looked for at
// the event's time of day (that of StartTime) on the shown day and the day before, for a
// change that carried the occurrence over midnight or skipped a whole day. Where a whole
// day was skipped, the shown time can also be an occurrence of its own (a daily event's
// next day); the event's own calendar decides.
std::optional<CLocalFields> IntendedFields(const CScheduleEvent& event, const CStep& step) {
    const TimeValue occurrence = event.NextTime;
    const auto shown = BreakLocalTime(occurrence);
    if (!shown || event.StartTime == 0)
        return shown;
    const auto start = BreakLocalTime(event.StartTime);
    if (!start)
        return shown;
    std::vector<CLocalFields> candidates;
    if (SameTimeOfDay(*start, *shown)) {
        // Shown at the event's own time of day, it stands for the day before only when the
        // clock was put a whole day forward within the 24 hours before it; a clock that
        // showed the day before at the same time 24 hours earlier did no such thing (the
        // common case, decided without looking up any calendar time).
        const std::int64_t dayEarlier = std::int64_t{occurrence} - kSecondsPerDay;
        if (dayEarlier >= INT32_MIN) {
            const auto earlier = BreakLocalTime(static_cast<TimeValue>(dayEarlier));
            if (earlier && *earlier == AddCalendarDays(*shown, -1))
                return shown;
        }
        candidates.push_back(*shown);
    }
    for (const std::int64_t back : {0, -1}) {
        CLocalFields candidate = AddCalendarDays(*shown, back);
        candidate.Hour = start->Hour;
        candidate.Minute = start->Minute;
        candidate.Second = start->Second;
        const auto lookup = LookUpLocalTime(candidate);
        if (lookup && lookup->Kind == LocalTimeKind::Skipped && lookup->Pre == occurrence)
            candidates.push_back(candidate);
    }
    if (candidates.empty())
        return shown;
    for (const CLocalFields& candidate : candidates)
        if (IsOwnDay(event, step, *start, candidate))
            return candidate;
    return candidates.front();
}

} // namespace

bool CScheduleEvent::IsEnabledToday() const {
    if (!Enabled)
        return false;
    if (!WeekendDisable)
        return true;
    // A day that cannot be told is not known to be a weekday: do not run.
    const auto today = BreakLocalTime(CurrentTime());
    return today && today->WeekDay != 0 && today->WeekDay != 6;
}

bool CScheduleEvent::IsDue() const {
    if (!HasNextOccurrence())
        return false;
    const std::int64_t now = CurrentTime();
    const std::int64_t late = now - NextTime;
    if (late < 0)
        return false;
    // Advance leaves a ONCE event's time where it is; that PreviousTime has reached it
    // says the occurrence is used up.
    if (StepOf(*this).Kind == StepKind::None)
        return late < 60 && PreviousTime != NextTime;
    return EndTime == 0 || now < EndTime;
}

void CScheduleEvent::Advance() {
    PreviousTime = NextTime;
    if (!HasNextOccurrence())
        return;
    const CStep step = StepOf(*this);
    switch (step.Kind) {
    case StepKind::None:
        return;
    case StepKind::Seconds:
        NextTime = ToNextTime(std::int64_t{NextTime} + step.Seconds);
        return;
    case StepKind::Days: {
        const auto before = IntendedFields(*this, step);
        if (!before)
            break;
        // One period on; should a zone's change (a day taken out of the calendar) make
        // that land on the same instant, the next period is taken instead.
        for (std::int64_t periods = 1; periods <= 3; ++periods) {
            const auto next = ApplyTimeOfDayRule(*before, periods * step.Days);
            if (!next)
                break;
            if (*next > NextTime) {
                NextTime = *next;
                return;
            }
        }
        break;
    }
    case StepKind::Months: {
        auto fields = IntendedFields(*this, step);
        for (int round = 0; fields && round < 3; ++round) {
            fields = StepMonths(*fields, PeriodValue, PeriodUnits == PeriodUnit::EndOfMonth);
            if (!fields)
                break;
            const auto next = ResolveLocalTime(*fields);
            if (!next)
                break;
            if (*next > NextTime) {
                NextTime = *next;
                return;
            }
        }
        break;
    }
    }
    NextTime = kNoFurtherOccurrence;
}

void CScheduleEvent::CatchUp() {
    if (!HasNextOccurrence())
        return;
    const std::int64_t now = CurrentTime();
    const CStep step = StepOf(*this);
    switch (step.Kind) {
    case StepKind::None:
        return;

    case StepKind::Seconds: {
        if (NextTime >= now)
            return;
        // Whole periods in one go, however far back NextTime lies.
        std::int64_t next = NextTime + (now - NextTime) / step.Seconds * step.Seconds;
        if (next < now)
            next += step.Seconds;
        NextTime = ToNextTime(next);
        return;
    }

    case StepKind::Days: {
        if (NextTime >= now)
            return;
        const auto before = IntendedFields(*this, step);
        if (!before) {
            NextTime = kNoFurtherOccurrence;
            return;
        }
        // The count of periods as whole seconds gives it, then the occurrence on the
        // calendar for that count. A daylight-saving change between may put that
        // occurrence up to the shift on either side of now, so the count is corrected to
        // the first occurrence not before now: a run is neither skipped nor made up.
        std::int64_t periods = (now - NextTime) / step.Seconds;
        if (NextTime + periods * step.Seconds < now)
            ++periods;
        auto occurrence = [&](std::int64_t count) {
            const auto time = ApplyTimeOfDayRule(*before, count * step.Days);
            return time ? std::int64_t{*time} : std::int64_t{kNoFurtherOccurrence};
        };
        for (int round = 0; round < 3 && periods > 1 && occurrence(periods - 1) >= now; ++round)
            --periods;
        for (int round = 0; round < 3 && occurrence(periods) < now; ++round)
            ++periods;
        const std::int64_t next = occurrence(periods);
        NextTime = next > NextTime ? ToNextTime(next) : kNoFurtherOccurrence;
        return;
    }

    case StepKind::Months: {
        const bool endOfMonth = PeriodUnits == PeriodUnit::EndOfMonth;
        auto fields = IntendedFields(*this, step);
        if (!fields) {
            NextTime = kNoFurtherOccurrence;
            return;
        }
        if (endOfMonth && fields->Day != DaysInMonth(fields->Year, fields->Month)) {
            fields->Day = DaysInMonth(fields->Year, fields->Month);
            const auto moved = ResolveLocalTime(*fields);
            if (!moved) {
                NextTime = kNoFurtherOccurrence;
                return;
            }
            if (*moved > NextTime)
                NextTime = *moved;
        }
        if (NextTime >= now)
            return;
        // Jump over the whole periods that end at least two periods before now's month
        // (those occurrences are surely past), then step one period at a time.
        if (const auto nowFields = BreakLocalTime(static_cast<TimeValue>(now))) {
            const std::int64_t months = (std::int64_t{nowFields->Year} - fields->Year) * 12 +
                                        (nowFields->Month - fields->Month);
            const std::int64_t periods = months / PeriodValue - 2;
            if (periods > 0) {
                const std::int64_t monthIndex =
                    std::int64_t{fields->Year} * 12 + (fields->Month - 1) + periods * PeriodValue;
                fields->Year = static_cast<int>(monthIndex / 12);
                fields->Month = static_cast<int>(monthIndex % 12) + 1;
            }
        }
        // StepMonths moves on by at least a month and ends past the last reachable year,
        // so this ends; after the jump it takes a few rounds.
        for (;;) {
            fields = StepMonths(*fields, PeriodValue, endOfMonth);
            const auto next = fields ? ResolveLocalTime(*fields) : std::nullopt;
            if (!next) {
                NextTime = kNoFurtherOccurrence;
                return;
            }
            if (*next >= now && *next > NextTime) {
                NextTime = *next;
                return;
            }
        }
    }
    }
}

void CScheduleEvent::FollowClockSetBack(std::int64_t seconds) {
    const StepKind kind = StepOf(*this).Kind;
    if (kind == StepKind::None || StartTime == 0)
        return;
    if (kind != StepKind::Seconds && seconds < kLargeClockStep)
        return;
    NextTime = StartTime;
    CatchUp();
}
