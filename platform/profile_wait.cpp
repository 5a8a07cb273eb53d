#include "profile_wait.h"

#include <cerrno>
#include <ctime>
#include <utility>

namespace {

std::function<void(unsigned)>& WaitHook() {
    static std::function<void(unsigned)> hook;
    return hook;
}

} // namespace

void WaitMilliseconds(unsigned milliseconds) {
    if (const auto& hook = WaitHook()) {
        hook(milliseconds);
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

CWaitOverride::CWaitOverride(std::function<void(unsigned)> wait)
    : Previous(std::exchange(WaitHook(), std::move(wait))) {}

CWaitOverride::~CWaitOverride() {
    WaitHook() = std::move(Previous);
}
