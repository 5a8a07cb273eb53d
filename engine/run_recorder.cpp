/*
 * Records every run the engine starts. Prepare opens the run's output file and takes its start
 * times before the program starts, and Started queues the start result and wakes a watcher thread
 * through the Wake eventfd. When a run ends, or never started, the watcher builds a record, adds
 * it to the history and reports it to the system log. Running, NotStarted, Recording and Stopping
 * are shared under Lock. Recording counts runs taken off the queues but not yet recorded, so
 * WaitUntilRecorded does not see empty queues while records are still being written.
 */
#include "run_recorder.h"

#include "event_log_source.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Seconds become milliseconds and nanoseconds are truncated: 12 s and 999,999,999 ns give 12999.
std::int64_t ClockMs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How often the output files of running programs are looked at for their size.
constexpr int kOutputCheckMs = 5000;

} // namespace

std::int64_t WallClockMs() {
    return ClockMs(CLOCK_REALTIME);
}

std::int64_t MonotonicMs() {
    return ClockMs(CLOCK_MONOTONIC);
}

// A run that never started has no duration, so "after ..." is left out; otherwise it reads like:
// Run of event "x" started 2026-12-13 14:05:00: exit 3 after 0.21 s.
std::string RunLogMessage(const CRunRecord& record) {
    std::string text = "Run of event \"" + record.Event + "\" started " +
                       StartText(record.StartMs) + ": " + RunResultText(record);
    if (record.End != RunEnd::NotStarted)
        text += " after " + DurationText(record.DurationMs);
    return text + ".";
}

// Code goes under the key that End gives it, and an Unknown end adds no key.
std::vector<std::string> RunJournalFields(const CRunRecord& record) {
    std::vector<std::string> fields = {"QX_EVENT=" + record.Event,
                                       "QX_STATUS=" + RunResultText(record),
                                       "QX_DURATION_MS=" + std::to_string(record.DurationMs),
                                       "QX_START=" + StartText(record.StartMs)};
    switch (record.End) {
    case RunEnd::Exited:
        fields.push_back("QX_EXIT_STATUS=" + std::to_string(record.Code));
        break;
    case RunEnd::Signalled:
        fields.push_back("QX_SIGNAL=" + std::to_string(record.Code));
        break;
    case RunEnd::NotStarted:
        fields.push_back("QX_ERRNO=" + std::to_string(record.Code));
        break;
    case RunEnd::Unknown:
        break;
    }
    return fields;
}

// The watcher thread starts here and runs Watch until the destructor stops it.
CRunRecorder::CRunRecorder(CRunHistory& history, CEventLogSource* systemLog)
    : History(history), SystemLog(systemLog), Wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      Watcher([this] { Watch(); }) {}

// Stopping is set under the lock before the eventfd write, so the woken watcher sees it and
// returns before join. Descriptors of runs never recorded are then closed here.
CRunRecorder::~CRunRecorder() {
    {
        std::lock_guard lock(Lock);
        Stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(Wake, &one, sizeof one);
    Watcher.join();
    for (CRunning& running : Running) {
        if (running.ProcessFd >= 0)
            ::close(running.ProcessFd);
        if (running.Run.OutputFd >= 0)
            ::close(running.Run.OutputFd);
    }
    for (auto& [run, error] : NotStarted)
        if (run.OutputFd >= 0)
            ::close(run.OutputFd);
    if (Wake >= 0)
        ::close(Wake);
}

// With an empty run-log path no output file is made. OutputFd stays -1 when CreateOutputFile
// fails. The wall clock dates the record, and the monotonic clock measures its duration, so clock
// changes do not skew it.
CRunStart CRunRecorder::Prepare(const std::string& event, const std::string& runLogPath) {
    CRunStart run;
    run.Event = event;
    run.RunLogPath = runLogPath;
    if (!runLogPath.empty())
        run.OutputFd = History.CreateOutputFile(runLogPath, run.OutputName);
    run.StartMs = WallClockMs();
    run.StartTicksMs = MonotonicMs();
    return run;
}

// The run is queued before the wake is written, so the woken watcher finds it.
void CRunRecorder::Started(CRunStart run, const CProcessStartResult& result) {
    {
        std::lock_guard lock(Lock);
        if (result.Started)
            Running.push_back(CRunning{std::move(run), result.ProcessId, result.ProcessFd});
        else
            NotStarted.emplace_back(std::move(run), result.ErrorCode);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(Wake, &one, sizeof one);
}

// False when the time runs out before every queued run is recorded.
bool CRunRecorder::WaitUntilRecorded(int milliseconds) {
    std::unique_lock lock(Lock);
    return Recorded.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] {
        return Running.empty() && NotStarted.empty() && Recording == 0;
    });
}

