#include "service_install.h"

#include "registry_store.h"
#include "suite_files.h"
#include "system_paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Where the registry keeps the programs started with the system when no service manager runs.
constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";

// How long Remove waits for a running service to report that it stopped before it gives up.
// The manager itself kills a service that outlives its stop time-out, so this is a last bound.
constexpr auto kStopWaitLimit = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(100);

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

// A failure of the registry store that keeps the service's entry when no service manager
// runs, said in this system's terms: which file, what went wrong and, where the store may
// not be changed, what to do about it.
CStepError RegistryStepError(RegistryError error, const std::string& hive, const char* switchName) {
    std::string meaning = hive + ": " + RegistryErrorText(error);
    // The store lies in the system's tree: another user is refused either at the file or at
    // its directory.
    if (geteuid() != 0 &&
        (error == RegistryError::AccessDenied || error == RegistryError::WriteFault))
        meaning += "; with no service manager running the engine is recorded there, which "
                   "only root may do: run \"qxschnts " +
                   std::string(switchName) + "\" as root";
    return CStepError{static_cast<long>(error), meaning};
}

void PrintInstallFailure(const std::string& displayName, const CStepError& error) {
    std::fprintf(stderr, "Service \"%s\" failed to install (error %ld): %s\n", displayName.c_str(),
                 error.Number, error.Meaning.c_str());
}

void PrintRemoveFailure(const std::string& displayName, const CStepError& error) {
    std::fprintf(stderr, "Service \"%s\" failed to delete (error %ld): %s\n", displayName.c_str(),
                 error.Number, error.Meaning.c_str());
}

// The text of a unit file, or empty.
std::string ReadUnitFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when both paths name one existing file.
bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return !first.empty() && stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

bool CServiceInstaller::Install(bool startNow) {
    const std::string programPath = ProgramPath();
    if (programPath.empty()) {
        std::fprintf(stderr,
                     "Service \"%s\" failed to install: the program's own path cannot be "
                     "found\n",
                     DisplayName.c_str());
        return false;
    }
    if (!IsServiceManagerRunning())
        return InstallRunServicesValue(programPath);
    if (const std::optional<std::string> packaged = PackagedUnitPath(ServiceName))
        return InstallPackagedUnit(*packaged, programPath, startNow);
    return Remove() && InstallUnit(programPath, startNow);
}

CServiceUnitDescription CServiceInstaller::UnitDescription(const std::string& programPath,
                                                           bool userManager) const {
    CServiceUnitDescription description;
    description.Description = DisplayName;
    description.ExecutablePath = programPath;
    description.WantedBy = userManager ? "default.target" : "multi-user.target";
    description.Documentation = "man:qxschnts(8)";
    // Jobs start programs that may lie on network file systems, and as users whom a
    // directory service may know: the system's service waits for both. A user's manager
    // starts after the user's log-in, when both are there.
    if (!userManager)
        description.After = {"remote-fs.target", "nss-user-lookup.target"};
    return description;
}

bool CServiceInstaller::StartInstalled() {
    if (RunSystemctl({"start", ServiceName + ".service"}) == 0) {
        std::fprintf(stderr, "Service \"%s\" started OK\n", DisplayName.c_str());
        return true;
    }
    std::fprintf(stderr, "Service %s could not be started\n", DisplayName.c_str());
    return false;
}

bool CServiceInstaller::InstallUnit(const std::string& programPath, bool startNow) {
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
        PrintInstallFailure(DisplayName, error);
        return false;
    }
    std::fprintf(stderr, "Service \"%s\" installed OK\n", DisplayName.c_str());
    return !startNow || StartInstalled();
}

bool CServiceInstaller::InstallPackagedUnit(const std::string& packagedUnit,
                                            const std::string& programPath, bool startNow) {
    // A second unit of the same name in /etc would hide the package's from the manager, and
    // the package's upgrades would no longer reach the service: the package's unit is the
    // service, for its own program only.
    const std::string packagedProgram = UnitProgram(ReadUnitFile(packagedUnit));
    if (!IsSameFile(packagedProgram, programPath)) {
        PrintInstallFailure(
            DisplayName,
            CStepError{
                EEXIST,
                "the installed package's unit " + packagedUnit + " starts " +
                    (packagedProgram.empty() ? std::string("another program") : packagedProgram) +
                    "; run that program with -install, or remove the package first"});
        return false;
    }
    if (!Remove())
        return false;
    const std::string unit = ServiceName + ".service";
    if (StartType == kServiceAutoStart) {
        const int enabled = RunSystemctl({"enable", unit});
        if (enabled != 0) {
            PrintInstallFailure(DisplayName, SystemctlError(enabled, "enable"));
            return false;
        }
    }
    std::fprintf(stderr, "Service \"%s\" installed OK, with the package's unit %s\n",
                 DisplayName.c_str(), packagedUnit.c_str());
    if (const char* windowsDirectory = std::getenv("QX_WINDIR");
        windowsDirectory && *windowsDirectory)
        std::fprintf(stderr,
                     "The package's unit does not take QX_WINDIR (%s) over; \"systemctl edit "
                     "%s\" adds it.\n",
                     windowsDirectory, unit.c_str());
    return !startNow || StartInstalled();
}

