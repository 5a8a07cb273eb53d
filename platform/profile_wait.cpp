/*
 * Implements the process's waits: a pause that a test hook can take over, and a sleep that ends
 * early once a stop descriptor becomes readable. The hook and the stop descriptor are
 * process-wide, and the guards CWaitOverride and CWaitCancel swap them in and put back what they
 * replaced, so nested guards undo in reverse order. WaitMilliseconds lets the hook take the whole
 * wait and then checks for a stop; without a hook it sleeps in poll on the stop descriptor.
 */
#include "profile_wait.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <utility>

namespace {

std::function<void(unsigned)>& WaitHook() {
    static std::function<void(unsigned)> hook;
    return hook;
}

std::atomic<int> gCancelFd{-1};

} // namespace

bool SleepUnlessStopped(unsigned milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const int cancel = gCancelFd.load();
    for (;;) {
        // The time left is worked out again on every round, so a poll cut short by a signal
        // (EINTR) goes on with what remains, not with the whole period again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // poll without descriptors sleeps; with the stop event it also wakes on a stop.
        pollfd wait{cancel, POLLIN, 0};
        const int ready = ::poll(&wait, cancel >= 0 ? 1 : 0,
                                 left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0)
            return false;
        if (ready == 0 && left.count() <= 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // a failed poll must not turn into a spin or a hang
        if (ready == 0 && std::chrono::steady_clock::now() >= end)
            return true;
    }
}

bool StopRequested() {
    const int cancel = gCancelFd.load();
    if (cancel < 0)
        return false;
    pollfd wait{cancel, POLLIN, 0};
    return ::poll(&wait, 1, 0) > 0;
}

bool WaitMilliseconds(unsigned milliseconds) {
    if (const auto& hook = WaitHook()) {
        hook(milliseconds);
        return !StopRequested();
    }
    return SleepUnlessStopped(milliseconds);
}

CWaitOverride::CWaitOverride(std::function<void(unsigned)> wait)
    : Previous(std::exchange(WaitHook(), std::move(wait))) {}

CWaitOverride::~CWaitOverride() {
    WaitHook() = std::move(Previous);
}

CWaitCancel::CWaitCancel(int fd) : Previous(gCancelFd.exchange(fd)) {}

CWaitCancel::~CWaitCancel() {
    gCancelFd.store(Previous);
}
