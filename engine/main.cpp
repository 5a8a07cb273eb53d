// qxschnts, the scheduler engine: installs or removes itself as a service, or runs the
// schedule, as a service of the manager or in the console.

#include "event_log_source.h"
#include "scheduler_service.h"

#include <csignal>

int main() {
    // A log reader or a started program that goes away must not end the engine.
    std::signal(SIGPIPE, SIG_IGN);
    CEventLogSource eventLog("Quorvex", 2);
    CSchedulerService service(eventLog);
    return service.Start();
}
