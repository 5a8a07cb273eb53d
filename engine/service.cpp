#include "service.h"

#include "command_line.h"
#include "program_stamp.h"
#include "registry_store.h"
#include "resource_library.h"
#include "service_units.h"
#include "system_paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Where the registry keeps the programs started with the system when no service manager runs.
constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";

// How long Remove waits for a running service to report that it stopped before it gives up.
// The manager itself kills a service that outlives its stop time-out, so this is a last bound.
constexpr auto kStopWaitLimit = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(100);

bool IsPendingState(ServiceState state) {
    return state == ServiceState::StartPending || state == ServiceState::StopPending ||
           state == ServiceState::ContinuePending || state == ServiceState::PausePending;
}

// A failure of a step as install and remove report it: the error number their messages
// carry, and its meaning.
struct CStepError {
    long Number = 0;
    std::string Meaning;
};

CStepError SystemError(int error) {
    return CStepError{error, std::strerror(error)};
}

// A systemctl result: its exit status, or ENOENT when it could not be run at all.
CStepError SystemctlError(int result, const std::string& command) {
    if (result < 0)
        return CStepError{ENOENT, "systemctl cannot be run"};
    return CStepError{result,
                      "systemctl " + command + " ended with status " + std::to_string(result)};
}

// "<operation> failed, error <number>" with the registry store's meaning of the number.
void PrintRegistryFailure(const char* operation, RegistryError error) {
    std::fprintf(stderr, "%s failed, error %d: %s\n", operation, static_cast<int>(error),
                 RegistryErrorText(error));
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

CServiceStatus CService::CurrentStatus() const {
    std::lock_guard<std::recursive_mutex> guard(StatusLock);
    return Status;
}

int CService::Start() {
    // The service manager "cannot be opened" when one runs but systemctl, through which
    // every request to it goes, is not there: the program then ends at once, silently.
    // With no manager running the registry's RunServices value stands in for it.
    if (IsServiceManagerRunning() && !FindSystemctl())
        return 0;

    const CCommandSwitches switches = FindSwitches(ReadProcessCommandLine());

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

    if (switches.Install || switches.Remove) {
        if (SelfTestFailed)
            return 0;
        if (switches.Remove)
            Remove();
        else
            Install(switches.AutoStart);
        return 0;
    }

    // A program file that failed its self-test runs nothing, in the console as well as a
    // service: an altered program must not run the schedule.
    if (SelfTestFailed)
        return 0;
    // With no service manager nothing else keeps the engine alive over a log-off.
    if (!IsServiceManagerRunning())
        ServiceProcess = true;
    Dispatch();
    Exit();
    return ExitStatus;
}

// --- Install and remove. ---

void CService::Install(bool startNow) {
    const std::string programPath = ProgramPath();
    if (programPath.empty())
        return;
    Remove();
    if (IsServiceManagerRunning())
        InstallUnit(programPath, startNow);
    else
        InstallRunServicesValue(programPath);
}

CServiceUnitDescription CService::UnitDescription(const std::string& programPath,
                                                  bool userManager) const {
    CServiceUnitDescription description;
    description.Description = DisplayName;
    description.ExecutablePath = programPath;
    description.WantedBy = userManager ? "default.target" : "multi-user.target";
    return description;
}

void CService::InstallUnit(const std::string& programPath, bool startNow) {
    CServiceUnitDescription description = UnitDescription(programPath, UsesUserServiceManager());
    // The editor and the engine meet in the Windows directory; a moved one moves with the
    // service, which starts with the manager's environment, not the installer's.
    if (const char* windowsDirectory = std::getenv("QX_WINDIR");
        windowsDirectory && *windowsDirectory)
        description.Environment.push_back(std::string("QX_WINDIR=") + windowsDirectory);
    const std::string text = ServiceUnitText(description);
    const std::string unit = ServiceName + ".service";
    CStepError error;
    if (text.empty())
        error = CStepError{EINVAL, "the program path cannot be written into a unit"};
    else if (const int written = WriteServiceUnitFile(ServiceUnitPath(ServiceName), text))
        error = SystemError(written);
    if (error.Number == 0) {
        const int reloaded = RunSystemctl({"daemon-reload"});
        if (reloaded != 0)
            error = SystemctlError(reloaded, "daemon-reload");
    }
    if (error.Number == 0 && StartType == kServiceAutoStart) {
        const int enabled = RunSystemctl({"enable", unit});
        if (enabled != 0)
            error = SystemctlError(enabled, "enable");
    }
    if (error.Number != 0) {
        std::fprintf(stderr, "Service \"%s\" failed to install (error %ld): %s\n",
                     DisplayName.c_str(), error.Number, error.Meaning.c_str());
        return;
    }
    std::fprintf(stderr, "Service \"%s\" installed OK\n", DisplayName.c_str());
    if (startNow) {
        if (RunSystemctl({"start", unit}) == 0)
            std::fprintf(stderr, "Service \"%s\" started OK\n", DisplayName.c_str());
        else
            std::fprintf(stderr, "Service %s could not be started\n", DisplayName.c_str());
    }
}

void CService::InstallRunServicesValue(const std::string& programPath) {
    CRegistryStore store(RegistryHive::LocalMachine);
    const RegistryError created = store.CreateKey(kRunServicesKey);
    if (created != RegistryError::Success) {
        PrintRegistryFailure("RegCreateKeyEx", created);
        return;
    }
    const RegistryError set = store.SetString(kRunServicesKey, DisplayName, programPath);
    if (set != RegistryError::Success) {
        PrintRegistryFailure("RegSetValueEx", set);
        return;
    }
    std::fprintf(stderr, "Registry entries set OK\n");
    // The value stands where the original platform's start-up looked for it; nothing on this
    // one reads it, so the user must hear that the engine will not start by itself.
    std::fprintf(stderr,
                 "No service manager runs here, so nothing starts %s at boot: start "
                 "it from the system's start-up (see qxschnts(8)).\n",
                 programPath.c_str());
}

void CService::Remove() {
    if (IsServiceManagerRunning())
        RemoveUnit();
    else
        RemoveRunServicesValue();
}

void CService::RemoveUnit() {
    const std::string unitPath = ServiceUnitPath(ServiceName);
    const std::string unit = ServiceName + ".service";
    struct stat st {};
    if (lstat(unitPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            std::fprintf(stderr, "Service \"%s\" not currently installed\n", DisplayName.c_str());
        else
            std::fprintf(stderr, "OpenService %s failed (error %ld): %s\n", ServiceName.c_str(),
                         static_cast<long>(errno), std::strerror(errno));
        return;
    }

    // A service that is not stopped (running, but also still starting or already stopping)
    // is stopped first, and the removal waits until the manager reports it inactive or
    // failed: only then has the engine's process ended.
    if (!IsStoppedState(ServiceActiveState(unit))) {
        RunSystemctl({"stop", unit});
        const auto giveUp = std::chrono::steady_clock::now() + kStopWaitLimit;
        while (!IsStoppedState(ServiceActiveState(unit))) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                std::fprintf(stderr, "Service \"%s\" failed to delete (error %ld): %s\n",
                             DisplayName.c_str(), static_cast<long>(ETIMEDOUT), "it did not stop");
                return;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    // Disabling an unit that is not enabled succeeds too; its result does not decide.
    RunSystemctl({"disable", unit});
    if (unlink(unitPath.c_str()) != 0) {
        std::fprintf(stderr, "Service \"%s\" failed to delete (error %ld): %s\n",
                     DisplayName.c_str(), static_cast<long>(errno), std::strerror(errno));
        return;
    }
    // Once reloaded the manager no longer knows the unit: the entry is really gone.
    RunSystemctl({"daemon-reload"});
    std::fprintf(stderr, "Service \"%s\" deleted OK\n", DisplayName.c_str());
}

void CService::RemoveRunServicesValue() {
    CRegistryStore store(RegistryHive::LocalMachine);
    const RegistryError created = store.CreateKey(kRunServicesKey);
    if (created != RegistryError::Success) {
        PrintRegistryFailure("RegCreateKeyEx", created);
        return;
    }
    const RegistryError deleted = store.DeleteValue(kRunServicesKey, DisplayName);
    if (deleted != RegistryError::Success)
        PrintRegistryFailure("RegDeleteValue", deleted);
    else
        std::fprintf(stderr, "Registry entry deleted OK\n");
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
        if (!Init())
            return;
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
