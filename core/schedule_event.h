#pragma once

#include "event_keywords.h"
#include "time_value.h"

#include <cstdint>
#include <string>
#include <string_view>

// One scheduled job: when it first runs, how often it repeats and until when, what it
// starts (the scanner, the verifier, any program, or a network message), how the started
// program's window shows, and what goes to the run log. Fields bear the names of their
// schedule-file keys. The editor builds events through its pages; the engine reads them
// from the schedule file and asks each one every minute whether it is due.
class CScheduleEvent {
public:
    CScheduleEvent() = default;
    CScheduleEvent(const CScheduleEvent&) = default;
    CScheduleEvent& operator=(const CScheduleEvent&) = default;
    virtual ~CScheduleEvent() = default;

    // Equal when every field is equal; texts are compared with case.
    bool operator==(const CScheduleEvent&) const = default;

    // --- Setters from stored text; each reports success and never throws. ---

    // Parses a stored time. On success sets StartTime and NextTime; on failure sets
    // StartTime to 0 and leaves NextTime alone.
    bool SetStartTime(std::string_view text);
    // Empty text means no end (EndTime 0) and succeeds; other text must parse, else
    // EndTime is 0 and the result is false.
    bool SetEndTime(std::string_view text);
    // A period keyword; any other text sets PeriodUnits to None and fails.
    bool SetPeriodUnits(std::string_view text);
    // A count of units in decimal digits, 1 to 65535, set as SetPeriodValue(number). Fails,
    // leaving PeriodValue as it was, for any other text: 0, a sign, a number the field
    // cannot hold, text that is no number. Fails too, with the value set, when the period
    // of a MINUTE to WEEK event does not fit in PeriodSeconds (a WEEK value above 3550):
    // such an event has no period it could repeat by, and refusing it when it is read is
    // safer than letting its step wrap to a negative count.
    bool SetPeriodValue(std::string_view text);
    // An event-type keyword; any other text sets None and fails.
    bool SetEventType(std::string_view text);
    // A window-type keyword; any other text sets Normal. Always succeeds.
    bool SetWindowType(std::string_view text);
    // A log-action keyword; any other text sets None and fails.
    bool SetLogAction(std::string_view text);
    // "TRUE" in any case is true; any other text is false.
    static bool BoolFromText(std::string_view text);

    // --- Numeric setters (the editor's frequency page). ---

    // Stores the number unchanged and updates PeriodSeconds.
    void SetPeriodUnits(std::int32_t units);
    // Keeps the low 16 bits, 0 becoming 1, and updates PeriodSeconds.
    void SetPeriodValue(std::uint32_t value);
    // For MINUTE to WEEK: PeriodSeconds = PeriodValue x the unit's seconds; 0 when that
    // does not fit in PeriodSeconds. Other units leave PeriodSeconds alone.
    void UpdatePeriodSeconds();
    // True for MINUTE to WEEK with a PeriodSeconds that fits, and for every unit that does
    // not step by seconds.
    bool HasValidPeriod() const;

    // --- Timing: when the event is due and where it goes next (event_timing.cpp). ---
    // PATTERN, a unit outside the table, and a unit whose period is unusable (no valid
    // PeriodSeconds, a PeriodValue of 0) have no repeat: they are timed as ONCE events.

    // NextTime of an event that has no further occurrence: its next step would pass the
    // last instant a time value holds. Such an event is never due again.
    static constexpr TimeValue kNoFurtherOccurrence = kLatestTimeValue;

    // The event is enabled and, with WeekendDisable, today (local) is not a weekend day.
    bool IsEnabledToday() const;
    // Now has reached NextTime and (for repeating events) is before EndTime; a ONCE
    // event is due only within the minute after its time, and never again once it has been
    // advanced there (it ran, or was passed over), even when the clock is set back.
    bool IsDue() const;
    // Moves on by one period after a due time (PreviousTime keeps the time before):
    // MINUTE and HOUR by their seconds, DAY and WEEK by whole local days at the same local
    // clock time, MONTH and END_OF_MONTH by whole months; ONCE stays. Never goes back.
    void Advance();
    // Skips occurrences in the past without running them: NextTime becomes the first
    // occurrence not before now (END_OF_MONTH first moves to its month's last day); one
    // not in the past is left alone. Never goes back; ends at once however far back.
    void CatchUp();
    // The clock was set back by `seconds` since the event was last looked at. MINUTE and
    // HOUR events go on at their own rhythm from the new time: NextTime becomes their first
    // occurrence not before now, counted from StartTime, where it would otherwise wait out
    // the whole step. DAY, WEEK and MONTH events run at a fixed time of day and keep the
    // occurrence after the one that ran, so a run is not repeated; unless the step was
    // kLargeClockStep or more: then the time is taken as new and they count from it too.
    // A ONCE event keeps its time (IsDue keeps it from running twice).
    void FollowClockSetBack(std::int64_t seconds);
    // A step of the clock this large or more is taken as a new time rather than a correction
    // of the old one: three hours, the bound cron uses.
    static constexpr std::int64_t kLargeClockStep = 3 * 3600;
    // False once the event has run past the last instant a time value holds.
    bool HasNextOccurrence() const { return NextTime != kNoFurtherOccurrence; }

    // --- Fields, in record order. ---
    TimeValue StartTime = 0;
    TimeValue EndTime = 0;
    TimeValue NextTime = 0;
    TimeValue PreviousTime = 0;
    bool WeekendDisable = true;
    std::string Name;
    std::string Description;
    PeriodUnit PeriodUnits = PeriodUnit::None;
    std::uint16_t PeriodValue = 0;
    std::int32_t PeriodSeconds = 0;
    std::string Dependency;
    ::EventType EventType = ::EventType::None;
    ::WindowType WindowType = ::WindowType::None;
    std::string StartDirectory;
    std::string CmdLine;
    std::string CmdParams;
    std::string ProgDescription;
    bool Enabled = true;
    ::LogAction LogAction = ::LogAction::None;
    std::string TargetMachine;
    std::string TargetUser;
    std::string ResponseHandler;
    std::string ResponseTable;
    std::string UserToNotify;
};
