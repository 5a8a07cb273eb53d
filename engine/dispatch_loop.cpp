#include "dispatch_loop.h"

#include "auto_reset_event.h"
#include "clock.h"
#include "event_log_source.h"
#include "local_time.h"
#include "memory_reuse.h"
#include "process_start.h"
#include "profile_wait.h"
#include "schedule_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

// Before the first load: a missing schedule file is made (a first start in an empty
// directory is no fault to report), and one that holds events but no LogFile gets its
// LogFile. The first load then finds a file, and does not have to write LogFile itself,
// which would leave CHANGES_MADE behind and have the first minute read every event again
// and repeat each warning about them. A file the engine refuses, or one that is no schedule
// file, is left to the load, which says why.
void SettleScheduleFile(const std::string& path) {
    CScheduleFile look;
    const ScheduleLook found = look.Look(path);
    if (found != ScheduleLook::Missing && !(found == ScheduleLook::Read && look.HoldsEvents()))
        return;
    CScheduleFile file;
    file.OpenFile(path);
    file.Close();
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

CDispatchLoop::CDispatchLoop(std::string schedulePath, CAutoResetEvent& stopEvent,
                             CDispatchHooks hooks, std::string ownDirectory, int periodSeconds)
    : Path(std::move(schedulePath)), Stop(stopEvent), Hooks(std::move(hooks)),
      Actions(Hooks.LogResult, std::move(ownDirectory)), Timer(periodSeconds) {}

void CDispatchLoop::Report(std::uint32_t identifier, const std::vector<std::string>& strings) {
    if (Hooks.ReportEvent)
        Hooks.ReportEvent(identifier, strings);
}

void CDispatchLoop::RunSchedule() {
    // A stop request ends any wait for the schedule file or its lock at once.
    const CWaitCancel cancelWaits(Stop.Fd());
    SettleScheduleFile(Path);
    const bool loaded = FirstLoad();
    LastPass = CurrentTime();
    if (!Timer.Start()) {
        Report(kEventTimerFailed);
        return;
    }
    // After a first load that failed (reported with its reason just before), the start
    // does not claim a loaded schedule.
    Report(kEventSchedulerStarted,
           loaded ? std::vector<std::string>{} : std::vector<std::string>{kNotLoadedYet});
    DispatchLoop();
    Timer.Stop();
    ReapStartedChildren();
    Report(kEventSchedulerStopped);
}

bool CDispatchLoop::LoadSchedule(bool onlyIfChanged) {
    const bool used = ReadSchedule(onlyIfChanged, false) != PassLook::Failed;
    AnswerSchedule();
    return used;
}

bool CDispatchLoop::FirstLoad() {
    // With no version known yet, a change in place cannot be told from a rename: any file
    // changed within the last second may still be being written, and is looked at again a
    // few times before the timer starts.
    PassLook look = ReadSchedule(false, true);
    for (int attempt = 1; look == PassLook::Later && attempt < kFirstLookAttempts; ++attempt) {
        if (!SleepUnlessStopped(kFirstLookPauseMs))
            break;
        look = ReadSchedule(false, true);
    }
    if (look == PassLook::Later)
        look = ReadSchedule(false, false); // still changing: the last complete reading
    AnswerSchedule();
    ReturnFreedMemory();
    return look != PassLook::Failed;
}

namespace {

// The file was changed in place (the inode of the version known before; with none known,
// any file) less than a second ago: a writer that saves over the file in place (an editor,
// a shell's '>') may be between two of its writes, so what lies there may be half of its
// text even though no write came during the reading itself. A version renamed into place
// is always whole.
bool ChangedInPlaceJustNow(const CFileIdentity& now, const CProfileVersion& known, bool anyFile) {
    if (!now.Exists)
        return false;
    if (known.IsKnown()
            ? now.Device != known.KnownIdentity().Device || now.Inode != known.KnownIdentity().Inode
            : !anyFile)
        return false;
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    const long long ageNs =
        (static_cast<long long>(clock.tv_sec) - now.ModifiedSeconds) * 1000000000LL +
        (clock.tv_nsec - now.ModifiedNanoseconds);
    return ageNs < 1000000000LL;
}

} // namespace

CDispatchLoop::PassLook CDispatchLoop::ReadSchedule(bool onlyIfChanged, bool settle) {
    // The file is still the version this engine last read or wrote: nobody has changed it
    // since, so the events in memory are the file's, and a pass neither reads nor writes
    // it. Every change is a new version: a rewrite renames a new file into place (a new
    // inode, while the known one is held open here), and a change made in place moves the
    // change time, which no program can set back.
    if (onlyIfChanged && !RereadPending && Known.IsCurrent()) {
        if (!KnownHeld)
            return PassLook::Unchanged;
        // LOCKED by another program when it was read. While that program lives, it holds
        // up nothing but the changes it is making; once it has ended without letting go,
        // what it left is read again.
        CScheduleFile probe;
        if (probe.Look(Path) == ScheduleLook::Read && probe.HeldByOther()) {
            WatchHolder(true);
            return PassLook::Unchanged;
        }
    }

    auto file = std::make_unique<CScheduleFile>();
    const ScheduleLook look = file->Look(Path);
    if (look != ScheduleLook::Failed && look != ScheduleLook::Untrusted &&
        ChangedInPlaceJustNow(*file->LookedIdentity(), Known, settle)) {
        Unanswered.reset();
        return PassLook::Later; // Known stays: the next pass sees the change and reads it
    }
    switch (look) {
    case ScheduleLook::BeingWritten:
        // Being saved in place right now: the events in memory run on, and the next pass
        // reads the file whole.
        Unanswered.reset();
        return PassLook::Later;
    case ScheduleLook::Untrusted:
        // Root runs what the file says: the events of a file that someone else could have
        // written do not run (not even those read from it earlier) until it is safe again,
        // and then it is reread.
        EventList.clear();
        [[fallthrough]];
    case ScheduleLook::Failed:
        // Refused as it was opened (not a regular file, unreadable) or unreadable: said, and
        // the events in memory run on.
        Report(kEventScheduleUnreadable, {file->Failure()});
        RereadPending = true;
        Known = CProfileVersion();
        Unanswered.reset();
        return PassLook::Failed;
    case ScheduleLook::Missing:
    case ScheduleLook::NoSections: {
        // A missing file is made now (with its run log and CHANGES_MADE, only where still
        // no file is); a file without sections is left as it is: nothing is written over
        // what may be someone's file half-way through being written, or not ours at all.
        const bool missing = look == ScheduleLook::Missing;
        // A missing file that the engine may not make in its directory is merely missing.
        Report(kEventScheduleUnreadable, {missing && access(DirectoryOf(Path).c_str(), W_OK) != 0
                                              ? Path + " cannot be read: " + std::strerror(ENOENT)
                                              : file->Failure()});
        RereadPending = true;
        Known = CProfileVersion();
        Unanswered = missing ? std::move(file) : nullptr;
        return PassLook::Failed;
    }
    case ScheduleLook::Read:
        break;
    }

    // Read again on the first load, after a pass that could not use the file, when the
    // editor (or anyone following the manual) asks with CHANGES_MADE in any case, and when
    // the events changed without that status: a file saved by hand or by a configuration
    // tool is taken up as cron takes up a changed crontab. A version that differs from the
    // one loaded only in its status (the editor took it and let it go) is not read again.
    const std::uint64_t digest = file->ContentDigest();
    if (!onlyIfChanged || RereadPending || file->AsksForReread() || LoadedDigest != digest) {
        // Every valid event of the file is loaded: the editor keeps a schedule to 1000
        // events, but a file that holds more (written by hand or by another tool) must not
        // have the ones past that silently never run.
        EventList.clear();
        CScheduleEvent scratch;
        bool ok = false;
        while (file->ReadNextEvent(scratch, ok)) {
            if (!ok) {
                Report(kEventInvalidEvent, {scratch.Name, RejectionText(file->Rejection)});
                continue;
            }
            scratch.CatchUp();
            EventList.push_back(scratch);
        }
        RereadPending = false;
        LoadedDigest = digest;
    }
    KnownHeld = file->HeldByOther();
    HeldSince.reset();
    HoldReported = false;
    WatchHolder(KnownHeld);
    Known = file->LookedVersion();
    Unanswered = file->OwesAnswer() ? std::move(file) : nullptr;
    return PassLook::Used;
}

void CDispatchLoop::AnswerSchedule() {
    if (!Unanswered)
        return;
    switch (Unanswered->AnswerLook(kAnswerLockWaitMs)) {
    case ProfileReplace::Written:
        // A version left with CHANGES_MADE (its run log was just named) is read again by
        // the next pass; one marked seen is known.
        Known = Unanswered->HasUnseenChanges() ? CProfileVersion() : Unanswered->LookedVersion();
        Unanswered.reset();
        AnswerFailureReported = false;
        return;
    case ProfileReplace::Superseded:
        // Another program put a newer version in place since the look: it is left as it
        // is, its status unanswered, and read by the next pass (the version known stays
        // the one read, so that a change made in place just now is told as such).
        Unanswered.reset();
        return;
    case ProfileReplace::Failed:
        // Kept for the next pass, which answers while the file is still the version read.
        // Said once until an answer gets through: the events run on either way.
        if (!AnswerFailureReported)
            Report(kEventScheduleUnreadable,
                   {Path + " could not be marked seen: " + Unanswered->Failure() +
                    "; its events run as read, and the next minute tries again"});
        AnswerFailureReported = true;
        return;
    }
}

void CDispatchLoop::WatchHolder(bool held) {
    const auto now = std::chrono::steady_clock::now();
    if (!held) {
        HeldSince.reset();
        HoldReported = false;
        return;
    }
    if (!HeldSince)
        HeldSince = now;
    // Passes come a minute apart, give or take a moment: a hold seen at passes two minutes
    // apart has lasted two minutes.
    constexpr auto kPassJitter = std::chrono::seconds(5);
    if (HoldReported || now - *HeldSince + kPassJitter < HoldReportAfter)
        return;
    HoldReported = true;
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(now - *HeldSince + kPassJitter).count();
    Report(kEventScheduleUnreadable,
           {Path + " has been LOCKED by another program that is still running for " +
            std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
            ": the engine runs the events of the last complete version and takes up the "
            "program's changes once it lets the file go"});
}

void CDispatchLoop::DispatchLoop() {
    // Without a stop event the loop could never be ended: treat it as a failed wait.
    while (Stop.IsValid()) {
        pollfd waits[2] = {{Stop.Fd(), POLLIN, 0}, {Timer.Fd(), POLLIN, 0}};
        const int ready = poll(waits, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0 ||
            (waits[1].revents & (POLLERR | POLLNVAL)) != 0)
            break;
        // The stop event wins over a tick that came at the same time.
        if (Stop.TryConsume())
            break;
        if ((waits[1].revents & POLLIN) == 0)
            continue;
        if (Hooks.WaitWhilePaused) {
            // A paused scheduler handles nothing; the tick stays pending (at most one) and
            // is handled at once after the pause, unless a stop came meanwhile.
            const auto pauseBegan = std::chrono::steady_clock::now();
            Hooks.WaitWhilePaused();
            PausedSeconds += std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - pauseBegan)
                                 .count();
            if (Stop.TryConsume())
                break;
        }
        const auto expiry = Timer.Acknowledge();
        if (expiry == CMinuteTimer::Expiry::Failed)
            break;
        if (expiry != CMinuteTimer::Expiry::Tick)
            continue;
        // One tick per minute of the clock: when the clock is set back by a few seconds
        // across a whole minute, the timer comes to that minute a second time, and a
        // one-time event, which does not move on when it runs, would run twice.
        const TimeValue minute = CurrentTime() / 60;
        if (HandledMinute && *HandledMinute == minute)
            continue;
        HandledMinute = minute;
        HandleTick();
    }
    EventList.clear();
}

