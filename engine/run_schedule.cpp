#include "run_schedule.h"

#include "dispatch_loop.h"
#include "resource_library.h"
#include "run_history.h"
#include "run_log.h"
#include "run_recorder.h"
#include "run_requests.h"
#include "scheduler_service.h"

#include <memory>

// The scheduler's life in the worker: the dispatch loop over the service's schedule file,
// reporting to the service's event log, writing the run log the schedule file names and the
// history of every run beside it, holding
// at the service's pause gate, until the service's stop event is set.
void RunSchedule(CSchedulerService& service) {
    CDispatchHooks hooks;
    hooks.ReportEvent = [&service](std::uint32_t identifier,
                                   const std::vector<std::string>& strings) {
        service.EventLog().Report(identifier, 0, strings);
    };
    auto runLog = std::make_shared<CRunLog>(service.RunLogTarget());
    hooks.StartPass = [runLog] { runLog->StartPass(); };
    hooks.LogResult = [runLog](const CScheduleEvent& event, bool result) {
        runLog->LogResult(event, result);
    };
    hooks.WaitWhilePaused = [&service] { service.WaitWhilePaused(); };
    CDispatchLoop loop(service.ScheduleFilePath, service.StopEvent(), std::move(hooks),
                       ProgramDirectory());
    // Every run is recorded in the history beside the run log and in the system log; the
    // path is this pass's, looked up by the worker as its run-log lines are.
    CRunHistory history;
    CRunRecorder recorder(history, &service.EventLog());
    loop.EventActions().RecordRuns(&recorder, [runLog] { return runLog->Path(); });

    // Run Now: an event asked for by a request beside the schedule file runs at once on the
    // requests' own thread, read from the file as a pass reads it, with a run log and actions
    // of its own (the worker's are the worker's alone), and is recorded like any run.
    CRunLog nowLog(service.RunLogTarget());
    CEventActions nowActions(
        [&nowLog](const CScheduleEvent& event, bool result) { nowLog.LogResult(event, result); },
        ProgramDirectory());
    nowActions.RecordRuns(&recorder, [&nowLog] { return nowLog.Path(); });
    const CRunRequests requests(service.ScheduleFilePath, [&](const std::string& name) {
        nowLog.StartPass();
        CScheduleEvent event;
        std::string error;
        if (ReadScheduledEvent(service.ScheduleFilePath, name, event, error))
            nowActions.RunEvent(event);
        else
            service.EventLog().Report(kEventScheduleUnreadable, 0, {"Run Now: " + error});
    });
    loop.RunSchedule();
}
