#include "scheduler_service.h"

#include "command_line.h"
#include "demo_event.h"
#include "run_schedule.h"
#include "schedule_file.h"
#include "system_paths.h"
#include "terminal_text.h"

#include <cstdio>
#include <optional>

CSchedulerService::CSchedulerService(CEventLogSource& eventLog)
    : CService("ZandrelScheduler"), Log(eventLog) {
    DisplayName = "Quorvex Scheduler";
}

CSchedulerService::~CSchedulerService() = default;

bool CSchedulerService::Init() {
    if (!Library.Load(kResourceLibraryFile)) {
        // Nothing can run without it: the administrator is told which file is missing and
        // where it was looked for, in the console and in the system log.
        Log.Report(kEventResourceLibraryMissing, 0, {kResourceLibraryFile, Library.Failure()});
        return false;
    }
    const std::string windowsDirectory = WindowsDirectory();
    ScheduleFilePath = windowsDirectory + "/qx_sched.sdf";
    DefaultLogPath = windowsDirectory + "/qx_sched.log";
    CommandLine = CommandLineCopy(ReadProcessCommandLine());
    if (!VersionRequested && !TakeEngineLock()) {
        Library.Unload();
        return false;
    }
    Stop = std::make_unique<CAutoResetEvent>();
    if (!Stop->IsValid()) {
        Stop.reset();
        Library.Unload();
        return false;
    }
    return true;
}

bool CSchedulerService::TakeEngineLock() {
    pid_t holder = 0;
    std::string error;
    switch (EngineLock.Take(ScheduleFilePath, holder, error)) {
    case EngineLock::Taken:
        return true;
    case EngineLock::HeldByOther:
        // Two engines on one file would run every job twice.
        Log.Report(kEventScheduleUnreadable, 0,
                   {"another engine (process id " +
                    (holder > 0 ? std::to_string(holder) : std::string("unknown")) +
                    ") already runs the schedule file " + ScheduleFilePath +
                    "; this one does not start (stop that one first, e.g. kill " +
                    (holder > 0 ? std::to_string(holder) : std::string("<pid>")) + ")"});
        return false;
    case EngineLock::Failed:
        break;
    }
    // A schedule file or directory the engine refuses is said, with its reason, by the first
    // pass; the lock beside it could not be taken for the same reason, and nothing of that
    // file runs anyway.
    CScheduleFile look;
    look.Look(ScheduleFilePath);
    if (IsRefused(look.Found()))
        return true;
    // Nothing else to go by: the engine runs, as it always could, and says so.
    Log.Report(kEventScheduleUnreadable, 0,
               {"whether another engine runs " + ScheduleFilePath + " cannot be told (" + error +
                "); this one runs anyway"});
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
    // A service says nothing here: its output would only fill the journal, and it never
    // adds events of its own.
    if (!ServiceMode)
        GreetConsole();
    RunSchedule(CScheduleRun{RunLogTarget(), *Stop, Log, [this] { WaitWhilePaused(); }});
    return 0;
}

void CSchedulerService::GreetConsole() const {
    const std::optional<CDemoResult> demo =
        AddDemo ? std::optional(AddDemoEvent(ScheduleFilePath)) : std::nullopt;
    // Looked up after the demo's write, which settles LogFile in a new schedule file. The
    // path is the schedule file's text, shown without its control characters.
    const std::string runLog = ShownText(RunLogPath(RunLogTarget()));
    const std::string schedule = ShownText(ScheduleFilePath);
    std::string text;
    if (demo && demo->Outcome == DemoOutcome::Failed)
        std::fputs(DemoResultText(*demo, runLog).c_str(), stderr);
    else if (demo)
        text += DemoResultText(*demo, runLog);
    // Which schedule file runs and how the run ends: nothing else of a working engine shows
    // on the terminal (its life goes to the system log, its runs to the run log), and without
    // this a user could not tell a working engine from a hung one, nor which of several
    // schedule files it took.
    text += "Quorvex Scheduler runs the schedule file " + schedule + "; Ctrl+C stops it.\n";
    text += "Its run log is " + runLog + " (tail -f " + runLog + " shows each run).\n";
    // A first run has nothing to show for a whole minute and beyond: say how to see a job run.
    // Only for a schedule that can be used: a file that is refused or is no schedule file
    // gets its reason from the first pass instead, and -demo could not add to it.
    CScheduleFile look;
    look.Look(ScheduleFilePath);
    if (!IsRefused(look.Found()) && look.Found() != ScheduleOpen::NotASchedule &&
        !look.HoldsEvents())
        text += "The schedule has no events yet. To see the engine run one, stop it (Ctrl+C) and "
                "start it again with -demo: " +
                ProgramName + " -demo adds an event that runs every minute and logs each run.\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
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
