#pragma once

#include "run_log.h"

#include <functional>
#include <string>

class CAutoResetEvent;
class CEventLogSource;

// What the scheduler's worker runs on, as the service that starts it provides it.
struct CScheduleRun {
    // The schedule file run, and where its run log goes.
    CRunLogTarget RunLogTarget;
    // Set to end the run.
    CAutoResetEvent& Stop;
    // Where the engine's own events are recorded.
    CEventLogSource& EventLog;
    // Holds the worker while the service is paused; returns at once when it is not.
    std::function<void()> WaitWhilePaused;
};

// The whole life of the scheduler in the worker thread: records its start, runs the schedule
// until `run`'s stop event is set, records its stop. Called by the service's Run.
void RunSchedule(const CScheduleRun& run);
