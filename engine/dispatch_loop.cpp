#include "dispatch_loop.h"

#include "auto_reset_event.h"
#include "clock.h"
#include "companion_files.h"
#include "event_log_source.h"
#include "local_time.h"
#include "process_start.h"
#include "profile_wait.h"
#include "schedule_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<CScheduleRefusal> ScheduleFileRefusal(const std::string& path) {
    std::string reason;
    bool untrusted = false;
    const int fd = OpenTrustedFile(path, reason, &untrusted);
    if (fd >= 0) {
        close(fd);
        return std::nullopt;
    }
    // Missing in a directory that may be used: the open creates it, owned by the engine.
    if (errno == ENOENT && !untrusted)
        return std::nullopt;
    return CScheduleRefusal{reason, untrusted};
}

namespace {

// Before the first load: a missing schedule file is made (a first start in an empty
// directory is no fault to report), and one that holds events but no LogFile gets its
// LogFile. The first load then finds a file, and does not have to write LogFile itself,
// which would leave CHANGES_MADE behind and have the first minute read every event again
// and repeat each warning about them. A file the engine refuses, or one that is no schedule
// file, is left to the load, which says why.
void SettleScheduleFile(const std::string& path) {
    struct stat st {};
    const bool missing = stat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (!missing && !HoldsEventSections(path))
        return;
    if (ScheduleFileRefusal(path))
        return;
    CScheduleFile file;
    file.Open(path);
    file.Close();
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string ScheduleOpenFailure(const std::string& path, bool gotLock) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int error = descriptor < 0 ? errno : 0;
    if (descriptor >= 0)
        close(descriptor);
    // A missing file in a directory that is there is made by this very pass.
    if (error == ENOENT && gotLock && access(DirectoryOf(path).c_str(), W_OK) == 0)
        return path + " has no sections yet: it is made now and opens from the next minute on";
    if (error != 0)
        return path + " cannot be read: " + std::strerror(error);
    if (!gotLock)
        return path + " stayed LOCKED for 10 seconds: another program holds it";
    return path + " has no sections: it is empty or not a schedule file";
}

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
    const bool loaded = LoadSchedule(false);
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
    // Root runs what the file says, so a file that someone else could have written is not
    // even opened; its events do not run until it is safe again, and then it is reread.
    if (const auto refusal = ScheduleFileRefusal(Path)) {
        Report(kEventScheduleUnreadable, {refusal->Reason});
        if (refusal->Untrusted)
            EventList.clear();
        RereadPending = true;
        LastReleased = CProfileVersion();
        return false;
    }

    // The file is still the version this engine left with CHANGES_SEEN at the end of an
    // earlier pass: nobody has taken it since, so the events in memory are the file's and
    // no answer is owed. Taking it now would only write LOCKED and then CHANGES_SEEN again,
    // which ends where it began, so the pass leaves the file alone and runs at once.
    // Nothing a peer can observe is lost: every program that takes the file writes LOCKED
    // (a rewrite renamed into place, a new inode while this one is held open here), the
    // editor's save and its release do the same, and a change made in the file in place
    // moves its change time, which no program can set back; any of these is a new version,
    // and the pass then takes, loads when asked, marks seen and releases as always.
    if (onlyIfChanged && !RereadPending && LastReleased.IsCurrent())
        return true;
    LastReleased = CProfileVersion();

    CScheduleFile file;
    CScheduleEvent scratch;
    if (!file.Open(Path)) {
        // The take names its own reason (still LOCKED, its lock held too long, an unsafe
        // directory, a stop); otherwise the file was taken and holds no sections.
        Report(kEventScheduleUnreadable, {file.Failure().empty()
                                              ? ScheduleOpenFailure(Path, file.GotLock())
                                              : file.Failure()});
        RereadPending = true;
        return false;
    }
    if (!onlyIfChanged || RereadPending || file.HasUnseenChanges()) {
        // Every valid event of the file is loaded: the editor keeps a schedule to 1000 events,
        // but a file that holds more (written by hand or by another tool) must not have the
        // ones past that silently never run.
        EventList.clear();
        bool ok = false;
        while (file.ReadNextEvent(scratch, ok)) {
            if (!ok) {
                Report(kEventInvalidEvent, {scratch.Name, RejectionText(file.Rejection)});
                continue;
            }
            scratch.CatchUp();
            EventList.push_back(scratch);
        }
        RereadPending = false;
    }
    file.MarkChangesSeen();
    file.Close();
    LastReleased = file.TakeReleasedVersion();
    return true;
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
    LoadSchedule(true);
    RunDueEvents();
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
