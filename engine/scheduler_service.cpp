#include "scheduler_service.h"

#include "command_line.h"
#include "run_schedule.h"
#include "system_paths.h"

#include <cstdio>

CSchedulerService::CSchedulerService(CEventLogSource& eventLog)
    : CService("ZandrelScheduler"), Log(eventLog) {
    DisplayName = "Quorvex Scheduler";
}

CSchedulerService::~CSchedulerService() = default;

bool CSchedulerService::Init() {
    if (!Library.Load())
        return false;
    const std::string windowsDirectory = WindowsDirectory();
    ScheduleFilePath = windowsDirectory + "/qx_sched.sdf";
    DefaultLogPath = windowsDirectory + "/qx_sched.log";
    const std::string commandLine = ReadProcessCommandLine();
    CommandLine = CommandLineCopy(commandLine);
    VersionRequested = FindSwitches(commandLine).Version;
    Stop = std::make_unique<CAutoResetEvent>();
    if (!Stop->IsValid()) {
        Stop.reset();
        Library.Unload();
        return false;
    }
    return true;
}

void CSchedulerService::Exit() {
    Stop.reset();
    Library.Unload();
}

void CSchedulerService::PrintVersion() const {
    std::printf("Tooolkit Version: %s\n", ToolkitVersion.c_str());
    std::printf("File Version    : %s\n", kEngineFileVersion);
    std::fflush(stdout);
}

int CSchedulerService::Run() {
    if (VersionRequested) {
        PrintVersion();
        return 0;
    }
    // A run started by hand at a terminal says once which schedule file it runs and how
    // it is ended. Nothing else of it shows on the terminal (its life goes to the system
    // log, its runs to the run log), and without this line a user could not tell a
    // working engine from a hung one, nor which of several schedule files it took. A
    // service says nothing here: its output would only fill the journal.
    if (!ServiceMode) {
        std::printf("Quorvex Scheduler runs the schedule file %s; Ctrl+C stops it.\n",
                    ScheduleFilePath.c_str());
        std::fflush(stdout);
    }
    RunSchedule(*this);
    return 0;
}

void CSchedulerService::OnStop() {
    SetStatus(CurrentStatus().CurrentState, 30000);
    if (Stop)
        Stop->Set();
}

void CSchedulerService::OnSelfTestFailed(const std::string& programPath) {
    Log.Report(kEventSelfTestFailed);
    // The library is not loaded yet at this point of the start; take the text from it if it
    // is there at all.
    CResourceLibrary texts;
    std::string format = texts.Load() ? texts.LoadString(kSelfTestFailedText) : std::string();
    if (format.empty())
        format = "The program file %s failed its self-test.";
    std::string message;
    const std::size_t argument = format.find("%s");
    if (argument == std::string::npos)
        message = format;
    else
        message = format.substr(0, argument) + programPath + format.substr(argument + 2);
    std::fprintf(stderr, "%s: %s\n", DisplayName.c_str(), message.c_str());
}

CRunLogTarget CSchedulerService::RunLogTarget() const {
    return CRunLogTarget{ScheduleFilePath, DefaultLogPath, &Library};
}
