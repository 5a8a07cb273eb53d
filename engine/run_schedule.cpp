#include "run_schedule.h"

#include "scheduler_service.h"

// The scheduler's life until the schedule loop takes it over: it reports its start, waits
// for the stop event and reports its stop.
void RunSchedule(CSchedulerService& service) {
    service.EventLog().Report(kEventSchedulerStarted);
    service.StopEvent().Wait();
    service.EventLog().Report(kEventSchedulerStopped);
}
