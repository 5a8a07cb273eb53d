#pragma once

#include "event_actions.h"
#include "minute_timer.h"
#include "profile_file.h"
#include "schedule_event.h"
#include "schedule_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAutoResetEvent;

// What the dispatch loop needs from the engine around it.
struct CDispatchHooks {
    // Records one of the engine's own events in the system event log.
    std::function<void(std::uint32_t identifier, const std::vector<std::string>& strings)>
        ReportEvent;
    // A minute pass begins, before any of its events runs.
    std::function<void()> StartPass;
    // Writes the run-log line that an action's result asks for.
    CEventActions::ResultLogger LogResult;
    // Holds the worker while the scheduler is paused; returns at once when it is not.
    std::function<void()> WaitWhilePaused;
};

// The body of the engine's worker: loads the schedule file into the event list, wakes on
// every whole minute, rereads the file when the editor has saved changes, and runs every
// event that has become due, in list order, until the stop event is set.
class CDispatchLoop {
public:
    // `ownDirectory` is where bare program names are looked for first; `periodSeconds` is
    // the timer's period (60; tests use shorter ones).
    CDispatchLoop(std::string schedulePath, CAutoResetEvent& stopEvent, CDispatchHooks hooks,
                  std::string ownDirectory, int periodSeconds = 60);

    // The whole life of the scheduler: first load, timer start (event 1000 and return when
    // it fails), event 1001, the loop, timer stop, event 1004.
    void RunSchedule();

    // Brings the event list up to date with the schedule file and answers it: rereads every
    // event on the first load, when the file asks for it (CHANGES_MADE in any case, or a
    // LOCKED that no live program holds), when its events changed without that status, and
    // after a pass that could not use the file; then marks the version read seen. The
    // file is read without taking it: a program that holds it LOCKED holds up nothing here.
    // The status write replaces only the version read; a newer one that another program
    // put there meanwhile is left as it is and read by the next pass. A file that is still
    // the version last read or written is neither read nor written. A file that cannot be
    // read (or that root must not trust) is reported as event 1003 and the list stays as it
    // was; so does a file without sections, which is left untouched. True when the file
    // was used.
    bool LoadSchedule(bool onlyIfChanged);

    // The first load of a run, LoadSchedule(false) for a file that may be being written: one
    // changed within the last second is given up to three seconds to settle.
    bool FirstLoad();

    // Waits for the stop event or the next whole minute, handling ticks, until stopped or
    // the wait fails; a second tick within the same minute of the clock (the clock was set
    // back) is not handled. Empties the event list when stopped.
    void DispatchLoop();

    // One tick: the file is read as LoadSchedule(true) reads it, then every due event in
    // list order is run when it is enabled today, and advanced by one period either way;
    // last the version read is answered, so that no wait for another writer's lock delays
    // a job. Finished programs are reaped.
    void HandleTick();

    // The second half of a tick: first follows a step of the clock since the last pass
    // (FollowClock), then goes through the list from first to last; a due event is run when
    // it is enabled today and advanced by one period either way.
    void RunDueEvents();

    // Runs one due event (its action and run-log line).
    bool RunEvent(const CScheduleEvent& event);

    const std::vector<CScheduleEvent>& Events() const { return EventList; }
    CEventActions& EventActions() { return Actions; }
    const std::string& SchedulePath() const { return Path; }

    // How long another program may keep the file LOCKED, while alive and without changing
    // it, before the engine says so in the system log (once per hold). An editor holds the
    // file for a moment per change; one that holds it this long is stuck or stopped.
    std::chrono::seconds HoldReportAfter{120};

private:
    // What a look at the file came to.
    enum class PassLook {
        Used,      // read (and loaded where needed)
        Unchanged, // still the version known: not read
        Later,     // being written in place: the events in memory run on
        Failed,    // cannot be used: reported
    };
    static constexpr int kFirstLookAttempts = 10;
    static constexpr unsigned kFirstLookPauseMs = 300;
    // The status write waits this long at most for another writer's lock.
    static constexpr unsigned kAnswerLockWaitMs = 5000;

    // Reads the file, loads where needed and keeps the look that is owed an answer. With
    // `settle`, a file changed within the last second is left for later even when no
    // version of it is known yet.
    PassLook ReadSchedule(bool onlyIfChanged, bool settle);
    // Writes the status the version read is owed (see CScheduleFile::AnswerLook).
    void AnswerSchedule();
    // Counts how long a live program holds the file LOCKED; says so once, past
    // HoldReportAfter.
    void WatchHolder(bool held);
    void Report(std::uint32_t identifier, const std::vector<std::string>& strings = {});
    // Compares the clock with the last pass, the time the worker was held paused taken off.
    // Set back: every event follows (CScheduleEvent::FollowClockSetBack). Set forward by
    // kLargeClockStep or more (or woken from a suspend as long): the time is taken as new, as
    // at a start, and the occurrences that fell between are skipped. A smaller step forward
    // changes nothing: the occurrences it passed run one per minute.
    void FollowClock(TimeValue now);

    std::string Path;
    CAutoResetEvent& Stop;
    CDispatchHooks Hooks;
    CEventActions Actions;
    CMinuteTimer Timer;
    std::vector<CScheduleEvent> EventList;
    // A pass could not use the file; the next one that can rereads every event, so the list
    // comes from the file as it is now, whatever status it carries.
    bool RereadPending = false;
    // The version of the file the last pass read or wrote; while the file is still that
    // version, a pass neither reads nor writes it.
    CProfileVersion Known;
    // The look whose version is owed a status write, kept until it is written.
    std::unique_ptr<CScheduleFile> Unanswered;
    // The digest of the version the events were loaded from (without its status line).
    std::optional<std::uint64_t> LoadedDigest;
    // The known version was LOCKED by a live program; since when, and whether said.
    bool KnownHeld = false;
    std::optional<std::chrono::steady_clock::time_point> HeldSince;
    bool HoldReported = false;
    bool AnswerFailureReported = false;
    // The minute of the clock whose tick was handled last.
    std::optional<TimeValue> HandledMinute;
    // The clock at the last pass (or the first load), and the seconds the worker has been
    // held paused since then: a pause is not a step of the clock.
    std::optional<TimeValue> LastPass;
    std::int64_t PausedSeconds = 0;
};
