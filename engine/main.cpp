// qxschnts, the scheduler engine: installs or removes itself as a service, or runs the
// schedule, as a service of the manager or in the console.

#include "command_line.h"
#include "event_log_source.h"
#include "memory_reuse.h"
#include "schedule_commands.h"
#include "run_commands.h"
#include "scheduler_service.h"
#include "service_notify.h"
#include "system_paths.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    ReuseFreedMemory();
    const std::vector<std::string> arguments(argv, argv + argc);
    const CCommandLine commandLine = ParseCommandLine(arguments);
    if (!commandLine.Refusal.empty()) {
        std::fprintf(stderr, "qxschnts: %s\n\n%s", commandLine.Refusal.c_str(),
                     UsageText(WindowsDirectoryPath()).c_str());
        return kExitUsage;
    }
    const CCommandSwitches& switches = commandLine.Switches;
    if (switches.Help) {
        std::fputs(UsageText(WindowsDirectoryPath()).c_str(), stdout);
        return kExitSuccess;
    }
    if (switches.Check)
        return CheckScheduleCommand(switches.CheckFile);
    if (switches.Replace)
        return ReplaceScheduleCommand(switches.ReplaceFile, WindowsDirectory() + "/qx_sched.sdf");
    if (switches.Edit)
        return EditScheduleCommand(WindowsDirectory() + "/qx_sched.sdf");
    if (switches.History)
        return PrintRunHistory(DefaultRunCommandPlace(), switches.HistoryEvent, stdout, stderr);
    if (switches.Output)
        return PrintLastOutput(DefaultRunCommandPlace(), switches.OutputEvent, stdout, stderr);
    if (switches.Run)
        return RunEventInForeground(DefaultRunCommandPlace(), switches.RunEvent, stdout, stderr);
    // A log reader or a started program that goes away must not end the engine.
    std::signal(SIGPIPE, SIG_IGN);
    CEventLogSource eventLog("Quorvex", 2);
    // In a console the engine's records are shown there too; under the service manager the
    // journal already gets them.
    eventLog.EchoToConsole(!CServiceNotify::IsRequested());
    CSchedulerService service(eventLog);
    service.AddDemo = switches.Demo;
    service.VersionRequested = switches.Version;
    if (argc > 0)
        service.ProgramName = argv[0];
    return service.Start(switches);
}
