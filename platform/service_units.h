#pragma once

#include <optional>
#include <string>
#include <vector>

// The system's service manager (systemd) as the engine's install and remove use it: a unit
// file written for the service, and systemctl, found on PATH, for everything else. A root
// process works on the system manager (<system root>/etc/systemd/system, plain systemctl);
// any other user on their own manager (<config home>/systemd/user, systemctl --user).
// $QX_UNIT_DIR moves the unit directory for tests.

// True when a service manager runs on this system: <system root>/run/systemd/system is a
// directory, as systemd itself tells others that it is running. Without it the engine falls
// back to the registry store's RunServices value.
bool IsServiceManagerRunning();

// True when this process talks to the per-user manager (it does not run as root).
bool UsesUserServiceManager();

// The directory that holds the unit files this process installs.
std::string ServiceUnitDirectory();

// <unit directory>/<serviceName>.service
std::string ServiceUnitPath(const std::string& serviceName);

// The unit of the service that a package installed for the system's manager:
// <system root>/lib/systemd/system/<serviceName>.service or the same under /usr/lib, the
// first that exists. A package owns that file; install and remove leave it where it is.
// Always empty for a user, whose manager does not read the system's units.
std::optional<std::string> PackagedUnitPath(const std::string& serviceName);

// The program that a unit's text starts: the first word of its ExecStart= line, quotes and
// the manager's escapes undone; empty when the unit has none.
std::string UnitProgram(const std::string& unitText);

// The systemctl program on PATH; empty when there is none.
std::optional<std::string> FindSystemctl();

// Runs systemctl quietly (--quiet, and --user for a user) with `arguments`, with /dev/null as
// standard input and default signal handling, and waits for it. Its exit status, or -1 when
// it could not be started or did not exit normally.
int RunSystemctl(const std::vector<std::string>& arguments);

// The unit's state as "systemctl is-active" prints it ("active", "activating",
// "deactivating", "inactive", "failed", ...); empty when systemctl cannot be run.
std::string ServiceActiveState(const std::string& unit);

// Whether the unit starts with its target, as "systemctl is-enabled" prints it ("enabled",
// "disabled", "static", "masked", ...); empty when systemctl cannot be run.
std::string ServiceEnabledState(const std::string& unit);

// True for the states in which the unit runs no process of its own: "inactive", "failed",
// a unit the manager does not know ("unknown"), and a state that cannot be read (empty).
// Every other state (running, starting, stopping, reloading) still has the service's
// processes.
bool IsStoppedState(const std::string& state);

// What goes into a service unit.
struct CServiceUnitDescription {
    std::string Description;
    std::string ExecutablePath;
    // NAME=value pairs the service gets in its environment.
    std::vector<std::string> Environment;
    // The target that pulls the service in when it is enabled.
    std::string WantedBy;
    // Where the manual is, as a Documentation= URI ("man:qxschnts(8)"); may be empty.
    std::string Documentation;
    // Units the service starts after when both start (the file systems and services its
    // work needs).
    std::vector<std::string> After;
};

// The unit text: Type=notify, KillMode=process (started programs outlive a stop), restarted
// a few seconds after it fails (a crash, a kill) but given up after repeated failures in a
// short time, so that a broken engine does not loop, and the executable quoted and escaped
// for the manager's command-line syntax. No sandboxing: every setting of the service's
// sandbox would bind the programs it starts too, and those run with the service's full
// rights. Empty when a field holds a line break or another control character, which no
// unit line can carry safely.
std::string ServiceUnitText(const CServiceUnitDescription& description);

// Writes `text` to `path` by replacing the file (see file_replace.h: a temporary file in the
// same directory, flushed and renamed over, no link followed), creating the directory as
// needed. A new unit gets mode 0644; a unit it replaces keeps its mode and owner. 0, or the
// system error.
int WriteServiceUnitFile(const std::string& path, const std::string& text);