// The output is trimmed to its kept tail before the descriptor is closed.
void CRunRecorder::Record(CRunStart& run, CRunRecord record) {
    record.StartMs = run.StartMs;
    record.Event = run.Event;
    if (run.OutputFd >= 0) {
        History.TrimOutput(run.OutputFd);
        ::close(run.OutputFd);
        run.OutputFd = -1;
        // A program that never started printed nothing.
        if (record.End == RunEnd::NotStarted)
            History.RemoveOutput(run.RunLogPath, run.OutputName);
        else
            record.Output = run.OutputName;
    }
    if (!run.RunLogPath.empty())
        History.Append(run.RunLogPath, record);
    if (SystemLog != nullptr) {
        // Success is Information and a failure to start is Error. Any other end (a nonzero exit, a
        // signal or an unknown status) is Warning.
        SyslogSeverity severity = SyslogSeverity::Warning;
        if (record.Succeeded())
            severity = SyslogSeverity::Information;
        else if (record.End == RunEnd::NotStarted)
            severity = SyslogSeverity::Error;
        SystemLog->ReportRun(severity, RunLogMessage(record), RunJournalFields(record));
    }
}

void CRunRecorder::Finish(CRunning& running) {
    CRunRecord record;
    // The duration ends when the watcher sees the end; it is clamped so it can never be negative.
    record.DurationMs = std::max<std::int64_t>(0, MonotonicMs() - running.Run.StartTicksMs);
    // The status is kept by whoever reaped the child: this thread now, or the worker's reap
    // at the start of a minute.
    ReapStartedChildren();
    // When no status was kept, End stays Unknown and Code stays 0.
    if (const auto status = TakeEndStatus(running.ProcessId)) {
        if (WIFEXITED(*status)) {
            record.End = RunEnd::Exited;
            record.Code = WEXITSTATUS(*status);
        } else if (WIFSIGNALED(*status)) {
            record.End = RunEnd::Signalled;
            record.Code = WTERMSIG(*status);
        }
    }
    if (running.ProcessFd >= 0)
        ::close(running.ProcessFd);
    running.ProcessFd = -1;
    Record(running.Run, record);
}

void CRunRecorder::Watch() {
    for (;;) {
        // The eventfd is always the first entry, so waits[0] is the wake.
        std::vector<pollfd> waits{{Wake, POLLIN, 0}};
        std::vector<std::pair<CRunStart, int>> notStarted;
        {
            std::lock_guard lock(Lock);
            if (Stopping)
                return;
            notStarted.swap(NotStarted);
            // Counted before the lock is released, so a waiter never sees the runs as both
            // dequeued and done.
            Recording += notStarted.size();
            for (const CRunning& running : Running)
                waits.push_back({running.ProcessFd, POLLIN, 0});
        }
        for (auto& [run, error] : notStarted) {
            CRunRecord record;
            record.End = RunEnd::NotStarted;
            record.Code = error;
            Record(run, record);
        }
        // After recording failed starts, the loop goes round again, so runs queued meanwhile are
        // seen before any poll.
        if (!notStarted.empty()) {
            std::lock_guard lock(Lock);
            Recording -= notStarted.size();
            Recorded.notify_all();
            continue;
        }
        // With any run going, poll wakes every 5 seconds to bound output files and check runs
        // without a descriptor. poll ignores a negative descriptor. With no runs, it waits for the
        // eventfd alone.
        const int ready =
            ::poll(waits.data(), waits.size(), waits.size() > 1 ? kOutputCheckMs : -1);
        // A poll failure other than an interrupted call ends the watcher thread.
        if (ready < 0 && errno != EINTR)
            return;
        if ((waits[0].revents & POLLIN) != 0) {
            // Reading drains the eventfd's counter, so the next poll blocks again.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(Wake, &count, sizeof count);
        }
        std::vector<CRunning> ended;
        {
            std::lock_guard lock(Lock);
            // A run without a process descriptor (none could be opened) is looked at by its
            // status alone, at each wake.
            for (auto at = Running.begin(); at != Running.end();) {
                const bool hasFd = at->ProcessFd >= 0;
                bool over = false;
                for (const pollfd& wait : waits)
                    if (hasFd && wait.fd == at->ProcessFd && (wait.revents & (POLLIN | POLLHUP)))
                        over = true;
                if (!hasFd) {
                    ReapStartedChildren();
                    // After reaping, ESRCH from a zero signal means no process has that id any
                    // longer.
                    over = ::kill(at->ProcessId, 0) != 0 && errno == ESRCH;
                }
                if (over) {
                    ended.push_back(std::move(*at));
                    at = Running.erase(at);
                } else {
                    if (at->Run.OutputFd >= 0)
                        History.BoundRunningOutput(at->Run.OutputFd);
                    ++at;
                }
            }
            Recording += ended.size();
        }
        // Finishing happens outside the lock, because appending may compact a history for a while.
        for (CRunning& running : ended)
            Finish(running);
        if (!ended.empty()) {
            std::lock_guard lock(Lock);
            Recording -= ended.size();
            Recorded.notify_all();
        }
    }
}
