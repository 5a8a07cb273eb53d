#include "system_restart.h"

#include "process_start.h"
#include "system_paths.h"

#include <cerrno>

namespace {

// The manager may take its time to accept the request; it does not wait for the restart.
constexpr int kRequestWaitMilliseconds = 60000;

int RequestRebootFromManager() {
    if (!SystemRoot().empty())
        return EPERM;
    const CProcessStartResult started = StartProcess("systemctl reboot", {}, 0, {});
    if (!started.Started)
        return started.ErrorCode;
    const int status = WaitForStartedChild(started.ProcessId, kRequestWaitMilliseconds);
    return status < 0 ? ETIMEDOUT : status;
}

CRestartRequest gRequest = nullptr;

} // namespace

int RestartSystem() {
    return gRequest != nullptr ? gRequest() : RequestRebootFromManager();
}

void ReplaceRestartRequest(CRestartRequest request) {
    gRequest = request;
}
