#include "service.h"

#include "command_line.h"
#include "program_stamp.h"
#include "service_install.h"
#include "service_units.h"
#include "suite_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace {

bool IsPendingState(ServiceState state) {
    return state == ServiceState::StartPending || state == ServiceState::StopPending ||
           state == ServiceState::ContinuePending || state == ServiceState::PausePending;
}

} // namespace

const char* ServiceStateName(ServiceState state) {
    switch (state) {
    case ServiceState::Stopped:
        return "Stopped";
    case ServiceState::StartPending:
        return "Start pending";
    case ServiceState::StopPending:
        return "Stop pending";
    case ServiceState::Running:
        return "Running";
    case ServiceState::ContinuePending:
        return "Continue pending";
    case ServiceState::PausePending:
        return "Pause pending";
    case ServiceState::Paused:
        return "Paused";
    }
    return "Unknown";
}

std::string ServiceStatusMessage(const CServiceStatus& status) {
    std::string message;
    if (status.CurrentState == ServiceState::Running)
        message += "READY=1\n";
    if (status.CurrentState == ServiceState::StopPending)
        message += "STOPPING=1\n";
    message += "STATUS=" + std::string(ServiceStateName(status.CurrentState)) + " (check point " +
               std::to_string(status.CheckPoint) + ")";
    if (IsPendingState(status.CurrentState) && status.WaitHint > 0)
        message += "\nEXTEND_TIMEOUT_USEC=" +
                   std::to_string(static_cast<unsigned long long>(status.WaitHint) * 1000ULL);
    return message;
}

CService::CService(std::string serviceName)
    : ServiceName(serviceName), DisplayName(std::move(serviceName)) {}

CService::~CService() {
    if (Worker.joinable())
        Worker.join();
}

void CService::OnPause() {
    std::lock_guard<std::mutex> guard(PauseLock);
    Paused = true;
}

void CService::OnContinue() {
    {
        std::lock_guard<std::mutex> guard(PauseLock);
        Paused = false;
    }
    PauseChanged.notify_all();
}

void CService::OnStop() {}

void CService::OnShutdown() {
    OnStop();
}

void CService::OnSelfTestFailed(const std::string&) {}

void CService::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(PauseLock);
    PauseChanged.wait(lock, [this] { return !Paused; });
}

bool CService::IsPaused() const {
    std::lock_guard<std::mutex> guard(PauseLock);
    return Paused;
}

CServiceInstaller CService::Installer() const {
    return CServiceInstaller(ServiceName, DisplayName, StartType);
}

CServiceStatus CService::CurrentStatus() const {
    std::lock_guard<std::recursive_mutex> guard(StatusLock);
    return Status;
}

int CService::Start(const CCommandSwitches& switches) {
    const bool installOrRemove = switches.Install || switches.Remove;
    // The service manager "cannot be opened" when one runs but systemctl, through which
    // every request to it goes, is not there: a run then ends at once, silently. An install
    // or remove has failed, and says so.
    // With no manager running the registry's RunServices value stands in for it.
    if (IsServiceManagerRunning() && !FindSystemctl()) {
        if (!installOrRemove)
            return kExitSuccess;
        std::fprintf(stderr, "Service \"%s\" failed to %s (error %d): systemctl cannot be found\n",
                     DisplayName.c_str(), switches.Remove ? "delete" : "install", ENOENT);
        return kExitFailure;
    }

    const std::string programPath = ProgramPath();
    const CSelfTestResult selfTest =
        programPath.empty() ? CSelfTestResult{} : SelfTestProgramFile(programPath);
    ToolkitVersion = ToolkitVersionText(selfTest.Stamp.Major, selfTest.Stamp.Minor);
    if (!selfTest.Passed) {
        SelfTestFailed = true;
        OnSelfTestFailed(programPath);
    }

    if (switches.AutoStart)
        StartType = kServiceAutoStart;

    if (installOrRemove) {
        if (SelfTestFailed)
            return kExitFailure;
        CServiceInstaller installer = Installer();
        const bool done =
            switches.Remove ? installer.Remove() : installer.Install(switches.AutoStart);
        return done ? kExitSuccess : kExitFailure;
    }

    // A program file that failed its self-test runs nothing, in the console as well as a
    // service: an altered program must not run the schedule.
    if (SelfTestFailed)
        return kExitSuccess;
    // With no service manager nothing else keeps the engine alive over a log-off.
    if (!IsServiceManagerRunning())
        ServiceProcess = true;
    Dispatch();
    Exit();
    // A run that could not start (Init failed) exits non-zero, so the service manager
    // shows the service as failed.
    return InitFailed ? kExitFailure : kExitSuccess;
}

// --- Running. ---

void CService::Dispatch() {
    if (!CServiceNotify::IsRequested()) {
        // Not started by the manager: the console start.
        RunAsConsole();
        return;
    }
    ServiceMode = true;
    RunWithSignalLoop(&CService::ServiceEntry);
    std::lock_guard<std::recursive_mutex> guard(StatusLock);
    Notify.reset();
}

void CService::RunAsConsole() {
    ServiceMode = false;
    if (Init())
        RunWithSignalLoop(&CService::ServiceMain);
    else
        InitFailed = true;
}

