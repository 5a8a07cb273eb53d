#pragma once

#include "auto_reset_event.h"
#include "companion_files.h"
#include "event_log_source.h"
#include "resource_library.h"
#include "run_log.h"
#include "service.h"

#include <memory>
#include <string>

// The engine's version as its version resource names it.
inline constexpr const char* kEngineFileVersion = "1.07.4";

// Text of the message shown when the program file fails its self-test; its argument is the
// program file's path.
inline constexpr unsigned kSelfTestFailedText = 55003;

// The resource library the engine cannot run without.
inline constexpr const char* kResourceLibraryFile = "libqx_schui.so";

// The scheduler as a service: loads its texts, finds the schedule file and the run log in the
// Windows directory, and runs the schedule in the worker until its stop event is set. All the
// worker needs is reachable from here: the stop event, the paths, the texts, the event log and
// the pause gate of the shell.
class CSchedulerService : public CService {
public:
    explicit CSchedulerService(CEventLogSource& eventLog);
    ~CSchedulerService() override;

    // Loads the resource library, builds the paths, keeps the command line, creates the stop
    // event and, unless only the version is asked for, takes the engine lock of the schedule
    // file. Fails when the library cannot be loaded (recorded as event 1006, which names
    // where it was looked for), when another engine already runs the schedule file, or when
    // no stop event can be made.
    bool Init() override;
    // Closes the stop event and unloads the library.
    void Exit() override;
    // The worker: the version lines for "/!IVN", else the schedule until it stops.
    int Run() override;
    // Reports the stop as pending again, with time for the worker to finish a tick, and sets
    // the stop event.
    void OnStop() override;
    // Records event 1005 and says so on standard error, under the display name.
    void OnSelfTestFailed(const std::string& programPath) override;

    // Writes "Tooolkit Version" and "File Version" lines to standard output.
    void PrintVersion() const;
    // A run started by hand: adds the demo event when asked, then says which schedule file
    // runs, how to end the run, where the run log is and, while the schedule holds no
    // events, how to add the demo event.
    void GreetConsole() const;

    CAutoResetEvent& StopEvent() { return *Stop; }
    CEventLogSource& EventLog() { return Log; }
    const CResourceLibrary& Texts() const { return Library; }
    CRunLogTarget RunLogTarget() const;

    // --- Fields. ---
    std::string ScheduleFilePath;
    std::string DefaultLogPath;
    // The command line, upper-cased and cut to 259 characters.
    std::string CommandLine;
    // The command line asked for the version lines ("/!ivn").
    bool VersionRequested = false;
    // A console run adds the demo event before it runs the schedule ("-demo").
    bool AddDemo = false;
    // The program as it was started (its first argument), for the command a console run
    // suggests.
    std::string ProgramName = "qxschnts";

private:
    // One engine per schedule file: the lock is held for the engine's whole life. False,
    // said in the system log with the other engine's process id, when another one has it.
    bool TakeEngineLock();

    CEventLogSource& Log;
    CEngineLock EngineLock;
    CResourceLibrary Library;
    std::unique_ptr<CAutoResetEvent> Stop;
};
