#pragma once

// Restarting the machine: the one call through which the uninstaller asks for it, so that
// tests can put their own in its place and no test ever restarts, shuts down or logs out
// the machine it runs on.

using CRestartRequest = int (*)();

// Asks the system manager to restart the machine ("systemctl reboot"). 0 when the request was
// accepted, otherwise an error code: the system error (an errno value) when systemctl could
// not be run, or its exit status. A relocated system tree ($QX_SYSTEM_ROOT) is not the
// machine, so there the request is refused (EPERM) instead of restarting the real one.
int RestartSystem();

// Puts `request` in place of the real restart for this process; null puts the real one back.
void ReplaceRestartRequest(CRestartRequest request);