void CService::ServiceEntry() {
    ServiceMain();
    SetStatus(ServiceState::Stopped, 1000);
}

void CService::ServiceMain() {
    if (ServiceMode) {
        {
            std::lock_guard<std::recursive_mutex> guard(StatusLock);
            Notify = std::make_unique<CServiceNotify>();
            if (!Notify->IsValid()) {
                Notify.reset();
                return;
            }
        }
        SetStatus(ServiceState::StartPending, 1000);
        if (SelfTestFailed)
            return;
        // The console's interrupt is ignored by a service: the signal loop drops SIGINT.
        if (!Init()) {
            InitFailed = true;
            return;
        }
    }
    if (!StartWorker())
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(StatusLock);
        if (StopDuringStart) {
            // A stop came while starting, when no stop could yet be acted on: act on it now.
            SetStatus(ServiceState::StopPending, 1000);
            OnStop();
        } else {
            SetStatus(ServiceState::Running, 1000);
        }
    }
    Worker.join();
}

void CService::SetStatus(ServiceState state, std::uint32_t waitHint) {
    if (!ServiceMode)
        return;
    std::lock_guard<std::recursive_mutex> guard(StatusLock);
    if (state == Status.CurrentState) {
        ++Status.CheckPoint;
    } else {
        Status.CheckPoint = 1;
        Status.CurrentState = state;
    }
    Status.ControlsAccepted = state == ServiceState::StartPending ? 0 : 7;
    Status.WaitHint = waitHint;
    if (Notify)
        Notify->Send(ServiceStatusMessage(Status));
}

void CService::OnControl(ServiceControl code) {
    // Held for the whole request, so a request and the start's move to running never
    // interleave; the lock is recursive because the handlers report status themselves.
    std::lock_guard<std::recursive_mutex> guard(StatusLock);
    const ServiceState current = Status.CurrentState;
    switch (code) {
    case ServiceControl::Stop:
    case ServiceControl::Shutdown:
        if (current == ServiceState::StartPending) {
            StopDuringStart = true;
            return;
        }
        if (current == ServiceState::Paused)
            OnControl(ServiceControl::Continue);
        SetStatus(ServiceState::StopPending, 1000);
        if (code == ServiceControl::Stop)
            OnStop();
        else
            OnShutdown();
        return;
    case ServiceControl::Pause:
        if (current == ServiceState::Running) {
            OnPause();
            SetStatus(ServiceState::Paused, 1000);
        } else {
            SetStatus(current, 1000);
        }
        return;
    case ServiceControl::Continue:
        if (current == ServiceState::Paused) {
            OnContinue();
            SetStatus(ServiceState::Running, 1000);
        } else {
            SetStatus(current, 1000);
        }
        return;
    case ServiceControl::Interrogate:
    default:
        SetStatus(current, 1000);
        return;
    }
}

bool CService::StartWorker() {
    try {
        Worker = std::thread([this] { WorkerExitCode = Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CService::HandleSignal(int signalNumber, int& interrupts) {
    if (ServiceMode) {
        switch (signalNumber) {
        case SIGTERM:
            OnControl(ServiceControl::Stop);
            break;
        case SIGUSR1:
            OnControl(ServiceControl::Pause);
            break;
        case SIGUSR2:
            OnControl(ServiceControl::Continue);
            break;
        case SIGHUP:
            OnControl(ServiceControl::Interrogate);
            break;
        default:
            break; // SIGINT: a service ignores the console's interrupt
        }
        return;
    }
    // In the console the interrupt, a termination request and the terminal going away end
    // the run in order; a second one ends the process at once, for a worker that is slow to
    // notice (it may be waiting out a locked schedule file). A registered service process
    // outlives its terminal.
    if (signalNumber == SIGHUP && ServiceProcess)
        return;
    if (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP) {
        if (++interrupts > 1)
            std::_Exit(0);
        OnStop();
    }
}

void CService::RunWithSignalLoop(void (CService::*body)()) {
    sigset_t controls;
    sigemptyset(&controls);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&controls, signalNumber);
    sigset_t previous;
    // Blocked before any thread starts, so every thread inherits the mask and the signals
    // reach only this loop.
    pthread_sigmask(SIG_BLOCK, &controls, &previous);
    const int signals = signalfd(-1, &controls, SFD_CLOEXEC | SFD_NONBLOCK);

    CAutoResetEvent done;
    std::thread serviceThread;
    try {
        serviceThread = std::thread([this, body, &done] {
            (this->*body)();
            done.Set();
        });
    } catch (const std::system_error&) {
        if (signals >= 0)
            close(signals);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return;
    }

    int interrupts = 0;
    for (;;) {
        pollfd fds[2] = {{done.Fd(), POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = poll(fds, signals >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        if (signals >= 0 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo info{};
            while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                HandleSignal(static_cast<int>(info.ssi_signo), interrupts);
        }
    }
    serviceThread.join();
    // The signals stay blocked: one that came after the end (a repeated stop) must not reach
    // its default action now and turn an orderly end into a kill.
    if (signals >= 0)
        close(signals);
}
