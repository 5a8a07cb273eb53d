#pragma once

#include "auto_reset_event.h"
#include "command_line.h"
#include "service_install.h"
#include "service_notify.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Service states, numbered as the service status record numbers them.
enum class ServiceState : std::uint32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

// Control requests the manager sends; they arrive here as signals (SIGTERM stop, SIGUSR1
// pause, SIGUSR2 continue, SIGHUP interrogate).
enum class ServiceControl : std::uint32_t {
    Stop = 1,
    Pause = 2,
    Continue = 3,
    Interrogate = 4,
    Shutdown = 5,
};

// The service status record as it is reported.
struct CServiceStatus {
    std::uint32_t ServiceType = 0x110;
    ServiceState CurrentState = ServiceState::Stopped;
    std::uint32_t ControlsAccepted = 0;
    std::uint32_t Win32ExitCode = 0;
    std::uint32_t ServiceSpecificExitCode = 0;
    std::uint32_t CheckPoint = 1;
    std::uint32_t WaitHint = 0;
};

// The name a state has in the status text the manager shows.
const char* ServiceStateName(ServiceState state);

// The notification one status report sends: STATUS= naming the state with its check point,
// READY=1 when running, STOPPING=1 when stopping, EXTEND_TIMEOUT_USEC for the wait hint of a
// pending state.
std::string ServiceStatusMessage(const CServiceStatus& status);

// The service shell: runs as a service when the manager started the program and as a console
// program otherwise, reports the service's state, turns the manager's signals into stop, pause
// and continue, and runs the one worker thread; installing and removing the service is
// CServiceInstaller's (service_install.h). The scheduler derives from it and supplies Init,
// Exit and Run.
class CService {
public:
    explicit CService(std::string serviceName);
    virtual ~CService();
    CService(const CService&) = delete;
    CService& operator=(const CService&) = delete;

    // --- Work of the derived service. ---

    // Prepares the work before the worker starts; false stops the start.
    virtual bool Init() = 0;
    // Releases what Init made, once the worker has ended.
    virtual void Exit() = 0;
    // The body of the worker thread; its result is the worker's exit value.
    virtual int Run() = 0;
    // Pause and continue close and open the pause gate that the worker consults
    // (WaitWhilePaused): the worker stops at its next safe point, never while it holds the
    // schedule file locked or is half-way through an action.
    virtual void OnPause();
    virtual void OnContinue();
    // Asks the worker to end. A thread cannot be ended safely from outside, so the shell's
    // own version does nothing; a service gives its worker a way to stop (the scheduler sets
    // its stop event).
    virtual void OnStop();
    virtual void OnShutdown();
    // The program file failed its self-test; the shell itself only remembers it.
    virtual void OnSelfTestFailed(const std::string& programPath);

    // --- The shell. ---

    // The start-up sequence of the program: self-test, then install, remove or run as
    // `switches` ask. Returns the process's exit code: kExitFailure when an install or
    // remove failed, or when a run could not start because Init failed (the service manager
    // then shows the service as failed), else kExitSuccess.
    int Start(const CCommandSwitches& switches);

    // Installs or removes this service (-install, -remove), under its names and start type.
    CServiceInstaller Installer() const;
    // Runs as a service when the manager started the program ($NOTIFY_SOCKET), else in the
    // console. Returns when the service has stopped.
    void Dispatch();
    // The console start: Init, then ServiceMain.
    void RunAsConsole();

    // The service's main work: reports start, runs Init (as a service), starts the worker,
    // reports running and waits for the worker to end.
    virtual void ServiceMain();
    // One control request of the manager.
    virtual void OnControl(ServiceControl code);
    // Reports a state with a wait hint, in service mode only.
    virtual void SetStatus(ServiceState state, std::uint32_t waitHint);
    // Starts the worker thread running Run. False when no thread could be created.
    virtual bool StartWorker();

    // The worker's hook for pause and continue: returns at once while the service is not
    // paused, else blocks until it is continued (a stop while paused continues first).
    // The schedule loop calls it after each wake-up, before it handles a tick.
    void WaitWhilePaused();
    bool IsPaused() const;

    // A copy of the status record, for tests and the status text.
    CServiceStatus CurrentStatus() const;

    // --- Fields. ---
    std::string ServiceName;
    std::string DisplayName;
    std::uint32_t DesiredAccess = 0xF01FF;
    std::uint32_t StartType = kServiceDemandStart;
    std::uint32_t ErrorControl = 1;
    std::string ToolkitVersion;
    bool SelfTestFailed = false;
    bool ServiceMode = false;
    // Without a service manager the console run registers itself as a service process: the
    // terminal hanging up (its user logging off) does not end it.
    bool ServiceProcess = false;
    int WorkerExitCode = 0;
    // Init failed: the run never started.
    bool InitFailed = false;

protected:
    // Runs `body` in the service thread while the main thread handles signals, until the
    // body has returned.
    void RunWithSignalLoop(void (CService::*body)());

private:
    void ServiceEntry();
    void ConsoleEntry();
    void HandleSignal(int signalNumber, int& interrupts);
    mutable std::recursive_mutex StatusLock;
    CServiceStatus Status;
    std::unique_ptr<CServiceNotify> Notify; // the status handle, while a service
    bool StopDuringStart = false;

    mutable std::mutex PauseLock;
    std::condition_variable PauseChanged;
    bool Paused = false;

    std::thread Worker;
};
