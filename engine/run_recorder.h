#pragma once

#include "process_start.h"
#include "run_history.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CEventLogSource;

// One run of an event's program from its start until it is recorded.
struct CRunStart {
    std::string Event;
    std::string RunLogPath;
    std::int64_t StartMs = 0;
    // The start on the monotonic clock, for the duration.
    std::int64_t StartTicksMs = 0;
    // The file the program's standard output and error go to, and its name in the output
    // directory; -1 and empty when none could be made (the program then writes where the
    // engine's own output goes, as it always did).
    int OutputFd = -1;
    std::string OutputName;
};

// The milliseconds of the wall clock and of the monotonic clock, now.
std::int64_t WallClockMs();
std::int64_t MonotonicMs();

// The record of a run in the system log: the message and the journal's fields (QX_EVENT,
// QX_STATUS, QX_EXIT_STATUS or QX_SIGNAL or QX_ERRNO, QX_DURATION_MS, QX_START).
std::string RunLogMessage(const CRunRecord& record);
std::vector<std::string> RunJournalFields(const CRunRecord& record);

// Records every run the engine starts once it has ended: its history record, its output cut
// to the kept tail, and a record in the system log. The starting thread only makes the output
// file and hands the run over; a thread of the recorder's own waits on the process
// descriptors of the running programs and does all the recording when one ends, so a run that
// ends costs the next start nothing, and a program that runs for hours delays no minute.
class CRunRecorder {
public:
    // `systemLog` may be null (no system-log records).
    CRunRecorder(CRunHistory& history, CEventLogSource* systemLog);
    // Ends the recorder's thread. Programs still running go on; their runs are not recorded.
    ~CRunRecorder();
    CRunRecorder(const CRunRecorder&) = delete;
    CRunRecorder& operator=(const CRunRecorder&) = delete;

    // Before a start: the run of `event`, with its output file made beside the run log at
    // `runLogPath`.
    CRunStart Prepare(const std::string& event, const std::string& runLogPath);
    // After the start: hands the run over. A run that could not start is recorded so; a
    // started one when it ends. `result` is the start's, with its process descriptor.
    void Started(CRunStart run, const CProcessStartResult& result);

    // Waits at most `milliseconds` until every run handed over has been recorded. True when
    // none is left. For orderly ends of tools and tests.
    bool WaitUntilRecorded(int milliseconds);

private:
    struct CRunning {
        CRunStart Run;
        pid_t ProcessId = -1;
        int ProcessFd = -1;
    };
    void Watch();
    void Record(CRunStart& run, CRunRecord record);
    void Finish(CRunning& running);

    CRunHistory& History;
    CEventLogSource* SystemLog;
    std::mutex Lock;
    std::condition_variable Recorded;
    std::vector<CRunning> Running;
    // Runs that could not start, with the system error, waiting to be recorded.
    std::vector<std::pair<CRunStart, int>> NotStarted;
    std::size_t Recording = 0;
    bool Stopping = false;
    int Wake = -1;
    std::thread Watcher;
};
