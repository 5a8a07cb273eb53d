#pragma once

class CSchedulerService;

// The whole life of the scheduler in the worker thread: records its start, runs the schedule
// until the service's stop event is set, records its stop. Called by the service's Run.
void RunSchedule(CSchedulerService& service);