bool CServiceInstaller::InstallRunServicesValue(const std::string& programPath) {
    CRegistryStore store(RegistryHive::LocalMachine);
    // Removing an earlier value comes first, as with a unit; a store this user may not
    // change fails the whole install with one message.
    RegistryError result = store.CreateKey(kRunServicesKey);
    if (result == RegistryError::Success) {
        std::string earlier;
        if (store.QueryString(kRunServicesKey, DisplayName, earlier) == RegistryError::NotFound) {
            std::fprintf(stderr, "Service \"%s\" not currently installed\n", DisplayName.c_str());
        } else {
            result = store.DeleteValue(kRunServicesKey, DisplayName);
            if (result == RegistryError::Success)
                std::fprintf(stderr, "Registry entry deleted OK\n");
        }
    }
    if (result == RegistryError::Success)
        result = store.SetString(kRunServicesKey, DisplayName, programPath);
    if (result != RegistryError::Success) {
        PrintInstallFailure(DisplayName, RegistryStepError(result, store.FilePath(), "-install"));
        return false;
    }
    std::fprintf(stderr, "Registry entries set OK\n");
    // The value stands where the original platform's start-up looked for it; nothing on this
    // one reads it, so the user must hear that the engine will not start by itself.
    std::fprintf(stderr,
                 "No service manager runs here, so nothing starts %s at boot: start "
                 "it from the system's start-up (see qxschnts(8)).\n",
                 programPath.c_str());
    return true;
}

bool CServiceInstaller::Remove() {
    if (IsServiceManagerRunning())
        return RemoveUnit();
    return RemoveRunServicesValue();
}

bool CServiceInstaller::StopAndWait() {
    // A service that is not stopped (running, but also still starting or already stopping)
    // is stopped first, and the removal waits until the manager reports it inactive or
    // failed: only then has the engine's process ended.
    const std::string unit = ServiceName + ".service";
    if (IsStoppedState(ServiceActiveState(unit)))
        return true;
    RunSystemctl({"stop", unit});
    const auto giveUp = std::chrono::steady_clock::now() + kStopWaitLimit;
    while (!IsStoppedState(ServiceActiveState(unit))) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            PrintRemoveFailure(DisplayName, CStepError{ETIMEDOUT, "it did not stop"});
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool CServiceInstaller::RemoveUnit() {
    const std::string unitPath = ServiceUnitPath(ServiceName);
    const std::string unit = ServiceName + ".service";
    struct stat st {};
    if (lstat(unitPath.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            std::fprintf(stderr, "OpenService %s failed (error %ld): %s\n", ServiceName.c_str(),
                         static_cast<long>(errno), std::strerror(errno));
            return false;
        }
        if (const std::optional<std::string> packaged = PackagedUnitPath(ServiceName))
            return RemovePackagedUnit(*packaged);
        std::fprintf(stderr, "Service \"%s\" not currently installed\n", DisplayName.c_str());
        return true;
    }

    if (!StopAndWait())
        return false;
    // Disabling an unit that is not enabled succeeds too; its result does not decide.
    RunSystemctl({"disable", unit});
    if (unlink(unitPath.c_str()) != 0) {
        PrintRemoveFailure(DisplayName, SystemError(errno));
        return false;
    }
    // Once reloaded the manager no longer knows the unit: the entry is really gone.
    RunSystemctl({"daemon-reload"});
    std::fprintf(stderr, "Service \"%s\" deleted OK\n", DisplayName.c_str());
    return true;
}

bool CServiceInstaller::RemovePackagedUnit(const std::string& packagedUnit) {
    // The package owns the unit file and deletes it when it is removed itself; what is left
    // to do here is what the package's installation did: it started and enabled the service.
    const std::string unit = ServiceName + ".service";
    const std::string enabled = ServiceEnabledState(unit);
    if (IsStoppedState(ServiceActiveState(unit)) && enabled != "enabled" &&
        enabled != "enabled-runtime") {
        std::fprintf(stderr, "Service \"%s\" not currently installed\n", DisplayName.c_str());
        return true;
    }
    if (!StopAndWait())
        return false;
    if (const int disabled = RunSystemctl({"disable", unit}); disabled != 0) {
        PrintRemoveFailure(DisplayName, SystemctlError(disabled, "disable"));
        return false;
    }
    std::fprintf(stderr,
                 "Service \"%s\" stopped and disabled OK; its unit %s belongs to the installed "
                 "package and stays until the package is removed\n",
                 DisplayName.c_str(), packagedUnit.c_str());
    return true;
}

bool CServiceInstaller::RemoveRunServicesValue() {
    CRegistryStore store(RegistryHive::LocalMachine);
    std::string earlier;
    RegistryError result = store.QueryString(kRunServicesKey, DisplayName, earlier);
    if (result == RegistryError::NotFound) {
        std::fprintf(stderr, "Service \"%s\" not currently installed\n", DisplayName.c_str());
        return true;
    }
    if (result == RegistryError::Success || result == RegistryError::WrongType)
        result = store.DeleteValue(kRunServicesKey, DisplayName);
    if (result != RegistryError::Success) {
        PrintRemoveFailure(DisplayName, RegistryStepError(result, store.FilePath(), "-remove"));
        return false;
    }
    std::fprintf(stderr, "Registry entry deleted OK\n");
    return true;
}