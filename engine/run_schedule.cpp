#include "run_schedule.h"

#include "auto_reset_event.h"
#include "dispatch_loop.h"
#include "event_log_source.h"
#include "run_history.h"
#include "run_log.h"
#include "run_recorder.h"
#include "run_requests.h"
#include "suite_files.h"

#include <memory>

// The scheduler's life in the worker: the dispatch loop over the service's schedule file,
// reporting to the service's event log, writing the run log the schedule file names and the
// history of every run beside it, holding at the service's pause gate, until the service's
// stop event is set.
void RunSchedule(const CScheduleRun& run) {
    const std::string& schedulePath = run.RunLogTarget.ScheduleFilePath;
    CEventLogSource& eventLog = run.EventLog;
    CDispatchHooks hooks;
    hooks.ReportEvent = [&eventLog](std::uint32_t identifier,
                                    const std::vector<std::string>& strings) {
        eventLog.Report(identifier, 0, strings);
    };
    auto runLog = std::make_shared<CRunLog>(run.RunLogTarget);
    hooks.StartPass = [runLog] { runLog->StartPass(); };
    hooks.LogResult = [runLog](const CScheduleEvent& event, bool result) {
        runLog->LogResult(event, result);
    };
    hooks.WaitWhilePaused = run.WaitWhilePaused;
    CDispatchLoop loop(schedulePath, run.Stop, std::move(hooks), ProgramDirectory());
    // Every run is recorded in the history beside the run log and in the system log; the
    // path is this pass's, looked up by the worker as its run-log lines are.
    CRunHistory history;
    CRunRecorder recorder(history, &eventLog);
    loop.EventActions().RecordRuns(&recorder, [runLog] { return runLog->Path(); });

    // Run Now: an event asked for by a request beside the schedule file runs at once on the
    // requests' own thread, read from the file as a pass reads it, with a run log and actions
    // of its own (the worker's are the worker's alone), and is recorded like any run.
    CRunLog nowLog(run.RunLogTarget);
    CEventActions nowActions(
        [&nowLog](const CScheduleEvent& event, bool result) { nowLog.LogResult(event, result); },
        ProgramDirectory());
    nowActions.RecordRuns(&recorder, [&nowLog] { return nowLog.Path(); });
    const CRunRequests requests(schedulePath, [&](const std::string& name) {
        nowLog.StartPass();
        CScheduleEvent event;
        std::string error;
        if (ReadScheduledEvent(schedulePath, name, event, error))
            nowActions.RunEvent(event);
        else
            eventLog.Report(kEventScheduleUnreadable, 0, {"Run Now: " + error});
    });
    loop.RunSchedule();
}