void CDispatchLoop::HandleTick() {
    // The pass works in the zone the system has now: a new /etc/localtime or TZ is followed
    // from this minute on, and looked up once for the whole pass.
    FollowLocalZone();
    if (Hooks.StartPass)
        Hooks.StartPass();
    ReapStartedChildren();
    // Reading takes no lock and waits for nobody; the status write may wait for the lock
    // of another writer, so it comes after the due events have started, on time.
    ReadSchedule(true, false);
    RunDueEvents();
    AnswerSchedule();
    // The memory of the pass's copy of the file goes back to the system: between passes the
    // engine keeps only its events.
    ReturnFreedMemory();
}

void CDispatchLoop::FollowClock(TimeValue now) {
    const std::optional<TimeValue> last = LastPass;
    const std::int64_t paused = PausedSeconds;
    LastPass = now;
    PausedSeconds = 0;
    if (!last)
        return;
    const std::int64_t moved = std::int64_t{now} - *last - paused;
    if (moved < 0) {
        for (auto& event : EventList)
            event.FollowClockSetBack(-moved);
    } else if (moved >= CScheduleEvent::kLargeClockStep) {
        for (auto& event : EventList)
            event.CatchUp();
    }
}

void CDispatchLoop::RunDueEvents() {
    FollowClock(CurrentTime());
    for (auto& event : EventList) {
        if (!event.IsDue())
            continue;
        if (event.IsEnabledToday())
            RunEvent(event);
        event.Advance();
    }
}

bool CDispatchLoop::RunEvent(const CScheduleEvent& event) {
    return Actions.RunEvent(event);
}
