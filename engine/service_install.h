#pragma once

#include "service_units.h"

#include <cstdint>
#include <string>
#include <utility>

// Start types of an installed service, numbered as the service manager's records number them.
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceAutoStart = 2;

// Installs and removes the engine's service: its unit on the system's (or a user's) service
// manager, a package's unit where one is installed, or, with no service manager running, the
// RunServices value of the registry store. Every step says what happens on standard error.
class CServiceInstaller {
public:
    CServiceInstaller(std::string serviceName, std::string displayName, std::uint32_t startType)
        : ServiceName(std::move(serviceName)), DisplayName(std::move(displayName)),
          StartType(startType) {}

    // Installs the service (after removing any earlier one); starts it at once when
    // `startNow`. Where a package installed the service's unit, that unit is the service: no
    // second one is written beside it. False when a step failed (and said so).
    bool Install(bool startNow);
    // Stops (and waits for) and removes the service. A packaged unit is stopped and
    // disabled, and its file left to its package. True also when nothing was installed;
    // false when a step failed (and said so).
    bool Remove();
    // The unit of the service for the program at `programPath` on the system's manager or,
    // with `userManager`, on a user's. Install writes it, with $QX_WINDIR added when set; the
    // packaged unit is the system's for the installed program.
    CServiceUnitDescription UnitDescription(const std::string& programPath, bool userManager) const;

private:
    // The manager's side of install and remove, for each of its two kinds.
    bool InstallUnit(const std::string& programPath, bool startNow);
    bool InstallPackagedUnit(const std::string& packagedUnit, const std::string& programPath,
                             bool startNow);
    bool InstallRunServicesValue(const std::string& programPath);
    // Starts the installed unit, saying whether it started.
    bool StartInstalled();
    bool RemoveUnit();
    bool RemovePackagedUnit(const std::string& packagedUnit);
    bool RemoveRunServicesValue();
    // Stops the unit unless it is stopped and waits until it is; false (said) when it does
    // not stop in time.
    bool StopAndWait();

    std::string ServiceName;
    std::string DisplayName;
    std::uint32_t StartType;
};
